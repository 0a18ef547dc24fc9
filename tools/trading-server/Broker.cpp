/*
 * Simulates the broker: it checks orders, fills them against the simulated market's quotes, books
 * positions and cash, and keeps the limit orders that still have quantity to work. A new order is
 * reported, executed, counted in the user's sums and, if something is left of it, put in the book,
 * where each market step tries it again. What the users must be told is gathered in an Outbox and
 * returned, not sent from here. Public methods that read or change this state take the mutex, and
 * the helpers they call expect it held. Before an order already in the sums changes quantity or
 * status it is taken out of them, and it is added back afterwards.
 */
#include "Broker.h"

#include "RequestBounds.h"

#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/TimeGenerator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace {
// Tolerance for sums of fractions: ten fills of 0.1 add up to slightly less than 1, and the
// 1.1e-16 left over must count as filled.
constexpr double kEpsilon = 1e-9;

bool finalStatus(messages::OrderStatus status) {
    return status == messages::FILLED || status == messages::CANCELED || status == messages::REJECTED ||
           status == messages::DONE_FOR_DAY || status == messages::STOPPED || status == messages::EXPIRED;
}

// The account views' instrument of an order: the first of its symbol (letter case aside),
// settlement and type, whatever its source.
std::optional<std::size_t> rowOf(const MarketCatalog& catalog, const messages::Order& order) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes beyond ASCII can be.
    auto caps = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
    };
    const auto symbol = caps(order.symbol());
    const auto& instruments = catalog.instruments();
    for (std::size_t n = 0; n < instruments.size(); ++n) {
        const auto& i = instruments[n];
        if (caps(i.symbol) == symbol && i.settlType == order.settltype() && i.securityType == order.securitytype())
            return n;
    }
    return std::nullopt;
}

// Adds an order to the sums (+1) or takes it out (-1). Both calls must see the figures they stand
// for: an order of 100 is taken out as 100 working before a fill of 30 and added back as 70 after
// it, while the quantity sent stays 100.
void addTo(Broker::Ordered& sums, const std::string& id, const messages::Order& order, int sign) {
    const bool live = !finalStatus(order.ordstatus());
    const double working = live ? order.orderqty() - order.cumqty() : 0.0;
    // What is not a buy counts as a sell, short sales included.
    if (order.side() == messages::BUY) {
        sums.sentBuy += sign * order.orderqty();
        sums.workingBuy += sign * working;
    } else {
        sums.sentSell += sign * order.orderqty();
        sums.workingSell += sign * working;
    }
    if (live)
        sums.live += sign;
    // Once nothing works, nothing is left over from adding and taking away fractions.
    if (sums.live == 0)
        sums.workingBuy = sums.workingSell = 0;
    // Keeps the smallest id as text, with its destination, so the result does not depend on the
    // order in which orders were added. Taking an order out leaves both as they are.
    if (sign > 0 && (sums.firstId.empty() || id < sums.firstId)) {
        sums.firstId = id;
        sums.destination = order.securityexchange();
    }
}

}  // namespace

Broker::Broker(MarketSimulator& market, const UserDirectory& directory, std::size_t maxOrdersPerUser,
               std::size_t maxBytesPerUser)
    : market_(market), directory_(directory), maxOrders_(maxOrdersPerUser), maxBytes_(maxBytesPerUser) {}

bool Broker::isFinal(messages::OrderStatus status) { return finalStatus(status); }

bool Broker::working(const std::string& user, const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto u = orders_.find(user);
    if (u == orders_.end())
        return false;
    const auto it = u->second.find(id);
    return it != u->second.end() && !isFinal(it->second.order.ordstatus());
}

// Works the sums out from nothing, from the orders given; the broker itself keeps the same sums up
// to date change by change. An order whose instrument the catalog lacks is left out.
std::map<Broker::OrderedKey, Broker::Ordered> Broker::orderedOf(const MarketCatalog& catalog,
                                                                const std::map<std::string, messages::Order>& orders) {
    std::map<OrderedKey, Ordered> out;
    // A rejected order never reached the market: the account views do not count it.
    for (const auto& [id, order] : orders)
        if (order.ordstatus() != messages::REJECTED)
            if (const auto row = rowOf(catalog, order))
                addTo(out[{order.account(), *row}], id, order, +1);
    return out;
}

