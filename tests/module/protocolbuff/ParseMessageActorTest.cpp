/*
 * Runs the pool of parse actors against a real actor system and checks what reaches the client
 * actor. Frames go in singly or as a FrameBatch, a routee decodes them, and a collector actor
 * stores the resulting DecodedMessage values in a shared Received object that the test thread
 * waits on. The tests cover delivery and order, bad input and throwing decoders, which arena each
 * message lives on, refills passed on undecoded, and skipping of overtaken frames. Tests that
 * count log lines first drop their actor handles and destroy the system, so that logging has
 * finished.
 */
#include "module/protocolbuff/tcp/ParseMessageActor.h"

#include "module/protocolbuff/tcp/HeldRefill.h"
#include "module/protocolbuff/tcp/InboundQueue.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"

#include "CodecTestSupport.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "marketdata.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/all.hpp>
#include <caf/scoped_actor.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

using codectest::LogCapture;
using codectest::Received;

namespace {

// The bytes sit behind a shared pointer to const, so copying a Frame shares them. The two tests
// that check memory lifetimes depend on this kind of ownership.
Frame frameOf(std::uint64_t seq, std::string bytes) {
    return Frame{seq, std::make_shared<const std::string>(std::move(bytes))};
}

Frame frameOf(std::uint64_t seq, const google::protobuf::Message& m) {
    return frameOf(seq, *MessageUtilHV::serializeMessageByteBuffer(m));
}

// The content depends only on n, so a test can rebuild the expected trade from a sequence number.
// For n = 7 the id is T7, the price 42007 and the quantity 107.
messages::Trade trade(int n) {
    messages::Trade t;
    t.set_id("T" + std::to_string(n));
    t.set_symbol("SQM-B");
    t.set_price(42000.0 + n);
    t.set_qty(100 + n);
    return t;
}

// One actor system per test; the pool and the collector end before it does.
class ParseMessageActorTest : public ::testing::Test {
protected:
    // Attached before any actor runs, detached after the system ends.
    LogCapture log{{MessageUtilHV::kLoggerName, ParseMessageActor::kLoggerName}};
    // Declared before the system, which refers to it for its whole life; members are destroyed in
    // reverse order, so the config goes last of the two.
    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    std::shared_ptr<Received> received = std::make_shared<Received>();
    // The collector shares ownership of received, so results stay readable after the actor has
    // ended.
    caf::actor client = system->spawn(codectest::collector, received);

    // The exit message and the dropped handle come before the reset because destroying an actor
    // system waits for its actors to finish; a client still running would block it.
    void TearDown() override {
        caf::anon_send_exit(client, caf::exit_reason::user_shutdown);
        client = caf::actor();
        system.reset();
    }

    // Asks the CAF pool itself for its current workers and blocks until the answer comes. An error
    // yields 0, which no test expects, so a dead pool fails the comparison.
    std::size_t workerCount(const caf::actor& pool) {
        caf::scoped_actor self{*system};
        std::size_t n = 0;
        self->request(pool, caf::infinite, caf::sys_atom::value, caf::get_atom::value)
            .receive([&](const std::vector<caf::actor>& workers) { n = workers.size(); },
                     [&](const caf::error&) { n = 0; });
        return n;
    }
};

}  // namespace

