// A trader logs in against the in-process trading server, enters orders through the ticket and
// works them from the Ruteo tab: listed live, replaced one tick up, cancelled, and the rest
// cancelled at once with "Pánico".
#include "../principal/MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"

#include "blotter/desk/OrderDesk.h"
#include "blotter/desk/OutGate.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/shell/NotificationController.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketNumbers.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/orders/OrdersTableModel.h"

#include "tools/ServerSession.h"

#include "bktstrategy.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"

#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/tcp/InboundLimits.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace messages;

class RuteoOnServer : public WithRecordedPopups<MainWindowLogin> {
protected:
    ServerOptions options() const override {
        ServerOptions o = MainWindowLogin::options();
        o.users.emplace("operador", "operador1");  // a user without the advanced profile
        return o;
    }
    // One order typed into the ticket, confirmed and sent; its id.
    std::string send(LanzadorController* t, const QString& quantity, const QString& price) {
        typeInto(formChild<QLineEdit>(t, "quantity"), quantity);
        typeInto(formChild<QLineEdit>(t, "priceOrder"), price);
        formChild<QLineEdit>(t, "quantity")->setFocus();
        const auto before = server->receivedOf<NewOrderRequest>().size();
        Dialogs::queueAnswer({true, {}});
        EXPECT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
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
    // Logged in as "ana" with the Ruteo tab in front and the ticket on COPEC (XSGO) for
    // CTA201; the best offer the book shows.
    struct Desk {
        PrincipalController* main = nullptr;
        LanzadorController* ticket = nullptr;
        RoutingController* ruteo = nullptr;
        double bestOffer = 0;
    };
    // Logged in as "ana", the user's record and the first book in, the Ruteo tab in front; no
    // Ruteo when any of that failed.
    Desk ruteoInFront() {
        Desk d;
        d.main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        EXPECT_NE(d.main, nullptr);
        if (!d.main)
            return d;
        d.ticket = d.main->lanzadorController();
        const bool ready = QTest::qWaitFor(
            [&] {
                return formChild<QComboBox>(d.ticket, "acAccount")->count() == 2 && !d.main->subscribeBook().empty();
            },
            10000);
        EXPECT_TRUE(ready) << "the user's record or the first book never came";
        if (!ready)
            return d;
        d.ruteo = d.main->routingViewController();
        EXPECT_NE(d.ruteo, nullptr);
        if (d.ruteo)
            bringInFront(d.main, d.ruteo);
        return d;
    }
    Desk openDesk() {
        Desk d = ruteoInFront();
        if (!d.ruteo)
            return d;
        choose(formChild<QComboBox>(d.ticket, "secExchOrder"), QStringLiteral("XSGO"));
        typeInto(formChild<QLineEdit>(d.ticket, "ticket"), QStringLiteral("COPEC"));
        auto* book = d.main->tableViewBookVController();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto* offers = BookViewController::sideOf(book->offerViewTable());
                return offers && offers->rowCount() > 0 && offers->entryAt(0)->getSymbol() == QStringLiteral("COPEC");
            },
            10000));
        if (auto* offers = BookViewController::sideOf(book->offerViewTable()); offers && offers->rowCount() > 0)
            d.bestOffer = offers->entryAt(0)->getPriceValue();
        choose(formChild<QComboBox>(d.ticket, "acAccount"), QStringLiteral("CTA201"));
        return d;
    }
    // A buy of 10 resting at `price`, once the broker works it, chosen in Ruteo; its id, empty
    // when it never came.
    std::string chooseResting(const Desk& d, long long price) {
        ExecutionsController* working = d.ruteo->workingOrderController();
        const std::string id = send(d.ticket, QStringLiteral("10"), QString::number(price));
        if (!QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000))
            return {};
        click(working, id);
        return id;
    }
    // Every pop-up text shown so far, one a line.
    QString popupTexts() const {
        QStringList texts;
        for (const auto& p : popups->shown)
            texts << p.second;
        return texts.join(u'\n');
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
    const Desk d = ruteoInFront();
    ASSERT_NE(d.ruteo, nullptr);
    PrincipalController* main = d.main;
    LanzadorController* t = d.ticket;
    RoutingController* r = d.ruteo;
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
    // The filled one is listed, not counted.
    EXPECT_EQ(formChild<QTabWidget>(r, "tabRouting")->tabText(0), "Trabajando (3)");
    // The fill moves to "Ejecutadas".
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(executed, crossing).has_value(); }, 10000));
    EXPECT_EQ(executed->rows()->rowCount(), 1);
    EXPECT_EQ(row(executed, crossing)->exectype(), EXEC_TRADE);

    // The first resting order one tick up: "+" and "Modificar", confirmed.
    click(working, resting[0]);
    ASSERT_TRUE(formChild<QPushButton>(r, "tickMas")->isEnabled());
    // The bar reads as the tables do: "." between thousands, "," before the decimals.
    auto shownPrice = [&] {
        const auto v = NumberText::typed(formChild<QLineEdit>(r, "priceOrder2")->text());
        return v ? v->toDouble() : -1.0;
    };
    EXPECT_EQ(shownPrice(), static_cast<double>(low));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "tickMas")));
    const double raised = shownPrice();
    EXPECT_GT(raised, static_cast<double>(low));
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "replaceOrder")));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderReplaceRequest>().empty(); }, 10000ms));
    const auto replaces = server->receivedOf<OrderReplaceRequest>();
    ASSERT_EQ(replaces.size(), 1u);
    EXPECT_EQ(replaces[0].id(), resting[0]);
    EXPECT_EQ(replaces[0].price(), raised);
    EXPECT_EQ(replaces[0].quantity(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, resting[0], REPLACED); }, 10000));
    EXPECT_EQ(row(working, resting[0])->price(), raised);
    EXPECT_EQ(working->rows()->rowCount(), 4);
    // "Mejor" on the selected live order writes the book's price into the bar as the bar shows
    // prices, not as the book hands it ("6540.1").
    formChild<QLineEdit>(r, "priceOrder2")->clear();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "best")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !formChild<QLineEdit>(r, "priceOrder2")->text().isEmpty(); }, 5000));
    const QString best = formChild<QLineEdit>(r, "priceOrder2")->text();
    const auto bestValue = NumberText::typed(best);
    ASSERT_TRUE(bestValue.has_value()) << best.toStdString();
    EXPECT_EQ(best, TicketNumbers::shownPrice(
                        *bestValue, IDGenerator::conversorExdestination(row(working, resting[0])->securityexchange())));

    // The second one cancelled: it leaves the live orders.
    choose(formChild<QComboBox>(r, "statusFilter"), QStringLiteral("LIVE"));
    click(working, resting[1]);
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "cancelOrder")));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderCancelRequest>().empty(); }, 10000ms));
    ASSERT_EQ(server->receivedOf<OrderCancelRequest>().size(), 1u);
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>()[0].id(), resting[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, resting[1], CANCELED); }, 10000));
    std::set<std::string> live;
    for (const auto& o : working->shownOrders())
        live.insert(o.id());
    EXPECT_EQ(live, (std::set<std::string>{resting[0], resting[2]}));

    // "Pánico": one cancel for each shown live order, the replaced one included.
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "StopAll")));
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

// A replace the broker would refuse is refused in the Ruteo tab with the broker's reason: nothing
// is asked and nothing sent.
TEST_F(RuteoOnServer, AReplaceTheBrokerRefusesIsRefusedBeforeSending) {
    const Desk d = ruteoInFront();
    ASSERT_NE(d.ruteo, nullptr);
    LanzadorController* t = d.ticket;
    RoutingController* r = d.ruteo;
    ExecutionsController* working = r->workingOrderController();
    settleUi();
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPEC"));
    const std::string id = send(t, QStringLiteral("100"), QStringLiteral("100"));  // far below: it rests
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000));
    click(working, id);
    struct Case {
        const char* quantity;
        const char* price;
        const char* message;
    };
    for (const Case& c : {Case{"10,5", "100", "Cantidad inválida: COPEC se negocia en unidades enteras"},
                          Case{"2.000.000.000", "100", "Cantidad inválida: supera el máximo de 1.000.000.000"},
                          Case{"100", "5.000.000.000", "Precio inválido: supera el máximo de 1.000.000.000"}}) {
        SCOPED_TRACE(c.quantity);
        formChild<QLineEdit>(r, "quantity2")->setText(QString::fromUtf8(c.quantity));
        formChild<QLineEdit>(r, "priceOrder2")->setText(QString::fromUtf8(c.price));
        Notifier::INSTANCE().resetForTests();
        popups->shown.clear();
        Dialogs::takeShown();
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "replaceOrder")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
        EXPECT_EQ(popups->shown.front().second, QString::fromUtf8(c.message));
        EXPECT_TRUE(Dialogs::takeShown().empty());
    }
    // A replace the broker takes goes out and is the only one the server hears: the link keeps
    // the order of sends, so a refused one sent before it would be there too.
    formChild<QLineEdit>(r, "quantity2")->setText(QStringLiteral("50"));
    formChild<QLineEdit>(r, "priceOrder2")->setText(QStringLiteral("101"));
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "replaceOrder")));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderReplaceRequest>().empty(); }, 10000ms));
    const auto replaces = server->receivedOf<OrderReplaceRequest>();
    ASSERT_EQ(replaces.size(), 1u);
    EXPECT_EQ(replaces[0].quantity(), 50);
    EXPECT_EQ(replaces[0].price(), 101);
}

