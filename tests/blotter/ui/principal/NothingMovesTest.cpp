// Nothing moves under the mouse: in every window a trader works in, no button, field or table
// shifts when notices come (one, then three), when the link drops and comes back, or when the
// notices go; and a click aimed before a notice came lands on what was aimed at. The rows of a
// live table hold still under the resting pointer whatever arrives, goes or re-sorts meanwhile:
// the click at the point aimed at acts on what lay there before, or on nothing.
#include "MainWindowLoginFixture.h"
#include "../basket/BasketPaste.h"
#include "../ticket/TicketFixture.h"

#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/basket/BasketTabController.h"
#include "blotter/controller/book/BookViewController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/controller/widgets/RowHold.h"
#include "blotter/desk/OutGate.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/model/orders/PreDigitadosTableModel.h"
#include "blotter/utils/Notifier.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "support/FormChild.h"
#include "support/ListenerTestAccess.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"
#include "tools/ServerSession.h"

#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class NothingMoves : public basketpaste::WithBaskets<WithBothLayouts<WithRecordedPopups<MainWindowLogin>>> {
protected:
    void TearDown() override {
        if (toasts)
            toasts->clear();
        closeWindowsBeside();
        LibroEmergentePrincipalController::resetForTests();
        RowHold::setClockForTests(nullptr);
        WithBaskets::TearDown();
    }

    // The main window logged in, with the notices shown in every window as the program shows
    // them (the main window's strip is made before the first notice, as at start).
    PrincipalController* start(const QString& user, const QString& password) {
        PrincipalController* main = logIn(user, password);
        if (!main)
            return nullptr;
        toasts = PopupNotifier::install();
        Notifier::INSTANCE().setStage(stage.get());
        RowHold::setClockForTests([this] { return clockNow; });
        stage->resize(QGuiApplication::primaryScreen()->availableGeometry().size());
        (void)QTest::qWaitForWindowExposed(stage.get());
        (void)QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000);
        settleUi();
        return main;
    }

    // Where every control a user aims at lies on the screen: buttons, fields, lists, tables and
    // their rows' viewport, tab bars. The notices' own buttons are left out.
    using Places = std::map<QWidget*, std::pair<std::string, QRect>>;
    static Places places(const std::vector<std::pair<std::string, QWidget*>>& windows) {
        Places out;
        for (const auto& [name, window] : windows) {
            if (!window)
                continue;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                const bool aimed = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                                   qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                   qobject_cast<QTabBar*>(w) ||
                                   (w->parentWidget() && qobject_cast<QAbstractItemView*>(w->parentWidget()) &&
                                    qobject_cast<QAbstractItemView*>(w->parentWidget())->viewport() == w);
                if (!aimed || !w->isVisible() || w->window() != window)
                    continue;
                bool inNotices = false;
                for (QWidget* p = w; p && !inNotices; p = p->parentWidget())
                    inNotices = qobject_cast<NoticeArea*>(p) != nullptr;
                if (!inNotices)
                    out[w] = {name + " " + mousereach::nameOf(w), QRect(w->mapToGlobal(QPoint(0, 0)), w->size())};
            }
        }
        return out;
    }
    // Each control shown both times that is not where it was.
    static std::vector<std::string> moved(const Places& before, const Places& after) {
        std::vector<std::string> out;
        for (const auto& [w, was] : before) {
            const auto now = after.find(w);
            if (now == after.end() || now->second.second == was.second)
                continue;
            const QRect a = was.second, b = now->second.second;
            out.push_back(was.first + ": " + std::to_string(a.x()) + "," + std::to_string(a.y()) + " " +
                          std::to_string(a.width()) + "x" + std::to_string(a.height()) + " -> " +
                          std::to_string(b.x()) + "," + std::to_string(b.y()) + " " + std::to_string(b.width()) + "x" +
                          std::to_string(b.height()));
        }
        return out;
    }

    // One, then three notices, the link dropped (held down) and back, and the notices gone:
    // after each, every control is where it was.
    void holdStill(const std::vector<std::pair<std::string, QWidget*>>& windows) {
        settleUi();
        const Places base = places(windows);
        ASSERT_GT(base.size(), 20u) << "the windows show too few controls to compare";
        const auto expectStill = [&](const char* when) {
            settleUi();
            for (const auto& m : moved(base, places(windows)))
                ADD_FAILURE() << when << ": " << m;
        };
        Notifier& n = Notifier::INSTANCE();
        n.notifyInfo(QStringLiteral("Noticias"), QStringLiteral("COPEC informa un hecho esencial"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->noticeCount() == 1; }, 5000));
        expectStill("one notice");
        n.notifyWarning(QStringLiteral("Aviso"), QStringLiteral("Mercado en subasta"));
        n.notifyError(QStringLiteral("Rechazo"), QString::fromUtf8("Cantidad vacía"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->noticeCount() == 3; }, 5000));
        expectStill("three notices");
        // The link down, held there by refused reconnections, then back.
        server->setRefuseUpgrade(503);
        server->dropAll();
        ASSERT_TRUE(QTest::qWaitFor([] { return UserModel::instance().linkDown(); }, 10000));
        expectStill("the link down");
        const int accepted = server->acceptedUpgrades();
        server->setRefuseUpgrade(0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return server->acceptedUpgrades() > accepted && !UserModel::instance().linkDown() &&
                       Repository::sessionLink() && Repository::sessionLink()->isConnected();
            },
            30000));
        expectStill("the link back");
        toasts->clear();
        expectStill("the notices gone");
    }

    // The mouse rests on `aimed` (measured now), a notice comes, then the click: what takes it.
    QWidget* clickAfterANotice(QWidget* aimed, const QPoint& at) {
        const int before = toasts->noticeCount();
        Notifier::INSTANCE().notifyInfo(QStringLiteral("Noticias %1").arg(before),
                                        QStringLiteral("Hecho esencial %1").arg(before));
        (void)QTest::qWaitFor([&] { return toasts->noticeCount() > before; }, 5000);
        QCoreApplication::processEvents();
        return clickAtAsUser(aimed->window(), at);
    }

    // The pointer moved to `at` of `widget`, as the window system moves it (enter and leave).
    // Over another window than the main one, sent to that window: the test platform keeps no
    // stacking order and would give the move to the main window under it.
    void pointTo(QWidget* widget, const QPoint& at) const {
        if (widget->window() == stage.get()) {
            QTest::mouseMove(widget, at);
        } else {
            QWindow* window = widget->window()->windowHandle();
            QTest::mouseMove(window, window->mapFromGlobal(widget->mapToGlobal(at)));
        }
        QCoreApplication::processEvents();
    }
    // The pointer taken off `table` onto `elsewhere`, the hold's grace run out and the rows it
    // held shown; then as long again, so the rows' move is old when the pointer comes back.
    void pointAway(QTableView* table, QWidget* elsewhere) {
        pointTo(elsewhere, elsewhere->rect().center());
        clockNow += RowHold::kGrace + 1ms;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !RowHold::of(table)->holding(); }, 10000))
            << "the rows were held after the pointer left";
        clockNow += RowHold::kGrace + 1ms;
        settleUi();
    }
    // The pointer parked on the cell at `row`, `column`: where it lies on the screen.
    QPoint park(QTableView* table, int row, int column) const {
        const QPoint at = table->visualRect(table->model()->index(row, column)).center();
        pointTo(table->viewport(), at);
        EXPECT_TRUE(RowHold::of(table)->holding()) << "the pointer's arrival did not hold the rows";
        return table->viewport()->mapToGlobal(at);
    }
    // The trader sorts `table` by `column` with clicks on its header, once more for `order`.
    static void sortBy(QTableView* table, int column, Qt::SortOrder order) {
        auto* header = table->horizontalHeader();
        const auto sortClick = [&] {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                     header->height() / 2));
            settleUi();
        };
        sortClick();
        if (header->sortIndicatorOrder() != order)
            sortClick();
    }
    static std::string textAt(QTableView* table, const QPoint& global, int column) {
        return table->indexAt(table->viewport()->mapFromGlobal(global))
            .siblingAtColumn(column)
            .data()
            .toString()
            .toStdString();
    }
    static std::string markText(QTableView* table) {
        auto* mark = table->findChild<QToolButton*>(QStringLiteral("rowsWaiting"));
        return mark && mark->isVisible() ? mark->text().toStdString() : std::string();
    }
    // The basket window opened from the main window, once the ticket knows the user's accounts
    // (each pasted line names one).
    BasketController* openBaskets(PrincipalController* main) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return formChild<QComboBox>(main->lanzadorController(), "acAccount")->count() == 2; }, 10000));
        return static_cast<BasketController*>(
            openBy(formChild<QPushButton>(main, "openBaskets"), [] { return BasketController::current(); }));
    }
    // The pointer parked on the second row of `table`, `arrive` brings a row above it (true once
    // it came), the click at the point: the order of the row aimed at is selected. Away from the
    // table (on `away`), the rows are the list's.
    void expectAimedOrderSelected(ExecutionsController* table, const std::function<bool()>& arrive, QWidget* away) {
        QTableView* view = table->tableExecutionReports();
        ASSERT_TRUE(view->isVisible());
        clockNow += RowHold::kGrace + 1ms;  // the rows came well before the pointer
        const QPoint at = park(view, 1, OrdersTableModel::Symbol);
        const std::string aimed = textAt(view, at, OrdersTableModel::Id);
        ASSERT_FALSE(aimed.empty());
        ASSERT_TRUE(arrive()) << "no row came";
        settleUi();
        EXPECT_EQ(textAt(view, at, OrdersTableModel::Id), aimed) << "the row under the pointer moved";
        EXPECT_FALSE(markText(view).empty());
        QWidget* hit = clickAtAsUser(view->window(), at);
        EXPECT_EQ(hit, view->viewport()) << "the click went to " << mousereach::nameOf(hit);
        settleUi();
        ASSERT_TRUE(OrdersModel::instance().selectedOrder());
        EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), aimed);
        pointAway(view, away);
        EXPECT_EQ(view->model()->rowCount(), table->shown()->rowCount());
    }
    // A buy of COPEC typed into the ticket with the keys, below the best offer so that it rests.
    void typeRestingOrder(PrincipalController* main) {
        LanzadorController* ticket = main->lanzadorController();
        choose(formChild<QComboBox>(ticket, "secExchOrder"), QStringLiteral("XSGO"));
        typeInto(formChild<QLineEdit>(ticket, "ticket"), QStringLiteral("COPEC"));
        double best = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
                if (!offers || offers->rowCount() == 0 || offers->entryAt(0)->getSymbol() != QStringLiteral("COPEC"))
                    return false;
                best = offers->entryAt(0)->getPriceValue();
                return true;
            },
            10000));
        typeInto(formChild<QLineEdit>(ticket, "quantity"), QStringLiteral("100"));
        typeInto(formChild<QLineEdit>(ticket, "priceOrder"), QString::number(static_cast<long long>(best * 0.8)));
        choose(formChild<QComboBox>(ticket, "acAccount"), QStringLiteral("CTA201"));
        // The broker of the first order again: a row chosen since filled the ticket with its own.
        auto* broker = formChild<QComboBox>(ticket, "brokerOrder");
        if (ticketBroker.isEmpty())
            ticketBroker = broker->currentText();
        else
            choose(broker, ticketBroker);
        // The symbol's suggestions put away, as the trader's Escape does.
        while (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
    }
    QString ticketBroker;
    // The ticket's "Enviar" clicked with its question shown as the terminal shows it, a modal
    // box; `whileOpen` is the trader's hand while the box is open, and answers it. The id of the
    // order that went out.
    std::string sendThroughTheBox(LanzadorController* ticket,
                                  const std::function<void(QMessageBox&, QAbstractButton& ok)>& whileOpen) {
        const auto sent = server->receivedOf<messages::NewOrderRequest>().size();
        Dialogs::stopRecording();
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (shown || !box || !box->isVisible() || !QTest::qWaitForWindowExposed(box))
                return;
            shown = true;
            poll.stop();
            QAbstractButton* ok = nullptr;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromLatin1(Dialogs::kOk))
                    ok = b;
            if (ok)
                whileOpen(*box, *ok);
            else
                ADD_FAILURE() << "the question has no \"Aceptar\"";
            if (box->isVisible()) {
                ADD_FAILURE() << "the question is still open";
                box->reject();
            }
        });
        poll.start();
        auto* route = formChild<QPushButton>(ticket, "routeOrder");
        QTest::mouseClick(route, Qt::LeftButton, {}, route->rect().center());
        poll.stop();
        Dialogs::startRecording();
        EXPECT_TRUE(shown) << "no question showed";
        if (!QTest::qWaitFor([&] { return server->receivedOf<messages::NewOrderRequest>().size() == sent + 1; }, 10000))
            return {};
        return server->receivedOf<messages::NewOrderRequest>().back().order().id();
    }
    // Whether the table shows the order's row now (not waiting behind a mark).
    static bool inRows(QTableView* view, const std::string& id) {
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, OrdersTableModel::Id).data().toString().toStdString() == id)
                return true;
        return false;
    }
    // Every text the notices shown hold.
    QString noticesShown() const {
        QStringList out;
        for (auto* popup : toasts->visiblePopups())
            for (auto* label : popup->findChildren<QLabel*>())
                out << label->text();
        return out.join(QLatin1Char('\n'));
    }

    std::shared_ptr<PopupNotifier> toasts;
    // The holds' clock: the races move it.
    std::chrono::steady_clock::time_point clockNow = std::chrono::steady_clock::now();
};

