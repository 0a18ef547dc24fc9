// The local trading server's baskets: a Basket request makes or updates one, its orders go to
// the market through the broker, and the reports of them send the basket's totals worked out
// anew with the orders reported; a session that opens gets the user's baskets after its orders.

#include "BasketDesk.h"
#include "RequestBounds.h"
#include "ServerSession.h"
#include "TradingServer.h"

#include "bktstrategy.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "module/protocolbuff/generator/TopicGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace messages;

Order order(const std::string& id, Side side, double qty, double price, OrderStatus status = PENDING_NEW,
            double cum = 0, double avg = 0) {
    Order o;
    o.set_id(id);
    o.set_account("CTA102");
    o.set_symbol("FALABELLA");
    o.set_side(side);
    o.set_ordtype(LIMIT);
    o.set_orderqty(qty);
    o.set_price(price);
    o.set_ordstatus(status);
    o.set_cumqty(cum);
    o.set_avgprice(avg);
    o.set_securityexchange(XSGO);
    o.set_settltype(T2);
    o.set_securitytype(CS);
    o.set_tif(DAY);
    o.set_broker(NQ);
    o.set_currency(CLP);
    return o;
}

Basket basketOf(const std::string& id, std::initializer_list<Order> orders) {
    Basket b;
    b.set_basketid(id);
    b.set_account("CTA102");
    for (const auto& o : orders)
        *b.add_orders() = o;
    return b;
}

TEST(ServerBasketTotals, FromTheOrdersFillsAndWhatIsStillWorking) {
    Basket b =
        basketOf("B", {order("1", BUY, 100, 10, FILLED, 100, 9.5), order("2", SELL, 50, 20, PARTIALLY_FILLED, 10, 21),
                       order("3", SELL_SHORT, 30, 5, CANCELED, 0, 0), order("4", BUY, 20, 50)});
    BasketDesk::total(b);
    EXPECT_EQ(b.nbuy(), 2);
    EXPECT_EQ(b.nsell(), 2);
    // Fills at their fill price, the rest at the order's: 950, 210 + 800, 150 and 1,000.
    EXPECT_DOUBLE_EQ(b.totalamount(), 950 + 210 + 800 + 150 + 1000);
    EXPECT_DOUBLE_EQ(b.totalamountdone(), 950 + 210);
    // The cancelled order leaves nothing to do.
    EXPECT_DOUBLE_EQ(b.totalamountleft(), 40 * 20 + 20 * 50);
    EXPECT_DOUBLE_EQ(b.totalqty(), 200);
    EXPECT_DOUBLE_EQ(b.totalqtydone(), 110);
    EXPECT_DOUBLE_EQ(b.totalqtyleft(), 60);
    // Shares of the 3,110: the amount done, working 1,800, the cancelled 150 in neither.
    EXPECT_DOUBLE_EQ(b.amountpercdone(), 100 * b.totalamountdone() / b.totalamount());
    EXPECT_DOUBLE_EQ(b.amountpercleft(), 100 * 1800.0 / 3110.0);

    // Filled below its price: all of it done, at the price paid.
    Basket cheaper = basketOf("F", {order("1", BUY, 100, 10, FILLED, 100, 9.5)});
    BasketDesk::total(cheaper);
    EXPECT_DOUBLE_EQ(cheaper.totalamount(), 950);
    EXPECT_DOUBLE_EQ(cheaper.amountpercdone(), 100);

    // One share of 61 filled, the rest cancelled: barely begun, nothing left, not done.
    Basket cancelled = basketOf("C", {order("1", BUY, 61, 10, CANCELED, 1, 10)});
    BasketDesk::total(cancelled);
    EXPECT_DOUBLE_EQ(cancelled.amountpercdone(), 100.0 / 61.0);
    EXPECT_EQ(cancelled.amountpercleft(), 0);
    EXPECT_EQ(cancelled.totalqtydone(), 1);
    EXPECT_EQ(cancelled.totalqtyleft(), 0);

    Basket empty = basketOf("E", {});
    BasketDesk::total(empty);
    EXPECT_EQ(empty.amountpercdone(), 0);
    EXPECT_EQ(empty.amountpercleft(), 0);
}

