// The server's simulated market and the instrument lists it is built from.

#include "MarketCatalog.h"
#include "MarketSimulator.h"
#include "ServerOptions.h"

#include "Broker.h"
#include "UserDirectory.h"

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

using Instrument = MarketCatalog::Instrument;

// The destination an order for an instrument of this market is routed to.
messages::SecurityExchangeRouting routingOf(messages::SecurityExchangeMarketData source) {
    // The default doubles as a mark for "no orders here": the tick grid test skips an instrument
    // whose market maps to NONE_ROUTING, its prices as well as its fills. A market needs a case of
    // its own before that test covers it.
    switch (source) {
    case messages::BCS:
        return messages::XSGO;
    case messages::FH_IBKR:
        return messages::IB_SMART;
    case messages::DATATEC_XBCL:
        return messages::XBCL;
    default:
        return messages::NONE_ROUTING;
    }
}

// Every price of an instrument's messages, with where it came from.
std::vector<std::pair<std::string, double>> pricesOf(const MarketSimulator& m, std::size_t n) {
    // The prices come from the messages, not from the quote's whole ticks, so the callers check
    // what a client would receive. The label only serves the failure text.
    std::vector<std::pair<std::string, double>> out;
    const auto book = m.book(n);
    for (const auto& e : book.bids())
        out.emplace_back("bid", e.price());
    for (const auto& e : book.asks())
        out.emplace_back("ask", e.price());
    const auto st = m.statistic(n);
    // Only the first entry spells its type. The element type of the list is deduced from it, and
    // the bare braces after it convert to that pair.
    for (auto [what, v] : {std::pair{"last", st.last()},
                           {"bidPx", st.bidpx()},
                           {"askPx", st.askpx()},
                           {"high", st.high()},
                           {"low", st.low()},
                           {"close", st.ohlcv().close()}})
        out.emplace_back(what, v);
    out.emplace_back("trade", m.trade(n).price());
    return out;
}

bool onTick(double price, double tick) {
    // A decimal tick has no exact binary form, so the quotient may miss a whole number by a hair;
    // the slack is a millionth of a tick. With a tick of 0.01, 112.5 gives about 11250 and passes,
    // while 112.505 gives 11250.5 and fails.
    const double ticks = price / tick;
    return std::abs(ticks - std::round(ticks)) < 1e-6;
}

}  // namespace

TEST(MarketSimulatorTest, TheSameSeedGivesTheSamePricesWhateverElseIsListed) {
    const MarketCatalog catalog;
    // One fixed clock: the messages then differ only by what the seed decides.
    const auto clock = [] { return TimeGenerator::fromEpochMillis(1'800'000'000'000); };
    // All the simulators must share the clock and take the same number of advance() calls, or the
    // comparisons below would set different steps side by side.
    MarketSimulator a(catalog, 42, clock), b(catalog, 42, clock), other(catalog, 43, clock);
    // The dollar alone in a catalog of its own walks as it does among the others.
    const MarketCatalog alone({catalog.instruments()[0]}, "");
    // Index 0 stands for the dollar in both catalogs from here on. If the catalog's order changed,
    // solo would be compared with the wrong instrument, so the test stops here first.
    ASSERT_EQ(catalog.instruments()[0].symbol, "USD/CLP");
    MarketSimulator solo(alone, 42, clock);
    bool differs = false;
    for (int step = 0; step < 300; ++step) {
        a.advance();
        b.advance();
        other.advance();
        solo.advance();
        for (std::size_t n = 0; n < catalog.instruments().size(); ++n) {
            ASSERT_EQ(a.quote(n).last, b.quote(n).last) << "step " << step << " " << catalog.instruments()[n].symbol;
            ASSERT_EQ(a.quote(n).bid, b.quote(n).bid);
            ASSERT_EQ(a.quote(n).bidSizes, b.quote(n).bidSizes);
            ASSERT_EQ(a.traded(n), b.traded(n));
            ASSERT_EQ(a.quote(n).volume, b.quote(n).volume);
            // One difference at any step is enough. Two seeds may well agree on a single price, so
            // no step is required to differ.
            differs = differs || a.quote(n).last != other.quote(n).last;
        }
        ASSERT_EQ(solo.quote(0).last, a.quote(0).last) << "step " << step;
        // Comparing the serialized bytes takes in each field that is set, times included, without
        // naming them. It holds only because both simulators read the same fixed clock.
        ASSERT_EQ(solo.statistic(0).SerializeAsString(), a.statistic(0).SerializeAsString()) << "step " << step;
        ASSERT_EQ(solo.snapshot(0).SerializeAsString(), a.snapshot(0).SerializeAsString()) << "step " << step;
    }
    EXPECT_TRUE(differs) << "another seed gave the same walk";
    EXPECT_EQ(a.step(), 300u);
}