TEST_F(ParseMessageActorTest, EveryGoodFrameArrivesOnceWithItsSequenceNumber) {
    auto pool = ParseMessageActor::createPool(*system, client);
    EXPECT_EQ(workerCount(pool), ParseMessageActor::kRoutees);

    std::map<std::uint64_t, messages::Trade> sent;
    for (std::uint64_t seq = 1; seq <= 200; ++seq) {
        sent[seq] = trade(static_cast<int>(seq));
        caf::anon_send(pool, frameOf(seq, sent[seq]));
    }
    messages::Ping ping;
    ping.set_id("p");
    caf::anon_send(pool, frameOf(201, ping));

    ASSERT_TRUE(received->waitFor(201));
    auto got = received->decoded();
    ASSERT_EQ(got.size(), 201u);
    // The pool tells results to the client anonymously; none of the 201 messages carries a sender.
    EXPECT_EQ(received->withSender(), 0u);
    std::map<std::uint64_t, DecodedMessage> bySeq;
    // emplace reports false when the sequence number is already in the map, which is how a second
    // delivery shows.
    for (const auto& m : got)
        EXPECT_TRUE(bySeq.emplace(m.seq, m).second) << "sequence " << m.seq << " told twice";
    for (const auto& [seq, t] : sent) {
        SCOPED_TRACE(seq);
        // Has to stop the test before the lookups below, because operator[] on a missing key would
        // insert an empty DecodedMessage.
        ASSERT_EQ(bySeq.count(seq), 1u);
        const auto* decoded = bySeq[seq].as<messages::Trade>();
        ASSERT_NE(decoded, nullptr);
        EXPECT_TRUE(MessageUtils::equals(*decoded, t));
        // Asking for the wrong type gives null rather than a reinterpreted message.
        EXPECT_EQ(bySeq[seq].as<messages::Ping>(), nullptr);
    }
    ASSERT_NE(bySeq[201].as<messages::Ping>(), nullptr);
    EXPECT_EQ(bySeq[201].as<messages::Ping>()->id(), "p");
    ParseMessageActor::stopPool(pool);
}

TEST_F(ParseMessageActorTest, MalformedFramesAndOtherMessagesAreDroppedAndThePoolKeepsWorking) {
    auto pool = ParseMessageActor::createPool(*system, client);
    // Six bytes of a serialized trade: the leading byte that selects the message type and five
    // bytes of a body that then breaks off.
    const std::string cut = frameOf(0, trade(1)).bytes->substr(0, 6);
    const std::string kinds[] = {std::string(), std::string(1, '\x29'), std::string(1, '\xFF'),
                                 std::string("\x16\x0a\x01x", 4), cut};
    // 100 bad frames (one with no bytes at all) and 20 messages of other types, then one good
    // frame per routee: round robin puts each good frame behind its routee's garbage, so once
    // all good frames are in, every earlier message has been handled.
    caf::anon_send(pool, Frame{1, nullptr});
    // Gives sequence numbers 2 to 100 and cycles through the five kinds. Good frames start at
    // 1000, so the number alone tells later whether a bad one got through.
    for (std::uint64_t i = 1; i < 100; ++i)
        caf::anon_send(pool, frameOf(i + 1, kinds[i % std::size(kinds)]));
    // Alternates a string and an int, ten of each, so the routees meet two types that are not
    // frames.
    for (int i = 0; i < 20; ++i) {
        if (i % 2)
            caf::anon_send(pool, std::string("no soy un frame"));
        else
            caf::anon_send(pool, i);
    }
    for (std::uint64_t seq = 1000; seq < 1020; ++seq)
        caf::anon_send(pool, frameOf(seq, trade(static_cast<int>(seq))));

    ASSERT_TRUE(received->waitFor(20));
    auto got = received->decoded();
    ASSERT_EQ(got.size(), 20u);
    for (const auto& m : got) {
        EXPECT_GE(m.seq, 1000u);
        EXPECT_NE(m.as<messages::Trade>(), nullptr);
    }
    EXPECT_EQ(workerCount(pool), ParseMessageActor::kRoutees);
    ParseMessageActor::stopPool(pool);
    pool = caf::actor();
    client = caf::actor();
    system.reset();  // every log line is written
    // One line for each bad frame: the one without bytes plus the 99 from the loop. That leaves
    // none for the 20 messages of other types.
    EXPECT_EQ(log.count(spdlog::level::err), 100u);
    // For i from 1 to 99, i % 5 is 0 only 19 times and each other remainder 20 times, so 20 lines
    // match one of the kinds after the first.
    EXPECT_EQ(log.count(spdlog::level::err, "Unknown topic: PreConnect"), 20u);
}

