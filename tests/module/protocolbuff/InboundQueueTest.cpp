#include "module/protocolbuff/tcp/InboundQueue.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/WriteQueue.h"

#include "marketdata.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::string frameOf(const google::protobuf::Message& m) { return MessageUtilHV::serializeMessageByteBuffer(m).value(); }

std::string bookFrame(const std::string& id) {
    messages::IncrementalBook book;
    // Levels before the id on the wire: the key is read past them.
    auto* level = book.add_asks();
    level->set_price(101.5);
    level->set_size(300);
    book.add_bids()->set_price(100.5);
    book.set_id(id);
    book.set_symbol("SQM-B");
    return frameOf(book);
}

std::string tradeFrame(const std::string& id = "t1") {
    messages::Trade trade;
    trade.set_idgenerico(id);
    return frameOf(trade);
}

// A statistic of the symbol's book, with its candle stamped at `candle` seconds.
std::string statisticFrame(const std::string& symbol, std::int64_t candle, double last,
                           messages::SettlType settl = messages::T2) {
    messages::Statistic statistic;
    statistic.set_last(last);
    statistic.set_symbol(symbol);
    statistic.set_settltype(settl);
    statistic.set_securityexchange(messages::BCS);
    auto* ohlcv = statistic.mutable_ohlcv();
    ohlcv->set_close(last);
    ohlcv->mutable_t()->set_seconds(candle);
    statistic.set_bidpx(last - 1);
    return frameOf(statistic);
}

std::string orderFrame() {
    messages::Order order;
    order.set_id("o1");
    return frameOf(order);
}

std::string connectFrame() {
    messages::Connect connect;
    connect.set_username("ana");
    return frameOf(connect);
}

Frame frame(std::uint64_t seq, std::string bytes) { return Frame{seq, std::make_shared<const std::string>(bytes)}; }

// Keeps every batch handed out (and so its credit) until the test lets it go.
struct Collected {
    std::vector<FrameBatch> batches;

    // Lets go of one batch, so its credit returns (and the next batch may land here).
    void release(std::size_t batch) {
        FrameBatch gone = std::move(batches.at(batch));
        batches.erase(batches.begin() + static_cast<std::ptrdiff_t>(batch));
    }
    void releaseAll() {
        std::vector<FrameBatch> gone;
        gone.swap(batches);
    }

    std::vector<std::uint64_t> seqs(std::size_t batch) const {
        std::vector<std::uint64_t> out;
        for (const auto& f : batches.at(batch).frames)
            out.push_back(f.seq);
        return out;
    }
};

std::shared_ptr<InboundQueue> queueInto(Collected& into, InboundQueue::Limits limits) {
    return InboundQueue::create([&into](FrameBatch&& b) { into.batches.push_back(std::move(b)); }, limits);
}