TEST(MarketSimulatorTest, PricesStayOnPositiveTicksAndNearTheReference) {
    auto instruments = MarketCatalog::demoInstruments();
    // A penny stock two ticks above zero: the walk must not reach nought.
    instruments.push_back({"CENTAVO", messages::BCS, messages::T2, messages::CS, "CLP", "Centavo", 0.002, 0.001});
    const MarketCatalog catalog(instruments, "USD/CLP");
    MarketSimulator m(catalog, 7);
    int moves = 0, trades = 0;
    // Starting from zero makes the first step count as a move for each instrument, one in 3000,
    // which carries no weight against the quarter asked for at the end.
    std::vector<std::int64_t> previous(instruments.size());
    for (int step = 0; step < 3000; ++step) {
        m.advance();
        for (std::size_t n = 0; n < instruments.size(); ++n) {
            const auto& i = catalog.instruments()[n];
            SCOPED_TRACE(i.symbol + " step " + std::to_string(step));
            for (const auto& [what, price] : pricesOf(m, n)) {
                ASSERT_GT(price, 0.0) << what;
                ASSERT_TRUE(onTick(price, i.tick)) << what << " " << price;
            }
            const auto& q = m.quote(n);
            // These are whole ticks, so the comparisons are exact. The last price may sit on
            // either edge of the spread and may itself be the day's high or low.
            ASSERT_GE(q.last, q.bid);
            ASSERT_LE(q.last, q.bid + q.spread);
            ASSERT_GE(q.last, q.low);
            ASSERT_LE(q.last, q.high);
            const auto book = m.book(n);
            // Checked before bids(0) is read below. The loop then starts at level 1, comparing
            // each level with the better one before it; two levels at the same price would fail as
            // well.
            ASSERT_FALSE(book.bids().empty());
            for (int l = 1; l < book.bids_size(); ++l)
                ASSERT_LT(book.bids(l).price(), book.bids(l - 1).price());
            ASSERT_LT(book.bids(0).price(), book.asks(0).price());
            // Held near its reference: a few percent, not a drift away.
            const double base = static_cast<double>(i.ticksOf(i.price));
            // The percentage means something only when a tick is small beside the price. CENTAVO
            // stands at 0.002 / 0.001 = 2 ticks, where a single tick is already 50 %; from 1000
            // ticks up, the 5 % leaves room for at least 50.
            if (base > 1000) {
                ASSERT_LT(std::abs(static_cast<double>(q.last) - base) / base, 0.05);
            }
            moves += q.last != previous[n] ? 1 : 0;
            trades += m.traded(n) ? 1 : 0;
            previous[n] = q.last;
        }
    }
    // It does move and print.
    const int samples = 3000 * static_cast<int>(instruments.size());
    // The floors are averages over the whole catalog, not per instrument. Each instrument adds
    // 3000 samples, hence about 750 moves and 1000 prints to what is asked.
    EXPECT_GT(moves, samples / 4);
    EXPECT_GT(trades, samples / 3);
    // Prints are numbered: each has an idGenerico of its own.
    const auto t = m.trade(1);
    // The id ends in the quote's count of trades, so no advance() may come between taking the
    // trade and reading the quote.
    EXPECT_EQ(t.idgenerico(), TopicGenerator::getTopicMKD(t) + "-" + std::to_string(m.quote(1).trades));
}

// What the terminal shows for a price of this source: the text of its book and tape cells,
// read back.
double shownByTheTerminal(messages::SecurityExchangeMarketData source, double price) {
    // A price that can't be converted or read back gives NaN, which equals nothing, so the
    // caller's comparison fails instead of passing on a made-up number.
    const auto at = Decimal::fromDouble(price);
    if (!at)
        return std::nan("");
    // The tick is looked up for this very price, as it depends on the band the price falls in. A
    // price finer than the format shows comes back rounded and no longer matches: with two
    // decimals, 112.505 could not return as itself.
    const auto format = NumberGenerator::shownByTicks(Ticks::conversorExdestination(source, *at));
    const auto read = format.parse(format.format(price));
    return read ? read->toDouble() : std::nan("");
}