TEST_F(ParseMessageActorTest, AnExceptionWhileDecodingDoesNotEndARoutee) {
    // Stands in for the normal decoder: two marker bytes make it throw, and every other frame goes
    // to the real one. Throwing an int checks that the actor catches more than standard
    // exceptions.
    auto decoder = [](std::string_view frame) -> MessagePtr {
        if (!frame.empty() && frame[0] == '\x7E')
            throw std::runtime_error("fallo de prueba");
        if (!frame.empty() && frame[0] == '\x7D')
            throw 7;  // not even a std::exception
        return MessageUtilHV::onDeserializeMessage(frame);
    };
    auto pool = ParseMessageActor::createPool(*system, client, 4, decoder);
    // Even numbers throw the int and odd ones the runtime_error, 20 of each. Round robin over 4
    // routees gives each of them 10 failures.
    for (std::uint64_t i = 0; i < 40; ++i)
        caf::anon_send(pool, frameOf(i, std::string(1, i % 2 ? '\x7E' : '\x7D')));
    // One good frame per routee, queued behind its failures, so all four must have survived for
    // the wait below to succeed.
    for (std::uint64_t seq = 100; seq < 104; ++seq)
        caf::anon_send(pool, frameOf(seq, trade(static_cast<int>(seq))));

    ASSERT_TRUE(received->waitFor(4));
    EXPECT_EQ(received->decoded().size(), 4u);
    EXPECT_EQ(workerCount(pool), 4u);
    ParseMessageActor::stopPool(pool);
    pool = caf::actor();
    client = caf::actor();
    system.reset();
    // The text of a standard exception appears in the log, 20 times; the general message appears
    // for all 40, whichever kind was thrown.
    EXPECT_EQ(log.count(spdlog::level::err, "fallo de prueba"), 20u);
    EXPECT_EQ(log.count(spdlog::level::err, "Error al procesar el frame"), 40u);
}

TEST_F(ParseMessageActorTest, ABatchArrivesInItsOrderWithoutItsBadFramesAndOutlivesItsFrames) {
    auto pool = ParseMessageActor::createPool(*system, client, 2);
    messages::IncrementalBook book;
    book.set_id("SQM-B.BCS.T2.CS");
    for (int i = 0; i < 3; ++i) {
        auto* level = book.add_bids();
        level->set_price(100 + i);
        // Longer than the in-place buffer of common std::string implementations, so the text needs
        // storage of its own and a dangling pointer into freed memory is more likely to show.
        level->set_symbol("un simbolo de mas de quince letras");
    }
    std::vector<std::uint64_t> good;
    {
        FrameBatch batch;
        const std::string bad[] = {std::string(), std::string(1, '\x29'), frameOf(0, trade(1)).bytes->substr(0, 6)};
        for (std::uint64_t seq = 1; seq <= 30; ++seq) {
            // Every fourth frame is bad: 4, 8, ... 28, seven in all, which leaves 23 good ones.
            // The index seq % 3 makes the bad kinds rotate.
            if (seq % 4 == 0) {
                batch.frames.push_back(frameOf(seq, bad[seq % std::size(bad)]));
                continue;
            }
            batch.frames.push_back(seq % 2 ? frameOf(seq, trade(static_cast<int>(seq))) : frameOf(seq, book));
            good.push_back(seq);
        }
        // The batch is moved away and its scope ends here, so the test keeps no frame alive while
        // the results are compared.
        caf::anon_send(pool, std::move(batch));
    }
    ASSERT_TRUE(received->waitFor(good.size()));
    const auto got = received->decoded();
    ASSERT_EQ(got.size(), good.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(good[i]);
        // Compared by position, without sorting: a batch is handled as one message by one routee,
        // so its good frames must keep their order even with two routees.
        EXPECT_EQ(got[i].seq, good[i]);
        if (good[i] % 2) {
            ASSERT_NE(got[i].as<messages::Trade>(), nullptr);
            EXPECT_TRUE(MessageUtils::equals(*got[i].as<messages::Trade>(), trade(static_cast<int>(good[i]))));
        } else {
            ASSERT_NE(got[i].as<messages::IncrementalBook>(), nullptr);
            EXPECT_TRUE(MessageUtils::equals(*got[i].as<messages::IncrementalBook>(), book));
        }
    }
    ParseMessageActor::stopPool(pool);
}

