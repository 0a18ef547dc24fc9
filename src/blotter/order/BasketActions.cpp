/*
 * Decides which of a basket tab's orders may still go out, and recomputes the basket's totals
 * without the orders taken out. Three sets of ids carry the state: taken by the link, in doubt
 * since a drop, and removed by the user. toSend reads the first and the last, while linkDropped
 * and reported move ids through the middle one. With a store, removals are also looked up and
 * written under the current basket, so setBasket must come before those calls.
 */
#include "blotter/order/BasketActions.h"

#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/order/Confirmations.h"
#include "blotter/utils/BasketRemovals.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <algorithm>
#include <utility>

namespace {

// Neither working nor to be sent: nothing of it is left to do.
bool isFinished(messages::OrderStatus s) {
    return s == messages::FILLED || s == messages::CANCELED || s == messages::REJECTED || s == messages::DONE_FOR_DAY ||
           s == messages::STOPPED || s == messages::EXPIRED;
}

}  // namespace

BasketActions::BasketActions(std::shared_ptr<BasketRemovals> store) : store_(std::move(store)) {}

bool BasketActions::wasRemoved(const std::string& id) const {
    // The session's own set is asked first, so a removal the store failed to keep still counts.
    return removed_.count(id) != 0 || (store_ && store_->contains(basket_, id));
}

void BasketActions::reloadRemovals() {
    if (store_)
        store_->reload();
}

void BasketActions::linkDropped() { unconfirmed_.insert(sent_.begin(), sent_.end()); }

void BasketActions::reported(const messages::Order& order) {
    // The id leaves the doubtful set whatever its status, so one report settles it: a later
    // pending report finds nothing to erase and does not free the id for a second sending.
    if (unconfirmed_.erase(order.id()) != 0 && isPending(order.ordstatus()))
        sent_.erase(order.id());
}

void BasketActions::restored(const std::string& id) {
    removed_.erase(id);
    if (store_)
        store_->remove(basket_, id);
}

bool BasketActions::removed(const std::string& id) {
    // Done before the store is tried, so the order stays out even when the write fails.
    removed_.insert(id);
    return !store_ || store_->add(basket_, id);
}

messages::Basket BasketActions::withoutOrders(messages::Basket t, const std::vector<messages::Order>& removed) {
    if (removed.empty())
        return t;
    // Planned 1000 with 40% done and 60% left gives 400 and 600. Removing a working order of 10 at
    // 50, with 4 filled at 50, takes off 200 and 300: 500 remains, with 200 done (40%) and 300
    // left (60%).
    const double planned = t.totalamount();
    double amount = planned;
    // The amounts behind the broker's shares, so that its own way of counting stays.
    double done = t.amountpercdone() * planned / 100;
    double left = t.amountpercleft() * planned / 100;
    for (const auto& o : removed) {
        if (o.side() == messages::BUY)
            t.set_nbuy(t.nbuy() - 1);
        else if (o.side() == messages::SELL || o.side() == messages::SELL_SHORT)
            t.set_nsell(t.nsell() - 1);
        const double filled = std::max(0.0, o.cumqty());
        const double rest = std::max(0.0, o.orderqty() - filled);
        // Without an average fill price the order's own price stands in.
        const double filledAmount = filled * (o.avgprice() > 0 ? o.avgprice() : o.price());
        const double restAmount = rest * o.price();
        amount -= filledAmount + restAmount;
        done -= filledAmount;
        t.set_totalamountdone(t.totalamountdone() - filledAmount);
        t.set_totalqty(t.totalqty() - o.orderqty());
        t.set_totalqtydone(t.totalqtydone() - filled);
        // A finished order's unfilled rest leaves the planned amount, but not the amount left,
        // where it no longer counts.
        if (!isFinished(o.ordstatus())) {
            left -= restAmount;
            t.set_totalamountleft(t.totalamountleft() - restAmount);
            t.set_totalqtyleft(t.totalqtyleft() - rest);
        }
    }
    // What the broker counted without the order (or rounding) reads as none, never below.
    const auto none = [](double v) { return std::max(0.0, v); };
    t.set_nbuy(none(t.nbuy()));
    t.set_nsell(none(t.nsell()));
    t.set_totalamountdone(none(t.totalamountdone()));
    t.set_totalamountleft(none(t.totalamountleft()));
    t.set_totalqty(none(t.totalqty()));
    t.set_totalqtydone(none(t.totalqtydone()));
    t.set_totalqtyleft(none(t.totalqtyleft()));
    // Nothing left of the basket's amount: no shares of it.
    const bool empty = !(amount > 1e-9 * std::max(1.0, planned));
    // Settled before the divisions below, which would otherwise run on zero or on a rounding
    // remnant.
    t.set_totalamount(empty ? 0 : amount);
    t.set_amountpercdone(empty ? 0 : none(100 * done / amount));
    t.set_amountpercleft(empty ? 0 : none(100 * left / amount));
    return t;
}

std::vector<messages::Order> BasketActions::toSend(const std::vector<messages::Order>& orders) const {
    std::vector<messages::Order> out;
    for (const auto& o : orders)
        if (isPending(o.ordstatus()) && !wasSent(o.id()) && !wasRemoved(o.id()))
            out.push_back(o);
    return out;
}

QString BasketActions::orderCount(int n) {
    return n == 1 ? QStringLiteral("1 orden") : QString::fromUtf8("%1 órdenes").arg(n);
}

QString BasketActions::orderName(const messages::Order& o) {
    return QStringLiteral("%1 %2 %3")
        .arg(Confirmations::sideText(o.side()), BasketTotalsModel::quantityText(o.orderqty()),
             QString::fromStdString(o.symbol()));
}
