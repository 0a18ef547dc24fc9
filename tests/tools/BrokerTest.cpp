// The local trading server as a broker: orders of a session's user are authorised against that
// user's record, matched against the simulated book and answered with execution reports, and
// the fills move the book, the tape and the statistic its subscribers see.

#include "Broker.h"
#include "ServerSession.h"
#include "TradingServer.h"

#include "marketdata.pb.h"
#include "routing.pb.h"
#include "module/protocolbuff/generator/TopicGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <functional>
#include <random>

namespace {

// The demo users' accounts: "demo" owns CTA102, CTA202 and MG102; "admin" owns CTA101.
constexpr const char* kSymbol = "FALABELLA";

// Port 0 leaves the choice of a free port to the system, so several servers can run side by side,
// as the tests that start a second one need. The fixed seed makes the simulated market move the
// same way in each server built from these options; the resting order test compares two such
// servers step by step.
ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    o.seed = 7;
    return o;
}

// Builds an order that the broker accepts as it stands for "demo": an account of that user, a
// listed share and a destination within the user's roles. A test then changes the one field it is
// about, so a refusal can only come from that field. The price stays 0 when it is left out, which
// suits market orders. The clOrdID is the id with "CL-" in front, so the two can be told apart in
// reports.
messages::Order order(const std::string& id, messages::Side side, messages::OrdType type, double qty, double price = 0,
                      const std::string& account = "CTA102") {
    messages::Order o;
    o.set_id(id);
    o.set_clordid("CL-" + id);
    o.set_account(account);
    o.set_symbol(kSymbol);
    o.set_side(side);
    o.set_ordtype(type);
    o.set_orderqty(qty);
    o.set_price(price);
    o.set_securityexchange(messages::XSGO);
    o.set_settltype(messages::T2);
    o.set_securitytype(messages::CS);
    o.set_tif(messages::DAY);
    o.set_broker(messages::NQ);
    o.set_currency(messages::CLP);
    o.set_operator_("demo");
    return o;
}

// Takes a copy of the order, so a test can go on changing its own order and send it again without
// touching the request already made.
messages::NewOrderRequest request(const messages::Order& o) {
    messages::NewOrderRequest r;
    *r.mutable_order() = o;
    return r;
}

// The market data key of the same share the orders name. The topic id is worked out from the other
// fields, so it has to be set after them. The fixture uses the id again to find the catalog entry
// and as the key of positions.
messages::Subscribe subscription() {
    messages::Subscribe sub;
    sub.set_symbol(kSymbol);
    sub.set_securityexchange(messages::BCS);
    sub.set_settltype(messages::T2);
    sub.set_securitytype(messages::CS);
    sub.set_id(TopicGenerator::getTopicMKD(sub));
    return sub;
}

// Picks one order's reports out of everything the session has received and keeps them in order of
// arrival. That order is what lets the tests read reports[0] as the first answer and reports[2] as
// the first fill.
std::vector<messages::Order> reportsOf(const ServerSession& s, const std::string& id) {
    std::vector<messages::Order> out;
    for (const auto& o : s.of<messages::Order>())
        if (o.id() == id)
            out.push_back(o);
    return out;
}

// Waits for at least the given number of reports, not for exactly that number. A test that allows
// no extra report checks the size again after the wait. Reports reach the session asynchronously,
// so reading them without this wait would race with the server.
bool waitReports(const ServerSession& s, const std::string& id, std::size_t count) {
    return TradingServer::waitUntil([&] { return reportsOf(s, id).size() >= count; });
}

using Step = std::pair<messages::ExecutionType, messages::OrderStatus>;
// Reduces reports to pairs of execution type and order status, so that a whole life such as
// pending, new, filled can be compared with one expected list, order and length included.
std::vector<Step> stepsOf(const std::vector<messages::Order>& reports) {
    std::vector<Step> out;
    for (const auto& r : reports)
        out.emplace_back(r.exectype(), r.ordstatus());
    return out;
}

// A logged-in "demo" session subscribed to the instrument, with the book it was sent.
class BrokerTest : public ::testing::Test {
protected:
    // The server must be running before the session connects, and the subscription must be fully
    // answered before the book is read. An assertion that fails here ends the setup and keeps the
    // test body from running, so the tests can use book.asks(0) and book.bids(0) without checking
    // for an empty side.
    void SetUp() override {
        server.start();
        session = std::make_unique<ServerSession>(server, "demo", "demo");
        session->connect("admin");  // the name a message carries is not who trades
        session->send(subscription());
        // The statistic comes last of the subscription's answer.
        ASSERT_TRUE(session->waitFor<messages::Statistic>(1));
        // The first book received is the state before any order of the test. It is there by now
        // because the statistic, which was waited for, is sent after it.
        book = session->of<messages::IncrementalBook>().front();
        ASSERT_FALSE(book.asks().empty());
        ASSERT_FALSE(book.bids().empty());
        // Prices in the tests are built as a book price plus or minus whole ticks, which keeps
        // them on the grid the broker demands.
        tick = server.catalog().instruments().at(index()).tick;
    }
    // Dereferences the lookup's result without checking it, so the instrument of subscription()
    // has to be in the server's catalog.
    std::size_t index() const { return *server.catalog().indexOf(subscription().id()); }
    std::string topic() const { return subscription().id(); }

    // Declared before the session because members are destroyed in reverse order: the session,
    // which was built on this server, goes first and the server after it.
    TradingServer server{options()};
    std::unique_ptr<ServerSession> session;
    // A copy taken at setup. It does not follow the market, so after a fill it still holds the old
    // prices and sizes, and the tests compare the moved book with it.
    messages::IncrementalBook book;
    double tick = 1;
};

}  // namespace

// Each case changes the account, the destination or the strategy of an otherwise good order. The
// answer is checked twice, first as the reports the session gets and then as what the server
// keeps, since a refusal for lack of authority is stored like any other order.
TEST_F(BrokerTest, OrdersAreAuthorisedAgainstTheSessionsUser) {
    struct Case {
        const char* name;
        const char* account;
        // Where the order is routed, checked against the user's roles separately from the account:
        // XBOG is refused although CTA102 belongs to the user.
        messages::SecurityExchangeRouting destination;
        messages::StrategyOrder strategy;
        std::string reason;  // empty: accepted
    };
    // The first three cases break one rule each, and the last three pass with another account,
    // destination or strategy. The position in this list matters: the orders are named auth-1,
    // auth-2 and so on, and the loop at the end finds each one again by its index plus one.
    const std::vector<Case> cases = {
        {"cuenta ajena", "CTA101", messages::XSGO, messages::NONE_STRATEGY, "Cuenta no autorizada: CTA101"},
        {"destino fuera de roles", "CTA102", messages::XBOG, messages::NONE_STRATEGY, "Destino no autorizado: XBOG"},
        {"estrategia fuera de roles", "CTA102", messages::XSGO, messages::BASKET, "Estrategia no autorizada: BASKET"},
        {"valida", "CTA102", messages::XSGO, messages::NONE_STRATEGY, ""},
        {"valida con estrategia y segunda cuenta", "CTA202", messages::NUAM, messages::VWAP, ""},
        {"cuenta de margen", "MG102", messages::XSGO, messages::OCO, ""},
    };
    // Far below the market: an accepted order rests.
    const double price = book.bids(book.bids_size() - 1).price() - 10 * tick;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = order("auth-" + std::to_string(++n), messages::BUY, messages::LIMIT, 100, price, c.account);
        o.set_securityexchange(c.destination);
        o.set_strategyorder(c.strategy);
        session->send(request(o));
        // An accepted order that rests is reported twice, pending and then new. A refused one is
        // answered with a single rejection and never shows as pending.
        const std::size_t expected = c.reason.empty() ? 2 : 1;
        ASSERT_TRUE(waitReports(*session, o.id(), expected));
        const auto reports = reportsOf(*session, o.id());
        ASSERT_EQ(reports.size(), expected);
        for (const auto& r : reports) {
            EXPECT_EQ(r.clordid(), o.clordid());
            // A rejected order gets an order id too, so this check holds for both kinds of answer.
            EXPECT_FALSE(r.orderid().empty());
            EXPECT_EQ(r.account(), c.account);
        }
        if (c.reason.empty()) {
            EXPECT_EQ(stepsOf(reports), (std::vector<Step>{{messages::EXEC_PENDING_NE, messages::PENDING_NEW},
                                                           {messages::EXEC_NEW, messages::NEW}}));
            EXPECT_EQ(reports[1].leaves(), 100);
            EXPECT_EQ(reports[1].cumqty(), 0);
            // Each report needs an execution id of its own, even when both belong to the same
            // order; the replay tests tell fills apart by it.
            EXPECT_NE(reports[0].execid(), reports[1].execid());
        } else {
            EXPECT_EQ(stepsOf(reports), (std::vector<Step>{{messages::EXEC_REJECTED, messages::REJECTED}}));
            EXPECT_EQ(reports[0].text(), c.reason);
        }
    }
    // The accepted ones rest; the rejected ones are kept as the broker answered them, so that a
    // new session lists them again.
    const auto kept = server.orders("demo");
    // All six orders are held, three resting and three rejected. The count would be three if
    // refusals were dropped.
    EXPECT_EQ(kept.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& o = kept.at("auth-" + std::to_string(k + 1));
        EXPECT_EQ(o.ordstatus(), cases[k].reason.empty() ? messages::NEW : messages::REJECTED) << cases[k].name;
        EXPECT_EQ(o.text(), cases[k].reason) << cases[k].name;
    }
    // The first case named CTA101, which belongs to "admin". The refused order is filed under the
    // user who sent it, not under the owner of the account.
    EXPECT_TRUE(server.orders("admin").empty());
}