// A book nobody shows keeps its last refill until a view reads it: the refill must hold no other
// message of its batch, whatever its size.
TEST_F(ParseMessageActorTest, ARefillComesOnAnArenaOfItsOwnAndHoldsNoOtherMessage) {
    auto pool = ParseMessageActor::createPool(*system, client, 1);
    // The number of levels sets the size of the message, so one helper gives both a small refill
    // and a very large one.
    const auto bookOf = [](int levels) {
        messages::IncrementalBook book;
        book.set_id("SQM-B.BCS.T2.CS");
        for (int i = 0; i < levels; ++i) {
            auto* level = book.add_asks();
            level->set_price(100 + i);
            level->set_symbol("un simbolo de mas de quince letras");
        }
        return book;
    };
    // Within the first block, and many times past it.
    const messages::IncrementalBook small = bookOf(5);
    const messages::IncrementalBook large = bookOf(400);
    {
        FrameBatch batch;
        // Trades and refills alternate, so a refill that shared the batch's arena would keep its
        // neighbouring trades alive too.
        batch.frames = {frameOf(1, trade(1)), frameOf(2, small), frameOf(3, trade(3)), frameOf(4, large),
                        frameOf(5, trade(5))};
        caf::anon_send(pool, std::move(batch));
    }
    ASSERT_TRUE(received->waitFor(5));
    // Takes the results out of the collector instead of copying them, since an extra reference
    // left there would keep the trades from expiring.
    auto got = received->takeDecoded();
    ASSERT_EQ(got.size(), 5u);
    std::vector<DecodedMessage> refills;
    std::vector<std::weak_ptr<const google::protobuf::Message>> trades;
    for (auto& m : got) {
        if (m.as<messages::Trade>() != nullptr) {
            EXPECT_FALSE(m.alone);
            // Held as weak pointers so that watching the trades does not itself keep them alive.
            trades.push_back(m.message);
        } else {
            EXPECT_TRUE(m.alone);
            refills.push_back(std::move(m));
        }
    }
    // The refills were moved out above, so this drops only the trades, the last references the
    // test holds to them.
    got.clear();
    ASSERT_EQ(refills.size(), 2u);
    // The two refills must not share an arena with each other either, or holding one would keep
    // the other's memory.
    EXPECT_NE(refills[0].message->GetArena(), refills[1].message->GetArena());
    EXPECT_TRUE(MessageUtils::equals(*refills[0].as<messages::IncrementalBook>(), small));
    EXPECT_TRUE(MessageUtils::equals(*refills[1].as<messages::IncrementalBook>(), large));
    // The trades' arena goes with the trades (once the collector lets its batch go), though
    // both refills are still held.
    const auto tradesGone = [&] {
        return std::all_of(trades.begin(), trades.end(), [](const auto& t) { return t.expired(); });
    };
    // The release happens on an actor's thread at a moment the test cannot wait on, so it polls,
    // with a limit that turns a leak into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tradesGone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(tradesGone());
    ParseMessageActor::stopPool(pool);
}

