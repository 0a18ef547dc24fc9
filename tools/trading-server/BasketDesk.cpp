/*
 * Keeps each user's baskets in memory and refuses a request that would take them past the limits.
 * A request and the broker's reports both end in the same place: the orders change, total works
 * the sums out again from them, and a snapshot goes back to the caller. The public members that
 * read or change the users' baskets take the mutex themselves, so they must not call one another;
 * the Locked variant is for a caller that already holds it. Each user's byte count has to follow
 * each change of a basket, since the size limit is checked against it.
 */
#include "BasketDesk.h"

#include "RequestBounds.h"

#include <algorithm>

namespace {

// Statuses after which nothing of an order is left to work. A replaced or partly filled order is
// not among them, so its rest still counts as left.
bool isDone(messages::OrderStatus s) {
    return s == messages::FILLED || s == messages::CANCELED || s == messages::REJECTED || s == messages::DONE_FOR_DAY ||
           s == messages::STOPPED || s == messages::EXPIRED;
}

// Gives a pointer into the basket itself, so writing through it changes the held order; null when
// no order has the id.
messages::Order* findOrder(messages::Basket& basket, const std::string& id) {
    for (auto& o : *basket.mutable_orders())
        if (o.id() == id)
            return &o;
    return nullptr;
}

}  // namespace

void BasketDesk::total(messages::Basket& b) {
    double buys = 0, sells = 0, amount = 0, amountDone = 0, amountLeft = 0, qty = 0, qtyDone = 0, qtyLeft = 0;
    for (const auto& o : b.orders()) {
        if (o.side() == messages::BUY)
            ++buys;
        else if (o.side() == messages::SELL || o.side() == messages::SELL_SHORT)
            ++sells;
        // What was filled counts at its fill price, the rest at the order's price: done, left
        // and cancelled then add up to the total, and a filled basket is 100 % done.
        const double filled = std::max(0.0, o.cumqty());
        // Clamped at zero, so an order filled beyond its quantity takes nothing away from the
        // amount.
        const double rest = std::max(0.0, o.orderqty() - filled);
        // Without an average price the fills are valued at the order's own price, so they do not
        // count as zero.
        const double done = filled * (o.avgprice() > 0 ? o.avgprice() : o.price());
        amount += done + rest * o.price();
        qty += o.orderqty();
        amountDone += done;
        qtyDone += filled;
        // An order of 100 at 10, cancelled after 40 filled at 9, gives done 360 and amount 360 +
        // 600 = 960. It adds nothing to what is left, so the basket shows 37.5 % done and 0 %
        // left.
        if (!isDone(o.ordstatus())) {
            qtyLeft += rest;
            amountLeft += rest * o.price();
        }
    }
    b.set_nbuy(buys);
    b.set_nsell(sells);
    b.set_totalamount(amount);
    b.set_totalamountdone(amountDone);
    b.set_totalamountleft(amountLeft);
    b.set_totalqty(qty);
    b.set_totalqtydone(qtyDone);
    b.set_totalqtyleft(qtyLeft);
    // Shares of the total: what was cancelled is neither done nor left, so a basket cancelled
    // after one small fill shows that fill, not a basket done.
    b.set_amountpercdone(amount > 0 ? 100 * amountDone / amount : 0);
    b.set_amountpercleft(amount > 0 ? 100 * amountLeft / amount : 0);
}

messages::SnapshotBasket BasketDesk::snapshotOf(const messages::Basket& basket) {
    messages::SnapshotBasket s;
    *s.mutable_basket() = basket;
    return s;
}

std::optional<std::string> BasketDesk::whyRefused(const messages::Basket& request) {
    if (request.basketid().empty())
        return "Basket rechazado: no indica su identificador.";
    // Its strings first: the reasons below quote the basket's and its orders' ids.
    if (auto why = RequestBounds::textRefusal(request); !why.empty())
        return why;
    const std::string refused = "Basket " + request.basketid() + " rechazado: ";
    if (request.orders_size() > RequestBounds::kBasketOrders)
        return refused + "más de " + std::to_string(RequestBounds::kBasketOrders) + " órdenes.";
    for (const auto& o : request.orders()) {
        if (o.id().empty())
            return refused + "una de sus órdenes no trae id.";
        // Kept and sent back as they came: what the terminal could not show is not kept.
        if (auto why = RequestBounds::keptOrderRefusal(o); !why.empty())
            return refused + "orden " + o.id() + ": " + why + (why.back() == '.' ? "" : ".");
    }
    return std::nullopt;
}

std::optional<std::string> BasketDesk::whyRefused(const std::string& user, const messages::Basket& request) const {
    std::lock_guard lock(mutex_);
    return whyRefusedLocked(user, request);
}

// Works on a copy, so the same code serves to try a request out before it is accepted and then to
// carry it out. An empty account in the request keeps the held one.
messages::Basket BasketDesk::merged(const messages::Basket* held, const messages::Basket& request,
                                    const std::string& user) {
    messages::Basket basket;
    if (held)
        basket = *held;
    else
        basket.set_basketid(request.basketid());
    if (!request.account().empty())
        basket.set_account(request.account());
    basket.set_username(user);
    for (auto order : request.orders()) {
        // Every order of a basket names it, whatever the line said.
        order.set_basketid(request.basketid());
        // A known order is replaced whole and keeps its place in the list. The search covers
        // orders added by this same request, so an id given twice in it ends as one order, the
        // later one.
        if (auto* known = findOrder(basket, order.id()))
            *known = std::move(order);
        else
            *basket.add_orders() = std::move(order);
    }
    total(basket);
    return basket;
}

