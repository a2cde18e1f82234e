// The module's job thread: it runs the queued jobs one at a time in order with its own Windows Runtime
// initialisation, survives failing jobs, and stops for good.
#include "modulefakes/ModuleFakes.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using tova::test::FakeToastManager;
using tova::test::FakeUtil;
using tova::test::LogCapture;
using tova::test::moduleLogged;

class JobThreadTest : public tova::test::ModuleFixture {
protected:
    // A job that records its number and the thread it ran on.
    Ostrel::Job recording(int number) {
        return [this, number] {
            std::lock_guard lock(m_lock);
            ran.push_back(number);
            threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
    }
    bool waitForRuns(std::size_t count) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return ran.size() >= count; });
    }
    std::vector<int> runs() {
        std::lock_guard lock(m_lock);
        return ran;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
};

TEST_F(JobThreadTest, JobsPushedBeforeStartRunAfterItInOrderOnOneThread) {
    for (int i = 1; i <= 3; ++i)
        module->jobQueue().push(recording(i));
    EXPECT_TRUE(runs().empty());

    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(waitForRuns(3));
    EXPECT_EQ(runs(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(util->initialized, 1);

    ASSERT_EQ(module->stop(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(util->uninitialized, 1); // the thread ended
    auto lines = capture.take();
    EXPECT_TRUE(moduleLogged(lines, ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module start complete."));
    EXPECT_TRUE(moduleLogged(lines, ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module stop complete."));
}

TEST_F(JobThreadTest, AFailingJobIsLoggedAndTheNextOneStillRuns) {
    module->jobQueue().push([] { throw std::runtime_error("no notifier"); });
    module->jobQueue().push(recording(1));
    module->jobQueue().push([] { throw 42; });
    module->jobQueue().push(recording(2));
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(waitForRuns(2));
    module->stop();

    EXPECT_EQ(runs(), (std::vector<int>{1, 2}));
    auto lines = capture.take();
    EXPECT_TRUE(
        moduleLogged(lines, ETWLogging::LOG_LEVEL_ERROR, L"Failed to execute job. Exception: no notifier."));
    EXPECT_TRUE(
        moduleLogged(lines, ETWLogging::LOG_LEVEL_ERROR, L"Failed to execute callback. Unknown exception."));
    for (const auto& line : lines) {
        if (line.text.starts_with(L"Failed to execute")) {
            EXPECT_EQ(line.function, L"Ostrel::TovaModuleImpl::processJobs");
        }
    }
}

TEST_F(JobThreadTest, StopWhileTheThreadWaitsReturnsWithTheThreadJoined) {
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module->stop(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(util->initialized, 1);
    EXPECT_EQ(util->uninitialized, 1);
}

TEST_F(JobThreadTest, StopWaitsForTheRunningJobAndTheQueuedOnesNeverRun) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    module->jobQueue().push([&started, released] {
        started.set_value();
        released.wait();
    });
    auto queued = std::make_shared<int>(0);
    module->jobQueue().push([queued, this] { recording(99)(); });
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    started.get_future().wait();

    auto stopping = std::async(std::launch::async, [&] { return module->stop(); });
    // stop cannot end while the job runs: it is waiting for the join.
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(stopping.get(), MODULE_STATUS_SUCCESS);

    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(queued.use_count(), 2); // still queued, destroyed with the module
    module.reset();
    EXPECT_EQ(queued.use_count(), 1);
}

TEST_F(JobThreadTest, JobsPushedAfterStopAreDroppedWithoutNotice) {
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    module->stop();
    capture.take();

    auto late = std::make_shared<int>(0);
    module->jobQueue().push([late] {});
    EXPECT_EQ(late.use_count(), 1);
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(JobThreadTest, AStartAfterStopGivesAThreadThatEndsAtOnce) {
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    module->stop();

    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    module->jobQueue().push(recording(1)); // dropped
    // The new thread initialises and uninitialises the Windows Runtime and ends by itself.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (util->uninitialized < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(util->initialized, 2);
    EXPECT_EQ(util->uninitialized, 2);
    EXPECT_TRUE(runs().empty());
}

TEST_F(JobThreadTest, StopWithoutStartClosesTheQueue) {
    EXPECT_EQ(module->stop(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module->stop(), MODULE_STATUS_SUCCESS); // a second stop joins nothing new
    auto late = std::make_shared<int>(0);
    module->jobQueue().push([late] {});
    EXPECT_EQ(late.use_count(), 1);
    EXPECT_EQ(util->initialized, 0);
}

TEST_F(JobThreadTest, ASecondStartWhileRunningKeepsTheOneThread) {
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    module->jobQueue().push(recording(1));
    ASSERT_TRUE(waitForRuns(1));
    module->stop();
    EXPECT_EQ(util->initialized, 1);
}

TEST_F(JobThreadTest, AStartedModuleDestroyedWithoutStopEndsItsThread) {
    ASSERT_EQ(initializeModule(), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    module.reset();
    EXPECT_EQ(util->uninitialized, 1);
    // Its subscriptions went with it.
    EXPECT_EQ(bus.subscriptionCount(), 0u);
    EXPECT_EQ(send(L"tova.removeToast", L"{}"), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(toastManager->calls().empty());
}

TEST_F(JobThreadTest, UninitializeOnlyLogs) {
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module->uninitialize(), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_NORMAL,
                             L"TOVA Module uninitialization complete."));
    module->jobQueue().push(recording(1));
    EXPECT_TRUE(waitForRuns(1)); // still running
}

} // namespace