// Follows one fill through everything it touches: the order's reports, the book, the tape, the
// statistic, the position and the cash. The best offer has to hold at least 100 shares, or the
// order would need more than one fill and the expected steps would differ.
TEST_F(BrokerTest, ACrossingLimitOrderFillsAndMovesTheBookTapeAndStatistic) {
    const double ask = book.asks(0).price();
    const double askSize = book.asks(0).size();
    // Read before the messages are cleared, as the volume from before the trade is the base for
    // the check on the new one.
    const double volume = session->of<messages::Statistic>().back().volume();
    // Dropping what the subscription sent makes the later counts mean what this order caused: one
    // book, one trade and one statistic.
    session->clear();

    // The limit is three ticks above the best offer, so a fill at the limit and a fill at the
    // book's price give different numbers and the test can tell which one happened.
    session->send(request(order("cross-1", messages::BUY, messages::LIMIT, 100, ask + 3 * tick)));
    ASSERT_TRUE(waitReports(*session, "cross-1", 3));
    const auto reports = reportsOf(*session, "cross-1");
    ASSERT_EQ(stepsOf(reports), (std::vector<Step>{{messages::EXEC_PENDING_NE, messages::PENDING_NEW},
                                                   {messages::EXEC_NEW, messages::NEW},
                                                   {messages::EXEC_TRADE, messages::FILLED}}));
    const auto& fill = reports[2];
    EXPECT_EQ(fill.cumqty(), 100);
    EXPECT_EQ(fill.leaves(), 0);
    EXPECT_EQ(fill.lastqty(), 100);
    EXPECT_DOUBLE_EQ(fill.lastpx(), ask);  // the book's price, not the limit
    EXPECT_DOUBLE_EQ(fill.avgprice(), ask);
    // The order keeps one order id from its first report to its last, while the execution ids
    // change.
    EXPECT_EQ(fill.orderid(), reports[0].orderid());

    // The statistic is the last message of an update, so once it has arrived the book and the
    // trade have too and can be read without a further wait.
    ASSERT_TRUE(session->waitFor<messages::Statistic>(1));
    const auto moved = session->of<messages::IncrementalBook>();
    ASSERT_EQ(moved.size(), 1u);
    // With 500 shares on offer, the level stays at its price with 400 left. With exactly 100 it is
    // used up, and the next level, one tick higher, becomes the best offer with its own size. The
    // two lines cover both outcomes, whatever size the seed gives.
    EXPECT_DOUBLE_EQ(moved[0].asks(0).price(), askSize > 100 ? ask : ask + tick);
    EXPECT_DOUBLE_EQ(moved[0].asks(0).size(), askSize > 100 ? askSize - 100 : book.asks(1).size());
    const auto trades = session->of<messages::Trade>();
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_DOUBLE_EQ(trades[0].price(), ask);
    EXPECT_EQ(trades[0].qty(), 100);
    const auto statistic = session->of<messages::Statistic>().back();
    EXPECT_DOUBLE_EQ(statistic.last(), ask);
    EXPECT_DOUBLE_EQ(statistic.volume(), volume + 100);

    const auto positions = server.positions("demo");
    // Positions are keyed by account and market data topic, so the same share held in two accounts
    // gives two entries.
    const auto& p = positions.at({"CTA102", topic()});
    EXPECT_EQ(p.boughtQty, 100);
    EXPECT_DOUBLE_EQ(p.boughtAmount, 100 * ask);
    EXPECT_EQ(p.soldQty, 0);
    // A buy takes its full amount from the cash of its account and currency, with nothing else
    // charged: at a price of 2,000, 100 shares lower the opening cash by 200,000.
    EXPECT_DOUBLE_EQ(server.cash("demo").at({"CTA102", "CLP"}), Broker::kOpeningCashClp - 100 * ask);
}

// The order asks for 300 shares more than the best offer holds, at exactly that price. With 500 on
// offer it is an order for 800: 500 fill at once and 300 stay working, as the next level costs a
// tick more than the limit allows.
TEST_F(BrokerTest, APartialFillRestsAndIsCanceledOnlyByItsOwner) {
    const double ask = book.asks(0).price();
    const double askSize = book.asks(0).size();
    const double qty = askSize + 300;
    session->clear();
    // At the best ask only: the level goes whole and the rest waits.
    session->send(request(order("part-1", messages::BUY, messages::LIMIT, qty, ask)));
    ASSERT_TRUE(waitReports(*session, "part-1", 3));
    auto reports = reportsOf(*session, "part-1");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(stepsOf(reports).back(), Step(messages::EXEC_TRADE, messages::PARTIALLY_FILLED));
    EXPECT_EQ(reports[2].cumqty(), askSize);
    EXPECT_EQ(reports[2].leaves(), 300);
    EXPECT_DOUBLE_EQ(reports[2].avgprice(), ask);
    ASSERT_TRUE(session->waitFor<messages::IncrementalBook>(1));
    // The consumed level is gone from the book, so the best offer is now one tick higher. The
    // session was cleared before the order, which makes the first book in the list the one this
    // fill caused.
    EXPECT_DOUBLE_EQ(session->of<messages::IncrementalBook>().front().asks(0).price(), ask + tick);

    // Another user cannot touch it.
    ServerSession other(server, "trader", "trader1");
    // This session logged in as "trader" but names "demo" when it connects. The cancel below must
    // still be judged as the trader's.
    other.connect("demo");
    messages::OrderCancelRequest cancel;
    cancel.set_id("part-1");
    other.send(cancel);
    // The reason is the same as for an id that does not exist, so the answer does not tell the
    // trader that another user has such an order.
    ASSERT_TRUE(other.waitFor<messages::OrderCancelReject>(1));
    EXPECT_EQ(other.of<messages::OrderCancelReject>()[0].text(), "Orden no encontrada: part-1");
    EXPECT_EQ(server.orders("demo").at("part-1").ordstatus(), messages::PARTIALLY_FILLED);

    session->send(cancel);
    ASSERT_TRUE(waitReports(*session, "part-1", 4));
    // The list is read again because reportsOf returns a copy, which does not grow when the
    // cancel's report arrives.
    reports = reportsOf(*session, "part-1");
    ASSERT_EQ(reports.size(), 4u);
    const auto& canceled = reports[3];
    EXPECT_EQ(Step(canceled.exectype(), canceled.ordstatus()), Step(messages::EXEC_CANCELED, messages::CANCELED));
    // The original id in the report is the order's id, "part-1", and not its clOrdID, "CL-part-1".
    EXPECT_EQ(canceled.origclordid(), "part-1");
    // A cancel leaves the filled quantity as it was and sets the remainder to 0, so the filled and
    // remaining quantities no longer add up to the order's size.
    EXPECT_EQ(canceled.cumqty(), askSize);
    EXPECT_EQ(canceled.leaves(), 0);
    EXPECT_EQ(other.of<messages::Order>().size(), 0u);  // reports go to the owner's sessions only

    // A second cancel finds nothing live.
    session->send(cancel);
    // The order is still held after its cancel, so the second request gets the reason for an
    // inactive order instead of the one for an unknown id.
    ASSERT_TRUE(session->waitFor<messages::OrderCancelReject>(1));
    EXPECT_EQ(session->of<messages::OrderCancelReject>()[0].id(), "part-1");
    EXPECT_EQ(session->of<messages::OrderCancelReject>()[0].text(), "La orden ya no está activa");
}

// The order is replaced twice. The first change keeps it away from the offers and only confirms
// the new terms. The second reaches the best offer, so one request gives two reports, the
// confirmation and then the fill.
TEST_F(BrokerTest, AReplaceChangesPriceAndQuantityAndFillsWhenItCrosses) {
    const double ask = book.asks(0).price();
    const double low = book.bids(0).price() - 5 * tick;
    session->send(request(order("repl-1", messages::BUY, messages::LIMIT, 200, low)));
    ASSERT_TRUE(waitReports(*session, "repl-1", 2));

    messages::OrderReplaceRequest lower;
    lower.set_id("repl-1");
    // The quantity in a replace is the new total, not an amount to add: 200 becomes 300, and as
    // nothing has filled yet the remaining quantity is 300 as well.
    lower.set_quantity(300);
    lower.set_price(low - tick);
    session->send(lower);
    ASSERT_TRUE(waitReports(*session, "repl-1", 3));
    auto reports = reportsOf(*session, "repl-1");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(Step(reports[2].exectype(), reports[2].ordstatus()), Step(messages::EXEC_REPLACED, messages::REPLACED));
    EXPECT_EQ(reports[2].orderqty(), 300);
    EXPECT_DOUBLE_EQ(reports[2].price(), low - tick);
    EXPECT_EQ(reports[2].leaves(), 300);
    EXPECT_EQ(reports[2].origclordid(), "repl-1");
    // A replace changes the order in place. It keeps the order id it had from the start, so
    // reports before and after it can be joined.
    EXPECT_EQ(reports[2].orderid(), reports[0].orderid());

    messages::OrderReplaceRequest cross;
    cross.set_id("repl-1");
    cross.set_quantity(100);
    cross.set_price(ask);
    session->send(cross);
    // Five reports in all: pending, new, the first replace, the second replace and the fill. The
    // replace is confirmed before the fill, so the fill is read against the new price and
    // quantity.
    ASSERT_TRUE(waitReports(*session, "repl-1", 5));
    reports = reportsOf(*session, "repl-1");
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(Step(reports[3].exectype(), reports[3].ordstatus()), Step(messages::EXEC_REPLACED, messages::REPLACED));
    EXPECT_EQ(Step(reports[4].exectype(), reports[4].ordstatus()), Step(messages::EXEC_TRADE, messages::FILLED));
    // The whole new total of 100 has filled, which again needs at least 100 shares at the best
    // offer.
    EXPECT_EQ(reports[4].cumqty(), 100);
    EXPECT_DOUBLE_EQ(reports[4].lastpx(), ask);

    // Below what has been filled, or for an unknown order: refused.
    messages::OrderReplaceRequest unknown;
    unknown.set_id("no-existe");
    unknown.set_quantity(100);
    session->send(unknown);
    ASSERT_TRUE(session->waitFor<messages::OrderCancelReject>(1));
    EXPECT_EQ(session->of<messages::OrderCancelReject>()[0].text(), "Orden no encontrada: no-existe");
}

