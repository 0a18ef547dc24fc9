#pragma once

#include "module/protocolbuff/tcp/Frame.h"
#include "module/protocolbuff/tcp/SupersedeMarks.h"

#include <atomic>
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
// The queue is bounded for every kind of frame. While it holds `maxFrames` frames or more, a
// frame that supersedes a waiting one drops it: an incremental book drops the waiting book of
// its instrument (the newest refill wins), a statistic the waiting statistic of its instrument
// with the same candle time (the newest values win for that candle). Trades, execution reports
// and every other frame are never dropped: when what waits still grows to `holdReaderAt`, the
// reader is held (holdReader) and reads again once the actors have taken it back to
// `maxFrames`, so the socket, not memory, takes the rest. Each drop is counted and logged.
//
// Full or not, every book and statistic is noted as it is queued (SupersedeMarks), and the
// batches carry the marks: whatever of them a newer one read later overtakes, while it waits here
// or for an actor, the parse actors skip undecoded and the client actors unapplied. Thread-safe.
class InboundQueue : public std::enable_shared_from_this<InboundQueue> {
public:
    struct Limits {
        std::size_t maxFrames = 65'536;
        std::size_t maxBatch = 256;
        std::size_t maxInFlight = 8;  // the listener's: PoolSizes::batchesInFlight()
        std::size_t shortBelowInFlight = 2;
        // The reader is held while this many frames wait (0: twice maxFrames), and reads again
        // once no more than maxFrames do.
        std::size_t holdReaderAt = 0;
        // A short remainder that leaves on a flush goes in up to this many batches of at least
        // spreadMin frames each (the listener's: one per client actor).
        std::size_t spreadShort = 1;
        std::size_t spreadMin = 16;
        // Frames are noted for what overtakes what only while every credit is out: while the
        // actors keep up nothing waits long enough to be overtaken, and the noting would only
        // slow a reader that is itself the pace (an inflating one). False: every bulk frame.
        bool noteOnlyBehind = false;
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

    // Asked by the reader after each read: true when what waits is at holdReaderAt, and the reader is to read no more
    // until `resume` is called (once, on the thread that returns the credit, outside the queue's lock). False: read on
    // (`resume` is not kept).
    bool holdReader(std::function<void()> resume);

    std::size_t waiting() const;
    std::size_t inFlight() const;
    // Frames dropped undecoded: superseded books, superseded statistics, and both.
    std::uint64_t droppedRefills() const;
    std::uint64_t droppedStatistics() const;
    std::uint64_t droppedUndecoded() const;
    // Refills and statistics a newer one read after them overtook: skipped by the parse actors
    // before decoding, and by the client actors before applying (SupersedeMarks).
    std::uint64_t skippedUndecoded() const;
    std::uint64_t skippedUnapplied() const;
    // Times the reader was held at the bound.
    std::uint64_t readerHolds() const;
    // Batches handed out so far, and the frames in them.
    std::uint64_t batchesOut() const;
    std::uint64_t framesOut() const;

    // Whether a frame's topic is bulk market data rather than a control message.
    static bool isBulk(std::string_view frame);
    // The instrument key (the id field) of an incremental book frame, read without decoding the
    // message; none for another topic or a payload that does not hold one.
    static std::optional<std::string_view> refillKey(std::string_view frame);
    // What a frame supersedes, read without decoding the message: the same key for a later
    // frame that replaces it (a book of the same instrument; a statistic of the same instrument
    // and candle time); none for a frame that nothing replaces (trades, control messages) or a
    // payload that does not hold its key.
    static std::optional<std::string> supersedeKey(std::string_view frame);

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
    FrameBatch takeBatchLocked(std::size_t most);
    void handOut(std::vector<FrameBatch> batches, Sink sink);
    void release();
    // Under mutex_: the frame, at this absolute place in bulk_, drops the waiting frame it
    // supersedes, if any.
    void dropSupersededLocked(const Frame& frame, std::uint64_t position);
    // Marks the bulk frames before they are queued, outside mutex_: the actors returning credits
    // do not wait while the reader reads the frames' keys.
    void noteMarks(Frame* frames, std::size_t count);
    // Under mutex_: the reader's resume, when it was held and half of the bound has left.
    std::function<void()> takeResumeLocked();

    const Limits limits_;
    mutable std::mutex mutex_;
    Sink sink_;
    bool closed_ = false;
    Lane control_;
    Lane bulk_;
    std::size_t inFlight_ = 0;
    bool full_ = false;
    bool flushWanted_ = false;
    std::uint64_t droppedBooks_ = 0;
    std::uint64_t droppedStatistics_ = 0;
    std::uint64_t holds_ = 0;
    std::function<void()> resume_;
    std::uint64_t batchesOut_ = 0;
    std::uint64_t framesOut_ = 0;
    // Every bulk frame is noted here as it is queued (one noting at a time, under noteMutex_);
    // the batches carry it to the actors.
    std::mutex noteMutex_;
    const std::shared_ptr<SupersedeMarks> marks_;
    // Every credit out at the last hand-out (noteOnlyBehind); set under mutex_, read by the reader.
    std::atomic<bool> behind_{false};
    // Supersede key -> absolute position of its waiting frame in bulk_.
    std::unordered_map<std::string, std::uint64_t> waitingSuperseded_;
};
