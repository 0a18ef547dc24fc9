// The execution reports the orders model lists: only the user's. Numbers no order can have,
// accounts the user record does not list and reports under a listed order's id for another
// account are dropped; what comes before the record waits for it; a final report holds its row
// whatever order the reports are handled in, and a row keeps when its order was entered.
#include "ModelTestSupport.h"

#include "blotter/Repository.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/orders/OrdersTableModel.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using modeltest::drain;

namespace {

class ExecutionReportChecks : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        messages::User user;
        user.set_username("ana");
        user.add_account("CTA201");
        user.add_marginaccount("CTA209");
        UserModel::instance().setUser(user);
    }
    void TearDown() override {
        drain();
        Repository::resetForTests();
    }
    static messages::Order report(const std::string& id, messages::OrderStatus status = messages::NEW,
                                  const std::string& account = "CTA201") {
        messages::Order o;
        o.set_id(id);
        o.set_account(account);
        o.set_ordstatus(status);
        o.set_exectype(status == messages::FILLED ? messages::EXEC_TRADE : messages::EXEC_NEW);
        o.set_execid(id + "-" + std::to_string(status));
        o.set_orderqty(100);
        o.set_price(1000);
        o.set_leaves(100);
        return o;
    }
    static bool listed(const std::string& id) { return OrdersModel::instance().workingOrder(id).has_value(); }
};

TEST_F(ExecutionReportChecks, ReportsWithNumbersNoOrderCanHaveAreDropped) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::function<void(messages::Order&)> spoil;
    };
    const std::vector<Case> cases{
        {"negative quantity and price", [](auto& o) { o.set_orderqty(-100), o.set_price(-5); }},
        {"NaN quantity", [&](auto& o) { o.set_orderqty(nan); }},
        {"infinite price", [&](auto& o) { o.set_price(inf); }},
        {"309-digit quantity", [](auto& o) { o.set_orderqty(1e308); }},
        {"NaN last price", [&](auto& o) { o.set_lastpx(nan); }},
        {"negative executed quantity", [](auto& o) { o.set_cumqty(-1); }},
        {"negative pending quantity", [](auto& o) { o.set_leaves(-1); }},
        {"minus infinite average price", [&](auto& o) { o.set_avgprice(-inf); }},
        {"infinite spread", [&](auto& o) { o.set_spread(inf); }},
        {"absurd limit", [](auto& o) { o.set_limit(-1e300); }},
    };
    auto& orders = OrdersModel::instance();
    std::uint64_t seq = 0;
    for (const auto& c : cases) {
        auto bad = report(std::string("BAD-") + c.what, messages::FILLED);
        c.spoil(bad);
        orders.applyOrder(bad, ++seq);
    }
    // A sound report's offsets may be below zero.
    auto sound = report("SOUND", messages::FILLED);
    sound.set_spread(-0.5);
    orders.applyOrder(sound, ++seq);
    drain();
    drain();  // the executed rows' step, posted by the report's
    EXPECT_EQ(orders.refusedReports(), cases.size());
    for (const auto& c : cases)
        EXPECT_FALSE(listed(std::string("BAD-") + c.what)) << c.what;
    ASSERT_EQ(orders.workingOrders().size(), 1u);
    EXPECT_TRUE(listed("SOUND"));
    // The dropped trades reach no executed row either.
    ASSERT_EQ(orders.executedOrders().size(), 1u);
    EXPECT_EQ(orders.executedOrders()[0].order.id(), "SOUND");

    // A spoiled later report of a listed order leaves its row as it was.
    auto later = report("SOUND", messages::CANCELED);
    later.set_leaves(nan);
    orders.applyOrder(later, ++seq);
    drain();
    EXPECT_EQ(orders.workingOrder("SOUND")->ordstatus(), messages::FILLED);
}

