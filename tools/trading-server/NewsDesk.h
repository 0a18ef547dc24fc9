#pragma once

#include "marketdata.pb.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

// The server's news: a few items for the session's opening snapshot and, in turn, one item at
// a time for the periodic feed. Fixed texts, so repeated runs show the same news. Each item keeps
// the time it was given for the life of the server, so a session that opens later (a
// reconnection) is sent the very items an earlier one saw, the feed's latest ones included.
// Used from the server's io thread only.
class NewsDesk {
public:
    // Feed items a snapshot carries after the opening ones, the latest kept.
    static constexpr std::size_t kKeptFeed = 50;

    explicit NewsDesk(std::chrono::system_clock::time_point opened = std::chrono::system_clock::now());

    messages::SnapshotNews snapshot() const;
    // The next item of the feed (the texts repeat after the last), stamped now.
    messages::News next();

private:
    messages::SnapshotNews opening_;
    std::deque<messages::News> fed_;
    std::uint64_t sent_ = 0;
};
