// What a trader aims at keeps its place whatever the trader chooses or another session does:
// Ruteo's bar with no order chosen, a plain, a BEST and an OCO order (in the main window and
// beside it the desktop, both layouts); the tabs as their counts grow and as another session
// adds and deletes watch lists; the "Sin conexión" lines over narrow lists.
#include "MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"

#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/model/orders/PreDigitadosTableModel.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "support/FormChild.h"
#include "support/ListenerTestAccess.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"
#include "tools/ServerSession.h"
#include "marketdata.pb.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;

class HeldPlaces : public WithBothLayouts<WithRecordedPopups<MainWindowLogin>> {
protected:
    // Logged in, the window taking the screen's room as the program gives it.
    PrincipalController* start(const QString& user, const QString& password) {
        PrincipalController* main = logIn(user, password);
        if (!main)
            return nullptr;
        stage->resize(QGuiApplication::primaryScreen()->availableGeometry().size());
        (void)QTest::qWaitForWindowExposed(stage.get());
        (void)QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000);
        settleUi();
        return main;
    }

    // Where each item of a bar (the parent of its "Pánico") lies in its window, an item hidden
    // with its room kept included: by name.
    using Places = std::map<std::string, QRect>;
    static Places barPlaces(QWidget* barOwner) {
        Places out;
        auto* panic = formChild<QPushButton>(barOwner, "StopAll");
        if (!panic)
            return out;
        QWidget* bar = panic->parentWidget();
        for (QWidget* w : bar->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const bool shown = w->isVisibleTo(bar->window());
            if (!shown && !w->sizePolicy().retainSizeWhenHidden())
                continue;
            out[w->objectName().toStdString()] = QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        }
        return out;
    }
    static std::string describe(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    static void expectSame(const Places& before, const Places& now, const std::string& when) {
        for (const auto& [name, was] : before) {
            const auto at = now.find(name);
            if (at == now.end())
                ADD_FAILURE() << when << ": " << name << " left the bar (was at " << describe(was) << ")";
            else if (at->second != was)
                ADD_FAILURE() << when << ": " << name << " " << describe(was) << " -> " << describe(at->second);
        }
        for (const auto& [name, rect] : now)
            if (!before.count(name))
                ADD_FAILURE() << when << ": " << name << " came onto the bar at " << describe(rect);
    }
    // The user clicks the working row of the order.
    static void clickRow(ExecutionsController* table, const std::string& id) {
        QTableView* view = table->tableExecutionReports();
        const auto shown = table->shownOrders();
        const auto at =
            std::find_if(shown.begin(), shown.end(), [&](const messages::Order& o) { return o.id() == id; });
        ASSERT_NE(at, shown.end()) << id;
        const int row = static_cast<int>(at - shown.begin());
        view->scrollTo(view->model()->index(row, OrdersTableModel::Symbol));
        const QRect cell = view->visualRect(view->model()->index(row, OrdersTableModel::Symbol));
        ASSERT_TRUE(view->viewport()->rect().contains(cell.center())) << id;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        settleUi();
    }

    // Three orders of the user, a plain and an OCO one resting, a BEST one (a strategy the user
    // may not use) rejected, chosen one after the other in Ruteo's table and in the desktop's, in
    // both styles: both bars keep every item where it was with no order chosen.
    void barsHoldStill(const QString& user, const QString& password) {
        PrincipalController* main = start(user, password);
        ASSERT_NE(main, nullptr);
        RoutingController* ruteo = main->routingViewController();
        auto* desktop = static_cast<MarketDataViewerController*>(
            openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
                   [] { return MarketDataViewerController::current(); }));
        ASSERT_NE(desktop, nullptr);
        bringInFront(stage.get(), ruteo);
        bringInFront(desktop, desktop->workingOrders());
        settleUi();
        const std::string account = Repository::user()->account(0);
        const struct {
            const char* id;
            messages::StrategyOrder strategy;
        } orders[] = {{"plain-1", messages::NONE_STRATEGY}, {"best-1", messages::BEST}, {"oco-1", messages::OCO}};
        ExecutionsController* tables[] = {ruteo->workingOrderController(), desktop->workingOrders()};
        for (const bool day : {false, true}) {
            Repository::setDayMode(day);  // as the footer's switch does
            settleUi();
            const std::string style = user.toStdString() + (day ? " day" : " night");
            // No order chosen: the bar as it is at start, or as a chosen order that left it.
            if (day) {
                OrdersModel::instance().setSelectedOrder(std::nullopt);
                settleUi();
            }
            const Places mainBefore = barPlaces(ruteo), desktopBefore = barPlaces(desktop);
            ASSERT_GT(mainBefore.size(), 10u) << style << ": Ruteo's bar shows too few items";
            ASSERT_GT(desktopBefore.size(), 1u) << style << ": the desktop's bar shows too few items";
            ASSERT_TRUE(mainBefore.count("estrategia2") && mainBefore.count("cancelOrder") &&
                        mainBefore.count("priceOrder2"))
                << style;
            if (!day) {
                for (const auto& o : orders) {
                    auto request = restingBuy(o.id, account);
                    request.mutable_order()->set_strategyorder(o.strategy);
                    // A best-price order's limit; an OCO's other leg.
                    if (o.strategy != messages::NONE_STRATEGY)
                        request.mutable_order()->set_limit(2);
                    if (o.strategy == messages::OCO)
                        request.mutable_order()->set_spread(1);
                    ASSERT_TRUE(ListenerTestAccess::send(*Repository::sessionLink(), request));
                }
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        for (const auto& o : orders)
                            for (auto* t : tables) {
                                const auto shown = t->shownOrders();
                                if (std::none_of(shown.begin(), shown.end(),
                                                 [&](const messages::Order& s) { return s.id() == o.id; }))
                                    return false;
                            }
                        return true;
                    },
                    10000))
                    << "the orders never reached both working tables";
                settleUi();
                // The rows that came move nothing on the bars either.
                expectSame(mainBefore, barPlaces(ruteo), style + " orders in");
                expectSame(desktopBefore, barPlaces(desktop), style + " orders in, desktop");
            }
            for (const auto& o : orders) {
                for (std::size_t t = 0; t < std::size(tables); ++t) {
                    const std::string when = style + " " + o.id + (t ? " from the desktop" : " from Ruteo");
                    clickRow(tables[t], o.id);
                    ASSERT_TRUE(OrdersModel::instance().selectedOrder()) << when;
                    EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), o.id) << when;
                    // The bar took the order: its strategy fields show for a strategy only.
                    EXPECT_EQ(formChild<QWidget>(ruteo, "estrategia2")->isVisible(),
                              o.strategy != messages::NONE_STRATEGY)
                        << when;
                    expectSame(mainBefore, barPlaces(ruteo), when);
                    expectSame(desktopBefore, barPlaces(desktop), when + ", desktop");
                    // For a person to look at (WINDOW_SHOTS=folder).
                    if (const char* dir = std::getenv("WINDOW_SHOTS"); dir && t == 0)
                        stage->grab().save(QStringLiteral("%1/bar-%2-%3-%4x%5-%6.png")
                                               .arg(QString::fromLocal8Bit(dir), user, QString::fromLatin1(o.id))
                                               .arg(stage->width())
                                               .arg(stage->height())
                                               .arg(day ? QStringLiteral("day") : QStringLiteral("night")));
                }
            }
        }
    }

    // The link dropped (held down by refused reconnections): each "Sin conexión" line shown in
    // the windows lies over no list's rows, and says it on one line where the list is narrow.
    void noticesCoverNoRow(const std::vector<std::pair<std::string, QWidget*>>& windows) {
        server->setRefuseUpgrade(503);
        server->dropAll();
        ASSERT_TRUE(QTest::qWaitFor([] { return UserModel::instance().linkDown(); }, 10000));
        settleUi();
        int seen = 0;
        for (const auto& [name, window] : windows) {
            ASSERT_NE(window, nullptr) << name;
            for (QLabel* notice : window->findChildren<QLabel*>(QStringLiteral("linkNotice"))) {
                if (!notice->isVisibleTo(window) || !notice->parentWidget()->isVisibleTo(window))
                    continue;
                ++seen;
                const QRect line(notice->mapToGlobal(QPoint(0, 0)), notice->size());
                const std::string what = name + " " + mousereach::nameOf(notice->parentWidget()) + " \"" +
                                         notice->text().toStdString() + "\" at " + describe(line);
                EXPECT_FALSE(notice->text().isEmpty()) << what;
                const QRect lines =
                    notice->fontMetrics().boundingRect(notice->contentsRect(), Qt::TextWordWrap, notice->text());
                EXPECT_LE(lines.height(), notice->height()) << what << " is cut";
                for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
                    if (!view->isVisibleTo(window) || qobject_cast<QHeaderView*>(view))
                        continue;
                    QWidget* rows = view->viewport();
                    const QRect area(rows->mapToGlobal(QPoint(0, 0)), rows->size());
                    EXPECT_FALSE(area.intersects(line)) << what << " covers " << (area.intersected(line).height())
                                                        << " px of the rows of " << mousereach::nameOf(view);
                }
            }
        }
        EXPECT_GT(seen, 3) << "too few lists say the link is down";
        // For a person to look at (WINDOW_SHOTS=folder).
        if (const char* dir = std::getenv("WINDOW_SHOTS"))
            for (const auto& [name, window] : windows)
                window->grab().save(QStringLiteral("%1/link-down-%2-%3x%4.png")
                                        .arg(QString::fromLocal8Bit(dir), QString::fromStdString(name))
                                        .arg(stage->width())
                                        .arg(stage->height()));
    }
};

