// A bus handle for tests and test programs, over any host bus table (the linked client's or a loaded
// library's): subscriptions with std::function handlers, requests with a future of the outcome.
#pragma once

#include "ombrel/host_bus.h"
#include "received.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ombrel::testing {

using Handler = std::function<ombrel::Status(const Received&)>;

struct ReplyOutcome {
    std::uint64_t index = 0;
    ombrel::Status status = 0;
    Received message; // when status is 0
};

class BusClient {
public:
    explicit BusClient(const HostBusFunctions& table = *hostBusFunctions());
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    ombrel::Status status() const { return m_status; } // createHandle's result
    void* handle() const { return m_handle; }
    const HostBusFunctions& table() const { return m_table; }

    std::uint32_t subscribe(const std::u16string& name, Handler handler);
    std::uint32_t subscribeFilter(const std::u16string& pattern, Handler handler);
    // Subscribes an inbox (which must outlive the subscription).
    std::uint32_t collect(const std::u16string& name, Inbox& inbox);
    ombrel::Status unsubscribe(std::uint32_t id);

    ombrel::Status publish(const std::u16string& name, const std::u16string& data,
                           const MessageHeader* header = nullptr, const std::u16string& publisher = u"test");
    std::future<ReplyOutcome> request(const std::u16string& name, const std::u16string& data,
                                      std::uint64_t timeoutMs, std::uint64_t index = 0);
    // Answers a delivered request (as the system does: a reply addressed to its sender).
    ombrel::Status reply(const Received& request, const std::u16string& data);

    // Releases the handle now (also done by the destructor).
    ombrel::Status release();

    static ombrel::Status onMessage(void* context, const MessageHeader* header, const char16_t* name,
                                    const char16_t* publisher, const char16_t* data);
    static ombrel::Status onReply(void* context, std::uint64_t index, const MessageHeader* header,
                                  const char16_t* name, const char16_t* publisher, const char16_t* data,
                                  ombrel::Status status);

private:
    struct PendingReply {
        BusClient* client;
        std::promise<ReplyOutcome> promise;
    };

    std::uint32_t add(const std::u16string& text, Handler handler, bool pattern);

    const HostBusFunctions& m_table;
    void* m_handle = nullptr;
    ombrel::Status m_status;
    std::mutex m_lock;
    std::map<std::uint32_t, std::unique_ptr<Handler>> m_handlers;
    std::vector<std::unique_ptr<Handler>> m_retired;
    std::map<PendingReply*, std::unique_ptr<PendingReply>> m_pending;
};

} // namespace ombrel::testing
