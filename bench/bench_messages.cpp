// Encode and decode cost of the busiest market-data messages.
#include "marketdata.pb.h"

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks build one synthetic book with this helper before their timed loops, so only the
// parse or the serialization is measured.
messages::IncrementalBook makeBook(int levels) {
    messages::IncrementalBook book;
    book.set_id("SQM-BBCSCONTADOCS");
    book.set_symbol("SQM-B");
    for (int i = 0; i < levels; ++i) {
        auto* bid = book.add_bids();
        // Bids step down and asks step up, so the sides never cross: three levels give bids 42000,
        // 41990, 41980 and asks 42010, 42020, 42030.
        bid->set_price(42000.0 - i * 10);
        bid->set_size(1000 + i);
        bid->set_operator_("035");
        auto* ask = book.add_asks();
        ask->set_price(42010.0 + i * 10);
        ask->set_size(900 + i);
        ask->set_operator_("070");
    }
    return book;
}

void BM_IncrementalBookParse(benchmark::State& state) {
    std::string bytes = makeBook(static_cast<int>(state.range(0))).SerializeAsString();
    // Reused by each iteration: parsing clears it first, so levels don't pile up.
    messages::IncrementalBook out;
    for (auto _ : state) {
        out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
// The argument counts levels per side: 5 means ten entries.
BENCHMARK(BM_IncrementalBookParse)->Arg(5)->Arg(20)->Arg(100);

void BM_IncrementalBookSerialize(benchmark::State& state) {
    auto book = makeBook(static_cast<int>(state.range(0)));
    // Kept outside the loop so later iterations can reuse its capacity.
    std::string out;
    for (auto _ : state) {
        book.SerializeToString(&out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_IncrementalBookSerialize)->Arg(5)->Arg(20)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
