// The basket window as a trader uses it: a basket pasted from the clipboard goes to the local
// trading server once confirmed, comes back as its own tab, "Exec All" sends its pending orders
// once, the totals and pies follow the fills, and one working order is cancelled by hand.
// Without a server: the window is made by the first basket and keeps what came before it.
#include "blotter/adaptor/ClientActor.h"

#include "../principal/MainWindowLoginFixture.h"
#include "../principal/PrincipalFixture.h"
#include "../ticket/TicketFixture.h"

#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/basket/BasketTabController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/order/BasketTemplate.h"
#include "blotter/order/OrdersHelper.h"
#include "bktstrategy.pb.h"

#include <QtCharts/QChart>
#include <algorithm>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtGui/QScreen>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

using namespace std::chrono_literals;
using namespace messages;

// One clipboard line of the basket format for the user "ana" (account CTA201, operator 031).
QString line(const char* side, double qty, const QString& price, const char* basket) {
    return QStringLiteral("%1\tCOPEC\tXSGO\t%2\tCTA201\t\t\t\tNQ\t%3\t\t031\tT2\tCS\t%4")
        .arg(QString::fromLatin1(side))
        .arg(qty)
        .arg(price, QString::fromLatin1(basket));
}

QString cell(const QAbstractItemModel* model, int row, int column) {
    return model->index(row, column).data().toString();
}

// The status of the tab's order row with this id.
std::optional<OrderStatus> statusOf(BasketTabController* tab, const std::string& id) {
    for (const auto& o : tab->executionsOrderController()->rows()->orders())
        if (o.id() == id)
            return o.ordstatus();
    return std::nullopt;
}

// The user clicks the orders row of this id.
void clickOrder(BasketTabController* tab, const std::string& id) {
    auto* table = tab->executionsOrderController()->tableExecutionReports();
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        if (cell(table->model(), r, OrdersTableModel::Id) != QString::fromStdString(id))
            continue;
        const QRect at = table->visualRect(table->model()->index(r, OrdersTableModel::Symbol));
        ASSERT_FALSE(at.isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at.center());
        return;
    }
    FAIL() << "no row " << id;
}

std::vector<std::pair<double, double>> pieValues(BasketTabController* tab) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < 3; ++i) {
        auto* pie = qobject_cast<QPieSeries*>(tab->chart(i)->series().at(0));
        out.emplace_back(pie->slices().at(0)->value(), pie->slices().at(1)->value());
    }
    return out;
}

class BasketOnServer : public WithRecordedPopups<MainWindowLogin> {
protected:
    void TearDown() override {
        OrdersHelper::setClipboardSource(nullptr);
        WithRecordedPopups::TearDown();
    }
};

