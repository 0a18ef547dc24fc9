// The user's orders as one list whatever message carried their state (a live report, a basket's
// snapshot), and the reports of a session admitted against that session's own user record.

#include "blotter/adaptor/ClientActor.h"
#include "blotter/desk/InterruptedRoads.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/model/SessionState.h"

#include "ClientFakes.h"
#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <caf/send.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

using namespace clienttest;

namespace {

using namespace messages;

constexpr const char* kDemoAccount = "CTA102";
constexpr const char* kTraderAccount = "CTA204";

Order report(const std::string& id, const std::string& account, OrderStatus status, double cum = 0,
             const std::string& execId = "") {
    Order o;
    o.set_id(id);
    o.set_account(account);
    o.set_symbol("FALABELLA");
    o.set_side(BUY);
    o.set_orderqty(100);
    o.set_price(1000);
    o.set_ordstatus(status);
    o.set_cumqty(cum);
    o.set_exectype(execId.empty() ? EXEC_NEW : EXEC_TRADE);
    o.set_execid(execId);
    return o;
}

MessagePtr snapshotOf(const std::string& basketId, const std::vector<Order>& orders) {
    auto m = std::make_shared<SnapshotBasket>();
    m->mutable_basket()->set_basketid(basketId);
    for (auto o : orders) {
        o.set_basketid(basketId);
        *m->mutable_basket()->add_orders() = o;
    }
    return m;
}

MessagePtr recordOf(const std::string& user, const std::string& account, bool admin = false) {
    auto m = std::make_shared<User>();
    m->set_username(user);
    m->add_account(account);
    m->set_isadmin(admin);
    m->set_statususer(SNAPSHOT_USER);
    return m;
}

std::set<std::string> workingIds(const OrdersModel& orders) {
    std::set<std::string> out;
    for (const auto& row : orders.workingOrders())
        out.insert(row.order.id());
    return out;
}

class SessionOrdersTest : public ::testing::Test, public ClientFixtureBase {
protected:
    bool run(const MessagePtr& m, std::uint64_t seq) {
        const bool taken = ClientActor::dispatch(DecodedMessage{seq, m});
        drain();
        return taken;
    }
    bool run(const Order& o, std::uint64_t seq) { return run(std::make_shared<Order>(o), seq); }
    static std::optional<OrderStatus> workingStatus(const std::string& id) {
        const auto row = OrdersModel::instance().workingOrder(id);
        return row ? std::optional(row->ordstatus()) : std::nullopt;
    }
    static std::set<std::string> executedIds() {
        std::set<std::string> out;
        for (const auto& row : OrdersModel::instance().executedOrders())
            out.insert(row.order.execid());
        return out;
    }
};

// A new session's replay carries a basket's orders only in its snapshot: each of them is a
// working row with the newest state any message gave it, and a fill it shows is an execution.
TEST_F(SessionOrdersTest, ABasketSnapshotsOrdersAreWorkingRowsByTheirNewestState) {
    auto& orders = OrdersModel::instance();
    run(recordOf("demo", kDemoAccount), 1);
    run(snapshotOf("CANASTA", {report("b1", kDemoAccount, NEW), report("b2", kDemoAccount, PARTIALLY_FILLED, 40, "E2"),
                               report("b3", kDemoAccount, CANCELED), report("b4", kDemoAccount, PENDING_NEW)}),
        20);
    EXPECT_EQ(workingStatus("b1"), NEW);
    EXPECT_EQ(workingStatus("b2"), PARTIALLY_FILLED);
    EXPECT_EQ(workingStatus("b3"), CANCELED);
    EXPECT_EQ(workingStatus("b4"), std::nullopt) << "a line not sent yet stays its basket's";
    EXPECT_EQ(orders.liveCount(), 2u) << "what \"Trabajando (N)\" counts";
    EXPECT_EQ(executedIds(), std::set<std::string>{"E2"});
    // The basket's tab reads the same states.
    const auto basket = orders.basket("CANASTA");
    ASSERT_TRUE(basket);
    EXPECT_EQ(basket->orders.size(), 4u);

    // A live report older than the snapshot, handled late, does not take the row back; a newer
    // one does.
    run(report("b2", kDemoAccount, NEW), 10);
    EXPECT_EQ(workingStatus("b2"), PARTIALLY_FILLED);
    run(report("b1", kDemoAccount, PARTIALLY_FILLED, 10, "E1"), 25);
    EXPECT_EQ(workingStatus("b1"), PARTIALLY_FILLED);

    // The next session's snapshot says one was cancelled and one filled during the drop: they
    // leave "Trabajando", and the fill is listed once with those seen before.
    run(snapshotOf("CANASTA", {report("b1", kDemoAccount, CANCELED, 10), report("b2", kDemoAccount, FILLED, 100, "E3"),
                               report("b3", kDemoAccount, CANCELED), report("b4", kDemoAccount, PENDING_NEW)}),
        40);
    EXPECT_EQ(workingStatus("b1"), CANCELED);
    EXPECT_EQ(workingStatus("b2"), FILLED);
    EXPECT_EQ(orders.liveCount(), 0u);
    EXPECT_EQ(executedIds(), (std::set<std::string>{"E1", "E2", "E3"}));
    // An older snapshot handled last changes nothing.
    run(snapshotOf("CANASTA", {report("b1", kDemoAccount, NEW), report("b2", kDemoAccount, NEW)}), 30);
    EXPECT_EQ(workingStatus("b1"), CANCELED);
    EXPECT_EQ(workingStatus("b2"), FILLED);
    EXPECT_EQ(orders.liveCount(), 0u);
    EXPECT_EQ(orders.refusedReports(), 0u);
}

// The basket's tab and Ruteo read one row per order that went out, whatever order the reports
// are handled in and whatever message carried them; the tab, told its basket changed, reads
// the state Ruteo shows already.
TEST_F(SessionOrdersTest, TheBasketTabReadsTheWorkingRowOfEachOrderThatWentOut) {
    auto& orders = OrdersModel::instance();
    std::map<std::string, OrderStatus> readAtSignal;
    QObject context;
    QObject::connect(&orders, &OrdersModel::basketChanged, &context, [&](const std::string& id) {
        if (const auto state = orders.basket(id))
            for (const auto& row : state->orders)
                readAtSignal[row.order.id()] = row.order.ordstatus();
    });
    const auto ofBasket = [](Order o) {
        o.set_basketid("CANASTA");
        return o;
    };
    run(recordOf("demo", kDemoAccount), 1);
    run(snapshotOf("CANASTA", {report("b1", kDemoAccount, NEW), report("b2", kDemoAccount, PENDING_NEW)}), 10);
    // b1 filled, and a cancel that arrived before the fill handled after it: Ruteo keeps the
    // first final state, and so does the tab.
    run(ofBasket(report("b1", kDemoAccount, FILLED, 100, "E1")), 30);
    run(ofBasket(report("b1", kDemoAccount, CANCELED)), 20);
    run(ofBasket(report("b2", kDemoAccount, NEW)), 31);
    const auto basket = orders.basket("CANASTA");
    ASSERT_TRUE(basket);
    ASSERT_EQ(basket->orders.size(), 2u);
    for (const auto& row : basket->orders) {
        SCOPED_TRACE(row.order.id());
        const auto working = orders.workingOrder(row.order.id());
        ASSERT_TRUE(working);
        EXPECT_EQ(row.order.SerializeAsString(), working->SerializeAsString());
        EXPECT_EQ(readAtSignal[row.order.id()], working->ordstatus());
    }
    EXPECT_EQ(workingStatus("b1"), CANCELED);
    EXPECT_EQ(workingStatus("b2"), NEW);
}

// A new session, of another user or of the same, admits its reports against its own record:
// what comes before that record waits for it, whatever record an earlier session left.
TEST_F(SessionOrdersTest, ASessionsReportsAreAdmittedAgainstItsOwnRecord) {
    enum class End { None, Drop, Stopped };
    const struct {
        const char* what;
        End end;              // how the earlier session ended before the login
        bool switchUser;      // the new session is another user's
        bool connectHandled;  // the server's Connect is handled before the reports
    } cases[] = {
        {"another user after a dropped link", End::Drop, true, false},
        {"another user after the refused session was stopped", End::Stopped, true, false},
        {"another user, the Connect handled first", End::None, true, true},
        {"the same user after a drop", End::Drop, false, false},
        {"the same user after the refused session was stopped", End::Stopped, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Repository::resetForTests();
        auto& orders = OrdersModel::instance();
        Repository::beginSessionOf(QStringLiteral("demo"));
        run(recordOf("demo", kDemoAccount), 100);
        run(report("d1", kDemoAccount, NEW), 101);
        ASSERT_EQ(workingStatus("d1"), NEW);
        if (c.end == End::Drop)
            run(std::make_shared<Disconnect>(), 200);
        else if (c.end == End::Stopped)
            Repository::endSession();
        const std::string user = c.switchUser ? "trader" : "demo";
        const std::string account = c.switchUser ? kTraderAccount : kDemoAccount;
        Repository::beginSessionOf(QString::fromStdString(user));
        if (c.connectHandled)
            run(std::make_shared<Connect>(), 300);
        // The replay is handled before the record that arrived ahead of it.
        run(report("n1", account, NEW), 302);
        run(report("n2", account, PARTIALLY_FILLED, 10, "X1"), 303);
        EXPECT_EQ(workingStatus("n1"), std::nullopt) << "it waits for the session's record";
        if (c.switchUser)  // an earlier session's report handled late: the previous user's
            run(report("d2", kDemoAccount, NEW), 150);
        if (!c.connectHandled)
            run(std::make_shared<Connect>(), 300);
        run(recordOf(user, account), 301);
        EXPECT_EQ(workingStatus("n1"), NEW);
        EXPECT_EQ(workingStatus("n2"), PARTIALLY_FILLED);
        EXPECT_EQ(executedIds(), std::set<std::string>{"X1"});
        if (c.switchUser) {
            EXPECT_EQ(workingStatus("d1"), std::nullopt) << "nothing of the previous user's is shown";
            EXPECT_EQ(workingStatus("d2"), std::nullopt);
            EXPECT_EQ(orders.refusedReports(), 1u) << "only the previous user's report";
        } else {
            EXPECT_EQ(workingStatus("d1"), NEW);
            EXPECT_EQ(orders.refusedReports(), 0u);
        }
        EXPECT_EQ(orders.heldReports(), 0u);
    }
}

// A new session's complete replay (the news snapshot after its last page) that does not list
// a working row leaves the row marked as one the broker no longer reports, out of "Trabajando";
// a report of it later in the session brings it back.
TEST_F(SessionOrdersTest, ARowTheNewSessionsReplayDoesNotListIsNoLongerWorking) {
    auto& orders = OrdersModel::instance();
    Repository::beginSessionOf(QStringLiteral("demo"));
    run(std::make_shared<Connect>(), 1);
    run(recordOf("demo", kDemoAccount), 2);
    run(report("o1", kDemoAccount, NEW), 10);
    run(report("o2", kDemoAccount, NEW), 11);
    run(report("o3", kDemoAccount, FILLED, 100, "F3"), 12);
    run(std::make_shared<SnapshotNews>(), 13);
    ASSERT_EQ(orders.liveCount(), 2u) << "the first session's replay ends with no earlier row";
    // The server restarted: it lists o2 only. Handled before the session's record, which
    // arrived first: they wait for it, the end of the replay too.
    run(std::make_shared<Disconnect>(), 100);
    run(std::make_shared<Connect>(), 200);
    run(report("o2", kDemoAccount, NEW), 202);
    run(std::make_shared<SnapshotNews>(), 210);
    EXPECT_TRUE(orders.workingReview("o1").empty()) << "nothing is judged before the record";
    run(recordOf("demo", kDemoAccount), 201);
    EXPECT_EQ(orders.workingReview("o1"), OrdersModel::kUnreportedReview);
    EXPECT_TRUE(orders.workingReview("o2").empty());
    EXPECT_TRUE(orders.workingReview("o3").empty()) << "a final row is not working anyway";
    EXPECT_EQ(orders.liveCount(), 1u);
    // An earlier session's marker handled late judges nothing again; a report of the row in
    // this session clears the mark.
    run(std::make_shared<SnapshotNews>(), 50);
    EXPECT_EQ(orders.liveCount(), 1u);
    run(report("o1", kDemoAccount, NEW), 220);
    EXPECT_TRUE(orders.workingReview("o1").empty());
    EXPECT_EQ(orders.liveCount(), 2u);
}

// Two sessions side by side, each with its own models and link: what each link reads is
// admitted against its own user's record only. Reports come before the records, one link drops
// and comes back while the other goes on, and each link carries a report of the other user's
// account: nothing of a user's own is dropped, nothing of the other's is shown, and the
// terminal's current session is left as it was.
TEST_F(SessionOrdersTest, TwoSessionsSideBySideAdmitOnlyTheirOwnUsersReports) {
    SessionState demo;
    SessionState trader;
    const SessionModels a = demo.models();
    const SessionModels b = trader.models();
    constexpr std::uint64_t kDemoLink = 1;
    constexpr std::uint64_t kTraderLink = 2;
    const auto to = [&](const SessionModels& s, const MessagePtr& m, std::uint64_t seq) {
        ClientActor::dispatch(DecodedMessage{seq, m}, s, s.orders == a.orders ? kDemoLink : kTraderLink);
        for (int i = 0; i < 3 || demo.orders().queuedSteps() + trader.orders().queuedSteps() > 0; ++i)
            drain();
    };
    const auto order = [](const Order& o) { return std::make_shared<Order>(o); };
    a.beginSessionOf("demo");
    b.beginSessionOf("trader");
    to(a, std::make_shared<Connect>(), 1);
    to(b, std::make_shared<Connect>(), 2);
    // The replays, handled before the records that arrived ahead of them.
    to(b, order(report("t1", kTraderAccount, NEW)), 5);
    to(a, order(report("d1", kDemoAccount, NEW)), 6);
    to(a, order(report("x1", kTraderAccount, NEW)), 7);
    to(b, snapshotOf("CANASTA", {report("t2", kTraderAccount, NEW), report("x2", kDemoAccount, NEW)}), 8);
    EXPECT_TRUE(workingIds(demo.orders()).empty());
    EXPECT_TRUE(workingIds(trader.orders()).empty());
    to(a, recordOf("demo", kDemoAccount), 3);
    EXPECT_EQ(workingIds(demo.orders()), std::set<std::string>{"d1"});
    EXPECT_TRUE(workingIds(trader.orders()).empty()) << "trader's reports wait for trader's record";
    to(b, recordOf("trader", kTraderAccount, true), 4);
    EXPECT_EQ(workingIds(trader.orders()), (std::set<std::string>{"t1", "t2"}));
    // Demo's link drops and comes back; trader's goes on and is admitted at once meanwhile.
    to(a, std::make_shared<Disconnect>(), 10);
    to(b, order(report("t1", kTraderAccount, PARTIALLY_FILLED, 10, "T1")), 11);
    to(a, std::make_shared<Connect>(), 12);
    to(a, order(report("d2", kDemoAccount, NEW)), 14);
    EXPECT_EQ(trader.orders().workingOrder("t1").value_or(Order{}).ordstatus(), PARTIALLY_FILLED);
    EXPECT_EQ(workingIds(demo.orders()), std::set<std::string>{"d1"}) << "d2 waits for the new session's record";
    to(a, recordOf("demo", kDemoAccount), 13);
    to(a, order(report("d1", kDemoAccount, FILLED, 100, "D1")), 15);

    EXPECT_EQ(workingIds(demo.orders()), (std::set<std::string>{"d1", "d2"}));
    EXPECT_EQ(workingIds(trader.orders()), (std::set<std::string>{"t1", "t2"}));
    ASSERT_EQ(demo.orders().executedOrders().size(), 1u);
    EXPECT_EQ(demo.orders().executedOrders()[0].order.execid(), "D1");
    ASSERT_EQ(trader.orders().executedOrders().size(), 1u);
    EXPECT_EQ(trader.orders().executedOrders()[0].order.execid(), "T1");
    EXPECT_EQ(demo.orders().refusedReports(), 1u) << "only x1, trader's";
    EXPECT_EQ(trader.orders().refusedReports(), 1u) << "only x2, demo's";
    EXPECT_EQ(demo.orders().heldReports() + trader.orders().heldReports(), 0u);
    ASSERT_TRUE(trader.orders().basket("CANASTA"));
    EXPECT_EQ(trader.orders().basket("CANASTA")->orders.size(), 1u);
    EXPECT_TRUE(trader.user().isAdmin());
    EXPECT_FALSE(demo.user().isAdmin());
    // The terminal's own session heard none of it.
    EXPECT_FALSE(UserModel::instance().hasUser());
    EXPECT_FALSE(Repository::isAdmin.load());
    EXPECT_TRUE(OrdersModel::instance().workingOrders().empty());
    EXPECT_EQ(OrdersModel::instance().refusedReports(), 0u);
}

// Another login opens a link of its own while the previous user's record is still current (no
// drop, no stopped session), and its replay is handled before both its Connect and the login
// step: the reports wait for the record of their own link, through the real pools.
TEST_F(SessionOrdersTest, ALaterLinksReportsWaitForItsOwnRecordBeforeItsConnectAndLogin) {
    const struct {
        const char* what;
        const char* user;
        const char* account;
    } cases[] = {
        {"another user", "trader", kTraderAccount},
        {"the same user again", "demo", kDemoAccount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Repository::resetForTests();
        auto& orders = OrdersModel::instance();
        const auto send = [](const caf::actor& pool, const MessagePtr& m, std::uint64_t seq) {
            caf::anon_send(pool, DecodedMessage{seq, m});
        };
        auto first = ClientActor::createPool(Repository::actorSystem(), 1);
        Repository::beginSessionOf(QStringLiteral("demo"));
        send(first, std::make_shared<Connect>(), 100);
        send(first, recordOf("demo", kDemoAccount), 101);
        send(first, std::make_shared<Order>(report("d1", kDemoAccount, NEW)), 102);
        ASSERT_TRUE(waitFor([&] { return workingStatus("d1") == NEW; }));

        auto second = ClientActor::createPool(Repository::actorSystem(), 1);
        send(second, std::make_shared<Order>(report("n1", c.account, NEW)), 302);
        send(second, snapshotOf("CANASTA", {report("n2", c.account, PARTIALLY_FILLED, 10, "X2")}), 303);
        ASSERT_TRUE(waitFor([&] { return orders.heldReports() == 2; }));
        EXPECT_EQ(workingStatus("n1"), std::nullopt);
        EXPECT_EQ(orders.refusedReports(), 0u) << "nothing was checked against the earlier record";

        send(second, std::make_shared<Connect>(), 300);
        Repository::beginSessionOf(QString::fromUtf8(c.user));
        send(second, recordOf(c.user, c.account), 301);
        EXPECT_TRUE(waitFor([&] { return workingStatus("n1") == NEW && workingStatus("n2") == PARTIALLY_FILLED; }));
        EXPECT_EQ(executedIds(), std::set<std::string>{"X2"});
        EXPECT_EQ(orders.refusedReports(), 0u);
        EXPECT_EQ(orders.heldReports(), 0u);
        EXPECT_EQ(workingStatus("d1").has_value(), std::string(c.user) == "demo")
            << "the previous user's orders are forgotten, the same user's kept";
        // The earlier link's record handed in late does not take this one's place: a report
        // after it is still judged by this session's user.
        send(first, recordOf("demo", kDemoAccount), 400);
        send(first, std::make_shared<Order>(report("late", kDemoAccount, NEW)), 401);
        const bool switched = std::string(c.user) != "demo";
        ASSERT_TRUE(waitFor([&] { return switched ? orders.refusedReports() == 1 : workingStatus("late") == NEW; }));
        EXPECT_EQ(workingStatus("late").has_value(), !switched);
        ASSERT_TRUE(UserModel::instance().user());
        EXPECT_EQ(UserModel::instance().user()->username(), c.user);
        ClientActor::stopPool(first);
        ClientActor::stopPool(second);
    }
}

}  // namespace

namespace {

// An account taken from the user's record does not take the user's orders on it out of sight:
// the row listed stays, marked, and takes its later reports; a report the broker names as the
// user's is listed and marked; another desk's stays out. The account is told once.
TEST_F(SessionOrdersTest, OrdersOnAnAccountTheRecordNoLongerListsStayTheUsers) {
    auto& orders = OrdersModel::instance();
    std::vector<std::vector<std::string>> told;
    QObject context;
    QObject::connect(&orders, &OrdersModel::accountsNoLongerHeld, &context,
                     [&](const std::vector<std::string>& accounts) { told.push_back(accounts); });
    const auto both = std::make_shared<User>(static_cast<const User&>(*recordOf("demo", kDemoAccount)));
    both->add_account(kTraderAccount);
    run(both, 1);
    run(report("listed", kTraderAccount, NEW), 2);
    EXPECT_TRUE(orders.workingReview("listed").empty());
    EXPECT_TRUE(told.empty());

    // The administrator took kTraderAccount from demo: the next record no longer lists it.
    run(recordOf("demo", kDemoAccount), 3);
    EXPECT_EQ(orders.workingReview("listed"), OrdersModel::kNotHeldReview);
    EXPECT_EQ(orders.liveCount(), 1u) << "it still works: \"Trabajando\" counts it";
    EXPECT_EQ(told, std::vector<std::vector<std::string>>{{kTraderAccount}});
    run(report("listed", kTraderAccount, CANCELED), 4);
    EXPECT_EQ(workingStatus("listed"), CANCELED) << "the cancel's report reaches the row";

    const struct {
        const char* what;
        const char* owner;  // the report's operator
        bool listed;
    } cases[] = {
        {"names the user", "demo", true},
        {"names the user in capitals", "DEMO", true},
        {"names no one", "", false},
        {"names another user", "trader", false},
    };
    std::size_t refused = orders.refusedReports();
    std::uint64_t seq = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = report(std::string("new-") + c.what, kTraderAccount, NEW);
        o.set_operator_(c.owner);
        run(o, ++seq);
        EXPECT_EQ(workingStatus(o.id()).has_value(), c.listed);
        if (c.listed)
            EXPECT_EQ(orders.workingReview(o.id()), OrdersModel::kNotHeldReview);
        else
            EXPECT_EQ(orders.refusedReports(), ++refused);
    }
    EXPECT_EQ(orders.accountsNotHeld(), std::vector<std::string>{kTraderAccount});
    EXPECT_EQ(told.size(), 1u) << "told once";

    // The account given back: the marks go.
    run(both, 30);
    EXPECT_TRUE(orders.workingReview("new-names the user").empty());
    EXPECT_TRUE(orders.accountsNotHeld().empty());
}

}  // namespace
// "Pánico" or "Exec All" cut by a dropped link before every request was answered: once the new
// session's replay has ended, the user is told once what the road left (orders still working,
// orders the broker never got); a road answered in full before the drop says nothing.
TEST_F(SessionOrdersTest, ARoadCutByADropSaysWhatTheReplayShowsItLeft) {
    struct Case {
        const char* name;
        InterruptedRoads::Road road;
        std::vector<Order> beforeDrop;  // answers of the old session
        std::vector<Order> replay;      // the new session's replay
        std::vector<QString> told;
    };
    const std::vector<Case> cases{
        {"panic, one answered, one cancelled in the replay, one still working",
         InterruptedRoads::Road::Panic,
         {report("p1", kDemoAccount, CANCELED)},
         {report("p2", kDemoAccount, CANCELED), report("p3", kDemoAccount, NEW), report("p1", kDemoAccount, CANCELED)},
         {QStringLiteral("Pánico: 1 orden sigue trabajando")}},
        {"panic, none answered, two still working",
         InterruptedRoads::Road::Panic,
         {},
         {report("p1", kDemoAccount, NEW), report("p2", kDemoAccount, PARTIALLY_FILLED, 10, "E2"),
          report("p3", kDemoAccount, CANCELED)},
         {QStringLiteral("Pánico: 2 órdenes siguen trabajando")}},
        {"panic answered in full before the drop",
         InterruptedRoads::Road::Panic,
         {report("p1", kDemoAccount, CANCELED), report("p2", kDemoAccount, FILLED, 100, "F2"),
          report("p3", kDemoAccount, CANCELED)},
         {report("p1", kDemoAccount, CANCELED)},
         {}},
        {"cxl all, one still working",
         InterruptedRoads::Road::CancelAll,
         {report("p1", kDemoAccount, CANCELED)},
         {report("p2", kDemoAccount, CANCELED), report("p3", kDemoAccount, NEW)},
         {QStringLiteral("Cxl All: 1 orden sigue trabajando")}},
        {"exec all, one order never reached the broker",
         InterruptedRoads::Road::ExecAll,
         {report("p1", kDemoAccount, NEW)},
         {report("p1", kDemoAccount, NEW), report("p2", kDemoAccount, NEW)},
         {QStringLiteral("Exec All: 1 orden no llegó al servidor")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Repository::resetForTests();
        auto& orders = OrdersModel::instance();
        InterruptedRoads roads(orders);
        std::vector<QString> told;
        QObject::connect(&roads, &InterruptedRoads::told, [&](const QString& text) { told.push_back(text); });
        std::uint64_t seq = 1;
        Repository::beginSessionOf(QStringLiteral("demo"));
        run(std::make_shared<Connect>(), seq++);
        run(recordOf("demo", kDemoAccount), seq++);
        if (c.road != InterruptedRoads::Road::ExecAll)
            for (const char* id : {"p1", "p2", "p3"})
                run(report(id, kDemoAccount, NEW), seq++);
        run(std::make_shared<SnapshotNews>(), seq++);

        roads.sent(c.road, {"p1", "p2", "p3"});
        if (c.road == InterruptedRoads::Road::ExecAll)
            roads.sent(c.road, {});  // a road the link took nothing of is not followed
        for (const auto& o : c.beforeDrop)
            run(o, seq++);
        run(std::make_shared<Disconnect>(), seq++);
        EXPECT_TRUE(told.empty()) << "nothing is said before the replay";
        run(std::make_shared<Connect>(), seq++);
        run(recordOf("demo", kDemoAccount), seq++);
        for (const auto& o : c.replay)
            run(o, seq++);
        EXPECT_TRUE(told.empty()) << "nothing is said before the replay's end";
        run(std::make_shared<SnapshotNews>(), seq++);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(roads.waiting(), 0u);
        // Said once: a later session's replay says nothing again.
        run(std::make_shared<Disconnect>(), seq++);
        run(std::make_shared<Connect>(), seq++);
        run(recordOf("demo", kDemoAccount), seq++);
        run(std::make_shared<SnapshotNews>(), seq++);
        EXPECT_EQ(told, c.told);
        if (!c.told.empty()) {
            EXPECT_TRUE(Notifier::INSTANCE().recentMessages().contains(c.told.front()));
        }
    }
}

// What the terminal knows of the orders, as the gate reads it, through the session's own
// messages: known once a session's replay has ended; not from a drop, or a new session's
// Connect with no drop told (the link came back at once: from its close), until that session's
// own replay has ended (an earlier session's marker handled late changes nothing); not while the order service
// is announced down, replays or not. The gate and the desk follow it: a replace asked before a
// drop and answered during the new session's replay sends nothing and says why; answered after
// a replay that shows another session's replace, it is compared with that.
TEST_F(SessionOrdersTest, TheGateWaitsForTheSessionsOwnReplayAndTheOrderService) {
    auto& orders = OrdersModel::instance();
    using K = OrdersKnowledge;
    int told = 0;
    QObject listening;
    QObject::connect(&orders, &OrdersModel::ordersKnowledgeChanged, &listening, [&] { ++told; });
    OrderCancelRequest cancel;
    cancel.set_id("o1");
    const auto gateSays = [&] { return Repository::gate().check(cancel).toStdString(); };

    EXPECT_EQ(orders.ordersKnowledge(), K::Known) << "before any session nothing was listed";
    Repository::beginSessionOf(QStringLiteral("demo"));
    run(std::make_shared<Connect>(), 1);
    run(recordOf("demo", kDemoAccount), 2);
    Order o1 = report("o1", kDemoAccount, NEW);
    o1.set_orderqty(1500);
    o1.set_price(6000);
    run(o1, 3);
    EXPECT_EQ(orders.ordersKnowledge(), K::Replaying) << "the first session's replay is not in";
    EXPECT_EQ(gateSays(), OutGate::kReplaying);
    run(std::make_shared<SnapshotNews>(), 4);
    EXPECT_EQ(orders.ordersKnowledge(), K::Known);
    journal.sent->clear();
    EXPECT_EQ(gateSays(), "");
    EXPECT_EQ(Repository::orderDesk().cancel(o1).outcome, Sending::Sent);
    EXPECT_EQ(journal.sent->of<OrderCancelRequest>().size(), 1u);

    // A drop: at once, before the UI thread files anything of it.
    orders.applyLinkDropped();
    EXPECT_EQ(orders.ordersKnowledge(), K::Replaying);
    run(std::make_shared<Disconnect>(), 10);
    run(std::make_shared<Connect>(), 20);
    run(recordOf("demo", kDemoAccount), 21);
    run(std::make_shared<SnapshotNews>(), 5);  // the earlier session's, handled late
    EXPECT_EQ(orders.ordersKnowledge(), K::Replaying);
    run(std::make_shared<SnapshotNews>(), 22);
    EXPECT_EQ(orders.ordersKnowledge(), K::Known);

    // The link back at once, no drop told: from the close, before the new link's Connect is
    // handled, nothing acts on the orders; the closed link's own marker handled late changes
    // nothing; the server's Connect opens a session all the same.
    orders.applyLinkLost(23);
    EXPECT_EQ(orders.ordersKnowledge(), K::Replaying) << "the new link's Connect is not in yet";
    EXPECT_EQ(gateSays(), OutGate::kReplaying);
    run(std::make_shared<SnapshotNews>(), 23);
    EXPECT_EQ(orders.ordersKnowledge(), K::Replaying);
    run(std::make_shared<Connect>(), 30);
    EXPECT_EQ(orders.ordersKnowledge(), K::Replaying);
    run(recordOf("demo", kDemoAccount), 31);
    run(std::make_shared<SnapshotNews>(), 32);
    EXPECT_EQ(orders.ordersKnowledge(), K::Known);

    // The order service announced down (told from any thread, read at once), then up again.
    told = 0;
    orders.applyOrderServiceUp(false);
    EXPECT_EQ(orders.ordersKnowledge(), K::ServiceDown);
    EXPECT_EQ(gateSays(), OutGate::kServiceDown);
    EXPECT_EQ(Repository::gate().sendRefusal(OutGate::Acts::NewOrder).toStdString(), OutGate::kServiceDownNew);
    run(std::make_shared<Disconnect>(), 40);
    run(std::make_shared<Connect>(), 41);
    run(recordOf("demo", kDemoAccount), 42);
    run(std::make_shared<SnapshotNews>(), 43);
    EXPECT_EQ(orders.ordersKnowledge(), K::ServiceDown) << "a replay does not bring the service back";
    orders.applyOrderServiceUp(true);
    EXPECT_EQ(orders.ordersKnowledge(), K::Known);
    drain();
    EXPECT_GE(told, 2);

    // A replace asked on a live link, answered during the next session's replay.
    OrderDesk& desk = Repository::orderDesk();
    ReplaceForm bar;
    bar.quantity = QStringLiteral("1.500");
    bar.price = QStringLiteral("6.001");
    std::uint64_t seq = 50;
    journal.sent->clear();
    const auto dropAndReplay = [&](const std::vector<Order>& replay, bool ends) {
        run(std::make_shared<Disconnect>(), seq++);
        run(std::make_shared<Connect>(), seq++);
        run(recordOf("demo", kDemoAccount), seq++);
        for (const auto& o : replay)
            run(o, seq++);
        if (ends)
            run(std::make_shared<SnapshotNews>(), seq++);
    };
    const auto duringReplay = desk.replace(o1, bar, [&](const Outgoing&) {
        dropAndReplay({o1}, false);
        return true;
    });
    EXPECT_EQ(duringReplay.error.toStdString(), OutGate::kReplaying);
    EXPECT_TRUE(journal.sent->of<OrderReplaceRequest>().empty());
    run(std::make_shared<SnapshotNews>(), seq++);
    // Another session replaced it to 10 during the drop: the replay shows it, the answer sees it.
    Order replaced = o1;
    replaced.set_orderqty(10);
    replaced.set_ordstatus(REPLACED);
    const auto afterReplay = desk.replace(o1, bar, [&](const Outgoing&) {
        dropAndReplay({replaced}, true);
        return true;
    });
    EXPECT_TRUE(
        afterReplay.error.startsWith(QStringLiteral("La orden cambió mientras se preguntaba (Cantidad: 1.500 → 10)")))
        << afterReplay.error.toStdString();
    EXPECT_TRUE(journal.sent->of<OrderReplaceRequest>().empty());
    // The replayed order as it stands goes.
    const auto asItStands = desk.replace(*orders.workingOrder("o1"), bar, [](const Outgoing&) { return true; });
    EXPECT_EQ(asItStands.outcome, Sending::Sent) << asItStands.error.toStdString();
    EXPECT_EQ(journal.sent->of<OrderReplaceRequest>().size(), 1u);
}

// A road cut by a drop, then another user logs in on the terminal: the new user's replay says
// nothing of what the previous user sent.
TEST_F(SessionOrdersTest, ARoadOfThePreviousUserSaysNothingToTheNext) {
    Repository::resetForTests();
    auto& orders = OrdersModel::instance();
    InterruptedRoads roads(orders);
    std::vector<QString> told;
    QObject::connect(&roads, &InterruptedRoads::told, [&](const QString& text) { told.push_back(text); });
    std::uint64_t seq = 1;
    Repository::beginSessionOf(QStringLiteral("demo"));
    run(std::make_shared<Connect>(), seq++);
    run(recordOf("demo", kDemoAccount), seq++);
    run(std::make_shared<SnapshotNews>(), seq++);
    roads.sent(InterruptedRoads::Road::ExecAll, {"p1", "p2"});
    run(std::make_shared<Disconnect>(), seq++);

    Repository::beginSessionOf(QStringLiteral("otro"));
    run(std::make_shared<Connect>(), seq++);
    run(recordOf("otro", "CTA777"), seq++);
    run(std::make_shared<SnapshotNews>(), seq++);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(roads.waiting(), 0u);
}
