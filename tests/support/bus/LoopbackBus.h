// An in-process host bus for tests: a HostBusFunctions table whose broker lives inside the test process.
// Header-only; link with tova_messaging.
//
//     tova::test::LoopbackBus bus;                       // the bus that the table's createHandle uses
//     void* handle = bus.openHandle(5);                  // a connection whose messages carry session 5
//     auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(handle, bus.functions());
//     Ostrel::MessageBusClient client(shim, processApi);
//
// The broker keeps the rules that bus clients rely on:
//   - a subscription by name gets the messages of exactly that name (same UTF-16 code units); one by
//     pattern gets the messages whose whole name matches the ECMAScript pattern; a pattern that does not
//     compile is refused (id 0);
//   - every message it passes on carries the sender's address (first 8 bytes of sourceAddress: the
//     connection number), a fresh correlationId and, in a version-2 header, the sender's session id;
//   - a request is delivered with ReplyWanted set; a message with Reply set whose replyToId names a pending
//     request goes to that requester's reply callback (status 0), once, and to no subscriber; a request whose
//     time-out passes is reported to its requester as MODULE_STATUS_TIMEOUT, with a null header and null
//     texts, on the bus's timer thread;
//   - no callback of a subscription or connection runs after unsubscribe, removeReplyCallback or
//     releaseHandle returned, except on that callback's own thread.
// Deliveries and replies run synchronously on the publishing thread, so a test sees their effects as soon
// as publish returns. No lock of the bus is held while a callback runs.
//
// For checks the bus records every publish and request it is given (the header as it arrived) and the
// status each delivery returned; it can be told to refuse calls with a given status.
#pragma once

#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageHeader.h"
#include "messaging/message/Utf16Text.h"

#include "module/status/ModuleStatus.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tova::test {

class LoopbackBus {
public:
    // One publish or request as the bus received it.
    struct Call {
        std::wstring entry{}; // L"publish", L"publishEx", L"request" or L"requestEx"
        void* handle = nullptr;
        Ostrel::MessageHeader header{}; // as given (a version-1 header: its first 100 bytes)
        bool hadHeader = false;
        std::wstring name{};
        std::wstring publisher{};
        std::wstring data{};
        std::uint64_t requestIndex = 0;
        std::uint64_t timeoutMs = 0;
    };

    // One delivery to a subscription and what its callback returned.
    struct Delivery {
        std::uint32_t subscriptionId = 0;
        std::wstring name{};
        ModuleStatus status = MODULE_STATUS_SUCCESS;
    };

    LoopbackBus() {
        std::lock_guard lock(currentLock());
        currentBus() = this;
        m_timer = std::thread([this] { runTimer(); });
    }

    LoopbackBus(const LoopbackBus&) = delete;
    LoopbackBus& operator=(const LoopbackBus&) = delete;

    ~LoopbackBus() {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_timer.join();
        std::lock_guard lock(currentLock());
        if (currentBus() == this)
            currentBus() = nullptr;
    }

    // The table of this bus (createHandle opens a connection on the bus made last).
    static Ostrel::HostBusFunctions* functions() {
        static Ostrel::HostBusFunctions table{
            &createHandleEntry, &releaseHandleEntry,   &publishEntry,     &requestEntry,
            &subscribeEntry,    &subscribeFilterEntry, &unsubscribeEntry, &removeReplyCallbackEntry,
            &publishExEntry,    &requestExEntry};
        return &table;
    }

    // Opens a connection whose messages carry the given session id.
    void* openHandle(std::uint32_t sessionId) {
        std::lock_guard lock(m_lock);
        return openLocked(sessionId);
    }

    // The session id of connections opened through the table's createHandle (default 0).
    void setDefaultSession(std::uint32_t sessionId) {
        std::lock_guard lock(m_lock);
        m_defaultSession = sessionId;
    }

    // The next calls of an entry give these statuses instead of doing their work (a refused subscription
    // gives id 0 whatever the status).
    void failNextCreateHandle(ModuleStatus status) { queue(m_createHandleResults, status); }
    void failNextPublish(ModuleStatus status) { queue(m_publishResults, status); }
    void failNextRequest(ModuleStatus status) { queue(m_requestResults, status); }
    void refuseNextSubscribe() { queue(m_subscribeResults, MODULE_STATUS_UNSUCCESSFUL); }

