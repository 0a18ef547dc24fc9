// Frames per second on the incoming road: the raw single-thread parse of a frame's payload, the
// codec's decode of the whole frame, and frames through the pool of 20 parse actors to a
// counting client actor (codec, actor dispatch and the tell included).
#include "module/protocolbuff/tcp/Frame.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/ParseMessageActor.h"

#include "google/protobuf/timestamp.pb.h"
#include "marketdata.pb.h"

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/all.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Writes a constant time instead of reading the clock, so the encoded frames keep the same bytes
// and length from run to run.
void stamp(google::protobuf::Timestamp* t) {
    t->set_seconds(1766100000);
    t->set_nanos(123000000);
}

// A Santiago book refill: 20 levels a side with broker codes.
messages::IncrementalBook makeBook() {
    messages::IncrementalBook book;
    book.set_id("SQM-BBCST2CS");
    book.set_symbol("SQM-B");
    book.set_settltype(messages::T2);
    book.set_securityexchange(messages::BCS);
    // Both sides go from the best price outwards: at i = 0 the book is 42000 against 42010, at i =
    // 19 it is 41810 against 42200, with sizes 1703 and 1679.
    for (int i = 0; i < 20; ++i) {
        auto* bid = book.add_bids();
        bid->set_price(42000.0 - i * 10);
        bid->set_size(1000 + 37 * i);
        bid->set_typebook(messages::BID);
        bid->set_symbol("SQM-B");
        bid->set_securityexchange(messages::BCS);
        bid->set_operator_("035");
        auto* ask = book.add_asks();
        ask->set_price(42010.0 + i * 10);
        ask->set_size(900 + 41 * i);
        ask->set_typebook(messages::ASK);
        ask->set_symbol("SQM-B");
        ask->set_securityexchange(messages::BCS);
        ask->set_operator_("070");
    }
    return book;
}

messages::Statistic makeStatistic() {
    messages::Statistic s;
    s.set_symbol("SQM-B");
    s.set_id("SQM-BBCST2CS");
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_amount(15234567890.5);
    s.set_vwap(42012.37);
    s.set_ratio("1.02");
    s.set_delta(-0.84);
    s.set_previusclose(42370.0);
    s.set_referencialprice(42370.0);
    s.set_last(42010.0);
    s.set_tickdirecion(-1);
    s.set_bidpx(42000.0);
    s.set_bidqty(1000);
    s.set_askpx(42010.0);
    s.set_askqty(900);
    s.set_tradevolume(362611);
    s.set_tradeturnover(15234567890.5);
    s.set_tradequantity(1843);
    s.set_close(42370.0);
    s.set_open(42300.0);
    s.set_low(41850.0);
    s.set_high(42450.0);
    s.set_volume(362611);
    auto* o = s.mutable_ohlcv();
    o->set_close(42370.0);
    o->set_open(42300.0);
    o->set_low(41850.0);
    o->set_high(42450.0);
    o->set_volume(362611);
    o->set_symbol("SQM-B");
    stamp(o->mutable_t());
    return s;
}

messages::Trade makeTrade() {
    messages::Trade t;
    stamp(t.mutable_t());
    t.set_price(42010.0);
    t.set_qty(250);
    t.set_amount(10502500.0);
    t.set_buyer("035");
    t.set_seller("070");
    t.set_id("8M1Z0Q3R5T7K");
    t.set_symbol("SQM-B");
    t.set_settltype(messages::T2);
    t.set_securityexchange(messages::BCS);
    return t;
}

// Encodes the three frames once, on the first call, and returns references that stay valid until
// the program ends. The kind must be 0, 1 or 2; its order here has to match kindName and the
// switch in BM_RawParseFromArray.
const std::string& frameFor(int kind) {
    static const std::string frames[] = {
        *MessageUtilHV::serializeMessageByteBuffer(makeBook()),
        *MessageUtilHV::serializeMessageByteBuffer(makeStatistic()),
        *MessageUtilHV::serializeMessageByteBuffer(makeTrade()),
    };
    return frames[kind];
}