// A click on a watch-list row takes the ticket to another instrument and so ends the order
// selection: the highlight goes and the bar's buttons with it; a press then says why nothing
// happens, and nothing is sent.
TEST_F(RuteoOnServer, TheHighlightTheButtonsAndTheSelectedOrderChangeTogether) {
    const Desk d = ruteoInFront();
    ASSERT_NE(d.ruteo, nullptr);
    PrincipalController* main = d.main;
    LanzadorController* t = d.ticket;
    RoutingController* r = d.ruteo;
    ExecutionsController* working = r->workingOrderController();
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPEC"));
    const std::string id = send(t, QStringLiteral("100"), QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000));

    // A row of the watch list "Principal" of another instrument.
    MarketDataPortfolioViewController* principal = nullptr;
    int other = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& grids = main->marketDataPortfolioViewControllers();
            const auto it = grids.find(QStringLiteral("Principal"));
            if (it == grids.end() || !it->second)
                return false;
            principal = it->second;
            const auto* rows = principal->marketDataStatisticsTable()->model();
            for (int row = 0; row < rows->rowCount(); ++row) {
                const QString symbol = rows->index(row, PortfolioStatisticsModel::SymbolColumn).data().toString();
                if (!symbol.isEmpty() && symbol != QStringLiteral("COPEC")) {
                    other = row;
                    return true;
                }
            }
            return false;
        },
        10000));
    QTableView* grid = principal->marketDataStatisticsTable();
    auto bringToFront = [&](QWidget* w) { bringInFront(main, w); };

    auto highlighted = [&] { return working->tableExecutionReports()->selectionModel()->selectedRows().size(); };
    QPushButton* cancel = formChild<QPushButton>(r, "cancelOrder");
    QPushButton* replace = formChild<QPushButton>(r, "replaceOrder");
    click(working, id);
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_EQ(highlighted(), 1);
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(replace->isEnabled());

    bringToFront(grid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
    const QRect cell = grid->visualRect(grid->model()->index(other, PortfolioStatisticsModel::SymbolColumn));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    bringToFront(r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OrdersModel::instance().selectedOrder(); }, 5000));
    EXPECT_EQ(highlighted(), 0);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(replace->isEnabled());

    for (void (RoutingController::*press)() :
         {&RoutingController::cancelOrder, &RoutingController::replaceOrderAction}) {
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
        popups->shown.clear();
        (r->*press)();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
        EXPECT_EQ(popups->shown.back().second, QStringLiteral("No hay una orden seleccionada."));
    }
    EXPECT_TRUE(server->receivedOf<OrderCancelRequest>().empty());
    EXPECT_TRUE(server->receivedOf<OrderReplaceRequest>().empty());

    // Chosen again: all three come back together.
    click(working, id);
    EXPECT_EQ(highlighted(), 1);
    EXPECT_TRUE(cancel->isEnabled());
    // Its cancel is the first the server hears: the link keeps the order of sends, so a cancel or
    // replace the presses above had sent would have come before it.
    ASSERT_TRUE(clickAsUser(cancel));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderCancelRequest>().empty(); }, 10000ms));
    const auto cancels = server->receivedOf<OrderCancelRequest>();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].id(), id);
    EXPECT_TRUE(server->receivedOf<OrderReplaceRequest>().empty());
}

// What the trader chooses by key is what "Cancelar" cancels: a click on one of two working
// orders, an arrow key to the other, and the cancel that goes out names the order the table
// highlights, whose figures the bar shows; in Ruteo and in the desktop's Ruteo, which works for
// Ruteo's bar.
TEST_F(RuteoOnServer, AnArrowKeyChoosesTheOrderThatCancelCancels) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    QPushButton* cancel = formChild<QPushButton>(d.ruteo, "cancelOrder");
    QLineEdit* barQuantity = formChild<QLineEdit>(d.ruteo, "quantity2");
    ExecutionsController* ruteoRows = d.ruteo->workingOrderController();
    QPointer<QWidget> desktop;
    struct Case {
        const char* where;
        bool onDesktop;
        Qt::Key key;
    };
    const Case cases[] = {{"Ruteo, Down", false, Qt::Key_Down},
                          {"Ruteo, Up", false, Qt::Key_Up},
                          {"desktop, Down", true, Qt::Key_Down},
                          {"desktop, Up", true, Qt::Key_Up}};
    auto price = static_cast<long long>(d.bestOffer * 0.8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Two resting buys, told apart by their quantities.
        const std::string ten = send(d.ticket, QStringLiteral("10"), QString::number(price--));
        const std::string twenty = send(d.ticket, QStringLiteral("20"), QString::number(price--));
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(ruteoRows, ten, NEW) && hasStatus(ruteoRows, twenty, NEW); },
                                    10000));
        ExecutionsController* table = ruteoRows;
        if (c.onDesktop) {
            if (!desktop) {
                desktop = d.main->footerController()->openDesktop();
                ASSERT_TRUE(desktop);
                auto* lower = desktop->findChild<QTabWidget*>(QStringLiteral("mkd"));
                ASSERT_NE(lower, nullptr);
                lower->setCurrentIndex(lower->indexOf(desktop->findChild<QWidget*>(QStringLiteral("orderlauncher"))));
            }
            desktop->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop));
            table = desktop->findChild<ExecutionsController*>(QStringLiteral("workingOrder"));
            ASSERT_NE(table, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return table->showsOrder(ten) && table->showsOrder(twenty); }, 10000));
        }
        settleUi();
        std::vector<std::string> ids;
        for (const auto& o : table->shownOrders())
            ids.push_back(o.id());
        const auto rowOf = [&](const std::string& id) {
            return static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        };
        const int upper = std::min(rowOf(ten), rowOf(twenty));
        const int lower = std::max(rowOf(ten), rowOf(twenty));
        ASSERT_EQ(lower - upper, 1) << "the newest two lie side by side";
        const std::string clicked = ids[static_cast<std::size_t>(c.key == Qt::Key_Down ? upper : lower)];
        const std::string keyed = ids[static_cast<std::size_t>(c.key == Qt::Key_Down ? lower : upper)];

        click(table, clicked);
        settleUi();
        ASSERT_TRUE(OrdersModel::instance().selectedOrder());
        ASSERT_EQ(OrdersModel::instance().selectedOrder()->id(), clicked);
        QTest::keyClick(table->tableExecutionReports(), c.key);
        settleUi();
        ASSERT_TRUE(table->selectedOrder());
        EXPECT_EQ(table->selectedOrder()->id(), keyed) << "the highlight moved";
        ASSERT_TRUE(OrdersModel::instance().selectedOrder());
        EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), keyed);
        EXPECT_EQ(barQuantity->text(), keyed == ten ? QStringLiteral("10") : QStringLiteral("20"));
        EXPECT_TRUE(ruteoRows->selectedOrder() && ruteoRows->selectedOrder()->id() == keyed)
            << "Ruteo's own table highlights it too";
        // Back to the main window, whose bar "Cancelar" is.
        if (desktop)
            desktop->hide();
        settleUi();
        const auto before = server->receivedOf<OrderCancelRequest>().size();
        ASSERT_TRUE(clickAsUser(cancel));
        ASSERT_TRUE(TradingServer::waitUntil(
            [&] { return server->receivedOf<OrderCancelRequest>().size() == before + 1; }, 10000ms));
        EXPECT_EQ(server->receivedOf<OrderCancelRequest>().back().id(), keyed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(ruteoRows, keyed, CANCELED); }, 10000));
        EXPECT_TRUE(hasStatus(ruteoRows, clicked, NEW)) << "the order clicked before is left working";
    }
    delete desktop.data();
}

// On a laptop's screen a selected order's "Cancelar" takes the mouse where the user sees it: the
// pairs a plain order hides leave nothing over it, and one click sends one cancel.
TEST_F(RuteoOnServer, ASelectedOrdersCancelTakesAMouseClickOnALaptopScreen) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    stage->showNormal();
    stage->resize(1366, 768);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    ExecutionsController* working = d.ruteo->workingOrderController();
    const std::string id =
        send(d.ticket, QStringLiteral("100"), QString::number(static_cast<long long>(d.bestOffer * 0.8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000));
    ASSERT_EQ(row(working, id)->strategyorder(), NONE_STRATEGY);
    click(working, id);
    settleUi();
    QPushButton* cancel = formChild<QPushButton>(d.ruteo, "cancelOrder");
    ASSERT_TRUE(cancel && cancel->isEnabled());
    // Every action of the bar is under the mouse where it is drawn.
    for (QPushButton* b : d.ruteo->findChildren<QPushButton*>()) {
        if (b->isVisible() && b->isEnabled()) {
            EXPECT_EQ(mousereach::coveringCentre(b), nullptr)
                << mousereach::nameOf(b) << " lies under " << mousereach::nameOf(mousereach::coveringCentre(b));
        }
    }
    ASSERT_TRUE(clickAsUser(cancel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, CANCELED); }, 10000));
    const auto cancels = server->receivedOf<OrderCancelRequest>();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].id(), id);
}