TEST_F(BasketOnServer, PastedBasketGetsItsTabExecutesOnceAndFollowsTheFills) {
    auto* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return formChild<QComboBox>(main->lanzadorController(), "acAccount")->count() == 2; }, 10000));

    // The main window offers the basket window by name.
    auto* entry = main->findChild<QPushButton*>(QStringLiteral("openBaskets"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Baskets"));
    QTest::mouseClick(entry, Qt::LeftButton);
    auto* window = BasketController::current();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->tabBasket()->count(), 0);

    // A buy that crosses any offer and one that rests far below the market.
    OrdersHelper::setClipboardSource([] {
        return std::optional<QString>(
            QStringLiteral("SIDE\tSYMBOL\tMARKET\tQTY\tACCOUNT\tBASKET\tSTRATEGY\tSPREAD\tLIMIT\tBROKER\tPX\n") +
            line("BUY", 1, QStringLiteral("1.000.000"), "CANASTA") + "\n" + line("BUY", 10, "1", "CANASTA") + "\n");
    });
    Dialogs::takeShown();
    // Declined first: nothing goes out.
    Dialogs::queueAnswer({false, {}});
    QTest::mouseClick(window->basketCopy(), Qt::LeftButton);
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
    for (const char* part : {"con 2 órdenes", "Cuentas: CTA201", "Monto total: $1.000.010", "BUY 1 COPEC a $1.000.000"})
        EXPECT_TRUE(shown[0].message.text.contains(QString::fromUtf8(part))) << shown[0].message.text.toStdString();
    QTest::qWait(200);
    EXPECT_TRUE(server->receivedOf<Basket>().empty());

    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(window->basketCopy(), Qt::LeftButton);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->receivedOf<Basket>().size() == 1; }, 10000ms));
    const auto pasted = server->receivedOf<Basket>()[0];
    ASSERT_EQ(pasted.orders_size(), 2);
    EXPECT_EQ(pasted.basketid(), "CANASTA");
    const std::string crossing = pasted.orders(0).id();
    const std::string resting = pasted.orders(1).id();

    // The server's snapshot makes the tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabFor("CANASTA") != nullptr; }, 10000));
    auto* tab = window->tabFor("CANASTA");
    EXPECT_EQ(window->tabBasket()->tabText(0), QStringLiteral("CANASTA"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->executionsOrderController()->rows()->rowCount() == 2; }, 10000));
    const auto* totals = tab->basketMainTable()->model();
    ASSERT_EQ(totals->rowCount(), 1);
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::BasketName), QStringLiteral("CANASTA"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmount), QStringLiteral("$1.000.010"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQtyDone), QStringLiteral("0"));
    // The orders table in its basket layout, ending in "Delete".
    auto* orders = tab->executionsOrderController()->tableExecutionReports();
    const int last = orders->model()->columnCount() - 1;
    EXPECT_EQ(orders->model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("Delete"));
    for (auto [column, hidden] :
         {std::pair{OrdersTableModel::Username, false}, std::pair{OrdersTableModel::Basket, false},
          std::pair{OrdersTableModel::HandlInst, true}, std::pair{OrdersTableModel::SettlType, true},
          std::pair{OrdersTableModel::Iceberg, true}, std::pair{OrdersTableModel::ExecType, true}})
        EXPECT_EQ(orders->isColumnHidden(column), hidden) << column;
    EXPECT_FALSE(tab->cancelOrder()->isEnabled());

    // "Exec All", confirmed twice before the broker could answer: each order goes out once.
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(tab->execButton(), Qt::LeftButton);
    QTest::mouseClick(tab->execButton(), Qt::LeftButton);
    shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message.title, QStringLiteral("Confirm Action"));
    EXPECT_EQ(shown[0].message.text, QStringLiteral("Exec All"));

    // The fill reaches the rows, the totals and the pies.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return statusOf(tab, crossing) == FILLED && statusOf(tab, resting) == NEW &&
                   cell(totals, 0, BasketTotalsModel::TotalQtyDone) == QStringLiteral("1");
        },
        10000));
    const auto requests = server->receivedOf<NewOrderRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].order().id(), crossing);
    EXPECT_EQ(requests[1].order().id(), resting);
    EXPECT_EQ(requests[0].order().basketid(), "CANASTA");
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQtyLeft), QStringLiteral("10"));
    const auto pies = pieValues(tab);
    EXPECT_EQ(pies[0], (std::pair{2.0, 0.0}));
    EXPECT_GT(pies[1].first, 0);
    EXPECT_EQ(pies[2], (std::pair{1.0, 10.0}));
    // Pressed again: nothing pending is left, nothing is sent.
    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(tab->execButton(), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_EQ(server->receivedOf<NewOrderRequest>().size(), 2u);

    // "Cxl Order" is offered exactly while a working order is selected.
    clickOrder(tab, crossing);
    EXPECT_FALSE(tab->cancelOrder()->isEnabled());
    EXPECT_FALSE(tab->cancelOrder()->isVisible());
    clickOrder(tab, resting);
    EXPECT_TRUE(tab->cancelOrder()->isEnabled());
    EXPECT_TRUE(tab->cancelOrder()->isVisible());

    // For a person to look at: BASKET_SCREENSHOT=prefix saves prefix.png (the day style with
    // BASKET_SCREENSHOT_DAY=1), the window as large as the screen.
    if (const char* prefix = std::getenv("BASKET_SCREENSHOT")) {
        if (const char* day = std::getenv("BASKET_SCREENSHOT_DAY"); day && std::string(day) == "1")
            main->setDayMode();
        else
            main->setNightMode();
        window->resize(window->screen()->availableGeometry().size());
        QTest::qWait(400);
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(prefix) + ".png"));
    }

    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(tab->cancelOrder(), Qt::LeftButton);
    shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.text, QStringLiteral("Cancel Order"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, resting) == CANCELED; }, 10000));
    ASSERT_EQ(server->receivedOf<OrderCancelRequest>().size(), 1u);
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>()[0].id(), resting);
    // The cancelled order is selected still, and no longer cancellable.
    EXPECT_FALSE(tab->cancelOrder()->isEnabled());
    for (const auto& p : popups->shown)
        EXPECT_NE(p.first, QStringLiteral("Error cargando basket")) << p.second.toStdString();
}

class BasketWindowWithoutServer : public WithRecordedPopups<PrincipalFixture> {};

Basket snapshotBasket(const std::string& id, std::initializer_list<std::pair<const char*, OrderStatus>> orders) {
    Basket b;
    b.set_basketid(id);
    b.set_nbuy(static_cast<double>(orders.size()));
    for (const auto& [orderId, status] : orders) {
        auto* o = b.add_orders();
        o->set_id(orderId);
        o->set_ordstatus(status);
        o->set_basketid(id);
        o->set_side(BUY);
        o->set_symbol("IAM");
    }
    return b;
}

