// The module's queue of jobs for its job thread: jobs are taken in the order they were pushed; once
// closed, the queue gives nothing and drops what is pushed.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace Ostrel {

using Job = std::function<void()>;

class JobQueue {
public:
    JobQueue() = default;
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Appends the job and wakes one waiter; a closed queue drops it without notice.
    void push(Job job);
    // Waits for a job and moves it into job; false at once (or on waking) when the queue is closed.
    bool pop(Job& job);
    // Closes the queue for good and wakes every waiter. Queued jobs stay until the queue is destroyed.
    void close();

private:
    std::mutex m_lock;
    std::condition_variable m_itemSignal;
    std::deque<Job> m_jobs;
    bool m_closed = false;
    bool m_accepting = true;
};

} // namespace Ostrel
