#pragma once

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <memory>
#include <set>
#include <string>
#include <vector>

class BasketRemovals;

// The rules of a basket tab's buttons and what the tab has had sent: "Exec All" sends the
// pending orders, "Cxl All" cancels the working ones (OrderDesk sends them). One instance per
// tab; UI thread only.
class BasketActions {
public:
    // Removals kept in this instance only.
    BasketActions() = default;
    // Removals also kept in the store, under the basket named by setBasket, across restarts.
    explicit BasketActions(std::shared_ptr<BasketRemovals> store);
    // The basket the tab shows; the store's removals are read and written under it.
    void setBasket(const std::string& basketID) { basket_ = basketID; }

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
    // The link dropped: what it took may never have reached the broker. The next report of each
    // such order (the new session's) decides: still pending means the broker never got it, and
    // "Exec All" offers it again.
    void linkDropped();
    void reported(const messages::Order& order);
    // An order the user took out of the tab is never sent from it.
    bool wasRemoved(const std::string& id) const;
    // Reads the store again: another terminal of the user may have taken orders out since.
    void reloadRemovals();
    // False when the store could not keep it: it stays out for this session only.
    bool removed(const std::string& id);
    // A removed order that went out after all (its report is beyond pending) is the tab's again.
    void restored(const std::string& id);
    // What "Exec All" sends now: the pending orders neither sent nor taken out, in order.
    std::vector<messages::Order> toSend(const std::vector<messages::Order>& orders) const;

    // The basket's totals as the broker reported them, without these orders: the broker is
    // never told of a removal and still counts them. Each order leaves as the broker counts an
    // order: its fills at their fill price, the rest at its price, left while it works.
    static messages::Basket withoutOrders(messages::Basket totals, const std::vector<messages::Order>& removed);

    // "1 orden", "2 órdenes".
    static QString orderCount(int n);
    // An order as the user knows it: "Compra 100 COPEC".
    static QString orderName(const messages::Order& order);

private:
    std::set<std::string> sent_;
    std::set<std::string> unconfirmed_;
    std::set<std::string> removed_;
    std::shared_ptr<BasketRemovals> store_;
    std::string basket_;
};
