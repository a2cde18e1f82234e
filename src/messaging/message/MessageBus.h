// The bus as modules and programs see it: publishing, requests with their replies, and subscriptions by
// exact name or by name pattern under caller-chosen aliases.
#pragma once

#include "messaging/message/BusHandlers.h"
#include "messaging/message/Message.h"
#include "messaging/message/Reply.h"

#include "module/status/ModuleStatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrel {

class MessageBus {
public:
    virtual ~MessageBus() = default;

    virtual ModuleStatus publish(const std::shared_ptr<Message>& message) = 0;
    virtual ModuleStatus publishEx(const std::shared_ptr<Message>& message) = 0;
    virtual ModuleStatus requestAsync(const std::shared_ptr<Message>& message, ReplyHandler completion,
                                      const std::uint64_t& timeoutMs) = 0;
    virtual ModuleStatus request(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                                 const std::uint64_t& timeoutMs) = 0;
    virtual ModuleStatus requestAsyncEx(const std::shared_ptr<Message>& message, ReplyHandler completion,
                                        const std::uint64_t& timeoutMs) = 0;
    virtual ModuleStatus requestEx(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                                   const std::uint64_t& timeoutMs) = 0;
    virtual ModuleStatus subscribe(const std::wstring& name, const std::wstring& alias,
                                   MessageHandler handler) = 0;
    virtual ModuleStatus subscribeNoAlias(const std::wstring& name, MessageHandler handler) = 0;
    virtual ModuleStatus subscribeInSession(const std::wstring& name, const std::wstring& alias,
                                            MessageHandler handler) = 0;
    virtual ModuleStatus subscribeInSessionNoAlias(const std::wstring& name, MessageHandler handler) = 0;
    virtual ModuleStatus subscribeFilter(const std::wstring& pattern, const std::wstring& alias,
                                         MessageHandler handler) = 0;
    virtual ModuleStatus subscribeFilterNoAlias(const std::wstring& pattern, MessageHandler handler) = 0;
    virtual ModuleStatus subscribeFilterInSession(const std::wstring& pattern, const std::wstring& alias,
                                                  MessageHandler handler) = 0;
    virtual ModuleStatus subscribeFilterInSessionNoAlias(const std::wstring& pattern,
                                                         MessageHandler handler) = 0;
    virtual ModuleStatus unsubscribe(const std::wstring& alias) = 0;
};

} // namespace Ostrel
