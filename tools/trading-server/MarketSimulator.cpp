#include "MarketSimulator.h"

#include "module/protocolbuff/generator/TimeGenerator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// FNV-1a: a stable hash of the topic, the same on every platform and run.
std::uint64_t hashOf(const std::string& text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}
}  // namespace

MarketSimulator::MarketSimulator(const MarketCatalog& catalog, std::uint64_t seed, Clock clock)
    : catalog_(catalog), clock_(clock ? std::move(clock) : Clock(&TimeGenerator::getTimeProto)) {
    for (const auto& i : catalog_.instruments()) {
        State s;
        s.random = seed ^ hashOf(MarketCatalog::topicOf(i));
        s.top = i.highestLast();
        s.askTop = i.topTicks;
        s.base = std::clamp<std::int64_t>(i.ticksOf(i.price), 1, s.top);
        // Dollars trade in blocks of ten thousand, shares in round lots.
        s.lot = i.source == messages::DATATEC_XBCL ? 10000 : 100;
        auto& q = s.quote;
        q.previousClose = q.open = q.high = q.low = q.last = s.base;
        q.bid = s.base;
        q.spread = 1;
        reshapeBook(s);
        print(s, i);  // the opening print, so every snapshot carries a trade
        s.traded = false;
        states_.push_back(s);
    }
}

std::uint64_t MarketSimulator::next(State& s) {
    std::uint64_t z = (s.random += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double MarketSimulator::uniform(State& s) { return static_cast<double>(next(s) >> 11) * 0x1.0p-53; }

void MarketSimulator::reshapeBook(State& s) {
    auto& q = s.quote;
    q.spread = next(s) % 4 == 0 ? 2 : 1;
    q.bid = std::max<std::int64_t>(1, q.last - static_cast<std::int64_t>(next(s) % 2));
    // After a fill at the top of the grid, the book still ends on it.
    q.bid = std::max<std::int64_t>(1, std::min(q.bid, s.askTop - q.spread - (MarketCatalog::Quote::kLevels - 1)));
    for (int level = 0; level < MarketCatalog::Quote::kLevels; ++level) {
        q.bidSizes[level] = s.lot * static_cast<double>(1 + next(s) % 50);
        q.askSizes[level] = s.lot * static_cast<double>(1 + next(s) % 50);
    }
}

void MarketSimulator::print(State& s, const MarketCatalog::Instrument& i) {
    auto& q = s.quote;
    q.lastQty = s.lot * static_cast<double>(1 + next(s) % 20);
    q.volume += q.lastQty;
    q.amount += q.lastQty * i.priceOf(q.last);
    ++q.trades;
    s.traded = true;
}

void MarketSimulator::advance() {
    ++step_;
    const auto& instruments = catalog_.instruments();
    const auto now = clock_();
    for (std::size_t n = 0; n < states_.size(); ++n) {
        auto& s = states_[n];
        auto& q = s.quote;
        q.step = step_;
        s.traded = false;
        if (uniform(s) < 0.55) {
            // Pulled back towards the reference price: the further away, the likelier the turn.
            const double band = std::max(10.0, static_cast<double>(s.base) / 50.0);
            const double away = std::clamp(static_cast<double>(q.last - s.base) / band, -1.0, 1.0);
            const bool up = uniform(s) < 0.5 - 0.35 * away;
            const std::int64_t size = uniform(s) < 0.25 ? 2 : 1;
            q.last = std::clamp<std::int64_t>(q.last + (up ? size : -size), 1, s.top);
            q.high = std::max(q.high, q.last);
            q.low = std::min(q.low, q.last);
        }
        // The candle under way takes the move; a new period opens at the step's price.
        MarketCatalog::followCandle(q, now);
        reshapeBook(s);
        if (uniform(s) < 0.6)
            print(s, instruments[n]);
    }
}

void MarketSimulator::take(std::size_t index, bool asks, double quantity) {
    auto& s = states_.at(index);
    auto& q = s.quote;
    auto& sizes = asks ? q.askSizes : q.bidSizes;
    sizes[0] -= quantity;
    if (sizes[0] > 1e-9)
        return;
    std::rotate(sizes.begin(), sizes.begin() + 1, sizes.end());
    sizes.back() = s.lot * static_cast<double>(1 + next(s) % 50);
    if (asks) {
        // The deepest level stays on the terminal's grid: at the top the level refills in place.
        if (q.bid + q.spread + MarketCatalog::Quote::kLevels <= s.askTop)
            ++q.spread;
    } else if (q.bid > 1) {
        // The best bid goes down a tick; the ask stays where it is.
        --q.bid;
        ++q.spread;
    }
}

void MarketSimulator::printFill(std::size_t index, std::int64_t price, double quantity) {
    auto& q = states_.at(index).quote;
    q.last = price;
    q.high = std::max(q.high, price);
    q.low = std::min(q.low, price);
    if (q.candleStart > 0) {
        q.candleHigh = std::max(q.candleHigh, price);
        q.candleLow = std::min(q.candleLow, price);
    }
    q.lastQty = quantity;
    q.volume += quantity;
    q.amount += quantity * catalog_.instruments().at(index).priceOf(price);
    ++q.trades;
    states_.at(index).traded = true;
}

messages::Snapshot MarketSimulator::snapshot(std::size_t n) const {
    return MarketCatalog::snapshotOf(catalog_.instruments().at(n), quote(n), clock_());
}
messages::IncrementalBook MarketSimulator::book(std::size_t n) const {
    return MarketCatalog::bookOf(catalog_.instruments().at(n), quote(n));
}
messages::Trade MarketSimulator::trade(std::size_t n) const {
    return MarketCatalog::tradeOf(catalog_.instruments().at(n), quote(n), clock_());
}
messages::TradeGeneral MarketSimulator::tradeGeneral(std::size_t n) const {
    return MarketCatalog::tradeGeneralOf(catalog_.instruments().at(n), quote(n), clock_());
}
messages::Statistic MarketSimulator::statistic(std::size_t n) const {
    return MarketCatalog::statisticOf(catalog_.instruments().at(n), quote(n), clock_());
}