// Calls come in pairs around a change, -1 then +1; a new order gets only the +1. An order without
// a row, such as a kept rejection, is in no sum.
void Broker::account(const std::string& user, const Live& live, int sign) {
    if (live.row)
        addTo(ordered_[user][{live.order.account(), *live.row}], live.order.id(), live.order, sign);
}

// Does nothing for an order that is already in the book, is final or is not a limit order, so
// callers need not check first.
void Broker::rest(const std::string& user, Live& live) {
    if (live.resting || isFinal(live.order.ordstatus()) || live.order.ordtype() != messages::LIMIT)
        return;
    const auto owner = orders_.find(user);
    if (owner == orders_.end())
        return;
    const bool buy = live.order.side() == messages::BUY;
    // Buys are keyed by the negated price so that the best one sorts first on both sides: buys at
    // 101 and 100 become -101 and -100. At equal prices the lower sequence comes first. Price and
    // sequence must therefore not change while the order rests.
    const RestKey key{buy ? -live.order.price() : live.order.price(), live.sequence};
    // The book points at the stored user name and order, not at copies, so both entries must stay
    // where they are while the order rests.
    book_[{live.instrument, live.order.side()}].emplace(key, Resting{&owner->first, &live});
    live.resting = key;
}

void Broker::unrest(Live& live) {
    if (!live.resting)
        return;
    book_[{live.instrument, live.order.side()}].erase(*live.resting);
    live.resting.reset();
}

// Asks whether match would fill anything now, so its price, size and tolerance must stay the same
// as in match. With a bid of 500 and a spread of 2, a buy meets step 502 and a sell step 500.
bool Broker::crosses(const Live& live) const {
    const auto& o = live.order;
    const auto& i = market_.catalog().instruments().at(live.instrument);
    const auto& q = market_.quote(live.instrument);
    const bool buy = o.side() == messages::BUY;
    const std::int64_t price = buy ? q.bid + q.spread : q.bid;
    const double size = buy ? q.askSizes[0] : q.bidSizes[0];
    if (price < 1 || size <= kEpsilon)
        return false;
    const double px = i.priceOf(price);
    return o.ordtype() != messages::LIMIT || (buy ? px <= o.price() + kEpsilon : px >= o.price() - kEpsilon);
}

// Changes the kept order and returns a copy to send. Filled quantity and amount must be up to date
// before the call, since the rest and the average come from them: 60 at 10 and 40 at 11 give 1040
// / 100 = 10.4. Trades are also stored, for replay.
messages::Order Broker::report(Live& live, messages::ExecutionType type, messages::OrderStatus status) {
    auto& o = live.order;
    o.set_exectype(type);
    o.set_ordstatus(status);
    o.set_execid("EXE-" + std::to_string(nextExec_++));
    o.set_leaves(std::max(0.0, o.orderqty() - o.cumqty()));
    o.set_avgprice(o.cumqty() > kEpsilon ? live.amount / o.cumqty() : 0.0);
    *o.mutable_time() = TimeGenerator::getTimeProto();
    if (type == messages::EXEC_TRADE)
        live.fills.push_back(o);
    return o;
}

// Only builds the answer and stores nothing; newOrder decides whether to keep it. Fill figures the
// request carried are zeroed, so the rejection never shows an execution.
void Broker::reject(Outbox& out, const std::string& user, messages::Order order, const std::string& why) {
    order.set_exectype(messages::EXEC_REJECTED);
    order.set_ordstatus(messages::REJECTED);
    order.set_operator_(user);
    order.set_orderid("ORD-" + std::to_string(nextOrder_++));
    order.set_execid("EXE-" + std::to_string(nextExec_++));
    order.set_cumqty(0);
    order.set_leaves(0);
    order.set_avgprice(0);
    order.set_lastpx(0);
    order.set_lastqty(0);
    order.set_text(why);
    *order.mutable_time() = TimeGenerator::getTimeProto();
    RequestBounds::cut(order);    // what was refused for its length is not sent back whole
    RequestBounds::scrub(order);  // nor a character refused in it
    out.reports.emplace_back(user, std::move(order));
}

