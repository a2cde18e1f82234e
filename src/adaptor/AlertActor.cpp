#include "adaptor/AlertActor.h"

#include "adaptor/ActivationMessages.h"
#include "foundation/Logging/Log.h"

#include "messaging/message/MessageBusClient.h"

#include <algorithm>
#include <utility>

namespace Dravik {

namespace {

constexpr const wchar_t* publishActionType = L"publish";

std::shared_ptr<Ostrel::MessageBus> makeBusClient() {
    return Ostrel::MessageBusClient::getInstance();
}

// An action applies to every activation when it names no input ids, else when one of its ids is the
// whole value of one of the inputs.
bool applies(const std::vector<std::wstring>& idList, const UserInputList& inputs) {
    if (idList.empty())
        return true;
    return std::any_of(idList.begin(), idList.end(), [&inputs](const std::wstring& id) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&id](const UserInput& input) { return input.value == id; });
    });
}

} // namespace

AlertActor::AlertActor(std::shared_ptr<Ostrel::MessageBus> bus)
    : AlertActor(std::move(bus), &makeBusClient) {}

AlertActor::AlertActor(std::shared_ptr<Ostrel::MessageBus> bus, BusFactory busFactory)
    : m_bus(std::move(bus)), m_busFactory(std::move(busFactory)) {
    registerActionHandlers();
}

AlertActor::~AlertActor() {
    m_handlers.clear();
    m_bus.reset();
}

void AlertActor::registerActionHandlers() {
    m_handlers[publishActionType] = [this](std::wstring arguments) {
        return publishMessage(std::move(arguments));
    };
}

bool AlertActor::ensureBus() {
    if (!m_bus && m_busFactory)
        m_bus = m_busFactory();
    return m_bus != nullptr;
}

ModuleStatus AlertActor::publishWithResult(const std::wstring& name, const std::wstring& publisher,
                                           const std::wstring& data) const {
    return m_bus->publish(Ostrel::Message::create(name, publisher, data));
}

ModuleStatus AlertActor::performActions(std::wstring arguments, const UserInputList& inputs) {
    std::shared_ptr<Ostrel::Message> activated =
        Ostrel::Message::create(toastActivatedMessage, activationPublisher, arguments);
    if (!ensureBus()) {
        TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to get message bus instance. Returning.");
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    m_bus->publish(activated); // the waiting notifier's signal; its result changes nothing here

    Ostrel::JSONFormatter document;
    if (!document.parse(arguments)) {
        TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to parse input for com activator. Returning");
        return MODULE_STATUS_UNSUCCESSFUL;
    }

    std::vector<Ostrel::JSONFormatter> actions;
    if (!document.getObjectArray(L"actions", actions) || actions.empty()) {
        TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to get actions array. Publishing tova.activated with payload %ls",
                    arguments.c_str());
        if (!ensureBus()) {
            TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                        L"Failed to get message bus instance. Returning.");
            return MODULE_STATUS_UNSUCCESSFUL;
        }
        return publishWithResult(moduleActivatedMessage, activationPublisher, arguments);
    }

    for (const Ostrel::JSONFormatter& action : actions) {
        std::wstring type;
        if (!getActionType(action, type)) {
            TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                        L"Failed to get actionType from %ls. Returning", action.toString().c_str());
            return MODULE_STATUS_UNSUCCESSFUL;
        }

        std::vector<std::wstring> idList;
        if (!getActionIdList(action, idList))
            TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_NORMAL, L"Actions doesn't have input ids.");
        if (!applies(idList, inputs)) {
            TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_NORMAL,
                        L"This argument not applicable for action.");
            continue;
        }

        Ostrel::JSONFormatter actionArguments;
        if (!getActionArguments(action, actionArguments)) {
            TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                        L"Failed to get message argument object from %ls . Returning",
                        action.toString().c_str());
            return MODULE_STATUS_UNSUCCESSFUL;
        }

        auto handler = m_handlers.find(type);
        if (handler == m_handlers.end()) {
            TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_WARNING,
                        L"No action handler for action type %ls.", type.c_str());
            return MODULE_STATUS_UNSUCCESSFUL;
        }
        if (handler->second(actionArguments.toString()) != MODULE_STATUS_SUCCESS) {
            TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR, L"Failed to perform action %ls.",
                        type.c_str());
            return MODULE_STATUS_UNSUCCESSFUL;
        }
    }
    return MODULE_STATUS_SUCCESS;
}

bool AlertActor::getActionType(const Ostrel::JSONFormatter& action, std::wstring& type) const {
    return action.getString(L"type", type);
}

bool AlertActor::getActionArguments(const Ostrel::JSONFormatter& action,
                                    Ostrel::JSONFormatter& arguments) const {
    return action.getObject(L"arguments", arguments);
}

bool AlertActor::getActionIdList(const Ostrel::JSONFormatter& action,
                                 std::vector<std::wstring>& idList) const {
    return action.getStringArray(L"idList", idList);
}

} // namespace Dravik