const char* kindName(int kind) {
    static const char* names[] = {"IncrementalBook", "Statistic", "Trade"};
    return names[kind];
}

// T must be the message type inside the frame, since nothing here reads the type from the bytes.
template <typename T>
void rawParse(benchmark::State& state, const std::string& frame) {
    for (auto _ : state) {
        // A new message for each pass, so its construction, the allocation of its fields and its
        // destruction are part of the measured time.
        T m;
        // The payload starts after one leading byte, so a 101-byte frame parses 100 bytes from
        // offset 1. The frame must not be empty, or the size would wrap below zero.
        bool ok = m.ParseFromArray(frame.data() + 1, static_cast<int>(frame.size() - 1));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(m);
    }
}

void BM_RawParseFromArray(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    // Asking for the frame's size here also builds the static frames before the loop, which keeps
    // the encoding out of the timing.
    state.SetLabel(kindName(kind) + std::string(", ") + std::to_string(frameFor(kind).size()) + " B");
    switch (kind) {
    case 0:
        rawParse<messages::IncrementalBook>(state, frameFor(kind));
        break;
    case 1:
        rawParse<messages::Statistic>(state, frameFor(kind));
        break;
    default:
        rawParse<messages::Trade>(state, frameFor(kind));
        break;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RawParseFromArray)->DenseRange(0, 2);

void BM_CodecDecode(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string& frame = frameFor(kind);
    state.SetLabel(kindName(kind));
    for (auto _ : state) {
        // The codec gets the whole frame, leading byte included, and no type from the caller, so
        // the gap to BM_RawParseFromArray for the same kind is the cost of the codec around the
        // parse.
        auto m = MessageUtilHV::onDeserializeMessage(frame);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CodecDecode)->DenseRange(0, 2);

// Counts what the parse actors tell; the benchmark thread waits for a whole batch.
struct Counter {
    std::mutex mutex;
    std::condition_variable cv;
    // Total over the whole benchmark, guarded by the mutex and not reset between batches.
    std::uint64_t count = 0;
};

// The behavior captures the shared pointer, so the counter lives as long as the actor may still
// handle a message, even after the benchmark function has dropped its own reference.
caf::behavior countingClient(caf::event_based_actor*, std::shared_ptr<Counter> counter) {
    return {[counter](const DecodedMessage&) {
        std::lock_guard lock(counter->mutex);
        // Wakes the waiter once per 1000 messages to keep wake-ups out of the figure. The awaited
        // totals must therefore be multiples of 1000: a target of 20500 would get its last wake-up
        // at 20000 and the wait would hang.
        if (++counter->count % 1000 == 0)
            counter->cv.notify_all();
    }};
}

void BM_ParsePool(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    constexpr std::uint64_t kBatch = 20000;
    state.SetLabel(kindName(kind) + std::string(", 20 routees"));
    caf::actor_system_config config;
    caf::actor_system system{config};
    auto counter = std::make_shared<Counter>();
    auto client = system.spawn(countingClient, counter);
    auto pool = ParseMessageActor::createPool(system, client);
    // The frames of a run share this one string through the pointer, so the sending loop does not
    // build a payload per frame.
    auto bytes = std::make_shared<const std::string>(frameFor(kind));
    std::uint64_t seq = 0;
    std::uint64_t target = 0;
    for (auto _ : state) {
        // The target grows with the running count: the third batch waits for 60000, not 20000.
        target += kBatch;
        for (std::uint64_t i = 0; i < kBatch; ++i)
            caf::anon_send(pool, Frame{++seq, bytes});
        std::unique_lock lock(counter->mutex);
        // The predicate also covers a batch that was fully counted before this thread took the
        // lock; it then returns without needing a notification.
        counter->cv.wait(lock, [&] { return counter->count >= target; });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
    // The pool stops before the client it sends to.
    ParseMessageActor::stopPool(pool);
    caf::anon_send_exit(client, caf::exit_reason::user_shutdown);
    pool = caf::actor();
    client = caf::actor();
}
// Wall time is the measure because the parsing runs on the actor system's threads while the
// benchmark thread mostly sleeps.
BENCHMARK(BM_ParsePool)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