TEST_F(ExecutionReportChecks, AnOrderNeverSeenOnAnotherAccountIsDropped) {
    auto& orders = OrdersModel::instance();
    orders.applyOrder(report("FOREIGN", messages::NEW, "CTA104"), 1);
    orders.applyOrder(report("OWN", messages::NEW, "CTA201"), 2);
    orders.applyOrder(report("MARGIN", messages::NEW, "CTA209"), 3);
    messages::Basket basket;
    basket.set_basketid("C1");
    *basket.add_orders() = report("IN-BASKET", messages::NEW, "CTA201");
    *basket.add_orders() = report("FOREIGN-IN-BASKET", messages::NEW, "CTA104");
    orders.applyBasket(basket, 4);
    drain();
    EXPECT_FALSE(listed("FOREIGN"));
    EXPECT_FALSE(orders.orderMap("FOREIGN").has_value());
    EXPECT_TRUE(listed("OWN"));
    EXPECT_TRUE(listed("MARGIN"));
    const auto kept = orders.basket("C1");
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->orders.size(), 1u);
    EXPECT_EQ(kept->orders[0].order.id(), "IN-BASKET");
    EXPECT_EQ(orders.refusedReports(), 2u);
}

// A listed order of the user's, on CTA201, entered at one time; then one more report under its
// id. Only the order's own reports change its row, and none changes when it was entered.
TEST_F(ExecutionReportChecks, OnlyTheOrdersOwnReportsChangeItsRowAndNoneItsEntryTime) {
    const struct {
        const char* what;
        messages::OrderStatus status;
        const char* account;
        bool handledFirst;  // the later report is handled before the order's first
        messages::OrderStatus shown;
        std::size_t executions;
        std::size_t refused;
    } cases[] = {
        {"a cancel on an account not the user's", messages::CANCELED, "CTA104", false, messages::NEW, 0, 1},
        {"a cancel on another account of the user's", messages::CANCELED, "CTA209", false, messages::NEW, 0, 1},
        {"a fill on an account not the user's", messages::FILLED, "CTA104", false, messages::NEW, 0, 1},
        {"a fill on another account of the user's", messages::FILLED, "CTA209", false, messages::NEW, 0, 1},
        {"a foreign fill handled first", messages::FILLED, "CTA104", true, messages::NEW, 0, 1},
        {"the order's own cancel", messages::CANCELED, "CTA201", false, messages::CANCELED, 0, 0},
        {"the order's own cancel handled first", messages::CANCELED, "CTA201", true, messages::CANCELED, 0, 0},
        {"the order's own fill", messages::FILLED, "CTA201", false, messages::FILLED, 1, 0},
    };
    auto& orders = OrdersModel::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orders.resetForTests();
        std::vector<messages::Order> signalled;
        QObject context;
        QObject::connect(&orders, &OrdersModel::workingOrderApplied, &context,
                         [&](const messages::Order& o) { signalled.push_back(o); });
        auto first = report("A", messages::NEW, "CTA201");
        first.mutable_time()->set_seconds(1760000000);
        auto later = report("A", c.status, c.account);
        later.mutable_time()->set_seconds(1760000600);
        if (c.status == messages::CANCELED)
            later.set_exectype(messages::EXEC_CANCELED);
        if (c.handledFirst) {
            orders.applyOrder(later, 2);
            orders.applyOrder(first, 1);
        } else {
            orders.applyOrder(first, 1);
            orders.applyOrder(later, 2);
        }
        drain();
        drain();  // the executed rows' step
        const auto row = orders.workingOrder("A");
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->ordstatus(), c.shown);
        EXPECT_EQ(row->account(), "CTA201");
        EXPECT_EQ(row->time().seconds(), 1760000000) << "the entry time is the first report's";
        ASSERT_FALSE(signalled.empty());
        EXPECT_EQ(signalled.back().time().seconds(), 1760000000) << "as the tables are told";
        EXPECT_EQ(orders.workingOrders().size(), 1u);
        EXPECT_EQ(orders.executedOrders().size(), c.executions);
        for (const auto& e : orders.executedOrders())
            EXPECT_EQ(e.order.account(), "CTA201");
        EXPECT_EQ(orders.refusedReports(), c.refused);
    }
}