void Broker::cancelReject(Outbox& out, const std::string& user, const std::string& id, const std::string& why) {
    messages::OrderCancelReject r;
    r.set_id(id);
    r.set_text(why);
    r.set_execid("EXE-" + std::to_string(nextExec_++));
    out.cancelRejects.emplace_back(user, std::move(r));
}

// Returns true when the request was refused and the answer is already in the outbox, so the caller
// just returns.
bool Broker::refusedMalformed(Outbox& out, const std::string& user, const google::protobuf::Message& request) {
    const auto why = RequestBounds::textRefusal(request);
    if (why.empty())
        return false;
    auto cut = std::unique_ptr<google::protobuf::Message>(request.New());
    cut->CopyFrom(request);
    RequestBounds::cut(*cut);
    RequestBounds::scrub(*cut);
    // Read by reflection because three kinds of request come through here. Where the id is a list,
    // as in a mass cancel, there is no single order to name and the answer goes out with an empty
    // id.
    const auto* field = cut->GetDescriptor()->FindFieldByName("id");
    std::string id;
    if (field && !field->is_repeated())
        id = cut->GetReflection()->GetString(*cut, field);
    cancelReject(out, user, id, why);
    return true;
}

// Gives an empty text when the order is allowed. The user's record is read for each order, so
// changed rights apply from the next one. The account may be an ordinary or a margin one, and an
// order without strategy needs no strategy right.
std::string Broker::authorise(const std::string& user, const messages::Order& order) const {
    const auto record = directory_.record(user);
    const auto& accounts = record.account();
    const auto& margins = record.marginaccount();
    if (std::find(accounts.begin(), accounts.end(), order.account()) == accounts.end() &&
        std::find(margins.begin(), margins.end(), order.account()) == margins.end())
        return "Cuenta no autorizada: " + order.account();
    const auto& destinations = record.roles().destinorouting();
    if (std::find(destinations.begin(), destinations.end(), order.securityexchange()) == destinations.end())
        return "Destino no autorizado: " + messages::SecurityExchangeRouting_Name(order.securityexchange());
    const auto& strategies = record.roles().strategy();
    if (order.strategyorder() != messages::NONE_STRATEGY &&
        std::find(strategies.begin(), strategies.end(), order.strategyorder()) == strategies.end())
        return "Estrategia no autorizada: " + messages::StrategyOrder_Name(order.strategyorder());
    return {};
}

std::optional<std::size_t> Broker::instrumentOf(const messages::Order& order) const {
    // Only the market the destination trades on: an instrument another market lists is not
    // this destination's to fill.
    // NUAM, the local exchange group, has no market data of its own in the terminal: it trades
    // the Santiago list.
    const auto source = order.securityexchange() == messages::NUAM
                            ? std::optional(messages::BCS)
                            : IDGenerator::conversorExdestination(order.securityexchange());
    if (!source)
        return std::nullopt;
    const auto* i = market_.catalog().find(order.symbol(), *source, order.settltype(), order.securitytype());
    if (!i)
        return std::nullopt;
    // The index is the distance from the start of the catalog's list, so it only holds while find
    // returns a pointer into that same list.
    return static_cast<std::size_t>(i - market_.catalog().instruments().data());
}

std::string Broker::quantityRefusal(std::size_t instrument, double quantity) const {
    const auto& i = market_.catalog().instruments().at(instrument);
    return OrderLimits::quantityRefusal(quantity, i.wholeUnits(), i.symbol);
}