// Sent by another session of the user: true once the terminal lists it.
bool listedOnceSent(ServerSession& elsewhere, const messages::NewOrderRequest& request) {
    elsewhere.send(request);
    return QTest::qWaitFor([&] { return OrdersModel::instance().workingOrder(request.order().id()).has_value(); },
                           10000);
}

TEST_F(NothingMoves, NoControlOfAnyWindowMovesWhenNoticesAndTheLinkComeAndGo) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    std::vector<std::pair<std::string, QWidget*>> windows{{"main", stage.get()}};
    windows.emplace_back("desktop", openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
                                           [] { return MarketDataViewerController::current(); }));
    windows.emplace_back(
        "baskets", openBy(formChild<QPushButton>(main, "openBaskets"), [] { return BasketController::current(); }));
    windows.emplace_back("tenbook", openBy(formChild<QPushButton>(main->lanzadorController(), "addBookButton"), [] {
                             const auto& stages = LibroEmergentePrincipalController::multibookStages();
                             return stages.empty() ? nullptr : static_cast<QWidget*>(stages.begin()->second.data());
                         }));
    for (const auto& [button, title] : {std::pair{"abrirBoook", "Book "}, std::pair{"abrirTradeMKD", "Trade "}}) {
        const auto before = shownNow();
        windows.emplace_back(title, openBy(formChild<QPushButton>(main, button),
                                           [&] { return titled(QString::fromLatin1(title), before); }));
    }
    for (const auto& [name, window] : windows)
        ASSERT_NE(window, nullptr) << name << " did not open";
    holdStill(windows);
}

TEST_F(NothingMoves, TheCompactWindowsHoldStillToo) {
    PrincipalController* main = start(QStringLiteral("operador"), QStringLiteral("operador1"));
    ASSERT_NE(main, nullptr);
    std::vector<std::pair<std::string, QWidget*>> windows{{"compact-main", stage.get()}};
    windows.emplace_back("compact-desktop", openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
                                                   [] { return MarketDataViewerController::current(); }));
    ASSERT_NE(windows.back().second, nullptr);
    holdStill(windows);
}

// The races as traders met them: the mouse on "Pánico" when a notice comes, and on a row of
// Ruteo's working table at its bottom edge, where "Cancelar" moved to. The control aimed at is
// the one that acts: "Pánico" asks its question, the row is selected, nothing is cancelled and
// the link is not dropped.
TEST_F(NothingMoves, AClickAimedBeforeANoticeLandsOnWhatWasAimedAt) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(
            ListenerTestAccess::send(*Repository::sessionLink(), restingBuy("resting-" + std::to_string(i), account)));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            for (int i = 0; i < 8; ++i)
                if (!OrdersModel::instance().workingOrder("resting-" + std::to_string(i)))
                    return false;
            return true;
        },
        10000));
    RoutingController* ruteo = main->routingViewController();
    bringInFront(main, ruteo);
    settleUi();
    const int accepted = server->acceptedUpgrades();
    const auto cancels = [&] { return server->receivedOf<messages::OrderCancelRequest>().size(); };
    const auto cancelsBefore = cancels();

    // The first row selected, then the mouse on the lowest row shown.
    QTableView* view = ruteo->workingOrderController()->tableExecutionReports();
    ASSERT_GT(view->model()->rowCount(), 1);
    const QModelIndex first = view->model()->index(0, OrdersTableModel::Symbol);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
    settleUi();
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    int lowest = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QRect cell = view->visualRect(view->model()->index(row, OrdersTableModel::Symbol));
        if (view->viewport()->rect().contains(cell.adjusted(0, 0, 0, -2).bottomLeft()))
            lowest = row;
    }
    ASSERT_GT(lowest, 0);
    const QModelIndex aimedRow = view->model()->index(lowest, OrdersTableModel::Symbol);
    const QString aimedId = aimedRow.siblingAtColumn(OrdersTableModel::Id).data().toString();
    const QRect cell = view->visualRect(aimedRow);
    const QPoint rowAt = view->viewport()->mapToGlobal(QPoint(cell.center().x(), cell.bottom() - 2));
    QWidget* hit = clickAfterANotice(view->viewport(), rowAt);
    EXPECT_EQ(hit, view->viewport()) << "the click went to " << mousereach::nameOf(hit);
    settleUi();
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_EQ(QString::fromStdString(OrdersModel::instance().selectedOrder()->id()), aimedId);

    // The mouse on "Pánico": its question comes, declined; nothing is cancelled, no reconnection.
    auto* panic = formChild<QPushButton>(ruteo, "StopAll");
    ASSERT_TRUE(panic && panic->isEnabled());
    (void)Dialogs::takeShown();
    Dialogs::queueAnswer({false, {}});
    hit = clickAfterANotice(panic, panic->mapToGlobal(panic->rect().center()));
    EXPECT_EQ(hit, panic) << "the click went to " << mousereach::nameOf(hit);
    settleUi();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
    // Two more notices while the mouse stays, then "Cancelar" aimed at and hit: it cancels only
    // the selected order.
    auto* cancel = formChild<QPushButton>(ruteo, "cancelOrder");
    ASSERT_TRUE(cancel && cancel->isEnabled());
    hit = clickAfterANotice(cancel, cancel->mapToGlobal(cancel->rect().center()));
    EXPECT_EQ(hit, cancel) << "the click went to " << mousereach::nameOf(hit);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return cancels() == cancelsBefore + 1; }, 10000ms));
    EXPECT_EQ(QString::fromStdString(server->receivedOf<messages::OrderCancelRequest>().back().id()), aimedId);
    settleUi();
    EXPECT_EQ(server->acceptedUpgrades(), accepted) << "the link was dropped";
    EXPECT_EQ(cancels(), cancelsBefore + 1);
}