// Every book level, statistic price and fill the server produces is a price the terminal shows
// exactly, in every band of its tick table, a fast market eating the book's levels included.
TEST(MarketSimulatorTest, PricesAndFillsAreOnTheTerminalsTickGrid) {
    auto instruments = MarketCatalog::demoInstruments();
    // Just below a band where the terminal's tick grows tenfold (10 and 1,000 on XSGO), and a
    // coarser step listed on purpose.
    instruments.push_back({"BORDE", messages::BCS, messages::T2, messages::CS, "CLP", "Borde", 9.995, 0.001});
    instruments.push_back({"MIL", messages::BCS, messages::T2, messages::CS, "CLP", "Mil", 999.9, 0.01});
    instruments.push_back({"CINCO", messages::BCS, messages::T2, messages::CS, "CLP", "Cinco", 41250, 5});
    const MarketCatalog catalog(instruments, "USD/CLP");
    for (const auto& [symbol, tick] : std::vector<std::pair<std::string, double>>{
             {"COPEC", 0.1}, {"LTM", 0.01}, {"SQM-B", 1}, {"CHILE", 0.01}, {"AAPL", 0.01}, {"CINCO", 5}}) {
        // The init-capture gives the lambda a plain variable, since a structured binding can't be
        // captured directly before C++20.
        const auto it = std::find_if(catalog.instruments().begin(), catalog.instruments().end(),
                                     [name = symbol](const Instrument& i) { return i.symbol == name; });
        ASSERT_NE(it, catalog.instruments().end()) << symbol;
        EXPECT_DOUBLE_EQ(it->tick, tick) << symbol;
    }
    // The broker is built from the simulator and the directory, so both are declared ahead of it
    // and destroyed after it.
    MarketSimulator m(catalog, 11);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(m, directory);
    int fills = 0, checked = 0;
    // An ASSERT inside a lambda leaves the lambda only: after a bad price the loops go on and
    // report the others too. The count goes up first, so failing prices are counted as well.
    auto check = [&](const Instrument& i, const std::string& what, double price) {
        ++checked;
        ASSERT_GT(price, 0.0) << i.symbol << " " << what;
        ASSERT_DOUBLE_EQ(shownByTheTerminal(i.source, price), price) << i.symbol << " " << what;
    };
    for (int step = 0; step < 600; ++step) {
        m.advance();
        for (std::size_t n = 0; n < catalog.instruments().size(); ++n) {
            const auto& i = catalog.instruments()[n];
            if (routingOf(i.source) == messages::NONE_ROUTING)
                continue;
            // A market buy that walks the offers, every few steps.
            if (step % 5 == 0) {
                messages::NewOrderRequest r;
                auto& o = *r.mutable_order();
                // Step and index together keep the ids apart: instrument 2 at step 5 sends
                // "m-5-2".
                o.set_id("m-" + std::to_string(step) + "-" + std::to_string(n));
                o.set_account("CTA102");
                o.set_symbol(i.symbol);
                // Orders go out at steps 0, 5, 10, 15 and so on. Those divisible by ten buy and
                // the rest sell, so both sides of the book get eaten.
                o.set_side(step % 10 == 0 ? messages::BUY : messages::SELL);
                o.set_ordtype(messages::MARKET);
                o.set_orderqty(m.lot(n) * 200);
                o.set_securityexchange(routingOf(i.source));
                o.set_settltype(i.settlType);
                o.set_securitytype(i.securityType);
                // Only reports of a trade carry a fill price to check. The loop names the data
                // member directly, which keeps a returned temporary alive until the loop ends.
                for (const auto& [user, report] : broker.newOrder("demo", r).reports)
                    if (report.exectype() == messages::EXEC_TRADE) {
                        ++fills;
                        check(i, "fill", report.lastpx());
                    }
            }
            // Read after the order and before the next advance(), so the book is checked in the
            // state the order left it in.
            for (const auto& [what, price] : pricesOf(m, n))
                check(i, what, price);
        }
    }
    // These floors keep the test from passing with little or nothing checked. Each call of
    // pricesOf gives at least seven prices, so an instrument adds 600 × 7 = 4200 checks or more,
    // before any book level.
    EXPECT_GT(fills, 100);
    EXPECT_GT(checked, 10000);
}

