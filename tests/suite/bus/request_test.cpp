// Requests through the broker: the responder sees a request that wants a reply, the reply goes to its
// requester once (never to subscribers of the name), and a request whose time passes is reported as
// MODULE_STATUS_TIMEOUT.
#include "bus/bus_test_helpers.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

namespace {

using namespace tova::test;
using namespace std::chrono_literals;
using ombrel::MessageHeader;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using ombrel::testing::Received;
using ombrel::testing::ReplyOutcome;

using Requests = BusTest;

ReplyOutcome await(std::future<ReplyOutcome>& future) {
    if (future.wait_for(ombrel::testing::kPatience) != std::future_status::ready)
        ADD_FAILURE() << "no outcome";
    return future.get();
}

// A responder that answers "ping" with "pong:" + data.
struct Responder {
    Inbox requests;
    BusClient client;
    Responder() {
        EXPECT_NE(client.subscribe(u"ping",
                                   [this](const Received& request) {
                                       requests.add(request);
                                       return client.reply(request, u"pong:" + request.data);
                                   }),
                  0u);
    }
};

TEST_F(Requests, TheReplyReachesTheRequesterWithItsIndexAndStamps) {
    Responder responder;
    BusClient requester;
    auto future = requester.request(u"ping", u"hello", 10000, 41);
    ReplyOutcome outcome = await(future);
    ASSERT_EQ(outcome.status, MODULE_STATUS_SUCCESS);
    EXPECT_EQ(outcome.index, 41u);
    EXPECT_EQ(outcome.message.data, u"pong:hello");
    EXPECT_EQ(outcome.message.name, u"ping");

    ASSERT_EQ(responder.requests.size(), 1u);
    const MessageHeader request = responder.requests.all()[0].header;
    EXPECT_TRUE(ombrel::testFlag(request, ombrel::ReplyWanted));
    EXPECT_FALSE(ombrel::testFlag(request, ombrel::Reply));
    const MessageHeader& reply = outcome.message.header;
    EXPECT_TRUE(ombrel::testFlag(reply, ombrel::Reply));
    EXPECT_EQ(std::memcmp(reply.replyToId, request.correlationId, 8), 0);
    EXPECT_EQ(std::memcmp(reply.destinationAddress, request.sourceAddress, 24), 0);
}

TEST_F(Requests, ExRequestsAreAnsweredToo) {
    std::promise<ModuleStatus> status;
    struct Context {
        std::promise<ModuleStatus>* status;
    } context{&status};
    Responder responder;
    BusClient requester;
    auto onReply = [](void* c, std::uint64_t, const MessageHeader*, const char16_t*, const char16_t*,
                      const char16_t*, ModuleStatus s) -> ModuleStatus {
        static_cast<Context*>(c)->status->set_value(s);
        return 0;
    };
    MessageHeader header = ombrel::templateHeader();
    ASSERT_EQ(requester.table().requestEx(requester.handle(), 0, &context, onReply, &header, u"ping", u"t",
                                          u"x", 10000),
              MODULE_STATUS_SUCCESS);
    auto future = status.get_future();
    ASSERT_EQ(future.wait_for(ombrel::testing::kPatience), std::future_status::ready);
    EXPECT_EQ(future.get(), MODULE_STATUS_SUCCESS);
}

TEST_F(Requests, WithoutResponderTheTimeOutIsReportedWhenItsTimePasses) {
    BusClient requester;
    auto started = std::chrono::steady_clock::now();
    auto future = requester.request(u"nobody.listens", u"", 300, 7);
    ReplyOutcome outcome = await(future);
    EXPECT_EQ(outcome.status, MODULE_STATUS_TIMEOUT);
    EXPECT_EQ(outcome.index, 7u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

// Counts every reply callback of the table (not through BusClient, which would hide a second call).
struct ReplyCounter {
    std::atomic<int> calls{0};
    std::atomic<ModuleStatus> last{0};
    Inbox done;
    static ModuleStatus onReply(void* context, std::uint64_t, const MessageHeader*, const char16_t*,
                                const char16_t*, const char16_t* data, ModuleStatus status) {
        auto* self = static_cast<ReplyCounter*>(context);
        ++self->calls;
        self->last = status;
        self->done.add(Received::copy(nullptr, u"", u"", data));
        return 0;
    }
};

TEST_F(Requests, AReplyGoesToItsRequesterOnceAndNeverToSubscribers) {
    Inbox observed;
    ReplyCounter counter;
    BusClient responder, requester, observer;
    ASSERT_NE(observer.collect(u"ask", observed), 0u);
    ASSERT_NE(responder.subscribe(u"ask",
                                  [&](const Received& request) {
                                      if (!ombrel::testFlag(request.header, ombrel::ReplyWanted))
                                          return ModuleStatus(MODULE_STATUS_SUCCESS); // its own copy below
                                      responder.reply(request, u"first");
                                      responder.reply(request, u"second"); // the same request again
                                      // A non-reply copy, as the system publishes one: an ordinary message.
                                      return responder.publish(u"ask", u"copy");
                                  }),
              0u);
    MessageHeader header = ombrel::templateHeader();
    ASSERT_EQ(requester.table().request(requester.handle(), 1, &counter, ReplyCounter::onReply, &header,
                                        u"ask", u"t", u"q", 10000),
              0u);
    ASSERT_TRUE(counter.done.waitForCount(1));

    // Answers travel in order: once a later request's reply is in, a second answer would be too.
    Responder flusher;
    auto later = requester.request(u"ping", u"", 10000);
    ASSERT_EQ(await(later).status, MODULE_STATUS_SUCCESS);
    flush(responder, observer);
    EXPECT_EQ(counter.calls.load(), 1);
    EXPECT_EQ(counter.done.all()[0].data, u"first");

    // The observer saw the request and the copy, not the replies.
    std::vector<std::u16string> seen;
    for (const Received& m : observed.all())
        seen.push_back(m.data);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"q", u"copy"}));
}

