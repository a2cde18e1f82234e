// The bus client of every program: publishes, sends requests and matches their replies, keeps
// subscriptions by alias, filters deliveries by Windows session where asked, and delivers messages that
// the host hands over directly to the matching local subscribers. Callers may use it from any thread.
#pragma once

#include "messaging/message/MessageBus.h"
#include "messaging/message/MessageBusShim.h"
#include "messaging/message/ReplyOutcome.h"

#include "foundation/platform/ProcessAPI.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ostrel {

class MessageBusClient : public MessageBus {
public:
    // Loads the host's bus library and takes a bus handle of its own; throws ModuleException when the bus
    // cannot be had.
    MessageBusClient();
    // Uses the given shim unchanged; an empty process API is replaced by a default one.
    MessageBusClient(std::shared_ptr<MessageBusShim> shim, std::shared_ptr<ProcessAPI> processAPI);
    // A new client made by the default constructor; empty (logged) when that constructor throws. Never
    // throws.
    static std::unique_ptr<MessageBusClient> getInstance();
    MessageBusClient(const MessageBusClient&) = delete;
    MessageBusClient& operator=(const MessageBusClient&) = delete;
    // Unsubscribes everything and withdraws the reply callback from the host before anything is destroyed.
    ~MessageBusClient() override;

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

    // The bus's limit on message names, in UTF-16 code units: no longer name travels on the bus.
    static constexpr std::size_t kMaxMessageNameLength = 1024;

    // Runs, on this thread and under the subscription lock, every handler whose name equals the message's
    // name or whose pattern matches the whole name. Handler results are ignored; a handler's exception
    // leaves this call. A handler run here must not subscribe or unsubscribe on this client. A name longer
    // than the bus's limit is refused (logged, MODULE_STATUS_INVALID_PARAMETER) before any handler or
    // pattern sees it.
    ModuleStatus dispatchDirectMessage(const std::shared_ptr<Message>& message);

    // Stores the host's outcome of a request (reached through the reply function).
    ModuleStatus replyCallback(std::uint64_t requestIndex, const std::shared_ptr<Message>& message,
                               ModuleStatus status);

private:
    struct NameSubscription {
        std::uint32_t id;
        std::wstring name;
        std::shared_ptr<MessageHandler> handler;
    };
    struct PatternSubscription {
        std::uint32_t id;
        std::wstring pattern;
        std::wregex compiled;
        std::shared_ptr<MessageHandler> handler;
    };
    struct AliasEntry {
        std::vector<NameSubscription> names;
        std::vector<PatternSubscription> patterns;
    };
    struct PendingEntry {
        ReplyPromise promise;
        std::function<void()> completion; // empty for a synchronous request
    };

    // The shim of the default constructor: the host's bus library, loaded by this client.
    static std::shared_ptr<MessageBusShim> makeDefaultShim();

    ModuleStatus internalPublish(const std::shared_ptr<Message>& message, bool ex);
    ModuleStatus internalRequest(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                                 const std::uint64_t& timeoutMs, bool ex);
    ModuleStatus internalRequest(const std::shared_ptr<Message>& message, ReplyHandler completion,
                                 const std::uint64_t& timeoutMs, bool ex);
    // Takes the next request index and registers its pending entry (with a completion that runs the
    // caller's completion over a finished Reply, when one is given); false when the index is taken.
    bool addPending(std::uint64_t& index, ReplyOutcome& outcome, ReplyHandler completion);
    void removePending(std::uint64_t index);
    // The handler that drops messages stamped with another session than this client's.
    MessageHandler inSession(MessageHandler handler) const;
    void shutdownGuarded();
    void unsubscribeAll();

    // Destroyed in reverse order: the pending table first, the shim last.
    std::shared_ptr<MessageBusShim> m_shim;
    std::shared_ptr<ProcessAPI> m_processAPI;
    std::mutex m_subscriptionLock;
    std::unordered_map<std::wstring, AliasEntry> m_aliases;
    std::uint64_t m_requestCounter = 0;
    ReplyFunction m_replyFunction;
    std::mutex m_pendingLock;
    std::unordered_map<std::uint64_t, PendingEntry> m_pending;
    std::uint32_t m_sessionId = 0;
};

} // namespace Ostrel
