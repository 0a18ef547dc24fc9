// Nothing moves under the mouse: in every window a trader works in, no button, field or table
// shifts when notices come (one, then three), when the link drops and comes back, or when the
// notices go; and a click aimed before a notice came lands on what was aimed at.
#include "MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"

#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/utils/Notifier.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "support/FormChild.h"
#include "support/ListenerTestAccess.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class NothingMoves : public WithRecordedPopups<MainWindowLogin> {
protected:
    ServerOptions options() const override {
        ServerOptions o = MainWindowLogin::options();
        o.users.emplace("operador", "operador1");  // the compact layout
        return o;
    }
    void TearDown() override {
        if (toasts)
            toasts->clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != stage.get() && w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose))
                w->close();
        LibroEmergentePrincipalController::resetForTests();
        WithRecordedPopups::TearDown();
    }

    // The main window logged in, with the notices shown in every window as the program shows
    // them (the main window's strip is made before the first notice, as at start).
    PrincipalController* start(const QString& user, const QString& password) {
        PrincipalController* main = logIn(user, password);
        if (!main)
            return nullptr;
        toasts = PopupNotifier::install();
        Notifier::INSTANCE().setStage(stage.get());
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

    std::shared_ptr<PopupNotifier> toasts;
};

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
    for (auto* tabs : main->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(ruteo))
                tabs->setCurrentIndex(i);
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

}  // namespace