Broker::Outbox Broker::newOrder(const std::string& user, const messages::NewOrderRequest& request) {
    std::lock_guard lock(mutex_);
    Outbox out;
    const auto& order = request.order();
    auto& mine = orders_[user];
    // The repeated id before anything else: whatever else is wrong with the request, its
    // refusal must not go out under the id of an order the user has (the terminal would file it
    // as that order's state). It is answered under an id of its own, the request's in
    // origClOrdId, in no basket.
    if (!order.id().empty() && mine.count(order.id())) {
        auto refused = order;
        std::string fresh;
        // The number is shared by all users, and the loop passes over a number this user already
        // has as an order id. The refusal itself is not stored.
        do
            fresh = "RECHAZO-" + std::to_string(nextRefusal_++);
        while (mine.count(fresh));
        refused.set_id(fresh);
        refused.set_clordid(fresh);
        refused.set_origclordid(order.id());
        refused.clear_basketid();
        reject(out, user, std::move(refused), "Identificador de orden repetido: " + order.id());
        return out;
    }
    // Lengths next: the other reasons quote the order's fields.
    std::string why = RequestBounds::textRefusal(request);
    if (why.empty() && order.id().empty())
        why = "La orden no trae identificador";
    if (why.empty())
        why = authorise(user, order);
    const auto instrument = why.empty() ? instrumentOf(order) : std::nullopt;
    // The first reason found stands. The order of the branches matters: the missing instrument is
    // dealt with before the quantity check reads it.
    if (!why.empty()) {
    } else if (mine.size() >= maxOrders_) {
        why = "Límite de órdenes alcanzado: " + std::to_string(maxOrders_) + " por usuario";
    } else if (keptBytes_[user] + order.ByteSizeLong() > maxBytes_) {
        why = "Límite de órdenes alcanzado: " + std::to_string(maxBytes_ >> 20) + " MB por usuario";
    } else if (!instrument) {
        why = "Instrumento no disponible en " +
              (messages::SecurityExchangeRouting_IsValid(order.securityexchange())
                   ? messages::SecurityExchangeRouting_Name(order.securityexchange())
                   : std::string("el destino")) +
              ": " + order.symbol();
    } else if (order.side() != messages::BUY && order.side() != messages::SELL &&
               order.side() != messages::SELL_SHORT) {
        why = "Lado de la orden no válido";
    } else if (order.ordtype() != messages::LIMIT && order.ordtype() != messages::MARKET) {
        why = "Tipo de orden no soportado";
    } else if (auto quantity = quantityRefusal(*instrument, order.orderqty()); !quantity.empty()) {
        why = std::move(quantity);
    } else if (auto price = OrderLimits::priceRefusal(order.price(), order.ordtype() == messages::LIMIT);
               !price.empty()) {
        why = std::move(price);
    } else if (auto visible = OrderLimits::visibleRefusal(order.maxfloor()); !visible.empty()) {
        why = std::move(visible);
    } else if (auto tick = OrderLimits::tickRefusal(order.ordtype() == messages::LIMIT ? order.price() : 0,
                                                    order.securityexchange());
               !tick.empty()) {
        // Only a limit order trades at its price; a market order's is not looked at.
        why = std::move(tick);
    } else if (auto field = RequestBounds::orderRefusal(order); !field.empty()) {
        why = std::move(field);
    }
    if (!why.empty()) {
        reject(out, user, order, why);
        // Kept as the broker answered it, so that a new session lists it again; not when it has
        // no id, when the request was malformed (a hostile one is never stored nor replayed), or
        // when the user's orders are full.
        const bool wellFormed =
            RequestBounds::textRefusal(request).empty() && RequestBounds::orderRefusal(order).empty();
        // The limits are tested again because the reason for the refusal may be another one, found
        // before they were looked at.
        const bool keep = wellFormed && !order.id().empty() && mine.size() < maxOrders_ &&
                          keptBytes_[user] + order.ByteSizeLong() <= maxBytes_;
        if (keep) {
            Live& kept = mine[order.id()];
            // The stored copy is the rejected one, so it is final from the start: it never rests
            // or fills and cannot be cancelled or replaced. It still uses up part of the user's
            // order and byte limits.
            kept.order = out.reports.back().second;
            kept.sequence = nextSequence_++;
            kept.entered = kept.sequence;
            keptBytes_[user] += order.ByteSizeLong();
        }
        return out;
    }

    keptBytes_[user] += order.ByteSizeLong();
    Live& live = mine[order.id()];
    live.order = order;
    live.instrument = *instrument;
    // Two numbers that start out equal: the sequence is the place in the queue and changes with a
    // replace, while the other stays, so a replay lists orders as they came in.
    live.sequence = nextSequence_++;
    live.entered = live.sequence;
    auto& o = live.order;
    // The broker's word on whose order it is, whatever the request named: the session's user.
    o.set_operator_(user);
    o.set_orderid("ORD-" + std::to_string(nextOrder_++));
    o.set_cumqty(0);
    o.set_lastpx(0);
    o.set_lastqty(0);
    o.clear_text();
    live.row = rowOf(market_.catalog(), o);
    out.reports.emplace_back(user, report(live, messages::EXEC_PENDING_NE, messages::PENDING_NEW));
    out.reports.emplace_back(user, report(live, messages::EXEC_NEW, messages::NEW));
    // Execution comes first, so the sums take in the order with its first fills already counted
    // and only what is still working goes into the book.
    execute(out, user, live);
    account(user, live, +1);
    rest(user, live);
    return out;
}