TEST_F(BasketWindowWithoutServer, MadeByTheFirstBasketKeepingWhatCameBefore) {
    open();
    EXPECT_EQ(named<QPushButton>("openBaskets")->text(), QStringLiteral("Baskets"));
    // An order of a basket the server has not reported yet waits for the basket.
    Order early;
    early.set_id("E1");
    early.set_basketid("B&1");
    early.set_ordstatus(NEW);
    OrdersModel::instance().applyOrder(early, 1);
    drain();
    auto* before = BasketController::current();
    EXPECT_TRUE(!before || before->parentWidget() != window.get()) << "no window before a basket";

    OrdersModel::instance().applyBasket(snapshotBasket("B&1", {{"P1", PENDING_NEW}}), 2);
    OrdersModel::instance().applyBasket(snapshotBasket("B2", {{"P2", PENDING_NEW}}), 3);
    drain();
    auto* baskets = BasketController::current();
    ASSERT_NE(baskets, nullptr);
    EXPECT_EQ(baskets->parentWidget(), window.get());
    EXPECT_FALSE(baskets->isVisible()) << "made hidden; the user opens it";
    ASSERT_EQ(baskets->tabBasket()->count(), 2);
    EXPECT_EQ(baskets->tabBasket()->tabText(0), QStringLiteral("B&&1")) << "the id is shown, not taken as a shortcut";
    auto* tab = baskets->tabFor("B&1");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->executionsOrderController()->rows()->rowCount(), 2);

    // A later snapshot updates the same tab: its row replaced in place, the totals too.
    auto later = snapshotBasket("B&1", {{"P1", NEW}});
    later.set_nbuy(7);
    OrdersModel::instance().applyBasket(later, 4);
    drain();
    EXPECT_EQ(baskets->tabBasket()->count(), 2);
    EXPECT_EQ(statusOf(tab, "P1"), NEW);
    EXPECT_EQ(tab->executionsOrderController()->rows()->rowCount(), 2);
    EXPECT_EQ(cell(tab->basketMainTable()->model(), 0, BasketTotalsModel::NBuy), QStringLiteral("7"));

    // "Cxl All" cancels the two working orders, after its confirmation.
    Dialogs::takeShown();
    Dialogs::queueAnswer({false, {}});
    QTest::mouseClick(tab->cancelAllButton(), Qt::LeftButton);
    EXPECT_TRUE(sentOf<OrderCancelRequest>().empty());
    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(tab->cancelAllButton(), Qt::LeftButton);
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].message.text, QStringLiteral("Cancel All"));
    std::vector<std::string> ids;
    for (const auto& c : sentOf<OrderCancelRequest>())
        ids.push_back(c.id());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"E1", "P1"}));

    QTest::mouseClick(named<QPushButton>("openBaskets"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(baskets));

    // The template button hands the desktop a private copy of the shipped template.
    std::vector<QString> opened;
    BasketTemplate::setOpener([&](const QString& path) {
        opened.push_back(path);
        return true;
    });
    QTest::mouseClick(baskets->excelDownload(), Qt::LeftButton);
    BasketTemplate::setOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    QFile shipped(QString::fromUtf8(BasketTemplate::kResource)), copy(opened[0]);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_FALSE(opened[0].startsWith(QLatin1Char(':')));
    EXPECT_EQ(copy.readAll(), shipped.readAll());

    // "X" takes a pending order out of this view only, and says no more than that.
    baskets->tabBasket()->setCurrentIndex(1);
    auto* other = baskets->tabFor("B2");
    auto* table = other->executionsOrderController()->tableExecutionReports();
    const QRect x = table->visualRect(table->model()->index(0, OrdersTableModel::DeleteColumn));
    ASSERT_FALSE(x.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, x.center());
    EXPECT_EQ(other->executionsOrderController()->rows()->rowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
    EXPECT_EQ(popups->shown.back().second, QStringLiteral("The order has been removed from the view"));
    // Exec All then has nothing of it to send.
    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(other->execButton(), Qt::LeftButton);
    EXPECT_TRUE(sentOf<NewOrderRequest>().empty());
}

TEST_F(BasketWindowWithoutServer, ASnapshotWithoutItsBasketGetsAnUntitledTab) {
    open();
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{5, std::make_shared<SnapshotBasket>()}));
    drain();
    auto* baskets = BasketController::current();
    ASSERT_NE(baskets, nullptr);
    ASSERT_EQ(baskets->tabBasket()->count(), 1);
    EXPECT_EQ(baskets->tabBasket()->tabText(0), QString());
    ASSERT_NE(baskets->tabFor(""), nullptr);
    EXPECT_EQ(baskets->tabFor("")->basketMainTable()->model()->rowCount(), 1) << "its totals row, all zeros";
}

}  // namespace