TEST(BasketDeskRequests, CreateUpdateAndFollowTheirOrdersReports) {
    BasketDesk desk;
    // Refused, with the reason the user is told.
    EXPECT_TRUE(desk.apply("demo", basketOf("", {order("x", BUY, 1, 1)})).empty());
    EXPECT_TRUE(desk.apply("demo", basketOf("NOID", {order("", BUY, 1, 1)})).empty());
    EXPECT_TRUE(BasketDesk::whyRefused(basketOf("", {order("x", BUY, 1, 1)})).has_value());
    EXPECT_TRUE(BasketDesk::whyRefused(basketOf("NOID", {order("", BUY, 1, 1)})).has_value());
    EXPECT_FALSE(BasketDesk::whyRefused(basketOf("B", {order("x", BUY, 1, 1)})).has_value());
    EXPECT_TRUE(desk.snapshots("demo").empty());

    auto made = desk.apply("demo", basketOf("B1", {order("1", BUY, 100, 10), order("2", SELL, 5, 20)}));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].first, "demo");
    const auto& first = made[0].second.basket();
    ASSERT_EQ(first.orders_size(), 2);
    EXPECT_EQ(first.orders(0).basketid(), "B1") << "every order names its basket";
    EXPECT_EQ(first.username(), "demo");
    EXPECT_EQ(first.totalamount(), 1100);

    // The same id again: order "2" replaced in its place, "3" appended.
    auto updated = desk.apply("demo", basketOf("B1", {order("2", SELL, 6, 20), order("3", BUY, 1, 1)}));
    const auto& second = updated.at(0).second.basket();
    ASSERT_EQ(second.orders_size(), 3);
    EXPECT_EQ(second.orders(1).orderqty(), 6);
    EXPECT_EQ(second.orders(2).id(), "3");
    desk.apply("demo", basketOf("B2", {order("9", BUY, 1, 1)}));
    desk.apply("trader", basketOf("B1", {order("1", BUY, 7, 7)}));

    Order fill = order("1", BUY, 100, 10, FILLED, 100, 10);
    fill.set_basketid("B1");
    Order stranger = order("1", BUY, 100, 10, FILLED, 100, 10);  // no basket
    Order unknown = order("77", BUY, 1, 1, NEW);
    unknown.set_basketid("B1");
    const auto changed = desk.onReports({{"demo", fill}, {"demo", stranger}, {"demo", unknown}, {"demo", fill}});
    ASSERT_EQ(changed.size(), 1u) << "one snapshot per basket changed";
    ASSERT_EQ(changed[0].second.basket().orders_size(), 1) << "the order reported, not the whole basket";
    EXPECT_EQ(changed[0].second.basket().orders(0).ordstatus(), FILLED);
    EXPECT_EQ(changed[0].second.basket().totalqtydone(), 100);

    const auto mine = desk.snapshots("demo");
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].basket().basketid(), "B1");
    EXPECT_EQ(mine[1].basket().basketid(), "B2");
    EXPECT_EQ(desk.snapshots("trader").at(0).basket().orders(0).orderqty(), 7) << "users keep their own baskets";
}

