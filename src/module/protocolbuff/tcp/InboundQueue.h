#pragma once

#include "module/protocolbuff/tcp/Frame.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The frames read from the server link and not yet handed to the parse pool. Frames leave in
// batches, at most `maxInFlight` batches at a time: a batch's credit comes back when the client
// actor is done with its messages. A batch leaves when `maxBatch` frames wait, or when the reader
// has caught up with the socket (flush), so the actors pay their per-message cost (a wake-up)
// once per burst read instead of once per frame, and a lone frame does not wait.
//
// Control messages (connection, orders, answers to requests) leave ahead of bulk market data
// (books, trades, statistics), so a re-sent subscription never waits behind a flood.
//
// The queue is bounded: while it holds `maxFrames` frames or more, an incremental book that
// arrives drops the waiting one of the same instrument, which it supersedes anyway (the newest
// refill wins). Nothing else is ever dropped; each drop is counted and logged. Thread-safe.
class InboundQueue : public std::enable_shared_from_this<InboundQueue> {
public:
    struct Limits {
        std::size_t maxFrames = 65'536;
        std::size_t maxBatch = 256;
        std::size_t maxInFlight = 8;
        std::size_t shortBelowInFlight = 2;
    };
    // Receives each batch that leaves; called on the thread that pushed or returned a credit,
    // outside the queue's lock.
    using Sink = std::function<void(FrameBatch&&)>;

    static constexpr const char* kLoggerName = "cl.nq.module.protocolbuff.tcp.InboundQueue";

    static std::shared_ptr<InboundQueue> create(Sink sink, Limits limits);
    static std::shared_ptr<InboundQueue> create(Sink sink) { return create(std::move(sink), Limits{}); }

    // Queues one frame; a full batch leaves at once when there is a credit.
    void push(Frame frame);
    // Queues the frames of one read in order, under one lock.
    void push(std::vector<Frame>&& frames);
    // The reader has nothing more for now: what waits leaves, as credits allow (the rest as
    // they come back).
    void flush();
    // Drops what waits and hands out nothing more; credits still out come back harmlessly.
    void close();

    std::size_t waiting() const;
    std::size_t inFlight() const;
    std::uint64_t droppedRefills() const;
    // Batches handed out so far, and the frames in them.
    std::uint64_t batchesOut() const;
    std::uint64_t framesOut() const;

    // Whether a frame's topic is bulk market data rather than a control message.
    static bool isBulk(std::string_view frame);
    // The instrument key (the id field) of an incremental book frame, read without decoding the
    // message; none for another topic or a payload that does not hold one.
    static std::optional<std::string_view> refillKey(std::string_view frame);

private:
    InboundQueue(Sink sink, Limits limits);

    struct Slot {
        Frame frame;
        bool dropped = false;
    };
    // A lane: its frames in arrival order; `base` is the absolute position of the first.
    struct Lane {
        std::deque<Slot> queued;
        std::uint64_t base = 0;
        std::size_t live = 0;
    };

    // Under mutex_: the batches to hand out now (credits, full batches or a flush wanted).
    std::vector<FrameBatch> takeBatchesLocked();
    void queueLocked(Frame&& frame);
    FrameBatch takeBatchLocked();
    void handOut(std::vector<FrameBatch> batches, Sink sink);
    void release();
    // Under mutex_: the frame, at this absolute place in bulk_, drops the waiting refill of its
    // instrument, if any.
    void dropSupersededLocked(const Frame& frame, std::uint64_t position);

    const Limits limits_;
    mutable std::mutex mutex_;
    Sink sink_;
    bool closed_ = false;
    Lane control_;
    Lane bulk_;
    std::size_t inFlight_ = 0;
    bool full_ = false;
    bool flushWanted_ = false;
    std::uint64_t dropped_ = 0;
    std::uint64_t batchesOut_ = 0;
    std::uint64_t framesOut_ = 0;
    // Incremental book instrument -> absolute position of its waiting frame in bulk_.
    std::unordered_map<std::string, std::uint64_t> waitingRefill_;
};