// A new session of the user (a reconnection) hears of every order as the first one left it:
// each fill once, each order's last state, in the order the orders were entered; and the
// pre-typed list once the user has one. Another user hears of none of it.
TEST_F(BrokerTest, ANewSessionHearsTheUsersOrdersAndPreTypedListAsTheyStand) {
    // The orders cover three ends an order can come to: "walk" is filled in two parts, "rest"
    // stays working, and "part" fills in part and is then cancelled. The replay has a different
    // shape for each.
    const double bid0 = book.bids(0).price(), size0 = book.bids(0).size();
    session->send(request(order("walk", messages::SELL, messages::MARKET, size0 + 100)));  // two fills
    session->send(request(order("rest", messages::BUY, messages::LIMIT, 100, bid0 - 5 * tick)));
    session->send(request(order("part", messages::BUY, messages::LIMIT, book.asks(0).size() + 300,
                                book.asks(0).price())));  // one fill, then cancelled
    ASSERT_TRUE(waitReports(*session, "part", 3));
    messages::OrderCancelRequest cancel;
    cancel.set_id("part");
    session->send(cancel);
    // The price of the list's order does not matter: it is kept as typed and never sent to the
    // market, and it is not expected among the replayed orders.
    messages::PreselectRequest preTyped;
    preTyped.set_statuspreselect(messages::ADD_PRESELECT);
    *preTyped.mutable_orders() = order("pre", messages::BUY, messages::LIMIT, 5, bid0);
    session->send(preTyped);
    // Both answers must be in before the second session opens. Otherwise the cancel or the list
    // could arrive there as live news, and the test would no longer be looking at what a new
    // session is given.
    ASSERT_TRUE(waitReports(*session, "part", 4));
    ASSERT_TRUE(session->waitFor<messages::PreselectResponse>(1));

    ServerSession again(server, "demo", "demo");
    ServerSession other(server, "trader", "trader1");
    again.connect("demo");
    other.connect("trader");
    // The news closes the opening sequence. Once it is here, an order or list that has not arrived
    // will not come, which is what makes the checks for empty results below meaningful.
    ASSERT_TRUE(again.waitFor<messages::SnapshotNews>(1));
    ASSERT_TRUE(other.waitFor<messages::SnapshotNews>(1));
    EXPECT_TRUE(other.of<messages::Order>().empty());
    EXPECT_TRUE(other.of<messages::PreselectResponse>().empty()) << "trader never kept a pre-typed list";

    // An order can have several reports, so the ids are noted at their first appearance only. The
    // result must follow the order of entry, not the order in which the orders last changed.
    std::vector<std::string> firstSeen;
    for (const auto& o : again.of<messages::Order>())
        if (std::find(firstSeen.begin(), firstSeen.end(), o.id()) == firstSeen.end())
            firstSeen.push_back(o.id());
    EXPECT_EQ(firstSeen, (std::vector<std::string>{"walk", "rest", "part"}));
    // Returns the execution ids of the fills when the flag is true and those of the other reports
    // when it is false, in the order received.
    const auto execIds = [](const std::vector<messages::Order>& reports, bool trades) {
        std::vector<std::string> out;
        for (const auto& r : reports)
            if ((r.exectype() == messages::EXEC_TRADE) == trades)
                out.push_back(r.execid());
        return out;
    };
    for (const std::string id : {"walk", "rest", "part"}) {
        SCOPED_TRACE(id);
        const auto before = reportsOf(*session, id), after = reportsOf(again, id);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(execIds(after, true), execIds(before, true));  // every fill, once
        // Compared as serialized bytes, so each field of the last report has to match, not just
        // the status and the quantities.
        EXPECT_EQ(after.back().SerializeAsString(), before.back().SerializeAsString());
        EXPECT_EQ(after.back().SerializeAsString(), server.orders("demo").at(id).SerializeAsString());
        // The pending and new reports are not repeated. Besides its fills an order brings at most
        // its last state: the cancel for "part", the new state for "rest", and nothing for "walk",
        // whose last fill already is its last state.
        EXPECT_LE(execIds(after, false).size(), 1u);
    }
    EXPECT_EQ(stepsOf(reportsOf(again, "part")).back(), Step(messages::EXEC_CANCELED, messages::CANCELED));
    // The first session heard four reports of this order, pending, new and two fills. Only the two
    // fills come back.
    EXPECT_EQ(reportsOf(again, "walk").size(), 2u);

    ASSERT_EQ(again.of<messages::PreselectResponse>().size(), 1u);
    const auto list = again.of<messages::PreselectResponse>()[0];
    // The list was made with an add request, but a new session gets it as a snapshot, which stands
    // for the whole list and not for one more entry.
    EXPECT_EQ(list.statuspreselect(), messages::SNAPSHOT_PRESELECT);
    ASSERT_EQ(list.orders_size(), 1);
    EXPECT_EQ(list.orders(0).id(), "pre");
}

// Sells 100 shares more than the best bid takes, so the rest goes to the second level. With 500
// bid at 1,000 and the next bid at 999, the fills are 500 and 100 and the average is 599,900 /
// 600, about 999.83. The second level must hold at least 100 for the order to end there.
TEST_F(BrokerTest, AMarketOrderWalksTheBookAndItsFillsAddUp) {
    const double bid0 = book.bids(0).price(), size0 = book.bids(0).size();
    const double bid1 = book.bids(1).price();
    const double qty = size0 + 100;
    session->send(request(order("mkt-1", messages::SELL, messages::MARKET, qty)));
    ASSERT_TRUE(waitReports(*session, "mkt-1", 4));
    const auto reports = reportsOf(*session, "mkt-1");
    ASSERT_EQ(stepsOf(reports), (std::vector<Step>{{messages::EXEC_PENDING_NE, messages::PENDING_NEW},
                                                   {messages::EXEC_NEW, messages::NEW},
                                                   {messages::EXEC_TRADE, messages::PARTIALLY_FILLED},
                                                   {messages::EXEC_TRADE, messages::FILLED}}));
    // The levels are taken from the best price down, each fill at its own level's price. The first
    // is a partial fill for the whole of the level and the second completes the order.
    EXPECT_DOUBLE_EQ(reports[2].lastpx(), bid0);
    EXPECT_EQ(reports[2].lastqty(), size0);
    EXPECT_DOUBLE_EQ(reports[3].lastpx(), bid1);
    EXPECT_EQ(reports[3].lastqty(), 100);
    EXPECT_EQ(reports[3].cumqty(), qty);
    EXPECT_EQ(reports[3].leaves(), 0);
    // The average is a quotient and may be off in its last digits, depending on how the sums are
    // formed, so it is compared within a tolerance while the quantities are compared exactly.
    EXPECT_NEAR(reports[3].avgprice(), (size0 * bid0 + 100 * bid1) / qty, 1e-9);
    EXPECT_NE(reports[2].execid(), reports[3].execid());

    const auto p = server.positions("demo").at({"CTA102", topic()});
    EXPECT_EQ(p.soldQty, qty);
    EXPECT_NEAR(p.soldAmount, size0 * bid0 + 100 * bid1, 1e-6);
    EXPECT_EQ(p.boughtQty, 0);
    // The tape shows both prints.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return session->of<messages::Trade>().size() >= 3; }));
    // The session was not cleared, so prints from before the order may come first in the list.
    // Counting from the end picks the two that belong to it.
    const auto trades = session->of<messages::Trade>();
    EXPECT_DOUBLE_EQ(trades[trades.size() - 2].price(), bid0);
    EXPECT_DOUBLE_EQ(trades.back().price(), bid1);
}

// The order joins the best bid, where nothing on the other side can fill it yet, and the market is
// moved until it does. The second half repeats the run on a fresh server, to show that the result
// depends on the seed and the orders alone.
TEST_F(BrokerTest, ARestingOrderFillsWhenTheMarketCrossesIt) {
    const double limit = book.bids(0).price();
    session->send(request(order("rest-1", messages::BUY, messages::LIMIT, 100, limit)));
    ASSERT_TRUE(waitReports(*session, "rest-1", 2));
    int steps = 0;
    // Looks at the server's own record and not at the session's messages, so the loop stops right
    // after the step that filled the order. The bound of 500 turns a market that never reaches the
    // limit into a failure instead of an endless loop.
    while (server.orders("demo").at("rest-1").cumqty() == 0 && steps < 500) {
        server.advanceMarket();
        ++steps;
    }
    ASSERT_LT(steps, 500) << "the seeded market never came down to the order";
    ASSERT_TRUE(waitReports(*session, "rest-1", 3));
    const auto fill = reportsOf(*session, "rest-1")[2];
    EXPECT_EQ(Step(fill.exectype(), fill.ordstatus()), Step(messages::EXEC_TRADE, messages::FILLED));
    // The price may be better than the limit, since the market can step past it.
    EXPECT_LE(fill.lastpx(), limit);
    // The step that filled it shows the fill last on the subscriber's tape and statistic.
    const auto statistics = static_cast<std::size_t>(steps) + 1;
    // One statistic came with the subscription and each step brings one more. After 12 steps there
    // are 13, and the one at index 12 belongs to the step that filled the order. The last trade is
    // read after this wait, when that step's messages have all arrived.
    ASSERT_TRUE(session->waitFor<messages::Statistic>(statistics));
    const auto trades = session->of<messages::Trade>();
    EXPECT_DOUBLE_EQ(trades.back().price(), fill.lastpx());
    EXPECT_EQ(trades.back().qty(), 100);
    EXPECT_DOUBLE_EQ(session->of<messages::Statistic>()[statistics - 1].last(), fill.lastpx());
    // The same seed and orders give the same fill.
    TradingServer again(options());
    again.start();
    ServerSession s2(again, "demo", "demo");
    s2.connect("demo");
    // The same order goes in before the first step, as it did on the first server. Entered later,
    // it could meet a different market and fill elsewhere. This session has no subscription, so
    // the match also shows that a subscriber does not change how the market moves.
    s2.send(request(order("rest-1", messages::BUY, messages::LIMIT, 100, limit)));
    ASSERT_TRUE(waitReports(s2, "rest-1", 2));
    // All the steps in one call must give what the same number of single steps gave.
    again.advanceMarket(steps);
    ASSERT_TRUE(waitReports(s2, "rest-1", 3));
    EXPECT_DOUBLE_EQ(reportsOf(s2, "rest-1")[2].lastpx(), fill.lastpx());
    // Even the execution ids agree, so they are derived from the run itself and not from the clock
    // or a random source.
    EXPECT_EQ(again.orders("demo").at("rest-1").execid(), server.orders("demo").at("rest-1").execid());
}