// Runs once, for a new order. It cancels through cancelLive because the order is not yet in the
// sums or in the book.
void Broker::execute(Outbox& out, const std::string& user, Live& live) {
    auto& o = live.order;
    if (o.tif() == messages::FILL_OR_KILL) {
        // All or nothing: what the visible levels offer within the limit decides.
        const auto& i = market_.catalog().instruments().at(live.instrument);
        const auto& q = market_.quote(live.instrument);
        const bool buy = o.side() == messages::BUY;
        double offered = 0;
        for (int level = 0; level < MarketCatalog::Quote::kLevels; ++level) {
            const std::int64_t price = buy ? q.bid + q.spread + level : q.bid - level;
            if (price < 1)
                break;
            if (o.ordtype() == messages::LIMIT &&
                (buy ? i.priceOf(price) > o.price() + kEpsilon : i.priceOf(price) < o.price() - kEpsilon))
                break;
            offered += buy ? q.askSizes[level] : q.bidSizes[level];
        }
        // Nothing has been taken from the market yet, so the order ends without a fill: 500 wanted
        // against levels of 200 and 250 within the limit is cancelled whole.
        if (offered + kEpsilon < o.orderqty()) {
            cancelLive(out, user, live, "", "Sin cantidad suficiente para llenar la orden completa");
            return;
        }
    }
    match(out, user, live);
    // Only a limit order with another time in force may wait; the rest of these is cancelled at
    // once, after whatever was filled.
    if (!isFinal(o.ordstatus()) && (o.ordtype() == messages::MARKET || o.tif() == messages::IMMEDIATE_OR_CANCEL ||
                                    o.tif() == messages::FILL_OR_KILL))
        cancelLive(out, user, live, "", "Saldo sin contraparte en el libro");
}

// Takes the best level again and again, reading the quote afresh each time to meet what the last
// take left. A buy of 150 against 100 at 10 and 80 at 11 fills 100, then 50, for an amount of
// 1550. It reports each fill but leaves the sums and the book to the caller.
void Broker::match(Outbox& out, const std::string& user, Live& live) {
    auto& o = live.order;
    const auto n = live.instrument;
    const auto& i = market_.catalog().instruments().at(n);
    const bool buy = o.side() == messages::BUY;
    // A market order takes at most the levels it sees; a limit order stops at its price.
    for (int walked = 0; walked < MarketCatalog::Quote::kLevels; ++walked) {
        const double leaves = o.orderqty() - o.cumqty();
        if (leaves <= kEpsilon)
            break;
        const auto& q = market_.quote(n);
        const std::int64_t price = buy ? q.bid + q.spread : q.bid;
        const double size = buy ? q.askSizes[0] : q.bidSizes[0];
        if (price < 1 || size <= kEpsilon)
            break;
        const double px = i.priceOf(price);
        if (o.ordtype() == messages::LIMIT && (buy ? px > o.price() + kEpsilon : px < o.price() - kEpsilon))
            break;
        const double qty = std::min(leaves, size);
        const bool wholeLevel = qty + kEpsilon >= size;
        // The market changes first, then the fill is printed, so the trade read for the outbox is
        // this fill's.
        market_.take(n, buy, qty);
        market_.printFill(n, price, qty);
        out.trades.emplace_back(n, market_.trade(n));
        out.moved.insert(n);
        o.set_cumqty(o.cumqty() + qty);
        o.set_lastpx(px);
        o.set_lastqty(qty);
        // Quantity and amount are updated before the report, which derives the average price and
        // the rest from them.
        live.amount += qty * px;
        book(user, live, qty, px);
        const bool done = o.orderqty() - o.cumqty() <= kEpsilon;
        out.reports.emplace_back(
            user, report(live, messages::EXEC_TRADE, done ? messages::FILLED : messages::PARTIALLY_FILLED));
        if (!wholeLevel)
            break;  // the level still stands, so the order is done
    }
}

