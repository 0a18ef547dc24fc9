#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A small pool of threads that runs tasks after a delay, once or repeatedly with a fixed
// delay counted from the end of the previous run (so runs of one task never overlap).
// shutdown() cancels every pending task and refuses new ones; it never waits, so a task may
// shut down its own executor. Tasks are run and destroyed outside the executor's lock, so a
// task (or what it captured) may schedule, cancel, or hold the last reference to the executor.
// The destructor joins the threads (a thread that destroys its own executor is detached
// instead, the shared state outliving it).
class ScheduledExecutor {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    explicit ScheduledExecutor(int threads);
    ~ScheduledExecutor();
    ScheduledExecutor(const ScheduledExecutor&) = delete;
    ScheduledExecutor& operator=(const ScheduledExecutor&) = delete;

    // Returns a handle for cancel(), or 0 when the executor has been shut down (task refused).
    std::uint64_t schedule(Clock::duration delay, Task task);
    std::uint64_t scheduleWithFixedDelay(Clock::duration initialDelay, Clock::duration delay, Task task);
    // Cancels a pending or repeating task; a run in progress finishes but does not repeat.
    void cancel(std::uint64_t handle);

    void shutdown();
    bool isShutdown() const;
    // Whether the calling thread is one of this executor's threads.
    bool runsOnThisThread() const;

private:
    struct Entry {
        Clock::time_point due;
        Clock::duration period{};  // zero: run once
        Task task;
        bool running = false;  // a repeating task while it runs (not picked up twice)
    };
    struct State {
        mutable std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        std::uint64_t nextHandle = 1;
        std::map<std::uint64_t, Entry> entries;
        std::vector<std::thread::id> threadIds;
    };
    static void run(const std::shared_ptr<State>& state);
    std::uint64_t add(Clock::duration delay, Clock::duration period, Task task);

    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
};