// Both orders are accepted first and lose their unfilled part straight after, so each still shows
// as pending and new before it ends as cancelled. Neither is left resting.
TEST_F(BrokerTest, ImmediateOrdersCancelWhatTheBookCannotFill) {
    const double ask = book.asks(0).price(), askSize = book.asks(0).size();
    struct Case {
        const char* id;
        messages::Tif tif;
        double qty;
        std::vector<Step> steps;
        double filled;
    };
    // The cases share one book and run in this order. With 500 on offer, the first asks for 600,
    // takes the 500 and has 100 cancelled. The second asks for the largest quantity the broker
    // lets through, so it passes the limits and is stopped by the lack of offers, with no partial
    // fill on the way.
    const std::vector<Case> cases = {
        // Takes the level at its price and cancels the rest.
        {"ioc-1",
         messages::IMMEDIATE_OR_CANCEL,
         askSize + 100,
         {{messages::EXEC_PENDING_NE, messages::PENDING_NEW},
          {messages::EXEC_NEW, messages::NEW},
          {messages::EXEC_TRADE, messages::PARTIALLY_FILLED},
          {messages::EXEC_CANCELED, messages::CANCELED}},
         askSize},
        // More than the book offers at its price: nothing fills.
        {"fok-1",
         messages::FILL_OR_KILL,
         1e9,
         {{messages::EXEC_PENDING_NE, messages::PENDING_NEW},
          {messages::EXEC_NEW, messages::NEW},
          {messages::EXEC_CANCELED, messages::CANCELED}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto o = order(c.id, messages::BUY, messages::LIMIT, c.qty, ask);
        o.set_tif(c.tif);
        session->send(request(o));
        ASSERT_TRUE(waitReports(*session, c.id, c.steps.size()));
        const auto reports = reportsOf(*session, c.id);
        EXPECT_EQ(stepsOf(reports), c.steps);
        // Either the whole best level, as it was at setup, or nothing at all.
        EXPECT_EQ(reports.back().cumqty(), c.filled);
        EXPECT_EQ(reports.back().leaves(), 0);
        // The final report says why the rest was cancelled, since the user did not ask for it.
        EXPECT_FALSE(reports.back().text().empty());
    }
}

// The mass cancel has no topic on the link yet, so the broker takes it directly.
TEST(BrokerMassCancelTest, CancelsTheListedOrAllLiveOrdersOfTheUser) {
    // The broker is driven directly, without server or session, so its answers come back as return
    // values and nothing has to be waited for. The objects are declared in this order because each
    // one is built from those above it.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    const auto n = *catalog.indexOf(subscription().id());
    // The quote is not a price yet: priceOf turns it into one with the instrument's own scale. Ten
    // below the best bid is a price at which the orders rest.
    const double bid = catalog.instruments()[n].priceOf(market.quote(n).bid);
    for (const char* id : {"m-1", "m-2", "m-3"})
        broker.newOrder("demo", request(order(id, messages::BUY, messages::LIMIT, 100, bid - 10)));
    broker.newOrder("trader", request(order("t-1", messages::BUY, messages::LIMIT, 100, bid - 10, "CTA104")));

    messages::OrdersCancelRequestList listed;
    // One id of the user's and one of another's. The outcome holds both answers, a report for the
    // order cancelled and a refusal for the other, so one bad id does not stop the rest of the
    // list.
    listed.add_id("m-1");
    listed.add_id("t-1");  // another user's
    auto out = broker.cancelAll("demo", listed);
    ASSERT_EQ(out.reports.size(), 1u);
    EXPECT_EQ(out.reports[0].second.id(), "m-1");
    EXPECT_EQ(out.reports[0].second.ordstatus(), messages::CANCELED);
    ASSERT_EQ(out.cancelRejects.size(), 1u);
    EXPECT_EQ(out.cancelRejects[0].second.id(), "t-1");

    // An empty list means all of the user's live orders. That leaves m-2 and m-3, since m-1 is
    // already cancelled and is not reported a second time.
    out = broker.cancelAll("demo", messages::OrdersCancelRequestList());
    ASSERT_EQ(out.reports.size(), 2u);
    for (const auto& [user, r] : out.reports) {
        // Each report is paired with the user it is meant for, which is how the server can tell
        // whose sessions should get it.
        EXPECT_EQ(user, "demo");
        EXPECT_EQ(r.ordstatus(), messages::CANCELED);
        EXPECT_EQ(r.leaves(), 0);
    }
    // Neither call touched the other user's order, although the first one named it.
    EXPECT_EQ(broker.orders("trader").at("t-1").ordstatus(), messages::NEW);
}

// A destination fills only what its market lists: no other market's instrument of the same
// symbol stands in for it.
TEST(BrokerDestinationsTest, AnOrderIsFilledOnlyOnAMarketItsDestinationLists) {
    // The broker is called directly for each pair of symbol and destination. A pair fails only
    // because the instrument is not listed there: each of these destinations accepts at least one
    // other symbol in the table, so the user's roles are not the cause.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    struct Case {
        const char* symbol;
        messages::SecurityExchangeRouting destination;
        std::string reason;  // empty: accepted
    };
    // Symbols are repeated with different destinations on purpose. CENCOSUD passes on XSGO and
    // NUAM and fails on the other two, so the symbol by itself does not decide.
    const std::vector<Case> cases = {
        {"CENCOSUD", messages::XSGO, ""},
        {"CENCOSUD", messages::NUAM, ""},
        {"CENCOSUD", messages::IB_SMART, "Instrumento no disponible en IB_SMART: CENCOSUD"},
        {"CENCOSUD", messages::XBCL, "Instrumento no disponible en XBCL: CENCOSUD"},
        {"AAPL", messages::IB_SMART, ""},
        {"AAPL", messages::XSGO, "Instrumento no disponible en XSGO: AAPL"},
        {"USD/CLP", messages::XBCL, ""},
        {"USD/CLP", messages::XSGO, "Instrumento no disponible en XSGO: USD/CLP"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " on " + messages::SecurityExchangeRouting_Name(c.destination));
        // Far below the market: an accepted order rests.
        auto o = order("dest-" + std::to_string(++n), messages::BUY, messages::LIMIT, 100, 1);
        o.set_symbol(c.symbol);
        o.set_securityexchange(c.destination);
        const auto out = broker.newOrder("demo", request(o));
        ASSERT_FALSE(out.reports.empty());
        // The last report holds the outcome in both cases: new after pending for an accepted
        // order, or the lone rejection.
        const auto& last = out.reports.back().second;
        EXPECT_EQ(last.ordstatus(), c.reason.empty() ? messages::NEW : messages::REJECTED);
        EXPECT_EQ(last.text(), c.reason);
        // None of the orders may trade, the refused ones because they never reach the book and the
        // accepted ones because a buy at 1 is far from any offer.
        EXPECT_TRUE(out.trades.empty());
    }
}

// Quantities and prices a broker would never take: not numbers, beyond the bounds, fractions of
// a share; on new orders (rejected) and on replaces (refused, the order as it was).
TEST(BrokerLimitsTest, AbsurdQuantitiesAndPricesAreRefusedOnNewOrdersAndReplaces) {
    // One table covers new orders and a second one covers replaces of a single resting order. The
    // messages are compared in full, so they also fix which rule speaks first when a value breaks
    // several.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A price that is valid by itself, so a case about the quantity cannot fail because of the
    // price. It also keeps accepted orders from trading, which the final checks on cash and
    // positions depend on.
    constexpr double kLow = 1;  // far below the market: an accepted limit order rests

    struct NewCase {
        const char* name;
        const char* symbol;
        messages::OrdType type;
        double qty, price;
        std::string reason;  // empty: accepted
    };
    // A tiny quantity of a share is told that shares trade in whole units, while the same quantity
    // of dollars, which may be split, is told about the minimum. The largest quantity itself
    // passes, so that bound is inclusive. A market order at an infinite price is refused although
    // it would not trade at that price, since the number would still be kept and sent back.
    const std::vector<NewCase> news = {
        {"infinite quantity", kSymbol, messages::LIMIT, inf, kLow, "Cantidad inválida: no es un número"},
        {"quantity not a number", kSymbol, messages::LIMIT, nan, kLow, "Cantidad inválida: no es un número"},
        {"huge quantity", kSymbol, messages::LIMIT, 1e308, kLow,
         "Cantidad inválida: supera el máximo de 1.000.000.000"},
        {"tiny quantity of a share", kSymbol, messages::LIMIT, 1e-300, kLow,
         "Cantidad inválida: FALABELLA se negocia en unidades enteras"},
        {"half a share", kSymbol, messages::LIMIT, 0.5, kLow,
         "Cantidad inválida: FALABELLA se negocia en unidades enteras"},
        {"negative quantity", kSymbol, messages::LIMIT, -1, kLow, "La cantidad debe ser mayor que cero"},
        {"the largest quantity", kSymbol, messages::LIMIT, Broker::kMaxQuantity, kLow, ""},
        {"infinite price", kSymbol, messages::LIMIT, 100, inf, "Precio inválido: no es un número"},
        {"price not a number", kSymbol, messages::LIMIT, 100, nan, "Precio inválido: no es un número"},
        {"huge price", kSymbol, messages::LIMIT, 100, 1e308, "Precio inválido: supera el máximo de 1.000.000.000"},
        {"tiny price", kSymbol, messages::LIMIT, 100, 1e-300, "Precio inválido: menor que el mínimo de 0,000001"},
        {"negative price", kSymbol, messages::LIMIT, 100, -1,
         "El precio debe ser mayor que cero para una orden no de mercado."},
        {"market order at an infinite price", kSymbol, messages::MARKET, 100, inf, "Precio inválido: no es un número"},
        {"half a dollar", "USD/CLP", messages::LIMIT, 0.5, kLow, ""},
        {"a tiny fraction of a dollar", "USD/CLP", messages::LIMIT, 1e-300, kLow,
         "Cantidad inválida: menor que el mínimo de 0,000001"},
    };
    int n = 0;
    for (const auto& c : news) {
        SCOPED_TRACE(c.name);
        auto o = order("new-" + std::to_string(++n), messages::BUY, c.type, c.qty, c.price);
        o.set_symbol(c.symbol);
        // Left at the default destination, the dollar would be refused as not listed there, and
        // the case would never get to its quantity.
        if (o.symbol() == "USD/CLP")
            o.set_securityexchange(messages::XBCL);  // the dollar's market
        const auto out = broker.newOrder("demo", request(o));
        ASSERT_FALSE(out.reports.empty());
        const auto& last = out.reports.back().second;
        if (c.reason.empty()) {
            EXPECT_EQ(last.ordstatus(), messages::NEW);
        } else {
            // Exactly one report: a bad value is caught before the order is ever shown as pending.
            ASSERT_EQ(out.reports.size(), 1u);
            EXPECT_EQ(last.ordstatus(), messages::REJECTED);
            EXPECT_EQ(last.text(), c.reason);
            EXPECT_TRUE(out.trades.empty());
        }
    }

    broker.newOrder("demo", request(order("resting", messages::BUY, messages::LIMIT, 100, kLow)));
    struct ReplaceCase {
        const char* name;
        double qty, price;
        std::string reason;  // empty: replaced
    };
    // A zero leaves that field as it is, so each refused case changes either the quantity or the
    // price and not both. The case that is accepted comes last because it alters the order; until
    // then each one starts from the same 100 at 1.
    const std::vector<ReplaceCase> replaces = {
        {"to an infinite quantity", inf, 0, "Cantidad inválida: no es un número"},
        {"to a quantity not a number", nan, 0, "Cantidad inválida: no es un número"},
        {"to a negative quantity", -1, 0, "La cantidad debe ser mayor que cero"},
        {"to a huge quantity", 1e308, 0, "Cantidad inválida: supera el máximo de 1.000.000.000"},
        {"to half a share", 100.5, 0, "Cantidad inválida: FALABELLA se negocia en unidades enteras"},
        {"to an infinite price", 0, inf, "Precio inválido: no es un número"},
        {"to a price not a number", 0, nan, "Precio inválido: no es un número"},
        {"to a huge price", 0, 1e308, "Precio inválido: supera el máximo de 1.000.000.000"},
        {"to a negative price", 0, -1, "El precio debe ser mayor que cero para una orden no de mercado."},
        {"to a sound quantity and price", 200, kLow + 1, ""},
    };
    for (const auto& c : replaces) {
        SCOPED_TRACE(c.name);
        // A copy from before the request, compared below as bytes: a refused replace must not
        // change a single field, even when only one of the values it carried was bad.
        const auto before = broker.orders("demo").at("resting");
        messages::OrderReplaceRequest r;
        r.set_id("resting");
        r.set_quantity(c.qty);
        r.set_price(c.price);
        const auto out = broker.replace("demo", r);
        const auto after = broker.orders("demo").at("resting");
        if (c.reason.empty()) {
            ASSERT_EQ(out.reports.size(), 1u);
            EXPECT_EQ(out.reports[0].second.ordstatus(), messages::REPLACED);
            EXPECT_EQ(after.orderqty(), c.qty);
            EXPECT_EQ(after.price(), c.price);
        } else {
            // A refused replace is answered as a cancel reject and not as a report of the order,
            // because the order itself has not changed.
            EXPECT_TRUE(out.reports.empty());
            ASSERT_EQ(out.cancelRejects.size(), 1u);
            EXPECT_EQ(out.cancelRejects[0].second.text(), c.reason);
            EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
        }
    }
    // Nothing filled, so every balance is still the opening one.
    for (const auto& [key, amount] : broker.cash("demo"))
        EXPECT_TRUE(std::isfinite(amount)) << key.first << " " << key.second;
    // No entry at all, not even one with zero quantities: a position appears only with a fill.
    EXPECT_TRUE(broker.positions("demo").empty());
}

// The broker keeps its account sums and its resting book as the orders change, rather than going
// through every order on each report and step: after any mix of orders, replaces, cancels and
// market steps they are what the orders' last reports add up to.
TEST(BrokerBookkeepingTest, KeptSumsAndRestingOrdersMatchTheOrdersLastReports) {
    // Runs 400 random actions and after each one works the sums out again from the orders alone,
    // then compares them with those the broker kept up to date. Checking after each action, with
    // the step in the trace, points to the action that first broke the agreement.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 11);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    // The seed is fixed, so a failure at a given step can be repeated by running the test again.
    std::mt19937 rng(5);
    const auto n = *catalog.indexOf(subscription().id());
    const auto& instrument = catalog.instruments()[n];
    // A number from 0 to one less than the argument, which has to be above 0 because it is the
    // divisor. Adding or removing a call shifts the draws after it and gives a different mix from
    // then on.
    auto pick = [&](int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); };
    int made = 0;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // Despite its name this is the best bid, not the middle of the spread. It is read anew in
        // each round because market steps and fills move it, and the prices below have to stay
        // near it for some orders to cross and others to rest.
        const double mid = instrument.priceOf(market.quote(n).bid);
        // Any id made so far, including orders already filled, cancelled or rejected. Before the
        // first order exists the argument is held at 1, which gives "k-0", an id the broker does
        // not know yet.
        const auto id = "k-" + std::to_string(pick(std::max(1, made)));
        // Six equally likely draws: two make an order, one replaces, one cancels and the remaining
        // two move the market.
        switch (pick(6)) {
        case 0:
        case 1: {
            // Sizes run from 100 to 500 and prices from three ticks below the bid to three above,
            // with about one in eight a market order. Two accounts are used so that sums kept
            // under the wrong account would show up.
            const auto side = pick(2) == 0 ? messages::BUY : messages::SELL;
            auto o =
                order("k-" + std::to_string(made++), side, pick(8) == 0 ? messages::MARKET : messages::LIMIT,
                      100.0 * (1 + pick(5)), mid + instrument.tick * (pick(7) - 3), pick(2) == 0 ? "CTA102" : "CTA202");
            if (pick(6) == 0)
                o.set_tif(messages::IMMEDIATE_OR_CANCEL);
            broker.newOrder("demo", request(o));
            break;
        }
        case 2: {
            // The answer is ignored on purpose. Many of these requests hit orders that are no
            // longer live and are refused, and the sums must hold after a refusal as much as after
            // a change.
            messages::OrderReplaceRequest r;
            r.set_id(id);
            r.set_quantity(100.0 * (1 + pick(6)));
            r.set_price(mid + instrument.tick * (pick(7) - 3));
            broker.replace("demo", r);
            break;
        }
        case 3: {
            messages::OrderCancelRequest c;
            c.set_id(id);
            broker.cancel("demo", c);
            break;
        }
        default:
            // The market moves first and the broker then looks at its resting orders against the
            // new prices. Without the second call, orders the market has crossed would stay
            // unfilled.
            market.advance();
            broker.afterMarketStep();
        }
        // What the broker has kept is set against orderedOf, which starts from nothing but the
        // orders' last reports. All three are read after the action with no change in between, so
        // they describe the same moment.
        const auto orders = broker.orders("demo");
        const auto kept = broker.ordered("demo");
        const auto worked = Broker::orderedOf(catalog, orders);
        ASSERT_EQ(kept.size(), worked.size());
        for (const auto& [key, sums] : worked) {
            // Throws when the key is missing. Together with the equal sizes checked above, this
            // shows that both maps hold the same keys, so an extra entry on either side is
            // noticed.
            const auto& k = kept.at(key);
            EXPECT_EQ(k.sentBuy, sums.sentBuy);
            EXPECT_EQ(k.workingBuy, sums.workingBuy);
            EXPECT_EQ(k.sentSell, sums.sentSell);
            EXPECT_EQ(k.workingSell, sums.workingSell);
            EXPECT_EQ(k.destination, sums.destination);
            EXPECT_EQ(k.live, sums.live);
        }
        // The three states in which an order still waits in the book. A replaced order counts,
        // since it goes on working under its new terms.
        const auto resting = std::count_if(orders.begin(), orders.end(), [](const auto& o) {
            const auto s = o.second.ordstatus();
            return s == messages::NEW || s == messages::PARTIALLY_FILLED || s == messages::REPLACED;
        });
        ASSERT_EQ(broker.restingCount(), static_cast<std::size_t>(resting));
    }
    // The mix did fill and rest orders both.
    EXPECT_FALSE(broker.positions("demo").empty());
    // Without these last two checks the test could pass on a run in which nothing ever filled or
    // rested, with empty sums agreeing with empty sums.
    EXPECT_GT(broker.restingCount(), 0u);
}