// Ruteo's working table, newest first, six resting orders and the pointer on the third row:
// an order of the user arrives from another session of the user, from the terminal's own
// ticket, or (the table sorted by "Precio") another session's replace re-sorts it. The rows
// stay; the click at the point selects the order that lay there before the event and
// "Cancelar" cancels that one; once the pointer leaves, the new row comes in and the selection
// stays on its order. Rows that moved just before the pointer came take no click at all.
TEST_F(NothingMoves, ARowAimedAtInRuteoIsTheOneSelectedAndCancelledWhateverArrives) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    int made = 0;
    const auto resting = [&](double price) {
        auto request = restingBuy("aimed-" + std::to_string(++made), account);
        request.mutable_order()->set_price(price);
        return request;
    };
    const auto working = [](const std::string& id) { return OrdersModel::instance().workingOrder(id).has_value(); };
    for (int i = 0; i < 6; ++i) {
        const auto request = resting(10 + i);
        ASSERT_TRUE(listedOnceSent(elsewhere, request));
    }
    RoutingController* ruteo = main->routingViewController();
    bringInFront(main, ruteo);
    settleUi();
    ExecutionsController* orders = ruteo->workingOrderController();
    QTableView* view = orders->tableExecutionReports();
    auto* cancel = formChild<QPushButton>(ruteo, "cancelOrder");
    ASSERT_TRUE(cancel);
    LanzadorController* ticket = main->lanzadorController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return formChild<QComboBox>(ticket, "acAccount")->count() == 2; }, 10000));
    const auto cancels = [&] { return server->receivedOf<messages::OrderCancelRequest>(); };

    enum class Event { OtherSessionOrder, TicketOrder, AimedWhileAsked, BasketExecAll, OtherSessionReplaceResorts };
    const std::pair<const char*, Event> races[] = {
        // The ticket first: a chosen row fills the ticket with that order's routing.
        {"the ticket's own order", Event::TicketOrder},
        // The pointer moved onto the rows while the ticket's question is open, the question
        // answered with the keys, the own order listed.
        {"the own order asked with the pointer moved onto the rows meanwhile", Event::AimedWhileAsked},
        {"another session's order", Event::OtherSessionOrder},
        {"a basket's Exec All", Event::BasketExecAll},
        {"another session's replace re-sorts by Precio", Event::OtherSessionReplaceResorts},
    };
    for (const auto& [what, event] : races) {
        SCOPED_TRACE(what);
        std::pair<messages::Basket, BasketTabController*> basket{};
        if (event == Event::BasketExecAll) {
            // A basket of one line, pasted before the pointer comes; nothing of it is working yet.
            auto* window = openBaskets(main);
            ASSERT_NE(window, nullptr);
            basket = pasteBasket(window, "RUTEO", {basketpaste::line("BUY", 10, "1", "RUTEO")});
            ASSERT_NE(basket.second, nullptr);
            window->tabBasket()->setCurrentWidget(basket.second);
        }
        pointAway(view, cancel);
        if (event == Event::OtherSessionReplaceResorts) {
            // The trader sorts by "Precio", lowest first.
            sortBy(view, OrdersTableModel::Px, Qt::AscendingOrder);
            ASSERT_EQ(view->horizontalHeader()->sortIndicatorSection(), int(OrdersTableModel::Px));
            ASSERT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        }
        ASSERT_GE(view->model()->rowCount(), 6);
        const std::string first = view->model()->index(0, OrdersTableModel::Id).data().toString().toStdString();
        // Where the pointer rests: parked there now, or, on the road of the question, moved there
        // while the question is open.
        const QPoint at = event == Event::AimedWhileAsked
                              ? view->viewport()->mapToGlobal(
                                    view->visualRect(view->model()->index(2, OrdersTableModel::Symbol)).center())
                              : park(view, 2, OrdersTableModel::Symbol);
        const std::string aimed = textAt(view, at, OrdersTableModel::Id);
        ASSERT_FALSE(aimed.empty());

        const auto cancelsBefore = cancels().size();
        const int rowsBefore = static_cast<int>(orders->rows()->orders().size());
        std::string arrived;
        switch (event) {
        case Event::OtherSessionOrder: {
            const auto request = resting(20);
            arrived = request.order().id();
            elsewhere.send(request);
            break;
        }
        case Event::TicketOrder: {
            // Typed and sent with the keys and a click on the ticket; the pointer as Qt knows it stays.
            ASSERT_NO_FATAL_FAILURE(typeRestingOrder(main));
            const auto sent = server->receivedOf<messages::NewOrderRequest>().size();
            Dialogs::queueAnswer({true, {}});
            auto* route = formChild<QPushButton>(ticket, "routeOrder");
            QTest::mouseClick(route, Qt::LeftButton, {}, route->rect().center());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return server->receivedOf<messages::NewOrderRequest>().size() == sent + 1; }, 10000))
                << noticesShown().toStdString();
            arrived = server->receivedOf<messages::NewOrderRequest>().back().order().id();
            break;
        }
        case Event::AimedWhileAsked: {
            ASSERT_NO_FATAL_FAILURE(typeRestingOrder(main));
            ASSERT_FALSE(RowHold::of(view)->holding());
            arrived = sendThroughTheBox(ticket, [&](QMessageBox& box, QAbstractButton& ok) {
                // The window under the box gets none of the moves.
                EXPECT_FALSE(box.frameGeometry().contains(at)) << "the row aimed at lies under the question";
                pointTo(view->viewport(), view->viewport()->mapFromGlobal(at));
                EXPECT_EQ(box.focusWidget(), &ok);
                QTest::keyClick(&ok, Qt::Key_Space);
            });
            ASSERT_FALSE(arrived.empty()) << noticesShown().toStdString();
            EXPECT_TRUE(RowHold::of(view)->holding()) << "the pointer moved onto the rows does not hold them";
            break;
        }
        case Event::BasketExecAll: {
            // Pressed in the basket window and confirmed; the pointer as Qt knows it stays.
            Dialogs::queueAnswer({true, {}});
            ASSERT_TRUE(clickAsUser(basket.second->execButton()));
            arrived = basket.first.orders(0).id();
            break;
        }
        case Event::OtherSessionReplaceResorts: {
            messages::OrderReplaceRequest replace;
            replace.set_id(first);
            replace.set_quantity(100);
            replace.set_price(90);
            elsewhere.send(replace);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const auto o = OrdersModel::instance().workingOrder(first);
                    return o && o->price() == 90;
                },
                10000));
            break;
        }
        }
        if (!arrived.empty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return working(arrived); }, 10000));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return static_cast<int>(orders->rows()->orders().size()) > rowsBefore ||
                       event == Event::OtherSessionReplaceResorts;
            },
            10000));
        settleUi();
        EXPECT_EQ(textAt(view, at, OrdersTableModel::Id), aimed) << "the row under the pointer moved";
        EXPECT_EQ(markText(view),
                  event == Event::OtherSessionReplaceResorts ? "Cambios en espera ↑" : "1 orden nueva ↑");

        QWidget* hit = clickAtAsUser(view->window(), at);
        EXPECT_EQ(hit, view->viewport()) << "the click went to " << mousereach::nameOf(hit);
        settleUi();
        ASSERT_TRUE(OrdersModel::instance().selectedOrder());
        EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), aimed);
        // On the way to "Cancelar", what waited comes in; the selection stays on its order.
        pointAway(view, cancel);
        EXPECT_EQ(view->model()->rowCount(), orders->shown()->rowCount());
        EXPECT_TRUE(markText(view).empty());
        if (!arrived.empty()) {
            EXPECT_TRUE(orders->showsOrder(arrived));
        }
        ASSERT_TRUE(orders->selectedOrder());
        EXPECT_EQ(orders->selectedOrder()->id(), aimed);
        ASSERT_TRUE(clickAsUser(cancel));
        ASSERT_TRUE(TradingServer::waitUntil([&] { return cancels().size() == cancelsBefore + 1; }, 10000ms));
        EXPECT_EQ(cancels().back().id(), aimed);
        // Its report in before the next step: its row going (and the selection with it) is no event
        // the next step makes.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto o = OrdersModel::instance().workingOrder(aimed);
                return o && o->ordstatus() == messages::CANCELED;
            },
            10000));
        settleUi();
    }

    // The rows move while the pointer is away; it comes and clicks at once: nothing is chosen
    // and a notice says why. A grace later the same click chooses the row it finds.
    pointAway(view, cancel);
    const auto selectedBefore = OrdersModel::instance().selectedOrder();
    const auto request = resting(30);
    elsewhere.send(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return orders->showsOrder(request.order().id()); }, 10000));
    settleUi();
    const QPoint at = park(view, 2, OrdersTableModel::Symbol);
    const std::string found = textAt(view, at, OrdersTableModel::Id);
    (void)clickAtAsUser(view->window(), at);
    settleUi();
    EXPECT_EQ(OrdersModel::instance().selectedOrder().has_value(), selectedBefore.has_value());
    if (selectedBefore && OrdersModel::instance().selectedOrder()) {
        EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), selectedBefore->id());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return noticesShown().contains(QString::fromUtf8("se movieron")); }, 5000))
        << noticesShown().toStdString();
    clockNow += RowHold::kGrace;
    (void)clickAtAsUser(view->window(), at);
    settleUi();
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), found);

    // For a person to look at: ROWS_SCREENSHOT_DIR=dir saves the main window with two orders
    // waiting under the resting pointer, at 1920x1080 and 1366x768.
    if (const char* dir = std::getenv("ROWS_SCREENSHOT_DIR")) {
        for (int i = 0; i < 2; ++i) {
            const auto more = resting(40 + i);
            elsewhere.send(more);
            ASSERT_TRUE(QTest::qWaitFor([&] { return working(more.order().id()); }, 10000));
        }
        for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1366, 768}}) {
            stage->resize(w, h);
            settleUi();
            QTest::qWait(200);
            const QString file =
                QStringLiteral("%1/rows-waiting-%2x%3.png").arg(QString::fromLocal8Bit(dir)).arg(w).arg(h);
            EXPECT_TRUE(stage->grab().save(file)) << file.toStdString();
        }
    }
}