// Bought and sold are added up apart, never netted. A buy of 10 at 100 adds 10 and 1000 to the
// bought side and takes 1000 from the cash; short sales are booked as sells.
void Broker::book(const std::string& user, const Live& live, double qty, double price) {
    const auto& i = market_.catalog().instruments().at(live.instrument);
    auto& position = positions_[user][{live.order.account(), market_.catalog().topic(live.instrument)}];
    auto& cash = cash_[user];
    const CashKey key{live.order.account(), i.currency};
    // An account's cash in a currency begins with its first fill there, so until then the cash
    // view has no entry for it.
    if (!cash.count(key))
        cash[key] = i.currency == "USD" ? kOpeningCashUsd : kOpeningCashClp;
    if (live.order.side() == messages::BUY) {
        position.boughtQty += qty;
        position.boughtAmount += qty * price;
        cash[key] -= qty * price;
    } else {
        position.soldQty += qty;
        position.soldAmount += qty * price;
        cash[key] += qty * price;
    }
}

void Broker::cancelLive(Outbox& out, const std::string& user, Live& live, const std::string& origId,
                        const std::string& why) {
    auto& o = live.order;
    o.set_origclordid(origId);
    o.set_text(why);
    o.set_lastpx(0);
    o.set_lastqty(0);
    auto r = report(live, messages::EXEC_CANCELED, messages::CANCELED);
    // The report has just worked out the rest as quantity less fills, 60 for an order of 100 with
    // 40 filled. A cancelled order has none, so it is zeroed in the copy sent and in the kept
    // order.
    r.set_leaves(0);
    o.set_leaves(0);
    out.reports.emplace_back(user, std::move(r));
}

// For orders already counted and perhaps resting. The order leaves the sums while it still counts
// as working and comes back as cancelled: what was sent stays, what was working goes.
void Broker::cancelKept(Outbox& out, const std::string& user, Live& live, const std::string& origId,
                        const std::string& why) {
    account(user, live, -1);
    unrest(live);
    cancelLive(out, user, live, origId, why);
    account(user, live, +1);
}

// Nothing is changed until every check has passed, so a refused replace leaves the order working
// as it was, with its place in the queue.
Broker::Outbox Broker::replace(const std::string& user, const messages::OrderReplaceRequest& request) {
    std::lock_guard lock(mutex_);
    Outbox out;
    if (refusedMalformed(out, user, request))
        return out;
    if (request.id().empty()) {
        cancelReject(out, user, "", "La solicitud no trae identificador de orden");
        return out;
    }
    auto& mine = orders_[user];
    const auto it = mine.find(request.id());
    if (it == mine.end()) {
        cancelReject(out, user, request.id(), "Orden no encontrada: " + request.id());
        return out;
    }
    Live& live = it->second;
    auto& o = live.order;
    if (isFinal(o.ordstatus())) {
        cancelReject(out, user, request.id(), "La orden ya no está activa");
        return out;
    }
    // Zero keeps the order's quantity or price; anything else is checked as a new order's is.
    const double quantity = request.quantity() == 0 ? o.orderqty() : request.quantity();
    std::string why = quantityRefusal(live.instrument, quantity);
    if (why.empty() && request.price() != 0)
        why = OrderLimits::priceRefusal(request.price(), o.ordtype() == messages::LIMIT);
    if (why.empty() && !std::isfinite(request.spread()))
        why = "Valor no válido en Spread: no es un número";
    if (why.empty() && request.price() != 0 && o.ordtype() == messages::LIMIT)
        why = OrderLimits::tickRefusal(request.price(), o.securityexchange());
    if (why.empty() && request.limit() != 0 && RequestBounds::limitIsAPrice(o.strategyorder())) {
        why = OrderLimits::priceRefusal(request.limit(), true);
        if (why.empty())
            why = OrderLimits::tickRefusal(request.limit(), o.securityexchange());
    }
    // A field the order does not use is not taken, but one out of range is refused, not ignored.
    if (why.empty() && !RequestBounds::limitIsAPrice(o.strategyorder()))
        why = RequestBounds::unusedFieldRefusal("Límite", request.limit());
    if (why.empty() && !RequestBounds::spreadIsUsed(o.strategyorder()))
        why = RequestBounds::unusedFieldRefusal("Spread", request.spread());
    if (why.empty())
        why = OrderLimits::visibleRefusal(request.maxfloor());
    if (why.empty())
        why = RequestBounds::numberRefusal(request);
    // With 40 of 100 filled, a new quantity of 40 is refused, so an order that passes here still
    // has something to work.
    if (why.empty() && quantity <= o.cumqty() + kEpsilon)
        why = "La cantidad debe ser mayor que lo ya ejecutado";
    if (!why.empty()) {
        cancelReject(out, user, request.id(), why);
        return out;
    }
    account(user, live, -1);
    // Must come before the price or sequence changes, because the order is found in the book by
    // the key made from them.
    unrest(live);
    // Sending the same price again is no change, so the order keeps its place; so does lowering
    // the quantity.
    const bool priceChanged = request.price() > 0 && std::abs(request.price() - o.price()) > kEpsilon;
    const bool larger = quantity > o.orderqty() + kEpsilon;
    o.set_orderqty(quantity);
    if (request.price() > 0)
        o.set_price(request.price());
    if (request.limit() != 0 && RequestBounds::limitIsAPrice(o.strategyorder()))
        o.set_limit(request.limit());
    if (request.maxfloor() > 0)
        o.set_maxfloor(request.maxfloor());
    // A new price, or more quantity, goes to the back of the queue.
    if (priceChanged || larger)
        live.sequence = nextSequence_++;
    o.set_origclordid(request.id());
    o.set_lastpx(0);
    o.set_lastqty(0);
    o.clear_text();
    out.reports.emplace_back(user, report(live, messages::EXEC_REPLACED, messages::REPLACED));
    // Only match is needed, not execute: orders that may not wait were already final after their
    // entry. The new price may fill at once, and what is left goes back into the book.
    match(out, user, live);
    account(user, live, +1);
    rest(user, live);
    return out;
}

