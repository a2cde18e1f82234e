// The framework base of a hosted module. It keeps what the host hands over at initialisation (the module
// name, a second text, the property map, the module manager and the bus client) and is itself a message
// bus: every bus operation on the module goes to the bus client it holds. It also hands the messages that
// the host delivers directly to the module's local subscribers.
#pragma once

#include "module/Base/IOCContainer.h"
#include "module/Base/Module.h"
#include "module/Base/ModuleManagerShim.h"

#include "messaging/message/MessageBus.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Ostrel {

using ModuleProperties = std::unordered_map<std::wstring, std::wstring>;

class BaseModule : public Module, public MessageBus {
public:
    // An empty container is replaced by a new one.
    explicit BaseModule(std::shared_ptr<Tembra::IOCContainer> container);
    BaseModule(const BaseModule&) = delete;
    BaseModule& operator=(const BaseModule&) = delete;
    ~BaseModule() override;

    // Do nothing; a derived module replaces them.
    ModuleStatus initialize() override;
    ModuleStatus start() override;
    ModuleStatus stop() override;
    ModuleStatus uninitialize() override;

    // Stores what the host handed over and registers the bus in the container. An empty manager or bus
    // is refused with MODULE_STATUS_INVALID_PARAMETER (what was stored before the refusal stays).
    virtual ModuleStatus baseInitialize(const std::wstring& moduleName, const std::wstring& secondText,
                                        const ModuleProperties& properties,
                                        std::shared_ptr<internal::ModuleManagerShim> manager,
                                        std::shared_ptr<MessageBus> bus);

    // Runs the local subscribers of the message on this thread. MODULE_STATUS_INVALID_STATE when the
    // module holds no bus client.
    ModuleStatus directMessage(std::shared_ptr<Message> message);

    const std::wstring& getModuleName() const { return m_moduleName; }
    const std::wstring& getSecondText() const { return m_secondText; }
    const ModuleProperties& getProperties() const { return m_properties; }
    const std::shared_ptr<internal::ModuleManagerShim>& getModuleManager() const { return m_moduleManager; }
    const std::shared_ptr<Tembra::IOCContainer>& getContainer() const { return m_container; }

    // The bus operations, forwarded unchanged to the held bus client. Only after a successful
    // baseInitialize.
    ModuleStatus publish(const std::shared_ptr<Message>& message) override;
    ModuleStatus publishEx(const std::shared_ptr<Message>& message) override;
    ModuleStatus requestAsync(const std::shared_ptr<Message>& message, ReplyHandler completion,
                              const std::uint64_t& timeoutMs) override;
    ModuleStatus request(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                         const std::uint64_t& timeoutMs) override;
    ModuleStatus requestAsyncEx(const std::shared_ptr<Message>& message, ReplyHandler completion,
                                const std::uint64_t& timeoutMs) override;
    ModuleStatus requestEx(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                           const std::uint64_t& timeoutMs) override;
    ModuleStatus subscribe(const std::wstring& name, const std::wstring& alias,
                           MessageHandler handler) override;
    ModuleStatus subscribeNoAlias(const std::wstring& name, MessageHandler handler) override;
    ModuleStatus subscribeInSession(const std::wstring& name, const std::wstring& alias,
                                    MessageHandler handler) override;
    ModuleStatus subscribeInSessionNoAlias(const std::wstring& name, MessageHandler handler) override;
    ModuleStatus subscribeFilter(const std::wstring& pattern, const std::wstring& alias,
                                 MessageHandler handler) override;
    ModuleStatus subscribeFilterNoAlias(const std::wstring& pattern, MessageHandler handler) override;
    ModuleStatus subscribeFilterInSession(const std::wstring& pattern, const std::wstring& alias,
                                          MessageHandler handler) override;
    ModuleStatus subscribeFilterInSessionNoAlias(const std::wstring& pattern,
                                                 MessageHandler handler) override;
    ModuleStatus unsubscribe(const std::wstring& alias) override;

private:
    // Destroyed in the reverse order: the container first, the module name last.
    std::wstring m_moduleName;
    std::wstring m_secondText;
    ModuleProperties m_properties;
    std::shared_ptr<internal::ModuleManagerShim> m_moduleManager;
    std::shared_ptr<MessageBus> m_bus;
    std::shared_ptr<Tembra::IOCContainer> m_container;
};

} // namespace Ostrel