// The pre-typed table, earliest first, six stored orders and the pointer on the fourth row's
// "X": another session of the user removes the second row's order, or stores one that sorts
// first. The rows stay (the removed one struck out and inert until the pointer leaves); the
// "X" at the point removes the order that lay there before the event, and the struck-out row's
// "X" removes nothing and says why.
TEST_F(NothingMoves, APreTypedRowsXRemovesTheOrderAimedAtWhateverAnotherSessionChanges) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    PreDigitadosController* preTyped = main->preselectOrdersController();
    const auto store = [&](const std::string& id, int second, messages::StatusPreselect status) {
        messages::PreselectRequest request;
        *request.mutable_orders() = restingBuy(id, account).order();
        request.mutable_orders()->mutable_time()->set_seconds(1'700'000'000 + second);
        request.set_username("ana");
        request.set_statuspreselect(status);
        elsewhere.send(request);
    };
    for (int i = 0; i < 6; ++i)
        store("pre-" + std::to_string(i), 100 + i, messages::ADD_PRESELECT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preTyped->data().size() == 6; }, 10000));
    auto* pane = main->findChild<QTabWidget*>(QStringLiteral("tabPaneTradeGeneral"));
    ASSERT_TRUE(pane);
    pane->setCurrentIndex(pane->indexOf(main->findChild<QWidget*>(QStringLiteral("tabPreDigitadas"))));
    settleUi();
    QTableView* view = preTyped->tableExecutionReports();
    const auto idAt = [&](const QPoint& at) {
        const QModelIndex cell = view->indexAt(view->viewport()->mapFromGlobal(at));
        const QModelIndex source = qobject_cast<QAbstractProxyModel*>(view->model())->mapToSource(cell);
        return source.isValid() ? preTyped->shownOrders()[static_cast<std::size_t>(source.row())].id() : std::string();
    };
    const auto removals = [&] {
        std::vector<std::string> out;
        for (const auto& r : server->receivedOf<messages::PreselectRequest>())
            if (r.statuspreselect() == messages::REMOVE_PRESELECT)
                out.push_back(r.orders().id());
        return out;
    };
    auto* away = formChild<QPushButton>(main->lanzadorController(), "routeOrder");
    ASSERT_TRUE(away);

    enum class Event { RemovedAbove, StoredFirst };
    const std::pair<const char*, Event> races[] = {
        {"another session removes the second row", Event::RemovedAbove},
        {"another session stores an order that sorts first", Event::StoredFirst},
    };
    int stored = 0;
    for (const auto& [what, event] : races) {
        SCOPED_TRACE(what);
        pointAway(view, away);
        ASSERT_GE(view->model()->rowCount(), 4);
        const std::string second = preTyped->shownOrders()[1].id();
        const std::size_t before = preTyped->data().size();
        const QPoint at = park(view, 3, PreDigitadosTableModel::Delete);
        const std::string aimed = idAt(at);
        ASSERT_FALSE(aimed.empty());
        if (event == Event::RemovedAbove) {
            store(second, 0, messages::REMOVE_PRESELECT);
        } else {
            ++stored;
            store("first-" + std::to_string(stored), -stored, messages::ADD_PRESELECT);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return preTyped->data().size() != before; }, 10000));
        settleUi();
        const auto removalsBefore = removals().size();  // the other session's among them
        EXPECT_EQ(idAt(at), aimed) << "the row under the pointer moved";
        if (event == Event::RemovedAbove) {
            // The removed row is still where it was, struck out; its "X" removes nothing.
            EXPECT_TRUE(RowHold::of(view)->isGone(1));
            const QPoint gone = view->viewport()->mapToGlobal(
                view->visualRect(view->model()->index(1, PreDigitadosTableModel::Delete)).center());
            pointTo(view->viewport(), view->viewport()->mapFromGlobal(gone));
            (void)clickAtAsUser(view->window(), gone);
            settleUi();
            EXPECT_EQ(removals().size(), removalsBefore);
            EXPECT_TRUE(noticesShown().contains(QString::fromUtf8("ya no está"))) << noticesShown().toStdString();
            pointTo(view->viewport(), view->viewport()->mapFromGlobal(at));
        } else {
            EXPECT_EQ(markText(view), "1 orden nueva ↑");
        }
        QWidget* hit = clickAtAsUser(view->window(), at);
        EXPECT_EQ(hit, view->viewport()) << "the click went to " << mousereach::nameOf(hit);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return removals().size() == removalsBefore + 1; }, 10000ms));
        EXPECT_EQ(removals().back(), aimed);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& now = preTyped->data();
                return std::none_of(now.begin(), now.end(), [&](const messages::Order& o) { return o.id() == aimed; });
            },
            10000));
        // Away from the table, the rows are the stored list.
        pointAway(view, away);
        EXPECT_EQ(view->model()->rowCount(), static_cast<int>(preTyped->data().size()));
    }
}

