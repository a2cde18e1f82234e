// The bus client over the real host binding and the in-process loopback bus.
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"

#include "BusFakes.h"
#include "bus/LoopbackBus.h"

#include "foundation/Logging/LogLevels.h"
#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ostrel::Message;
using Ostrel::MessageBusClient;
using Ostrel::MessageBusShimImpl;
using Ostrel::Reply;
using tova::test::FakeSessionProcessAPI;
using tova::test::LogCapture;
using tova::test::LoopbackBus;

constexpr std::uint64_t oneHour = 60 * 60 * 1000;

class LoopbackBusClientTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }

    // A client on a connection of its own, in the given session.
    std::unique_ptr<MessageBusClient> makeClient(std::uint32_t session) {
        auto shim = std::make_shared<MessageBusShimImpl>(bus.openHandle(session), LoopbackBus::functions());
        return std::make_unique<MessageBusClient>(shim, std::make_shared<FakeSessionProcessAPI>(session));
    }

    // A client that answers every "svc.echo" request with "svc.answer" carrying the request's data.
    std::unique_ptr<MessageBusClient> makeResponder() {
        auto responder = makeClient(0);
        MessageBusClient* self = responder.get();
        EXPECT_EQ(responder->subscribe(L"svc.echo", L"echo",
                                       [self](std::shared_ptr<Message> request) {
                                           auto reply = request->createReply(L"svc.answer", L"Responder",
                                                                             request->getData());
                                           return self->publish(reply);
                                       }),
                  MODULE_STATUS_SUCCESS);
        return responder;
    }

    LoopbackBus bus;
};

TEST_F(LoopbackBusClientTest, ARequestIsAnsweredThroughTheBus) {
    auto responder = makeResponder();
    auto requester = makeClient(0);
    std::shared_ptr<Reply> reply;
    ASSERT_EQ(requester->request(Message::create(L"svc.echo", L"Asker", L"{\"n\":1}"), reply, oneHour),
              MODULE_STATUS_SUCCESS);
    ASSERT_EQ(reply->wait(), Ostrel::REPLY_STATUS_SUCCESS);
    EXPECT_EQ(reply->getMessage()->getName(), L"svc.answer");
    EXPECT_EQ(reply->getMessage()->getPublisher(), L"Responder");
    EXPECT_EQ(reply->getMessage()->getData(), L"{\"n\":1}");

    // The responder's reply went out twice: as the reply, then as its non-reply copy.
    std::vector<std::uint32_t> answers;
    for (const auto& call : bus.calls())
        if (call.name == L"svc.answer")
            answers.push_back(+call.header.flags);
    EXPECT_EQ(answers, (std::vector<std::uint32_t>{0x11, 0x10}));
    EXPECT_EQ(bus.pendingRequestCount(), 0u);
}

TEST_F(LoopbackBusClientTest, AnAsynchronousRequestCompletesThroughTheBus) {
    auto responder = makeResponder();
    auto requester = makeClient(0);
    std::promise<std::pair<Ostrel::ReplyStatus, std::wstring>> done;
    ASSERT_EQ(requester->requestAsyncEx(
                  Message::create(L"svc.echo", L"Asker", L"async"),
                  [&done](std::shared_ptr<Reply> reply) {
                      done.set_value(
                          {reply->getStatus(), reply->getMessage() ? reply->getMessage()->getData() : L""});
                  },
                  oneHour),
              MODULE_STATUS_SUCCESS);
    auto outcome = done.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), std::make_pair(Ostrel::REPLY_STATUS_SUCCESS, std::wstring(L"async")));
    EXPECT_EQ(bus.calls().front().entry, L"requestEx");
}

TEST_F(LoopbackBusClientTest, AHostTimeOutEndsTheWaitAtOnce) {
    auto requester = makeClient(0);
    std::shared_ptr<Reply> reply;
    // Nobody answers: the bus reports the time-out as soon as it passes.
    ASSERT_EQ(requester->request(Message::create(L"svc.nobody", L"Asker", L""), reply, 0),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_TIMEOUT);
    EXPECT_FALSE(LogCapture::contains(LogCapture::install().records(), ETWLogging::LOG_LEVEL_ERROR,
                                      L"Reply future did not get fulfilled on time."));
}

TEST_F(LoopbackBusClientTest, InSessionSubscriptionsSeeTheirOwnSessionAndUnstampedMessages) {
    auto listener = makeClient(5);
    std::vector<std::uint32_t> seen;
    ASSERT_EQ(listener->subscribeFilterInSession(L"tova\\..*", L"A",
                                                 [&seen](std::shared_ptr<Message> message) {
                                                     seen.push_back(
                                                         message->getHeader()->extension.sessionId);
                                                     return MODULE_STATUS_SUCCESS;
                                                 }),
              MODULE_STATUS_SUCCESS);
    for (std::uint32_t session : {0u, 5u, 7u}) {
        auto sender = makeClient(session);
        EXPECT_EQ(sender->publish(Message::create(L"tova.activated", L"Sender", L"")), MODULE_STATUS_SUCCESS);
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 5}));
    // The dropped message was still taken: the host was told 0 for all three.
    auto deliveries = bus.deliveries();
    ASSERT_EQ(deliveries.size(), 3u);
    for (const auto& delivery : deliveries)
        EXPECT_EQ(delivery.status, MODULE_STATUS_SUCCESS);
}

