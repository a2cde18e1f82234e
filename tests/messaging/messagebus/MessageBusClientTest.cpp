#include "messaging/message/MessageBusClient.h"
#include "messaging/message/ReplyImpl.h"

#include "BusFakes.h"

#include "foundation/Logging/LogLevels.h"
#include "logging/LogCapture.h"
#include "module/status/ModuleException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Ostrel::Message;
using Ostrel::MessageBusClient;
using Ostrel::MessageFlag;
using Ostrel::MessageHandler;
using Ostrel::Reply;
using Ostrel::ReplyFunction;
using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;
using tova::test::FakeSessionProcessAPI;
using tova::test::LogCapture;
using tova::test::MockMessageBusShim;

constexpr std::uint64_t oneHourMs = 60 * 60 * 1000;

class MessageBusClientTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }

    std::unique_ptr<MessageBusClient> makeClient(std::optional<DWORD> session = 1) {
        return std::make_unique<MessageBusClient>(shim, std::make_shared<FakeSessionProcessAPI>(session));
    }
    static std::vector<tova::test::LogRecord> lines() { return LogCapture::install().take(); }
    static bool logged(const std::vector<tova::test::LogRecord>& records, unsigned level,
                       const std::wstring& text) {
        return LogCapture::contains(records, level, text);
    }

    std::shared_ptr<NiceMock<MockMessageBusShim>> shim = std::make_shared<NiceMock<MockMessageBusShim>>();
};

// ---- session id

TEST_F(MessageBusClientTest, TheSessionIdIsLoggedWhenFoundAndZeroWhenNot) {
    makeClient(5);
    auto found = lines();
    EXPECT_TRUE(logged(found, ETWLogging::LOG_LEVEL_NORMAL, L"Found session id 5 for process 4321"));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].file, L"MessageBusClient.cpp");
    EXPECT_EQ(found[0].function, L"Ostrel::MessageBusClient::MessageBusClient");

    makeClient(std::nullopt);
    EXPECT_TRUE(logged(lines(), ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to get the session id for process 4321 - defaulting to 0"));
}

TEST_F(MessageBusClientTest, TheDefaultConstructorThrowsWhenTheBusLibraryCannotBeHad) {
    // This machine has no bus library installed.
    EXPECT_THROW(MessageBusClient client, Ostrel::ModuleException);
}

// ---- publishing

struct Published {
    std::uint32_t flags;
    std::array<std::uint8_t, 8> replyTo;
    bool ex;
};

// Records each publish and answers with the given results in turn (then success).
auto recordPublishes(std::vector<Published>& seen, std::vector<ModuleStatus> results = {}) {
    return [&seen, results](const std::shared_ptr<Message>& message, bool ex) {
        Published call{message->getHeader()->flags, {}, ex};
        std::memcpy(call.replyTo.data(), message->getHeader()->replyToId, 8);
        seen.push_back(call);
        return seen.size() <= results.size() ? results[seen.size() - 1] : MODULE_STATUS_SUCCESS;
    };
}

std::shared_ptr<Message> replyMessage(std::uint32_t extraFlags = 0) {
    auto message = Message::create(L"svc.answer", L"p", L"{}");
    message->getHeader()->setFlag(MessageFlag::Reply);
    message->getHeader()->flags |= extraFlags;
    for (std::uint8_t i = 0; i < 8; ++i)
        message->getHeader()->replyToId[i] = static_cast<std::uint8_t>(i + 1);
    return message;
}

constexpr std::uint32_t replyBit = 1u << 0;
constexpr std::uint32_t noCopyBit = 1u << 3;
constexpr std::uint32_t copyMadeBit = 1u << 4;
constexpr std::uint32_t untouchedBits = (1u << 2) | (1u << 5) | (1u << 31);
constexpr std::array<std::uint8_t, 8> replyToBytes{1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<std::uint8_t, 8> zeroBytes{};

TEST_F(MessageBusClientTest, AReplyIsPublishedAsReplyThenAsNonReplyCopyAndOnceWhenPublishedAgain) {
    for (bool ex : {false, true}) {
        SCOPED_TRACE(ex);
        std::vector<Published> seen;
        ON_CALL(*shim, publish(_, _)).WillByDefault(recordPublishes(seen));
        auto client = makeClient();
        auto message = replyMessage(untouchedBits);

        EXPECT_EQ(ex ? client->publishEx(message) : client->publish(message), MODULE_STATUS_SUCCESS);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].flags, replyBit | copyMadeBit | untouchedBits);
        EXPECT_EQ(seen[0].replyTo, replyToBytes);
        EXPECT_EQ(seen[1].flags, copyMadeBit | untouchedBits);
        EXPECT_EQ(seen[1].replyTo, zeroBytes);
        EXPECT_EQ(seen[0].ex, ex);
        EXPECT_EQ(seen[1].ex, ex);

        // The caller's message was changed: published again it is an ordinary message, sent once.
        EXPECT_EQ(ex ? client->publishEx(message) : client->publish(message), MODULE_STATUS_SUCCESS);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[2].flags, copyMadeBit | untouchedBits);
    }
}

