// A trader logs in against the in-process trading server, enters orders through the ticket and
// works them from the Ruteo tab: listed live, replaced one tick up, cancelled, and the rest
// cancelled at once with "Pánico".
#include "../principal/MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"

#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/OrdersTableModel.h"

#include "module/protocolbuff/generator/TimeGenerator.h"

#include <QtWidgets/QComboBox>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace messages;

class RuteoOnServer : public WithRecordedPopups<MainWindowLogin> {
protected:
    // One order typed into the ticket, confirmed and sent; its id.
    std::string send(LanzadorController* t, const QString& quantity, const QString& price) {
        typeInto(formChild<QLineEdit>(t, "quantity"), quantity);
        typeInto(formChild<QLineEdit>(t, "priceOrder"), price);
        formChild<QLineEdit>(t, "quantity")->setFocus();
        const auto before = server->receivedOf<NewOrderRequest>().size();
        Dialogs::queueAnswer({true, {}});
        QTest::mouseClick(formChild<QPushButton>(t, "routeOrder"), Qt::LeftButton);
        EXPECT_TRUE(TradingServer::waitUntil([&] { return server->receivedOf<NewOrderRequest>().size() == before + 1; },
                                             10000ms));
        const auto sent = server->receivedOf<NewOrderRequest>();
        return sent.size() > before ? sent.back().order().id() : std::string();
    }
    static std::optional<Order> row(ExecutionsController* table, const std::string& id) {
        for (const auto& o : table->rows()->orders())
            if (o.id() == id)
                return o;
        return std::nullopt;
    }
    static bool hasStatus(ExecutionsController* table, const std::string& id, OrderStatus status) {
        const auto o = row(table, id);
        return o && o->ordstatus() == status;
    }
    void click(ExecutionsController* table, const std::string& id) {
        QTableView* view = table->tableExecutionReports();
        const auto shown = table->shownOrders();
        const auto at = std::find_if(shown.begin(), shown.end(), [&](const Order& o) { return o.id() == id; });
        ASSERT_NE(at, shown.end()) << id;
        const QRect cell =
            view->visualRect(view->model()->index(static_cast<int>(at - shown.begin()), OrdersTableModel::Symbol));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

TEST_F(RuteoOnServer, OrdersAreWorkedFromTheRuteoTab) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    LanzadorController* t = main->lanzadorController();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return formChild<QComboBox>(t, "acAccount")->count() == 2 && !main->subscribeBook().empty(); }, 10000));
    RoutingController* r = main->routingViewController();
    ASSERT_NE(r, nullptr);
    for (auto* tabs : main->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(r))
                tabs->setCurrentIndex(i);
    ExecutionsController* working = r->workingOrderController();
    ExecutionsController* executed = r->executionsOrderController();

    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPEC"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
            return offers && offers->rowCount() > 0 && offers->entryAt(0)->getSymbol() == QStringLiteral("COPEC");
        },
        10000));
    auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
    const double bestOffer = offers->entryAt(0)->getPriceValue();
    choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("CTA201"));

    // Three resting buys well below the market and one that crosses.
    const auto low = static_cast<long long>(bestOffer * 0.8);
    std::vector<std::string> resting;
    for (int i = 0; i < 3; ++i)
        resting.push_back(send(t, QStringLiteral("100"), QString::number(low - i)));
    const std::string crossing = send(t, QStringLiteral("10"), QString::number(static_cast<long long>(bestOffer) + 1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return working->rows()->rowCount() == 4 && hasStatus(working, crossing, FILLED) &&
                   std::all_of(resting.begin(), resting.end(), [&](auto& id) { return hasStatus(working, id, NEW); });
        },
        10000));
    EXPECT_EQ(formChild<QTabWidget>(r, "tabRouting")->tabText(0), "Trabajando (4)");
    // The fill moves to "Ejecutadas".
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(executed, crossing).has_value(); }, 10000));
    EXPECT_EQ(executed->rows()->rowCount(), 1);
    EXPECT_EQ(row(executed, crossing)->exectype(), EXEC_TRADE);

    // The first resting order one tick up: "+" and "Modificar", confirmed.
    click(working, resting[0]);
    ASSERT_TRUE(formChild<QPushButton>(r, "tickMas")->isEnabled());
    EXPECT_EQ(formChild<QLineEdit>(r, "priceOrder2")->text().remove(QLatin1Char(',')).toLongLong(), low);
    QTest::mouseClick(formChild<QPushButton>(r, "tickMas"), Qt::LeftButton);
    const double raised = formChild<QLineEdit>(r, "priceOrder2")->text().toDouble();
    EXPECT_GT(raised, static_cast<double>(low));
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(formChild<QPushButton>(r, "replaceOrder"), Qt::LeftButton);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderReplaceRequest>().empty(); }, 10000ms));
    const auto replaces = server->receivedOf<OrderReplaceRequest>();
    ASSERT_EQ(replaces.size(), 1u);
    EXPECT_EQ(replaces[0].id(), resting[0]);
    EXPECT_EQ(replaces[0].price(), raised);
    EXPECT_EQ(replaces[0].quantity(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, resting[0], REPLACED); }, 10000));
    EXPECT_EQ(row(working, resting[0])->price(), raised);
    EXPECT_EQ(working->rows()->rowCount(), 4);

    // The second one cancelled: it leaves the live orders.
    choose(formChild<QComboBox>(r, "statusFilter"), QStringLiteral("LIVE"));
    click(working, resting[1]);
    QTest::mouseClick(formChild<QPushButton>(r, "cancelOrder"), Qt::LeftButton);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderCancelRequest>().empty(); }, 10000ms));
    ASSERT_EQ(server->receivedOf<OrderCancelRequest>().size(), 1u);
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>()[0].id(), resting[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, resting[1], CANCELED); }, 10000));
    std::set<std::string> live;
    for (const auto& o : working->shownOrders())
        live.insert(o.id());
    EXPECT_EQ(live, (std::set<std::string>{resting[0], resting[2]}));

    // "Pánico": one cancel for each shown live order, the replaced one included.
    QTest::mouseClick(formChild<QPushButton>(r, "StopAll"), Qt::LeftButton);
    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return server->receivedOf<OrderCancelRequest>().size() == 3; }, 10000ms));
    std::set<std::string> panicked;
    for (std::size_t i = 1; i < 3; ++i)
        panicked.insert(server->receivedOf<OrderCancelRequest>()[i].id());
    EXPECT_EQ(panicked, live);
    ASSERT_TRUE(QTest::qWaitFor([&] { return working->shownOrders().empty(); }, 10000));
    choose(formChild<QComboBox>(r, "statusFilter"), QStringLiteral("ALL_STATUS"));
    EXPECT_EQ(working->shownOrders().size(), 4u);
    for (const auto& p : popups->shown)
        EXPECT_NE(p.first, QStringLiteral("Error")) << p.second.toStdString();

    // For a person to look at: RUTEO_SCREENSHOT=prefix saves prefix-working.png and
    // prefix-executed.png with a few dozen more orders, in the day style with RUTEO_SCREENSHOT_DAY=1.
    if (const char* prefix = std::getenv("RUTEO_SCREENSHOT")) {
        const OrderStatus statuses[] = {NEW, PARTIALLY_FILLED, FILLED, CANCELED, REJECTED, REPLACED, PENDING_NEW};
        const Side sides[] = {BUY, SELL, SELL_SHORT};
        const char* symbols[] = {"COPEC", "SQM-B", "FALABELLA", "CHILE", "BSANTANDER", "CENCOSUD"};
        for (int i = 0; i < 36; ++i) {
            Order o;
            o.set_id("SHOT" + std::to_string(i));
            o.set_symbol(symbols[i % 6]);
            o.set_ordstatus(statuses[i % 7]);
            o.set_side(sides[i % 3]);
            o.set_account(i % 2 ? "CTA201" : "CTA202");
            o.set_ordtype(LIMIT);
            o.set_settltype(T2);
            o.set_orderqty(100 * (i + 1));
            o.set_price(1000 + 12.5 * i);
            o.set_cumqty(statuses[i % 7] == FILLED ? o.orderqty() : 0);
            o.set_leaves(o.orderqty() - o.cumqty());
            o.set_avgprice(o.cumqty() > 0 ? o.price() : 0);
            o.set_text(statuses[i % 7] == REJECTED ? "Saldo insuficiente" : "");
            o.set_exectype(statuses[i % 7] == FILLED ? EXEC_TRADE : EXEC_NEW);
            o.set_execid("SHOTE" + std::to_string(i));
            *o.mutable_time() = TimeGenerator::getTimeProto();
            o.mutable_time()->set_seconds(o.time().seconds() - 60 * i);
            OrdersModel::instance().applyOrder(o, 0);
        }
        QTest::qWait(100);
        if (const char* day = std::getenv("RUTEO_SCREENSHOT_DAY"); day && std::string(day) == "1")
            main->setDayMode();
        stage->showNormal();
        stage->resize(1600, 1000);
        for (auto [tab, name] : {std::pair{0, "working"}, std::pair{1, "executed"}}) {
            formChild<QTabWidget>(r, "tabRouting")->setCurrentIndex(tab);
            QTest::qWait(300);
            EXPECT_TRUE(stage->grab().save(QString::fromLocal8Bit(prefix) + "-" + name + ".png"));
        }
    }
}

}  // namespace