// The orders a user may keep are bounded; another user's are their own.
TEST(BrokerLimitsTest, AUsersOrdersBeyondTheBoundAreRejected) {
    // The broker takes two bounds for each user, a number of orders and a number of bytes. The
    // first broker here is given a count of 3, and a second one is given both with the bytes set
    // to run out first.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory, 3);
    for (const char* id : {"a", "b", "c", "d"}) {
        const auto out = broker.newOrder("demo", request(order(id, messages::BUY, messages::LIMIT, 100, 1)));
        // The first three orders are taken and the fourth is not, so the bound itself is still
        // allowed.
        EXPECT_EQ(out.reports.back().second.ordstatus(), std::string(id) == "d" ? messages::REJECTED : messages::NEW);
    }
    EXPECT_EQ(broker.newOrder("demo", request(order("e", messages::BUY, messages::LIMIT, 100, 1)))
                  .reports.back()
                  .second.text(),
              "Límite de órdenes alcanzado: 3 por usuario");
    // Orders refused for the bound are not kept, unlike those refused for lack of authority.
    // Keeping them would let the stored orders grow past the very limit they were refused for.
    EXPECT_EQ(broker.orders("demo").size(), 3u);
    // The id "a" is also in use by "demo", and that user is at the bound. Neither matters to the
    // trader, whose count starts from nothing.
    const auto other = broker.newOrder("trader", request(order("a", messages::BUY, messages::LIMIT, 100, 1, "CTA104")));
    EXPECT_EQ(other.reports.back().second.ordstatus(), messages::NEW);

    // And in bytes: orders whose strings are all within their bounds fill them before the count.
    Broker small(market, directory, 1000, 1u << 20);
    std::size_t kept = 0;
    std::string refusal;
    for (int i = 0; i < 1000 && refusal.empty(); ++i) {
        // For the bytes to run out before the 1,000 orders do, an order has to average more than
        // 1,048 bytes, as the bound is 1,048,576. That is why the free text and six short fields
        // are filled to their limits; with shorter strings the loop would end without a refusal.
        auto o = order("b-" + std::to_string(i), messages::BUY, messages::LIMIT, 100, 1);
        o.set_text(std::string(RequestBounds::kTextLength, 't'));
        for (auto* field : {o.mutable_settldate(), o.mutable_commission(), o.mutable_contrabroker(),
                            o.mutable_contratrader(), o.mutable_icebergvalue(), o.mutable_commission_type()})
            *field = std::string(RequestBounds::kFieldLength, 'x');
        const auto out = small.newOrder("demo", request(o));
        if (out.reports.back().second.ordstatus() == messages::REJECTED)
            refusal = out.reports.back().second.text();
        else
            kept += o.ByteSizeLong();
    }
    EXPECT_EQ(refusal, "Límite de órdenes alcanzado: 1 MB por usuario");
    // The sum counts the accepted orders at the size they were sent. It must stay within the
    // bound, so the order that would have passed it is the one refused and not the one after it.
    EXPECT_LE(kept, 1u << 20);
    EXPECT_LT(small.orders("demo").size(), 1000u);
}

