#pragma once

#include "MarketSimulator.h"
#include "UserDirectory.h"

#include "routing.pb.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The simulated broker: takes the orders of a session's user, authorises them against that
// user's record (accounts, destinations and strategies of the roles), refuses quantities and
// prices that are not finite, beyond the bounds or fractions of a whole-unit instrument (on new
// orders and replaces, with the reason in Spanish), matches limit and market
// orders against the simulated book of the instrument (best level first, resting orders in
// price-time order when a market step crosses them) and answers with execution reports. Fills
// move the simulated book and print trades, and feed per-user positions and cash. Matching
// reads no clock, so a seed and a sequence of orders give the same fills every run. The server
// calls it from its io thread; the accessors may be read from any thread.
class Broker {
public:
    struct Position {
        double boughtQty = 0, boughtAmount = 0, soldQty = 0, soldAmount = 0;
    };
    // (account, instrument topic)
    using PositionKey = std::pair<std::string, std::string>;
    // (account, currency)
    using CashKey = std::pair<std::string, std::string>;
    // What an order may ask for: finite values within these bounds, and whole units where the
    // instrument trades whole units (MarketCatalog::Instrument::wholeUnits).
    static constexpr double kMaxQuantity = 1e9;
    static constexpr double kMinQuantity = 1e-6;  // of an instrument that trades fractions
    static constexpr double kMaxPrice = 1e9;
    static constexpr double kMinPrice = 1e-6;  // of a limit order
    static constexpr double kOpeningCashClp = 100'000'000;
    static constexpr double kOpeningCashUsd = 100'000;

    // What one request or market step gives to send.
    struct Outbox {
        std::vector<std::pair<std::string, messages::Order>> reports;  // (user, report)
        std::vector<std::pair<std::string, messages::OrderCancelReject>> cancelRejects;
        std::vector<std::pair<std::size_t, messages::Trade>> trades;  // (instrument, fill print)
        std::set<std::size_t> moved;                                  // instruments whose book changed
    };

    Broker(MarketSimulator& market, const UserDirectory& directory);

    Outbox newOrder(const std::string& user, const messages::NewOrderRequest& request);
    Outbox replace(const std::string& user, const messages::OrderReplaceRequest& request);
    Outbox cancel(const std::string& user, const messages::OrderCancelRequest& request);
    // Cancels the listed orders of the user; an empty list cancels every live one.
    Outbox cancelAll(const std::string& user, const messages::OrdersCancelRequestList& request);
    // After a market step: resting orders the new book crosses fill now.
    Outbox afterMarketStep();

    std::map<PositionKey, Position> positions(const std::string& user) const;
    std::map<CashKey, double> cash(const std::string& user) const;
    // The last report of each of the user's orders, by the terminal's id.
    std::map<std::string, messages::Order> orders(const std::string& user) const;

private:
    struct Live {
        messages::Order order;  // the last report
        std::size_t instrument = 0;
        std::uint64_t sequence = 0;  // time priority
        double amount = 0;           // of the fills so far
    };

    static bool isFinal(messages::OrderStatus status);
    messages::Order report(Live& live, messages::ExecutionType type, messages::OrderStatus status);
    void reject(Outbox& out, const std::string& user, messages::Order order, const std::string& why);
    void cancelReject(Outbox& out, const std::string& user, const std::string& id, const std::string& why);
    std::string authorise(const std::string& user, const messages::Order& order) const;
    std::optional<std::size_t> instrumentOf(const messages::Order& order) const;
    // Why a quantity, price or visible quantity cannot be traded on the instrument; empty when
    // it can. Zero is "none" for the price of a market order and for the visible quantity.
    std::string quantityRefusal(std::size_t instrument, double quantity) const;
    static std::string priceRefusal(double price, bool limit);
    static std::string visibleRefusal(double maxFloor);
    // Fills what the book gives up to the order's limit; a market order walks the visible levels.
    void match(Outbox& out, const std::string& user, Live& live);
    void cancelLive(Outbox& out, const std::string& user, Live& live, const std::string& origId,
                    const std::string& why);
    void book(const std::string& user, const Live& live, double qty, double price);

    MarketSimulator& market_;
    const UserDirectory& directory_;
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, Live>> orders_;  // user -> id -> order
    std::map<std::string, std::map<PositionKey, Position>> positions_;
    std::map<std::string, std::map<CashKey, double>> cash_;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t nextExec_ = 1;
    std::uint64_t nextSequence_ = 1;
};