// The terminal's pool passes each refill on undecoded, with its book's id and level counts read
// from it and the frame's bytes copied out (so the read's frames can go); it decodes each
// statistic on an arena of its own and the rest on the batch's. A refill whose id cannot be read
// is decoded as before: dropped, and logged, when it does not decode.
TEST_F(ParseMessageActorTest, TheHoldingPoolPassesRefillsUndecodedAndStatisticsAlone) {
    auto pool = ParseMessageActor::createPool(*system, client, 1, ParseMessageActor::Refills::Held);
    messages::IncrementalBook book;
    book.set_id("SQM-B.BCS.T2.CS");
    for (int i = 0; i < 3; ++i)
        book.add_bids()->set_price(100 + i);
    book.add_asks()->set_price(110);
    messages::Statistic statistic;
    statistic.set_symbol("SQM-B");
    statistic.set_last(7);
    const std::string refill = *MessageUtilHV::serializeMessageByteBuffer(book);
    // Keeps the type byte of a real refill, then announces a one-byte field 1 with no byte after
    // it. Neither the id nor the whole message can be read.
    const std::string noId = refill.substr(0, 1) + std::string("\x0a\x01", 2);  // an ask cut short
    std::weak_ptr<const std::string> frameBytes;
    {
        FrameBatch batch;
        batch.frames = {frameOf(1, trade(1)), frameOf(2, refill), frameOf(3, statistic), frameOf(4, noId),
                        frameOf(5, trade(5))};
        // Watches the refill's bytes without owning them; frames[1] is sequence number 2. It has
        // to be taken before the batch is moved.
        frameBytes = batch.frames[1].bytes;
        caf::anon_send(pool, std::move(batch));
    }
    // Five frames go in and four results come out, because the unreadable refill is dropped.
    ASSERT_TRUE(received->waitFor(4));
    const auto got = received->takeDecoded();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].seq, 1u);
    ASSERT_NE(got[0].as<messages::Trade>(), nullptr);
    EXPECT_FALSE(got[0].alone);
    EXPECT_EQ(got[0].held, nullptr);

    EXPECT_EQ(got[1].seq, 2u);
    // A refill passed on undecoded has no message, only held; the trade above is the reverse case.
    EXPECT_EQ(got[1].message, nullptr);
    ASSERT_NE(got[1].held, nullptr);
    EXPECT_EQ(got[1].held->id(), "SQM-B.BCS.T2.CS");
    EXPECT_EQ(got[1].held->bids(), 3);
    EXPECT_EQ(got[1].held->asks(), 1);
    // The copy is the whole frame, leading type byte included, which is what decode() below works
    // from.
    EXPECT_EQ(got[1].held->frame(), refill);
    const auto decoded = got[1].held->decode();
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(MessageUtils::equals(*decoded, book));

    EXPECT_EQ(got[2].seq, 3u);
    ASSERT_NE(got[2].as<messages::Statistic>(), nullptr);
    EXPECT_TRUE(got[2].alone);
    EXPECT_TRUE(MessageUtils::equals(*got[2].as<messages::Statistic>(), statistic));
    EXPECT_NE(got[2].message->GetArena(), got[0].message->GetArena());
    EXPECT_EQ(got[3].seq, 5u);
    // Both trades share the batch's arena, although a held refill, a statistic and a failed frame
    // came between them.
    EXPECT_EQ(got[3].message->GetArena(), got[0].message->GetArena());
    // The held refill keeps a copy: the frame it came in is let go with its batch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!frameBytes.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(frameBytes.expired());
    ParseMessageActor::stopPool(pool);
    pool = caf::actor();
    client = caf::actor();
    system.reset();
    // The single error is the refill cut short; passing a refill on undecoded logs none.
    EXPECT_EQ(log.count(spdlog::level::err), 1u);
}

