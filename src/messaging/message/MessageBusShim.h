// The binding of the bus client to the host's bus: each operation is one call of the host's table.
#pragma once

#include "messaging/message/BusHandlers.h"
#include "messaging/message/Message.h"

#include "module/status/ModuleStatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrel {

class MessageBusShim {
public:
    virtual ~MessageBusShim() = default;

    // An empty message gives MODULE_STATUS_INVALID_PARAMETER; ex selects the host's publishEx entry.
    virtual ModuleStatus publish(const std::shared_ptr<Message>& message, bool ex) = 0;
    // The host reports the outcome to replyContext (which must stay valid until the reply callback is
    // withdrawn) with the request index. ex selects the host's requestEx entry.
    virtual ModuleStatus request(const std::shared_ptr<Message>& message, std::uint64_t requestIndex,
                                 ReplyFunction* replyContext, const std::uint64_t& timeoutMs, bool ex) = 0;
    // Withdraws the reply callback from the host.
    virtual ModuleStatus unregisterReplyCallback() = 0;
    // The host delivers to messageContext, which must stay valid until unsubscribe returned. Result: the
    // subscription id, 0 when refused.
    virtual std::uint32_t subscribe(const std::wstring& name, MessageHandler* messageContext) = 0;
    virtual std::uint32_t subscribeFilter(const std::wstring& pattern, MessageHandler* messageContext) = 0;
    virtual ModuleStatus unsubscribe(std::uint32_t subscriptionId) = 0;
};

} // namespace Ostrel
