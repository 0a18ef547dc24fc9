#pragma once

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <set>
#include <string>
#include <vector>

// The rules of a basket tab's buttons and what the tab has had sent: "Exec All" sends the
// pending orders, "Cxl All" cancels the working ones (OrderDesk sends them). One instance per
// tab; UI thread only.
class BasketActions {
public:
    // The orders "Exec All" sends.
    static bool isPending(messages::OrderStatus status) { return status == messages::PENDING_NEW; }
    // The orders "Cxl All" cancels and "Cxl Order" offers to cancel.
    static bool isCancellable(messages::OrderStatus status) {
        return status == messages::NEW || status == messages::REPLACED || status == messages::PARTIALLY_FILLED;
    }

    // An id the link already took from this tab is not sent again: the broker knows it, and a
    // second copy would only come back rejected over the first. An id the link refused is not
    // taken and goes again on the next press.
    bool wasSent(const std::string& id) const { return sent_.count(id) != 0; }
    void taken(const std::string& id) { sent_.insert(id); }
    // An order the user took out of the tab is never sent from it.
    bool wasRemoved(const std::string& id) const { return removed_.count(id) != 0; }
    void removed(const std::string& id) { removed_.insert(id); }
    // What "Exec All" sends now: the pending orders neither sent nor taken out, in order.
    std::vector<messages::Order> toSend(const std::vector<messages::Order>& orders) const;

    // "1 orden", "2 órdenes".
    static QString orderCount(int n);
    // The text "Exec All" asks about: the basket, how many orders it sends and their amount.
    static QString execText(const std::string& basketID, const std::vector<messages::Order>& orders);

    // The text the basket button asks about before it sends: the basket, its order count,
    // accounts and total amount, then one line per order with its parsed quantity and price.
    static QString confirmText(const messages::Basket& basket);

private:
    std::set<std::string> sent_;
    std::set<std::string> removed_;
};