// The compact user's tables take the compact columns once the user record says so, the
// account filter turns what is typed upper case, and a reject's tooltip reads as the server
// wrote it.
TEST_F(RuteoOnServer, ACompactUsersRuteoShowsCompactColumnsUpperCaseAccountsAndPlainRejectTips) {
    PrincipalController* main = logIn(QStringLiteral("operador"), QStringLiteral("operador1"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->isLightMode(); }, 10000));
    LanzadorController* t = main->lanzadorController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return formChild<QComboBox>(t, "acAccount")->count() > 0; }, 10000));
    RoutingController* r = main->routingViewController();
    ASSERT_NE(r, nullptr);
    bringInFront(main, r);
    ExecutionsController* working = r->workingOrderController();
    for (ExecutionsController* table : {working, r->executionsOrderController()}) {
        QStringList shown;
        for (int c = 0; c < OrdersTableModel::ColumnCount; ++c)
            if (!table->tableExecutionReports()->isColumnHidden(c))
                shown << OrdersTableModel::columnInfo(c).header;
        for (const char* hidden : {"ID", "Mercado", "T Orden", "Limit"})
            EXPECT_FALSE(shown.contains(QString::fromUtf8(hidden))) << hidden;
        EXPECT_EQ(shown.size(), 15);
    }

    auto* accounts = formChild<QLineEdit>(r, "accountFilter");
    accounts->setFocus();
    QTest::keyClicks(accounts, QStringLiteral("cta2"));
    EXPECT_EQ(accounts->text(), QStringLiteral("CTA2"));
    accounts->clear();

    // An order the server refuses with a reason holding "&".
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("A&B"));
    const std::string id = send(t, QStringLiteral("10"), QStringLiteral("100"));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, REJECTED); }, 10000));
    const auto shown = working->shownOrders();
    const auto at = std::find_if(shown.begin(), shown.end(), [&](const Order& o) { return o.id() == id; });
    ASSERT_NE(at, shown.end());
    const std::string why = at->text();
    ASSERT_NE(why.find('&'), std::string::npos) << why;
    QTableView* view = working->tableExecutionReports();
    const QModelIndex cell = view->model()->index(static_cast<int>(at - shown.begin()), OrdersTableModel::Text);
    view->scrollTo(cell);
    const QPoint where = view->visualRect(cell).center();
    QHelpEvent hover(QEvent::ToolTip, where, view->viewport()->mapToGlobal(where));
    QCoreApplication::sendEvent(view->viewport(), &hover);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::text().isEmpty(); }, 5000));
    // What the tip reads: its text as rich text when Qt takes it so, else as it stands.
    const QString tip = QToolTip::text();
    QString reads = tip;
    if (Qt::mightBeRichText(tip)) {
        QTextDocument doc;
        doc.setHtml(tip);
        reads = doc.toPlainText();
    }
    EXPECT_EQ(reads, QString::fromStdString(why));
    QToolTip::hideText();
}

// The link drops and stays down long enough for the terminal to give the session up: the
// tables keep their rows and counts as last known; once it is back the server lists the orders
// again over them, without copies, and "Pánico" reaches the live ones.
TEST_F(RuteoOnServer, WorkingOrdersComeBackAfterTheLinkDrops) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    ExecutionsController* executed = d.ruteo->executionsOrderController();
    auto* tabs = formChild<QTabWidget>(d.ruteo, "tabRouting");
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    const std::vector<std::string> resting = {send(d.ticket, QStringLiteral("100"), QString::number(low)),
                                              send(d.ticket, QStringLiteral("200"), QString::number(low - 1))};
    const std::string crossing =
        send(d.ticket, QStringLiteral("10"), QString::number(static_cast<long long>(d.bestOffer) + 1));
    const auto listedAsOnTheServer = [&] {
        return working->rows()->rowCount() == 3 && executed->rows()->rowCount() == 1 &&
               hasStatus(working, crossing, FILLED) && row(executed, crossing).has_value() &&
               std::all_of(resting.begin(), resting.end(), [&](auto& id) { return hasStatus(working, id, NEW); });
    };
    ASSERT_TRUE(QTest::qWaitFor(listedAsOnTheServer, 10000));
    EXPECT_EQ(tabs->tabText(0), "Trabajando (2)");

    server->setListening(false);
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return working->rows()->lastKnown(); }, 10000));
    EXPECT_TRUE(listedAsOnTheServer());
    EXPECT_EQ(tabs->tabText(0), "Trabajando (2)");
    EXPECT_TRUE(executed->rows()->lastKnown());
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !working->rows()->lastKnown(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(listedAsOnTheServer, 20000));
    EXPECT_EQ(tabs->tabText(0), "Trabajando (2)");
    EXPECT_EQ(row(working, resting[1])->orderqty(), 200);

    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "StopAll")));
    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return server->receivedOf<OrderCancelRequest>().size() == 2; }, 10000ms));
    std::set<std::string> panicked;
    for (const auto& c : server->receivedOf<OrderCancelRequest>())
        panicked.insert(c.id());
    EXPECT_EQ(panicked, (std::set<std::string>(resting.begin(), resting.end())));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(resting.begin(), resting.end(),
                               [&](auto& id) { return hasStatus(working, id, CANCELED); });
        },
        10000));
    EXPECT_EQ(working->rows()->rowCount(), 3);
}

// An account typed into the filter, not picked among its suggestions, filters as it reads
// (upper-cased); "Pánico" first names how many orders of which accounts it will cancel, and
// cancels those only.
TEST_F(RuteoOnServer, ATypedAccountFiltersAndPanicNamesWhatItCancels) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    const std::string other = send(d.ticket, QStringLiteral("100"), QString::number(low));
    choose(formChild<QComboBox>(d.ticket, "acAccount"), QStringLiteral("CTA101"));
    const std::vector<std::string> mine = {send(d.ticket, QStringLiteral("200"), QString::number(low - 1)),
                                           send(d.ticket, QStringLiteral("300"), QString::number(low - 2))};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return hasStatus(working, other, NEW) &&
                   std::all_of(mine.begin(), mine.end(), [&](auto& id) { return hasStatus(working, id, NEW); });
        },
        10000));
    const auto shownIds = [&] {
        std::set<std::string> ids;
        for (const auto& o : working->shownOrders())
            ids.insert(o.id());
        return ids;
    };
    const std::set<std::string> ofCta101(mine.begin(), mine.end());
    auto* accounts = formChild<QLineEdit>(d.ruteo, "accountFilter");
    const auto typeAccount = [&](const QString& text) {
        typeInto(accounts, text);
        // The suggestions are closed, none picked.
        if (QWidget* list = accounts->completer()->popup(); list->isVisible())
            QTest::keyClick(list, Qt::Key_Escape);
    };
    const auto panic = [&](bool yes) {
        Dialogs::takeShown();
        Dialogs::queueAnswer({yes, {}});
        EXPECT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "StopAll")));
        const auto shown = Dialogs::takeShown();
        // The count line; every order follows it on a line of its own.
        return (shown.size() == 1 ? shown[0].message.text.section(u'\n', 0, 0)
                                  : QStringLiteral("%1 preguntas").arg(shown.size()))
            .toStdString();
    };

    typeAccount(QStringLiteral("cta101"));
    EXPECT_EQ(accounts->text(), QStringLiteral("CTA101"));
    EXPECT_EQ(shownIds(), ofCta101);
    EXPECT_EQ(panic(false), "Se cancelarán 2 órdenes de la cuenta CTA101.");
    accounts->clear();
    EXPECT_EQ(shownIds().size(), 3u);
    EXPECT_EQ(panic(false), "Se cancelarán 3 órdenes de las cuentas CTA101 (2) y CTA201 (1).");

    typeAccount(QStringLiteral("CTA101"));
    EXPECT_EQ(panic(true), "Se cancelarán 2 órdenes de la cuenta CTA101.");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(mine.begin(), mine.end(), [&](auto& id) { return hasStatus(working, id, CANCELED); });
        },
        10000));
    std::set<std::string> cancelled;
    for (const auto& c : server->receivedOf<OrderCancelRequest>())
        cancelled.insert(c.id());
    EXPECT_EQ(cancelled, ofCta101) << "the questions answered no sent nothing";
    EXPECT_TRUE(hasStatus(working, other, NEW));
}

// A rejected order is listed, not counted as working, kept while the link is down and listed
// once it is back; the count follows the orders that still work.
TEST_F(RuteoOnServer, ARejectedOrderStaysListedAfterAReconnection) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    auto* tabs = formChild<QTabWidget>(d.ruteo, "tabRouting");
    const std::string resting =
        send(d.ticket, QStringLiteral("100"), QString::number(static_cast<long long>(d.bestOffer * 0.8)));
    // An instrument the market does not list: the broker rejects it.
    typeInto(formChild<QLineEdit>(d.ticket, "ticket"), QStringLiteral("A&B"));
    const std::string rejected = send(d.ticket, QStringLiteral("10"), QStringLiteral("100"));
    const auto listed = [&] {
        return working->rows()->rowCount() == 2 && hasStatus(working, resting, NEW) &&
               hasStatus(working, rejected, REJECTED);
    };
    ASSERT_TRUE(QTest::qWaitFor(listed, 10000));
    EXPECT_EQ(tabs->tabText(0), "Trabajando (1)");

    server->setListening(false);
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return working->rows()->lastKnown(); }, 10000));
    EXPECT_TRUE(listed());
    EXPECT_EQ(tabs->tabText(0), "Trabajando (1)");
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !working->rows()->lastKnown(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(listed, 20000));
    EXPECT_EQ(tabs->tabText(0), "Trabajando (1)");
    EXPECT_FALSE(row(working, rejected)->text().empty()) << "the broker's reason comes back with it";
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

