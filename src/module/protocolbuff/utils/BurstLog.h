#pragma once

#include <spdlog/common.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// One log line per burst of one kind of event (a refused message, a cut text): the count, how
// long the burst lasted and the first event's description. A flood of thousands of them writes
// one line, not one per event (each line is a write and a flush of every sink). The line is
// written once the events stop for `quiet`, or every `longest` while they go on, and at
// flush() or destruction. Thread-safe; nothing here throws.
class BurstLog {
public:
    struct Timing {
        std::chrono::milliseconds quiet{1000};
        std::chrono::milliseconds longest{10000};
    };

    // Lines go to the named logger (looked up when one is written, so a logging re-init holds)
    // at `level`, opening with `what`.
    BurstLog(std::string logger, spdlog::level::level_enum level, std::string what, Timing timing);
    BurstLog(std::string logger, spdlog::level::level_enum level, std::string what)
        : BurstLog(std::move(logger), level, std::move(what), Timing{}) {}
    ~BurstLog();
    BurstLog(const BurstLog&) = delete;
    BurstLog& operator=(const BurstLog&) = delete;

    // One event; `describe()` (returning a string) is called only for the first of a burst, and
    // must not note to this log.
    template <typename Describe>
    void note(Describe&& describe) noexcept {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        ++total_;
        lastAt_ = now;
        if (count_++ > 0)
            return;
        firstAt_ = now;
        try {
            first_ = describe();
        } catch (...) {
            first_.clear();
        }
        opened();
    }
    // Writes the pending line now, if any; when it returns no line is being written (until
    // the next event).
    void flush() noexcept;
    // Events noted since construction.
    std::uint64_t total() const;

private:
    using Clock = std::chrono::steady_clock;
    // A burst began (mutex_ held): the writer is started or woken.
    void opened() noexcept;
    void run();
    // Writes the pending line; `lock` is held and released around the write.
    void writeLocked(std::unique_lock<std::mutex>& lock) noexcept;

    std::string logger_;
    spdlog::level::level_enum level_;
    std::string what_;
    Timing timing_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t count_ = 0;  // in the pending burst
    std::uint64_t total_ = 0;
    Clock::time_point firstAt_{};
    Clock::time_point lastAt_{};
    std::string first_;
    bool stopping_ = false;
    int writing_ = 0;     // lines being written
    std::thread writer_;  // started with the first burst
};
