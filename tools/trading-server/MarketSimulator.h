#pragma once

#include "MarketCatalog.h"

#include <cstdint>
#include <functional>
#include <vector>

// A seeded simulated market over a catalog: every step moves each instrument's price by a
// random walk of whole ticks (held near its reference price, never below one tick nor above the
// prices the terminal's tick table shows exactly),
// reshapes its book and, often, prints a trade. Each instrument draws from a generator of its
// own, seeded from the seed and its topic, so the same seed gives the same prices whatever
// else is listed or subscribed. Not thread-safe: one owner (the server's io thread).
class MarketSimulator {
public:
    // What the messages are stamped with; the seed decides everything else.
    using Clock = std::function<google::protobuf::Timestamp()>;

    MarketSimulator(const MarketCatalog& catalog, std::uint64_t seed, Clock clock = {});

    const MarketCatalog& catalog() const { return catalog_; }
    std::uint64_t step() const { return step_; }
    // One step for every instrument.
    void advance();
    const MarketCatalog::Quote& quote(std::size_t index) const { return states_.at(index).quote; }
    // Whether the instrument printed a trade in the last step.
    bool traded(std::size_t index) const { return states_.at(index).traded; }

    // Fills against the simulated book. `take` removes size from the best level of one side;
    // a level taken whole goes and the deeper ones move up (a fresh one joins at the back).
    // `printFill` records a trade at `price` (ticks), so the last print and the statistic move.
    double lot(std::size_t index) const { return states_.at(index).lot; }
    void take(std::size_t index, bool asks, double quantity);
    void printFill(std::size_t index, std::int64_t price, double quantity);

    messages::Snapshot snapshot(std::size_t index) const;
    messages::IncrementalBook book(std::size_t index) const;
    messages::Trade trade(std::size_t index) const;  // the last print
    messages::TradeGeneral tradeGeneral(std::size_t index) const;
    messages::Statistic statistic(std::size_t index) const;

private:
    struct State {
        std::uint64_t random = 0;  // splitmix64 state
        MarketCatalog::Quote quote;
        std::int64_t base = 1;    // reference price in ticks
        std::int64_t top = 1;     // the highest last price on the terminal's grid (highestLast)
        std::int64_t askTop = 1;  // the highest ask level on it (topTicks)
        double lot = 100;
        bool traded = false;
    };
    static std::uint64_t next(State& s);
    static double uniform(State& s);  // [0, 1)
    static void reshapeBook(State& s);
    static void print(State& s, const MarketCatalog::Instrument& i);

    const MarketCatalog& catalog_;
    Clock clock_;
    std::vector<State> states_;
    std::uint64_t step_ = 0;
};