// A report with a 30 MB text (measured whole, such a text would hold the screen for seconds or
// exhaust the column fitting): the Ruteo tab lists the order with its text cut to what a cell
// shows, and goes on listing.
TEST_F(RuteoOnServer, AReportWithAHugeTextIsListedWithItsTextCut) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    LanzadorController* t = main->lanzadorController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return formChild<QComboBox>(t, "acAccount")->count() == 2; }, 10000));
    ExecutionsController* working = main->routingViewController()->workingOrderController();
    const auto report = [](const std::string& id) {
        Order o;
        o.set_id(id);
        o.set_symbol("COPEC");
        o.set_account("CTA201");
        o.set_ordstatus(NEW);
        o.set_exectype(EXEC_NEW);
        o.set_execid(id + "-0");
        o.set_side(BUY);
        o.set_orderqty(100);
        o.set_price(1000);
        o.set_leaves(100);
        return o;
    };
    Order huge = report("LARGA");
    huge.set_text(std::string(30 * 1024 * 1024, 'Z'));
    server->sendMessage(huge);
    server->sendMessage(report("SIGUIENTE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(working, "LARGA") && row(working, "SIGUIENTE"); }, 20000));
    const auto listed = row(working, "LARGA");
    EXPECT_EQ(listed->text().size(), InboundLimits::kMaxLine);
    EXPECT_EQ(listed->text().substr(0, 4), "ZZZZ");
    EXPECT_EQ(OrdersModel::instance().workingOrder("LARGA")->text().size(), InboundLimits::kMaxLine);
}

// What the broker writes is shown as text, never applied: a direction override in an order's
// id, a line separator in its text and an override in a notice read as the log writes them, and
// the cells paint them whole on one line (an override applied would paint "Q1CBA", a separator
// two short lines).
TEST_F(RuteoOnServer, ABrokersControlAndDirectionCharactersAreShownAsText) {
    const Desk d = ruteoInFront();
    ASSERT_NE(d.ruteo, nullptr);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const std::string override = "\xE2\x80\xAE";
    Order o;
    o.set_id("Q1" + override + "ABC");
    o.set_text("uno\xE2\x80\xA8"
               "dos");
    o.set_symbol("COPEC");
    o.set_account("CTA201");
    o.set_ordstatus(NEW);
    o.set_exectype(EXEC_NEW);
    o.set_execid("E-1");
    o.set_side(BUY);
    o.set_orderqty(100);
    o.set_price(1000);
    o.set_leaves(100);
    server->sendMessage(o);
    Notification notice;
    notice.set_title("Aviso");
    notice.set_message("msg " + override + "ABC DEF");
    notice.set_level(WARN);
    notice.set_component(HALVANE_SERVICES);
    server->sendMessage(notice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(working, o.id()).has_value(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popupTexts().contains(QStringLiteral("msg ")); }, 10000));
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("msg \\u202EABC DEF"))) << popupTexts().toStdString();

    QTableView* view = working->tableExecutionReports();
    const auto shown = working->shownOrders();
    const auto at = std::find_if(shown.begin(), shown.end(), [&](const Order& s) { return s.id() == o.id(); });
    ASSERT_NE(at, shown.end());
    const int r = static_cast<int>(at - shown.begin());
    const QFontMetrics metrics(view->font());
    struct Cell {
        int column;
        QString text;
        QString applied;  // what the cell would read with the character applied
    };
    for (const Cell& c : {Cell{OrdersTableModel::Id, QStringLiteral("Q1\\u202EABC"), QStringLiteral("Q1CBA")},
                          Cell{OrdersTableModel::Text, QStringLiteral("uno\\u2028dos"), QStringLiteral("dos")}}) {
        SCOPED_TRACE(c.text.toStdString());
        view->setColumnHidden(c.column, false);
        view->setColumnWidth(c.column, metrics.horizontalAdvance(c.text) * 2);
        const QModelIndex index = view->model()->index(r, c.column);
        view->scrollTo(index);
        QApplication::processEvents();
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.text) << "what the cell's delegate paints";
        view->viewport()->repaint();
        const QImage image = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(index).adjusted(1, 1, -2, -2).intersected(image.rect());
        ASSERT_FALSE(cell.isEmpty());
        // The ink: every pixel not of the cell's background (its commonest colour).
        std::map<QRgb, int> counts;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ++counts[image.pixel(x, y)];
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        QRect ink;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixel(x, y) != background)
                    ink |= QRect(x, y, 1, 1);
        EXPECT_GT(ink.width(), metrics.horizontalAdvance(c.applied) + metrics.averageCharWidth() * 3)
            << "painted as wide as its escape, not as the text applied";
        EXPECT_LE(ink.height(), metrics.height()) << "on one line";
    }
}

}  // namespace

namespace {

// The blotter's buttons act only on an order the core holds as selected: once the selected
// order ends nothing is selected, the buttons go off, and "Mejor" in the ticket prices the
// ticket again instead of a greyed replace field. Through a dropped link the selected order stays
// listed and selected, and nothing is sent for it.
TEST_F(RuteoOnServer, TheSelectionGoesWhenItsOrderEndsOrTheLinkDrops) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    QPushButton* cancel = formChild<QPushButton>(d.ruteo, "cancelOrder");
    QPushButton* replace = formChild<QPushButton>(d.ruteo, "replaceOrder");
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    const std::string first = send(d.ticket, QStringLiteral("100"), QString::number(low));
    const std::string second = send(d.ticket, QStringLiteral("200"), QString::number(low - 1));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return hasStatus(working, first, NEW) && hasStatus(working, second, NEW); }, 10000));

    // Chosen, then cancelled (as the broker would for any reason): nothing is selected.
    click(working, first);
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_TRUE(cancel->isEnabled());
    ASSERT_TRUE(clickAsUser(cancel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, first, CANCELED); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OrdersModel::instance().selectedOrder(); }, 5000));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_FALSE(d.ticket->orderSelected());
    // "Agredir" now prices the ticket itself.
    typeInto(formChild<QLineEdit>(d.ticket, "priceOrder"), QStringLiteral("1"));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ticket, "hitR")));
    EXPECT_NE(formChild<QLineEdit>(d.ticket, "priceOrder")->text(), QStringLiteral("1"));

    // Chosen, then the link drops: the order stays shown as last known, and selected.
    click(working, second);
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    server->setListening(false);
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return working->rows()->lastKnown(); }, 10000));
    EXPECT_TRUE(hasStatus(working, second, NEW));
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), second);
    EXPECT_EQ(working->selectedOrder().value_or(Order()).id(), second);
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !working->rows()->lastKnown(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, second, NEW); }, 20000));
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), second);
    const auto cancels = server->receivedOf<OrderCancelRequest>().size();
    EXPECT_EQ(cancels, 1u);
}

// A filter that hides the chosen order takes the choice away with it: the bar goes off as with
// nothing chosen. A filter that keeps it shown keeps it chosen.
TEST_F(RuteoOnServer, AFilterThatHidesTheChosenOrderEndsTheChoice) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    QPushButton* cancel = formChild<QPushButton>(d.ruteo, "cancelOrder");
    QPushButton* replace = formChild<QPushButton>(d.ruteo, "replaceOrder");
    auto* side = formChild<QComboBox>(d.ruteo, "sideFilter");
    const std::string buy =
        send(d.ticket, QStringLiteral("100"), QString::number(static_cast<long long>(d.bestOffer * 0.8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, buy, NEW); }, 10000));
    click(working, buy);
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    ASSERT_TRUE(cancel->isEnabled());

    choose(side, QStringLiteral("Compra"));
    EXPECT_TRUE(OrdersModel::instance().selectedOrder()) << "still shown, still chosen";
    EXPECT_TRUE(cancel->isEnabled());

    choose(side, QStringLiteral("Venta"));
    ASSERT_TRUE(working->shownOrders().empty());
    EXPECT_TRUE(QTest::qWaitFor([] { return !OrdersModel::instance().selectedOrder(); }, 2000));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(replace->isEnabled());

    // Shown again, it is not chosen again by itself.
    choose(side, QStringLiteral("Todos"));
    ASSERT_EQ(working->shownOrders().size(), 1u);
    EXPECT_FALSE(OrdersModel::instance().selectedOrder());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(working->tableExecutionReports()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(server->receivedOf<OrderCancelRequest>().empty());
}

// The account the trader chose outlives a reconnection.
TEST_F(RuteoOnServer, TheChosenAccountSurvivesAReconnection) {
    const Desk d = openDesk();
    ASSERT_NE(d.ticket, nullptr);
    QComboBox* account = formChild<QComboBox>(d.ticket, "acAccount");
    ASSERT_EQ(account->currentText(), QStringLiteral("CTA201"));
    int records = 0;
    QObject::connect(&UserModel::instance(), &UserModel::userChanged, d.main, [&] { ++records; });
    const int accepted = server->acceptedUpgrades();
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->acceptedUpgrades() > accepted && records > 0; }, 20000));
    settleUi();
    EXPECT_EQ(account->currentText(), QStringLiteral("CTA201"));
}

// Another session of the same user replaces the chosen order: the bar shows the order's newest
// figures, but a field the user has typed into keeps the typing; "Modificar" then sends the
// newest quantity with the user's price, never the quantity the order had when it was chosen.
TEST_F(RuteoOnServer, TheBarFollowsTheChosenOrderReplacedByAnotherSession) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    RoutingController* r = d.ruteo;
    ExecutionsController* working = r->workingOrderController();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    const std::string id = send(d.ticket, QStringLiteral("1000"), QString::number(low));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000));
    click(working, id);
    auto* quantity = formChild<QLineEdit>(r, "quantity2");
    auto* price = formChild<QLineEdit>(r, "priceOrder2");
    auto shown = [](QLineEdit* field) {
        const auto v = NumberText::typed(field->text());
        return v ? v->toDouble() : -1.0;
    };
    ASSERT_EQ(shown(quantity), 1000);
    ASSERT_EQ(shown(price), static_cast<double>(low));

    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    auto replacedElsewhere = [&](double q, double p) {
        OrderReplaceRequest request;
        request.set_id(id);
        request.set_quantity(q);
        request.set_price(p);
        elsewhere.send(request);
        return QTest::qWaitFor(
            [&] {
                const auto o = row(working, id);
                return o && o->ordstatus() == REPLACED && o->orderqty() == q && o->price() == p;
            },
            10000);
    };
    // Nothing typed: both new figures.
    ASSERT_TRUE(replacedElsewhere(50, static_cast<double>(low - 100)));
    settleUi();
    EXPECT_EQ(shown(quantity), 50);
    EXPECT_EQ(shown(price), static_cast<double>(low - 100));

    // The user is typing a price when the order changes again: the price stays as typed.
    const QString typed = QString::number(low - 10);
    typeInto(price, typed);
    ASSERT_TRUE(replacedElsewhere(40, static_cast<double>(low - 200)));
    settleUi();
    EXPECT_EQ(shown(quantity), 40);
    EXPECT_EQ(price->text(), typed);

    const auto before = server->receivedOf<OrderReplaceRequest>().size();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "replaceOrder")));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->receivedOf<OrderReplaceRequest>().size() == before + 1; },
                                         10000ms));
    const OrderReplaceRequest sent = server->receivedOf<OrderReplaceRequest>().back();
    EXPECT_EQ(sent.id(), id);
    EXPECT_EQ(sent.quantity(), 40);
    EXPECT_EQ(sent.price(), static_cast<double>(low - 10));
}

