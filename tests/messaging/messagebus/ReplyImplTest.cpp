/*
 * Tests ReplyImpl, which wraps a shared future holding a reply message, fixes a deadline when it
 * is created and turns the stored outcome into a reply status. Each test makes a ReplyPromise and
 * passes its shared future and a time-out in milliseconds to ReplyImpl::create. It then calls
 * wait, waitFor, getStatus and getMessage while setting the promise on the same thread or another
 * one. LogCapture records the error and warning texts the reply writes for a missed deadline, a
 * waitFor time-out and an invalid future. Elapsed time is read from ReplyImpl::now, the reply's
 * own millisecond clock.
 */
#include "messaging/message/ReplyImpl.h"

#include "foundation/Logging/LogLevels.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

namespace {

using Ostrel::Message;
using Ostrel::ReplyImpl;
using Ostrel::ReplyOutcome;
using Ostrel::ReplyPromise;
using tova::test::LogCapture;

// No test gets near this deadline, so in the tests that use it only the promise can end a wait.
constexpr std::uint64_t anHourMs = 60 * 60 * 1000;

class ReplyImplTest : public ::testing::Test {
protected:
    // Taking the records clears them, so logged sees only what the current test wrote.
    void SetUp() override { LogCapture::install().take(); }

    static bool logged(unsigned level, const std::wstring& text) {
        return LogCapture::contains(LogCapture::install().records(), level, text);
    }
};

// Waits (with a generous deadline) until the unbiased interrupt time has passed the given milliseconds.
void waitUntilClockPasses(std::uint64_t milliseconds) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The steady_clock limit stops the loop from hanging if ReplyImpl::now stalls.
    while (ReplyImpl::now() <= milliseconds && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(ReplyImplTest, AReplyThatArrivesWhileWaitingGivesSuccessAndItsMessage) {
    ReplyPromise promise;
    auto reply = ReplyImpl::create(promise.get_future().share(), anHourMs);
    auto message = Message::create(L"svc.answer", L"p", L"{}");
    EXPECT_EQ(reply->getStatus(), Ostrel::REPLY_STATUS_PENDING);
    EXPECT_FALSE(reply->getMessage());

    // The answer comes from another thread, so wait must really block until the promise is set.
    std::thread answer([&promise, message] { promise.set_value(message); });
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_SUCCESS);
    answer.join();
    EXPECT_EQ(reply->getStatus(), Ostrel::REPLY_STATUS_SUCCESS);
    EXPECT_EQ(reply->getMessage(), message);
}

TEST_F(ReplyImplTest, EachStoredOutcomeGivesItsFinalStatusAtOnce) {
    struct Case {
        const char* what;
        std::function<void(ReplyPromise&)> store;
        Ostrel::ReplyStatus status;
    };
    // An abandoned promise is moved into a local that is destroyed unset, which stores a
    // broken_promise error, and that maps to invalid like any error other than a host time-out.
    const Case cases[] = {
        {"message", [](ReplyPromise& p) { p.set_value(Message::create(L"n", L"p", L"")); },
         Ostrel::REPLY_STATUS_SUCCESS},
        {"empty message", [](ReplyPromise& p) { p.set_value(nullptr); }, Ostrel::REPLY_STATUS_INVALID},
        {"host time-out", [](ReplyPromise& p) { p.set_exception(Ostrel::makeReplyTimedOutError()); },
         Ostrel::REPLY_STATUS_TIMEOUT},
        {"host failure", [](ReplyPromise& p) { p.set_exception(Ostrel::makeReplyFailedError()); },
         Ostrel::REPLY_STATUS_INVALID},
        {"abandoned", [](ReplyPromise& p) { ReplyPromise gone = std::move(p); },
         Ostrel::REPLY_STATUS_INVALID},
        {"other error",
         [](ReplyPromise& p) { p.set_exception(std::make_exception_ptr(std::runtime_error("x"))); },
         Ostrel::REPLY_STATUS_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyPromise promise;
        // The deadline is an hour away: only the stored outcome can end these waits.
        auto reply = ReplyImpl::create(promise.get_future().share(), anHourMs);
        c.store(promise);
        EXPECT_EQ(reply->wait(), c.status);
        EXPECT_EQ(reply->getStatus(), c.status);
        // A message is only kept when the status is success; a null message counts as invalid.
        EXPECT_EQ(static_cast<bool>(reply->getMessage()), c.status == Ostrel::REPLY_STATUS_SUCCESS);
    }
    // A host time-out is not a missed deadline.
    EXPECT_FALSE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Reply future did not get fulfilled on time."));
}

TEST_F(ReplyImplTest, WithoutAnAnswerWaitEndsOneSecondAfterTheTimeOut) {
    ReplyPromise promise;
    std::uint64_t before = ReplyImpl::now();
    auto reply = ReplyImpl::create(promise.get_future().share(), 200);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_TIMEOUT);
    // A 200 ms time-out plus the one-second grace gives at least 1200 ms.
    EXPECT_GE(ReplyImpl::now() - before, 1200u);
    EXPECT_TRUE(
        logged(ETWLogging::LOG_LEVEL_ERROR, L"Reply future did not get fulfilled on time. Returning."));

    // Final: an answer that comes now changes nothing, and wait does not wait again.
    promise.set_value(Message::create(L"late", L"p", L""));
    // The time-out status is final, so this second wait returns at once.
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_TIMEOUT);
    EXPECT_FALSE(reply->getMessage());
}

