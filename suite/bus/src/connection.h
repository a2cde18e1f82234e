// One bus handle: a connection to the broker made of three sockets. The control socket carries what the
// handle's callers send (under a lock, from any thread); the delivery socket and the reply socket each
// have a thread of their own that receives and runs the callbacks, so a reply never waits behind a
// subscription handler that blocks (a handler may make a request and wait for its reply).
//
// After unsubscribe, removeReplyCallback or close returns, no callback of what they removed runs, except
// one that is running on the calling thread itself.
//
// A handle lives with the broker it connected to: once that broker is gone (the connections end), the
// handle leaves it. Its sockets are closed, so they do not go on trying to reach a broker (a new one would
// not know the handle); its sends are refused and its release ends at once.
#pragma once

#include "ombrel/host_bus.h"
#include "wire.h"

#include <zmq.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace ombrel {

class ReceivedMessage;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Connects to the machine's broker; null when it does not answer within connectTimeout().
    static std::shared_ptr<Connection> open();
    ~Connection();

    Status publish(const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                   const char16_t* data, bool ex);
    Status request(std::uint64_t requestIndex, void* context, HostReplyCallback callback,
                   const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                   const char16_t* data, std::uint64_t timeoutMs, bool ex);
    // The subscription id, 0 when refused.
    std::uint32_t subscribe(void* context, HostMessageCallback callback, const char16_t* text,
                            wire::SubscriptionKind kind);
    Status unsubscribe(std::uint32_t id);
    Status removeReplyCallback(HostReplyCallback callback);
    // Ends the handle: no callback runs after it returns (except on the calling thread).
    void close();

    struct Sockets;
    struct WatchedSocket;

private:
    struct Subscription {
        void* context;
        HostMessageCallback callback;
    };
    struct PendingRequest {
        std::uint64_t index;
        void* context;
        HostReplyCallback callback;
    };

    Connection(std::uint64_t token, std::filesystem::path socketPath, std::unique_ptr<Sockets> sockets);
    void start();
    Status sendMessage(const wire::Command& command, const MessageHeader* header, const char16_t* name,
                       const char16_t* publisher, const char16_t* data);
    // Waits until no callback of subscription `id` runs, unless it runs on this thread.
    void awaitDelivery(std::unique_lock<std::mutex>& lock, std::uint32_t id);
    // Waits, without waking on its own, until the thread's own socket has input (true) or the handle ends
    // (false). Meanwhile it closes the thread's socket once its connection ended and what came before was
    // taken, and on the delivery thread the control socket once its connection ended.
    bool awaitInput(WatchedSocket& own, bool deliveries);
    // The broker is gone: the control socket is closed, under its lock (on the delivery thread, which
    // alone reads the end of its connection).
    void leaveControl();
    // The loop of a dispatch thread: deliveries (subscription callbacks) or replies (reply callbacks).
    void dispatchLoop(WatchedSocket& own, bool deliveries);
    void deliver(const wire::DecodedCommand& command, const ReceivedMessage& message);
    void answer(const wire::Command& command, const zmq::message_t* body, ReceivedMessage& message);

    const std::uint64_t m_token;
    // The broker's socket, taken once when the handle opens: a handle released at the process's exit
    // must not ask the machine's root again, whose objects may already be gone.
    const std::filesystem::path m_socketPath;
    std::unique_ptr<Sockets> m_sockets;
    std::mutex m_controlLock; // the control socket
    std::uint64_t m_sequence = 0;

    std::mutex m_stateLock;
    std::condition_variable m_callbackEnded;
    bool m_closed = false;
    std::uint32_t m_nextSubscription = 1;
    std::uint64_t m_nextRequest = 1;
    std::unordered_map<std::uint32_t, Subscription> m_subscriptions;
    std::unordered_map<std::uint64_t, PendingRequest> m_pending;
    std::uint32_t m_delivering = 0;         // the subscription whose callback runs now, 0 for none
    HostReplyCallback m_replying = nullptr; // the reply callback that runs now

    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_brokerGone = false; // the broker this handle connected to is gone
    std::thread m_deliveryThread;
    std::thread m_replyThread;
    std::thread::id m_deliveryId; // set before the handle is handed out
    std::thread::id m_replyId;
};

} // namespace ombrel
