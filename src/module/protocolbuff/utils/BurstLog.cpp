/*
 * Folds a burst of events into one log line with their count, duration and first text. A
 * background thread waits for the burst to end and writes it; flush and the destructor write what
 * is pending at once. The counters are shared under one mutex, which is released during the
 * logging itself.
 */
#include "module/protocolbuff/utils/BurstLog.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>
#include <utility>

BurstLog::BurstLog(std::string logger, spdlog::level::level_enum level, std::string what, Timing timing)
    : logger_(std::move(logger)), level_(level), what_(std::move(what)), timing_(timing) {}

// The flag is set under the mutex so the writer cannot miss it between its test and its wait. The
// join comes before flush, since run returns on stopping without writing the pending burst.
BurstLog::~BurstLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable())
        writer_.join();
    flush();
}

void BurstLog::opened() noexcept {
    if (writer_.joinable() || stopping_) {
        wake_.notify_all();
        return;
    }
    try {
        writer_ = std::thread([this] { run(); });
    } catch (...) {
        // No thread: the line waits for flush() or the destructor.
    }
}

void BurstLog::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || count_ > 0; });
        if (stopping_)
            return;
        // Over once quiet for `quiet`, or cut at `longest` while it goes on.
        for (;;) {
            // Recomputed after every wake, as lastAt_ may have moved. With quiet 1 s and longest
            // 10 s, events every half second would be cut 10 s after the first.
            const auto due = std::min(lastAt_ + timing_.quiet, firstAt_ + timing_.longest);
            if (stopping_ || count_ == 0 || Clock::now() >= due)
                break;
            wake_.wait_until(lock, due);
        }
        if (stopping_)
            return;
        // A flush may have taken the burst during the wait, leaving nothing to write.
        if (count_ > 0)
            writeLocked(lock);
    }
}

void BurstLog::flush() noexcept {
    std::unique_lock lock(mutex_);
    if (count_ > 0)
        writeLocked(lock);
    // Another thread may have taken a burst and still be logging it, so flush returns only once no
    // write is under way.
    wake_.wait(lock, [this] { return writing_ == 0; });
}

std::uint64_t BurstLog::total() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void BurstLog::writeLocked(std::unique_lock<std::mutex>& lock) noexcept {
    // The burst is taken and reset before the unlock, so events arriving during the logging start
    // a new one.
    const std::uint64_t count = std::exchange(count_, 0);
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(lastAt_ - firstAt_).count();
    std::string first = std::move(first_);
    first_.clear();
    ++writing_;
    lock.unlock();
    try {
        const auto log = LogConfig::get(logger_);
        if (count == 1)
            log->log(level_, "{}: {}", what_, first);
        else
            log->log(level_, "{}: {} en {} ms; el primero: {}", what_, count, lasted, first);
    } catch (...) {
    }
    // The lock is held again on return, as both callers expect, and the notification releases a
    // flush waiting for writing_ to reach zero.
    lock.lock();
    --writing_;
    wake_.notify_all();
}
