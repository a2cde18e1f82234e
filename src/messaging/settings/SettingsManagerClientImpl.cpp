#include "messaging/settings/SettingsManagerClientImpl.h"

#include "foundation/Logging/Log.h"
#include "messaging/message/Message.h"
#include "messaging/settings/SettingsMessageKeys.h"

#include <stdexcept>
#include <utility>

namespace Ostrel {

namespace {

// The texts of accepting a reply, and the routine that logs them.
struct AcceptTexts {
    const wchar_t* function;
    const wchar_t* timedOut;
    const wchar_t* dataError;
    const wchar_t* unknown;
};

// The reply's final status, then its data as a JSON object; a failure logs its text.
bool acceptReply(const std::shared_ptr<Reply>& reply, JSONFormatter& replyObject, const AcceptTexts& texts) {
    const wchar_t* failure = texts.unknown;
    switch (reply ? reply->getStatus() : REPLY_STATUS_PENDING) {
    case REPLY_STATUS_TIMEOUT:
        failure = texts.timedOut;
        break;
    case REPLY_STATUS_INVALID:
        failure = texts.dataError;
        break;
    case REPLY_STATUS_SUCCESS: {
        std::shared_ptr<Message> message = reply->getMessage();
        if (message && replyObject.parse(message->getData()))
            return true;
        failure = L"Failed to parse settings manager response message. Returning.";
        break;
    }
    default:
        break;
    }
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, texts.function, failure);
    return false;
}

} // namespace

SettingsManagerClient::Impl::Impl(std::shared_ptr<MessageBus> messageBus) : bus(std::move(messageBus)) {}

bool SettingsManagerClient::Impl::request(const std::wstring& messageName, const JSONFormatter& request,
                                          ReplyForm form, const RequestLog& log, JSONFormatter& replyObject,
                                          const std::uint64_t& timeoutMs) {
    std::shared_ptr<Message> message =
        Message::create(messageName, SettingsMessageKeys::publisher, request.toString());
    std::shared_ptr<Reply> reply;
    ModuleStatus status = bus->request(message, reply, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, log.function, log.refused,
                    moduleStatusToString(status), status);
        return false;
    }
    if (reply)
        reply->wait();

    if (form == ReplyForm::List) {
        if (getSettingPropertyResponseList(reply, replyObject))
            return true;
        if (log.notAccepted != nullptr)
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, log.function, log.notAccepted,
                        moduleStatusToString(status), status);
        return false;
    }

    if (!getSettingPropertyResponse(reply, replyObject))
        return false;
    std::wstring requestedName;
    request.getString(SettingsMessageKeys::name, requestedName);
    if (!verifyPropertyName(requestedName, replyObject))
        return false;
    if (log.statusFalse == nullptr)
        return true;
    bool succeeded = false;
    if (!replyObject.getBool(SettingsMessageKeys::status, succeeded)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, log.function,
                    L"Failed to read settings manager response status.");
        return false;
    }
    if (!succeeded) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, log.function, log.statusFalse);
        return false;
    }
    return true;
}

bool SettingsManagerClient::Impl::requestList(const std::wstring& messageName, const JSONFormatter& request,
                                              const RequestLog& log, std::vector<JSONFormatter>& elements,
                                              const std::uint64_t& timeoutMs) {
    JSONFormatter replyObject;
    return this->request(messageName, request, ReplyForm::List, log, replyObject, timeoutMs) &&
           responses(replyObject, log, elements);
}

bool SettingsManagerClient::Impl::responses(const JSONFormatter& replyObject, const RequestLog& log,
                                            std::vector<JSONFormatter>& elements) {
    if (parseResponseList(replyObject, elements))
        return true;
    if (log.unreadable != nullptr)
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, settingsLogSource, log.function, log.unreadable);
    return false;
}