    std::vector<Call> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::vector<Delivery> deliveries() const {
        std::lock_guard lock(m_lock);
        return m_deliveries;
    }
    std::size_t subscriptionCount() const {
        std::lock_guard lock(m_lock);
        return m_subscriptions.size();
    }
    std::size_t pendingRequestCount() const {
        std::lock_guard lock(m_lock);
        return m_pending.size();
    }
    std::size_t openHandleCount() const {
        std::lock_guard lock(m_lock);
        return m_connections.size();
    }
    std::size_t removeReplyCallbackCount() const {
        std::lock_guard lock(m_lock);
        return m_removeReplyCallbackCalls;
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        std::uint64_t number = 0;
        std::uint32_t sessionId = 0;
    };
    struct Subscription {
        void* handle = nullptr;
        void* context = nullptr;
        Ostrel::HostMessageCallback callback = nullptr;
        std::u16string name;              // by name
        std::optional<std::wregex> regex; // by pattern
    };
    struct Pending {
        void* handle = nullptr;
        std::uint64_t index = 0;
        void* context = nullptr;
        Ostrel::HostReplyCallback callback = nullptr;
        Clock::time_point deadline;
    };
    // A callback that is running: what it belongs to and on which thread.
    struct Running {
        std::uint64_t token = 0;
        void* handle = nullptr;
        std::uint32_t subscriptionId = 0; // 0: a reply callback
        std::thread::id thread;
    };

    static std::mutex& currentLock() {
        static std::mutex lock;
        return lock;
    }
    static LoopbackBus*& currentBus() {
        static LoopbackBus* bus = nullptr;
        return bus;
    }
    static LoopbackBus* current() {
        std::lock_guard lock(currentLock());
        if (currentBus() == nullptr)
            throw std::logic_error("no LoopbackBus exists");
        return currentBus();
    }

    void queue(std::deque<ModuleStatus>& results, ModuleStatus status) {
        std::lock_guard lock(m_lock);
        results.push_back(status);
    }
    static std::optional<ModuleStatus> takeResult(std::deque<ModuleStatus>& results) {
        if (results.empty())
            return std::nullopt;
        ModuleStatus status = results.front();
        results.pop_front();
        return status;
    }

    void* openLocked(std::uint32_t sessionId) {
        std::uint64_t number = ++m_lastConnection;
        void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
        m_connections[handle] = Connection{number, sessionId};
        return handle;
    }

    static bool isVersionTwo(const Ostrel::MessageHeader* header) {
        std::uint16_t version = 0;
        std::memcpy(&version,
                    reinterpret_cast<const unsigned char*>(header) + offsetof(Ostrel::MessageHeader, version),
                    sizeof(version));
        return version == Ostrel::MessageHeader::currentVersion;
    }

    // The header as given (only the first 100 bytes of a version-1 header are read).
    static Ostrel::MessageHeader copyHeader(const Ostrel::MessageHeader* header) {
        Ostrel::MessageHeader copy{};
        std::memcpy(static_cast<void*>(&copy), header,
                    isVersionTwo(header) ? Ostrel::MessageHeader::versionTwoSize
                                         : Ostrel::MessageHeader::versionOneSize);
        return copy;
    }

    // The header that the bus passes on: the sender's address, a new correlation id, the session id.
    Ostrel::MessageHeader stampLocked(const Ostrel::MessageHeader& given, const Connection& sender) {
        Ostrel::MessageHeader header = given;
        std::memset(header.sourceAddress, 0, sizeof(header.sourceAddress));
        std::memcpy(header.sourceAddress, &sender.number, sizeof(sender.number));
        std::uint64_t correlation = ++m_lastCorrelation;
        std::memcpy(header.correlationId, &correlation, sizeof(correlation));
        if (header.version == Ostrel::MessageHeader::currentVersion)
            header.extension.sessionId = sender.sessionId;
        return header;
    }