// Before the user record nothing tells the user's reports from another desk's: they change no
// row and wait; the record lists the user's in their arrival order and drops the rest. A basket
// snapshot waits the same way. What does not fit the wait is dropped and counted.
TEST_F(ExecutionReportChecks, ReportsBeforeTheUserRecordWaitForIt) {
    Repository::resetForTests();  // no record
    auto& orders = OrdersModel::instance();
    orders.applyOrder(report("OWN-2", messages::NEW, "CTA201"), 3);
    orders.applyOrder(report("FOREIGN", messages::NEW, "CTA104"), 2);
    orders.applyOrder(report("OWN-1", messages::NEW, "CTA209"), 1);
    auto fill = report("FOREIGN-FILL", messages::FILLED, "CTA104");
    orders.applyOrder(fill, 4);
    messages::Basket basket;
    basket.set_basketid("C1");
    *basket.add_orders() = report("IN-BASKET", messages::NEW, "CTA201");
    *basket.add_orders() = report("FOREIGN-IN-BASKET", messages::NEW, "CTA104");
    orders.applyBasket(basket, 5);
    drain();
    drain();
    EXPECT_TRUE(orders.workingOrders().empty());
    EXPECT_TRUE(orders.executedOrders().empty());
    EXPECT_FALSE(orders.basket("C1").has_value());
    EXPECT_EQ(orders.heldReports(), 5u);
    EXPECT_EQ(orders.refusedReports(), 0u);

    messages::User user;
    user.set_username("ana");
    user.add_account("CTA201");
    user.add_marginaccount("CTA209");
    UserModel::instance().applyUser(user, 6);
    drain();
    drain();
    EXPECT_EQ(orders.heldReports(), 0u);
    std::vector<std::string> ids;
    for (const auto& row : orders.workingOrders())
        ids.push_back(row.order.id());
    // The basket's order the broker works is a working row too.
    EXPECT_EQ(ids, (std::vector<std::string>{"OWN-1", "OWN-2", "IN-BASKET"}));
    EXPECT_TRUE(orders.executedOrders().empty());
    const auto kept = orders.basket("C1");
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->orders.size(), 1u);
    EXPECT_EQ(kept->orders[0].order.id(), "IN-BASKET");
    EXPECT_EQ(orders.refusedReports(), 3u);

    // The wait is bounded: what comes beyond it is dropped, counted, and changes no row.
    Repository::resetForTests();
    const std::size_t beyond = 3;
    for (std::size_t i = 0; i < OrdersModel::kMaxHeldReports + beyond; ++i)
        orders.applyOrder(report("W-" + std::to_string(i)), i + 1);
    drain();
    EXPECT_EQ(orders.heldReports(), OrdersModel::kMaxHeldReports);
    EXPECT_EQ(orders.refusedReports(), beyond);
    EXPECT_TRUE(orders.workingOrders().empty());
    UserModel::instance().setUser(user);
    EXPECT_EQ(orders.workingOrders().size(), OrdersModel::kMaxHeldReports);
    EXPECT_EQ(orders.workingOrders().front().order.id(), "W-0");
}

// NEW, FILLED, NEW again and a late CANCELED, handled in every order: the row ends FILLED (the
// earliest final report), as it does when they are handled in arrival order.
TEST_F(ExecutionReportChecks, TheEarliestFinalReportHoldsTheRowInAnyHandlingOrder) {
    const std::vector<std::pair<std::uint64_t, messages::OrderStatus>> arrivals{
        {1, messages::NEW}, {2, messages::FILLED}, {3, messages::NEW}, {4, messages::CANCELED}};
    std::vector<int> handling{0, 1, 2, 3};
    do {
        OrdersModel::instance().resetForTests();
        for (const int i : handling)
            OrdersModel::instance().applyWorkingOrder(report("O", arrivals[i].second), arrivals[i].first);
        const auto shown = OrdersModel::instance().workingOrder("O");
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->ordstatus(), messages::FILLED) << handling[0] << handling[1] << handling[2] << handling[3];
    } while (std::next_permutation(handling.begin(), handling.end()));
}

