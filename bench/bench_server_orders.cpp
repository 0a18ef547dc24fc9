// The local trading server's broker under many resting orders: placing N limit orders that rest,
// each followed by the account views the server sends after a report, and one market step with
// N orders resting. Per order (and per step) the cost should not grow with N.

#include "AccountDesk.h"
#include "Broker.h"
#include "MarketCatalog.h"
#include "MarketSimulator.h"
#include "ServerOptions.h"
#include "UserDirectory.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// N resting buys of "demo", far below the market, on one instrument.
struct Desk {
    MarketCatalog catalog;
    MarketSimulator market{catalog, 7};
    UserDirectory directory{ServerOptions::demoUsers()};
    Broker broker{market, directory};
    std::size_t instrument = 0;
    double price = 1;

    Desk() {
        for (std::size_t n = 0; n < catalog.instruments().size(); ++n)
            if (catalog.instruments()[n].symbol == "FALABELLA")
                instrument = n;
        price = catalog.instruments()[instrument].priceOf(market.quote(instrument).bid) / 2;
    }

    void place(int id, bool withAccountViews) {
        messages::NewOrderRequest request;
        auto& o = *request.mutable_order();
        o.set_id("b-" + std::to_string(id));
        o.set_account("CTA102");
        o.set_symbol("FALABELLA");
        o.set_side(messages::BUY);
        o.set_ordtype(messages::LIMIT);
        o.set_orderqty(100);
        o.set_price(price - id % 50);
        o.set_securityexchange(messages::XSGO);
        o.set_settltype(messages::T2);
        o.set_securitytype(messages::CS);
        o.set_tif(messages::DAY);
        broker.newOrder("demo", request);
        if (withAccountViews)
            benchmark::DoNotOptimize(AccountDesk::of(directory.record("demo"), broker.positions("demo"),
                                                     broker.cash("demo"), broker.ordered("demo"), market));
    }
};

void BM_PlaceRestingOrders(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Desk desk;
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            desk.place(i, true);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_MarketStepWithRestingOrders(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk;
    for (int i = 0; i < count; ++i)
        desk.place(i, false);
    for (auto _ : state) {
        desk.market.advance();
        benchmark::DoNotOptimize(desk.broker.afterMarketStep());
    }
    state.counters["resting"] = static_cast<double>(desk.broker.restingCount());
}

}  // namespace

BENCHMARK(BM_PlaceRestingOrders)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarketStepWithRestingOrders)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