// A watch list sorted by a live column (the bid quantity, highest first) and the pointer on its
// third row: the market moves and re-sorts the list below. The rows stay; the click at the
// point puts the instrument that lay there in the ticket; once the pointer leaves, the rows
// take the market's order.
TEST_F(NothingMoves, AWatchListRowAimedAtIsTheOneChosenWhenTheMarketReSortsIt) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto grids = main->marketDataPortfolioViewControllers();
    ASSERT_TRUE(grids.count(QStringLiteral("Principal")));
    MarketDataPortfolioViewController* grid = grids.at(QStringLiteral("Principal"));
    ASSERT_NE(grid, nullptr);
    bringInFront(main, grid);
    QTableView* view = grid->marketDataStatisticsTable();
    using Stat = PortfolioStatisticsModel;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settleUi(1);
            return view->model()->rowCount() >= 4 &&
                   !view->model()->index(3, Stat::BidQtyColumn).data().toString().isEmpty();
        },
        10000));
    sortBy(view, Stat::BidQtyColumn, Qt::DescendingOrder);
    ASSERT_EQ(view->horizontalHeader()->sortIndicatorSection(), int(Stat::BidQtyColumn));

    // The market keeps re-sorting the list until the pointer comes; it rests there a grace.
    const QPoint at = park(view, 2, Stat::SymbolColumn);
    clockNow += RowHold::kGrace + 1ms;
    const std::string aimed = textAt(view, at, Stat::SymbolColumn);
    ASSERT_FALSE(aimed.empty());
    RowHold* hold = RowHold::of(view);
    const auto reSorted = [&] {
        for (int r = 0; r < hold->rowCount(); ++r)
            if (hold->mapToSource(hold->index(r, 0)).row() != r)
                return true;
        return false;
    };
    for (int step = 0; step < 100 && !reSorted(); ++step) {
        server->advanceMarket();
        (void)QTest::qWaitFor(reSorted, 100);
    }
    ASSERT_TRUE(reSorted()) << "the market never re-sorted the list";
    EXPECT_EQ(textAt(view, at, Stat::SymbolColumn), aimed) << "the row under the pointer moved";
    EXPECT_EQ(markText(view), "Cambios en espera ↑");

    QWidget* hit = clickAtAsUser(view->window(), at);
    EXPECT_EQ(hit, view->viewport()) << "the click went to " << mousereach::nameOf(hit);
    auto* symbol = formChild<QLineEdit>(main->lanzadorController(), "ticket");
    EXPECT_TRUE(QTest::qWaitFor([&] { return symbol->text().toStdString() == aimed; }, 5000))
        << "the ticket shows " << symbol->text().toStdString();

    pointAway(view, formChild<QPushButton>(main->lanzadorController(), "routeOrder"));
    EXPECT_FALSE(reSorted());
}

// Ruteo's executed table, newest first, and the pointer on its second row: another session's
// order trades and its execution arrives on top. The rows stay; the click at the point selects
// the order of the execution that lay there before.
TEST_F(NothingMoves, AnExecutedRowAimedAtIsTheOneSelectedWhenAnotherSessionTrades) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    RoutingController* ruteo = main->routingViewController();
    ExecutionsController* executed = ruteo->executionsOrderController();
    bringInFront(main, executed);
    int made = 0;
    // A buy far above the market: it trades at once.
    const auto trade = [&] {
        auto request = restingBuy("traded-" + std::to_string(++made), account);
        request.mutable_order()->set_price(1'000'000);
        const auto rows = executed->rows()->rowCount();
        elsewhere.send(request);
        return QTest::qWaitFor([&] { return executed->rows()->rowCount() > rows; }, 10000);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(trade()) << "no execution came";
    settleUi();
    expectAimedOrderSelected(executed, trade, formChild<QPushButton>(main->lanzadorController(), "routeOrder"));
}

// Ruteo's working table, filtered to "NEW", held under the resting pointer: the trader chooses
// the top row with a click, another session cancels the order below it (it leaves the filter:
// struck out and inert while held) and the trader presses Down. The key passes the struck-out row over and chooses the
// next; "Cancelar" cancels the row the table highlights.
TEST_F(NothingMoves, AKeyPassesOverAStruckOutRowAndCancelCancelsTheRowItChose) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    for (int i = 0; i < 4; ++i) {
        auto request = restingBuy("keyed-" + std::to_string(i), account);
        request.mutable_order()->set_price(10 + i);
        ASSERT_TRUE(listedOnceSent(elsewhere, request));
    }
    RoutingController* ruteo = main->routingViewController();
    bringInFront(main, ruteo);
    settleUi();
    ExecutionsController* orders = ruteo->workingOrderController();
    QTableView* view = orders->tableExecutionReports();
    auto* cancel = formChild<QPushButton>(ruteo, "cancelOrder");
    ASSERT_TRUE(cancel);
    choose(formChild<QComboBox>(ruteo, "statusFilter"), QStringLiteral("NEW"));
    settleUi();
    ASSERT_EQ(orders->shown()->rowCount(), 4);
    const auto idAt = [&](int row) {
        return view->model()->index(row, OrdersTableModel::Id).data().toString().toStdString();
    };
    clockNow += RowHold::kGrace + 1ms;  // the rows came well before the pointer
    const QPoint at = park(view, 0, OrdersTableModel::Symbol);
    const std::string chosen = idAt(0);
    const std::string struck = idAt(1);
    const std::string next = idAt(2);
    ASSERT_EQ(clickAtAsUser(view->window(), at), view->viewport());
    settleUi();
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    ASSERT_EQ(OrdersModel::instance().selectedOrder()->id(), chosen);

    messages::OrderCancelRequest gone;
    gone.set_id(struck);
    elsewhere.send(gone);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto o = OrdersModel::instance().workingOrder(struck);
            return !o || o->ordstatus() == messages::CANCELED;
        },
        10000));
    settleUi();
    ASSERT_TRUE(RowHold::of(view)->holding());
    ASSERT_TRUE(RowHold::of(view)->isGone(1)) << "the cancelled row is struck out while held";
    ASSERT_EQ(idAt(2), next) << "the rows held still";

    QTest::keyClick(view, Qt::Key_Down);
    settleUi();
    ASSERT_TRUE(orders->selectedOrder());
    EXPECT_EQ(orders->selectedOrder()->id(), next) << "the struck-out row is not chosen";
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    EXPECT_EQ(OrdersModel::instance().selectedOrder()->id(), next);
    const auto before = server->receivedOf<messages::OrderCancelRequest>().size();
    ASSERT_TRUE(clickAsUser(cancel));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server->receivedOf<messages::OrderCancelRequest>().size() > before; }, 10000));
    EXPECT_EQ(server->receivedOf<messages::OrderCancelRequest>().back().id(), next);
    // The pointer off the rows, onto the footer: no table of the next window lies under it.
    pointAway(view, main->footerController());
}

// The desktop's Ruteo table, newest first, and the pointer on its second row: another session's
// order arrives on top. The rows stay; the click at the point selects the order that lay there.
TEST_F(NothingMoves, ADesktopRowAimedAtIsTheOneSelectedWhenAnotherSessionsOrderArrives) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    auto* desktop = static_cast<MarketDataViewerController*>(
        openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
               [] { return MarketDataViewerController::current(); }));
    ASSERT_NE(desktop, nullptr);
    ExecutionsController* working = desktop->workingOrders();
    bringInFront(desktop, working);
    int made = 0;
    const auto arrive = [&] {
        const auto rows = working->rows()->rowCount();
        elsewhere.send(restingBuy("desk-" + std::to_string(++made), account));
        return QTest::qWaitFor([&] { return working->rows()->rowCount() > rows; }, 10000);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(arrive()) << "no order came";
    settleUi();
    expectAimedOrderSelected(working, arrive, formChild<QPushButton>(desktop, "StopAll"));
}

// A basket tab, newest first, five lines not sent yet and the pointer on the fourth row's "X":
// another session of the user adds an order to the same basket, newer than every line. The rows
// stay; the "X" at the point takes out the line that lay there before, and only that one.
TEST_F(NothingMoves, ABasketRowsXTakesOutTheLineAimedAtWhenAnotherSessionAddsToTheBasket) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    BasketController* window = openBaskets(main);
    ASSERT_NE(window, nullptr);
    QStringList lines;
    for (int i = 1; i <= 5; ++i)
        lines << basketpaste::line("BUY", 10 * i, "1", "CARRERA");
    const auto [sent, tab] = pasteBasket(window, "CARRERA", lines);
    ASSERT_NE(tab, nullptr);
    window->tabBasket()->setCurrentWidget(tab);
    settleUi();
    ExecutionsController* orders = tab->executionsOrderController();
    QTableView* view = orders->tableExecutionReports();
    ASSERT_TRUE(view->isVisible());
    const auto ids = [&] {
        std::set<std::string> out;
        for (const auto& o : orders->rows()->orders())
            out.insert(o.id());
        return out;
    };
    QWidget* away = tab->execButton();
    pointAway(view, away);
    // The "X" column in sight, as the trader scrolls to it.
    view->scrollTo(view->model()->index(0, OrdersTableModel::DeleteColumn));
    settleUi();
    const QPoint at = park(view, 3, OrdersTableModel::DeleteColumn);
    ASSERT_TRUE(view->viewport()->rect().contains(view->viewport()->mapFromGlobal(at)));
    const std::string aimed = textAt(view, at, OrdersTableModel::Id);
    ASSERT_FALSE(aimed.empty());

    messages::Basket more;
    more.set_basketid("CARRERA");
    messages::Order added = sent.orders(0);
    added.set_id("OTRA-SESION");
    added.mutable_time()->set_seconds(added.time().seconds() + 3600);
    *more.add_orders() = added;
    std::set<std::string> expected = ids();
    expected.erase(aimed);
    expected.insert(added.id());
    elsewhere.send(more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids().count(added.id()) == 1; }, 10000));
    settleUi();
    EXPECT_EQ(textAt(view, at, OrdersTableModel::Id), aimed) << "the row under the pointer moved";
    EXPECT_EQ(markText(view), "1 orden nueva ↑");

    const auto sends = server->receivedOf<messages::NewOrderRequest>().size();
    QWidget* hit = clickAtAsUser(view->window(), at);
    EXPECT_EQ(hit, view->viewport()) << "the click went to " << mousereach::nameOf(hit);
    settleUi();
    EXPECT_EQ(ids(), expected) << "the X took out another line";
    EXPECT_TRUE(noticesShown().contains(QStringLiteral("Orden quitada"))) << noticesShown().toStdString();
    // Away from the table, the rows are the basket's, the new one first; nothing was sent.
    pointAway(view, away);
    ASSERT_EQ(view->model()->rowCount(), 5);
    EXPECT_EQ(view->model()->index(0, OrdersTableModel::Id).data().toString().toStdString(), added.id());
    EXPECT_EQ(server->receivedOf<messages::NewOrderRequest>().size(), sends) << "the X sent something";
}

