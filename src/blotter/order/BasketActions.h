#pragma once

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <set>
#include <string>
#include <vector>

// What a basket tab's buttons send: new orders for its pending orders, cancels for its working
// ones, one request per order through the session's link, in list order. One instance per tab;
// UI thread only.
class BasketActions {
public:
    // The orders "Exec All" sends.
    static bool isPending(messages::OrderStatus status) { return status == messages::PENDING_NEW; }
    // The orders "Cxl All" cancels and "Cxl Order" offers to cancel.
    static bool isCancellable(messages::OrderStatus status) {
        return status == messages::NEW || status == messages::REPLACED || status == messages::PARTIALLY_FILLED;
    }

    // A NewOrderRequest carrying each pending order unchanged. An id the link already took from
    // this tab is not sent again: the broker knows it, and a second copy would only come back
    // rejected over the first. An id the link refused goes again on the next press.
    // Returns how many the link took.
    int execAll(const std::vector<messages::Order>& orders);
    // An OrderCancelRequest for each cancellable order. Returns how many the link took.
    int cancelAll(const std::vector<messages::Order>& orders);
    // A cancel of this order whatever its status; false when the link did not take it.
    bool cancelOrder(const messages::Order& order);

    bool wasSent(const std::string& id) const { return sent_.count(id) != 0; }

    // The text the basket button asks about before it sends: the basket, its order count,
    // accounts and total amount, then one line per order with its parsed quantity and price.
    static QString confirmText(const messages::Basket& basket);

private:
    std::set<std::string> sent_;
};