TEST_F(Requests, AReplyAfterTheTimeOutIsDropped) {
    Inbox held;
    ReplyCounter counter;
    BusClient responder, requester;
    ASSERT_NE(responder.collect(u"slow", held), 0u);
    MessageHeader header = ombrel::templateHeader();
    ASSERT_EQ(requester.table().request(requester.handle(), 1, &counter, ReplyCounter::onReply, &header,
                                        u"slow", u"t", u"q", 200),
              0u);
    ASSERT_TRUE(counter.done.waitForCount(1));
    EXPECT_EQ(counter.last.load(), MODULE_STATUS_TIMEOUT);
    ASSERT_TRUE(held.waitForCount(1));
    ASSERT_EQ(responder.reply(held.all()[0], u"late"), 0u);

    Responder flusher;
    auto later = requester.request(u"ping", u"", 10000);
    ASSERT_EQ(await(later).status, MODULE_STATUS_SUCCESS);
    EXPECT_EQ(counter.calls.load(), 1);
}

TEST_F(Requests, RequestsOfManyHandlesAreAnsweredToEach) {
    Responder responder;
    std::vector<std::unique_ptr<BusClient>> requesters;
    std::vector<std::future<ReplyOutcome>> futures;
    for (int i = 0; i < 8; ++i) {
        requesters.push_back(std::make_unique<BusClient>());
        futures.push_back(requesters.back()->request(u"ping", std::u16string(1, u'a' + i), 10000, i));
    }
    for (int i = 0; i < 8; ++i) {
        ReplyOutcome outcome = await(futures[i]);
        ASSERT_EQ(outcome.status, MODULE_STATUS_SUCCESS);
        EXPECT_EQ(outcome.index, static_cast<std::uint64_t>(i));
        EXPECT_EQ(outcome.message.data, u"pong:" + std::u16string(1, u'a' + i));
    }
}

TEST_F(Requests, ARequestWithoutCallbackIsRefused) {
    BusClient requester;
    MessageHeader header = ombrel::templateHeader();
    EXPECT_EQ(
        requester.table().request(requester.handle(), 0, nullptr, nullptr, &header, u"n", u"p", u"d", 10),
        MODULE_STATUS_INVALID_PARAMETER);
}

TEST_F(Requests, AReleasedRequesterIsForgotten) {
    Inbox held;
    BusClient responder;
    ASSERT_NE(responder.collect(u"slow", held), 0u);
    {
        BusClient requester;
        auto future = requester.request(u"slow", u"", 10000);
        ASSERT_TRUE(held.waitForCount(1));
    } // released with its request open
    EXPECT_EQ(responder.reply(held.all()[0], u"nobody"), MODULE_STATUS_SUCCESS);
    // The broker still serves.
    Responder other;
    BusClient requester;
    auto future = requester.request(u"ping", u"", 10000);
    EXPECT_EQ(await(future).status, MODULE_STATUS_SUCCESS);
}

} // namespace