TEST_F(LoopbackBusClientTest, TheBusDeliversOnAnExactNameOrAWholePatternMatch) {
    auto listener = makeClient(0);
    std::vector<std::wstring> reached;
    auto handler = [&reached](const wchar_t* which) {
        return [&reached, which](std::shared_ptr<Message>) {
            reached.push_back(which);
            return MODULE_STATUS_SUCCESS;
        };
    };
    listener->subscribe(L"tova.activated", L"A", handler(L"exact name"));
    listener->subscribe(L"Tova.Activated", L"B", handler(L"name in other case"));
    listener->subscribeFilter(L"tova", L"C", handler(L"prefix pattern"));
    listener->subscribeFilter(L"tova\\.[a-z]+", L"D", handler(L"whole pattern"));
    EXPECT_EQ(listener->subscribeFilter(L"tova.(", L"E", handler(L"broken pattern")),
              MODULE_STATUS_INVALID_PARAMETER);

    auto sender = makeClient(0);
    EXPECT_EQ(sender->publish(Message::create(L"tova.activated", L"Sender", L"")), MODULE_STATUS_SUCCESS);
    EXPECT_THAT(reached, testing::UnorderedElementsAre(L"exact name", L"whole pattern"));
}

TEST_F(LoopbackBusClientTest, DestroyingTheClientLeavesNothingBehindOnTheBus) {
    auto client = makeClient(0);
    auto handler = [](std::shared_ptr<Message>) { return MODULE_STATUS_SUCCESS; };
    client->subscribe(L"a", L"A", handler);
    client->subscribeFilter(L"b.*", L"A", handler);
    client->subscribeInSession(L"c", L"C", handler);
    std::shared_ptr<Reply> reply;
    client->request(Message::create(L"svc.nobody", L"p", L""), reply, oneHour);
    EXPECT_EQ(bus.subscriptionCount(), 3u);
    EXPECT_EQ(bus.pendingRequestCount(), 1u);

    client.reset();
    EXPECT_EQ(bus.subscriptionCount(), 0u);
    EXPECT_EQ(bus.pendingRequestCount(), 0u);
    // Withdrawn by the client, then once more by its binding.
    EXPECT_EQ(bus.removeReplyCallbackCount(), 2u);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_INVALID);
}

TEST_F(LoopbackBusClientTest, ConcurrentRequestsEachGetTheirOwnReply) {
    auto responder = makeResponder();
    auto requester = makeClient(0);
    constexpr int threads = 6;
    constexpr int perThread = 25;
    std::atomic<int> matched{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                std::wstring data = std::to_wstring(t) + L":" + std::to_wstring(i);
                std::shared_ptr<Reply> reply;
                if (requester->request(Message::create(L"svc.echo", L"Asker", data), reply, oneHour) !=
                    MODULE_STATUS_SUCCESS)
                    continue;
                if (reply->wait() == Ostrel::REPLY_STATUS_SUCCESS && reply->getMessage()->getData() == data)
                    ++matched;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(matched, threads * perThread);
    // Every index was used once.
    std::vector<std::uint64_t> indexes;
    for (const auto& call : bus.calls())
        if (call.entry == L"request")
            indexes.push_back(call.requestIndex);
    std::sort(indexes.begin(), indexes.end());
    ASSERT_EQ(indexes.size(), static_cast<std::size_t>(threads * perThread));
    for (std::size_t i = 0; i < indexes.size(); ++i)
        EXPECT_EQ(indexes[i], i);
}

TEST_F(LoopbackBusClientTest, NoDeliveryReachesAHandlerAfterUnsubscribeReturned) {
    auto listener = makeClient(0);
    auto sender = makeClient(0);
    std::atomic<bool> unsubscribed{false};
    std::atomic<int> late{0};
    std::atomic<int> received{0};
    ASSERT_EQ(listener->subscribe(L"tick", L"T",
                                  [&](std::shared_ptr<Message>) {
                                      if (unsubscribed)
                                          ++late;
                                      ++received;
                                      return MODULE_STATUS_SUCCESS;
                                  }),
              MODULE_STATUS_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread publisher([&] {
        while (!stop)
            sender->publish(Message::create(L"tick", L"p", L""));
    });
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received < 20 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_EQ(listener->unsubscribe(L"T"), MODULE_STATUS_SUCCESS);
    unsubscribed = true;
    int after = received;
    for (int i = 0; i < 50; ++i)
        sender->publish(Message::create(L"tick", L"p", L""));
    stop = true;
    publisher.join();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(received, after);
}

} // namespace