// What the reader overtook before a parse actor came to it is never decoded, in whichever batch
// it waits: the actors get the newest refill and statistic of each run and every trade, in the
// order read; the skipped are counted.
TEST_F(ParseMessageActorTest, RefillsAndStatisticsOvertakenBeforeTheirTurnAreNotDecoded) {
    // The number of bids identifies the refill, while the book id stays the same so that a later
    // one can overtake an earlier one.
    const auto refill = [](int bids) {
        messages::IncrementalBook book;
        book.set_id("SQM-B.BCS.T2.CS");
        for (int i = 0; i < bids; ++i)
            book.add_bids()->set_price(100 + i);
        return book;
    };
    // Only last varies. Symbol, exchange and ohlcv time are equal, so these statistics all
    // describe the same thing.
    const auto statistic = [](double last) {
        messages::Statistic s;
        s.set_symbol("SQM-B");
        s.set_securityexchange(messages::BCS);
        s.set_last(last);
        s.mutable_ohlcv()->mutable_t()->set_seconds(600);
        return s;
    };
    // Seq 1 to 10, in this order; the overtaken ones are 3 (by 6, a batch later), 4 (by 8) and 6
    // (by 9, a batch later still).
    const std::vector<std::string> read{
        *MessageUtilHV::serializeMessageByteBuffer(refill(1)), *MessageUtilHV::serializeMessageByteBuffer(statistic(1)),
        *MessageUtilHV::serializeMessageByteBuffer(refill(2)), *MessageUtilHV::serializeMessageByteBuffer(statistic(2)),
        *MessageUtilHV::serializeMessageByteBuffer(trade(5)),  *MessageUtilHV::serializeMessageByteBuffer(refill(3)),
        *MessageUtilHV::serializeMessageByteBuffer(trade(7)),  *MessageUtilHV::serializeMessageByteBuffer(statistic(3)),
        *MessageUtilHV::serializeMessageByteBuffer(refill(4)), *MessageUtilHV::serializeMessageByteBuffer(trade(10)),
    };
    // The first refill and the first statistic, 1 and 2, are delivered although newer ones follow
    // them; 3, 4 and 6 are missing.
    const std::vector<std::uint64_t> kept{1, 2, 5, 7, 8, 9, 10};
    // Runs the same reading twice, with an empty Decoder that leaves the pool its default way of
    // decoding and then with a supplied one, because skipping must work on both paths.
    for (const bool onArena : {true, false}) {
        SCOPED_TRACE(onArena ? "on the batch arena" : "another decoder");
        // Atomic and shared because the decoder runs on an actor's thread while the test reads the
        // count.
        auto decodes = std::make_shared<std::atomic<int>>(0);
        ParseMessageActor::Decoder counting;
        if (!onArena)
            counting = [decodes](std::string_view frame) {
                ++*decodes;
                return MessageUtilHV::onDeserializeMessage(frame);
            };
        auto pool = ParseMessageActor::createPool(*system, client, 1, counting);
        std::vector<FrameBatch> batches;
        // The queue's output is collected in a vector instead of going to the pool, so no routee
        // can start before the last frame is read.
        auto queue =
            InboundQueue::create([&batches](FrameBatch&& b) { batches.push_back(std::move(b)); },
                                 {.maxFrames = 100, .maxBatch = 3, .maxInFlight = 100, .shortBelowInFlight = 100});
        // Everything is read before the first batch reaches the pool, as when the actors are behind.
        const std::uint64_t base = onArena ? 0 : 100;
        for (std::size_t i = 0; i < read.size(); ++i)
            queue->push(Frame{base + i + 1, std::make_shared<const std::string>(read[i])});
        queue->flush();
        // Ten frames at three per batch make 3 + 3 + 3 + 1; flush hands over the last, incomplete
        // one.
        ASSERT_EQ(batches.size(), 4u);
        for (auto& b : batches)
            caf::anon_send(pool, std::move(b));
        batches.clear();
        ASSERT_TRUE(received->waitFor(kept.size()));
        // Empties the collector, so the second round sees only its own messages.
        const auto got = received->takeDecoded();
        std::vector<std::uint64_t> seqs;
        for (const auto& m : got)
            seqs.push_back(m.seq - base);
        EXPECT_EQ(seqs, kept);
        EXPECT_EQ(queue->skippedUndecoded(), read.size() - kept.size());
        if (!onArena) {
            // Seven decodes for ten frames: the skipped ones never reached the decoder, rather
            // than being decoded and thrown away.
            EXPECT_EQ(decodes->load(), static_cast<int>(kept.size()));
        }
        ASSERT_EQ(got.size(), kept.size());
        // Positions follow kept: index 4 is sequence 8 with the third statistic, index 5 is
        // sequence 9 with four bids, index 3 is sequence 7.
        EXPECT_EQ(got[4].as<messages::Statistic>()->last(), 3);
        EXPECT_EQ(got[5].as<messages::IncrementalBook>()->bids_size(), 4);
        EXPECT_EQ(got[3].as<messages::Trade>()->id(), "T7");
        ParseMessageActor::stopPool(pool);
    }
}
