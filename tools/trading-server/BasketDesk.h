#pragma once

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The users' baskets: a Basket request creates one or updates the one with its id (orders with
// a known id replaced, new ones appended); the broker's reports of its orders keep it current.
// Every change gives the basket's snapshot, with its totals worked out again from its orders: a
// request's, the whole basket; reports', the orders they reported (a terminal merges a
// snapshot's orders into the basket it holds by id). The baskets of a user are listed in the
// order they were made. Thread-safe.
class BasketDesk {
public:
    using Snapshots = std::vector<std::pair<std::string, messages::SnapshotBasket>>;  // (user, snapshot)

    // Why a Basket request is refused (no basket id, an order without id, more orders than a
    // basket holds, an order with an unknown enumeration or a number not finite), in the words
    // the user's notification shows; none when it is taken.
    static std::optional<std::string> whyRefused(const messages::Basket& request);
    // The same, and what the user already keeps: a new basket beyond RequestBounds::kUserBaskets,
    // a basket beyond kBasketOrders orders, or the user's baskets beyond kUserBasketBytes.
    std::optional<std::string> whyRefused(const std::string& user, const messages::Basket& request) const;
    // The basket as it stands after the request; nothing for a refused request.
    Snapshots apply(const std::string& user, const messages::Basket& request);
    // The baskets these reports changed, once each, in the order of their first report: each
    // with its totals and the orders reported, in their last state.
    Snapshots onReports(const std::vector<std::pair<std::string, messages::Order>>& reports);
    // Every basket of the user, for a session that opens.
    std::vector<messages::SnapshotBasket> snapshots(const std::string& user) const;
    // (basket id, order id) of every order the user's baskets carry: what their snapshots tell.
    std::set<std::pair<std::string, std::string>> carried(const std::string& user) const;

    // Order counts by side; the amount (fills at their fill price, the rest at the order's
    // price); done amount and quantity from the fills; what is left of the orders still
    // working; the done and left shares in percent of the amount (the rest was cancelled or
    // refused), so "Amount % Done" is "Total Amount Done" over "Total Amount".
    static void total(messages::Basket& basket);

private:
    struct Held {
        std::vector<std::string> order;  // basket ids, as made
        std::map<std::string, messages::Basket> baskets;
        std::size_t bytes = 0;  // of the baskets, as serialised
    };
    static messages::SnapshotBasket snapshotOf(const messages::Basket& basket);
    // The basket the request makes of what is held (none yet: a new one).
    static messages::Basket merged(const messages::Basket* held, const messages::Basket& request,
                                   const std::string& user);
    std::optional<std::string> whyRefusedLocked(const std::string& user, const messages::Basket& request) const;

    mutable std::mutex mutex_;
    std::map<std::string, Held> users_;
};
