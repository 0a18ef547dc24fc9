#pragma once

#include "marketdata.pb.h"

#include <cstdint>

// The server's news: a few items for the session's opening snapshot and, in turn, one item at
// a time for the periodic feed. Fixed texts, so repeated runs show the same news.
class NewsDesk {
public:
    messages::SnapshotNews snapshot() const;
    // The next item of the feed (the texts repeat after the last).
    messages::News next();

private:
    std::uint64_t sent_ = 0;
};
