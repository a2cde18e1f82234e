#include "module/Base/BaseModule.h"

#include "messaging/message/MessageBusClient.h"

#include "foundation/Logging/Log.h"

#include <utility>

namespace Ostrel {

BaseModule::BaseModule(std::shared_ptr<Tembra::IOCContainer> container) : m_container(std::move(container)) {
    if (!m_container)
        m_container = std::make_shared<Tembra::IOCContainer>();
}

BaseModule::~BaseModule() = default;

ModuleStatus BaseModule::initialize() {
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus BaseModule::start() {
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus BaseModule::stop() {
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus BaseModule::uninitialize() {
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus BaseModule::baseInitialize(const std::wstring& moduleName, const std::wstring& secondText,
                                        const ModuleProperties& properties,
                                        std::shared_ptr<internal::ModuleManagerShim> manager,
                                        std::shared_ptr<MessageBus> bus) {
    m_moduleName = moduleName;
    m_secondText = secondText;
    m_properties = properties;

    if (!manager) {
        TOVA_LOG_AS(L"BaseModule", ETWLogging::LOG_LEVEL_ERROR,
                    L"Invalid module manager object passed to base initialize.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    m_moduleManager = std::move(manager);

    if (!bus) {
        TOVA_LOG_AS(L"BaseModule", ETWLogging::LOG_LEVEL_ERROR,
                    L"Invalid message bus object passed to base initialize.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    m_bus = std::move(bus);

    m_container->registerInstance<MessageBus>(Tembra::IOCContainer::defaultName, m_bus);
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus BaseModule::directMessage(std::shared_ptr<Message> message) {
    auto* client = dynamic_cast<MessageBusClient*>(m_bus.get());
    if (client == nullptr) {
        TOVA_LOG_AS(L"BaseModule", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to process direct message. Invalid message bus client.");
        return MODULE_STATUS_INVALID_STATE;
    }
    ModuleStatus status = client->dispatchDirectMessage(message);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"BaseModule", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to process direct message. Module: %ls. Module Status: %ls(%lu)",
                    m_moduleName.c_str(), moduleStatusToString(status), status);
        return status;
    }
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus BaseModule::publish(const std::shared_ptr<Message>& message) {
    return m_bus->publish(message);
}

ModuleStatus BaseModule::publishEx(const std::shared_ptr<Message>& message) {
    return m_bus->publishEx(message);
}

ModuleStatus BaseModule::requestAsync(const std::shared_ptr<Message>& message, ReplyHandler completion,
                                      const std::uint64_t& timeoutMs) {
    return m_bus->requestAsync(message, std::move(completion), timeoutMs);
}

ModuleStatus BaseModule::request(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                                 const std::uint64_t& timeoutMs) {
    return m_bus->request(message, reply, timeoutMs);
}

ModuleStatus BaseModule::requestAsyncEx(const std::shared_ptr<Message>& message, ReplyHandler completion,
                                        const std::uint64_t& timeoutMs) {
    return m_bus->requestAsyncEx(message, std::move(completion), timeoutMs);
}

ModuleStatus BaseModule::requestEx(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                                   const std::uint64_t& timeoutMs) {
    return m_bus->requestEx(message, reply, timeoutMs);
}

ModuleStatus BaseModule::subscribe(const std::wstring& name, const std::wstring& alias,
                                   MessageHandler handler) {
    return m_bus->subscribe(name, alias, std::move(handler));
}

ModuleStatus BaseModule::subscribeNoAlias(const std::wstring& name, MessageHandler handler) {
    return m_bus->subscribeNoAlias(name, std::move(handler));
}

ModuleStatus BaseModule::subscribeInSession(const std::wstring& name, const std::wstring& alias,
                                            MessageHandler handler) {
    return m_bus->subscribeInSession(name, alias, std::move(handler));
}

ModuleStatus BaseModule::subscribeInSessionNoAlias(const std::wstring& name, MessageHandler handler) {
    return m_bus->subscribeInSessionNoAlias(name, std::move(handler));
}

ModuleStatus BaseModule::subscribeFilter(const std::wstring& pattern, const std::wstring& alias,
                                         MessageHandler handler) {
    return m_bus->subscribeFilter(pattern, alias, std::move(handler));
}

ModuleStatus BaseModule::subscribeFilterNoAlias(const std::wstring& pattern, MessageHandler handler) {
    return m_bus->subscribeFilterNoAlias(pattern, std::move(handler));
}

ModuleStatus BaseModule::subscribeFilterInSession(const std::wstring& pattern, const std::wstring& alias,
                                                  MessageHandler handler) {
    return m_bus->subscribeFilterInSession(pattern, alias, std::move(handler));
}

ModuleStatus BaseModule::subscribeFilterInSessionNoAlias(const std::wstring& pattern,
                                                         MessageHandler handler) {
    return m_bus->subscribeFilterInSessionNoAlias(pattern, std::move(handler));
}

ModuleStatus BaseModule::unsubscribe(const std::wstring& alias) {
    return m_bus->unsubscribe(alias);
}

} // namespace Ostrel
