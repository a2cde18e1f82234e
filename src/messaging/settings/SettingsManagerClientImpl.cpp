#include "messaging/settings/SettingsManagerClientImpl.h"

#include "foundation/Logging/Log.h"
#include "messaging/message/Message.h"
#include "messaging/settings/SettingsMessageKeys.h"

#include <stdexcept>
#include <utility>

namespace Ostrel {

namespace {

enum class ReplyCheck { Accepted, TimedOut, DataError, Unreadable, Unknown };

// The reply's final status, then its data as a JSON object.
ReplyCheck checkReply(const std::shared_ptr<Reply>& reply, JSONFormatter& replyObject) {
    if (!reply)
        return ReplyCheck::Unknown;
    switch (reply->getStatus()) {
    case REPLY_STATUS_TIMEOUT:
        return ReplyCheck::TimedOut;
    case REPLY_STATUS_INVALID:
        return ReplyCheck::DataError;
    case REPLY_STATUS_SUCCESS: {
        std::shared_ptr<Message> message = reply->getMessage();
        if (!message || !replyObject.parse(message->getData()))
            return ReplyCheck::Unreadable;
        return ReplyCheck::Accepted;
    }
    default:
        return ReplyCheck::Unknown;
    }
}

} // namespace

SettingsManagerClient::Impl::Impl(std::shared_ptr<MessageBus> messageBus) : bus(std::move(messageBus)) {}

ModuleStatus SettingsManagerClient::Impl::sendRequest(const std::wstring& messageName,
                                                      const JSONFormatter& request,
                                                      std::shared_ptr<Reply>& reply,
                                                      const std::uint64_t& timeoutMs) {
    std::shared_ptr<Message> message =
        Message::create(messageName, SettingsMessageKeys::publisher, request.toString());
    std::shared_ptr<Reply> outcome;
    ModuleStatus status = bus->request(message, outcome, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS)
        return status;
    if (outcome)
        outcome->wait();
    reply = std::move(outcome);
    return status;
}

bool SettingsManagerClient::Impl::getSettingPropertyResponse(const std::shared_ptr<Reply>& reply,
                                                             JSONFormatter& replyObject) {
    switch (checkReply(reply, replyObject)) {
    case ReplyCheck::Accepted:
        return true;
    case ReplyCheck::TimedOut:
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Property request timed out. Returning.");
        return false;
    case ReplyCheck::DataError:
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Property request failed with DATA_ERROR. Returning.");
        return false;
    case ReplyCheck::Unreadable:
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to parse settings manager response message. Returning.");
        return false;
    case ReplyCheck::Unknown:
        break;
    }
    TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                L"Property request failed on wait() with unknown error.");
    return false;
}

bool SettingsManagerClient::Impl::getSettingPropertyResponseList(const std::shared_ptr<Reply>& reply,
                                                                 JSONFormatter& replyObject) {
    switch (checkReply(reply, replyObject)) {
    case ReplyCheck::Accepted:
        return true;
    case ReplyCheck::TimedOut:
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Property list request timed out. Returning.");
        return false;
    case ReplyCheck::DataError:
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Property list request failed with DATA_ERROR. Returning.");
        return false;
    case ReplyCheck::Unreadable:
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to parse settings manager response message. Returning.");
        return false;
    case ReplyCheck::Unknown:
        break;
    }
    TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                L"Property list request failed on wait() with unknown error.");
    return false;
}

bool SettingsManagerClient::Impl::parseResponseList(const JSONFormatter& replyObject,
                                                    std::vector<JSONFormatter>& responses) {
    std::vector<JSONFormatter> elements;
    if (!replyObject.getObjectArray(SettingsMessageKeys::responses, elements))
        return false;
    responses = std::move(elements);
    return true;
}