TEST_F(HeldPlaces, RuteosBarKeepsEveryItemsPlaceWhateverOrderIsChosen) {
    barsHoldStill(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
}

TEST_F(HeldPlaces, TheCompactLayoutsBarKeepsEveryItemsPlaceToo) {
    barsHoldStill(QStringLiteral("operador"), QStringLiteral("operador1"));
}

TEST_F(HeldPlaces, NoSinConexionLineCoversARow) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    std::vector<std::pair<std::string, QWidget*>> windows{{"main", stage.get()}};
    windows.emplace_back("desktop", openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
                                           [] { return MarketDataViewerController::current(); }));
    const auto before = shownNow();
    windows.emplace_back("Trade", openBy(formChild<QPushButton>(main, "abrirTradeMKD"),
                                         [&] { return titled(QStringLiteral("Trade "), before); }));
    noticesCoverNoRow(windows);
}

TEST_F(HeldPlaces, NoSinConexionLineOfTheCompactLayoutCoversARow) {
    PrincipalController* main = start(QStringLiteral("operador"), QStringLiteral("operador1"));
    ASSERT_NE(main, nullptr);
    std::vector<std::pair<std::string, QWidget*>> windows{{"compact-main", stage.get()}};
    windows.emplace_back("compact-desktop", openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
                                                   [] { return MarketDataViewerController::current(); }));
    noticesCoverNoRow(windows);
}

