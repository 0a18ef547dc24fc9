#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

// What waits for the UI thread from the actors, coalesced: a push from any thread says whether
// the caller must post the task that takes it (one task at a time takes all that came
// meanwhile), and of a burst only the newest `kept` items wait, the older ones counted. A
// broker's flood of any size costs the UI thread one task and this queue a bounded size.
template <typename T>
class BurstQueue {
public:
    explicit BurstQueue(std::size_t kept) : kept_(kept) {}

    struct Taken {
        std::deque<T> items;    // oldest first
        std::uint64_t leftOut;  // older items of the burst, not kept
    };

    // Any thread. True when no task is posted yet: the caller posts one that calls take().
    bool push(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        if (items_.size() > kept_) {
            items_.pop_front();
            ++leftOut_;
        }
        return !std::exchange(posted_, true);
    }

    // The posted task: everything that waits, and the count of what gave way.
    Taken take() {
        std::lock_guard lock(mutex_);
        Taken out{std::move(items_), std::exchange(leftOut_, 0)};
        items_.clear();
        posted_ = false;
        return out;
    }

    // Items waiting now (at most `kept`).
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
        leftOut_ = 0;
        posted_ = false;
    }

private:
    const std::size_t kept_;
    mutable std::mutex mutex_;
    std::deque<T> items_;
    std::uint64_t leftOut_ = 0;
    bool posted_ = false;
};
