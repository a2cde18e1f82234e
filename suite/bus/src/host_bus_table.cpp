// The ten entries of the host bus table over Connection. A handle is a heap cell holding the connection,
// so that dispatch threads can keep the connection alive while its handle is released from one of them.
#include "connection.h"
#include "ombrel/host_bus.h"

#include <memory>
#include <new>

namespace ombrel {
namespace {

using Handle = std::shared_ptr<Connection>;

Connection* connectionOf(void* handle) {
    return handle != nullptr ? static_cast<Handle*>(handle)->get() : nullptr;
}

extern "C" Status busCreateHandle(void** handle) {
    if (handle == nullptr)
        return kStatusInvalidParameter;
    *handle = nullptr;
    auto connection = Connection::open();
    if (!connection)
        return kStatusUnsuccessful;
    auto* cell = new (std::nothrow) Handle(connection);
    if (cell == nullptr) {
        connection->close();
        return kStatusNoMemory;
    }
    *handle = cell;
    return kStatusSuccess;
}

extern "C" Status busReleaseHandle(void* handle) {
    if (handle == nullptr)
        return kStatusInvalidHandle;
    auto* cell = static_cast<Handle*>(handle);
    (*cell)->close();
    delete cell;
    return kStatusSuccess;
}

Status publishAny(void* handle, const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                  const char16_t* data, bool ex) {
    Connection* connection = connectionOf(handle);
    return connection ? connection->publish(header, name, publisher, data, ex) : kStatusInvalidHandle;
}

extern "C" Status busPublish(void* handle, const MessageHeader* header, const char16_t* name,
                             const char16_t* publisher, const char16_t* data) {
    return publishAny(handle, header, name, publisher, data, false);
}

extern "C" Status busPublishEx(void* handle, const MessageHeader* header, const char16_t* name,
                               const char16_t* publisher, const char16_t* data) {
    return publishAny(handle, header, name, publisher, data, true);
}

Status requestAny(void* handle, std::uint64_t requestIndex, void* replyContext, HostReplyCallback callback,
                  const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                  const char16_t* data, std::uint64_t timeoutMs, bool ex) {
    Connection* connection = connectionOf(handle);
    if (connection == nullptr)
        return kStatusInvalidHandle;
    return connection->request(requestIndex, replyContext, callback, header, name, publisher, data, timeoutMs,
                               ex);
}

extern "C" Status busRequest(void* handle, std::uint64_t requestIndex, void* replyContext,
                             HostReplyCallback callback, const MessageHeader* header, const char16_t* name,
                             const char16_t* publisher, const char16_t* data, std::uint64_t timeoutMs) {
    return requestAny(handle, requestIndex, replyContext, callback, header, name, publisher, data, timeoutMs,
                      false);
}

extern "C" Status busRequestEx(void* handle, std::uint64_t requestIndex, void* replyContext,
                               HostReplyCallback callback, const MessageHeader* header, const char16_t* name,
                               const char16_t* publisher, const char16_t* data, std::uint64_t timeoutMs) {
    return requestAny(handle, requestIndex, replyContext, callback, header, name, publisher, data, timeoutMs,
                      true);
}

extern "C" std::uint32_t busSubscribe(void* handle, void* messageContext, HostMessageCallback callback,
                                      const char16_t* name) {
    Connection* connection = connectionOf(handle);
    return connection ? connection->subscribe(messageContext, callback, name, wire::SubscriptionKind::Name)
                      : 0;
}

extern "C" std::uint32_t busSubscribeFilter(void* handle, void* messageContext, HostMessageCallback callback,
                                            const char16_t* pattern) {
    Connection* connection = connectionOf(handle);
    return connection
               ? connection->subscribe(messageContext, callback, pattern, wire::SubscriptionKind::Pattern)
               : 0;
}

extern "C" Status busUnsubscribe(void* handle, std::uint32_t subscriptionId) {
    Connection* connection = connectionOf(handle);
    return connection ? connection->unsubscribe(subscriptionId) : kStatusInvalidHandle;
}

extern "C" Status busRemoveReplyCallback(void* handle, HostReplyCallback callback) {
    Connection* connection = connectionOf(handle);
    return connection ? connection->removeReplyCallback(callback) : kStatusInvalidHandle;
}

const HostBusFunctions kTable = {busCreateHandle, busReleaseHandle,   busPublish,     busRequest,
                                 busSubscribe,    busSubscribeFilter, busUnsubscribe, busRemoveReplyCallback,
                                 busPublishEx,    busRequestEx};

} // namespace

const HostBusFunctions* hostBusFunctions() {
    return &kTable;
}

} // namespace ombrel