// Working orders and the pointer resting on the third row of a table; the link drops
// and the new session's replay lists the same orders again (the selectors refilled, the
// basket sent again). The rows are the same rows: each keeps its texts, none is struck out,
// the mark counts nothing new, and the click at the point chooses the order that lay there
// and "Cancelar" cancels it. The same for Ruteo, the desktop's Ruteo and a basket tab. In
// Ruteo another session of the user cancels the last row's order and sends a new one while
// the link is down: that row reads its new state in place, only the new one waits.
TEST_F(NothingMoves, RowsReListedAfterADropUnderARestingPointerAreTheSameRows) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    // On both accounts: the account selector, refilled by the new session's record, passes
    // through one account on its way back to all.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            ListenerTestAccess::send(*Repository::sessionLink(),
                                     restingBuy("relisted-" + std::to_string(i), Repository::user()->account(i % 2))));
    ASSERT_TRUE(QTest::qWaitFor([] { return OrdersModel::instance().workingOrder("relisted-2").has_value(); }, 10000));
    RoutingController* ruteo = main->routingViewController();
    auto* desktop = static_cast<MarketDataViewerController*>(
        openBy(formChild<QToolButton>(main->footerController(), "btnEscritorio"),
               [] { return MarketDataViewerController::current(); }));
    ASSERT_NE(desktop, nullptr);
    BasketController* baskets = openBaskets(main);
    ASSERT_NE(baskets, nullptr);
    QStringList lines;
    for (int i = 1; i <= 3; ++i)
        lines << basketpaste::line("BUY", 10 * i, "1", "REPLAY");
    const auto [basket, tab] = pasteBasket(baskets, "REPLAY", lines);
    ASSERT_NE(tab, nullptr);
    // The basket's first line sent: a working order among its lines.
    ASSERT_TRUE(ListenerTestAccess::send(*Repository::sessionLink(), [&] {
        messages::NewOrderRequest request;
        *request.mutable_order() = basket.orders(0);
        return request;
    }()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return OrdersModel::instance().workingOrder(basket.orders(0).id()).has_value(); },
                                10000));

    struct Road {
        const char* table;
        std::function<ExecutionsController*()> bring;  // in front; the table
        QWidget* away;
        QPushButton* cancel;  // the bar's "Cancelar"; null: none
        bool meanwhile;       // another session cancels one and sends one while the link is down
    };
    const Road roads[] = {
        {"Ruteo",
         [&] {
             bringInFront(main, ruteo);
             return ruteo->workingOrderController();
         },
         formChild<QPushButton>(main->lanzadorController(), "routeOrder"), formChild<QPushButton>(ruteo, "cancelOrder"),
         true},
        {"the desktop's Ruteo",
         [&] {
             desktop->raise();
             bringInFront(desktop, desktop->workingOrders());
             return desktop->workingOrders();
         },
         formChild<QPushButton>(desktop, "StopAll"), nullptr, false},
        {"a basket tab",
         [&] {
             baskets->raise();
             baskets->tabBasket()->setCurrentWidget(tab);
             return tab->executionsOrderController();
         },
         tab->execButton(), nullptr, false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.table);
        ExecutionsController* orders = road.bring();
        settleUi();
        QTableView* view = orders->tableExecutionReports();
        ASSERT_TRUE(view->isVisible());
        ASSERT_GE(view->model()->rowCount(), 3);
        pointAway(view, road.away);
        clockNow += RowHold::kGrace + 1ms;  // the rows came well before the pointer
        const QPoint at = park(view, 2, OrdersTableModel::Symbol);
        const std::string aimed = textAt(view, at, OrdersTableModel::Id);
        ASSERT_FALSE(aimed.empty());
        std::vector<std::string> before;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            before.push_back(view->model()->index(r, OrdersTableModel::Id).data().toString().toStdString() + " " +
                             view->model()->index(r, OrdersTableModel::Symbol).data().toString().toStdString());

        const std::string last =
            view->model()->index(view->model()->rowCount() - 1, OrdersTableModel::Id).data().toString().toStdString();
        if (road.meanwhile) {
            ASSERT_NE(last, aimed);
        }

        // The link drops and comes back; the new session replays every order.
        QSignalSpy replayed(&OrdersModel::instance(), &OrdersModel::replayEnded);
        const int accepted = server->acceptedUpgrades();
        server->dropAll();
        std::optional<ServerSession> elsewhere;
        const std::string fresh = "relisted-new";
        if (road.meanwhile) {
            elsewhere.emplace(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
            elsewhere->connect("ana");
            messages::OrderCancelRequest cancel;
            cancel.set_id(last);
            elsewhere->send(cancel);
            elsewhere->send(restingBuy(fresh, Repository::user()->account(0)));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto cancelled = OrdersModel::instance().workingOrder(last);
                return server->acceptedUpgrades() > accepted && !replayed.isEmpty() &&
                       !UserModel::instance().linkDown() &&
                       (!road.meanwhile || (OrdersModel::instance().workingOrder(fresh).has_value() && cancelled &&
                                            cancelled->ordstatus() == messages::CANCELED));
            },
            30000));
        settleUi();

        RowHold* hold = RowHold::of(view);
        EXPECT_TRUE(hold->holding()) << "the rows under the resting pointer were let go";
        std::vector<std::string> after;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            EXPECT_FALSE(hold->isGone(r)) << "row " << r << " is struck out";
            after.push_back(view->model()->index(r, OrdersTableModel::Id).data().toString().toStdString() + " " +
                            view->model()->index(r, OrdersTableModel::Symbol).data().toString().toStdString());
        }
        EXPECT_EQ(after, before) << "the rows do not read as before";
        if (road.meanwhile) {
            const int lastRow = view->model()->rowCount() - 1;
            EXPECT_EQ(view->model()->index(lastRow, OrdersTableModel::Status).data().toString(),
                      OrdersTableModel::statusText(messages::CANCELED));
            EXPECT_EQ(hold->waiting(), 1);
            EXPECT_EQ(markText(view), "1 orden nueva ↑");
        } else {
            EXPECT_EQ(hold->waiting(), 0);
            EXPECT_EQ(markText(view).find("nueva"), std::string::npos) << markText(view);
        }

        QWidget* hit = clickAtAsUser(view->window(), at);
        EXPECT_EQ(hit, view->viewport()) << "the click went to " << mousereach::nameOf(hit);
        settleUi();
        ASSERT_TRUE(orders->selectedOrder()) << noticesShown().toStdString();
        EXPECT_EQ(orders->selectedOrder()->id(), aimed);
        if (road.cancel) {
            const auto cancels = server->receivedOf<messages::OrderCancelRequest>().size();
            ASSERT_TRUE(road.cancel->isEnabled());
            ASSERT_TRUE(clickAsUser(road.cancel));
            ASSERT_TRUE(TradingServer::waitUntil(
                [&] { return server->receivedOf<messages::OrderCancelRequest>().size() == cancels + 1; }, 10000ms));
            EXPECT_EQ(server->receivedOf<messages::OrderCancelRequest>().back().id(), aimed);
        }
        pointAway(view, road.away);
    }
}