    std::uint64_t beginRunningLocked(void* handle, std::uint32_t subscriptionId) {
        std::uint64_t token = ++m_lastToken;
        m_running.push_back({token, handle, subscriptionId, std::this_thread::get_id()});
        return token;
    }
    void endRunning(std::uint64_t token) {
        {
            std::lock_guard lock(m_lock);
            std::erase_if(m_running, [token](const Running& running) { return running.token == token; });
        }
        m_changed.notify_all();
    }
    // Waits until no callback that matches runs on another thread.
    template <typename Matches>
    void waitForRunningLocked(std::unique_lock<std::mutex>& lock, Matches matches) {
        auto self = std::this_thread::get_id();
        m_changed.wait(lock, [&] {
            return std::none_of(m_running.begin(), m_running.end(), [&](const Running& running) {
                return running.thread != self && matches(running);
            });
        });
    }

    void record(Call call) { m_calls.push_back(std::move(call)); }

    ModuleStatus publishMessage(const wchar_t* entry, void* handle, const Ostrel::MessageHeader* header,
                                const char16_t* name, const char16_t* publisher, const char16_t* data) {
        std::unique_lock lock(m_lock);
        Call call{entry,
                  handle,
                  {},
                  header != nullptr,
                  Ostrel::fromUtf16(name),
                  Ostrel::fromUtf16(publisher),
                  Ostrel::fromUtf16(data)};
        if (header != nullptr)
            call.header = copyHeader(header);
        record(call);
        if (auto result = takeResult(m_publishResults))
            return *result;
        auto sender = m_connections.find(handle);
        if (sender == m_connections.end())
            return MODULE_STATUS_INVALID_HANDLE;
        if (header == nullptr || name == nullptr || publisher == nullptr || data == nullptr)
            return MODULE_STATUS_INVALID_PARAMETER;
        Ostrel::MessageHeader stamped = stampLocked(call.header, sender->second);

        if (stamped.testFlag(Ostrel::MessageFlag::Reply)) {
            auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& pending) {
                return std::memcmp(&pending.first, stamped.replyToId, sizeof(stamped.replyToId)) == 0;
            });
            if (found == m_pending.end())
                return MODULE_STATUS_SUCCESS; // nobody waits for it (any more)
            Pending pending = found->second;
            m_pending.erase(found);
            std::uint64_t token = beginRunningLocked(pending.handle, 0);
            lock.unlock();
            pending.callback(pending.context, pending.index, &stamped, name, publisher, data,
                             MODULE_STATUS_SUCCESS);
            endRunning(token);
            return MODULE_STATUS_SUCCESS;
        }
        deliverLocked(lock, stamped, call.name, name, publisher, data);
        return MODULE_STATUS_SUCCESS;
    }

    ModuleStatus requestMessage(const wchar_t* entry, void* handle, std::uint64_t index, void* context,
                                Ostrel::HostReplyCallback callback, const Ostrel::MessageHeader* header,
                                const char16_t* name, const char16_t* publisher, const char16_t* data,
                                std::uint64_t timeoutMs) {
        std::unique_lock lock(m_lock);
        Call call{entry,
                  handle,
                  {},
                  header != nullptr,
                  Ostrel::fromUtf16(name),
                  Ostrel::fromUtf16(publisher),
                  Ostrel::fromUtf16(data),
                  index,
                  timeoutMs};
        if (header != nullptr)
            call.header = copyHeader(header);
        record(call);
        if (auto result = takeResult(m_requestResults))
            return *result;
        auto sender = m_connections.find(handle);
        if (sender == m_connections.end())
            return MODULE_STATUS_INVALID_HANDLE;
        if (header == nullptr || name == nullptr || publisher == nullptr || data == nullptr ||
            callback == nullptr)
            return MODULE_STATUS_INVALID_PARAMETER;
        Ostrel::MessageHeader stamped = stampLocked(call.header, sender->second);
        stamped.setFlag(Ostrel::MessageFlag::ReplyWanted);

        std::uint64_t correlation = 0;
        std::memcpy(&correlation, stamped.correlationId, sizeof(correlation));
        Clock::time_point now = Clock::now();
        auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
        auto wait = timeoutMs >= static_cast<std::uint64_t>(longest.count())
                        ? longest
                        : std::chrono::milliseconds(static_cast<std::int64_t>(timeoutMs));
        m_pending[correlation] = Pending{handle, index, context, callback, now + wait};
        m_changed.notify_all();
        deliverLocked(lock, stamped, call.name, name, publisher, data);
        return MODULE_STATUS_SUCCESS;
    }

    // Delivers to every matching subscription; returns with the lock released.
    void deliverLocked(std::unique_lock<std::mutex>& lock, const Ostrel::MessageHeader& header,
                       const std::wstring& wideName, const char16_t* name, const char16_t* publisher,
                       const char16_t* data) {
        std::u16string exactName(name);
        std::vector<std::pair<std::uint32_t, Subscription>> targets;
        for (const auto& [id, subscription] : m_subscriptions) {
            bool matches = subscription.regex ? std::regex_match(wideName, *subscription.regex)
                                              : subscription.name == exactName;
            if (matches)
                targets.emplace_back(id, subscription);
        }
        for (const auto& [id, subscription] : targets) {
            if (m_subscriptions.count(id) == 0)
                continue; // unsubscribed meanwhile
            std::uint64_t token = beginRunningLocked(subscription.handle, id);
            lock.unlock();
            ModuleStatus status = subscription.callback(subscription.context, &header, name, publisher, data);
            endRunning(token);
            lock.lock();
            m_deliveries.push_back({id, wideName, status});
        }
        lock.unlock();
    }

    std::uint32_t subscribeTo(void* handle, void* context, Ostrel::HostMessageCallback callback,
                              const char16_t* text, bool pattern) {
        std::lock_guard lock(m_lock);
        if (takeResult(m_subscribeResults))
            return 0;
        if (m_connections.count(handle) == 0 || callback == nullptr || text == nullptr)
            return 0;
        Subscription subscription{handle, context, callback, text, std::nullopt};
        if (pattern) {
            try {
                subscription.regex.emplace(Ostrel::fromUtf16(text), std::regex_constants::ECMAScript);
            } catch (const std::regex_error&) {
                return 0;
            }
        }
        std::uint32_t id = ++m_lastSubscription;
        m_subscriptions[id] = std::move(subscription);
        return id;
    }

    ModuleStatus unsubscribeFrom(void* handle, std::uint32_t id) {
        std::unique_lock lock(m_lock);
        auto found = m_subscriptions.find(id);
        if (found == m_subscriptions.end() || found->second.handle != handle)
            return MODULE_STATUS_NOT_FOUND;
        m_subscriptions.erase(found);
        waitForRunningLocked(lock, [id](const Running& running) { return running.subscriptionId == id; });
        return MODULE_STATUS_SUCCESS;
    }

    ModuleStatus removeReplyCallback(void* handle, Ostrel::HostReplyCallback callback) {
        std::unique_lock lock(m_lock);
        ++m_removeReplyCallbackCalls;
        if (m_connections.count(handle) == 0)
            return MODULE_STATUS_INVALID_HANDLE;
        std::erase_if(m_pending, [&](const auto& pending) {
            return pending.second.handle == handle && pending.second.callback == callback;
        });
        waitForRunningLocked(lock, [handle](const Running& running) {
            return running.handle == handle && running.subscriptionId == 0;
        });
        return MODULE_STATUS_SUCCESS;
    }

    ModuleStatus release(void* handle) {
        std::unique_lock lock(m_lock);
        if (m_connections.erase(handle) == 0)
            return MODULE_STATUS_INVALID_HANDLE;
        std::erase_if(m_subscriptions, [handle](const auto& entry) { return entry.second.handle == handle; });
        std::erase_if(m_pending, [handle](const auto& entry) { return entry.second.handle == handle; });
        waitForRunningLocked(lock, [handle](const Running& running) { return running.handle == handle; });
        return MODULE_STATUS_SUCCESS;
    }

    // Reports MODULE_STATUS_TIMEOUT for every request whose time-out passed.
    void runTimer() {
        std::unique_lock lock(m_lock);
        while (!m_stopping) {
            Clock::time_point now = Clock::now();
            auto expired = std::find_if(m_pending.begin(), m_pending.end(), [now](const auto& pending) {
                return pending.second.deadline <= now;
            });
            if (expired != m_pending.end()) {
                Pending pending = expired->second;
                m_pending.erase(expired);
                std::uint64_t token = beginRunningLocked(pending.handle, 0);
                lock.unlock();
                pending.callback(pending.context, pending.index, nullptr, nullptr, nullptr, nullptr,
                                 MODULE_STATUS_TIMEOUT);
                endRunning(token);
                lock.lock();
                continue;
            }
            auto next =
                std::min_element(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) {
                    return a.second.deadline < b.second.deadline;
                });
            if (next == m_pending.end()) {
                m_changed.wait(lock);
            } else {
                Clock::time_point deadline = next->second.deadline; // the entry may go while waiting
                m_changed.wait_until(lock, deadline);
            }
        }
    }

    // The table's entries.
    static ModuleStatus createHandleEntry(void** handle) {
        if (handle == nullptr)
            return MODULE_STATUS_INVALID_PARAMETER;
        LoopbackBus* bus = current();
        std::lock_guard lock(bus->m_lock);
        if (auto result = takeResult(bus->m_createHandleResults))
            return *result;
        *handle = bus->openLocked(bus->m_defaultSession);
        return MODULE_STATUS_SUCCESS;
    }
    static ModuleStatus releaseHandleEntry(void* handle) { return current()->release(handle); }
    static ModuleStatus publishEntry(void* handle, const Ostrel::MessageHeader* header, const char16_t* name,
                                     const char16_t* publisher, const char16_t* data) {
        return current()->publishMessage(L"publish", handle, header, name, publisher, data);
    }
    static ModuleStatus publishExEntry(void* handle, const Ostrel::MessageHeader* header,
                                       const char16_t* name, const char16_t* publisher,
                                       const char16_t* data) {
        return current()->publishMessage(L"publishEx", handle, header, name, publisher, data);
    }
    static ModuleStatus requestEntry(void* handle, std::uint64_t index, void* context,
                                     Ostrel::HostReplyCallback callback, const Ostrel::MessageHeader* header,
                                     const char16_t* name, const char16_t* publisher, const char16_t* data,
                                     std::uint64_t timeoutMs) {
        return current()->requestMessage(L"request", handle, index, context, callback, header, name,
                                         publisher, data, timeoutMs);
    }
    static ModuleStatus requestExEntry(void* handle, std::uint64_t index, void* context,
                                       Ostrel::HostReplyCallback callback,
                                       const Ostrel::MessageHeader* header, const char16_t* name,
                                       const char16_t* publisher, const char16_t* data,
                                       std::uint64_t timeoutMs) {
        return current()->requestMessage(L"requestEx", handle, index, context, callback, header, name,
                                         publisher, data, timeoutMs);
    }
    static std::uint32_t subscribeEntry(void* handle, void* context, Ostrel::HostMessageCallback callback,
                                        const char16_t* name) {
        return current()->subscribeTo(handle, context, callback, name, false);
    }
    static std::uint32_t subscribeFilterEntry(void* handle, void* context,
                                              Ostrel::HostMessageCallback callback, const char16_t* pattern) {
        return current()->subscribeTo(handle, context, callback, pattern, true);
    }
    static ModuleStatus unsubscribeEntry(void* handle, std::uint32_t id) {
        return current()->unsubscribeFrom(handle, id);
    }
    static ModuleStatus removeReplyCallbackEntry(void* handle, Ostrel::HostReplyCallback callback) {
        return current()->removeReplyCallback(handle, callback);
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::uint32_t m_defaultSession = 0;
    std::uint64_t m_lastConnection = 0;
    std::uint64_t m_lastCorrelation = 0;
    std::uint64_t m_lastToken = 0;
    std::uint32_t m_lastSubscription = 0;
    std::map<void*, Connection> m_connections;
    std::map<std::uint32_t, Subscription> m_subscriptions;
    std::map<std::uint64_t, Pending> m_pending; // by correlation id
    std::vector<Running> m_running;
    std::deque<ModuleStatus> m_createHandleResults;
    std::deque<ModuleStatus> m_publishResults;
    std::deque<ModuleStatus> m_requestResults;
    std::deque<ModuleStatus> m_subscribeResults;
    std::size_t m_removeReplyCallbackCalls = 0;
    std::vector<Call> m_calls;
    std::vector<Delivery> m_deliveries;
    std::thread m_timer;
};

} // namespace tova::test
