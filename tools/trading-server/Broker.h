#pragma once

#include "MarketSimulator.h"
#include "RequestBounds.h"
#include "UserDirectory.h"

#include "module/protocolbuff/utils/OrderLimits.h"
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
    // The terminal's ticket refuses the same values before it sends (OrderLimits).
    static constexpr double kMaxQuantity = OrderLimits::kMaxQuantity;
    static constexpr double kMinQuantity = OrderLimits::kMinQuantity;
    static constexpr double kMaxPrice = OrderLimits::kMaxPrice;
    static constexpr double kMinPrice = OrderLimits::kMinPrice;
    // Orders kept per user (final ones included); a new order beyond them is rejected.
    static constexpr std::size_t kMaxOrdersPerUser = 100'000;
    // And their bytes as entered: a hundred thousand orders of some 600 bytes, the strings within
    // their bounds whatever the user put in them.
    static constexpr std::size_t kMaxOrderBytesPerUser = 64u << 20;
    // Reports of one page of the replay to a new session (its bytes: ServerOptions).
    static constexpr std::size_t kReplayPageReports = 50'000;
    static constexpr double kOpeningCashClp = 100'000'000;
    static constexpr double kOpeningCashUsd = 100'000;

    // What a user's orders on one account and instrument add up to, as the account views show
    // it: quantity sent and still working per side, and the destination of the first of them by
    // id. Kept as the orders change, so that a report costs the same however many orders rest.
    struct Ordered {
        double sentBuy = 0, workingBuy = 0, sentSell = 0, workingSell = 0;
        std::string firstId;
        messages::SecurityExchangeRouting destination = messages::SecurityExchangeRouting();
        int live = 0;  // orders still working
    };
    // (account, catalog index of the first instrument of the order's symbol, settlement and type)
    using OrderedKey = std::pair<std::string, std::size_t>;
    // The same sums worked out from the orders' last reports (what the kept ones must equal).
    static std::map<OrderedKey, Ordered> orderedOf(const MarketCatalog& catalog,
                                                   const std::map<std::string, messages::Order>& orders);

    // What one request or market step gives to send.
    struct Outbox {
        std::vector<std::pair<std::string, messages::Order>> reports;  // (user, report)
        std::vector<std::pair<std::string, messages::OrderCancelReject>> cancelRejects;
        std::vector<std::pair<std::size_t, messages::Trade>> trades;  // (instrument, fill print)
        std::set<std::size_t> moved;                                  // instruments whose book changed
    };

    Broker(MarketSimulator& market, const UserDirectory& directory, std::size_t maxOrdersPerUser = kMaxOrdersPerUser,
           std::size_t maxBytesPerUser = kMaxOrderBytesPerUser);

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
    // Whether the user's order of that id is still working (a cancel of it changes something).
    bool working(const std::string& user, const std::string& id) const;
    // What a new session of the user is told of their orders, in the order they were entered:
    // each order's fills, then its last report when that is not its last fill. Played in this
    // order, the reports leave every order's row and every fill as the broker holds them. All
    // of them, a page at a time so that a session is never sent more than it can queue:
    // entered() lists the orders, replayPage() gives the reports of the next ones from `from`
    // on, each order whole, within maxReports and maxBytes (one order at least, whatever its
    // size), as the orders stand when the page is taken, and moves `from` past them.
    std::vector<std::string> entered(const std::string& user) const;
    std::vector<messages::Order> replayPage(const std::string& user, const std::vector<std::string>& ids,
                                            std::size_t& from, std::size_t maxReports, std::size_t maxBytes) const;
    // Every page at once.
    std::vector<messages::Order> replay(const std::string& user) const;
    std::map<OrderedKey, Ordered> ordered(const std::string& user) const;
    // Limit orders resting in the book, every user's.
    std::size_t restingCount() const;

private:
    struct Live;
    // Price-time priority within one instrument and side: the best price first (the highest bid,
    // the lowest offer), then the earlier sequence.
    struct RestKey {
        double price = 0;  // negated for a buy, so that the best comes first either way
        std::uint64_t sequence = 0;
        bool operator<(const RestKey& o) const { return price != o.price ? price < o.price : sequence < o.sequence; }
    };
    struct Resting {
        const std::string* user;
        Live* live;
    };
    // (instrument, side): the resting limit orders, best first.
    using Book = std::map<std::pair<std::size_t, int>, std::map<RestKey, Resting>>;
    struct Live {
        messages::Order order;  // the last report
        std::size_t instrument = 0;
        std::optional<std::size_t> row;      // the account views' instrument (OrderedKey)
        std::uint64_t sequence = 0;          // time priority
        std::uint64_t entered = 0;           // when it was entered, whatever replaces did since
        std::vector<messages::Order> fills;  // its trade reports, as sent
        double amount = 0;                   // of the fills so far
        std::optional<RestKey> resting;      // where it rests in book_
    };

    static bool isFinal(messages::OrderStatus status);
    messages::Order report(Live& live, messages::ExecutionType type, messages::OrderStatus status);
    void reject(Outbox& out, const std::string& user, messages::Order order, const std::string& why);
    void cancelReject(Outbox& out, const std::string& user, const std::string& id, const std::string& why);
    // A cancel or replace with a string beyond its bound or a character no field may hold
    // (RequestBounds): refused with the id cut and scrubbed.
    bool refusedMalformed(Outbox& out, const std::string& user, const google::protobuf::Message& request);
    std::string authorise(const std::string& user, const messages::Order& order) const;
    std::optional<std::size_t> instrumentOf(const messages::Order& order) const;
    // Why a quantity cannot be traded on the instrument (OrderLimits); empty when it can.
    std::string quantityRefusal(std::size_t instrument, double quantity) const;
    // Fills what the book gives up to the order's limit; a market order walks the visible levels.
    void match(Outbox& out, const std::string& user, Live& live);
    // A new order's execution after its NEW: all or nothing, the book, what is left canceled.
    void execute(Outbox& out, const std::string& user, Live& live);
    void cancelLive(Outbox& out, const std::string& user, Live& live, const std::string& origId,
                    const std::string& why);
    // The cancel of a kept order, its sums and resting place moved along.
    void cancelKept(Outbox& out, const std::string& user, Live& live, const std::string& origId,
                    const std::string& why);
    void book(const std::string& user, const Live& live, double qty, double price);
    // Whether the book's best level on the other side meets the order's limit.
    bool crosses(const Live& live) const;
    // Takes the order's part out of (sign -1) or into (+1) the account sums; around every change.
    void account(const std::string& user, const Live& live, int sign);
    // Puts a working limit order into the resting book, or takes a final one out.
    void rest(const std::string& user, Live& live);
    void unrest(Live& live);

    MarketSimulator& market_;
    const UserDirectory& directory_;
    const std::size_t maxOrders_;
    const std::size_t maxBytes_;
    std::map<std::string, std::size_t> keptBytes_;  // of each user's orders, as entered
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, Live>> orders_;  // user -> id -> order
    std::map<std::string, std::map<OrderedKey, Ordered>> ordered_;
    Book book_;
    std::map<std::string, std::map<PositionKey, Position>> positions_;
    std::map<std::string, std::map<CashKey, double>> cash_;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t nextExec_ = 1;
    std::uint64_t nextSequence_ = 1;
    std::uint64_t nextRefusal_ = 1;
};
