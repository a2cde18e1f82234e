// The job queue: order, waiting, and the closed queue that gives nothing and drops what comes.
#include "module/Module/JobQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ostrel::Job;
using Ostrel::JobQueue;

TEST(JobQueue, GivesJobsInTheOrderTheyWerePushed) {
    JobQueue queue;
    std::vector<int> ran;
    for (int i = 1; i <= 3; ++i)
        queue.push([&ran, i] { ran.push_back(i); });

    for (int i = 0; i < 3; ++i) {
        Job job;
        ASSERT_TRUE(queue.pop(job));
        job();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(JobQueue, PopWaitsForAPush) {
    JobQueue queue;
    std::promise<void> waiting;
    auto popped = std::async(std::launch::async, [&] {
        waiting.set_value();
        Job job;
        bool got = queue.pop(job);
        if (got)
            job();
        return got;
    });
    waiting.get_future().wait();
    std::atomic<bool> ran{false};
    queue.push([&] { ran = true; });

    EXPECT_TRUE(popped.get());
    EXPECT_TRUE(ran);
}

TEST(JobQueue, CloseWakesEveryWaiter) {
    JobQueue queue;
    std::vector<std::future<bool>> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.push_back(std::async(std::launch::async, [&] {
            Job job;
            return queue.pop(job);
        }));
    queue.close();
    for (auto& waiter : waiters)
        EXPECT_FALSE(waiter.get());
}

TEST(JobQueue, AClosedQueueGivesNothingAndDropsNewJobs) {
    JobQueue queue;
    auto held = std::make_shared<int>(0);
    queue.push([held] {}); // queued before the close: stays, never given
    queue.close();

    auto late = std::make_shared<int>(0);
    queue.push([late] {});
    EXPECT_EQ(late.use_count(), 1); // dropped at once

    Job job;
    EXPECT_FALSE(queue.pop(job));
    EXPECT_FALSE(job);
    EXPECT_EQ(held.use_count(), 2); // still in the queue
}

} // namespace