// TRAILING and OCO orders are modified from their own values: the bar shows the order's
// quantity, spread and limit, lets the user edit what the strategy's replace carries, and sends
// what the bar holds (the ticket, which shows another order's or none, is not read).
TEST_F(RuteoOnServer, TrailingAndOcoOrdersAreModifiedFromTheirOwnValues) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    RoutingController* r = d.ruteo;
    ExecutionsController* working = r->workingOrderController();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    // The ticket's own order is the pattern of the two that another session of the user enters.
    send(d.ticket, QStringLiteral("100"), QString::number(low));
    ASSERT_FALSE(server->receivedOf<NewOrderRequest>().empty());
    const NewOrderRequest pattern = server->receivedOf<NewOrderRequest>().back();
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");

    struct Case {
        const char* id;
        StrategyOrder strategy;
        double spread, limit;                         // the order's own
        const char *quantity, *newSpread, *newLimit;  // typed on the bar; no spread: not edited
        double sentSpread, sentLimit;
    };
    const double ocoLimit = static_cast<double>(low - 50);
    const QByteArray ocoNewLimit = QByteArray::number(low - 40);
    const Case cases[] = {
        {"TRAIL-1", TRAILING, 0, 5, "300", nullptr, "7", 0, 7},
        {"OCO-1", OCO, 3, ocoLimit, "400", "4", ocoNewLimit.constData(), 4, static_cast<double>(low - 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        NewOrderRequest entered = pattern;
        Order& o = *entered.mutable_order();
        o.set_id(c.id);
        o.set_clordid(c.id);
        o.set_strategyorder(c.strategy);
        o.set_spread(c.spread);
        o.set_limit(c.limit);
        o.set_orderqty(200);
        elsewhere.send(entered);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, c.id, NEW); }, 10000));
        click(working, c.id);
        auto* quantity = formChild<QLineEdit>(r, "quantity2");
        auto* spread = formChild<QLineEdit>(r, "spread2");
        auto* limit = formChild<QLineEdit>(r, "limit2");
        EXPECT_EQ(NumberText::typed(quantity->text()).value_or(Decimal()).toDouble(), 200);
        EXPECT_EQ(NumberText::typed(limit->text()).value_or(Decimal()).toDouble(), c.limit)
            << limit->text().toStdString();
        EXPECT_EQ(NumberText::typed(spread->text()).value_or(Decimal()).toDouble(), c.spread);
        EXPECT_TRUE(limit->isEnabled());
        EXPECT_EQ(spread->isEnabled(), c.newSpread != nullptr);

        typeInto(quantity, QString::fromLatin1(c.quantity));
        typeInto(limit, QString::fromLatin1(c.newLimit));
        if (c.newSpread)
            typeInto(spread, QString::fromLatin1(c.newSpread));
        popups->shown.clear();
        const auto before = server->receivedOf<OrderReplaceRequest>().size();
        Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "replaceOrder")));
        ASSERT_TRUE(TradingServer::waitUntil(
            [&] { return server->receivedOf<OrderReplaceRequest>().size() == before + 1; }, 10000ms))
            << (popups->shown.empty() ? std::string() : popups->shown.front().second.toStdString());
        const OrderReplaceRequest sent = server->receivedOf<OrderReplaceRequest>().back();
        EXPECT_EQ(sent.id(), c.id);
        EXPECT_EQ(sent.quantity(), QString::fromLatin1(c.quantity).toDouble());
        EXPECT_EQ(sent.limit(), c.sentLimit);
        EXPECT_EQ(sent.spread(), c.sentSpread);
    }
}

}  // namespace

namespace {

// A replace question answered after its order filled sends nothing and says so; the question
// showed the values the request carries, in the house convention.
TEST_F(RuteoOnServer, AReplaceWhoseOrderEndedWhileAskedSendsNothing) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    const std::string id = chooseResting(d, low);
    ASSERT_FALSE(id.empty());
    typeInto(formChild<QLineEdit>(d.ruteo, "quantity2"), QStringLiteral("1.000"));
    Dialogs::takeShown();
    Dialogs::Answer yes{true, {}};
    // While the question is open the broker fills the order.
    yes.whileOpen = [&] {
        auto filled = server->orders("ana").at(id);
        filled.set_ordstatus(FILLED);
        filled.set_exectype(EXEC_TRADE);
        filled.set_execid(id + "-lleno");
        filled.set_cumqty(filled.orderqty());
        filled.set_leaves(0);
        server->sendMessage(filled);
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, FILLED); }, 10000));
    };
    Dialogs::queueAnswer(yes);
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "replaceOrder")));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.text.section(u'\n', 1).toStdString(),
              QStringLiteral("Cantidad: 1.000 - Precio: $%1")
                  .arg(TicketNumbers::shownPrice(*Decimal::fromDouble(static_cast<double>(low)),
                                                 IDGenerator::conversorExdestination(XSGO)))
                  .toStdString());
    const auto told = [&] { return popupTexts(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return told().contains(QString::fromUtf8("terminó")); }, 5000))
        << told().toStdString();
    // The link keeps the order of sends: a pre-typed request after it arrives with nothing before.
    const auto before = server->received().size();
    ASSERT_EQ(Repository::orderDesk().requestPreTyped(), Sending::Sent);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->received().size() > before; }, 10000ms));
    EXPECT_TRUE(server->receivedOf<OrderReplaceRequest>().empty());
}

// "Pánico" answered after another session of the user cancelled one of the orders it lists: the
// program lives, nothing goes for the order that ended and the notice names it, the cancels of
// the orders still working go; answered "Cancelar", nothing goes.
TEST_F(RuteoOnServer, PanicAnsweredAfterAnotherSessionCancelledOneOfItsOrdersCancelsOnlyTheRest) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "Aceptar" : "Cancelar");
        const std::string gone = send(d.ticket, QStringLiteral("10"), QString::number(low));
        const std::string kept = send(d.ticket, QStringLiteral("20"), QString::number(low - 1));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return hasStatus(working, gone, NEW) && hasStatus(working, kept, NEW); }, 10000));
        std::multiset<std::string> asked;
        for (const auto& o : working->shownOrders())
            if (o.ordstatus() == NEW)
                asked.insert(o.id());
        const auto before = server->receivedOf<OrderCancelRequest>().size();
        popups->shown.clear();
        Dialogs::takeShown();
        Dialogs::Answer answer{accept, {}};
        answer.whileOpen = [&] {
            OrderCancelRequest cancel;
            cancel.set_id(gone);
            elsewhere.send(cancel);
            EXPECT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, gone, CANCELED); }, 10000));
        };
        Dialogs::queueAnswer(answer);
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "StopAll")));
        ASSERT_EQ(Dialogs::takeShown().size(), 1u);
        // The other session's cancel, and the terminal's for what still worked.
        std::multiset<std::string> expected{gone};
        if (accept)
            for (const auto& id : asked)
                if (id != gone)
                    expected.insert(id);
        const auto cancelled = [&] {
            std::multiset<std::string> ids;
            const auto cancels = server->receivedOf<OrderCancelRequest>();
            for (std::size_t i = before; i < cancels.size(); ++i)
                ids.insert(cancels[i].id());
            return ids;
        };
        // What should go arrives; then a request sent after it: one more would have come before it.
        EXPECT_TRUE(TradingServer::waitUntil([&] { return cancelled().size() >= expected.size(); }, 10000ms));
        ASSERT_TRUE(sentSoFarArrived());
        EXPECT_EQ(cancelled(), expected);
        const auto told = [&] { return popupTexts().contains(QString::fromUtf8("terminó mientras se preguntaba")); };
        if (accept)
            EXPECT_TRUE(QTest::qWaitFor(told, 5000)) << popupTexts().toStdString();
        else
            EXPECT_FALSE(told()) << popupTexts().toStdString();
        if (accept) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, kept, CANCELED); }, 10000));
        } else {
            EXPECT_TRUE(hasStatus(working, kept, NEW));
        }
    }
}

// Another session replaces the order while this one's replace is asked: accepting sends nothing
// (it would put back the quantity the other session took away) and says what changed.
TEST_F(RuteoOnServer, AReplaceWhoseOrderChangedWhileAskedSendsNothing) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    const std::string id = chooseResting(d, low);
    ASSERT_FALSE(id.empty());
    // Only a new price typed: the quantity goes as the bar showed it.
    typeInto(formChild<QLineEdit>(d.ruteo, "priceOrder2"), QString::number(low - 1));
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    Dialogs::takeShown();
    Dialogs::Answer yes{true, {}};
    yes.whileOpen = [&] {
        OrderReplaceRequest lower;
        lower.set_id(id);
        lower.set_quantity(4);
        lower.set_price(static_cast<double>(low));
        elsewhere.send(lower);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto o = row(working, id);
                return o && o->orderqty() == 4;
            },
            10000));
    };
    Dialogs::queueAnswer(yes);
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "replaceOrder")));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].message.text.section(u'\n', 1).startsWith(QStringLiteral("Cantidad: 10 - Precio: ")))
        << shown[0].message.text.toStdString();
    const auto told = [&] { return popupTexts(); };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return told().contains(QString::fromUtf8("La orden cambió mientras se preguntaba (Cantidad: 10 → 4")); },
        5000))
        << told().toStdString();
    // The link keeps the order of sends: a pre-typed request after it arrives with nothing before.
    const auto before = server->received().size();
    ASSERT_EQ(Repository::orderDesk().requestPreTyped(), Sending::Sent);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->received().size() > before; }, 10000ms));
    const auto replaces = server->receivedOf<OrderReplaceRequest>();
    ASSERT_EQ(replaces.size(), 1u);  // the other session's
    EXPECT_EQ(replaces[0].quantity(), 4);
    EXPECT_EQ(server->orders("ana").at(id).orderqty(), 4);
}

}  // namespace