// What a user keeps in baskets is bounded, so that a new session of theirs can be sent it all:
// the orders of a basket, the baskets of a user and their bytes.
TEST(BasketDeskRequests, WhatAUserKeepsIsBounded) {
    BasketDesk desk;
    Basket crowded = basketOf("MANY", {});
    for (int i = 0; i <= RequestBounds::kBasketOrders; ++i)
        *crowded.add_orders() = order("m" + std::to_string(i), BUY, 1, 1);
    EXPECT_EQ(desk.whyRefused("demo", crowded), "Basket MANY rechazado: más de 1000 órdenes.");
    EXPECT_TRUE(desk.apply("demo", crowded).empty());
    // Filled up to the bound in two requests: the second is refused.
    crowded.mutable_orders()->RemoveLast();
    Basket first = basketOf("MANY", {}), second = basketOf("MANY", {});
    for (int i = 0; i < crowded.orders_size(); ++i)
        *(i < 600 ? first : second).add_orders() = crowded.orders(i);
    ASSERT_EQ(desk.apply("demo", first).size(), 1u);
    *second.add_orders() = order("one-more", BUY, 1, 1);
    EXPECT_TRUE(desk.whyRefused("demo", second).has_value());
    second.mutable_orders()->RemoveLast();
    ASSERT_EQ(desk.apply("demo", second).size(), 1u) << "exactly 1000";

    for (std::size_t i = 1; i < RequestBounds::kUserBaskets; ++i)
        ASSERT_EQ(desk.apply("demo", basketOf("B" + std::to_string(i), {order("x", BUY, 1, 1)})).size(), 1u);
    EXPECT_EQ(desk.whyRefused("demo", basketOf("ONE-MORE", {order("x", BUY, 1, 1)})),
              "Basket ONE-MORE rechazado: ya hay 200 baskets.");
    EXPECT_FALSE(desk.whyRefused("demo", basketOf("B1", {order("y", BUY, 1, 1)}))) << "a kept one still changes";
    EXPECT_FALSE(desk.whyRefused("trader", basketOf("ONE-MORE", {order("x", BUY, 1, 1)}))) << "per user";

    // Bytes: baskets of a thousand orders with long fields fill a user's share before their count does.
    BasketDesk heavy;
    std::string refusal;
    for (int b = 0; b < 20 && refusal.empty(); ++b) {
        Basket big = basketOf("H" + std::to_string(b), {});
        for (int i = 0; i < RequestBounds::kBasketOrders; ++i) {
            auto o = order(std::to_string(i), BUY, 1, 1);
            o.set_folio(std::string(RequestBounds::kIdLength, 'f'));
            o.set_text(std::string(RequestBounds::kTextLength, 't'));
            o.set_settldate(std::string(RequestBounds::kFieldLength, 'd'));
            o.set_commission(std::string(RequestBounds::kFieldLength, 'c'));
            *big.add_orders() = o;
        }
        if (auto why = heavy.whyRefused("demo", big))
            refusal = *why;
        else
            heavy.apply("demo", big);
    }
    EXPECT_NE(refusal.find("los baskets del usuario superan 8 MB"), std::string::npos) << refusal;
    std::size_t bytes = 0;
    for (const auto& s : heavy.snapshots("demo"))
        bytes += s.ByteSizeLong();
    EXPECT_LE(bytes, RequestBounds::kUserBasketBytes + 64 * RequestBounds::kUserBaskets);
}

ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    o.seed = 7;
    return o;
}

// The basket as a terminal holds it: the last snapshot's totals, the orders of every snapshot
// merged by id, each in its place of first arrival.
std::optional<Basket> lastBasket(const ServerSession& s, const std::string& id) {
    std::optional<Basket> out;
    for (const auto& snapshot : s.of<SnapshotBasket>()) {
        if (snapshot.basket().basketid() != id)
            continue;
        Basket merged = snapshot.basket();
        merged.clear_orders();
        if (out)
            *merged.mutable_orders() = out->orders();
        for (const auto& o : snapshot.basket().orders()) {
            auto known = std::find_if(merged.mutable_orders()->begin(), merged.mutable_orders()->end(),
                                      [&](const Order& held) { return held.id() == o.id(); });
            if (known != merged.mutable_orders()->end())
                *known = o;
            else
                *merged.add_orders() = o;
        }
        out = std::move(merged);
    }
    return out;
}

TEST(BasketDeskOnServer, ExecutedOrdersFillAndTheBasketFollows) {
    TradingServer server{options()};
    server.start();
    ServerSession session(server, "demo", "demo");
    session.connect("demo");
    Subscribe sub;
    sub.set_symbol("FALABELLA");
    sub.set_securityexchange(BCS);
    sub.set_settltype(T2);
    sub.set_securitytype(CS);
    sub.set_id(TopicGenerator::getTopicMKD(sub));
    session.send(sub);
    ASSERT_TRUE(session.waitFor<Statistic>(1));
    const auto book = session.of<IncrementalBook>().front();
    ASSERT_FALSE(book.asks().empty());
    // One buy that crosses the best offer for part of its size, one far below the market.
    const double ask = book.asks(0).price();
    const double askSize = book.asks(0).size();
    const double low = book.bids(book.bids_size() - 1).price() / 2;
    // A basket without id is answered with a notification that says so, and kept nowhere.
    session.send(basketOf("", {order("c0", BUY, 1, ask)}));
    const auto refusals = [&] {
        std::vector<Notification> out;
        for (const auto& n : session.of<Notification>())
            if (n.title() == "Basket")
                out.push_back(n);
        return out;
    };
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !refusals().empty(); }));
    EXPECT_EQ(refusals()[0].message(), *BasketDesk::whyRefused(basketOf("", {})));
    EXPECT_TRUE(session.of<SnapshotBasket>().empty());
    session.send(basketOf("CANASTA", {order("c1", BUY, askSize, ask), order("c2", BUY, 100, low)}));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return lastBasket(session, "CANASTA").has_value(); }));
    const auto sent = *lastBasket(session, "CANASTA");
    EXPECT_EQ(sent.orders_size(), 2);
    EXPECT_EQ(sent.totalqtydone(), 0);
    EXPECT_DOUBLE_EQ(sent.totalamount(), askSize * ask + 100 * low);

    for (const auto& o : sent.orders()) {
        NewOrderRequest r;
        *r.mutable_order() = o;
        session.send(r);
    }
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        const auto b = lastBasket(session, "CANASTA");
        return b && b->orders(0).ordstatus() == FILLED && b->orders(1).ordstatus() == NEW;
    }));
    const auto filled = *lastBasket(session, "CANASTA");
    EXPECT_DOUBLE_EQ(filled.totalqtydone(), askSize);
    EXPECT_DOUBLE_EQ(filled.totalqtyleft(), 100);
    EXPECT_GT(filled.amountpercdone(), 0);
    EXPECT_DOUBLE_EQ(filled.amountpercdone() + filled.amountpercleft(), 100);

    // A session that opens later gets the basket as it stands.
    ServerSession later(server, "demo", "demo");
    later.connect("demo");
    ASSERT_TRUE(later.waitFor<SnapshotBasket>(1));
    EXPECT_EQ(later.of<SnapshotBasket>()[0].basket().orders(0).ordstatus(), FILLED);
    // Another user's session opens with its news and no basket of demo's.
    ServerSession other(server, "trader", "trader1");
    other.connect("trader");
    ASSERT_TRUE(other.waitFor<SnapshotNews>(1));
    EXPECT_TRUE(other.of<SnapshotBasket>().empty());
}