TEST(InboundQueueTest, FramesTellTheirLaneAndBooksTheirInstrumentWithoutDecoding) {
    struct Case {
        const char* what;
        std::string bytes;
        bool bulk;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases{
        {"incremental book", bookFrame("SQM-BBCST2CS"), true, "SQM-BBCST2CS"},
        {"trade", tradeFrame(), true, std::nullopt},
        {"execution report", orderFrame(), false, std::nullopt},
        {"connect", connectFrame(), false, std::nullopt},
        {"empty frame", std::string(), false, std::nullopt},
        {"unknown topic", std::string("\x7e\x08\x01", 3), false, std::nullopt},
        // A book whose id field's length runs past the end of the frame.
        {"truncated book", std::string("\x20\x22\x7f\x41", 4), true, std::nullopt},
        // Read as the decoder reads it: of an id given twice the last counts, an id of the wrong
        // wire type is no id, and bytes that stop mid-field name nothing.
        {"id given twice", std::string("\x20\x22\x01\x41\x22\x01\x42", 7), true, "B"},
        {"id as a number", std::string("\x20\x20\x41", 3), true, std::nullopt},
        {"cut after its id", std::string("\x20\x22\x01\x41\x3a\x05\x41", 7), true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InboundQueue::isBulk(c.bytes), c.bulk);
        EXPECT_EQ(laneOf(c.bytes) == FrameLane::Bulk, c.bulk);
        const auto key = InboundQueue::refillKey(c.bytes);
        EXPECT_EQ(key ? std::optional<std::string>(std::string(*key)) : std::nullopt, c.key);
    }
}

// The reader notes every refill and statistic as it queues it; a frame is overtaken once a newer
// one of its instrument (and, for a statistic, of its candle) was read, whichever batch either
// leaves in. The first of each run is kept, so is every frame of a run that has ended (asked
// here after all were read), and nothing else is ever overtaken.
TEST(InboundQueueTest, AFrameReadLaterOvertakesOnlyTheOlderRefillsAndStatisticsOfItsRun) {
    struct Case {
        std::string bytes;
        bool overtaken;
    };
    const std::vector<Case> cases{
        /* 1 */ {bookFrame("A"), false},  // the first of its book
        /* 2 */ {tradeFrame("t1"), false},
        /* 3 */ {bookFrame("A"), true},
        /* 4 */ {statisticFrame("SQM-B", 600, 10), false},  // the first of its candle
        /* 5 */ {statisticFrame("SQM-B", 600, 11), false},  // overtaken by 9, but that run has ended
        /* 6 */ {tradeFrame("t1"), false},                  // the same trade again: every trade stays
        /* 7 */ {bookFrame("A"), true},
        /* 8 */ {statisticFrame("SQM-B", 600, 12, messages::CASH), false},  // another book
        /* 9 */ {statisticFrame("SQM-B", 600, 12), false},                  // its candle's last
        /* 10 */ {statisticFrame("SQM-B", 660, 13), false},                 // a new candle's first
        /* 11 */ {statisticFrame("SQM-B", 660, 14), true},
        /* 12 */ {orderFrame(), false},
        /* 13 */ {bookFrame("B"), false},
        /* 14 */ {bookFrame("A"), false},  // the newest
        /* 15 */ {statisticFrame("SQM-B", 660, 15), false},
        /* 16 */ {bookFrame("A").substr(0, 5), false},  // its id cut off: no key, no mark
    };
    Collected out;
    auto queue = queueInto(out, {.maxFrames = 1000, .maxBatch = 3, .maxInFlight = 100, .shortBelowInFlight = 100});
    for (std::size_t i = 0; i < cases.size(); ++i)
        queue->push(frame(i + 1, cases[i].bytes));
    queue->flush();
    std::size_t seen = 0;
    for (const auto& batch : out.batches) {
        ASSERT_NE(batch.marks, nullptr);
        for (const auto& f : batch.frames) {
            SCOPED_TRACE(f.seq);
            EXPECT_EQ(batch.marks->overtaken(f.mark, f.seq), cases.at(f.seq - 1).overtaken);
            ++seen;
        }
    }
    EXPECT_EQ(seen, cases.size());
    EXPECT_GT(out.batches.size(), 4u);
    // Not full: nothing left the queue undecoded.
    EXPECT_EQ(queue->droppedUndecoded(), 0u);
}

// Noting only while the actors are behind (as the terminal's link does): frames read while a
// credit is left carry no mark and are never overtaken; once every credit is out the frames read
// are noted and the older of a run is overtaken by the newer; when credits come back noting stops.
TEST(InboundQueueTest, ReadingOnlyNotesWhileEveryCreditIsOut) {
    Collected out;
    auto queue = queueInto(out, {.maxFrames = 1000, .maxBatch = 2, .maxInFlight = 2, .noteOnlyBehind = true});
    for (std::uint64_t s = 1; s <= 4; ++s)  // two batches: both credits out
        queue->push(frame(s, bookFrame("A")));
    ASSERT_EQ(out.batches.size(), 2u);
    for (const auto& batch : out.batches)
        for (const auto& f : batch.frames)
            EXPECT_EQ(f.mark, SupersedeMarks::kNone) << f.seq;
    for (std::uint64_t s = 5; s <= 7; ++s)  // read while the actors are behind
        queue->push(frame(s, bookFrame("A")));
    EXPECT_EQ(queue->waiting(), 3u);
    out.releaseAll();  // the actors catch up: 5 and 6 leave, 7 waits
    queue->flush();
    std::map<std::uint64_t, bool> overtaken;
    for (const auto& batch : out.batches)
        for (const auto& f : batch.frames)
            overtaken[f.seq] = batch.marks->overtaken(f.mark, f.seq);
    EXPECT_EQ(overtaken, (std::map<std::uint64_t, bool>{{5, false}, {6, true}, {7, false}}));
    out.releaseAll();
    queue->push(frame(8, bookFrame("A")));  // a credit is left again: not noted
    queue->flush();
    ASSERT_EQ(out.batches.size(), 1u);
    EXPECT_EQ(out.batches[0].frames.at(0).mark, SupersedeMarks::kNone);
}

TEST(InboundQueueTest, ABurstLeavesAsOneBatchWithControlMessagesFirstAndCreditsBoundWhatIsOut) {
    Collected out;
    auto queue = queueInto(out, {.maxFrames = 1000, .maxBatch = 4, .maxInFlight = 2});

    // Below a full batch nothing leaves until the reader catches up.
    queue->push(frame(1, bookFrame("A")));
    queue->push(frame(2, tradeFrame()));
    queue->push(frame(3, orderFrame()));
    EXPECT_TRUE(out.batches.empty());
    queue->flush();
    ASSERT_EQ(out.batches.size(), 1u);
    EXPECT_EQ(out.seqs(0), (std::vector<std::uint64_t>{3, 1, 2}));

    // A full batch leaves at once; with both credits out the rest waits, even on a flush.
    for (std::uint64_t s = 4; s <= 12; ++s)
        queue->push(frame(s, bookFrame("A")));
    queue->flush();
    ASSERT_EQ(out.batches.size(), 2u);
    EXPECT_EQ(out.seqs(1), (std::vector<std::uint64_t>{4, 5, 6, 7}));
    EXPECT_EQ(queue->inFlight(), 2u);
    EXPECT_EQ(queue->waiting(), 5u);

    // A credit coming back sends what waits; the flush asked for the short remainder too.
    out.release(0);
    ASSERT_EQ(out.batches.size(), 2u);
    EXPECT_EQ(out.seqs(1), (std::vector<std::uint64_t>{8, 9, 10, 11}));
    out.release(0);
    ASSERT_EQ(out.batches.size(), 2u);
    EXPECT_EQ(out.seqs(1), (std::vector<std::uint64_t>{12}));
    EXPECT_EQ(queue->waiting(), 0u);
    EXPECT_EQ(queue->droppedRefills(), 0u);  // not full: nothing superseded is dropped
}

TEST(InboundQueueTest, WhileTheActorsAreBehindWhatTheReaderGetsGathersIntoFullerBatches) {
    Collected out;
    auto queue = queueInto(out, {.maxFrames = 1000, .maxBatch = 4, .maxInFlight = 3, .shortBelowInFlight = 2});
    std::uint64_t seq = 0;
    auto read = [&](int frames) {
        for (int i = 0; i < frames; ++i)
            queue->push(frame(++seq, tradeFrame()));
        queue->flush();
    };
    read(1);  // nothing out: a lone frame leaves at once
    read(1);  // one out: still short enough
    ASSERT_EQ(out.batches.size(), 2u);
    read(1);  // two out: the short ones wait and gather, a full one still goes
    read(2);
    EXPECT_EQ(out.batches.size(), 2u);
    read(2);
    ASSERT_EQ(out.batches.size(), 3u);
    EXPECT_EQ(out.seqs(2), (std::vector<std::uint64_t>{3, 4, 5, 6}));
    EXPECT_EQ(queue->waiting(), 1u);
    // Credits coming back send the remainder the flush asked for, without a new read.
    out.release(0);
    EXPECT_EQ(out.batches.size(), 2u);  // still two out
    out.release(0);
    ASSERT_EQ(out.batches.size(), 2u);
    EXPECT_EQ(out.seqs(1), (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(queue->waiting(), 0u);
}

TEST(InboundQueueTest, AShortRemainderLeavesInSeveralBatchesWhileTheActorsKeepUp) {
    struct Case {
        std::size_t waiting;
        std::vector<std::size_t> batches;
    };
    // Up to three pieces of at least eight frames; a full batch leaves whole.
    const std::vector<Case> cases{{40, {14, 14, 12}}, {10, {10}}, {20, {10, 10}}, {64, {64}}, {3, {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        Collected out;
        auto queue =
            queueInto(out, {.maxFrames = 1000, .maxBatch = 64, .maxInFlight = 8, .spreadShort = 3, .spreadMin = 8});
        for (std::uint64_t s = 1; s <= c.waiting; ++s)
            queue->push(frame(s, tradeFrame()));
        queue->flush();
        std::vector<std::size_t> sizes;
        std::vector<std::uint64_t> order, expected;
        for (std::size_t b = 0; b < out.batches.size(); ++b) {
            sizes.push_back(out.batches[b].frames.size());
            for (auto seq : out.seqs(b))
                order.push_back(seq);
        }
        for (std::uint64_t s = 1; s <= c.waiting; ++s)
            expected.push_back(s);
        EXPECT_EQ(sizes, c.batches);
        EXPECT_EQ(order, expected);
    }
}

TEST(InboundQueueTest, WhenFullOnlyBooksSupersededByANewerOneOfTheSameInstrumentAreDropped) {
    Collected out;
    auto queue = queueInto(out, {.maxFrames = 4, .maxBatch = 100, .maxInFlight = 1});
    queue->push(frame(1, orderFrame()));
    queue->flush();  // takes the only credit: everything below waits
    ASSERT_EQ(out.batches.size(), 1u);

    queue->push(frame(2, bookFrame("A")));
    queue->push(frame(3, bookFrame("B")));
    queue->push(frame(4, tradeFrame()));
    EXPECT_EQ(queue->droppedRefills(), 0u);  // below the bound nothing goes
    queue->push(frame(5, bookFrame("A")));   // fills the queue: 2 is superseded
    EXPECT_EQ(queue->droppedRefills(), 1u);
    queue->push(frame(6, bookFrame("A")));  // supersedes 5
    queue->push(frame(7, tradeFrame()));    // trades are never dropped
    queue->push(frame(8, connectFrame()));  // nor control messages
    queue->push(frame(9, bookFrame("B")));  // supersedes 3
    EXPECT_EQ(queue->droppedRefills(), 3u);

    queue->flush();
    out.releaseAll();  // the credit returns
    ASSERT_EQ(out.batches.size(), 1u);
    EXPECT_EQ(out.seqs(0), (std::vector<std::uint64_t>{8, 4, 6, 7, 9}));
}

TEST(InboundQueueTest, StatisticsSupersedeOnlyTheirInstrumentsCandleAndTradesNothing) {
    const std::string base = statisticFrame("SQM-B", 600, 10);
    struct Case {
        const char* what;
        std::string bytes;
        bool same;  // supersedes `base`
    };
    const std::vector<Case> cases{
        {"same instrument and candle, other values", statisticFrame("SQM-B", 600, 11), true},
        {"next candle", statisticFrame("SQM-B", 660, 10), false},
        {"other symbol", statisticFrame("SQM-A", 600, 10), false},
        {"other settlement", statisticFrame("SQM-B", 600, 10, messages::CASH), false},
        {"book of the same symbol", bookFrame("SQM-B"), false},
    };
    const auto key = InboundQueue::supersedeKey(base);
    ASSERT_TRUE(key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto other = InboundQueue::supersedeKey(c.bytes);
        ASSERT_TRUE(other);
        EXPECT_EQ(*other == *key, c.same);
    }
    // Nothing replaces a trade or a control message; a cut statistic keeps its frame.
    EXPECT_FALSE(InboundQueue::supersedeKey(tradeFrame()));
    EXPECT_FALSE(InboundQueue::supersedeKey(orderFrame()));
    EXPECT_FALSE(InboundQueue::supersedeKey(base.substr(0, base.size() - 1)));
}

// A flood of every kind against slow actors: the queue never holds more than its bound, the
// reader waits at it, and what leaves is every trade and execution report in order, and of the
// books and statistics at least the newest of each instrument (and candle).
TEST(InboundQueueTest, AFloodOfEveryKindStaysBoundedAndLosesNothingThatIsNotSuperseded) {
    const InboundQueue::Limits limits{
        .maxFrames = 24, .maxBatch = 8, .maxInFlight = 2, .shortBelowInFlight = 2, .holdReaderAt = 40};
    Collected out;
    auto queue = queueInto(out, limits);

    struct Sent {
        char kind;  // b)ook, s)tatistic, t)rade, o)rder
        std::string key;
    };
    std::map<std::uint64_t, Sent> sent;
    std::vector<std::string> frames;
    // Three instruments; the candle moves on every 90 frames; one trade and one order in four.
    const char* symbols[] = {"A", "B", "C"};
    for (int i = 0; i < 600; ++i) {
        const std::string symbol = symbols[i % 3];
        const std::int64_t candle = 60 * (i / 90);
        switch (i % 4) {
        case 0:
            frames.push_back(bookFrame(symbol));
            sent[frames.size()] = {'b', symbol};
            break;
        case 1:
            frames.push_back(statisticFrame(symbol, candle, i));
            sent[frames.size()] = {'s', symbol + "@" + std::to_string(candle)};
            break;
        case 2:
            frames.push_back(tradeFrame("t" + std::to_string(i)));
            sent[frames.size()] = {'t', ""};
            break;
        default:
            frames.push_back(i % 8 == 3 ? orderFrame() : connectFrame());
            sent[frames.size()] = {'o', ""};
            break;
        }
    }

    // The reader pushes until held; the actors take one batch back per turn.
    bool held = false;
    int resumes = 0;
    std::size_t most = 0;
    std::vector<std::uint64_t> delivered;
    std::size_t next = 0;
    while (next < frames.size() || !out.batches.empty()) {
        while (!held && next < frames.size()) {
            ++next;
            queue->push(frame(next, frames[next - 1]));
            most = std::max(most, queue->waiting());
            held = queue->holdReader([&] {
                held = false;
                ++resumes;
            });
        }
        if (next == frames.size())
            queue->flush();
        if (!out.batches.empty()) {
            for (auto seq : out.seqs(0))
                delivered.push_back(seq);
            out.release(0);
        }
    }
    EXPECT_EQ(queue->waiting(), 0u);
    EXPECT_LE(most, limits.holdReaderAt);
    EXPECT_GT(queue->readerHolds(), 0u);
    EXPECT_EQ(resumes, static_cast<int>(queue->readerHolds()));

    // Trades and control messages: each once, in arrival order within its kind.
    std::vector<std::uint64_t> trades, controls, expectedTrades, expectedControls;
    for (const auto& [seq, what] : sent) {
        if (what.kind == 't')
            expectedTrades.push_back(seq);
        if (what.kind == 'o')
            expectedControls.push_back(seq);
    }
    std::set<std::uint64_t> got;
    for (auto seq : delivered) {
        EXPECT_TRUE(got.insert(seq).second) << seq;
        const char kind = sent.at(seq).kind;
        if (kind == 't')
            trades.push_back(seq);
        if (kind == 'o')
            controls.push_back(seq);
    }
    EXPECT_EQ(trades, expectedTrades);
    EXPECT_EQ(controls, expectedControls);

    // Books and statistics: some were superseded, never the last of a key, and every frame is
    // either delivered or counted dropped.
    EXPECT_GT(queue->droppedRefills(), 0u);
    EXPECT_GT(queue->droppedStatistics(), 0u);
    EXPECT_EQ(delivered.size() + queue->droppedUndecoded(), frames.size());
    std::map<std::pair<char, std::string>, std::uint64_t> newest;
    for (const auto& [seq, what] : sent)
        if (what.kind == 'b' || what.kind == 's')
            newest[{what.kind, what.key}] = seq;
    for (const auto& [key, seq] : newest)
        EXPECT_TRUE(got.count(seq)) << key.first << " " << key.second;
}

// A read handed over in one push leaves in the same batches, with the same drops, as its frames
// pushed one by one: full batches as they fill, control first, superseded books dropped.
TEST(InboundQueueTest, AReadPushedAtOnceLeavesAsItsFramesOneByOne) {
    const std::vector<std::vector<std::string>> reads = {
        {orderFrame()},
        {bookFrame("A"), bookFrame("B"), tradeFrame(), bookFrame("A"), connectFrame(), bookFrame("A")},
        {tradeFrame(), bookFrame("B"), bookFrame("A"), bookFrame("B"), orderFrame(), bookFrame("C"), tradeFrame(),
         bookFrame("C"), bookFrame("A")},
        {bookFrame("B")},
    };
    for (std::size_t maxFrames : {std::size_t{6}, std::size_t{100}}) {
        SCOPED_TRACE(maxFrames);
        const InboundQueue::Limits limits{.maxFrames = maxFrames, .maxBatch = 4, .maxInFlight = 2};
        Collected single, whole;
        auto one = queueInto(single, limits);
        auto all = queueInto(whole, limits);
        std::uint64_t seq = 0;
        for (const auto& read : reads) {
            std::vector<Frame> frames;
            for (const auto& bytes : read) {
                ++seq;
                one->push(frame(seq, bytes));
                frames.push_back(frame(seq, bytes));
            }
            all->push(std::move(frames));
            one->flush();
            all->flush();
            ASSERT_EQ(single.batches.size(), whole.batches.size());
            for (std::size_t b = 0; b < single.batches.size(); ++b)
                EXPECT_EQ(single.seqs(b), whole.seqs(b)) << b;
            EXPECT_EQ(one->droppedRefills(), all->droppedRefills());
            // The first batch out comes back before the next read.
            if (!single.batches.empty()) {
                single.release(0);
                whole.release(0);
            }
        }
        EXPECT_GT(all->framesOut(), 0u);
        EXPECT_EQ(one->framesOut(), all->framesOut());
    }
}

TEST(InboundQueueTest, AClosedQueueHandsOutNothingAndLateCreditsAreHarmless) {
    Collected out;
    auto queue = queueInto(out, {.maxFrames = 10, .maxBatch = 2, .maxInFlight = 1});
    queue->push(frame(1, orderFrame()));
    queue->push(frame(2, orderFrame()));
    queue->push(frame(3, orderFrame()));
    ASSERT_EQ(out.batches.size(), 1u);
    queue->close();
    EXPECT_EQ(queue->waiting(), 0u);
    queue->push(frame(4, orderFrame()));
    queue->flush();
    std::vector<FrameBatch> late;
    late.swap(out.batches);
    queue.reset();
    late.clear();  // credits outliving their queue
    EXPECT_TRUE(out.batches.empty());
}

TEST(WriteQueueTest, TheFrameBeingWrittenStaysOwnedAndControlFramesOvertakeBulkOnes) {
    WriteQueue<std::shared_ptr<const std::string>> queue;
    auto first = std::make_shared<const std::string>("bulk 1");
    std::weak_ptr<const std::string> writing = first;
    EXPECT_TRUE(queue.push(std::move(first), FrameLane::Bulk));
    EXPECT_FALSE(queue.push(std::make_shared<const std::string>("bulk 2"), FrameLane::Bulk));
    EXPECT_FALSE(queue.push(std::make_shared<const std::string>("control 1"), FrameLane::Control));
    EXPECT_FALSE(queue.push(std::make_shared<const std::string>("control 2"), FrameLane::Control));

    // The connection drops while the first write is out: its buffer lives on.
    queue.clear();
    ASSERT_FALSE(writing.expired());
    EXPECT_EQ(*queue.current(), "bulk 1");
    EXPECT_FALSE(queue.complete());
    EXPECT_TRUE(writing.expired());

    std::vector<std::string> order;
    queue.push(std::make_shared<const std::string>("bulk A"), FrameLane::Bulk);
    queue.push(std::make_shared<const std::string>("bulk B"), FrameLane::Bulk);
    queue.push(std::make_shared<const std::string>("control A"), FrameLane::Control);
    queue.push(std::make_shared<const std::string>("control B"), FrameLane::Control);
    do
        order.push_back(*queue.current());
    while (queue.complete());
    EXPECT_EQ(order, (std::vector<std::string>{"bulk A", "control A", "control B", "bulk B"}));
    EXPECT_FALSE(queue.writing());
}

}  // namespace