// Reports the server should not have sent, each after the order's first report (NEW, nothing
// executed): one without an id changes no row; one that executes more than ordered, executes
// less than the row showed before, or carries a status the protocol does not declare is listed
// but marked: a log line, and the row's status reads "(revisar)" with the reason in its tip,
// in a table opened afterwards and in one that is open as the report comes.
TEST_F(ExecutionReportChecks, ReportsThatCannotBeTrueAreMarkedAndOneWithoutIdChangesNoRow) {
    using Change = std::function<void(messages::Order&)>;
    const auto executed = [](double qty) {
        return [qty](messages::Order& o) {
            o.set_ordstatus(messages::PARTIALLY_FILLED);
            o.set_cumqty(qty);
            o.set_leaves(std::max(0.0, o.orderqty() - qty));
        };
    };
    const struct {
        const char* what;
        std::vector<Change> later;  // each a report after the first, in arrival order
        const char* review;         // in the reason; empty: the row is plain truth
    } cases[] = {
        {"500 executed of 100", {executed(500)}, "ejecutado 500 de 100"},
        {"the executed quantity goes back from 60 to 30", {executed(60), executed(30)}, "ejecutado 30 después de 60"},
        {"back from 60 to 30, then 40", {executed(60), executed(30), executed(40)}, "ejecutado 40 después de 60"},
        {"status 77",
         {[](auto& o) { o.set_ordstatus(static_cast<messages::OrderStatus>(77)); }},
         "estado 77 no declarado"},
        {"60, then all 100: sound", {executed(60), executed(100)}, ""},
        {"60, then canceled with the 60 executed",
         {executed(60),
          [](auto& o) {
              o.set_ordstatus(messages::CANCELED);
              o.set_cumqty(60);
          }},
         ""},
    };
    auto& orders = OrdersModel::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orders.resetForTests();
        OrdersTableModel open;  // a table open as the reports come, fed as the screens feed it
        QObject context;
        QObject::connect(&orders, &OrdersModel::workingOrderApplied, &context,
                         [&](const messages::Order& o) { open.upsert(o, orders.workingReview(o.id())); });
        std::uint64_t seq = 0;
        orders.applyOrder(report("A"), ++seq);
        for (const auto& change : c.later) {
            auto r = report("A");
            r.set_execid("A-" + std::to_string(seq));
            change(r);
            orders.applyOrder(r, ++seq);
        }
        drain();
        drain();
        const auto shown = orders.workingOrder("A");
        ASSERT_TRUE(shown.has_value()) << "listed all the same";
        const std::string review = orders.workingReview("A");
        OrdersTableModel later;  // a table opened afterwards
        const auto rows = orders.workingOrders();
        later.setOrders({rows[0].order}, {rows[0].review});
        ASSERT_EQ(open.rowCount(), 1);
        for (const auto* table : {&open, &later}) {
            const auto status = table->index(0, OrdersTableModel::Status);
            const QString plain = OrdersTableModel::statusText(shown->ordstatus());
            const QString tip = status.data(Qt::ToolTipRole).toString();
            if (*c.review == 0) {
                EXPECT_TRUE(review.empty()) << review;
                EXPECT_EQ(status.data().toString(), plain);
                EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
            } else {
                EXPECT_NE(review.find(c.review), std::string::npos) << review;
                EXPECT_EQ(status.data().toString(), plain + " (revisar)");
                EXPECT_EQ(tip, Qt::convertFromPlainText(QStringLiteral("Revisar: ") + QString::fromStdString(review)));
            }
        }
    }

    // A table fed without the orders model's reasons (a basket's) still marks what its row's
    // own report shows.
    OrdersTableModel basketTable;
    auto over = report("OVER");
    over.set_cumqty(500);
    basketTable.upsert(over);
    EXPECT_TRUE(basketTable.index(0, OrdersTableModel::Status).data().toString().endsWith(" (revisar)"));

    // No id: no row is made or changed, and the report is counted as refused.
    orders.resetForTests();
    orders.applyOrder(report("A"), 1);
    drain();
    const auto before = orders.refusedReports();
    auto noId = report("", messages::CANCELED);
    noId.set_exectype(messages::EXEC_CANCELED);
    orders.applyOrder(noId, 2);
    messages::Basket basket;
    basket.set_basketid("C1");
    *basket.add_orders() = report("", messages::CANCELED);
    orders.applyBasket(basket, 3);
    drain();
    drain();
    ASSERT_EQ(orders.workingOrders().size(), 1u);
    EXPECT_EQ(orders.workingOrders()[0].order.id(), "A");
    EXPECT_EQ(orders.workingOrders()[0].order.ordstatus(), messages::NEW);
    EXPECT_FALSE(listed(""));
    const auto kept = orders.basket("C1");
    EXPECT_TRUE(!kept || kept->orders.empty());
    EXPECT_EQ(orders.refusedReports(), before + 2);
}

}  // namespace