// "Exec All" and "Pánico" over the largest basket a user may keep: every order goes out and
// is cancelled, the session stays, and what the basket's snapshots carry grows with the
// reports, not with the basket's size times them.
TEST(BasketDeskOnServer, TheLargestBasketIsSentAndCancelledWholeOnOneSession) {
    auto o = options();
    o.inboundPerSecond = 1e9;  // the session's pace is not what is looked at here
    TradingServer server{o};
    server.start();
    ServerSession session(server, "demo", "demo");
    session.connect("demo");
    ASSERT_TRUE(session.waitFor<SnapshotNews>(1));
    // Far below the market, so that every order rests until cancelled.
    Basket big = basketOf("GRANDE", {});
    for (int i = 0; i < RequestBounds::kBasketOrders; ++i)
        *big.add_orders() = order("g" + std::to_string(i), BUY, 100, 1);
    session.send(big);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return lastBasket(session, "GRANDE").has_value(); }));
    const auto made = *lastBasket(session, "GRANDE");
    ASSERT_EQ(made.orders_size(), RequestBounds::kBasketOrders);
    session.clear();

    const auto allAre = [&](OrderStatus status) {
        const auto held = server.orders("demo");
        return held.size() == static_cast<std::size_t>(RequestBounds::kBasketOrders) &&
               std::all_of(held.begin(), held.end(), [&](const auto& h) { return h.second.ordstatus() == status; });
    };
    for (const auto& order : made.orders()) {
        NewOrderRequest r;
        *r.mutable_order() = order;
        session.send(r);
    }
    ASSERT_TRUE(TradingServer::waitUntil([&] { return allAre(NEW); }));
    for (const auto& order : made.orders()) {
        OrderCancelRequest c;
        c.set_id(order.id());
        session.send(c);
    }
    ASSERT_TRUE(TradingServer::waitUntil([&] { return allAre(CANCELED); }));
    // The session heard the last of each order: the basket it holds reads all of them cancelled.
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        const auto b = lastBasket(session, "GRANDE");
        return b && std::all_of(b->orders().begin(), b->orders().end(),
                                [](const Order& held) { return held.ordstatus() == CANCELED; });
    }));
    EXPECT_EQ(session.closeCode(), 0);
    EXPECT_EQ(server.slowReadersDropped(), 0u);
    const auto basket = *lastBasket(session, "GRANDE");
    EXPECT_EQ(basket.orders_size(), RequestBounds::kBasketOrders);
    EXPECT_EQ(basket.totalqtyleft(), 0);
    std::size_t reports = 0, carried = 0;
    for (const auto& r : session.of<Order>())
        reports += r.basketid() == "GRANDE" ? 1 : 0;
    for (const auto& snapshot : session.of<SnapshotBasket>())
        carried += static_cast<std::size_t>(snapshot.basket().orders_size());
    EXPECT_GE(reports, 3u * RequestBounds::kBasketOrders);  // pending, new, cancelled
    EXPECT_LE(carried, reports);
}
}  // namespace