void SettingsManagerClient::Impl::collect(
    const std::vector<JSONFormatter>& elements, const ResponseLog& log, PropertyStatusMap& statuses,
    const std::function<bool(const std::wstring& name, const JSONFormatter& element)>& accept) {
    for (const JSONFormatter& element : elements) {
        std::wstring name;
        if (!element.getString(SettingsMessageKeys::name, name)) {
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, log.function,
                        L"Failed to read settings property response name.");
            continue;
        }
        auto entry = statuses.find(name);
        if (entry == statuses.end()) {
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, log.function, log.unexpected,
                        name.c_str());
            continue;
        }
        if (accept(name, element))
            entry->second = true;
    }
}

bool SettingsManagerClient::Impl::elementSucceeded(const JSONFormatter& element, const std::wstring& name,
                                                   const wchar_t* function, const wchar_t* statusFalse) {
    bool succeeded = false;
    if (!element.getBool(SettingsMessageKeys::status, succeeded)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, function,
                    L"Failed to read settings manager response status. Property Name: %ls", name.c_str());
        return false;
    }
    if (!succeeded) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, function, statusFalse, name.c_str());
        return false;
    }
    return true;
}

bool SettingsManagerClient::Impl::getSettingPropertyResponse(const std::shared_ptr<Reply>& reply,
                                                             JSONFormatter& replyObject) {
    return acceptReply(reply, replyObject,
                       {.function = L"Ostrel::SettingsManagerClient::Impl::getSettingPropertyResponse",
                        .timedOut = L"Property request timed out. Returning.",
                        .dataError = L"Property request failed with DATA_ERROR. Returning.",
                        .unknown = L"Property request failed on wait() with unknown error."});
}

bool SettingsManagerClient::Impl::getSettingPropertyResponseList(const std::shared_ptr<Reply>& reply,
                                                                 JSONFormatter& replyObject) {
    return acceptReply(reply, replyObject,
                       {.function = L"Ostrel::SettingsManagerClient::Impl::getSettingPropertyResponseList",
                        .timedOut = L"Property list request timed out. Returning.",
                        .dataError = L"Property list request failed with DATA_ERROR. Returning.",
                        .unknown = L"Property list request failed on wait() with unknown error."});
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
    JSONFormatter replyObject;
    return this->request(SettingsMessageKeys::setPropertyRequest, request, ReplyForm::Single,
                         {.function = L"Ostrel::SettingsManagerClient::Impl::setProperty",
                          .refused = L"Failed to make set property request. Error code: %ls(%lu)",
                          .statusFalse = L"Settings Manager failed to set property value."},
                         replyObject, timeoutMs);
}

bool SettingsManagerClient::Impl::sendSetPropertiesRequest(const JSONFormatter& request,
                                                           JSONFormatter& replyObject,
                                                           const std::uint64_t& timeoutMs) {
    return this->request(SettingsMessageKeys::setPropertiesRequest, request, ReplyForm::List,
                         {.function = L"Ostrel::SettingsManagerClient::Impl::sendSetPropertiesRequest",
                          .refused = L"Failed to make set properties request. Error code: %ls(%lu)"},
                         replyObject, timeoutMs);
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

    constexpr const wchar_t* function = L"Ostrel::SettingsManagerClient::Impl::setProperties";
    JSONFormatter replyObject;
    if (!sendSetPropertiesRequest(request, replyObject, timeoutMs)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to set properties. Unable to make request.");
        return statuses;
    }
    std::vector<JSONFormatter> elements;
    if (!responses(replyObject,
                   {.function = function,
                    .refused = nullptr,
                    .unreadable = L"Failed to set properties. Unable to parse responses."},
                   elements))
        return statuses;
    collect(elements, {function, L"Received unexpected setting property response. Name: %ls."}, statuses,
            [&](const std::wstring& name, const JSONFormatter& element) {
                return elementSucceeded(element, name, function,
                                        L"Settings Manager failed to set property value. Property Name: %ls");
            });
    return statuses;
}

} // namespace Ostrel