Broker::Outbox Broker::cancel(const std::string& user, const messages::OrderCancelRequest& request) {
    std::lock_guard lock(mutex_);
    Outbox out;
    if (refusedMalformed(out, user, request))
        return out;
    if (request.id().empty()) {
        cancelReject(out, user, "", "La solicitud no trae identificador de orden");
        return out;
    }
    auto& mine = orders_[user];
    const auto it = mine.find(request.id());
    if (it == mine.end())
        cancelReject(out, user, request.id(), "Orden no encontrada: " + request.id());
    else if (isFinal(it->second.order.ordstatus()))
        cancelReject(out, user, request.id(), "La orden ya no está activa");
    else
        cancelKept(out, user, it->second, request.id(), "Cancelada por el usuario");
    return out;
}

Broker::Outbox Broker::cancelAll(const std::string& user, const messages::OrdersCancelRequestList& request) {
    std::lock_guard lock(mutex_);
    Outbox out;
    if (refusedMalformed(out, user, request))
        return out;
    auto& mine = orders_[user];
    if (request.id().empty()) {
        // An empty list means all the user's working orders. Cancelling keeps the entries in the
        // map, so the loop can go on over it.
        for (auto& [id, live] : mine)
            if (!isFinal(live.order.ordstatus()))
                cancelKept(out, user, live, id, "Cancelación masiva");
        return out;
    }
    // Each id gets its own answer. An id listed twice is cancelled the first time and refused the
    // second, as it is no longer active.
    for (const auto& id : request.id()) {
        const auto it = mine.find(id);
        if (it == mine.end())
            cancelReject(out, user, id, "Orden no encontrada: " + id);
        else if (isFinal(it->second.order.ordstatus()))
            cancelReject(out, user, id, "La orden ya no está activa");
        else
            cancelKept(out, user, it->second, id, "Cancelación masiva");
    }
    return out;
}