// The pre-typed orders' table, on the window's own screen: its "X" is there to click without
// scrolling sideways, however wide the other columns' texts.
TEST_F(HeldPlaces, ThePreTypedTablesXIsInViewWithoutScrollingSideways) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const std::string account = Repository::user()->account(0);
    for (const auto& [id, quantity] : {std::pair{"pre-1", 1250000}, std::pair{"pre-2", 2500000}}) {
        messages::PreselectRequest r;
        r.set_username("ana");
        r.set_statuspreselect(messages::ADD_PRESELECT);
        *r.mutable_orders() = restingBuy(id, account).order();
        r.mutable_orders()->set_orderqty(quantity);
        r.mutable_orders()->set_price(7000.5);
        ASSERT_TRUE(ListenerTestAccess::send(*Repository::sessionLink(), r));
    }
    QTableView* table = main->preselectOrdersController()->tableExecutionReports();
    auto* pane = formChild<QTabWidget>(main, "tabPaneTradeGeneral");
    ASSERT_TRUE(pane);
    QTest::mouseClick(pane->tabBar(), Qt::LeftButton, {},
                      pane->tabBar()->tabRect(pane->indexOf(formChild<QWidget>(main, "tabPreDigitadas"))).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 10000));
    settleUi();
    // The table as the user finds it, scrolled to its start: "X" of each row lies within the
    // table's width, and a click on it removes that row's order.
    table->horizontalScrollBar()->setValue(0);
    QHeaderView* header = table->horizontalHeader();
    const int left = header->sectionViewportPosition(PreDigitadosTableModel::Delete);
    const int width = header->sectionSize(PreDigitadosTableModel::Delete);
    EXPECT_GE(left, 0);
    EXPECT_LE(left + width, table->viewport()->width())
        << "\"Eliminar\" at " << left << "+" << width << " in a table " << table->viewport()->width() << " wide";
    const int row = table->model()->rowCount() - 1;
    const QString quantity = table->model()->index(row, PreDigitadosTableModel::Qty).data().toString();
    const QRect x = table->visualRect(table->model()->index(row, PreDigitadosTableModel::Delete));
    ASSERT_TRUE(table->viewport()->rect().contains(x.center())) << describe(x);
    const auto removals = [&] {
        std::vector<messages::PreselectRequest> out;
        for (const auto& r : server->receivedOf<messages::PreselectRequest>())
            if (r.statuspreselect() == messages::REMOVE_PRESELECT)
                out.push_back(r);
        return out;
    };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, x.center());
    ASSERT_TRUE(TradingServer::waitUntil([&] { return removals().size() == 1; }, 10000ms));
    EXPECT_EQ(removals()[0].orders().orderqty(), quantity == QStringLiteral("1.250.000") ? 1250000 : 2500000)
        << quantity.toStdString();
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0) << "the click scrolled the table";
}