bool SettingsManagerClient::Impl::verifyPropertyName(const std::wstring& requestedName,
                                                     const JSONFormatter& replyObject) {
    std::wstring replyName;
    if (!replyObject.getString(SettingsMessageKeys::name, replyName)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to read settings manager response property name.");
        return false;
    }
    if (replyName != requestedName) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Response property name (%ls) does not match expected property name (%ls).",
                    replyName.c_str(), requestedName.c_str());
        return false;
    }
    return true;
}

bool SettingsManagerClient::Impl::getPropertyValue(const JSONFormatter& replyObject, std::wstring& value) {
    bool status = false;
    if (!replyObject.getBool(SettingsMessageKeys::status, status)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to read settings manager response status.");
        return false;
    }
    if (!status)
        return false;
    if (!replyObject.getString(SettingsMessageKeys::value, value)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to read settings manager response value.");
        return false;
    }
    return true;
}

bool SettingsManagerClient::Impl::tryConvert(const std::function<void()>& conversion) {
    try {
        conversion();
        return true;
    } catch (const std::invalid_argument&) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Conversion failed due to invalid arguments.");
    } catch (const std::out_of_range&) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Conversion failed, out of range for destination type.");
    } catch (...) {
    }
    return false;
}

bool SettingsManagerClient::Impl::setProperty(const JSONFormatter& request, const std::uint64_t& timeoutMs) {
    std::shared_ptr<Reply> reply;
    ModuleStatus status = sendRequest(SettingsMessageKeys::setPropertyRequest, request, reply, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to make set property request. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return false;
    }
    JSONFormatter replyObject;
    if (!getSettingPropertyResponse(reply, replyObject))
        return false;
    std::wstring requestedName;
    request.getString(SettingsMessageKeys::name, requestedName);
    if (!verifyPropertyName(requestedName, replyObject))
        return false;
    bool succeeded = false;
    if (!replyObject.getBool(SettingsMessageKeys::status, succeeded)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to read settings manager response status.");
        return false;
    }
    if (!succeeded) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Settings Manager failed to set property value.");
        return false;
    }
    return true;
}

bool SettingsManagerClient::Impl::sendSetPropertiesRequest(const JSONFormatter& request,
                                                           JSONFormatter& replyObject,
                                                           const std::uint64_t& timeoutMs) {
    std::shared_ptr<Reply> reply;
    ModuleStatus status = sendRequest(SettingsMessageKeys::setPropertiesRequest, request, reply, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to make set properties request. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return false;
    }
    return getSettingPropertyResponseList(reply, replyObject);
}

PropertyStatusMap SettingsManagerClient::Impl::setProperties(const PropertyValueMap& values, bool isVolatile,
                                                             const std::uint64_t& timeoutMs) {
    PropertyStatusMap statuses;
    JSONFormatter request;
    for (const auto& [name, value] : values) {
        statuses[name] = false;
        JSONFormatter element;
        element.setString(SettingsMessageKeys::name, name);
        element.setString(SettingsMessageKeys::value, value);
        element.setBool(SettingsMessageKeys::isVolatile, isVolatile);
        request.appendObject(SettingsMessageKeys::properties, element);
    }

    JSONFormatter replyObject;
    if (!sendSetPropertiesRequest(request, replyObject, timeoutMs)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to set properties. Unable to make request.");
        return statuses;
    }
    std::vector<JSONFormatter> responses;
    if (!parseResponseList(replyObject, responses)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to set properties. Unable to parse responses.");
        return statuses;
    }
    for (const JSONFormatter& response : responses) {
        std::wstring name;
        if (!response.getString(SettingsMessageKeys::name, name)) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings property response name.");
            continue;
        }
        auto entry = statuses.find(name);
        if (entry == statuses.end()) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Received unexpected setting property response. Name: %ls.", name.c_str());
            continue;
        }
        bool succeeded = false;
        if (!response.getBool(SettingsMessageKeys::status, succeeded)) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings manager response status. Property Name: %ls", name.c_str());
            continue;
        }
        if (!succeeded) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Settings Manager failed to set property value. Property Name: %ls", name.c_str());
            continue;
        }
        entry->second = true;
    }
    return statuses;
}

} // namespace Ostrel
