/*
 * Holds frames between the reader and the parse actors and hands them to a sink in batches,
 * limited by credits. A pushed frame goes to the control or the bulk lane; batches leave while
 * fewer than maxInFlight are out, and a returning credit calls release, which takes the next ones.
 * When too many frames wait, older bulk frames with the same key as a newer one are dropped, and
 * further up the reader is asked to stop. Methods ending in Locked need mutex_ held; the sink and
 * the resume callback are called after it is released.
 */
#include "module/protocolbuff/tcp/InboundQueue.h"

#include "module/protocolbuff/tcp/SupersedeMarks.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"
#include "module/protocolbuff/tcp/WriteQueue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get(InboundQueue::kLoggerName);
    return logger;
}

}  // namespace

std::shared_ptr<InboundQueue> InboundQueue::create(Sink sink, Limits limits) {
    return std::shared_ptr<InboundQueue>(new InboundQueue(std::move(sink), limits));
}

// Limits of 0 are raised to 1, so the queue can still move. holdReaderAt defaults to twice
// maxFrames and is at least one above it: with maxFrames 1000, 0 gives 2000 and 500 gives 1001.
// Holding thus starts above the level where takeResumeLocked lets the reader go on.
InboundQueue::InboundQueue(Sink sink, Limits limits)
    : limits_{std::max<std::size_t>(limits.maxFrames, 1),
              std::max<std::size_t>(limits.maxBatch, 1),
              std::max<std::size_t>(limits.maxInFlight, 1),
              std::max<std::size_t>(limits.shortBelowInFlight, 1),
              std::max(limits.holdReaderAt > 0 ? limits.holdReaderAt : 2 * std::max<std::size_t>(limits.maxFrames, 1),
                       std::max<std::size_t>(limits.maxFrames, 1) + 1),
              std::max<std::size_t>(limits.spreadShort, 1),
              std::max<std::size_t>(limits.spreadMin, 1),
              limits.noteOnlyBehind},
      sink_(std::move(sink)),
      marks_(std::make_shared<SupersedeMarks>()) {}

bool InboundQueue::isBulk(std::string_view frame) { return laneOf(frame) == FrameLane::Bulk; }

// Gives the book's id as a view into the frame, so it must not outlive the frame's bytes.
std::optional<std::string_view> InboundQueue::refillKey(std::string_view frame) {
    const auto topic = TopicIdentifierHV::ofFrame(frame);
    if (!topic || topic->value() != TopicIdentifierHV::IncrementalBook)
        return std::nullopt;
    if (const auto key = SupersedeKey::of(frame))
        return key->instrument[0];
    return std::nullopt;
}

// Returns an owned string, because the key stays in waitingSuperseded_ after the frame's bytes are
// gone. The topic byte keeps kinds of message apart. A book's id is the only other part and needs
// no length; elsewhere, lengths keep "ab", "c" from reading like "a", "bc".
std::optional<std::string> InboundQueue::supersedeKey(std::string_view frame) {
    const auto key = SupersedeKey::of(frame);
    if (!key)
        return std::nullopt;
    std::string out(1, key->topic);
    if (static_cast<std::int8_t>(key->topic) == TopicIdentifierHV(TopicIdentifierHV::IncrementalBook).id())
        return out.append(key->instrument[0]);
    // Each part with its length, so that no two different keys read alike.
    const auto add = [&out](std::string_view part) {
        const std::size_t n = part.size();
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(part);
    };
    for (const auto& part : key->instrument)
        add(part);
    add(key->candle);
    return out;
}

