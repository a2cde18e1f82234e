// The binding over a host bus handle and the host's function table (neither is owned). Turns the bus
// client's operations into table calls, and the host's callbacks into messages for the subscription
// handlers and the client's reply function. No lock of its own; usable from any thread.
#pragma once

#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageBusShim.h"

namespace Ostrel {

class MessageBusShimImpl : public MessageBusShim {
public:
    // Throws ModuleException when the handle or the table is null.
    MessageBusShimImpl(void* handle, const HostBusFunctions* functions);
    MessageBusShimImpl(const MessageBusShimImpl&) = delete;
    MessageBusShimImpl& operator=(const MessageBusShimImpl&) = delete;
    // Withdraws the reply callback from the host.
    ~MessageBusShimImpl() override;

    ModuleStatus publish(const std::shared_ptr<Message>& message, bool ex) override;
    ModuleStatus request(const std::shared_ptr<Message>& message, std::uint64_t requestIndex,
                         ReplyFunction* replyContext, const std::uint64_t& timeoutMs, bool ex) override;
    ModuleStatus unregisterReplyCallback() override;
    std::uint32_t subscribe(const std::wstring& name, MessageHandler* messageContext) override;
    std::uint32_t subscribeFilter(const std::wstring& pattern, MessageHandler* messageContext) override;
    ModuleStatus unsubscribe(std::uint32_t subscriptionId) override;

    // The callbacks given to the host. Neither lets an exception through (MODULE_STATUS_UNKNOWN_EXCEPTION).
    static ModuleStatus onHostMessage(void* context, const MessageHeader* header, const char16_t* name,
                                      const char16_t* publisher, const char16_t* data);
    static ModuleStatus onHostReply(void* context, std::uint64_t requestIndex, const MessageHeader* header,
                                    const char16_t* name, const char16_t* publisher, const char16_t* data,
                                    ModuleStatus status);

private:
    static ModuleStatus dispatchHostMessage(void* context, const MessageHeader* header, const char16_t* name,
                                            const char16_t* publisher, const char16_t* data);
    static ModuleStatus dispatchHostReply(void* context, std::uint64_t requestIndex,
                                          const MessageHeader* header, const char16_t* name,
                                          const char16_t* publisher, const char16_t* data,
                                          ModuleStatus status);

    void* m_handle;
    const HostBusFunctions* m_functions;
};

} // namespace Ostrel
