#pragma once

#include "marketdata.pb.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The instruments the local trading server quotes, and the market-data messages made from the
// state of one of them. The list is fixed once the catalog is built (read from any thread).
class MarketCatalog {
public:
    struct Instrument {
        std::string symbol;
        messages::SecurityExchangeMarketData source;
        messages::SettlType settlType;
        messages::SecurityType securityType;
        std::string currency;
        std::string name;
        double price;  // reference price (previous close)
        // The price step: the terminal's tick table's at the reference price unless a coarser
        // multiple of it is listed, so every price is one the terminal shows exactly.
        double tick;
        // The highest price in ticks still on the terminal's grid (a table's coarser band starts
        // above it); the simulated book never quotes above it. Set by the catalog.
        std::int64_t topTicks = std::numeric_limits<std::int64_t>::max() / 4;

        // Whether it trades in whole units: shares (other than a currency pair such as the dollar),
        // futures and options do; the dollar, money-market instruments, fund quotas and crypto
        // assets trade fractions.
        bool wholeUnits() const;
        // Prices are whole ticks; this turns a tick count into the nearest double of it.
        double priceOf(std::int64_t ticks) const;
        std::int64_t ticksOf(double price) const;
        // The highest last price (ticks) whose book, spread and deeper levels included, stays
        // at or below topTicks.
        std::int64_t highestLast() const;
    };

    // The state of one instrument at one moment; prices in ticks.
    struct Quote {
        static constexpr int kLevels = 5;
        std::int64_t last = 0;
        std::int64_t bid = 0;  // best bid; the ask is bid + spread
        std::int64_t spread = 1;
        std::int64_t open = 0, high = 0, low = 0, previousClose = 0;
        std::array<double, kLevels> bidSizes{}, askSizes{};
        double lastQty = 0;
        double volume = 0, amount = 0;
        std::uint64_t trades = 0;  // prints so far; numbers the last one
        std::uint64_t step = 0;
        // The candle of the period under way (kCandleSeconds long): its start, in seconds since
        // the epoch (0: none kept, the day's figures stand in), its prices and the day's volume
        // when it began.
        std::int64_t candleStart = 0;
        std::int64_t candleOpen = 0, candleHigh = 0, candleLow = 0;
        double candleVolumeBefore = 0;
    };
    // Candles are a minute long, stamped with the minute they began, as a market feed stamps them.
    static constexpr std::int64_t kCandleSeconds = 60;
    // The period the moment falls in; moves the quote's candle on when it is a new one.
    static void followCandle(Quote& quote, const google::protobuf::Timestamp& at);

    // The demo instruments, the dollar among them.
    MarketCatalog();
    // These instruments, plus the dollar instrument `forexSymbol` (DATATEC_XBCL, T2, CS) when
    // they lack it; an empty list means the demo instruments.
    MarketCatalog(std::vector<Instrument> instruments, const std::string& forexSymbol);

    static std::vector<Instrument> demoInstruments();
    // The step at which the terminal shows a price of this source: its tick table's tick there
    // (XSGO bands for BCS, 0.01 for FH_IBKR, the crypto bands), else the 0.0001 of the four
    // decimals it shows a price without a table in.
    static double shownStep(messages::SecurityExchangeMarketData source, double price);
    // Whether every multiple of `tick` near `price` is a price the terminal shows exactly there.
    static bool onTerminalGrid(messages::SecurityExchangeMarketData source, double price, double tick);
    // One instrument a line: SYMBOL;SOURCE;SETTLEMENT;TYPE;PRICE[;TICK[;CURRENCY[;NAME]]] ("," also
    // separates; "#" starts a comment line). SOURCE, SETTLEMENT and TYPE are the enumeration
    // names (BCS, T2, CS). Without TICK the terminal's step at the price (shownStep, or one that
    // suits the price for a source without a table); a TICK must be a multiple of that step.
    // No value, and the line's fault in `error`, for a bad text.
    static std::optional<std::vector<Instrument>> parse(std::string_view text, std::string& error);
    static std::optional<std::vector<Instrument>> load(const std::filesystem::path& file, std::string& error);

    const std::vector<Instrument>& instruments() const { return instruments_; }
    // One SecurityList per market-data source, in catalog order.
    std::vector<messages::SecurityList> securityLists() const;
    // The instrument a Subscribe asks for (by its topic), if quoted here.
    const Instrument* find(const messages::Subscribe& subscribe) const;
    // By topic fields, the symbol compared without letter case or surrounding blanks.
    const Instrument* find(const std::string& symbol, int source, int settlType, int securityType) const;
    std::optional<std::size_t> indexOf(const std::string& topic) const;
    const std::string& topic(std::size_t index) const { return topics_.at(index); }
    static std::string topicOf(const Instrument& instrument);

    // Market data from a quote, stamped with `at`.
    static messages::Snapshot snapshotOf(const Instrument& instrument, const Quote& quote,
                                         const google::protobuf::Timestamp& at);
    static messages::IncrementalBook bookOf(const Instrument& instrument, const Quote& quote);
    static messages::Trade tradeOf(const Instrument& instrument, const Quote& quote,
                                   const google::protobuf::Timestamp& at);
    static messages::TradeGeneral tradeGeneralOf(const Instrument& instrument, const Quote& quote,
                                                 const google::protobuf::Timestamp& at);
    static messages::Statistic statisticOf(const Instrument& instrument, const Quote& quote,
                                           const google::protobuf::Timestamp& at);
    // The identifying fields of an instrument's statistic (topic, symbol, source, settlement, type).
    static messages::Statistic keyOf(const Instrument& instrument);

    // Fixed demo values of step `step` (0 for the snapshot), for fixtures and benchmarks,
    // stamped with the current time.
    messages::Snapshot snapshot(const Instrument& instrument) const;
    messages::IncrementalBook incrementalBook(const Instrument& instrument, int step) const;
    messages::Trade trade(const Instrument& instrument, int step) const;
    messages::Statistic statistic(const Instrument& instrument, int step) const;
    static Quote fixedQuote(const Instrument& instrument, int step);

private:
    std::vector<Instrument> instruments_;
    std::vector<std::string> topics_;  // of instruments_, in order
};