void InboundQueue::queueLocked(Frame&& frame) {
    const bool bulk = isBulk(frame.view());
    // Done before the push, so the position passed is the one the frame is about to take. While
    // the queue is not full, nothing is looked up or dropped.
    if (bulk && full_)
        dropSupersededLocked(frame, bulk_.base + bulk_.queued.size());
    Lane& lane = bulk ? bulk_ : control_;
    lane.queued.push_back(Slot{std::move(frame)});
    ++lane.live;
    // Reaching maxFrames refuses no frame; it only switches dropping on. The scan below includes
    // the frame just queued and runs oldest first, so the newest of each key survives.
    if (!full_ && control_.live + bulk_.live >= limits_.maxFrames) {
        full_ = true;
        BLOG_WARN(log(), "cola de entrada llena ({} mensajes): se descartan los libros y estadísticas reemplazados",
                  control_.live + bulk_.live);
        // The frames already waiting: each supersedes an older one of its key, and the next
        // ones can supersede them.
        for (std::size_t i = 0; i < bulk_.queued.size(); ++i)
            if (!bulk_.queued[i].dropped)
                dropSupersededLocked(bulk_.queued[i].frame, bulk_.base + i);
    }
}

// Marks are noted under a mutex of their own, before the frames are queued, so this work does not
// hold up threads that need mutex_. With noteOnlyBehind, frames read while credits are free keep
// mark 0.
void InboundQueue::noteMarks(Frame* frames, std::size_t count) {
    if (limits_.noteOnlyBehind && !behind_.load(std::memory_order_relaxed))
        return;
    std::lock_guard noting(noteMutex_);
    for (std::size_t i = 0; i < count; ++i)
        if (isBulk(frames[i].view()))
            frames[i].mark = marks_->note(frames[i].view(), frames[i].seq);
}

// The sink is copied under the lock and called after it, so a credit let go inside the sink can
// enter release without finding mutex_ held by its own thread. The other methods that hand out
// batches do the same.
void InboundQueue::push(Frame frame) {
    noteMarks(&frame, 1);
    std::vector<FrameBatch> batches;
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        queueLocked(std::move(frame));
        batches = takeBatchesLocked();
        if (!batches.empty())
            sink = sink_;
    }
    handOut(std::move(batches), std::move(sink));
}

void InboundQueue::push(std::vector<Frame>&& frames) {
    noteMarks(frames.data(), frames.size());
    std::vector<FrameBatch> batches;
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        // Full batches leave as they fill, as frame by frame would.
        for (auto& frame : frames) {
            queueLocked(std::move(frame));
            if (control_.live + bulk_.live >= limits_.maxBatch) {
                auto ready = takeBatchesLocked();
                std::move(ready.begin(), ready.end(), std::back_inserter(batches));
            }
        }
        // Takes what the loop left, which leaves as a short batch only if a flush is still wanted.
        auto ready = takeBatchesLocked();
        std::move(ready.begin(), ready.end(), std::back_inserter(batches));
        if (!batches.empty())
            sink = sink_;
    }
    handOut(std::move(batches), std::move(sink));
}

void InboundQueue::flush() {
    std::vector<FrameBatch> batches;
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        // The wish stays until the queue is empty: if short batches may not leave now, a later
        // release sends them.
        flushWanted_ = true;
        batches = takeBatchesLocked();
        if (!batches.empty())
            sink = sink_;
    }
    handOut(std::move(batches), std::move(sink));
}

// Runs when a batch's credit is let go, on whichever thread that happens. The freed place is used
// at once for waiting frames, and only then is the level checked for resuming the reader.
void InboundQueue::release() {
    std::vector<FrameBatch> batches;
    Sink sink;
    std::function<void()> resume;
    {
        std::lock_guard lock(mutex_);
        if (inFlight_ > 0)
            --inFlight_;
        batches = takeBatchesLocked();
        if (!batches.empty())
            sink = sink_;
        resume = takeResumeLocked();
    }
    handOut(std::move(batches), std::move(sink));
    if (resume)
        resume();
}

// Returns true when the caller must stop reading until resume is called. On false, resume is not
// kept and will not be called, also when the queue is closed.
bool InboundQueue::holdReader(std::function<void()> resume) {
    std::vector<FrameBatch> batches;
    Sink sink;
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        // What can leave leaves, short batches too: a held reader flushes no more.
        flushWanted_ = true;
        batches = takeBatchesLocked();
        if (!batches.empty())
            sink = sink_;
        // Measured after batches have left, so a reader is not held for frames that could go at
        // once.
        held = control_.live + bulk_.live >= limits_.holdReaderAt;
        if (held) {
            if (!resume_)
                BLOG_WARN(log(), "cola de entrada en su límite ({} mensajes): se deja de leer hasta que baje",
                          control_.live + bulk_.live);
            // A second call while one is waiting replaces the earlier callback.
            resume_ = std::move(resume);
            ++holds_;
        }
    }
    handOut(std::move(batches), std::move(sink));
    return held;
}