namespace {

// A pasted line that names a basket goes out with it; the broker works it, so Ruteo lists it and
// "Pánico" cancels it, though no basket of that name was ever reported.
TEST_F(RuteoOnServer, APastedOrderOfABasketIsListedAndPanicCancelsIt) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    OrdersHelper::setClipboardSource([low] {
        return std::optional<QString>(
            QStringLiteral("BUY\tCOPEC\tXSGO\t321\tCTA201\t\t\t\tNQ\t%1\t\t031\tT2\tCS\tBK1\n").arg(low));
    });
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ticket, "paste")));
    OrdersHelper::setClipboardSource(nullptr);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<NewOrderRequest>().empty(); }, 10000ms));
    const Order sent = server->receivedOf<NewOrderRequest>().back().order();
    EXPECT_EQ(sent.basketid(), "BK1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, sent.id(), NEW); }, 10000));
    EXPECT_EQ(formChild<QTabWidget>(d.ruteo, "tabRouting")->tabText(0), "Trabajando (1)");

    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "StopAll")));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderCancelRequest>().empty(); }, 10000ms));
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>()[0].id(), sent.id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, sent.id(), CANCELED); }, 10000));
}

// A terminal that starts while the broker works the user's orders lists every one of them as
// working, whatever basket id it names: a basket's orders (which the replay carries only in the
// basket's snapshot), one pasted with a basket no one made, one sent under the basket's id that
// the basket does not hold; the one cancelled is no longer working. "Pánico" reaches them all.
TEST_F(RuteoOnServer, OrdersWorkedBeforeTheTerminalStartsAreWorkingWhateverTheirBasket) {
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    Subscribe sub;
    sub.set_symbol("COPEC");
    sub.set_securityexchange(BCS);
    sub.set_settltype(T2);
    sub.set_securitytype(CS);
    sub.set_id(TopicGenerator::getTopicMKD(sub));
    elsewhere.send(sub);
    ASSERT_TRUE(elsewhere.waitFor<IncrementalBook>(1));
    const auto book = elsewhere.of<IncrementalBook>().front();
    ASSERT_FALSE(book.asks().empty());
    const auto low = static_cast<long long>(book.asks(0).price() * 0.8);
    const auto line = [&](const std::string& id, const std::string& basket) {
        Order o;
        o.set_id(id);
        o.set_basketid(basket);
        o.set_account("CTA201");
        o.set_symbol("COPEC");
        o.set_side(BUY);
        o.set_ordtype(LIMIT);
        o.set_orderqty(10);
        o.set_price(static_cast<double>(low));
        o.set_ordstatus(PENDING_NEW);
        o.set_securityexchange(XSGO);
        o.set_settltype(T2);
        o.set_securitytype(CS);
        o.set_tif(DAY);
        o.set_broker(NQ);
        o.set_currency(CLP);
        return o;
    };
    Basket basket;
    basket.set_basketid("CANASTA");
    basket.set_account("CTA201");
    for (const char* id : {"b1", "b2", "b3"})
        *basket.add_orders() = line(id, "CANASTA");
    elsewhere.send(basket);
    for (const auto& o : {line("b1", "CANASTA"), line("b2", "CANASTA"), line("b3", "CANASTA"), line("p1", "SUELTA"),
                          line("x9", "CANASTA")}) {
        NewOrderRequest r;
        *r.mutable_order() = o;
        elsewhere.send(r);
    }
    const auto liveAtServer = [&] {
        std::set<std::string> out;
        for (const auto& [id, o] : server->orders("ana"))
            if (OrdersModel::isLive(o.ordstatus()))
                out.insert(id);
        return out;
    };
    ASSERT_TRUE(TradingServer::waitUntil([&] { return liveAtServer().size() == 5; }, 10000ms));
    OrderCancelRequest cancel;
    cancel.set_id("b3");
    elsewhere.send(cancel);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return liveAtServer().size() == 4; }, 10000ms));

    const Desk d = ruteoInFront();
    ASSERT_NE(d.ruteo, nullptr);
    ExecutionsController* working = d.ruteo->workingOrderController();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto ids = liveAtServer();
            return ids.size() == 4 &&
                   std::all_of(ids.begin(), ids.end(),
                               [&](const std::string& id) { return hasStatus(working, id, NEW); }) &&
                   hasStatus(working, "b3", CANCELED);
        },
        10000))
        << "every order the broker works is a working row";
    settleUi();
    EXPECT_EQ(formChild<QTabWidget>(d.ruteo, "tabRouting")->tabText(0), "Trabajando (4)");

    ASSERT_TRUE(waitOrdersKnown());
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "StopAll")));
    EXPECT_TRUE(TradingServer::waitUntil([&] { return liveAtServer().empty(); }, 10000ms))
        << "\"Pánico\" left orders working";
}

// The terminal's link is cut for a while: the working order stays listed, marked as last known,
// with the footer saying the link is down; the new session's replay updates the row and the marks
// go. While the link is down every order button refuses with the reason.
class RuteoLinkCut : public RuteoOnServer {
protected:
    void cutLink() {
        server->setListening(false);
        server->dropAll();
        auto* link = Repository::clientService();
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return !link->isConnected(); }, 5s));
        ASSERT_TRUE(QTest::qWaitFor([] { return !UserModel::instance().connected(); }, 5000));
        settleUi();
    }
    static bool marked(ExecutionsController* table) {
        auto* notice = table->findChild<QLabel*>(QStringLiteral("linkNotice"));
        const QModelIndex cell = table->tableExecutionReports()->model()->index(0, OrdersTableModel::Symbol);
        return notice && notice->isVisibleTo(table) && cell.isValid() &&
               cell.data(Qt::ForegroundRole).value<QColor>() == OrdersTableModel::lastKnownText(false) &&
               cell.data(Qt::FontRole).value<QFont>().italic() &&
               cell.data(Qt::ToolTipRole).toString().contains(QString::fromUtf8("Sin conexión"));
    }
    static QString workingTabText(RoutingController* r) {
        auto* tabs = formChild<QTabWidget>(r, "tabRouting");
        return tabs->tabText(tabs->indexOf(formChild<QWidget>(r, "tabRuteo")));
    }
    // Every alert and pop-up text shown since the last call.
    QStringList refusalsNow() {
        QStringList out;
        for (const auto& shown : Dialogs::takeShown())
            out << shown.message.header + QChar(u' ') + shown.message.text;
        for (const auto& [title, text] : popups->shown)
            out << title + QChar(u' ') + text;
        popups->shown.clear();
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
        return out;
    }
};

TEST_F(RuteoLinkCut, WorkingOrdersStayMarkedThroughADropAndTheReplayUpdatesThem) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const std::string id = send(d.ticket, QStringLiteral("100"), QStringLiteral("100"));  // far below: it rests
    // For a person to look at: STALE_SCREENSHOT=prefix saves prefix-night.png and prefix-day.png
    // of the window with the link down and a few more orders.
    const char* shots = std::getenv("STALE_SCREENSHOT");
    std::size_t listed = 1;
    if (shots) {
        for (const char* price : {"101", "102", "103"}) {
            send(d.ticket, QStringLiteral("250"), QString::fromLatin1(price));
            ++listed;
        }
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return hasStatus(working, id, NEW) && working->shownOrders().size() == listed; }, 10000));
    click(working, id);
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    auto* footerState = d.main->footerController()->linkState();
    ASSERT_NE(footerState, nullptr);
    EXPECT_FALSE(footerState->isVisibleTo(d.main));
    EXPECT_FALSE(marked(working));

    cutLink();
    EXPECT_TRUE(hasStatus(working, id, NEW)) << "the working order left the table with the link";
    EXPECT_EQ(working->shownOrders().size(), listed);
    EXPECT_EQ(workingTabText(d.ruteo), QStringLiteral("Trabajando (%1)").arg(listed));
    EXPECT_TRUE(marked(working));
    EXPECT_TRUE(footerState->isVisibleTo(d.main));
    EXPECT_TRUE(footerState->text().contains(QString::fromUtf8("Sin conexión")));
    // The book, the tapes and the positions stay, each saying so above its table.
    const std::vector<QWidget*> lastKnownViews = {d.main->tableViewBookVController(), d.main->tradeController(),
                                                  d.main->tradeGeneralesController(),
                                                  d.main->positionsViewController()};
    const auto noticeOf = [](QWidget* view) {
        // Its own, above its table in the view or in the tab that holds it.
        for (QWidget* room : {view, view->parentWidget()})
            if (auto* notice = room->findChild<QLabel*>(QStringLiteral("linkNotice"), Qt::FindDirectChildrenOnly))
                return notice;
        return static_cast<QLabel*>(nullptr);
    };
    for (QWidget* view : lastKnownViews) {
        EXPECT_TRUE(view->property("lastKnown").toBool()) << view->objectName().toStdString();
        QLabel* notice = noticeOf(view);
        ASSERT_NE(notice, nullptr) << view->objectName().toStdString();
        EXPECT_FALSE(notice->isHidden()) << view->objectName().toStdString();
    }
    auto* book = BookViewController::sideOf(d.main->tableViewBookVController()->offerViewTable());
    ASSERT_NE(book, nullptr);
    EXPECT_GT(book->rowCount(), 0) << "the book was emptied by the drop";
    // The stale order may stay selected: the buttons refuse while the link is down.
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), id);

    if (const char* prefix = shots) {
        for (bool day : {false, true}) {
            if (day)
                d.main->setDayMode();
            else
                d.main->setNightMode();
            QTest::qWait(400);
            EXPECT_TRUE(stage->grab().save(QString::fromLocal8Bit(prefix) + (day ? "-day.png" : "-night.png")));
        }
        d.main->setNightMode();
    }

    const std::uint64_t drop = UserModel::instance().dropArrival();
    ASSERT_NE(drop, 0u);
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([] { return UserModel::instance().connected(); }, 20000));
    // The replay's report of the order replaces the kept row: numbered after the drop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& row : OrdersModel::instance().workingOrders())
                if (row.order.id() == id)
                    return row.seq > drop;
            return false;
        },
        20000));
    // The rows read as the last known until the whole replay is in.
    ASSERT_TRUE(waitOrdersKnown());
    settleUi();
    EXPECT_TRUE(hasStatus(working, id, NEW));
    EXPECT_EQ(working->shownOrders().size(), listed);
    EXPECT_FALSE(marked(working));
    EXPECT_FALSE(working->findChild<QLabel*>(QStringLiteral("linkNotice"))->isVisibleTo(working));
    EXPECT_FALSE(working->rows()->lastKnown());
    EXPECT_FALSE(footerState->isVisibleTo(d.main));
    for (QWidget* view : lastKnownViews) {
        EXPECT_FALSE(view->property("lastKnown").toBool()) << view->objectName().toStdString();
        EXPECT_TRUE(noticeOf(view)->isHidden()) << view->objectName().toStdString();
    }
}

