// Runs one callable on a thread of its own. The constructor returns once the thread runs the job; an
// exception that escapes the job is logged on that thread.
#pragma once

#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace Tembra {

class AsyncJob {
public:
    // Starts the thread and waits until it has begun the job. When the thread cannot be started, the
    // standard library's exception leaves the constructor and no job runs.
    template <class Callable, class... Args>
    explicit AsyncJob(Callable&& callable, Args&&... args) {
        std::future<bool> running = started.get_future();
        thread = std::thread(&AsyncJob::threadMain<std::decay_t<Callable>, std::decay_t<Args>...>, this,
                             std::forward<Callable>(callable), std::forward<Args>(args)...);
        running.wait();
    }
    AsyncJob(const AsyncJob&) = delete;
    AsyncJob& operator=(const AsyncJob&) = delete;
    // Waits for the job to end.
    ~AsyncJob();

    // Waits for the thread to end; returns at once when it was joined before. Not on the job thread.
    void join();

    // The job thread's body: sets the start signal, runs the job, logs what it throws.
    void _execute(std::function<void()> job);

private:
    template <class Callable, class... Args>
    void threadMain(Callable callable, Args... args) {
        _execute(std::bind(std::move(callable), std::move(args)...));
    }

    std::promise<bool> started;
    std::thread thread;
};

} // namespace Tembra