// The replay goes in pages of whole orders, each within its bound (one order alone when it is
// larger), in the order the orders were entered; every order is in one of them.
TEST(BrokerReplayTest, PagesHoldWholeOrdersWithinTheirBoundAndTogetherEveryOrder) {
    // Three orders with replays of different length: "live" brings one report, "walk" its fills
    // and the cancel, and "done" only its cancel. The page bounds are then set around these
    // lengths.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    broker.newOrder("demo", request(order("live", messages::BUY, messages::LIMIT, 100, 1)));
    // A market order larger than the book: its fills, then the cancel of what is left.
    const auto walk = broker.newOrder("demo", request(order("walk", messages::SELL, messages::MARKET, 1e9)));
    // The number of fills depends on how many levels the simulated book has, so it is counted from
    // the answer and the cases below are built on it.
    const auto fills = static_cast<std::size_t>(std::count_if(
        walk.reports.begin(), walk.reports.end(), [](auto& r) { return r.second.exectype() == messages::EXEC_TRADE; }));
    ASSERT_GE(fills, 2u);
    // What a market order cannot fill is cancelled at once instead of resting, so the order ends
    // with a cancel that follows its fills.
    ASSERT_EQ(walk.reports.back().second.ordstatus(), messages::CANCELED);
    broker.newOrder("demo", request(order("done", messages::BUY, messages::LIMIT, 100, 1)));
    messages::OrderCancelRequest cancel;
    cancel.set_id("done");
    broker.cancel("demo", cancel);
    const auto ids = broker.entered("demo");
    ASSERT_EQ(ids, (std::vector<std::string>{"live", "walk", "done"}));

    using Pages = std::vector<std::vector<std::string>>;  // the orders of each page
    // The replay leaves out the order's pending and new reports, so its length is the fills plus
    // the final cancel.
    const std::size_t walkReports = fills + 1;
    // Suppose "walk" has 5 fills, so 6 reports. A bound of 6 cannot hold "live" and "walk"
    // together, which make 7, so each goes alone. A bound of 7 holds both and leaves "done" for
    // the next page, and 8 holds all three. Bounds of one report or one byte still give a page for
    // each order, as a single order is never split or left out.
    const struct {
        std::size_t reports, bytes;
        Pages expected;
    } cases[] = {
        {1, 1u << 20, {{"live"}, {"walk"}, {"done"}}},
        {walkReports, 1u << 20, {{"live"}, {"walk"}, {"done"}}},
        {walkReports + 1, 1u << 20, {{"live", "walk"}, {"done"}}},
        {walkReports + 2, 1u << 20, {{"live", "walk", "done"}}},
        {100, 1, {{"live"}, {"walk"}, {"done"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.reports << " reports, " << c.bytes << " bytes");
        Pages pages;
        std::vector<messages::Order> all;
        // The loop has no step of its own: replayPage moves the position past the orders it took.
        // The check that it did move also ends the test, instead of looping without end, if a page
        // ever came back without progress.
        for (std::size_t from = 0; from < ids.size();) {
            const auto before = from;
            const auto page = broker.replayPage("demo", ids, from, c.reports, c.bytes);
            ASSERT_GT(from, before) << "a page takes one order at least";
            // Neighbouring reports with the same id count as one order. If an order were split
            // over two pages, its id would show up in both and the comparison with the expected
            // pages would fail.
            std::vector<std::string> orders;
            for (const auto& r : page)
                if (orders.empty() || orders.back() != r.id())
                    orders.push_back(r.id());
            pages.push_back(orders);
            all.insert(all.end(), page.begin(), page.end());
        }
        EXPECT_EQ(pages, c.expected);
        // The pages joined must equal the unpaged replay, report by report, so paging changes
        // neither the content nor the sequence.
        const auto whole = broker.replay("demo");
        ASSERT_EQ(all.size(), whole.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i].SerializeAsString(), whole[i].SerializeAsString()) << i;
    }
    // One report for "live", those of "walk" and one for "done". The last is the cancel of "done",
    // as it was the last order entered.
    ASSERT_EQ(broker.replay("demo").size(), 1 + walkReports + 1);
    EXPECT_EQ(broker.replay("demo").back().ordstatus(), messages::CANCELED);
    EXPECT_TRUE(broker.replay("trader").empty());
}

// More live orders than a page holds: every one of them is told, none left out.
TEST(BrokerReplayTest, EveryLiveOrderIsReplayedBeyondFiftyThousand) {
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    // One more than the fifty thousand of the test's name, so a replay that stopped at that number
    // would come out one order short.
    constexpr std::size_t kOrders = 50'001;
    for (std::size_t i = 0; i < kOrders; ++i)
        broker.newOrder("demo", request(order("o-" + std::to_string(i), messages::BUY, messages::LIMIT, 100, 1)));
    const auto replayed = broker.replay("demo");
    ASSERT_EQ(replayed.size(), kOrders);
    // Compares every 997th id to keep the run short. The last one sampled is 49,850, so the final
    // order is checked by itself below.
    for (std::size_t i = 0; i < kOrders; i += 997)
        EXPECT_EQ(replayed[i].id(), "o-" + std::to_string(i));
    EXPECT_EQ(replayed.back().id(), "o-50000");
    EXPECT_EQ(replayed.back().ordstatus(), messages::NEW);
}

// A new session is told of every order the user has, in pages the session's write queue takes
// one after the other (by their count or by their bytes), the pre-typed list and the news after
// the last: what it hears is what the broker holds, order by order, and no session is cut.
TEST(BrokerReplayTest, ANewSessionHearsOfEveryOrderInPagesItsQueueTakes) {
    // The two cases cut the pages in different ways: the first by a count of seven reports with
    // the usual queue, the second by bytes, with the usual count and a queue of 262,144 bytes, a
    // quarter of which is 65,536.
    const struct {
        const char* what;
        std::size_t pageReports;
        std::size_t maxQueuedBytes;
    } cases[] = {
        {"pages of a few reports", 7, ServerOptions{}.maxQueuedBytes},
        {"pages of a quarter of a small queue", ServerOptions{}.replayPageReports, 256u << 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = options();
        o.replayPageReports = c.pageReports;
        o.maxQueuedBytes = c.maxQueuedBytes;
        TradingServer server(o);
        server.start();
        ServerSession first(server, "demo", "demo");
        first.connect("demo");
        // The first session's own opening has to be over before orders go out, so that everything
        // it hears afterwards is an answer to them.
        ASSERT_TRUE(first.waitFor<messages::SnapshotNews>(1));
        // Resting orders with their strings at their bounds, and market orders that fill; sent in
        // batches, each answered before the next.
        constexpr int kOrders = 300;
        std::vector<std::string> ids;
        for (int i = 0; i < kOrders; i += 20) {
            for (int k = i; k < i + 20; ++k) {
                // Every tenth order is a small market sell, which gives 30 that fill and 270 that
                // rest. The replay therefore mixes fills with last states.
                const bool fills = k % 10 == 0;
                ids.push_back((fills ? "m-" : "r-") + std::to_string(k));
                auto x = fills ? order(ids.back(), messages::SELL, messages::MARKET, 10)
                               : order(ids.back(), messages::BUY, messages::LIMIT, 100, 1);
                // Strings at their full length make the reports large enough for the byte bound of
                // the second case to cut the replay into several pages.
                x.set_folio(std::string(RequestBounds::kIdLength, 'f'));
                for (auto* field : {x.mutable_settldate(), x.mutable_commission(), x.mutable_contrabroker(),
                                    x.mutable_contratrader(), x.mutable_icebergvalue()})
                    *field = std::string(RequestBounds::kFieldLength, 'x');
                first.send(request(x));
            }
            // Waiting for the last order of the batch is enough, as the session's orders are
            // answered in the sequence they were sent. That last order has a number ending in 9,
            // so it is one that rests and its new state ends the wait.
            ASSERT_TRUE(TradingServer::waitUntil([&] {
                const auto reports = first.of<messages::Order>();
                return std::any_of(reports.begin(), reports.end(), [&](const auto& r) {
                    return r.id() == ids.back() &&
                           (r.ordstatus() == messages::NEW || r.ordstatus() == messages::FILLED);
                });
            })) << i;
        }
        const auto held = server.orders("demo");
        ASSERT_EQ(held.size(), static_cast<std::size_t>(kOrders));
        // What the broker holds: each order's fills as they were sent, then its last report when
        // that is not its last fill.
        std::vector<std::string> expected;
        std::size_t bytes = 0;
        // Builds the expected replay from the two records at hand, the fills as the first session
        // heard them and the state the server holds. A filled order's last state is its last fill
        // and is not added twice. A resting order has no fill, so the empty id never matches and
        // its state is added.
        for (const auto& id : ids) {
            std::string lastFill;
            for (const auto& r : reportsOf(first, id))
                if (r.exectype() == messages::EXEC_TRADE) {
                    expected.push_back(r.SerializeAsString());
                    lastFill = r.execid();
                }
            if (held.at(id).execid() != lastFill)
                expected.push_back(held.at(id).SerializeAsString());
        }
        for (const auto& e : expected)
            bytes += e.size();
        // Makes sure the data needs more than one page under the case's bounds. If it all fitted
        // into one, the test would pass without having tried the paging.
        ASSERT_TRUE(expected.size() > c.pageReports || bytes > o.maxQueuedBytes / 4) << "more than a page";

        ServerSession again(server, "demo", "demo");
        again.connect("demo");
        ASSERT_TRUE(again.waitFor<messages::SnapshotNews>(1));
        std::vector<std::string> heard;
        // Takes the number of orders heard so far when the news arrives. If a page came after the
        // news, this number would be lower than the total.
        std::size_t ordersBeforeNews = 0;
        for (const auto& m : again.all()) {
            if (const auto* r = dynamic_cast<const messages::Order*>(m.get()))
                heard.push_back(r->SerializeAsString());
            else if (dynamic_cast<const messages::SnapshotNews*>(m.get()))
                ordersBeforeNews = heard.size();
        }
        EXPECT_EQ(heard.size(), expected.size());
        EXPECT_TRUE(heard == expected) << "the replay is not the broker's orders as it holds them";
        EXPECT_EQ(ordersBeforeNews, expected.size()) << "the news came before the last page";
        // Nobody was cut off for reading too slowly, so the pages were spaced to fit even the
        // small queue.
        EXPECT_EQ(server.slowReadersDropped(), 0u);
    }
}

// A price must be a whole number of the destination's ticks at that price, on new orders
// (rejected) and on replaces (refused, the order as it was), a replace's limit price included.
TEST(BrokerLimitsTest, APriceOffTheDestinationsTickGridIsRefused) {
    // Uses one share whose grid is finer than a whole peso: 6400.1 and 6400.2 are accepted and
    // 6400.15 is not. The rule is tried on new orders at two destinations, on a market order, and
    // on both prices a replace can carry.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    const auto copec = [](const std::string& id, double price) {
        auto o = order(id, messages::BUY, messages::LIMIT, 100, price);
        o.set_symbol("COPEC");
        return o;
    };
    // The expected text comes from the same rule the broker should apply, so it is checked to be
    // non-empty first. An empty reason means accepted in the tables of these tests, and a
    // comparison with it would prove nothing.
    const std::string offGrid = OrderLimits::tickRefusal(6400.15, messages::XSGO);
    ASSERT_FALSE(offGrid.empty());

    const auto refused = broker.newOrder("demo", request(copec("off", 6400.15)));
    ASSERT_EQ(refused.reports.size(), 1u);
    EXPECT_EQ(refused.reports[0].second.ordstatus(), messages::REJECTED);
    EXPECT_EQ(refused.reports[0].second.text(), offGrid);
    // Kept as refused, as any well-formed order the broker refuses, to be listed again later.
    ASSERT_TRUE(broker.orders("demo").count("off"));
    EXPECT_EQ(broker.orders("demo").at("off").ordstatus(), messages::REJECTED);
    // A market order's price is not what it trades at.
    auto atMarket = copec("market", 6400.15);
    // The same price that was refused on the limit order passes once the order is a market order,
    // so the grid is applied only where the price counts.
    atMarket.set_ordtype(messages::MARKET);
    EXPECT_NE(broker.newOrder("demo", request(atMarket)).reports.front().second.ordstatus(), messages::REJECTED);

    // NUAM trades the same shares on the same grid.
    auto nuam = copec("nuam-off", 6400.15);
    nuam.set_securityexchange(messages::NUAM);
    const auto nuamRefused = broker.newOrder("demo", request(nuam));
    ASSERT_EQ(nuamRefused.reports.size(), 1u);
    EXPECT_EQ(nuamRefused.reports[0].second.ordstatus(), messages::REJECTED);
    EXPECT_EQ(nuamRefused.reports[0].second.text(), offGrid);
    // The corrected order gets an id of its own, because a refused order is kept under the id it
    // came with.
    nuam.set_id("nuam-on");
    nuam.set_price(6400.1);
    EXPECT_EQ(broker.newOrder("demo", request(nuam)).reports.back().second.ordstatus(), messages::NEW);

    ASSERT_EQ(broker.newOrder("demo", request(copec("on", 6400.1))).reports.back().second.ordstatus(), messages::NEW);
    // An order with two prices, its price and its limit. Both are on the grid here, so a later
    // refusal can only be due to the replace.
    auto oco = copec("oco", 6400.1);
    oco.set_strategyorder(messages::OCO);
    oco.set_limit(6300);
    ASSERT_EQ(broker.newOrder("demo", request(oco)).reports.back().second.ordstatus(), messages::NEW);

    struct Case {
        const char* name;
        const char* id;
        // A zero leaves the field alone, so each case changes one of the two prices.
        double price, limit;
        std::string reason;  // empty: replaced
    };
    const Case cases[] = {
        {"price off the grid", "on", 6400.15, 0, offGrid},
        {"price on the grid", "on", 6400.2, 0, ""},
        {"limit price off the grid", "oco", 0, 6300.05, OrderLimits::tickRefusal(6300.05, messages::XSGO)},
        {"limit price not a number", "oco", 0, std::numeric_limits<double>::quiet_NaN(),
         "Precio inválido: no es un número"},
        {"limit price on the grid", "oco", 0, 6300.1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = broker.orders("demo").at(c.id);
        messages::OrderReplaceRequest r;
        r.set_id(c.id);
        r.set_price(c.price);
        r.set_limit(c.limit);
        const auto out = broker.replace("demo", r);
        const auto after = broker.orders("demo").at(c.id);
        if (c.reason.empty()) {
            ASSERT_EQ(out.reports.size(), 1u);
            EXPECT_EQ(out.reports[0].second.ordstatus(), messages::REPLACED);
            // Checks whichever field the case changed: the price when it is not zero, the limit
            // otherwise.
            EXPECT_EQ(c.price != 0 ? after.price() : after.limit(), c.price != 0 ? c.price : c.limit);
        } else {
            EXPECT_TRUE(out.reports.empty());
            ASSERT_EQ(out.cancelRejects.size(), 1u);
            EXPECT_EQ(out.cancelRejects[0].second.text(), c.reason);
            EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
        }
    }
}

// Fields no screen of the terminal could show back: enumeration numbers their type does not
// name, numbers that are not finite or beyond what a report may carry, strings beyond their
// bound. A new order with one is rejected with the reason and never kept; a replace is refused.
TEST(BrokerLimitsTest, UnknownEnumerationsNumbersNotFiniteAndOverlongStringsAreRefused) {
    // Each case spoils one field of a good order through its change function and names the exact
    // reason expected. The last two cases are accepted, and the requests after the loop build on
    // that.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Change = std::function<void(messages::Order&)>;
    const struct {
        const char* name;
        Change change;
        std::string reason;  // empty: accepted
    } cases[] = {
        {"tif 99", [](auto& o) { o.set_tif(static_cast<messages::Tif>(99)); },
         "Valor no válido en TIF: 99 no es uno de los conocidos"},
        {"currency 99", [](auto& o) { o.set_currency(static_cast<messages::Currency>(99)); },
         "Valor no válido en Moneda: 99 no es uno de los conocidos"},
        {"handlInst 99", [](auto& o) { o.set_handlinst(static_cast<messages::HandlInst>(99)); },
         "Valor no válido en HandlInst: 99 no es uno de los conocidos"},
        {"broker 99", [](auto& o) { o.set_broker(static_cast<messages::ExecBroker>(99)); },
         "Valor no válido en Corredor: 99 no es uno de los conocidos"},
        {"exStrategy 99", [](auto& o) { o.set_exstrategy(static_cast<messages::ExStrategy>(99)); },
         "Valor no válido en Estrategia de ejecución: 99 no es uno de los conocidos"},
        {"spread not a number", [nan](auto& o) { o.set_spread(nan); }, "Valor no válido en Spread: no es un número"},
        {"limit infinite", [inf](auto& o) { o.set_limit(inf); }, "Valor no válido en Límite: no es un número"},
        {"riskRate minus infinite", [inf](auto& o) { o.set_riskrate(-inf); },
         "Valor no válido en Minutos: no es un número"},
        {"amount not a number", [nan](auto& o) { o.set_amount(nan); }, "Valor no válido en Monto: no es un número"},
        {"amount negative", [](auto& o) { o.set_amount(-1); }, "Valor no válido en Monto: negativo"},
        {"spread beyond a report's numbers", [](auto& o) { o.set_spread(1e300); },
         "Valor no válido en Spread: supera el máximo"},
        {"id of a megabyte", [](auto& o) { o.set_id(std::string(1 << 20, 'i')); },
         "Campo id demasiado largo: 1048576 caracteres, máximo 64"},
        {"folio of a megabyte", [](auto& o) { o.set_folio(std::string(1 << 20, 'f')); },
         "Campo folio demasiado largo: 1048576 caracteres, máximo 64"},
        {"folio one character too long", [](auto& o) { o.set_folio(std::string(65, 'f')); },
         "Campo folio demasiado largo: 65 caracteres, máximo 64"},
        {"text beyond two lines", [](auto& o) { o.set_text(std::string(257, 't')); },
         "Campo text demasiado largo: 257 caracteres, máximo 256"},
        // Characters are counted, not bytes: 64 of "ñ" are 128 bytes.
        {"folio of 64 characters",
         [](auto& o) {
             std::string folio;
             for (int i = 0; i < 64; ++i)
                 folio += "ñ";
             o.set_folio(folio);
         },
         ""},
        {"negative spread and sound values",
         [](auto& o) {
             // A spread may be below zero, while a negative amount is refused in an earlier case,
             // so the sign is judged field by field.
             o.set_spread(-2.5);
             o.set_limit(2000);
             o.set_riskrate(15);
             o.set_amount(289000);
         },
         ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is set before the change runs, so a case about the id can put its own in its
        // place.
        auto o = order("f-" + std::to_string(++n), messages::BUY, messages::LIMIT, 100, 1);
        c.change(o);
        const auto out = broker.newOrder("demo", request(o));
        ASSERT_FALSE(out.reports.empty());
        const auto& last = out.reports.back().second;
        if (c.reason.empty()) {
            EXPECT_EQ(last.ordstatus(), messages::NEW);
            continue;
        }
        ASSERT_EQ(out.reports.size(), 1u);
        EXPECT_EQ(last.ordstatus(), messages::REJECTED);
        EXPECT_EQ(last.text(), c.reason);
        // What comes back is bounded as well.
        EXPECT_LE(last.id().size(), RequestBounds::kIdLength);
        // The rejection repeats the order's fields, so a folio of a megabyte has to be shortened
        // before it is sent back. Otherwise the answer would carry the very string it refuses.
        EXPECT_LE(last.folio().size(), RequestBounds::kIdLength);
        EXPECT_FALSE(broker.orders("demo").count(o.id()));
    }

    messages::OrderReplaceRequest spread;
    // Names the order of the last case, which was accepted and is live, so the refusal below is
    // about the spread and not about an unknown order. A refused case added at the end of the
    // table would break this.
    spread.set_id("f-" + std::to_string(n));
    spread.set_spread(nan);
    const auto refused = broker.replace("demo", spread);
    ASSERT_EQ(refused.cancelRejects.size(), 1u);
    EXPECT_EQ(refused.cancelRejects[0].second.text(), "Valor no válido en Spread: no es un número");
    messages::OrderCancelRequest longId;
    longId.set_id(std::string(1 << 20, 'x'));
    const auto cancel = broker.cancel("demo", longId);
    ASSERT_EQ(cancel.cancelRejects.size(), 1u);
    EXPECT_EQ(cancel.cancelRejects[0].second.text(), "Campo id demasiado largo: 1048576 caracteres, máximo 64");
    // The refusal has to say which request it answers, but returns only the first 64 characters of
    // the id.
    EXPECT_EQ(cancel.cancelRejects[0].second.id(), std::string(64, 'x'));
}

// A second order under a live order's id is rejected with an id of its own, so the terminal
// cannot take the rejection for the live order's; the live order stays as it was.
TEST(BrokerLimitsTest, ADuplicateOrderIdIsRejectedUnderAnIdOfItsOwn) {
    // Two orders rest first: "dup", whose id is then used again, and "RECHAZO-1", which occupies
    // an id the broker might pick for the rejection. The second forces it to look for one that the
    // user does not have.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    ASSERT_EQ(broker.newOrder("demo", request(order("dup", messages::BUY, messages::LIMIT, 100, 1)))
                  .reports.back()
                  .second.ordstatus(),
              messages::NEW);
    // The fresh id a user already has is skipped.
    ASSERT_EQ(broker.newOrder("demo", request(order("RECHAZO-1", messages::BUY, messages::LIMIT, 100, 1)))
                  .reports.back()
                  .second.ordstatus(),
              messages::NEW);
    const auto live = broker.orders("demo").at("dup");
    // Side, quantity and price all differ from the live order's, so any of them leaking into the
    // order held would show in the comparison of bytes.
    auto again = order("dup", messages::SELL, messages::LIMIT, 5, 2);
    again.set_basketid("B1");
    const auto out = broker.newOrder("demo", request(again));
    ASSERT_EQ(out.reports.size(), 1u);
    const auto& r = out.reports[0].second;
    EXPECT_EQ(r.ordstatus(), messages::REJECTED);
    EXPECT_EQ(r.text(), "Identificador de orden repetido: dup");
    EXPECT_NE(r.id(), "dup");
    EXPECT_NE(r.id(), "RECHAZO-1");
    // The rejection is sent but not stored, so the fresh id does not become an order of the
    // user's.
    EXPECT_FALSE(broker.orders("demo").count(r.id()));
    EXPECT_NE(r.clordid(), live.clordid());
    // This is the link back to the request: the rejection has an id nobody asked for, and the
    // original id says which order it was about.
    EXPECT_EQ(r.origclordid(), "dup");
    EXPECT_TRUE(r.basketid().empty()) << "no basket holds it";
    EXPECT_EQ(broker.orders("demo").at("dup").SerializeAsString(), live.SerializeAsString());

    // The repeated id is what is told first, whatever else is wrong with the request: no
    // refusal goes out under the live order's id.
    using Change = std::function<void(messages::Order&)>;
    // Each entry would be refused for its own reason under a fresh id. Here all of them must give
    // the repeated id as the reason, which means that check runs before the ones on account,
    // destination, instrument, quantity, price, text and time in force.
    const struct {
        const char* what;
        Change change;
    } alsoWrong[] = {
        {"an account not the user's", [](auto& o) { o.set_account("CTA104"); }},
        {"a destination not the user's", [](auto& o) { o.set_securityexchange(messages::IB_SMART); }},
        {"an instrument not listed", [](auto& o) { o.set_symbol("NO-EXISTE"); }},
        {"a negative quantity", [](auto& o) { o.set_orderqty(-5); }},
        {"a price off the tick grid", [](auto& o) { o.set_price(1.0001); }},
        {"a text beyond its bound", [](auto& o) { o.set_text(std::string(1 << 20, 't')); }},
        {"an unknown time in force", [](auto& o) { o.set_tif(static_cast<messages::Tif>(99)); }},
    };
    for (const auto& c : alsoWrong) {
        SCOPED_TRACE(c.what);
        auto wrong = order("dup", messages::BUY, messages::LIMIT, 100, 1);
        c.change(wrong);
        const auto refused = broker.newOrder("demo", request(wrong));
        ASSERT_EQ(refused.reports.size(), 1u);
        const auto& x = refused.reports[0].second;
        EXPECT_EQ(x.ordstatus(), messages::REJECTED);
        EXPECT_NE(x.id(), "dup");
        EXPECT_EQ(x.origclordid(), "dup");
        EXPECT_EQ(x.text(), "Identificador de orden repetido: dup");
        EXPECT_LE(x.text().size(), RequestBounds::kTextLength);
        EXPECT_FALSE(broker.orders("demo").count(x.id()));
        // Compared after each case, so a change to the live order is traced to the request that
        // caused it.
        EXPECT_EQ(broker.orders("demo").at("dup").SerializeAsString(), live.SerializeAsString());
    }
}

// Each user's order ids are that user's own: an id another user holds is taken as any new id is
// (nothing in the answer says someone has it), and every report names its owner, the session's
// user, whatever the request named.
TEST(BrokerLimitsTest, AnIdAnotherUserHoldsIsANewIdAndEveryReportNamesItsOwner) {
    // "demo" holds two ids, and "trader" then sends orders under those and under fresh ones. The
    // cases come in pairs that differ only in whether someone else has the id, and both of a pair
    // must get the same answer.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    for (const char* id : {"dup", "dup2"})
        ASSERT_EQ(broker.newOrder("demo", request(order(id, messages::BUY, messages::LIMIT, 100, 1)))
                      .reports.back()
                      .second.ordstatus(),
                  messages::NEW);
    const auto demos = broker.orders("demo");

    const struct {
        const char* what;
        std::string id;
        std::string account;
        messages::OrderStatus status;
    } cases[] = {
        {"under demo's id", "dup", "CTA104", messages::NEW},
        {"under a fresh id", "fresca", "CTA104", messages::NEW},
        {"under demo's id on demo's account", "dup2", "CTA102", messages::REJECTED},
        {"under a fresh id on demo's account", "otra", "CTA102", messages::REJECTED},
    };
    std::map<messages::OrderStatus, std::string> reasons;  // the first answer of each status
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = order(c.id, messages::BUY, messages::LIMIT, 10, 1, c.account);
        // The request claims another operator than the user who sends it. The reports must carry
        // the sender's name, so the claim has to be overwritten and not copied.
        o.set_operator_("demo");
        const auto out = broker.newOrder("trader", request(o));
        ASSERT_FALSE(out.reports.empty());
        for (const auto& [user, r] : out.reports) {
            EXPECT_EQ(user, "trader");
            EXPECT_EQ(r.id(), c.id);
            EXPECT_EQ(r.operator_(), "trader");
        }
        const auto& last = out.reports.back().second;
        EXPECT_EQ(last.ordstatus(), c.status);
        // The answer is the same whoever else holds the id.
        const auto kept = reasons.try_emplace(c.status, last.text()).first;
        EXPECT_EQ(last.text(), kept->second);
    }
    EXPECT_EQ(reasons[messages::REJECTED], "Cuenta no autorizada: CTA102");
    // The trader's orders must leave the other user's as they were, in number and in each byte,
    // including those whose ids were used again.
    const auto demosNow = broker.orders("demo");
    ASSERT_EQ(demosNow.size(), demos.size());
    for (const auto& [id, o] : demos) {
        EXPECT_EQ(demosNow.at(id).SerializeAsString(), o.SerializeAsString()) << id;
        EXPECT_EQ(o.operator_(), "demo");
    }
}

// Strings (ids, short fields and free text) with bytes a table shows as something else, or not
// at all (control characters, direction overrides and isolates), and an empty id: a new order
// is rejected with the reason and never kept (so never replayed), and what comes back does not
// echo the bytes; a replace or cancel is refused.
TEST(BrokerLimitsTest, IdsAndFoliosWithHiddenCharactersOrNoIdAreRefusedAndNotKept) {
    // A refused order must leave no trace: its bytes are not repeated in the answer and it is not
    // held. Both are checked for each case, since a stored order would come back in the replay of
    // a later session.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    using Change = std::function<void(messages::Order&)>;
    // Joins the id and text fields that a rejection gives back and searches them for a sample of
    // the refused characters, as UTF-8 bytes.
    const auto hidden = [](const messages::Order& o) {
        const std::string all = o.id() + o.clordid() + o.folio() + o.account() + o.orderid() + o.execid();
        for (const char* bad : {"\x1b", "\x7f", "\n", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA9"})
            if (all.find(bad) != std::string::npos)
                return true;
        // NUL is searched for as a single character. Written as a string it would end at once and
        // be empty, and an empty string is found in any text.
        return all.find('\0') != std::string::npos;
    };
    // The id with NUL inside is built with its length, 7, because without it the string would end
    // before the NUL. The tenth case, the hyphen with the accent, is the only one accepted, and
    // the requests further down rely on its id being "h-10".
    const struct {
        const char* name;
        Change change;
        std::string reason;  // empty: accepted
    } cases[] = {
        {"NUL in the id", [](auto& o) { o.set_id(std::string("h-nul\0x", 7)); },
         "Campo id con un carácter no permitido (U+0000)"},
        {"ESC in the folio", [](auto& o) { o.set_folio("F\x1b[2J"); },
         "Campo folio con un carácter no permitido (U+001B)"},
        {"DEL in the clOrdID", [](auto& o) { o.set_clordid("CL\x7f"); },
         "Campo clOrdId con un carácter no permitido (U+007F)"},
        {"line break in the order id", [](auto& o) { o.set_orderid("ORD\n1"); },
         "Campo orderID con un carácter no permitido (U+000A)"},
        {"right-to-left override in the exec id",
         [](auto& o) {
             // The literal is split because a hexadecimal escape goes on for as long as
             // hexadecimal digits follow. Joined, the E of the text would be read as part of the
             // last byte. The same applies where a digit or an F comes next in the cases below.
             o.set_execid("\xE2\x80\xAE"
                          "EXE");
         },
         "Campo execId con un carácter no permitido (U+202E)"},
        {"left-to-right embedding in the account",
         [](auto& o) {
             o.set_account("CTA\xE2\x80\xAA"
                           "102");
         },
         "Campo account con un carácter no permitido (U+202A)"},
        {"first-strong isolate in the folio",
         [](auto& o) {
             o.set_folio("\xE2\x81\xA8"
                         "F1");
         },
         "Campo folio con un carácter no permitido (U+2068)"},
        {"pop directional isolate in the id", [](auto& o) { o.set_id("h-\xE2\x81\xA9"); },
         "Campo id con un carácter no permitido (U+2069)"},
        {"no id", [](auto& o) { o.set_id(""); }, "La orden no trae identificador"},
        // Other characters of those ranges' neighbourhood are ordinary text.
        {"a hyphen and an accent in the folio",
         [](auto& o) {
             // This hyphen is U+2010, from the same block as the refused U+202A and U+202E, so the
             // rule has to pick out single characters and cannot reject the block as a whole.
             o.set_folio("Año\xE2\x80\x90"
                         "1");
         },
         ""},
        {"a tab in free text", [](auto& o) { o.set_text("dos\tcampos"); },
         "Campo text con un carácter no permitido (U+0009)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number counts the cases from 1, so the position in the table decides the id. A case
        // added before the hyphen's would move it away from "h-10".
        auto o = order("h-" + std::to_string(++n), messages::BUY, messages::LIMIT, 100, 1);
        c.change(o);
        const auto out = broker.newOrder("demo", request(o));
        ASSERT_FALSE(out.reports.empty());
        const auto& last = out.reports.back().second;
        if (c.reason.empty()) {
            EXPECT_EQ(last.ordstatus(), messages::NEW);
            EXPECT_TRUE(broker.orders("demo").count(o.id()));
            continue;
        }
        ASSERT_EQ(out.reports.size(), 1u);
        EXPECT_EQ(last.ordstatus(), messages::REJECTED);
        EXPECT_EQ(last.text(), c.reason);
        EXPECT_FALSE(hidden(last)) << "echoed back";
        EXPECT_FALSE(broker.orders("demo").count(o.id())) << "kept, to be replayed";
    }
    // Only the accepted order is held; a refused one kept under some other id would raise this
    // count.
    EXPECT_EQ(broker.orders("demo").size(), 1u);

    // A replace or cancel naming no order, or one through hidden bytes, is refused with why.
    const struct {
        // Both strange ids contain the id of the live order. If the extra characters were dropped
        // before the lookup, the request would reach that order; it must be refused instead.
        const char* name;
        std::string id;
        std::string reason;
    } requests[] = {
        {"no id", "", "La solicitud no trae identificador de orden"},
        {"NUL after a kept id", std::string("h-10\0", 5), "Campo id con un carácter no permitido (U+0000)"},
        {"override before a kept id",
         "\xE2\x80\xAD"
         "h-10",
         "Campo id con un carácter no permitido (U+202D)"},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        messages::OrderReplaceRequest replace;
        replace.set_id(r.id);
        // A sound price, different from the order's, so the id is the only thing wrong with the
        // request and a replace that went through would be visible.
        replace.set_price(2);
        const auto replaced = broker.replace("demo", replace);
        ASSERT_EQ(replaced.cancelRejects.size(), 1u);
        EXPECT_EQ(replaced.cancelRejects[0].second.text(), r.reason);
        messages::OrderCancelRequest cancel;
        cancel.set_id(r.id);
        const auto canceled = broker.cancel("demo", cancel);
        ASSERT_EQ(canceled.cancelRejects.size(), 1u);
        EXPECT_EQ(canceled.cancelRejects[0].second.text(), r.reason);
        // The refusal carries an id as well, and the NUL must not come back in it.
        EXPECT_EQ(canceled.cancelRejects[0].second.id().find('\0'), std::string::npos);
    }
    // Still new, so none of the three replaces or three cancels got through to it: a replace would
    // have left it as replaced and a cancel as cancelled.
    EXPECT_EQ(broker.orders("demo").at("h-10").ordstatus(), messages::NEW);
}