TEST(MarketSimulatorTest, StatisticsStampTheCandleOfTheirMinute) {
    const MarketCatalog catalog;
    // Steps 20 s apart from 10:00:40: minutes 10:00 (one step), 10:01 (three), 10:02 ...
    std::int64_t ms = 1'800'000'040'000;
    // The clock reads ms by reference, so the loop below sets the time of each step simply by
    // adding to it.
    MarketSimulator m(catalog, 3, [&ms] { return TimeGenerator::fromEpochMillis(ms); });
    const std::size_t n = 1;
    // last is in whole ticks while the candle's fields are prices, so the checks convert it with
    // priceOf. dayVolume is the running total, from which a minute's volume is found by
    // subtraction.
    struct Seen {
        std::int64_t seconds, nanos;
        double open, high, low, close, volume;
        std::int64_t last;
        double dayVolume;
    };
    std::vector<Seen> seen;
    for (int step = 0; step < 10; ++step) {
        m.advance();
        const auto c = m.statistic(n).ohlcv();
        const auto& q = m.quote(n);
        seen.push_back(
            {c.t().seconds(), c.t().nanos(), c.open(), c.high(), c.low(), c.close(), c.volume(), q.last, q.volume});
        // Moved on only after the statistic has been read, so advance() and statistic() see the
        // same instant.
        ms += 20'000;
    }
    const auto& i = catalog.instruments()[n];
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        // The expected stamp is the step's time cut down to its minute. Step 0 is at 1800000040 s
        // and gives 1800000000; step 3 is at 1800000100 s and gives 1800000060, the same as steps
        // 1 and 2.
        const std::int64_t at = (1'800'000'040'000 + 20'000 * static_cast<std::int64_t>(k)) / 1000;
        EXPECT_EQ(seen[k].seconds, at - at % 60);
        EXPECT_EQ(seen[k].nanos, 0);
        // The first statistic of a minute opens its candle at that step's price; the later ones
        // keep the open, widen the range over every price of the minute and add their prints.
        std::size_t first = k;
        // Walks back to the first step with the same stamp: from step 3 it stops at step 1.
        while (first > 0 && seen[first - 1].seconds == seen[k].seconds)
            --first;
        double high = 0, low = 1e300;
        for (std::size_t j = first; j <= k; ++j) {
            high = std::max(high, i.priceOf(seen[j].last));
            low = std::min(low, i.priceOf(seen[j].last));
        }
        EXPECT_DOUBLE_EQ(seen[k].open, i.priceOf(seen[first].last));
        EXPECT_DOUBLE_EQ(seen[k].high, high);
        EXPECT_DOUBLE_EQ(seen[k].low, low);
        EXPECT_DOUBLE_EQ(seen[k].close, i.priceOf(seen[k].last));
        // The minute's volume is the day's total less the total at the end of the minute before.
        // Steps 1 to 3 all subtract the total of step 0, which has no earlier step to subtract and
        // is left out.
        if (first > 0) {
            EXPECT_DOUBLE_EQ(seen[k].volume, seen[k].dayVolume - seen[first - 1].dayVolume);
        }
    }
    // Ten steps of 20 s from 10:00:40 fall in four minutes.
    EXPECT_EQ(seen.back().seconds - seen.front().seconds, 3 * 60);
}

TEST(MarketCatalogTest, ReadsInstrumentListsAndNamesTheFaultyLine) {
    std::string error;
    const auto list = MarketCatalog::parse("# demo\n"
                                           "SQM-B;BCS;T2;CS;41250;5\n"
                                           "\n"
                                           "aapl, nasdaq, t2, cs, 195.25\n"
                                           "CHILE;BCS;CASH;CS;112.5;0.01;CLP;Banco de Chile\n",
                                           error);
    ASSERT_TRUE(list) << error;
    // Five lines give three instruments: the comment and the blank line are skipped. The second
    // entry also shows that commas, spaces and lower case are accepted.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].symbol, "SQM-B");
    EXPECT_EQ((*list)[0].tick, 5.0);
    EXPECT_EQ((*list)[1].source, messages::NASDAQ);
    // That line names no currency: it follows from the market.
    EXPECT_EQ((*list)[1].currency, "USD");
    EXPECT_EQ((*list)[1].tick, 0.01);  // suits the price when not given
    EXPECT_EQ((*list)[2].settlType, messages::CASH);
    EXPECT_EQ((*list)[2].name, "Banco de Chile");

    // The list shipped beside the server reads.
    const auto shipped = MarketCatalog::load(BLOTTER_SOURCE_DIR "/tools/trading-server/instruments.txt", error);
    ASSERT_TRUE(shipped) << error;
    EXPECT_TRUE(MarketCatalog(*shipped, "").find("USD/CLP", messages::DATATEC_XBCL, messages::T2, messages::CS));

    // The fault is only a fragment looked for in the error, so the wording around it is free to
    // change.
    struct Bad {
        const char* text;
        const char* fault;
    };
    for (const Bad& b : {Bad{"SQM-B;BCS;T2;CS", "line 1: expected"}, Bad{"SQM-B;XXX;T2;CS;10", "source 'XXX'"},
                         Bad{"SQM-B;BCS;T9;CS;10", "settlement type"}, Bad{"SQM-B;BCS;T2;ZZ;10", "security type"},
                         Bad{"#\nSQM-B;BCS;T2;CS;-4", "line 2: the price"}, Bad{"SQM-B;BCS;T2;CS;abc", "the price"},
                         Bad{"SQM-B;BCS;T2;CS;10;0", "the tick"}, Bad{"SQM-B;BCS;T2;CS;0.001;1", "below one tick"},
                         Bad{"A;BCS;T2;CS;10\nA;BCS;T2;CS;11", "line 2: instrument listed twice"},
                         Bad{"SQM B;BCS;T2;CS;10", "bad symbol"}, Bad{"# nothing\n", "no instruments"}}) {
        SCOPED_TRACE(b.text);
        // Without this, the message of the case before could satisfy the search below.
        error.clear();
        EXPECT_FALSE(MarketCatalog::parse(b.text, error));
        EXPECT_NE(error.find(b.fault), std::string::npos) << error;
    }
}