// Resumes at maxFrames or below, not just under holdReaderAt, so the reader does not stop and
// start at each frame. Emptying resume_ makes each hold resume once.
std::function<void()> InboundQueue::takeResumeLocked() {
    if (!resume_ || control_.live + bulk_.live > limits_.maxFrames)
        return {};
    BLOG_INFO(log(), "cola de entrada bajo su límite: se lee de nuevo");
    return std::exchange(resume_, {});
}

// Callers leave sink empty when they took no batch. As no lock is held here, batches taken by two
// threads can reach the sink in either order; the frames' seq still tells which is newer.
void InboundQueue::handOut(std::vector<FrameBatch> batches, Sink sink) {
    if (!sink)
        return;
    for (auto& batch : batches)
        sink(std::move(batch));
}

// waitingSuperseded_ maps a key to the position of its newest bulk frame. A position counts the
// slots ever queued in the lane, so it stays valid while the front is popped: with base 100,
// position 103 is index 3, and 99 has already left.
void InboundQueue::dropSupersededLocked(const Frame& frame, std::uint64_t position) {
    auto key = supersedeKey(frame.view());
    if (!key)
        return;
    auto [it, added] = waitingSuperseded_.try_emplace(std::move(*key), position);
    if (added)
        return;
    const std::uint64_t older = it->second;
    it->second = position;
    if (older < bulk_.base)
        return;  // already handed out
    Slot& slot = bulk_.queued[static_cast<std::size_t>(older - bulk_.base)];
    if (slot.dropped)
        return;
    BLOG_DEBUG(log(), "mensaje {} reemplazado por {} en la cola de entrada: descartado", slot.frame.seq, frame.seq);
    // The kind is read before the bytes are reset below, since the key comes from them.
    if (refillKey(slot.frame.view()))
        ++droppedBooks_;
    else
        ++droppedStatistics_;
    // The slot itself stays in the deque, because erasing it would shift the positions of those
    // behind it. Its bytes are freed now, and live no longer counts it.
    slot.dropped = true;
    slot.frame.bytes.reset();
    --bulk_.live;
}

// Full batches leave as long as there are credits. A short one also needs a wanted flush and fewer
// than shortBelowInFlight batches out; otherwise its frames wait and can fill a larger batch.
std::vector<FrameBatch> InboundQueue::takeBatchesLocked() {
    std::vector<FrameBatch> out;
    while (!closed_ && inFlight_ < limits_.maxInFlight) {
        const std::size_t live = control_.live + bulk_.live;
        const bool shortLeaves = flushWanted_ && inFlight_ < limits_.shortBelowInFlight;
        if (live == 0 || (live < limits_.maxBatch && !shortLeaves))
            break;
        if (live < limits_.maxBatch && limits_.spreadShort > 1) {
            // A short remainder while the actors keep up: in a few pieces, which several actors
            // take at once, so the last frame of a burst does not wait behind all the others.
            const std::size_t pieces = std::clamp<std::size_t>(
                live / limits_.spreadMin, 1, std::min(limits_.spreadShort, limits_.maxInFlight - inFlight_));
            // Rounded up, so that the pieces cover all the frames: 100 live with spreadMin 30,
            // spreadShort 4 and enough credits make 3 pieces of at most 34, leaving as 34, 34 and
            // 32.
            const std::size_t piece = (live + pieces - 1) / pieces;
            while (control_.live + bulk_.live > 0 && inFlight_ < limits_.maxInFlight)
                out.push_back(takeBatchLocked(piece));
            break;
        }
        out.push_back(takeBatchLocked(limits_.maxBatch));
    }
    if (control_.live + bulk_.live == 0)
        flushWanted_ = false;
    // noteMarks reads this without mutex_, so it is only a hint: a push may still see the previous
    // value.
    behind_.store(inFlight_ >= limits_.maxInFlight, std::memory_order_relaxed);
    // Dropping ends below half the limit, not just under it, so the state does not flip with each
    // batch: with maxFrames 1000 it starts at 1000 and ends at 499.
    if (full_ && control_.live + bulk_.live < limits_.maxFrames / 2) {
        full_ = false;
        // The positions go stale while the queue is not full, since new frames are not entered;
        // the scan in queueLocked fills the map afresh next time.
        waitingSuperseded_.clear();
        BLOG_WARN(log(),
                  "cola de entrada de nuevo bajo su límite: {} libros y {} estadísticas reemplazados descartados en "
                  "total",
                  droppedBooks_, droppedStatistics_);
    }
    return out;
}