TEST_F(RuteoLinkCut, WhileTheLinkIsDownEveryOrderButtonSaysSo) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const std::string id = send(d.ticket, QStringLiteral("100"), QStringLiteral("100"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000));
    click(working, id);
    cutLink();
    ASSERT_TRUE(hasStatus(working, id, NEW));
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    refusalsNow();
    const QString noLink = QString::fromUtf8(OutGate::kNoLink);
    // What sends: the Ruteo tab's cancel, replace and "Pánico", and the ticket's new order.
    const std::pair<QWidget*, const char*> buttons[] = {
        {d.ruteo, "cancelOrder"}, {d.ruteo, "replaceOrder"}, {d.ruteo, "StopAll"}, {d.ticket, "routeOrder"}};
    for (const auto& [owner, name] : buttons) {
        if (owner == d.ticket) {
            typeInto(formChild<QLineEdit>(d.ticket, "quantity"), QStringLiteral("100"));
            typeInto(formChild<QLineEdit>(d.ticket, "priceOrder"), QStringLiteral("100"));
        }
        auto* button = formChild<QPushButton>(owner, name);
        ASSERT_NE(button, nullptr) << name;
        // A question asked first is answered yes: the refusal comes from what would be sent.
        Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(button)) << name;
        settleUi();
        const QStringList shown = refusalsNow();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& t) { return t.contains(noLink); }))
            << name << " showed: " << shown.join(QStringLiteral(" | ")).toStdString();
    }
}

}  // namespace

namespace {

// A number in the bar that reads a thousand times apart in the two conventions is read as the
// bar itself writes it, the house way: "20,000" is twenty shares and "5.220" five thousand two
// hundred twenty pesos, in the question and on the wire alike.
TEST_F(RuteoOnServer, ABarNumberThatReadsTwoWaysIsReadAsTheBarWritesIt) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    // A price of whole tens, so that its house form has three digits after the ".".
    const auto low = static_cast<long long>(d.bestOffer * 0.8) / 10 * 10;
    ASSERT_GE(low, 1000);
    const std::string id = chooseResting(d, low);
    ASSERT_FALSE(id.empty());
    const long long price = low - 10;
    const QString grouped = QStringLiteral("%1.%2").arg(price / 1000).arg(price % 1000, 3, 10, QLatin1Char('0'));
    typeInto(formChild<QLineEdit>(d.ruteo, "quantity2"), QStringLiteral("20,000"));
    typeInto(formChild<QLineEdit>(d.ruteo, "priceOrder2"), grouped);
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "replaceOrder")));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u) << popupTexts().toStdString();
    EXPECT_EQ(shown[0].message.text.section(u'\n', 1).toStdString(),
              QStringLiteral("Cantidad: 20 - Precio: $%1")
                  .arg(TicketNumbers::shownPrice(*Decimal::fromDouble(static_cast<double>(price)),
                                                 IDGenerator::conversorExdestination(XSGO)))
                  .toStdString());
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderReplaceRequest>().empty(); }, 10000ms))
        << popupTexts().toStdString();
    const auto sent = server->receivedOf<OrderReplaceRequest>().back();
    EXPECT_EQ(sent.id(), id);
    EXPECT_DOUBLE_EQ(sent.quantity(), 20);
    EXPECT_DOUBLE_EQ(sent.price(), static_cast<double>(price));
}

}  // namespace

// A news notice that comes while another tab is in front, at the very place of "Cancelar",
// leaves "Cancelar" and "Pánico" to the mouse once the user is back in Ruteo, in the main window
// and in the desktop on its Ruteo tab.
TEST_F(RuteoOnServer, ANoticeLeavesCancelAndPanicToTheMouse) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    stage->showNormal();
    stage->resize(1366, 768);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    const std::string id = chooseResting(d, static_cast<long long>(d.bestOffer * 0.8));
    ASSERT_FALSE(id.empty());
    settleUi();
    QPushButton* cancel = formChild<QPushButton>(d.ruteo, "cancelOrder");
    ASSERT_TRUE(cancel && cancel->isEnabled());

    auto toasts = PopupNotifier::install();
    Notifier::INSTANCE().setStage(stage.get());
    // Asked for where "Cancelar" is drawn.
    const QRect usable = stage->screen()->availableGeometry();
    const QPoint at = cancel->mapToGlobal(cancel->rect().center());
    Notifier& n = Notifier::INSTANCE();
    n.setPopupLocation(Notifier::PopupLocation::TOP_LEFT);
    n.setOffsetX(at.x() - usable.left() - n.width() / 2);
    n.setOffsetY(at.y() - usable.top() - n.height() / 2);
    QTabWidget* tabs = nullptr;
    for (auto* t : d.main->findChildren<QTabWidget*>())
        if (t->indexOf(d.ruteo) >= 0 || (t->currentWidget() && t->currentWidget()->isAncestorOf(d.ruteo)))
            tabs = t;
    ASSERT_NE(tabs, nullptr);
    const int ruteoTab = tabs->currentIndex();
    tabs->setCurrentIndex(ruteoTab == 0 ? 1 : 0);
    settleUi();
    n.notifyInfo(QStringLiteral("Noticias"), QStringLiteral("COPEC informa un hecho esencial"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->noticeCount() == 1; }, 5000));
    tabs->setCurrentIndex(ruteoTab);
    settleUi();
    ASSERT_TRUE(clickAsUser(cancel));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderCancelRequest>().empty(); }, 10000ms));
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>()[0].id(), id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(d.ruteo->workingOrderController(), id, CANCELED); }, 10000));

    // The desktop on its Ruteo tab, with a second notice come while it is open.
    const std::string other =
        send(d.ticket, QStringLiteral("10"), QString::number(static_cast<long long>(d.bestOffer * 0.7)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(d.ruteo->workingOrderController(), other, NEW); }, 10000));
    QPointer<QWidget> desktop = d.main->footerController()->openDesktop();
    ASSERT_TRUE(desktop);
    desktop->setGeometry(usable);
    desktop->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop));
    auto* lower = desktop->findChild<QTabWidget*>(QStringLiteral("mkd"));
    ASSERT_NE(lower, nullptr);
    const int deskRuteo = lower->indexOf(desktop->findChild<QWidget*>(QStringLiteral("orderlauncher")));
    ASSERT_GE(deskRuteo, 0);
    QTest::mouseClick(lower->tabBar(), Qt::LeftButton, {}, lower->tabBar()->tabRect(deskRuteo).center());
    auto* panic = desktop->findChild<QPushButton*>(QStringLiteral("StopAll"));
    ASSERT_NE(panic, nullptr);
    const QPoint panicAt = panic->mapToGlobal(panic->rect().center());
    n.setOffsetX(panicAt.x() - usable.left() - n.width() / 2);
    n.setOffsetY(panicAt.y() - usable.top() - n.height() / 2);
    n.notifyWarning(QString::fromUtf8("Desconexión"), QStringLiteral("Intentando reconectar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->noticeCount() == 2; }, 5000));
    settleUi();
    const auto before = server->receivedOf<OrderCancelRequest>().size();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(panic));
    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return server->receivedOf<OrderCancelRequest>().size() > before; }, 10000ms));
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>().back().id(), other);
    delete desktop.data();
    toasts->clear();
    Notifier::INSTANCE().setPresenter(popups);
}