// The caller must hold the mutex. The request alone is checked first, so the merge below only runs
// on one that is well formed and within the order count.
std::optional<std::string> BasketDesk::whyRefusedLocked(const std::string& user,
                                                        const messages::Basket& request) const {
    if (auto why = whyRefused(request))
        return why;
    const std::string refused = "Basket " + request.basketid() + " rechazado: ";
    const auto u = users_.find(user);
    const Held* held = u == users_.end() ? nullptr : &u->second;
    const messages::Basket* basket = nullptr;
    if (held)
        if (const auto b = held->baskets.find(request.basketid()); b != held->baskets.end())
            basket = &b->second;
    if (!basket && held && held->baskets.size() >= RequestBounds::kUserBaskets)
        return refused + "ya hay " + std::to_string(RequestBounds::kUserBaskets) + " baskets.";
    // The limits apply to the result, not to the request: 30 orders sent to a basket of 80 make
    // 100 if 10 of them are already known.
    const auto next = merged(basket, request, user);
    if (next.orders_size() > RequestBounds::kBasketOrders)
        return refused + "más de " + std::to_string(RequestBounds::kBasketOrders) + " órdenes.";
    // The basket's old size comes off before the new one is added: with 1000 bytes held, a basket
    // growing from 300 to 450 is checked as 1150. A new basket has nothing to take off.
    const std::size_t before = basket ? basket->ByteSizeLong() : 0;
    if ((held ? held->bytes : 0) - before + next.ByteSizeLong() > RequestBounds::kUserBasketBytes)
        return refused + "los baskets del usuario superan " + std::to_string(RequestBounds::kUserBasketBytes >> 20) +
               " MB.";
    return std::nullopt;
}

BasketDesk::Snapshots BasketDesk::apply(const std::string& user, const messages::Basket& request) {
    std::lock_guard lock(mutex_);
    // Checked again under the lock that covers the change, so the limits hold even if another
    // request came in after the caller's own check.
    if (whyRefusedLocked(user, request))
        return {};
    auto& held = users_[user];
    auto [it, made] = held.baskets.try_emplace(request.basketid());
    if (made)
        held.order.push_back(request.basketid());
    auto& basket = it->second;
    // The old size must be taken off before the basket is overwritten; a basket just made was
    // never counted.
    held.bytes -= made ? 0 : basket.ByteSizeLong();
    basket = merged(made ? nullptr : &basket, request, user);
    held.bytes += basket.ByteSizeLong();
    return {{user, snapshotOf(basket)}};
}

BasketDesk::Snapshots BasketDesk::onReports(const std::vector<std::pair<std::string, messages::Order>>& reports) {
    std::lock_guard lock(mutex_);
    // (user, basket id) and the ids of its orders reported, each once.
    std::vector<std::pair<std::pair<std::string, std::string>, std::set<std::string>>> changed;
    for (const auto& [user, report] : reports) {
        if (report.basketid().empty())
            continue;
        auto u = users_.find(user);
        if (u == users_.end())
            continue;
        auto b = u->second.baskets.find(report.basketid());
        if (b == u->second.baskets.end())
            continue;
        // Reports only update orders the basket already carries; they never add one.
        auto* known = findOrder(b->second, report.id());
        if (!known)
            continue;
        const std::pair<std::string, std::string> key{user, report.basketid()};
        auto entry = std::find_if(changed.begin(), changed.end(), [&](const auto& c) { return c.first == key; });
        if (entry == changed.end()) {
            entry = changed.insert(changed.end(), {key, {}});
            // Taken off once per basket, before its first order changes, because the size can no
            // longer be known afterwards.
            u->second.bytes -= b->second.ByteSizeLong();  // added back once its totals are done
        }
        entry->second.insert(report.id());
        *known = report;
    }
    Snapshots out;
    for (const auto& [key, ids] : changed) {
        auto& held = users_[key.first];
        auto& basket = held.baskets[key.second];
        total(basket);
        held.bytes += basket.ByteSizeLong();
        // The totals of the whole basket and only the orders reported: what a session is sent
        // grows with what changed, not with the basket's size times its reports.
        messages::SnapshotBasket s;
        auto& part = *s.mutable_basket();
        google::protobuf::RepeatedPtrField<messages::Order> orders;
        // The orders are swapped out so that copying the basket copies only its own fields, and
        // swapped back before the loop below reads them.
        orders.Swap(basket.mutable_orders());  // the totals copied without the orders
        part = basket;
        orders.Swap(basket.mutable_orders());
        for (const auto& o : basket.orders())
            if (ids.count(o.id()))
                *part.add_orders() = o;
        out.emplace_back(key.first, std::move(s));
    }
    return out;
}

std::vector<messages::SnapshotBasket> BasketDesk::snapshots(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::vector<messages::SnapshotBasket> out;
    auto u = users_.find(user);
    if (u == users_.end())
        return out;
    // The map sorts by id, so the separate list gives the order of making. The lookup relies on
    // apply adding an id to both together.
    for (const auto& id : u->second.order)
        out.push_back(snapshotOf(u->second.baskets.at(id)));
    return out;
}

std::set<std::pair<std::string, std::string>> BasketDesk::carried(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::set<std::pair<std::string, std::string>> out;
    const auto u = users_.find(user);
    if (u == users_.end())
        return out;
    for (const auto& [id, basket] : u->second.baskets)
        for (const auto& o : basket.orders())
            out.emplace(id, o.id());
    return out;
}