namespace {

// A new session hears of every order the user has and of every fill, whatever basket id the
// order names: an order its basket carries has its fills as reports and its last state in the
// basket's snapshot, which comes after them; an order whose basket id names no basket held, or
// a basket that does not carry it, comes as its own reports.
TEST(BasketDeskOnServer, ANewSessionHearsOfEveryOrderAndFillWhateverItsBasketId) {
    TradingServer server{options()};
    server.start();
    ServerSession session(server, "demo", "demo");
    session.connect("demo");
    Subscribe sub;
    sub.set_symbol("FALABELLA");
    sub.set_securityexchange(BCS);
    sub.set_settltype(T2);
    sub.set_securitytype(CS);
    sub.set_id(TopicGenerator::getTopicMKD(sub));
    session.send(sub);
    ASSERT_TRUE(session.waitFor<Statistic>(1));
    const auto book = session.of<IncrementalBook>().front();
    ASSERT_FALSE(book.asks().empty());
    const double ask = book.asks(0).price();
    const double askSize = book.asks(0).size();
    const double low = book.bids(book.bids_size() - 1).price() / 2;
    session.send(basketOf("CANASTA", {order("c1", BUY, askSize, ask), order("c2", BUY, 100, low)}));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return lastBasket(session, "CANASTA").has_value(); }));
    const auto made = *lastBasket(session, "CANASTA");
    std::vector<Order> sent(made.orders().begin(), made.orders().end());
    // A pasted line with a basket no one made, and an order sent under the basket's id that the
    // basket does not hold.
    auto loose = order("p1", BUY, 100, low, NEW);
    loose.set_basketid("SUELTA");
    auto stray = order("x9", BUY, 100, low, NEW);
    stray.set_basketid("CANASTA");
    sent.push_back(loose);
    sent.push_back(stray);
    for (const auto& o : sent) {
        NewOrderRequest r;
        *r.mutable_order() = o;
        session.send(r);
    }
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        const auto held = server.orders("demo");
        return held.size() == 4 && held.at("c1").ordstatus() == FILLED && held.at("c2").ordstatus() == NEW &&
               held.at("p1").ordstatus() == NEW && held.at("x9").ordstatus() == NEW;
    }));
    // The fills as the first session heard them, once it heard c1's last.
    std::set<std::string> fills;
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        fills.clear();
        bool filled = false;
        for (const auto& r : session.of<Order>()) {
            if (r.exectype() == EXEC_TRADE)
                fills.insert(r.execid());
            filled = filled || (r.id() == "c1" && r.ordstatus() == FILLED);
        }
        return filled;
    }));
    ASSERT_FALSE(fills.empty());

    ServerSession later(server, "demo", "demo");
    later.connect("demo");
    ASSERT_TRUE(later.waitFor<SnapshotNews>(1));
    // Each order's newest state as the session heard it, whichever message carried it.
    std::map<std::string, std::string> heard;
    std::set<std::string> heardFills;
    std::size_t lastReport = 0, firstSnapshot = 0;
    const auto all = later.all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]->GetDescriptor() == Order::descriptor()) {
            const auto& r = static_cast<const Order&>(*all[i]);
            heard[r.id()] = r.SerializeAsString();
            if (r.exectype() == EXEC_TRADE)
                heardFills.insert(r.execid());
            lastReport = i;
        } else if (all[i]->GetDescriptor() == SnapshotBasket::descriptor()) {
            for (const auto& o : static_cast<const SnapshotBasket&>(*all[i]).basket().orders())
                heard[o.id()] = o.SerializeAsString();
            firstSnapshot = firstSnapshot == 0 ? i : firstSnapshot;
        }
    }
    for (const auto& [id, held] : server.orders("demo")) {
        ASSERT_TRUE(heard.count(id)) << id;
        EXPECT_EQ(heard.at(id), held.SerializeAsString()) << id;
    }
    EXPECT_EQ(heardFills, fills);
    ASSERT_GT(firstSnapshot, 0u);
    EXPECT_LT(lastReport, firstSnapshot) << "the replayed fills come before the basket's state";
    // The basket's own order comes once, in its snapshot.
    const auto reports = later.of<Order>();
    EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), [](const Order& r) { return r.id() == "c2"; }));
}

}  // namespace