namespace {

// What a hostile or broken server sends as execution reports: the Ruteo tab lists none of the
// reports it cannot trust, and a filled order stays "CALZADA" after a later NEW.
TEST_F(RuteoOnServer, ReportsTheTerminalCannotTrustAreNotListed) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    LanzadorController* t = main->lanzadorController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return formChild<QComboBox>(t, "acAccount")->count() == 2; }, 10000));
    ExecutionsController* working = main->routingViewController()->workingOrderController();
    const auto report = [](const std::string& id, OrderStatus status, const std::string& account = "CTA201") {
        Order o;
        o.set_id(id);
        o.set_symbol("COPEC");
        o.set_account(account);
        o.set_ordstatus(status);
        o.set_exectype(status == FILLED ? EXEC_TRADE : EXEC_NEW);
        o.set_execid(id + "-" + std::to_string(status));
        o.set_side(BUY);
        o.set_orderqty(100);
        o.set_price(1000);
        o.set_cumqty(status == FILLED ? 100 : 0);
        o.set_leaves(status == FILLED ? 0 : 100);
        return o;
    };
    std::vector<Order> hostile{report("AJENA", NEW, "CTA104"), report("NEGATIVA", NEW), report("NAN", NEW),
                               report("INFINITA", NEW), report("ENORME", NEW)};
    hostile[1].set_orderqty(-100);
    hostile[1].set_price(-5);
    hostile[2].set_orderqty(std::nan(""));
    hostile[3].set_price(std::numeric_limits<double>::infinity());
    hostile[4].set_orderqty(1e308);
    for (const auto& o : hostile)
        server->sendMessage(o);
    server->sendMessage(report("PROPIA", NEW));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return OrdersModel::instance().refusedReports() == hostile.size() && row(working, "PROPIA"); }, 10000));
    for (const auto& o : hostile)
        EXPECT_FALSE(row(working, o.id())) << o.id();

    server->sendMessage(report("PROPIA", FILLED));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, "PROPIA", FILLED); }, 10000));
    server->sendMessage(report("PROPIA", NEW));
    server->sendMessage(report("SIGUIENTE", NEW));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(working, "SIGUIENTE").has_value(); }, 10000));
    const auto& rows = working->rows()->orders();
    const auto at = std::find_if(rows.begin(), rows.end(), [](const Order& o) { return o.id() == "PROPIA"; });
    ASSERT_NE(at, rows.end());
    EXPECT_EQ(OrdersTableModel::text(*at, OrdersTableModel::Status), QStringLiteral("CALZADA"));
    EXPECT_EQ(working->rows()->rowCount(), 2);
}

}  // namespace
