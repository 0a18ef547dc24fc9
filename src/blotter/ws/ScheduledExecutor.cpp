/*
 * Runs delayed and repeating tasks on a fixed set of threads. schedule() and
 * scheduleWithFixedDelay() file an entry through add(), and each thread loops in run(), picking
 * the entry due soonest, waiting for it and running it unlocked. One mutex guards the shared
 * State, and each thread holds its own reference to it, so State outlives the executor when a
 * thread is detached.
 */
#include "blotter/ws/ScheduledExecutor.h"

#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>
#include <exception>

ScheduledExecutor::ScheduledExecutor(int threads) : state_(std::make_shared<State>()) {
    try {
        // New threads block on this lock in run() until every thread id is recorded. If a thread
        // fails to start, unwinding releases it before the handler calls shutdown(), which locks
        // again.
        std::lock_guard lock(state_->mutex);
        for (int i = 0; i < std::max(1, threads); ++i) {
            threads_.emplace_back([state = state_] { run(state); });
            state_->threadIds.push_back(threads_.back().get_id());
        }
    } catch (...) {
        // No destructor runs for a half-built executor: stop and join what started.
        shutdown();
        for (auto& t : threads_)
            t.join();
        throw;
    }
}

ScheduledExecutor::~ScheduledExecutor() {
    shutdown();
    for (auto& t : threads_) {
        // A thread cannot join itself; this happens when a task drops the last reference to the
        // executor.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else if (t.joinable())
            t.join();
    }
}

std::uint64_t ScheduledExecutor::schedule(Clock::duration delay, Task task) {
    return add(delay, Clock::duration::zero(), std::move(task));
}

std::uint64_t ScheduledExecutor::scheduleWithFixedDelay(Clock::duration initialDelay, Clock::duration delay,
                                                        Task task) {
    // At least 1 ms, because run() takes a zero period to mean a one-time task.
    return add(initialDelay, std::max(delay, Clock::duration(std::chrono::milliseconds(1))), std::move(task));
}

std::uint64_t ScheduledExecutor::add(Clock::duration delay, Clock::duration period, Task task) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped)
        return 0;
    const auto handle = state_->nextHandle++;
    state_->entries.emplace(handle, Entry{Clock::now() + delay, period, std::move(task)});
    // Wakes the waiting threads to choose again, as the new entry may be due before the one they
    // wait for.
    state_->wake.notify_all();
    return handle;
}

// A dropped task is destroyed after the lock is released: what it captured may call back into
// this executor, or be its last owner and destroy it.
void ScheduledExecutor::cancel(std::uint64_t handle) {
    Task dropped;
    {
        std::lock_guard lock(state_->mutex);
        const auto it = state_->entries.find(handle);
        if (it == state_->entries.end())
            return;
        dropped = std::move(it->second.task);
        state_->entries.erase(it);
    }
}

void ScheduledExecutor::shutdown() {
    // Declared outside the locked block so the tasks swapped into it are destroyed after the
    // unlock.
    std::map<std::uint64_t, Entry> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        dropped.swap(state_->entries);
        state_->wake.notify_all();
    }
}

bool ScheduledExecutor::isShutdown() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

bool ScheduledExecutor::runsOnThisThread() const {
    std::lock_guard lock(state_->mutex);
    const auto self = std::this_thread::get_id();
    return std::find(state_->threadIds.begin(), state_->threadIds.end(), self) != state_->threadIds.end();
}

void ScheduledExecutor::run(const std::shared_ptr<State>& state) {
    static auto log = LogConfig::get("cl.nq.blotter.ws.ScheduledExecutor");
    std::unique_lock lock(state->mutex);
    while (!state->stopped) {
        auto next = state->entries.end();
        // Entries are in handle order and the comparison is strict, so of two due at the same
        // instant the one scheduled first wins.
        for (auto it = state->entries.begin(); it != state->entries.end(); ++it)
            if (!it->second.running && (next == state->entries.end() || it->second.due < next->second.due))
                next = it;
        if (next == state->entries.end()) {
            state->wake.wait(lock);
            continue;
        }
        // After any wake-up the choice starts over, since entries may have been added, cancelled
        // or taken by another thread.
        if (const auto due = next->second.due; due > Clock::now()) {
            // A copy: the entry may be erased while this thread waits.
            state->wake.wait_until(lock, due);
            continue;
        }
        const auto handle = next->first;
        const auto period = next->second.period;
        Task task;
        // A one-time task leaves the map before it runs, so cancelling it from then on does
        // nothing. A repeating one is copied, so cancel() can erase its entry during the run.
        if (period == Clock::duration::zero()) {
            task = std::move(next->second.task);
            state->entries.erase(next);
        } else {
            task = next->second.task;
            next->second.running = true;
        }
        lock.unlock();
        logAndContinue(log, "Scheduled task failed", [&] { task(); });
        // Destroys the task and its captures while the lock is still released.
        task = nullptr;
        lock.lock();
        if (period != Clock::duration::zero()) {
            // Looked up again by handle, since cancel() or shutdown() may have removed the entry
            // meanwhile. With a 100 ms delay, a run from 0 to 30 ms is next due at 130 ms.
            auto again = state->entries.find(handle);
            if (again != state->entries.end()) {
                again->second.running = false;
                again->second.due = Clock::now() + period;
                state->wake.notify_all();
            }
        }
    }
}
