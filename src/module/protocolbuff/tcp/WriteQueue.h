#pragma once

#include "module/protocolbuff/tcp/TopicIdentifierHV.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

// Which way a frame of the server link travels through the queues: control messages (the
// connection, orders and reports, subscriptions and the answers to requests) ahead of bulk
// market data (books, trades, statistics), so that a re-sent subscription never waits behind
// a flood.
enum class FrameLane { Control, Bulk };

inline FrameLane laneOf(std::string_view frame) {
    const auto topic = TopicIdentifierHV::ofFrame(frame);
    if (!topic)
        return FrameLane::Control;
    switch (topic->value()) {
    case TopicIdentifierHV::IncrementalBook:
    case TopicIdentifierHV::Trade:
    case TopicIdentifierHV::TradeGeneral:
    case TopicIdentifierHV::Statistic:
    case TopicIdentifierHV::BolsaStats:
        return FrameLane::Bulk;
    default:
        return FrameLane::Control;
    }
}

// The outgoing frames of one connection, written one at a time. The frame being written is
// owned here until its write completes, whatever happens to the connection meanwhile (a write
// in flight keeps using its buffer); control frames go out ahead of bulk ones, each lane in the
// order given. Not thread-safe: one connection's io thread uses it.
template <typename T>
class WriteQueue {
public:
    // Queues a frame; true when nothing was being written, so the caller starts writing current().
    bool push(T frame, FrameLane lane = FrameLane::Control) {
        if (!current_) {
            current_.emplace(std::move(frame));
            return true;
        }
        (lane == FrameLane::Control ? control_ : bulk_).push_back(std::move(frame));
        return false;
    }
    // The frame being written. Only while writing().
    const T& current() const { return *current_; }
    bool writing() const { return current_.has_value(); }
    // The write of current() completed (well or not): releases it and takes the next one; true
    // when there is one to write.
    bool complete() {
        current_.reset();
        for (auto* lane : {&control_, &bulk_}) {
            if (!lane->empty()) {
                current_.emplace(std::move(lane->front()));
                lane->pop_front();
                return true;
            }
        }
        return false;
    }
    // Drops the frames not started; the one being written stays until complete().
    void clear() {
        control_.clear();
        bulk_.clear();
    }
    std::size_t size() const { return (current_ ? 1 : 0) + control_.size() + bulk_.size(); }

private:
    std::optional<T> current_;
    std::deque<T> control_;
    std::deque<T> bulk_;
};