TEST_F(ReplyImplTest, TheDeadlineCountsFromTheMakingOfTheReply) {
    ReplyPromise promise;
    // With a time-out of 0 the deadline is creation time plus 1000 ms. `made` is read after
    // create, so made + 1100 is already past that deadline.
    auto reply = ReplyImpl::create(promise.get_future().share(), 0);
    std::uint64_t made = ReplyImpl::now();
    // The caller does other work past the deadline first: wait then gives up at once.
    waitUntilClockPasses(made + 1100);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_TIMEOUT);
}

// A time-out so large that now + time-out + 1000 does not fit in 64 bits: the deadline must stay in the
// far future, not wrap round into the next second.
TEST_F(ReplyImplTest, AHugeTimeOutNeverWrapsTheDeadlineIntoThePast) {
    // With max, now + max + 1000 wraps to now + 999; with max - 500 it wraps to now + 499. A
    // wrapped deadline would therefore pass within a second, so the 1500 ms pause below would end
    // the wait with a time-out.
    for (std::uint64_t timeout :
         {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max() - 500}) {
        ReplyPromise promise;
        auto reply = ReplyImpl::create(promise.get_future().share(), timeout);
        std::uint64_t made = ReplyImpl::now();
        // The wait runs on its own thread while this thread holds the answer back. `reply`
        // outlives the task because get is called before the next loop pass.
        auto waiting = std::async(std::launch::async, [&reply] { return reply->wait(); });
        waitUntilClockPasses(made + 1500);
        promise.set_value(Message::create(L"n", L"p", L""));
        EXPECT_EQ(waiting.get(), Ostrel::REPLY_STATUS_SUCCESS);
    }
}

TEST_F(ReplyImplTest, WaitForLeavesThePendingStatusWhenNothingCame) {
    ReplyPromise promise;
    auto reply = ReplyImpl::create(promise.get_future().share(), anHourMs);
    // A waitFor time-out leaves the status pending instead of making it final, so the answer set
    // later still gives success. waitFor(0) only polls.
    EXPECT_EQ(reply->waitFor(10), Ostrel::REPLY_STATUS_PENDING);
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_WARNING, L"Reply waitFor timed out. Returning."));
    EXPECT_EQ(reply->waitFor(0), Ostrel::REPLY_STATUS_PENDING);

    auto message = Message::create(L"n", L"p", L"");
    promise.set_value(message);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_SUCCESS);
    EXPECT_EQ(reply->getMessage(), message);
}

TEST_F(ReplyImplTest, WaitForWithAnUnboundedTimeReturnsWhenTheAnswerComes) {
    ReplyPromise promise;
    auto reply = ReplyImpl::create(promise.get_future().share(), anHourMs);
    std::thread answer([&promise] { promise.set_value(Message::create(L"n", L"p", L"")); });
    // The largest wait time must not overflow into an immediate return.
    EXPECT_EQ(reply->waitFor(std::numeric_limits<std::uint64_t>::max()), Ostrel::REPLY_STATUS_SUCCESS);
    answer.join();
}

TEST_F(ReplyImplTest, AReplyWithoutOutcomeIsInvalid) {
    // A default ReplyOutcome has no shared state, so both wait and waitFor report invalid.
    auto reply = ReplyImpl::create(ReplyOutcome(), anHourMs);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_INVALID);
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Reply future is in an invalid state. Returning."));

    // Clearing the log here shows that the message below comes from waitFor itself.
    LogCapture::install().take();
    auto other = ReplyImpl::create(ReplyOutcome(), anHourMs);
    EXPECT_EQ(other->waitFor(10), Ostrel::REPLY_STATUS_INVALID);
    EXPECT_EQ(other->getStatus(), Ostrel::REPLY_STATUS_INVALID);
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Reply future is in an invalid state. Returning."));
}

TEST_F(ReplyImplTest, ATimeOutOfZeroOnAnOutcomeThatIsThereReturnsIt) {
    ReplyPromise promise;
    promise.set_value(Message::create(L"n", L"p", L""));
    // The outcome is already stored before create, so even a zero time-out returns it.
    auto reply = ReplyImpl::create(promise.get_future().share(), 0);
    EXPECT_EQ(reply->wait(), Ostrel::REPLY_STATUS_SUCCESS);
}

} // namespace