// The working count grows from one figure to two: the tab after it ("Ejecutadas") stays where
// it was, and the trade panes' tabs stay with their buttons.
TEST_F(HeldPlaces, ACountThatGrowsMovesNoTabAfterIt) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    RoutingController* ruteo = main->routingViewController();
    bringInFront(stage.get(), ruteo);
    settleUi();
    auto* routing = formChild<QTabWidget>(ruteo, "tabRouting");
    auto* executed = formChild<QWidget>(ruteo, "tabEjecutadas");
    ASSERT_TRUE(routing && executed);
    QTabBar* bar = routing->tabBar();
    const auto executedTab = [&] {
        const QRect tab = bar->tabRect(routing->indexOf(executed));
        return QRect(bar->mapTo(stage.get(), tab.topLeft()), tab.size());
    };
    // Every button of the window's tab bars, where it lies.
    const auto tabButtons = [&] {
        Places out;
        for (QTabBar* b : stage->findChildren<QTabBar*>())
            for (int i = 0; i < b->count(); ++i)
                for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
                    if (QWidget* w = b->tabButton(i, side); w && w->isVisibleTo(stage.get()))
                        out[mousereach::nameOf(w) + " " + std::to_string(i)] =
                            QRect(w->mapTo(stage.get(), QPoint(0, 0)), w->size());
        return out;
    };
    const QString firstTitle = routing->tabText(routing->indexOf(ruteo->findChild<QWidget*>("tabRuteo")));
    const QRect before = executedTab();
    const Places buttonsBefore = tabButtons();
    const std::string account = Repository::user()->account(0);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(
            ListenerTestAccess::send(*Repository::sessionLink(), restingBuy("count-" + std::to_string(i), account)));
    ASSERT_TRUE(QTest::qWaitFor([] { return OrdersModel::instance().liveCount() >= 12; }, 10000));
    settleUi();
    const QString grown = routing->tabText(routing->indexOf(ruteo->findChild<QWidget*>("tabRuteo")));
    ASSERT_NE(grown, firstTitle);
    ASSERT_TRUE(grown.contains(QStringLiteral("(1"))) << grown.toStdString();
    EXPECT_EQ(executedTab(), before) << firstTitle.toStdString() << " -> " << grown.toStdString() << ": "
                                     << describe(before) << " -> " << describe(executedTab());
    expectSame(buttonsBefore, tabButtons(), "the tab buttons after the count grew");
}