TEST(MarketCatalogTest, TheDollarInstrumentIsAlwaysQuoted) {
    const std::vector<Instrument> shares = {
        {"SQM-B", messages::BCS, messages::T2, messages::CS, "CLP", "SQM", 41250, 5}};
    const MarketCatalog withDollar(shares, "USDCLP");
    ASSERT_EQ(withDollar.instruments().size(), 2u);
    EXPECT_TRUE(withDollar.find("USDCLP", messages::DATATEC_XBCL, messages::T2, messages::CS));
    // Already listed: not twice.
    const MarketCatalog demo(MarketCatalog::demoInstruments(), "USD/CLP");
    // Compared with the demo list's own size, so instruments can be added to it without touching
    // this test.
    EXPECT_EQ(demo.instruments().size(), MarketCatalog::demoInstruments().size());
    // The localhost deployment names the dollar instrument the terminal's footer shows.
    EXPECT_EQ(ServerOptions::deploymentForexSymbol(), "USD/CLP");
    TempDir dir;
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete when it is read below. The spaces around "=" and the carriage return must not end
    // up in the symbol.
    std::ofstream(dir.path() / "a.properties")
        << "localhost=ws://127.0.0.1:8094/websocket/\r\nforex-symbol = EUR/CLP\r\n";
    EXPECT_EQ(ServerOptions::deploymentForexSymbol(dir.path() / "a.properties"), "EUR/CLP");
    EXPECT_EQ(ServerOptions::deploymentForexSymbol(dir.path() / "missing.properties"), "");
}

TEST(ServerOptionsTest, CommandLineForTheMarketAndTheUsers) {
    TempDir dir;
    std::ofstream(dir.path() / "inst.txt") << "COPEC;BCS;T2;CS;6540;1\n";
    std::ofstream(dir.path() / "bad.txt") << "COPEC;BCS\n";
    std::string error;
    auto o = ServerOptions::parse({"--seed", "99", "--instruments", (dir.path() / "inst.txt").string(), "--plain-user",
                                   "demo", "--news-ms", "0", "--no-trade-general", "--forex-symbol", "USDCLP"},
                                  error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->seed, 99u);
    ASSERT_EQ(o->instruments.size(), 1u);
    EXPECT_EQ(o->instruments[0].symbol, "COPEC");
    // Naming a plain user replaces the default set, "operador" below, instead of adding to it.
    EXPECT_EQ(o->plainUsers, std::set<std::string>{"demo"});
    EXPECT_EQ(o->newsIntervalMs, 0);
    EXPECT_FALSE(o->tradeGenerals);
    EXPECT_EQ(o->forexSymbol, "USDCLP");

    // The program's defaults: a moving market with news and the market-wide tape.
    o = ServerOptions::parse({}, error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->updateIntervalMs, 1000);
    EXPECT_GT(o->newsIntervalMs, 0);
    EXPECT_TRUE(o->tradeGenerals);
    EXPECT_EQ(o->plainUsers, std::set<std::string>{"operador"});
    EXPECT_EQ(o->forexSymbol, "USD/CLP");

    // In turn: a negative seed, an option without its value, a list with a broken line, a list
    // that doesn't exist, a symbol with a space and a period that isn't a number. Each must be
    // refused with a message.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--seed", "-1"},
                                                {"--seed"},
                                                {"--instruments", (dir.path() / "bad.txt").string()},
                                                {"--instruments", (dir.path() / "none.txt").string()},
                                                {"--forex-symbol", "US D"},
                                                {"--news-ms", "x"}}) {
        SCOPED_TRACE(bad.front());
        error.clear();
        EXPECT_FALSE(ServerOptions::parse(bad, error));
        EXPECT_FALSE(error.empty());
    }
}