// Empties the control lane before the bulk lane, so control frames overtake bulk ones read
// earlier, while each lane keeps its own order. Callers make sure that something is live, so the
// batch is not empty.
FrameBatch InboundQueue::takeBatchLocked(std::size_t most) {
    FrameBatch batch;
    batch.frames.reserve(std::min(most, control_.live + bulk_.live));
    for (Lane* lane : {&control_, &bulk_}) {
        while (!lane->queued.empty() && batch.frames.size() < most) {
            Slot& slot = lane->queued.front();
            if (!slot.dropped) {
                batch.frames.push_back(std::move(slot.frame));
                --lane->live;
            }
            // Dropped slots are popped too, without counting towards the batch. base moves with
            // each pop, or the positions in waitingSuperseded_ would point at the wrong slots.
            lane->queued.pop_front();
            ++lane->base;
        }
    }
    batch.marks = marks_;
    ++inFlight_;
    ++batchesOut_;
    framesOut_ += batch.frames.size();
    // The credit returns when the last holder of the batch's messages lets go of it.
    std::weak_ptr<InboundQueue> self = weak_from_this();
    // A shared_ptr made with a deleter runs it even for a null pointer, so the credit needs no
    // object, but it tests as false. The weak reference lets a batch outlive the queue.
    batch.credit = std::shared_ptr<void>(nullptr, [self](void*) {
        if (auto queue = self.lock())
            queue->release();
    });
    return batch;
}

// After this, pushes and flushes return at once and no batch leaves, though credits still out are
// counted back. The sink and the queued frames move into locals declared outside the lock's scope,
// so they are destroyed after mutex_ is released.
void InboundQueue::close() {
    Sink gone;
    std::deque<Slot> control;
    std::deque<Slot> bulk;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        gone = std::move(sink_);
        control.swap(control_.queued);
        bulk.swap(bulk_.queued);
        control_.live = 0;
        bulk_.live = 0;
        waitingSuperseded_.clear();
        resume_ = {};
    }
}

// Counts neither dropped slots nor frames already handed out.
std::size_t InboundQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return control_.live + bulk_.live;
}

std::size_t InboundQueue::inFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

std::uint64_t InboundQueue::droppedRefills() const {
    std::lock_guard lock(mutex_);
    return droppedBooks_;
}

std::uint64_t InboundQueue::droppedStatistics() const {
    std::lock_guard lock(mutex_);
    return droppedStatistics_;
}

// Adds both counters under one lock, so the sum is of a single moment.
std::uint64_t InboundQueue::droppedUndecoded() const {
    std::lock_guard lock(mutex_);
    return droppedBooks_ + droppedStatistics_;
}

std::uint64_t InboundQueue::readerHolds() const {
    std::lock_guard lock(mutex_);
    return holds_;
}

std::uint64_t InboundQueue::batchesOut() const {
    std::lock_guard lock(mutex_);
    return batchesOut_;
}

std::uint64_t InboundQueue::framesOut() const {
    std::lock_guard lock(mutex_);
    return framesOut_;
}

// Read from the marks that the batches carry, and not included in droppedUndecoded.
std::uint64_t InboundQueue::skippedUndecoded() const { return marks_->skippedUndecoded(); }

std::uint64_t InboundQueue::skippedUnapplied() const { return marks_->skippedUnapplied(); }