// On a laptop's width the two tapes lie one over the other: the market tape's columns widening
// as wider trades come moves neither pane's tab bar.
TEST_F(HeldPlaces, TapesOneOverTheOtherKeepTheirTabBarsWhenAColumnWidens) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    stage->resize(1366, 768);
    settleUi();
    auto* trade = formChild<QTabWidget>(main, "TabPaneTrade");
    auto* general = formChild<QTabWidget>(main, "tabPaneTradeGeneral");
    ASSERT_TRUE(trade && general);
    const auto bars = [&] {
        Places out;
        for (QTabWidget* pane : {trade, general})
            // Where the bar begins and how tall: its width follows the tab's count.
            out[pane->objectName().toStdString()] =
                QRect(pane->tabBar()->mapTo(stage.get(), QPoint(0, 0)), QSize(1, pane->tabBar()->height()));
        return out;
    };
    const Places before = bars();
    ASSERT_GT(before.at("tabPaneTradeGeneral").top(), before.at("TabPaneTrade").bottom())
        << "the tapes lie side by side at 1366: " << describe(before.at("TabPaneTrade")) << " / "
        << describe(before.at("tabPaneTradeGeneral"));
    // Market trades whose price, quantity and brokers read wider than any before.
    TradeGeneralesController* tape = main->tradeGeneralesController();
    const int shownBefore = tape->shownWidth();
    const int rowsBefore = tape->model()->rowCount();
    for (int i = 0; i < 3; ++i) {
        messages::TradeGeneral t;
        t.set_idgenerico("ancho-" + std::to_string(i));
        t.mutable_t()->set_seconds(1'700'000'000 + i);
        t.set_symbol("FALABELLA");
        t.set_price(987654321.25 + i);
        t.set_qty(987654321 + i);
        t.set_buyer("CORREDORA-MUY-LARGA-" + std::to_string(i));
        t.set_seller("OTRA-CORREDORA-LARGA");
        t.set_securityexchange(messages::BCS);
        t.set_settltype(messages::T2);
        server->sendMessage(t);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return tape->model()->rowCount() >= rowsBefore + 3; }, 10000));
    settleUi();
    ASSERT_GT(tape->shownWidth(), shownBefore) << "the tape's columns did not widen";
    expectSame(before, bars(), "the tab bars after the market tape's column widened");
}

// Another session of the user adds and deletes lists: "+" stays the last tab, the list the
// trader looks at stays in front; the list in front deleted gives its place to a neighbour.
TEST_F(HeldPlaces, AnotherSessionsListsNeitherMovePlusNorTakeTheShownTab) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    auto* lists = formChild<QTabWidget>(main, "tpMkData");
    ASSERT_NE(lists, nullptr);
    const auto titles = [&] {
        QStringList out;
        for (int i = 0; i < lists->count(); ++i)
            out << lists->tabText(i);
        return out;
    };
    const auto shownTitle = [&] { return lists->tabText(lists->currentIndex()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles().contains(QStringLiteral("Internacional")); }, 10000))
        << titles().join(u',').toStdString();
    const auto plusLast = [&] { return titles().indexOf(QStringLiteral("+")) == lists->count() - 1; };
    EXPECT_TRUE(plusLast()) << titles().join(u',').toStdString();
    // The trader shows "Internacional" with a click on its tab.
    const auto clickTab = [&](const QString& title) {
        QTabBar* bar = lists->tabBar();
        const int at = titles().indexOf(title);
        ASSERT_GE(at, 0) << title.toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(at).center());
        settleUi();
        ASSERT_EQ(shownTitle(), title);
    };
    clickTab(QStringLiteral("Internacional"));

    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    const auto request = [&](messages::StatusPortfolio status, const char* name) {
        messages::PortfolioRequest r;
        r.set_statusportfolio(status);
        r.set_username("ana");
        r.set_nameportfolio(name);
        r.set_marketdatacontrollerid("otra-estacion");
        elsewhere.send(r);
    };
    const struct {
        messages::StatusPortfolio status;
        const char* name;
        bool listed;  // after the answer
    } steps[] = {{messages::NEW_PORTFOLIO, "Otra", true},
                 {messages::NEW_PORTFOLIO, "Tercera", true},
                 {messages::DELETE_PORTFOLIO, "Otra", false}};
    for (const auto& step : steps) {
        request(step.status, step.name);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return titles().contains(QString::fromLatin1(step.name)) == step.listed; }, 10000))
            << step.name << ": " << titles().join(u',').toStdString();
        settleUi();
        EXPECT_TRUE(plusLast()) << step.name << ": " << titles().join(u',').toStdString();
        EXPECT_EQ(shownTitle(), QStringLiteral("Internacional")) << step.name;
    }
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "a tab change opened a question";

    // The list in front deleted elsewhere: a neighbour shows, never "+" (nor its question).
    clickTab(QStringLiteral("Tercera"));
    request(messages::DELETE_PORTFOLIO, "Tercera");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !titles().contains(QStringLiteral("Tercera")); }, 10000));
    settleUi();
    EXPECT_TRUE(plusLast()) << titles().join(u',').toStdString();
    EXPECT_EQ(shownTitle(), QStringLiteral("Internacional"));
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "a tab change opened a question";
}

}  // namespace
