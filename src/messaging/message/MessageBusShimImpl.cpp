#include "messaging/message/MessageBusShimImpl.h"

#include "messaging/message/Utf16Text.h"

#include "foundation/Logging/Log.h"
#include "module/status/ModuleException.h"

#include <string>

namespace Ostrel {

namespace {

constexpr const wchar_t* sourceFile = L"MessageBusShimImpl.cpp";
constexpr const wchar_t* constructorName = L"Ostrel::MessageBusShimImpl::MessageBusShimImpl";

// A message made from texts that the host hands over, carrying a copy of the host's header.
std::shared_ptr<Message> messageFromHost(const MessageHeader* header, const char16_t* name,
                                         const char16_t* publisher, const char16_t* data) {
    std::shared_ptr<Message> message =
        Message::create(fromUtf16(name), fromUtf16(publisher), fromUtf16(data));
    if (message)
        message->getHeader()->assign(header);
    return message;
}

} // namespace

MessageBusShimImpl::MessageBusShimImpl(void* handle, const HostBusFunctions* functions)
    : m_handle(handle), m_functions(functions) {
    if (m_handle == nullptr) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, sourceFile, constructorName,
                    L"Invalid message bus handle. Throwing ModuleException.");
        throw ModuleException("Invalid message bus handle");
    }
    if (m_functions == nullptr) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, sourceFile, constructorName,
                    L"Invalid message bus functions object. Throwing ModuleException.");
        throw ModuleException("Invalid message bus functions object");
    }
}

MessageBusShimImpl::~MessageBusShimImpl() {
    m_functions->removeReplyCallback(m_handle, &MessageBusShimImpl::onHostReply);
}

ModuleStatus MessageBusShimImpl::publish(const std::shared_ptr<Message>& message, bool ex) {
    if (!message)
        return MODULE_STATUS_INVALID_PARAMETER;
    std::u16string name = toUtf16(message->getName());
    std::u16string publisher = toUtf16(message->getPublisher());
    std::u16string data = toUtf16(message->getData());
    auto entry = ex ? m_functions->publishEx : m_functions->publish;
    return entry(m_handle, message->getHeader(), name.c_str(), publisher.c_str(), data.c_str());
}

ModuleStatus MessageBusShimImpl::request(const std::shared_ptr<Message>& message, std::uint64_t requestIndex,
                                         ReplyFunction* replyContext, const std::uint64_t& timeoutMs,
                                         bool ex) {
    if (!message)
        return MODULE_STATUS_INVALID_PARAMETER;
    std::u16string name = toUtf16(message->getName());
    std::u16string publisher = toUtf16(message->getPublisher());
    std::u16string data = toUtf16(message->getData());
    auto entry = ex ? m_functions->requestEx : m_functions->request;
    return entry(m_handle, requestIndex, replyContext, &MessageBusShimImpl::onHostReply, message->getHeader(),
                 name.c_str(), publisher.c_str(), data.c_str(), timeoutMs);
}

ModuleStatus MessageBusShimImpl::unregisterReplyCallback() {
    return m_functions->removeReplyCallback(m_handle, &MessageBusShimImpl::onHostReply);
}

std::uint32_t MessageBusShimImpl::subscribe(const std::wstring& name, MessageHandler* messageContext) {
    std::u16string text = toUtf16(name);
    return m_functions->subscribe(m_handle, messageContext, &MessageBusShimImpl::onHostMessage, text.c_str());
}

std::uint32_t MessageBusShimImpl::subscribeFilter(const std::wstring& pattern,
                                                  MessageHandler* messageContext) {
    std::u16string text = toUtf16(pattern);
    return m_functions->subscribeFilter(m_handle, messageContext, &MessageBusShimImpl::onHostMessage,
                                        text.c_str());
}

ModuleStatus MessageBusShimImpl::unsubscribe(std::uint32_t subscriptionId) {
    return m_functions->unsubscribe(m_handle, subscriptionId);
}

ModuleStatus MessageBusShimImpl::onHostMessage(void* context, const MessageHeader* header,
                                               const char16_t* name, const char16_t* publisher,
                                               const char16_t* data) {
    try {
        return dispatchHostMessage(context, header, name, publisher, data);
    } catch (...) {
        return MODULE_STATUS_UNKNOWN_EXCEPTION;
    }
}

ModuleStatus MessageBusShimImpl::onHostReply(void* context, std::uint64_t requestIndex,
                                             const MessageHeader* header, const char16_t* name,
                                             const char16_t* publisher, const char16_t* data,
                                             ModuleStatus status) {
    try {
        return dispatchHostReply(context, requestIndex, header, name, publisher, data, status);
    } catch (...) {
        return MODULE_STATUS_UNKNOWN_EXCEPTION;
    }
}

ModuleStatus MessageBusShimImpl::dispatchHostMessage(void* context, const MessageHeader* header,
                                                     const char16_t* name, const char16_t* publisher,
                                                     const char16_t* data) {
    std::shared_ptr<Message> message = messageFromHost(header, name, publisher, data);
    // The factory reports a failure (an exception inside it) as an empty message; no handler gets one.
    if (!message)
        return MODULE_STATUS_UNKNOWN_EXCEPTION;
    auto* handler = static_cast<MessageHandler*>(context);
    return (*handler)(std::move(message));
}

ModuleStatus MessageBusShimImpl::dispatchHostReply(void* context, std::uint64_t requestIndex,
                                                   const MessageHeader* header, const char16_t* name,
                                                   const char16_t* publisher, const char16_t* data,
                                                   ModuleStatus status) {
    std::shared_ptr<Message> message;
    if (status == MODULE_STATUS_SUCCESS)
        message = messageFromHost(header, name, publisher, data);
    if (context == nullptr)
        return MODULE_STATUS_INVALID_PARAMETER;
    auto* replyFunction = static_cast<ReplyFunction*>(context);
    return (*replyFunction)(requestIndex, message, status);
}

} // namespace Ostrel