// A row whose place moves no row in view comes in at once under a resting pointer: five
// orders stored by another session into the empty pre-typed table, another session's order
// below the two rows of Ruteo sorted oldest first. No mark, the rows in view where they were;
// a row that just came takes no click for a grace (its "X" removes nothing), then it does.
TEST_F(NothingMoves, ARowThatMovesNoRowInViewComesInAtOnce) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    auto* away = formChild<QPushButton>(main->lanzadorController(), "routeOrder");
    ASSERT_TRUE(away);

    // The empty pre-typed table.
    PreDigitadosController* preTyped = main->preselectOrdersController();
    ASSERT_TRUE(preTyped->data().empty());
    auto* pane = main->findChild<QTabWidget*>(QStringLiteral("tabPaneTradeGeneral"));
    ASSERT_TRUE(pane);
    pane->setCurrentIndex(pane->indexOf(main->findChild<QWidget*>(QStringLiteral("tabPreDigitadas"))));
    settleUi();
    QTableView* view = preTyped->tableExecutionReports();
    ASSERT_TRUE(view->isVisible());
    pointAway(view, away);
    pointTo(view->viewport(), view->viewport()->rect().center());
    EXPECT_TRUE(RowHold::of(view)->holding()) << "the pointer's arrival did not hold the rows";
    for (int i = 0; i < 5; ++i) {
        messages::PreselectRequest request;
        *request.mutable_orders() = restingBuy("empty-" + std::to_string(i), account).order();
        request.mutable_orders()->mutable_time()->set_seconds(1'700'000'000 + i);
        request.set_username("ana");
        request.set_statuspreselect(messages::ADD_PRESELECT);
        elsewhere.send(request);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return preTyped->data().size() == 5; }, 10000));
    settleUi();
    EXPECT_EQ(view->model()->rowCount(), 5) << "the rows wait behind " << markText(view);
    EXPECT_EQ(markText(view), "");
    const auto removals = [&] {
        std::size_t n = 0;
        for (const auto& r : server->receivedOf<messages::PreselectRequest>())
            n += r.statuspreselect() == messages::REMOVE_PRESELECT ? 1 : 0;
        return n;
    };
    const auto removed = removals();
    const QPoint x = view->viewport()->mapToGlobal(
        view->visualRect(view->model()->index(0, PreDigitadosTableModel::Delete)).center());
    pointTo(view->viewport(), view->viewport()->mapFromGlobal(x));
    // A click that did nothing is said even with the pop-ups switched off.
    Repository::notification = false;
    (void)clickAtAsUser(view->window(), x);
    settleUi();
    Repository::notification = true;
    EXPECT_EQ(removals(), removed) << "the X of a row that had just come took the click";
    EXPECT_TRUE(noticesShown().contains(QString::fromUtf8("llegó justo antes"))) << noticesShown().toStdString();
    clockNow += RowHold::kGrace;
    (void)clickAtAsUser(view->window(), x);
    EXPECT_TRUE(TradingServer::waitUntil([&] { return removals() == removed + 1; }, 10000ms));
    pointAway(view, away);

    // Ruteo, oldest first: the new order's place is below the rows shown.
    RoutingController* ruteo = main->routingViewController();
    bringInFront(main, ruteo);
    ExecutionsController* orders = ruteo->workingOrderController();
    view = orders->tableExecutionReports();
    for (int i = 0; i < 3; ++i) {
        auto request = restingBuy("oldest-" + std::to_string(i), account);
        request.mutable_order()->mutable_time()->set_seconds(1'700'000'000 + i);
        ASSERT_TRUE(listedOnceSent(elsewhere, request));
        if (i == 1) {
            settleUi();
            pointAway(view, away);
            sortBy(view, OrdersTableModel::Time, Qt::AscendingOrder);
            ASSERT_EQ(view->model()->rowCount(), 2);
            clockNow += RowHold::kGrace + 1ms;
            (void)park(view, 1, OrdersTableModel::Symbol);
        }
    }
    settleUi();
    ASSERT_TRUE(RowHold::of(view)->holding());
    ASSERT_EQ(view->model()->rowCount(), 3) << "the row below waits behind " << markText(view);
    EXPECT_EQ(markText(view), "");
    const auto idAt = [&](int row) {
        return view->model()->index(row, OrdersTableModel::Id).data().toString().toStdString();
    };
    EXPECT_EQ(idAt(0), "oldest-0");
    EXPECT_EQ(idAt(1), "oldest-1");
    EXPECT_EQ(idAt(2), "oldest-2");
}

// On a desktop's screen the ticket's question lies over Ruteo's working table. A resting order
// typed in the ticket and confirmed with the mouse on "Aceptar": the box goes from under the
// pointer, which now lies on the rows without the trader having aimed at them (the window
// system tells the window it came). The order is in Ruteo's rows at once, above the others,
// while the pointer stays where "Aceptar" was.
TEST_F(NothingMoves, AnOrderConfirmedWithTheMouseOverRuteoIsInItsRowsAtOnce) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    // Only on a desktop's screen does the question lie over the table.
    if (stage->width() < 1920)
        GTEST_SKIP() << "a laptop's screen puts the question above the table";
    const auto account = Repository::user()->account(0);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    for (int i = 0; i < 3; ++i) {
        const auto request = restingBuy("under-" + std::to_string(i), account);
        ASSERT_TRUE(listedOnceSent(elsewhere, request));
    }
    RoutingController* ruteo = main->routingViewController();
    bringInFront(main, ruteo);
    settleUi();
    QTableView* view = ruteo->workingOrderController()->tableExecutionReports();
    LanzadorController* ticket = main->lanzadorController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return formChild<QComboBox>(ticket, "acAccount")->count() == 2; }, 10000));
    pointAway(view, formChild<QPushButton>(ruteo, "cancelOrder"));
    ASSERT_NO_FATAL_FAILURE(typeRestingOrder(main));

    QPoint aceptar;
    const std::string sent = sendThroughTheBox(ticket, [&](QMessageBox& box, QAbstractButton& ok) {
        aceptar = ok.mapToGlobal(ok.rect().center());
        EXPECT_EQ(mousereach::widgetUnder(stage.get(), aceptar), view->viewport())
            << "\"Aceptar\" does not lie over the working table";
        // The pointer to "Aceptar" and the click, as the window system reports them.
        QCursor::setPos(aceptar);
        QWindow* window = box.windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(aceptar));
    });
    ASSERT_FALSE(sent.empty()) << noticesShown().toStdString();
    // The window under the pointer told it came (the test platform sends no such event).
    QWindow* window = stage->windowHandle();
    QEnterEvent came(window->mapFromGlobal(aceptar), window->mapFromGlobal(aceptar), aceptar);
    QCoreApplication::sendEvent(window, &came);
    ASSERT_TRUE(QTest::qWaitFor([&] { return OrdersModel::instance().workingOrder(sent).has_value(); }, 10000));
    settleUi();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inRows(view, sent); }, 5000))
        << "the order waits behind " << markText(view);
    EXPECT_EQ(view->model()->index(0, OrdersTableModel::Id).data().toString().toStdString(), sent);
    EXPECT_EQ(markText(view), "");
    EXPECT_EQ(QCursor::pos(), aceptar);
    EXPECT_EQ(mousereach::widgetUnder(stage.get(), aceptar), view->viewport());
}