namespace {

QString statusCell(ExecutionsController* table, const std::string& id) { return statusCellOf(*table->rows(), id); }

// The account an order works on is taken from its user's record (ana administers the desk and
// does it from another terminal) while the broker goes on working it for her: the terminal keeps
// the row listed and marked through its next session, a terminal started afterwards lists it
// too, each says once why, and "Pánico" cancels it there.
TEST_F(RuteoOnServer, AnOrderOnAnAccountTakenFromTheUserStaysListedAndPanicCancelsIt) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    const std::string id =
        send(d.ticket, QStringLiteral("10"), QString::number(static_cast<long long>(d.bestOffer * 0.8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000));
    ASSERT_EQ(row(working, id)->account(), "CTA201");

    ServerSession admin(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    admin.connect("ana");
    ASSERT_TRUE(admin.waitFor<User>(1));
    User changed = admin.of<User>().front();
    changed.clear_account();
    changed.add_account("CTA101");
    changed.set_statususer(UPDATE_USER);
    admin.send(changed);
    ASSERT_TRUE(admin.waitFor<UserList>(1));

    const auto notices = [&] {
        int n = 0;
        for (const auto& [title, text] : popups->shown)
            n += text.contains(QStringLiteral("CTA201")) && text.contains(QStringLiteral("ya no tiene")) ? 1 : 0;
        return n;
    };
    const auto listedMarked = [&](ExecutionsController* table) {
        return hasStatus(table, id, NEW) && statusCell(table, id) == QStringLiteral("NUEVA (revisar)") &&
               OrdersModel::instance().workingReview(id) == OrdersModel::kNotHeldReview;
    };
    // The terminal's next session brings the new record and the broker's replay of the order.
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return formChild<QComboBox>(d.ticket, "acAccount")->count() == 1; }, 20000))
        << "the next session's record never came";
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedMarked(working) && !working->rows()->lastKnown(); }, 20000))
        << statusCell(working, id).toStdString();
    settleUi();
    EXPECT_EQ(formChild<QTabWidget>(d.ruteo, "tabRouting")->tabText(0), "Trabajando (1)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices() > 0; }, 5000)) << popupTexts().toStdString();
    settleUi();
    EXPECT_EQ(notices(), 1) << "said once: " << popupTexts().toStdString();

    // A terminal started afterwards: the broker names ana as the order's owner.
    restartTerminal();
    // A new process: no notice of the earlier one is fresh in its memory.
    popups->shown.clear();
    Notifier::INSTANCE().forget(Notifier::INSTANCE().recentMessages());
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    RoutingController* ruteo = main->routingViewController();
    bringInFront(main, ruteo);
    working = ruteo->workingOrderController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedMarked(working); }, 20000)) << "the order dropped out of sight";
    settleUi();
    EXPECT_EQ(formChild<QTabWidget>(ruteo, "tabRouting")->tabText(0), "Trabajando (1)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices() > 0; }, 5000)) << popupTexts().toStdString();
    settleUi();
    EXPECT_EQ(notices(), 1) << "said once: " << popupTexts().toStdString();
    // For a person to look at: NOT_HELD_SCREENSHOT=prefix saves prefix-1366.png and prefix-1920.png.
    if (const char* shot = std::getenv("NOT_HELD_SCREENSHOT"))
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            stage->resize(size);
            QTest::qWait(300);
            EXPECT_TRUE(
                stage->grab().save(QStringLiteral("%1-%2.png").arg(QString::fromLocal8Bit(shot)).arg(size.width())));
        }

    ASSERT_TRUE(waitOrdersKnown());
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(ruteo, "StopAll")));
    const auto asked = Dialogs::takeShown();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].message.text.startsWith(QStringLiteral("Se cancelará 1 orden de la cuenta CTA201.")))
        << asked[0].message.text.toStdString();
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<OrderCancelRequest>().empty(); }, 10000ms));
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>().back().id(), id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, CANCELED); }, 10000));
    EXPECT_EQ(server->orders("ana").at(id).ordstatus(), CANCELED);
}

}  // namespace

namespace {

// What a broker writes on the connection it keeps open when one of its services goes down or
// comes back: a Connect carries the broker's id, as its session's one does, so the terminal's
// answer is an echo.
Disconnect serviceDown(Component component) {
    Disconnect m;
    m.set_component(component);
    m.set_text("servicio detenido");
    return m;
}
Connect serviceBack(Component component, int n) {
    Connect m;
    m.set_id("SRV-SERVICIO-" + std::to_string(n));
    m.set_component(component);
    m.set_text("servicio de vuelta");
    return m;
}

}  // namespace

// The broker says one of its services went down, and perhaps that it came back and the user's
// record again, on the connection it keeps: the footer and "Estado Conexión" name the service
// while it is down, and the orders go on following the broker with no "Reconectar": an order
// from the ticket is listed with the state the broker reports and "Pánico" reaches it; while
// the order service is down the broker's own reports are listed all the same.
TEST_F(RuteoOnServer, AServiceTheBrokerAnnouncesDownOrBackLeavesTheOrdersFollowingTheBroker) {
    const Desk d = openDesk();
    ASSERT_NE(d.ruteo, nullptr);
    ASSERT_GT(d.bestOffer, 0);
    ExecutionsController* working = d.ruteo->workingOrderController();
    FooterController* footer = d.main->footerController();
    QLabel* state = footer->linkState();
    const auto low = static_cast<long long>(d.bestOffer * 0.8);
    enum class Step { Down, Back, Record };
    struct Case {
        const char* what;
        Component component;
        std::vector<Step> steps;
        bool ordersDown;  // the order service is down at the end: the broker reports, nothing is sent
    };
    const Case cases[] = {
        {"Disconnect of a service that carries no orders", ALGO_MONITOR_PRICE, {Step::Down}, false},
        {"Disconnect of a service that carries orders", QUELM, {Step::Down}, true},
        {"Disconnect then Connect", QUELM, {Step::Down, Step::Back}, false},
        {"Disconnect, Connect and the user's record", QUELM_BCS, {Step::Down, Step::Back, Step::Record}, false},
    };
    // The terminal's echo of the broker's n-th service Connect, with the user's name.
    const auto answered = [&](int n) {
        const auto received = server->receivedOf<Connect>();
        return std::any_of(received.begin(), received.end(), [&](const Connect& m) {
            return m.id() == "SRV-SERVICIO-" + std::to_string(n) && m.username() == "ana";
        });
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const auto answersBefore = server->receivedOf<Connect>().size();
        const auto record = Repository::user();
        ASSERT_TRUE(record.has_value());
        for (const Step step : c.steps) {
            if (step == Step::Down)
                server->sendMessage(serviceDown(c.component));
            else if (step == Step::Back)
                server->sendMessage(serviceBack(c.component, n));
            else
                server->sendMessage(*record);
        }
        const bool down = c.steps.back() == Step::Down;
        const QString name = QString::fromStdString(Component_Name(c.component));
        if (down) {
            // A long name is cut in the line; its tip names every service's state whole.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return state->isVisibleTo(footer) && state->text().endsWith(QString::fromUtf8(" caído")) &&
                           state->toolTip().contains(name + QString::fromUtf8(": caído"));
                },
                10000))
                << state->text().toStdString() << " / " << state->toolTip().toStdString();
            EXPECT_FALSE(state->text().contains(QString::fromUtf8("Sin conexión")));
            // "Estado Conexión" says which service is down.
            ASSERT_TRUE(clickAsUser(formChild<QAbstractButton>(footer, "btnConnections")));
            auto* console = qobject_cast<NotificationController*>(footer->viewconsole());
            ASSERT_NE(console, nullptr);
            auto* services = formChild<QLabel>(console, "serviceStates");
            ASSERT_NE(services, nullptr);
            EXPECT_TRUE(services->text().contains(name)) << services->text().toStdString();
            console->window()->close();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered(n) && !state->isVisibleTo(footer); }, 10000))
                << "the service's Connect is answered with an echo of it and the footer clears";
        }
        EXPECT_FALSE(working->rows()->lastKnown()) << "the link is up";

        std::string id;
        if (c.ordersDown) {
            // The broker's own report of an order of the user's.
            Order o;
            o.set_id("DEL-BROKER-" + std::to_string(n));
            o.set_symbol("COPEC");
            o.set_securityexchange(XSGO);
            o.set_account("CTA201");
            o.set_ordstatus(NEW);
            o.set_exectype(EXEC_NEW);
            o.set_execid(o.id() + "-0");
            o.set_side(BUY);
            o.set_orderqty(10);
            o.set_price(static_cast<double>(low));
            o.set_leaves(10);
            server->sendMessage(o);
            id = o.id();
            ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000));
            // The ticket's new order and "Pánico" send nothing while it is down, and say why.
            (void)Dialogs::takeShown();
            popups->shown.clear();
            const auto ordersBefore = server->receivedOf<NewOrderRequest>().size();
            const auto cancelsBefore = server->receivedOf<OrderCancelRequest>().size();
            typeInto(formChild<QLineEdit>(d.ticket, "quantity"), QStringLiteral("10"));
            typeInto(formChild<QLineEdit>(d.ticket, "priceOrder"), QString::number(low - n));
            const std::pair<QWidget*, const char*> buttons[] = {{d.ticket, "routeOrder"}, {d.ruteo, "StopAll"}};
            for (const auto& [owner, button] : buttons) {
                Dialogs::queueAnswer({true, {}});
                ASSERT_TRUE(clickAsUser(formChild<QPushButton>(owner, button))) << button;
                settleUi();
            }
            QStringList shown;
            for (const auto& dialog : Dialogs::takeShown())
                shown << dialog.message.text;
            for (const auto& popup : popups->shown)
                shown << popup.second;
            Dialogs::clearAnswers();
            const auto said = [&](const char* text) { return shown.contains(QString::fromUtf8(text)); };
            EXPECT_TRUE(said(OutGate::kServiceDownNew)) << shown.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(said(OutGate::kServiceDown)) << shown.join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(server->receivedOf<NewOrderRequest>().size(), ordersBefore);
            EXPECT_EQ(server->receivedOf<OrderCancelRequest>().size(), cancelsBefore);
        } else {
            id = send(d.ticket, QStringLiteral("10"), QString::number(low - n));
            ASSERT_FALSE(id.empty());
            ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, NEW); }, 10000))
                << "the ticket's order is listed as the broker reports it";
            const auto cancelsBefore = server->receivedOf<OrderCancelRequest>().size();
            Dialogs::queueAnswer({true, {}});
            ASSERT_TRUE(clickAsUser(formChild<QPushButton>(d.ruteo, "StopAll")));
            ASSERT_TRUE(TradingServer::waitUntil(
                [&] {
                    const auto cancels = server->receivedOf<OrderCancelRequest>();
                    return std::any_of(cancels.begin() + static_cast<std::ptrdiff_t>(cancelsBefore), cancels.end(),
                                       [&](const OrderCancelRequest& r) { return r.id() == id; });
                },
                10000ms))
                << "\"Pánico\" reaches it";
            ASSERT_TRUE(QTest::qWaitFor([&] { return hasStatus(working, id, CANCELED); }, 10000));
        }
        // The service back for the next case.
        if (down) {
            server->sendMessage(serviceBack(c.component, 100 + n));
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered(100 + n) && !state->isVisibleTo(footer); }, 10000));
        }
        EXPECT_EQ(server->receivedOf<Connect>().size(), answersBefore + 1) << "one answer per Connect of the service";
    }
}
