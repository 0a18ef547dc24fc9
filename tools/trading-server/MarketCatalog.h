#pragma once

#include "marketdata.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The instruments the local trading server quotes and the market data it makes for them.
// Prices move by a small deterministic walk so repeated runs show the same screens.
class MarketCatalog {
public:
    struct Instrument {
        std::string symbol;
        messages::SecurityExchangeMarketData source;
        messages::SettlType settlType;
        messages::SecurityType securityType;
        std::string currency;
        std::string name;
        double price;  // reference price
        double tick;
    };

    MarketCatalog();

    const std::vector<Instrument>& instruments() const { return instruments_; }
    // One SecurityList per market-data source, in catalog order.
    std::vector<messages::SecurityList> securityLists() const;
    // The instrument a Subscribe asks for (by its topic), if quoted here.
    const Instrument* find(const messages::Subscribe& subscribe) const;
    static std::string topicOf(const Instrument& instrument);

    // Market data of step `step` (0 for the snapshot) of an instrument.
    messages::Snapshot snapshot(const Instrument& instrument) const;
    messages::IncrementalBook incrementalBook(const Instrument& instrument, int step) const;
    messages::Trade trade(const Instrument& instrument, int step) const;
    messages::Statistic statistic(const Instrument& instrument, int step) const;

private:
    static double priceAt(const Instrument& instrument, int step);
    std::vector<Instrument> instruments_;
};