// The race table's event "the link dropped, the replay held": the link drops with a question
// open, another workstation of the user changes the question's subject while it is down, and the
// link comes back with the new session's replay held, as on a slow line or a broker with many
// orders. Answered while the replay is held, nothing goes and the trader is told why; answered
// once the replay is in, the subject is compared with what the replay shows: a replace of an
// order the other session replaced sends nothing and says so, "Pánico" cancels only what still
// works, "Exec All" does not send again the line the other session sent. "Cancelar", which asks
// nothing, pressed while the replay is held sends nothing either.
TEST_F(NothingMoves, AQuestionAnsweredWhileTheReplayIsHeldSendsNothingAndSaysWhy) {
    PrincipalController* main = start(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto account = Repository::user()->account(0);
    RoutingController* ruteo = main->routingViewController();
    BasketController* baskets = nullptr;  // opened for "Exec All" only
    ExecutionsController* orders = ruteo->workingOrderController();
    QTableView* view = orders->tableExecutionReports();
    const auto status = [](const std::string& id) {
        const auto o = OrdersModel::instance().workingOrder(id);
        return o ? std::optional(o->ordstatus()) : std::nullopt;
    };
    const auto known = ordersKnown;
    // Every alert and notice text shown since the last call.
    const auto toldNow = [&] {
        QStringList out;
        for (const auto& shown : Dialogs::takeShown())
            if (shown.kind == Dialogs::Kind::Alert)
                out << shown.message.header + QChar(u' ') + shown.message.text;
        out << noticesShown();
        toasts->clear();
        return out.join(u'\n');
    };

    enum class Target { Replace, ExecAll, Panic, Cancel };
    struct Race {
        const char* name;
        Target target;
        bool held;  // the replay still held when the trader answers
    };
    const Race races[] = {
        {"Modificar, answered while the replay is held", Target::Replace, true},
        {"Modificar, answered after the replay", Target::Replace, false},
        {"Exec All, answered while the replay is held", Target::ExecAll, true},
        {"Exec All, answered after the replay", Target::ExecAll, false},
        {"Pánico, answered while the replay is held", Target::Panic, true},
        {"Pánico, answered after the replay", Target::Panic, false},
        {"Cancelar, pressed while the replay is held", Target::Cancel, true},
    };
    int made = 0;
    for (const auto& race : races) {
        SCOPED_TRACE(race.name);
        // Two resting orders of the user; the first chosen in Ruteo (or a basket of two lines).
        const std::string a = "held-" + std::to_string(++made);
        const std::string b = "held-" + std::to_string(++made);
        for (const auto& id : {a, b})
            ASSERT_TRUE(ListenerTestAccess::send(*Repository::sessionLink(), restingBuy(id, account)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return status(a) == messages::NEW && status(b) == messages::NEW; }, 10000));
        std::pair<messages::Basket, BasketTabController*> basket{};
        const std::string basketId = "HELD" + std::to_string(made);
        if (race.target == Target::ExecAll) {
            if (!baskets)
                baskets = openBaskets(main);
            ASSERT_NE(baskets, nullptr);
            basket = pasteBasket(baskets, basketId,
                                 {basketpaste::line("BUY", 10, "1", basketId.c_str()),
                                  basketpaste::line("BUY", 20, "1", basketId.c_str())});
            ASSERT_NE(basket.second, nullptr);
            baskets->tabBasket()->setCurrentWidget(basket.second);
            baskets->raise();
        } else {
            if (baskets) {
                baskets->close();
                baskets = nullptr;
                settleUi();
            }
            bringInFront(main, ruteo);
            pointAway(view, formChild<QPushButton>(ruteo, "StopAll"));
            const auto shown = orders->shownOrders();
            const auto at = std::find_if(shown.begin(), shown.end(), [&](const auto& o) { return o.id() == a; });
            ASSERT_NE(at, shown.end());
            const QModelIndex cell =
                view->model()->index(static_cast<int>(at - shown.begin()), OrdersTableModel::Symbol);
            view->scrollTo(cell);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
            settleUi();
            ASSERT_TRUE(OrdersModel::instance().selectedOrder());
            ASSERT_EQ(OrdersModel::instance().selectedOrder()->id(), a);
            pointAway(view, formChild<QPushButton>(ruteo, "StopAll"));
            if (race.target == Target::Replace)
                typeInto(formChild<QLineEdit>(ruteo, "priceOrder2"), QStringLiteral("2"));
        }
        const auto replacesBefore = server->receivedOf<messages::OrderReplaceRequest>().size();
        const auto cancelsBefore = server->receivedOf<messages::OrderCancelRequest>().size();
        const auto newsBefore = server->receivedOf<messages::NewOrderRequest>().size();
        (void)toldNow();

        // The other workstation acts while the terminal's link is down; the terminal comes back
        // and its replay waits (or, answered after it, comes in).
        bool came = false;
        const auto dropMeanwhile = [&] {
            ServerSession other(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
            other.connect("ana");
            if (!other.waitFor<messages::SnapshotNews>(1))
                return;
            server->holdReplays();
            server->setRefuseUpgrade(503);
            const int accepted = server->acceptedUpgrades();
            server->dropAllButNewest();
            if (!QTest::qWaitFor([] { return UserModel::instance().linkDown(); }, 10000))
                return;
            switch (race.target) {
            case Target::Replace:
            case Target::Cancel: {
                messages::OrderReplaceRequest lower;
                lower.set_id(a);
                lower.set_quantity(4);
                lower.set_price(1);
                other.send(lower);
                if (!TradingServer::waitUntil([&] { return server->orders("ana").at(a).orderqty() == 4; }, 10000ms))
                    return;
                break;
            }
            case Target::Panic: {
                messages::OrderCancelRequest cancel;
                cancel.set_id(a);
                other.send(cancel);
                if (!TradingServer::waitUntil(
                        [&] { return server->orders("ana").at(a).ordstatus() == messages::CANCELED; }, 10000ms))
                    return;
                break;
            }
            case Target::ExecAll: {
                messages::NewOrderRequest line;
                *line.mutable_order() = basket.first.orders(0);
                other.send(line);
                const std::string id = line.order().id();
                if (!TradingServer::waitUntil([&] { return server->orders("ana").count(id) == 1; }, 10000ms))
                    return;
                break;
            }
            }
            server->setRefuseUpgrade(0);
            if (!QTest::qWaitFor(
                    [&] {
                        return server->acceptedUpgrades() > accepted && server->heldReplays() >= 1 &&
                               !UserModel::instance().linkDown() &&
                               OrdersModel::instance().ordersKnowledge() == OrdersKnowledge::Replaying;
                    },
                    30000))
                return;
            if (!race.held) {
                server->releaseReplays();
                if (!QTest::qWaitFor(known, 30000))
                    return;
            }
            came = true;
        };
        if (race.target == Target::Cancel) {
            dropMeanwhile();
            ASSERT_TRUE(came);
            // The row chosen again on the rows last known, then "Cancelar".
            const auto shown = orders->shownOrders();
            const auto at = std::find_if(shown.begin(), shown.end(), [&](const auto& o) { return o.id() == a; });
            ASSERT_NE(at, shown.end());
            const QModelIndex cell =
                view->model()->index(static_cast<int>(at - shown.begin()), OrdersTableModel::Symbol);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
            settleUi();
            pointAway(view, formChild<QPushButton>(ruteo, "cancelOrder"));
            ASSERT_TRUE(clickAsUser(formChild<QPushButton>(ruteo, "cancelOrder")));
        } else {
            Dialogs::Answer yes{true, {}};
            yes.whileOpen = dropMeanwhile;
            Dialogs::queueAnswer(yes);
            QPushButton* button = race.target == Target::Replace ? formChild<QPushButton>(ruteo, "replaceOrder")
                                  : race.target == Target::Panic ? formChild<QPushButton>(ruteo, "StopAll")
                                                                 : basket.second->execButton();
            ASSERT_TRUE(clickAsUser(button));
            ASSERT_TRUE(came) << "the drop and the held replay did not come while the question was open";
        }
        settleUi();
        // What the terminal sent has arrived once a request sent after it has.
        ASSERT_TRUE(sentSoFarArrived());
        const auto replaces = server->receivedOf<messages::OrderReplaceRequest>();
        const auto cancels = server->receivedOf<messages::OrderCancelRequest>();
        const auto news = server->receivedOf<messages::NewOrderRequest>();
        const int otherSent = race.target == Target::Replace || race.target == Target::Cancel ? 1 : 0;
        QString told;
        (void)QTest::qWaitFor(
            [&] {
                told += toldNow();
                return !told.isEmpty();
            },
            5000);
        if (race.held) {
            EXPECT_EQ(replaces.size(), replacesBefore + otherSent) << "a replace went on what the terminal knew before";
            EXPECT_EQ(cancels.size(), cancelsBefore + (race.target == Target::Panic ? 1 : 0));
            EXPECT_EQ(news.size(), newsBefore + (race.target == Target::ExecAll ? 1 : 0));
            EXPECT_TRUE(told.contains(QString::fromUtf8(OutGate::kReplaying))) << told.toStdString();
            // The link is up, but the rows read as the last known until the replay is in.
            EXPECT_TRUE(orders->rows()->lastKnown());
            server->releaseReplays();
            ASSERT_TRUE(QTest::qWaitFor(known, 30000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !orders->rows()->lastKnown(); }, 10000));
        } else {
            switch (race.target) {
            case Target::Replace:
                EXPECT_EQ(replaces.size(), replacesBefore + 1) << "only the other session's";
                EXPECT_TRUE(
                    told.contains(QString::fromUtf8("La orden cambió mientras se preguntaba (Cantidad: 100 → 4")))
                    << told.toStdString();
                break;
            case Target::Panic: {
                std::set<std::string> ids;
                for (std::size_t k = cancelsBefore; k < cancels.size(); ++k)
                    ids.insert(cancels[k].id());
                EXPECT_EQ(ids.count(a), 1u) << "the other session's cancel";
                EXPECT_EQ(ids.count(b), 1u) << "what still worked";
                EXPECT_EQ(cancels.size() - cancelsBefore, ids.size()) << "an order cancelled twice";
                EXPECT_TRUE(told.contains(QString::fromUtf8("terminó mientras se preguntaba"))) << told.toStdString();
                break;
            }
            case Target::ExecAll: {
                std::multiset<std::string> ids;
                for (std::size_t k = newsBefore; k < news.size(); ++k)
                    ids.insert(news[k].order().id());
                EXPECT_EQ(ids, (std::multiset<std::string>{basket.first.orders(0).id(), basket.first.orders(1).id()}))
                    << "the other session's line, and the other line once";
                EXPECT_TRUE(told.contains(QString::fromUtf8("ya se envió mientras se preguntaba")))
                    << told.toStdString();
                break;
            }
            case Target::Cancel:
                break;
            }
        }
        // What this race left working is cancelled before the next one.
        std::vector<std::string> left;
        for (const auto& [id, o] : server->orders("ana"))
            if (o.ordstatus() == messages::NEW || o.ordstatus() == messages::PARTIALLY_FILLED)
                left.push_back(id);
        for (const auto& id : left) {
            messages::OrderCancelRequest cancel;
            cancel.set_id(id);
            ASSERT_TRUE(ListenerTestAccess::send(*Repository::sessionLink(), cancel));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& id : left)
                    if (status(id) != messages::CANCELED)
                        return false;
                return true;
            },
            10000));
        settleUi();
    }
    // The pointer off the tables, so that it rests on nothing the next window shows there.
    QTest::mouseMove(stage.get(), QPoint(1, 1));
    QCoreApplication::processEvents();
}

}  // namespace