Broker::Outbox Broker::afterMarketStep() {
    std::lock_guard lock(mutex_);
    Outbox out;
    // By instrument and side, each in price-time priority: only the orders the new book reaches
    // are looked at, so a step costs the same however many orders rest.
    for (auto& [where, resting] : book_) {
        for (auto it = resting.begin(); it != resting.end();) {
            Live& live = *it->second.live;
            const std::string& user = *it->second.user;
            if (!crosses(live))
                break;  // the rest of the side is priced worse
            // Clears what an earlier replace may have left, so the fills reported now do not look
            // like an answer to it.
            live.order.clear_origclordid();
            live.order.clear_text();
            account(user, live, -1);
            match(out, user, live);
            account(user, live, +1);
            if (isFinal(live.order.ordstatus())) {
                // Erased here through the iterator, not with unrest, which would remove the entry
                // the loop stands on. An order filled in part keeps its key and so its place.
                live.resting.reset();
                it = resting.erase(it);
            } else {
                ++it;
            }
        }
    }
    return out;
}

std::map<Broker::PositionKey, Broker::Position> Broker::positions(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const auto it = positions_.find(user);
    return it == positions_.end() ? std::map<PositionKey, Position>{} : it->second;
}

std::map<Broker::CashKey, double> Broker::cash(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const auto it = cash_.find(user);
    return it == cash_.end() ? std::map<CashKey, double>{} : it->second;
}

std::map<std::string, messages::Order> Broker::orders(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::map<std::string, messages::Order> out;
    if (const auto it = orders_.find(user); it != orders_.end())
        for (const auto& [id, live] : it->second)
            out[id] = live.order;
    return out;
}

std::vector<std::string> Broker::entered(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint64_t, std::string>> entered;
    if (const auto it = orders_.find(user); it != orders_.end())
        for (const auto& [id, live] : it->second)
            entered.emplace_back(live.entered, id);
    // The map lists orders by id, so they are sorted by entry number; each kept order has its own.
    std::sort(entered.begin(), entered.end());
    std::vector<std::string> out;
    out.reserve(entered.size());
    for (auto& [sequence, id] : entered)
        out.push_back(std::move(id));
    return out;
}

std::vector<messages::Order> Broker::replayPage(const std::string& user, const std::vector<std::string>& ids,
                                                std::size_t& from, std::size_t maxReports, std::size_t maxBytes) const {
    std::lock_guard lock(mutex_);
    std::vector<messages::Order> out;
    const auto owner = orders_.find(user);
    if (owner == orders_.end()) {
        // Moves to the end, so a caller that loops until the ids run out also stops for a user
        // without orders.
        from = ids.size();
        return out;
    }
    const auto& mine = owner->second;
    std::size_t bytes = 0;
    for (; from < ids.size(); ++from) {
        const auto found = mine.find(ids[from]);
        if (found == mine.end())
            continue;
        const Live& live = found->second;
        // Each report has its own execution id, so equal ids mean the last fill is also the last
        // state. An order filled in two trades gives two reports; one cancelled after a single
        // fill gives the fill and the cancellation.
        const bool last = live.fills.empty() || live.fills.back().execid() != live.order.execid();
        std::size_t size = last ? live.order.ByteSizeLong() : 0;
        for (const auto& fill : live.fills)
            size += fill.ByteSizeLong();
        const std::size_t reports = live.fills.size() + (last ? 1 : 0);
        // An order's reports are never split between pages. The first order is taken even when it
        // is over the limits by itself; otherwise the page would stay empty and the caller would
        // never advance.
        if (!out.empty() && (out.size() + reports > maxReports || bytes + size > maxBytes))
            break;
        out.insert(out.end(), live.fills.begin(), live.fills.end());
        if (last)
            out.push_back(live.order);
        bytes += size;
    }
    return out;
}

// Takes no lock of its own, since entered and replayPage each do. Orders may move on between pages
// and then show their state at that moment; those entered after the ids were listed are not
// included.
std::vector<messages::Order> Broker::replay(const std::string& user) const {
    const auto ids = entered(user);
    std::vector<messages::Order> out;
    for (std::size_t from = 0; from < ids.size();) {
        auto page = replayPage(user, ids, from, kReplayPageReports, RequestBounds::kReplayBytes);
        out.insert(out.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    return out;
}

// Returns a copy of the running sums, so the caller can read them after the lock is released.
std::map<Broker::OrderedKey, Broker::Ordered> Broker::ordered(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const auto it = ordered_.find(user);
    return it == ordered_.end() ? std::map<OrderedKey, Ordered>{} : it->second;
}

std::size_t Broker::restingCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [where, resting] : book_)
        n += resting.size();
    return n;
}
