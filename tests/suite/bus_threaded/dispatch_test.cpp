// The dispatch guarantees of a bus handle under concurrency: a handler that blocks on a request of its own
// still gets the reply; unsubscribe, removeReplyCallback and releaseHandle wait for a running callback
// (unless called from it) and nothing they removed runs afterwards; callers on many threads at once; the
// broker ending under them.
#include "bus/bus_test_helpers.h"

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

namespace {

using namespace tova::test;
using namespace std::chrono_literals;
using ombrel::MessageHeader;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using ombrel::testing::kPatience;
using ombrel::testing::Received;
using ombrel::testing::ReplyOutcome;

using Dispatch = BusTest;

// How long a test gives a call the chance to return early (wrongly) before it lets the callback go on.
constexpr auto kEarlyReturnWindow = 200ms;

// A callback that blocks until released, and tells when it has started and when it has finished.
struct Gate {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished = false;
    std::atomic<int> calls = 0;

    void pass() {
        if (++calls == 1) {
            entered.set_value();
            released.wait_for(kPatience);
            finished = true;
        }
    }
};

// Runs `call` on another thread while `gate`'s callback blocks; true when the call returned only after
// the callback finished.
template <class Call>
bool waitsForTheCallback(Gate& gate, Call call) {
    std::atomic<bool> returnedEarly = false;
    std::promise<void> done;
    auto returned = done.get_future();
    std::thread caller([&] {
        call();
        returnedEarly = !gate.finished;
        done.set_value();
    });
    returned.wait_for(kEarlyReturnWindow);
    gate.release.set_value();
    caller.join();
    return !returnedEarly;
}

struct Responder {
    BusClient client;
    Responder() {
        EXPECT_NE(client.subscribe(u"ping",
                                   [this](const Received& r) { return client.reply(r, u"pong:" + r.data); }),
                  0u);
    }
};

TEST_F(Dispatch, AHandlerBlockedOnItsOwnRequestGetsTheReply) {
    Responder responder;
    Inbox outcomes;
    BusClient publisher, client;
    ASSERT_NE(client.subscribe(
                  u"outer",
                  [&](const Received& m) {
                      auto reply = client.request(u"ping", m.data, 10000);
                      bool ready = reply.wait_for(kPatience) == std::future_status::ready;
                      ReplyOutcome outcome = ready ? reply.get() : ReplyOutcome{0, 0xFFFFFFFF, {}};
                      outcomes.add(Received::copy(
                          nullptr, u"", u"", outcome.status == 0 ? outcome.message.data.c_str() : u"failed"));
                      return MODULE_STATUS_SUCCESS;
                  }),
              0u);
    ASSERT_EQ(publisher.publish(u"outer", u"a"), 0u);
    ASSERT_EQ(publisher.publish(u"outer", u"b"), 0u);
    ASSERT_TRUE(outcomes.waitForCount(2));
    EXPECT_EQ(outcomes.all()[0].data, u"pong:a");
    EXPECT_EQ(outcomes.all()[1].data, u"pong:b");
}

TEST_F(Dispatch, UnsubscribeWaitsForTheRunningHandlerAndNothingRunsAfterIt) {
    Gate gate;
    BusClient publisher, subscriber;
    std::uint32_t id = subscriber.subscribe(u"slow", [&](const Received&) {
        gate.pass();
        return MODULE_STATUS_SUCCESS;
    });
    ASSERT_NE(id, 0u);
    ASSERT_EQ(publisher.publish(u"slow", u"1"), 0u);
    ASSERT_EQ(publisher.publish(u"slow", u"2"), 0u); // queued behind the first
    ASSERT_EQ(gate.entered.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(
        waitsForTheCallback(gate, [&] { EXPECT_EQ(subscriber.unsubscribe(id), MODULE_STATUS_SUCCESS); }));
    ASSERT_EQ(publisher.publish(u"slow", u"3"), 0u);
    flush(publisher, subscriber);
    EXPECT_EQ(gate.calls.load(), 1);
}

TEST_F(Dispatch, AHandlerMayUnsubscribeItself) {
    std::atomic<std::uint32_t> id = 0;
    std::atomic<int> calls = 0;
    std::atomic<ModuleStatus> status = 0xFFFFFFFF;
    BusClient publisher, subscriber;
    id = subscriber.subscribe(u"once", [&](const Received&) {
        ++calls;
        status = subscriber.unsubscribe(id);
        return MODULE_STATUS_SUCCESS;
    });
    ASSERT_NE(id.load(), 0u);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(publisher.publish(u"once", u""), 0u);
    flush(publisher, subscriber);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(status.load(), MODULE_STATUS_SUCCESS);
}

TEST_F(Dispatch, ReleaseHandleWaitsForTheRunningHandlerAndEndsDeliveries) {
    Gate gate;
    BusClient publisher;
    auto subscriber = std::make_unique<BusClient>();
    ASSERT_NE(subscriber->subscribe(u"slow",
                                    [&](const Received&) {
                                        gate.pass();
                                        return MODULE_STATUS_SUCCESS;
                                    }),
              0u);
    ASSERT_EQ(publisher.publish(u"slow", u"1"), 0u);
    ASSERT_EQ(publisher.publish(u"slow", u"2"), 0u);
    ASSERT_EQ(gate.entered.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(waitsForTheCallback(gate, [&] { EXPECT_EQ(subscriber->release(), MODULE_STATUS_SUCCESS); }));
    EXPECT_EQ(gate.calls.load(), 1);
}

// releaseHandle from a handler of the same handle, through the table itself.
struct SelfReleasing {
    const ombrel::HostBusFunctions* table = ombrel::hostBusFunctions();
    void* handle = nullptr;
    std::atomic<int> calls = 0;
    std::promise<ModuleStatus> released;

    static ModuleStatus onMessage(void* context, const MessageHeader*, const char16_t*, const char16_t*,
                                  const char16_t*) {
        auto* self = static_cast<SelfReleasing*>(context);
        if (++self->calls == 1)
            self->released.set_value(self->table->releaseHandle(self->handle));
        return MODULE_STATUS_SUCCESS;
    }
};

TEST_F(Dispatch, AHandlerMayReleaseItsOwnHandle) {
    SelfReleasing self;
    ASSERT_EQ(self.table->createHandle(&self.handle), MODULE_STATUS_SUCCESS);
    ASSERT_NE(self.table->subscribe(self.handle, &self, SelfReleasing::onMessage, u"bye"), 0u);
    BusClient publisher;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(publisher.publish(u"bye", u""), 0u);
    auto released = self.released.get_future();
    ASSERT_EQ(released.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(released.get(), MODULE_STATUS_SUCCESS);
    // Everything published is through the broker once a later request is answered.
    Responder responder;
    auto later = publisher.request(u"ping", u"", 10000);
    ASSERT_EQ(later.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(self.calls.load(), 1);
}

// Reply callbacks for removeReplyCallback: one that blocks, one that counts.
Gate* replyGate = nullptr;
std::atomic<int> countedReplies = 0;

ModuleStatus blockingReply(void*, std::uint64_t, const MessageHeader*, const char16_t*, const char16_t*,
                           const char16_t*, ModuleStatus) {
    replyGate->pass();
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus countingReply(void*, std::uint64_t, const MessageHeader*, const char16_t*, const char16_t*,
                           const char16_t*, ModuleStatus) {
    ++countedReplies;
    return MODULE_STATUS_SUCCESS;
}

TEST_F(Dispatch, RemoveReplyCallbackWaitsForTheRunningCallback) {
    Gate gate;
    replyGate = &gate;
    Responder responder;
    BusClient requester;
    MessageHeader header = ombrel::templateHeader();
    ASSERT_EQ(requester.table().request(requester.handle(), 0, nullptr, blockingReply, &header, u"ping", u"t",
                                        u"", 10000),
              0u);
    ASSERT_EQ(gate.entered.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(waitsForTheCallback(gate, [&] {
        EXPECT_EQ(requester.table().removeReplyCallback(requester.handle(), blockingReply),
                  MODULE_STATUS_SUCCESS);
    }));
    replyGate = nullptr;
}

TEST_F(Dispatch, NoReplyReachesARemovedCallback) {
    countedReplies = 0;
    Inbox held;
    Responder responder;
    BusClient holder, requester;
    ASSERT_NE(holder.collect(u"held", held), 0u);
    MessageHeader header = ombrel::templateHeader();
    ASSERT_EQ(requester.table().request(requester.handle(), 0, nullptr, countingReply, &header, u"held", u"t",
                                        u"", 10000),
              0u);
    ASSERT_TRUE(held.waitForCount(1));
    EXPECT_EQ(requester.table().removeReplyCallback(requester.handle(), countingReply),
              MODULE_STATUS_SUCCESS);
    ASSERT_EQ(holder.reply(held.all()[0], u"too late"), 0u);
    // A later reply through the same path arrives after the one above would have.
    auto later = requester.request(u"ping", u"", 10000);
    ASSERT_EQ(later.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(later.get().status, MODULE_STATUS_SUCCESS);
    EXPECT_EQ(countedReplies.load(), 0);
}

TEST_F(Dispatch, PublishersOnManyThreadsKeepTheirOwnOrder) {
    constexpr int kThreads = 4, kEach = 300;
    Inbox inbox;
    BusClient shared, subscriber;
    ASSERT_NE(subscriber.collect(u"order", inbox), 0u);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            BusClient own;
            for (int i = 0; i < kEach; ++i) {
                std::u16string data = std::u16string(1, u'a' + t) + u":" + std::u16string(1, u'0' + i % 10);
                BusClient& via = i % 2 == 0 ? shared : own;
                EXPECT_EQ(
                    via.publish(u"order", data, nullptr, std::u16string(1, u'a' + t) + (i % 2 ? u"o" : u"s")),
                    0u);
            }
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(inbox.waitForCount(kThreads * kEach));
    // Per sender (thread and handle), messages arrive in the order sent.
    std::map<std::u16string, int> next;
    for (const Received& m : inbox.all()) {
        int expected = next[m.publisher];
        int digit = m.data.back() - u'0';
        EXPECT_EQ(digit, (expected * 2 + (m.publisher.back() == u'o' ? 1 : 0)) % 10) << narrow(m.publisher);
        next[m.publisher] = expected + 1;
    }
    EXPECT_EQ(inbox.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(Dispatch, RequestsFromManyThreadsOfOneHandleAreAllAnswered) {
    Responder responder;
    BusClient requester;
    std::vector<std::thread> threads;
    std::atomic<int> answered = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::u16string data(1, u'a' + t);
                auto reply = requester.request(u"ping", data, 10000, t * 100 + i);
                if (reply.wait_for(kPatience) != std::future_status::ready)
                    continue;
                auto outcome = reply.get();
                if (outcome.status == 0 && outcome.message.data == u"pong:" + data &&
                    outcome.index == static_cast<std::uint64_t>(t * 100 + i))
                    ++answered;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), 200);
}

// The broker ends while threads publish and subscribe on one handle and its deliveries run: every call
// returns, the handle refuses what comes after, and its release ends at once.
TEST_F(Dispatch, TheBrokerEndingWhileThreadsUseAHandleLeavesNoCallWaiting) {
    Inbox inbox;
    BusClient shared;
    ASSERT_NE(shared.collect(u"busy", inbox), 0u);
    std::atomic<bool> refused = false;
    std::vector<std::future<void>> users;
    for (int t = 0; t < 4; ++t)
        users.push_back(std::async(std::launch::async, [&, t] {
            while (!refused) {
                if (t % 2 == 0) {
                    refused = refused || shared.publish(u"busy", u"x") != MODULE_STATUS_SUCCESS;
                } else if (std::uint32_t id = shared.collect(u"other", inbox); id != 0) {
                    shared.unsubscribe(id);
                } else {
                    refused = true;
                }
            }
        }));
    ASSERT_TRUE(inbox.waitForCount(100));
    broker.reset();
    for (auto& user : users)
        ASSERT_EQ(user.wait_for(kPatience), std::future_status::ready);
    auto released = std::async(std::launch::async, [&] { return shared.release(); });
    ASSERT_EQ(released.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(released.get(), MODULE_STATUS_SUCCESS);
}

} // namespace