TEST_F(MessageBusClientTest, AReplyThatForbidsOrAlreadyHadItsCopyAndAPlainMessageArePublishedOnceUnchanged) {
    for (std::uint32_t flags : {replyBit | noCopyBit, replyBit | copyMadeBit, 0u, untouchedBits}) {
        SCOPED_TRACE(flags);
        std::vector<Published> seen;
        ON_CALL(*shim, publish(_, _)).WillByDefault(recordPublishes(seen));
        auto client = makeClient();
        auto message = Message::create(L"n", L"p", L"");
        message->getHeader()->flags = flags;
        std::memcpy(message->getHeader()->replyToId, replyToBytes.data(), 8);
        EXPECT_EQ(client->publish(message), MODULE_STATUS_SUCCESS);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].flags, flags);
        EXPECT_EQ(seen[0].replyTo, replyToBytes);
    }
}

TEST_F(MessageBusClientTest, AFailedNonReplyCopyIsOnlyAWarning) {
    std::vector<Published> seen;
    ON_CALL(*shim, publish(_, _))
        .WillByDefault(recordPublishes(seen, {MODULE_STATUS_SUCCESS, MODULE_STATUS_UNSUCCESSFUL}));
    auto client = makeClient();
    lines();
    EXPECT_EQ(client->publish(replyMessage()), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(seen.size(), 2u);
    auto records = lines();
    EXPECT_TRUE(logged(records, ETWLogging::LOG_LEVEL_WARNING,
                       L"Failed to publish non-reply copy of the message. Error code 2147483650."));
    EXPECT_EQ(records.at(0).function, L"Ostrel::MessageBusClient::internalPublish");
}

TEST_F(MessageBusClientTest, ARefusedPublishReturnsTheHostStatusAndMakesNoCopy) {
    std::vector<Published> seen;
    ON_CALL(*shim, publish(_, _)).WillByDefault(recordPublishes(seen, {MODULE_STATUS_NO_SUBSCRIBERS}));
    auto client = makeClient();
    EXPECT_EQ(client->publish(replyMessage()), MODULE_STATUS_NO_SUBSCRIBERS);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(
        logged(lines(), ETWLogging::LOG_LEVEL_ERROR, L"Failed to publish message. Error code 2147483662."));
}

TEST_F(MessageBusClientTest, AnEmptyMessageIsNotPublished) {
    EXPECT_CALL(*shim, publish(_, _)).Times(0);
    auto client = makeClient();
    EXPECT_EQ(client->publish(nullptr), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(client->publishEx(nullptr), MODULE_STATUS_INVALID_PARAMETER);
}

// ---- requests

struct RequestSeen {
    std::uint64_t index;
    ReplyFunction* context;
    std::uint64_t timeoutMs;
    bool ex;
};

auto recordRequests(std::vector<RequestSeen>& seen, ModuleStatus result = MODULE_STATUS_SUCCESS) {
    return [&seen, result](const std::shared_ptr<Message>&, std::uint64_t index, ReplyFunction* context,
                           const std::uint64_t& timeoutMs, bool ex) {
        seen.push_back({index, context, timeoutMs, ex});
        return result;
    };
}

TEST_F(MessageBusClientTest, RequestIndexesCountUpAcrossAllFourFormsAndFailedRequests) {
    std::vector<RequestSeen> seen;
    EXPECT_CALL(*shim, request(_, _, _, _, _))
        .WillOnce(recordRequests(seen))
        .WillOnce(recordRequests(seen))
        .WillOnce(recordRequests(seen, MODULE_STATUS_UNSUCCESSFUL))
        .WillOnce(recordRequests(seen))
        .WillOnce(recordRequests(seen));
    auto client = makeClient();
    auto message = Message::create(L"svc.ask", L"p", L"");
    std::shared_ptr<Reply> reply;
    EXPECT_EQ(client->request(message, reply, 100), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(client->requestAsync(
                  message, [](std::shared_ptr<Reply>) {}, 200),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(client->requestEx(message, reply, 300), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(client->requestEx(message, reply, 400), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(client->requestAsyncEx(
                  message, [](std::shared_ptr<Reply>) {}, 500),
              MODULE_STATUS_SUCCESS);

    ASSERT_EQ(seen.size(), 5u);
    const bool ex[] = {false, false, true, true, true};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].index, i);
        EXPECT_EQ(seen[i].timeoutMs, 100 * (i + 1));
        EXPECT_EQ(seen[i].ex, ex[i]);
        EXPECT_EQ(seen[i].context, seen[0].context);
    }
    ASSERT_NE(seen[0].context, nullptr);
}

TEST_F(MessageBusClientTest, ARefusedRequestLeavesTheReplyAloneAndForgetsTheIndex) {
    std::vector<RequestSeen> seen;
    ON_CALL(*shim, request(_, _, _, _, _)).WillByDefault(recordRequests(seen, MODULE_STATUS_NO_SUBSCRIBERS));
    auto client = makeClient();
    std::shared_ptr<Reply> reply = Ostrel::ReplyImpl::create(Ostrel::ReplyOutcome(), 0);
    std::shared_ptr<Reply> before = reply;
    bool completed = false;

    EXPECT_EQ(client->request(Message::create(L"n", L"p", L""), reply, 10), MODULE_STATUS_NO_SUBSCRIBERS);
    EXPECT_EQ(reply, before);
    EXPECT_EQ(
        client->requestAsync(
            Message::create(L"n", L"p", L""), [&completed](std::shared_ptr<Reply>) { completed = true; }, 10),
        MODULE_STATUS_NO_SUBSCRIBERS);
    auto records = lines();
    EXPECT_TRUE(
        logged(records, ETWLogging::LOG_LEVEL_ERROR, L"Failed to make request. Error code 2147483662."));

    // Neither index is pending any more; the completion never runs.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ((*seen[0].context)(0, Message::create(L"r", L"p", L""), 0), MODULE_STATUS_NOT_FOUND);
    EXPECT_EQ((*seen[1].context)(1, Message::create(L"r", L"p", L""), 0), MODULE_STATUS_NOT_FOUND);
    EXPECT_FALSE(completed);
}

TEST_F(MessageBusClientTest, AnEmptyRequestGoesToTheShimWhichRefusesIt) {
    EXPECT_CALL(*shim, request(testing::IsNull(), 0u, _, _, false))
        .WillOnce(Return(MODULE_STATUS_INVALID_PARAMETER));
    auto client = makeClient();
    std::shared_ptr<Reply> reply;
    EXPECT_EQ(client->request(nullptr, reply, 10), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(reply);
}

TEST_F(MessageBusClientTest, TheHostOutcomeDecidesTheReplyStatus) {
    struct Case {
        const char* what;
        bool withMessage;
        ModuleStatus hostStatus;
        Ostrel::ReplyStatus replyStatus;
    };
    const Case cases[] = {
        {"reply", true, MODULE_STATUS_SUCCESS, Ostrel::REPLY_STATUS_SUCCESS},
        {"reply without message", false, MODULE_STATUS_SUCCESS, Ostrel::REPLY_STATUS_INVALID},
        {"host time-out", false, MODULE_STATUS_TIMEOUT, Ostrel::REPLY_STATUS_TIMEOUT},
        {"host failure", false, MODULE_STATUS_UNSUCCESSFUL, Ostrel::REPLY_STATUS_INVALID},
        {"host failure with a message", true, MODULE_STATUS_NO_SUBSCRIBERS, Ostrel::REPLY_STATUS_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RequestSeen> seen;
        ON_CALL(*shim, request(_, _, _, _, _)).WillByDefault(recordRequests(seen));
        auto client = makeClient();
        std::shared_ptr<Reply> reply;
        // An hour's time-out: only the host's outcome can end the wait.
        ASSERT_EQ(client->request(Message::create(L"svc.ask", L"p", L""), reply, oneHourMs),
                  MODULE_STATUS_SUCCESS);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->getStatus(), Ostrel::REPLY_STATUS_PENDING);

        auto answer = c.withMessage ? Message::create(L"svc.answer", L"p", L"{}") : nullptr;
        ModuleStatus taken = MODULE_STATUS_UNSUCCESSFUL;
        std::thread host([&] { taken = (*seen.at(0).context)(seen.at(0).index, answer, c.hostStatus); });
        EXPECT_EQ(reply->wait(), c.replyStatus);
        host.join();
        EXPECT_EQ(taken, MODULE_STATUS_SUCCESS);
        EXPECT_EQ(reply->getMessage(), c.replyStatus == Ostrel::REPLY_STATUS_SUCCESS ? answer : nullptr);

        // The index is answered: a second report is refused with a warning.
        lines();
        EXPECT_EQ((*seen[0].context)(seen[0].index, answer, MODULE_STATUS_SUCCESS), MODULE_STATUS_NOT_FOUND);
        auto records = lines();
        EXPECT_TRUE(logged(records, ETWLogging::LOG_LEVEL_WARNING, L"Reply index not found. Returning"));
        EXPECT_FALSE(
            logged(records, ETWLogging::LOG_LEVEL_ERROR, L"Reply future did not get fulfilled on time."));
    }
}

TEST_F(MessageBusClientTest, AReplyForAnIndexNeverAskedIsNotFound) {
    std::vector<RequestSeen> seen;
    ON_CALL(*shim, request(_, _, _, _, _)).WillByDefault(recordRequests(seen));
    auto client = makeClient();
    std::shared_ptr<Reply> reply;
    client->request(Message::create(L"n", L"p", L""), reply, 10);
    EXPECT_EQ(client->replyCallback(7, Message::create(L"r", L"p", L""), 0), MODULE_STATUS_NOT_FOUND);
    EXPECT_EQ(reply->waitFor(0), Ostrel::REPLY_STATUS_PENDING);
}

TEST_F(MessageBusClientTest, AReplyReportedDuringTheRequestCallIsMatched) {
    auto answer = Message::create(L"svc.answer", L"p", L"{}");
    ON_CALL(*shim, request(_, _, _, _, _))
        .WillByDefault([answer](const std::shared_ptr<Message>&, std::uint64_t index, ReplyFunction* context,
                                const std::uint64_t&, bool) {
            EXPECT_EQ((*context)(index, answer, 0), MODULE_STATUS_SUCCESS);
            return MODULE_STATUS_SUCCESS;
        });
    auto client = makeClient();
    std::shared_ptr<Reply> reply;
    ASSERT_EQ(client->request(Message::create(L"svc.ask", L"p", L""), reply, oneHourMs),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_SUCCESS);
    EXPECT_EQ(reply->getMessage(), answer);
}

TEST_F(MessageBusClientTest, AnAsynchronousCompletionGetsAFinishedReplyOnTheReportingThread) {
    std::vector<RequestSeen> seen;
    ON_CALL(*shim, request(_, _, _, _, _)).WillByDefault(recordRequests(seen));
    auto client = makeClient();
    struct Completed {
        Ostrel::ReplyStatus status = Ostrel::REPLY_STATUS_PENDING;
        std::shared_ptr<Message> message;
        std::thread::id thread;
    };
    std::vector<Completed> completed(2);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(
            client->requestAsync(
                Message::create(L"svc.ask", L"p", L""),
                [&completed, i](std::shared_ptr<Reply> reply) {
                    completed[i] = {reply->getStatus(), reply->getMessage(), std::this_thread::get_id()};
                },
                oneHourMs),
            MODULE_STATUS_SUCCESS);
    }
    auto answer = Message::create(L"svc.answer", L"p", L"{}");
    std::thread::id hostThread;
    std::thread host([&] {
        hostThread = std::this_thread::get_id();
        EXPECT_EQ((*seen[0].context)(0, answer, 0), MODULE_STATUS_SUCCESS);
        EXPECT_EQ((*seen[1].context)(1, nullptr, MODULE_STATUS_TIMEOUT), MODULE_STATUS_SUCCESS);
    });
    host.join();
    EXPECT_EQ(completed[0].status, Ostrel::REPLY_STATUS_SUCCESS);
    EXPECT_EQ(completed[0].message, answer);
    EXPECT_EQ(completed[0].thread, hostThread);
    EXPECT_EQ(completed[1].status, Ostrel::REPLY_STATUS_TIMEOUT);
    EXPECT_FALSE(completed[1].message);
}

TEST_F(MessageBusClientTest, AThrowingCompletionIsContained) {
    std::vector<RequestSeen> seen;
    ON_CALL(*shim, request(_, _, _, _, _)).WillByDefault(recordRequests(seen));
    auto client = makeClient();
    client->requestAsync(
        Message::create(L"n", L"p", L""),
        [](std::shared_ptr<Reply>) { throw std::runtime_error("completion"); }, 10);
    EXPECT_EQ((*seen[0].context)(0, Message::create(L"r", L"p", L""), 0), MODULE_STATUS_SUCCESS);
}

TEST_F(MessageBusClientTest, DestroyingTheClientAbandonsPendingRequests) {
    std::vector<RequestSeen> seen;
    ON_CALL(*shim, request(_, _, _, _, _)).WillByDefault(recordRequests(seen));
    auto client = makeClient();
    std::shared_ptr<Reply> reply;
    bool completed = false;
    client->request(Message::create(L"n", L"p", L""), reply, oneHourMs);
    client->requestAsync(
        Message::create(L"n", L"p", L""), [&completed](std::shared_ptr<Reply>) { completed = true; },
        oneHourMs);
    client.reset();
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_INVALID);
    EXPECT_FALSE(completed);
}

// ---- subscriptions

// The handlers the client gave the shim, by subscription id.
struct Subscribed {
    std::map<std::uint32_t, MessageHandler*> handlers;
    std::uint32_t nextId = 100;
    auto give() {
        return [this](const std::wstring&, MessageHandler* context) {
            handlers[++nextId] = context;
            return nextId;
        };
    }
    ModuleStatus deliver(std::uint32_t id, std::shared_ptr<Message> message) {
        return (*handlers.at(id))(std::move(message));
    }
};

TEST_F(MessageBusClientTest, ASubscriptionHandsTheShimAHandlerThatReachesTheCallers) {
    Subscribed subscribed;
    EXPECT_CALL(*shim, subscribe(std::wstring(L"tova.activated"), _)).WillOnce(subscribed.give());
    auto client = makeClient();
    std::shared_ptr<Message> got;
    EXPECT_EQ(client->subscribe(L"tova.activated", L"alias",
                                [&got](std::shared_ptr<Message> message) {
                                    got = message;
                                    return MODULE_STATUS_DATA_ERROR;
                                }),
              MODULE_STATUS_SUCCESS);
    auto message = Message::create(L"tova.activated", L"p", L"");
    EXPECT_EQ(subscribed.deliver(101, message), MODULE_STATUS_DATA_ERROR);
    EXPECT_EQ(got, message);
}

TEST_F(MessageBusClientTest, ARefusedSubscriptionIsRemovedButItsAliasStays) {
    EXPECT_CALL(*shim, subscribe(_, _)).WillOnce(Return(0u));
    EXPECT_CALL(*shim, subscribeFilter(_, _)).WillOnce(Return(0u));
    EXPECT_CALL(*shim, unsubscribe(_)).Times(0);
    auto client = makeClient();
    lines();
    bool reached = false;
    auto handler = [&reached](std::shared_ptr<Message>) {
        reached = true;
        return MODULE_STATUS_SUCCESS;
    };
    EXPECT_EQ(client->subscribe(L"tova.activated", L"A", handler), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(client->subscribeFilter(L"tova\\..*", L"B", handler), MODULE_STATUS_UNSUCCESSFUL);
    auto records = lines();
    EXPECT_TRUE(logged(records, ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to subscribe. Alias: A Message name: tova.activated"));
    EXPECT_TRUE(logged(records, ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to subscribeFilter. Alias: B Message nameRegex: tova\\..*"));

    client->dispatchDirectMessage(Message::create(L"tova.activated", L"p", L""));
    EXPECT_FALSE(reached);
    // The aliases exist (without subscriptions): no warning.
    EXPECT_EQ(client->unsubscribe(L"A"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(client->unsubscribe(L"B"), MODULE_STATUS_SUCCESS);
    EXPECT_FALSE(logged(lines(), ETWLogging::LOG_LEVEL_WARNING, L"Subscription not found."));
}

TEST_F(MessageBusClientTest, APatternThatDoesNotCompileStoresNothing) {
    EXPECT_CALL(*shim, subscribeFilter(_, _)).Times(0);
    auto client = makeClient();
    lines();
    EXPECT_EQ(client->subscribeFilter(L"tova.(activated", L"A", [](std::shared_ptr<Message>) { return 0u; }),
              MODULE_STATUS_INVALID_PARAMETER);
    auto records = lines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, ETWLogging::LOG_LEVEL_ERROR);
    EXPECT_EQ(records[0].text.rfind(
                  L"subscribeFilter failed. Regex error with regex \"tova.(activated\" [caught: ", 0),
              0u)
        << records[0].text;
    EXPECT_EQ(records[0].text.back(), L']');
    EXPECT_EQ(records[0].function, L"Ostrel::MessageBusClient::subscribeFilter");

    // No alias was made.
    EXPECT_EQ(client->unsubscribe(L"A"), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(logged(lines(), ETWLogging::LOG_LEVEL_WARNING, L"Subscription not found. Alias: A."));
}

TEST_F(MessageBusClientTest, UnsubscribeRemovesAnAliasNamesFirstThenPatterns) {
    Subscribed subscribed;
    ON_CALL(*shim, subscribe(_, _)).WillByDefault(subscribed.give());
    ON_CALL(*shim, subscribeFilter(_, _)).WillByDefault(subscribed.give());
    auto client = makeClient();
    auto handler = [](std::shared_ptr<Message>) { return MODULE_STATUS_SUCCESS; };
    client->subscribeFilter(L"a\\..*", L"A", handler); // 101
    client->subscribe(L"a.one", L"A", handler);        // 102
    client->subscribeFilter(L"b\\..*", L"A", handler); // 103
    client->subscribe(L"a.two", L"A", handler);        // 104
    client->subscribe(L"other", L"B", handler);        // 105
    {
        InSequence order;
        EXPECT_CALL(*shim, unsubscribe(102u));
        EXPECT_CALL(*shim, unsubscribe(104u));
        EXPECT_CALL(*shim, unsubscribe(101u));
        EXPECT_CALL(*shim, unsubscribe(103u));
    }
    EXPECT_EQ(client->unsubscribe(L"A"), MODULE_STATUS_SUCCESS);
    testing::Mock::VerifyAndClearExpectations(shim.get());

    lines();
    EXPECT_EQ(client->unsubscribe(L"A"), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(logged(lines(), ETWLogging::LOG_LEVEL_WARNING, L"Subscription not found. Alias: A."));
}

TEST_F(MessageBusClientTest, TheNoAliasFormsUseTheNameOrPatternAsAlias) {
    Subscribed subscribed;
    ON_CALL(*shim, subscribe(_, _)).WillByDefault(subscribed.give());
    ON_CALL(*shim, subscribeFilter(_, _)).WillByDefault(subscribed.give());
    auto client = makeClient(5);
    auto handler = [](std::shared_ptr<Message>) { return MODULE_STATUS_SUCCESS; };
    client->subscribeNoAlias(L"n.one", handler);                  // 101
    client->subscribeInSessionNoAlias(L"n.two", handler);         // 102
    client->subscribeFilterNoAlias(L"p\\.one", handler);          // 103
    client->subscribeFilterInSessionNoAlias(L"p\\.two", handler); // 104
    EXPECT_CALL(*shim, unsubscribe(101u));
    EXPECT_CALL(*shim, unsubscribe(102u));
    EXPECT_CALL(*shim, unsubscribe(103u));
    EXPECT_CALL(*shim, unsubscribe(104u));
    for (const wchar_t* alias : {L"n.one", L"n.two", L"p\\.one", L"p\\.two"})
        EXPECT_EQ(client->unsubscribe(alias), MODULE_STATUS_SUCCESS);
    EXPECT_FALSE(logged(lines(), ETWLogging::LOG_LEVEL_WARNING, L"Subscription not found."));
}

// A message as the host delivers it, stamped with a session (or with an older header without one).
std::shared_ptr<Message> stamped(std::optional<std::uint32_t> session) {
    auto message = Message::create(L"tova.activated", L"p", L"");
    if (session)
        message->getHeader()->extension.sessionId = *session;
    else
        message->getHeader()->version = 1;
    return message;
}

TEST_F(MessageBusClientTest, InSessionHandlersDropMessagesOfOtherSessions) {
    struct Case {
        std::optional<DWORD> clientSession;          // nullopt: the session could not be had
        std::optional<std::uint32_t> messageSession; // nullopt: a version-1 header
        bool reaches;
    };
    const Case cases[] = {
        {5, 0, true}, {5, 5, true}, {5, std::nullopt, true}, {5, 7, false}, {0, 0, true},
        {0, 5, true}, {0, 7, true}, {std::nullopt, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.clientSession.value_or(999) << " message "
                                        << c.messageSession.value_or(999));
        Subscribed subscribed;
        ON_CALL(*shim, subscribe(_, _)).WillByDefault(subscribed.give());
        ON_CALL(*shim, subscribeFilter(_, _)).WillByDefault(subscribed.give());
        auto client = makeClient(c.clientSession);
        int calls = 0;
        auto handler = [&calls](std::shared_ptr<Message>) {
            ++calls;
            return MODULE_STATUS_DATA_ERROR;
        };
        client->subscribeInSession(L"tova.activated", L"A", handler);  // 101
        client->subscribeFilterInSession(L"tova\\..*", L"B", handler); // 102
        client->subscribe(L"tova.activated", L"C", handler);           // 103: never filtered

        ModuleStatus expected = c.reaches ? MODULE_STATUS_DATA_ERROR : MODULE_STATUS_SUCCESS;
        EXPECT_EQ(subscribed.deliver(101, stamped(c.messageSession)), expected);
        EXPECT_EQ(subscribed.deliver(102, stamped(c.messageSession)), expected);
        EXPECT_EQ(subscribed.deliver(103, stamped(c.messageSession)), MODULE_STATUS_DATA_ERROR);
        EXPECT_EQ(calls, c.reaches ? 3 : 1);

        // Local dispatch applies the same check.
        calls = 0;
        client->dispatchDirectMessage(stamped(c.messageSession));
        EXPECT_EQ(calls, c.reaches ? 3 : 1);
    }
}

// ---- local dispatch

TEST_F(MessageBusClientTest, LocalDispatchNeedsAnExactNameOrAFullPatternMatch) {
    Subscribed subscribed;
    ON_CALL(*shim, subscribe(_, _)).WillByDefault(subscribed.give());
    ON_CALL(*shim, subscribeFilter(_, _)).WillByDefault(subscribed.give());
    auto client = makeClient();
    std::vector<std::wstring> reached;
    auto handler = [&reached](const wchar_t* which) {
        return [&reached, which](std::shared_ptr<Message> message) {
            EXPECT_EQ(message->getName(), L"tova.activated");
            reached.push_back(which);
            return MODULE_STATUS_UNSUCCESSFUL; // ignored
        };
    };
    client->subscribe(L"tova.activated", L"A", handler(L"exact name"));
    client->subscribeFilter(L"tova.activated", L"B", handler(L"same text as pattern"));
    client->subscribeFilter(L"tova", L"C", handler(L"prefix pattern"));
    client->subscribe(L"Tova.Activated", L"D", handler(L"name in other case"));
    client->subscribeFilter(L"tova\\..*", L"E", handler(L"wildcard pattern"));
    client->subscribe(L"tova.activated.more", L"F", handler(L"longer name"));
    client->subscribeFilter(L"activated", L"G", handler(L"suffix pattern"));

    EXPECT_EQ(client->dispatchDirectMessage(Message::create(L"tova.activated", L"p", L"")),
              MODULE_STATUS_SUCCESS);
    EXPECT_THAT(reached,
                testing::UnorderedElementsAre(L"exact name", L"same text as pattern", L"wildcard pattern"));
}

TEST_F(MessageBusClientTest, LocalDispatchRunsNamesBeforePatternsWithinAnAlias) {
    Subscribed subscribed;
    ON_CALL(*shim, subscribe(_, _)).WillByDefault(subscribed.give());
    ON_CALL(*shim, subscribeFilter(_, _)).WillByDefault(subscribed.give());
    auto client = makeClient();
    std::vector<int> order;
    auto handler = [&order](int which) {
        return [&order, which](std::shared_ptr<Message>) {
            order.push_back(which);
            return MODULE_STATUS_SUCCESS;
        };
    };
    client->subscribeFilter(L"x", L"A", handler(3));
    client->subscribe(L"x", L"A", handler(1));
    client->subscribeFilter(L".", L"A", handler(4));
    client->subscribe(L"x", L"A", handler(2));
    client->dispatchDirectMessage(Message::create(L"x", L"p", L""));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MessageBusClientTest, AThrowingHandlerLeavesLocalDispatchAndReleasesTheLock) {
    ON_CALL(*shim, subscribe(_, _)).WillByDefault(Return(1u));
    auto client = makeClient();
    client->subscribe(L"x", L"A",
                      [](std::shared_ptr<Message>) -> ModuleStatus { throw std::runtime_error("x"); });
    EXPECT_THROW(client->dispatchDirectMessage(Message::create(L"x", L"p", L"")), std::runtime_error);
    EXPECT_EQ(client->subscribe(L"y", L"B", [](std::shared_ptr<Message>) { return 0u; }),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(client->dispatchDirectMessage(nullptr), MODULE_STATUS_INVALID_PARAMETER);
}

// ---- shutdown

TEST_F(MessageBusClientTest, DestructionUnsubscribesEverythingAndThenWithdrawsTheReplyCallback) {
    auto strict = std::make_shared<StrictMock<MockMessageBusShim>>();
    Subscribed subscribed;
    EXPECT_CALL(*strict, subscribe(_, _)).WillRepeatedly(subscribed.give());
    EXPECT_CALL(*strict, subscribeFilter(_, _)).WillRepeatedly(subscribed.give());
    auto client = std::make_unique<MessageBusClient>(strict, std::make_shared<FakeSessionProcessAPI>(1));
    auto handler = [](std::shared_ptr<Message>) { return MODULE_STATUS_SUCCESS; };
    client->subscribeFilter(L"p", L"A", handler); // 101
    client->subscribe(L"n", L"A", handler);       // 102
    client->subscribe(L"m", L"B", handler);       // 103
    testing::Sequence aliasA;
    testing::Expectation name = EXPECT_CALL(*strict, unsubscribe(102u)).InSequence(aliasA);
    testing::Expectation pattern = EXPECT_CALL(*strict, unsubscribe(101u)).InSequence(aliasA);
    testing::Expectation other = EXPECT_CALL(*strict, unsubscribe(103u));
    EXPECT_CALL(*strict, unregisterReplyCallback()).After(name, pattern, other);
    client.reset();
    testing::Mock::VerifyAndClearExpectations(strict.get());
}

} // namespace
