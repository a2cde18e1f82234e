#include "foundation/Thread/AsyncJob.h"

#include "foundation/Logging/Log.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using tova::test::LogCapture;
using tova::test::LogRecord;

// A gate that a job waits at until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class Worker {
public:
    void run() {
        started = true;
        gate.wait();
        finished = true;
    }
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    Gate gate;
};

TEST(AsyncJob, TheConstructorReturnsOnceTheJobHasStarted) {
    Worker worker;
    Tembra::AsyncJob job(&Worker::run, &worker);
    // The constructor came back after the start signal, which the job thread sets just before the job.
    // Only the job's own progress may still lag; wait for it with a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!worker.started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(worker.started);
    EXPECT_FALSE(worker.finished);
    worker.gate.open();
    job.join();
    EXPECT_TRUE(worker.finished);
}

TEST(AsyncJob, RunsACallableWithItsArgumentsOnAnotherThread) {
    std::promise<std::thread::id> where;
    int seen = 0;
    {
        Tembra::AsyncJob job(
            [&where, &seen](int value) {
                seen = value;
                where.set_value(std::this_thread::get_id());
            },
            42);
    }
    EXPECT_EQ(seen, 42);
    EXPECT_NE(where.get_future().get(), std::this_thread::get_id());
}

TEST(AsyncJob, JoinTwiceReturnsAtOnceTheSecondTime) {
    std::atomic<int> runs{0};
    Tembra::AsyncJob job([&runs] { ++runs; });
    job.join();
    EXPECT_EQ(runs, 1);
    job.join();
    EXPECT_EQ(runs, 1);
}

TEST(AsyncJob, DestructionWaitsForTheJobToEnd) {
    Worker worker;
    std::atomic<bool> destroyed{false};
    auto job = std::make_unique<Tembra::AsyncJob>(&Worker::run, &worker);
    std::thread owner([&] {
        job.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // gives a wrong destructor time to return
    EXPECT_FALSE(destroyed);
    EXPECT_FALSE(worker.finished);
    worker.gate.open();
    owner.join();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(worker.finished) << "the job ended before the object went";
}

TEST(AsyncJob, ReplacingTheJobObjectWaitsForTheOldJob) {
    Worker first;
    std::unique_ptr<Tembra::AsyncJob> job = std::make_unique<Tembra::AsyncJob>(&Worker::run, &first);
    std::thread opener([&first] { first.gate.open(); });
    std::atomic<bool> secondRan{false};
    job = std::make_unique<Tembra::AsyncJob>([&] { secondRan = true; });
    EXPECT_TRUE(first.finished);
    job.reset();
    EXPECT_TRUE(secondRan);
    opener.join();
}

class AsyncJobLogging : public testing::Test {
protected:
    void SetUp() override {
        capture.setSeverity(ETWLogging::LOG_LEVEL_NORMAL);
        capture.take();
    }
    std::vector<LogRecord> run(std::function<void()> body) {
        { Tembra::AsyncJob job(std::move(body)); }
        return capture.take();
    }
    LogCapture& capture = LogCapture::install();
};

TEST_F(AsyncJobLogging, AStandardExceptionIsLoggedOnceAsAnError) {
    const std::vector<LogRecord> lines = run([] { throw std::runtime_error("disk gone"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ETWLogging::LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[0].text, L"STL exception caught while invoking asynchronous job: disk gone.");
    EXPECT_EQ(lines[0].file, L"Thread\\AsyncJob");
    EXPECT_EQ(lines[0].function, L"Tembra::AsyncJob::_execute");
}

TEST_F(AsyncJobLogging, AnythingElseThrownIsLoggedAsUnknown) {
    const std::vector<LogRecord> lines = run([] { throw 7; });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ETWLogging::LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[0].text, L"Unknown exception caught while invoking asynchronous job.");
}

TEST_F(AsyncJobLogging, AJobThatReturnsLogsNothing) {
    EXPECT_TRUE(run([] {}).empty());
}

} // namespace
