// The basket window as a trader uses it: a basket pasted from the clipboard goes to the local
// trading server once confirmed, comes back as its own tab, "Exec All" sends its pending orders
// once, the totals and pies follow the fills, and one working order is cancelled by hand.
// Without a server: the window is made by the first basket and keeps what came before it.
#include "blotter/adaptor/ClientActor.h"

#include "../principal/MainWindowLoginFixture.h"
#include "BasketPaste.h"
#include "../principal/PrincipalFixture.h"
#include "../Readability.h"
#include "../ticket/TicketFixture.h"

#include "blotter/controller/basket/BasketController.h"
#include "blotter/controller/basket/BasketTabController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/order/BasketTemplate.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/utils/BasketRemovals.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/StoreNotice.h"
#include "support/TempDir.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "bktstrategy.pb.h"
#include "BasketDesk.h"
#include "support/Cover.h"
#include "support/MouseReach.h"
#include "support/PaintedRegions.h"
#include "support/SentMessages.h"
#include "support/UiSettle.h"
#include "../sequence/OtherSession.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/utils/EncryptionUtil.h"
#include "tools/ServerSession.h"

#include <QtCharts/QChart>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <tuple>
#include <zip.h>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCore/QTimer>
#include <QtGui/QExposeEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

namespace {

using namespace std::chrono_literals;
using namespace messages;
using namespace basketpaste;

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

// The user clicks the "X" of the orders row of this id.
void removeOrder(BasketTabController* tab, const std::string& id) {
    auto* table = tab->executionsOrderController()->tableExecutionReports();
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        if (cell(table->model(), r, OrdersTableModel::Id) != QString::fromStdString(id))
            continue;
        const QRect x = table->visualRect(table->model()->index(r, OrdersTableModel::DeleteColumn));
        ASSERT_FALSE(x.isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, x.center());
        return;
    }
    FAIL() << "no row " << id;
}

class BasketOnServer : public WithBaskets<WithRecordedPopups<MainWindowLogin>> {
protected:
    // Logged in as "ana" with the basket window open.
    BasketController* openWindow() {
        main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        EXPECT_NE(main, nullptr);
        if (!main)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return formChild<QComboBox>(main->lanzadorController(), "acAccount")->count() == 2; }, 10000));
        auto* entry = main->findChild<QPushButton*>(QStringLiteral("openBaskets"));
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        // Reachable in either layout.
        EXPECT_TRUE(entry->isVisible());
        if (!clickAsUser(entry))
            return nullptr;
        auto* window = BasketController::current();
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
        return window;
    }

    // The basket window open and "CANASTA" pasted with two buys at $1 that rest (10 and 20).
    std::pair<Basket, BasketTabController*> restingBasket() {
        auto* window = openWindow();
        if (!window)
            return {};
        return pasteBasket(window, "CANASTA", {line("BUY", 10, "1", "CANASTA"), line("BUY", 20, "1", "CANASTA")});
    }

    // The terminal's link is cut and stays down until reopen().
    void cutLink() {
        server->setListening(false);
        server->dropAll();
        auto* link = Repository::clientService();
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return !link->isConnected(); }, std::chrono::seconds(5)));
    }

    std::vector<Dialogs::Shown> alertsShown() {
        std::vector<Dialogs::Shown> out;
        for (auto& d : Dialogs::takeShown())
            if (d.kind == Dialogs::Kind::Alert)
                out.push_back(d);
        return out;
    }

    PrincipalController* main = nullptr;
};

TEST_F(BasketOnServer, AnOrderTakenOutStaysOutThroughAReconnectionAndExecAllSendsTheRest) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    // Two resting buys and a line that names no basket: refused with its line number.
    Dialogs::takeShown();
    auto [sent, tab] = pasteBasket(
        window, "CESTA", {line("BUY", 10, "1", "CESTA"), line("BUY", 20, "1", "CESTA"), line("BUY", 5, "1", "")});
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(sent.orders_size(), 2);
    EXPECT_TRUE(std::any_of(popups->shown.begin(), popups->shown.end(), [](const auto& p) {
        return p.first == QStringLiteral("Error cargando basket") &&
               p.second.startsWith(QString::fromUtf8("Línea 4: "));
    }));
    const std::string removed = sent.orders(0).id();
    const std::string kept = sent.orders(1).id();
    // A basket the server refuses (one sent without id) is answered, and the user reads why.
    Basket unnamed = sent;
    unnamed.clear_basketid();
    ASSERT_EQ(Repository::orderDesk().sendBasket(unnamed, {}).outcome, Sending::Sent);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(popups->shown.begin(), popups->shown.end(),
                               [](const auto& p) { return p.first == QStringLiteral("Basket"); });
        },
        10000));

    window->tabBasket()->setCurrentWidget(tab);
    removeOrder(tab, removed);
    ASSERT_EQ(statusOf(tab, removed), std::nullopt);

    // The link drops and comes back: the server's snapshot still lists both orders.
    const auto seqBefore = OrdersModel::instance().basket("CESTA")->totalsSeq;
    cutLink();
    server->setListening(true);
    // The snapshot reaches the tab in the same step that records it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return OrdersModel::instance().basket("CESTA")->totalsSeq > seqBefore; }, 20000));
    // "Exec All" waits for the whole replay, which may come after the snapshot.
    ASSERT_TRUE(waitOrdersKnown());
    EXPECT_EQ(statusOf(tab, removed), std::nullopt) << "a removed order stays removed";
    EXPECT_EQ(statusOf(tab, kept), PENDING_NEW);

    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0].message.text.section(u'\n', 0, 1),
        QString::fromUtf8("¿Enviar las órdenes pendientes del basket \"CESTA\"?\n1 orden por un monto total de $20"));
    // The removed order came first: had it gone, the server would have it before the kept one.
    ASSERT_TRUE(TradingServer::waitUntil(
        [&] {
            const auto r = server->receivedOf<NewOrderRequest>();
            return std::any_of(r.begin(), r.end(), [&](const auto& n) { return n.order().id() == kept; });
        },
        std::chrono::seconds(10)));
    const auto requests = server->receivedOf<NewOrderRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].order().id(), kept);
}

TEST_F(BasketOnServer, WithTheLinkDownEverySendSaysSoAndNothingIsShownAsDone) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    auto [live, liveTab] = pasteBasket(window, "VIVO", {line("BUY", 10, "1", "VIVO")});
    ASSERT_NE(liveTab, nullptr);
    auto [pending, pendingTab] = pasteBasket(window, "PEND", {line("BUY", 7, "1", "PEND")});
    ASSERT_NE(pendingTab, nullptr);
    const std::string working = live.orders(0).id();
    window->tabBasket()->setCurrentWidget(liveTab);
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(liveTab->execButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(liveTab, working) == NEW; }, 10000));
    clickOrder(liveTab, working);
    ASSERT_TRUE(liveTab->cancelOrder()->isEnabled());
    Dialogs::takeShown();

    cutLink();
    const auto received = server->received().size();
    const auto expectNoLink = [&](const char* what) {
        const auto alerts = alertsShown();
        ASSERT_EQ(alerts.size(), 1u) << what;
        EXPECT_TRUE(alerts[0].message.text.startsWith(QString::fromUtf8("No hay conexión con el servidor.")))
            << what << ": " << alerts[0].message.text.toStdString();
    };
    // Nobody is asked to confirm what cannot leave.
    ASSERT_TRUE(clickAsUser(liveTab->cancelOrder()));
    const auto cxlOrder = Dialogs::takeShown();
    ASSERT_EQ(cxlOrder.size(), 1u);
    EXPECT_EQ(cxlOrder[0].kind, Dialogs::Kind::Alert);
    EXPECT_EQ(cxlOrder[0].message.text, QString::fromUtf8(OrderDesk::kNoLink));
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(liveTab->cancelAllButton()));
    expectNoLink("Cxl All");
    window->tabBasket()->setCurrentWidget(pendingTab);
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(pendingTab->execButton()));
    expectNoLink("Exec All");
    paste(window, kHeader + QStringLiteral("\n") + line("BUY", 3, "1", "OTRA"));
    expectNoLink("basket");
    EXPECT_EQ(server->received().size(), received);
    EXPECT_EQ(statusOf(liveTab, working), NEW);
    EXPECT_EQ(statusOf(pendingTab, pending.orders(0).id()), PENDING_NEW);

    // Nothing was taken as sent: once the link is back and the new session's replay is in,
    // "Exec All" sends the pending order.
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* link = Repository::clientService();
            return link && link->isConnected() && server->openConnections() == 1 && ordersKnown();
        },
        20000));
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(pendingTab->execButton()));
    EXPECT_TRUE(alertsShown().empty());
    ASSERT_TRUE(TradingServer::waitUntil(
        [&] {
            const auto r = server->receivedOf<NewOrderRequest>();
            return std::any_of(r.begin(), r.end(),
                               [&](const auto& n) { return n.order().id() == pending.orders(0).id(); });
        },
        std::chrono::seconds(10)));
}

TEST_F(BasketOnServer, ALineFilledUnderTheTemplatesHeaderIsPasted) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    std::vector<QString> opened;
    BasketTemplate::setOpener([&](const QString& path) {
        opened.push_back(path);
        return true;
    });
    ASSERT_TRUE(clickAsUser(window->excelDownload()));
    BasketTemplate::setOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);

    // The first row of the sheet, as a spreadsheet copies it.
    int error = 0;
    zip_t* archive = zip_open(opened[0].toLocal8Bit().constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << error;
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &stat), 0);
    QByteArray xml(static_cast<qsizetype>(stat.size), '\0');
    zip_file_t* sheet = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(zip_fread(sheet, xml.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    zip_fclose(sheet);
    zip_close(archive);
    QStringList header;
    const QRegularExpression text(QStringLiteral("<t[^>]*>([^<]*)</t>"));
    for (auto m = text.globalMatch(QString::fromUtf8(xml)); m.hasNext();)
        header << m.next().captured(1);
    ASSERT_EQ(header, OrdersHelper::columns());

    const std::map<QString, QString> values = {{"SIDE", "SELL"},  {"SYMBOL", "COPEC"},    {"MARKET", "XSGO"},
                                               {"QTY", "25"},     {"ACCOUNT", "CTA201"},  {"BROKER", "NQ"},
                                               {"PX", "9.999,0"}, {"OPERATOR", "031"},    {"SETTLTYPE", "T2"},
                                               {"SECTYPE", "CS"}, {"BASKET", "PLANTILLA"}};
    QStringList cells;
    for (const auto& column : header)
        cells << (values.count(column) ? values.at(column) : QString());
    auto [sent, tab] = pasteBasket(window, "PLANTILLA", {cells.join(QLatin1Char('\t'))});
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(sent.orders_size(), 1);
    const Order& o = sent.orders(0);
    EXPECT_EQ(o.side(), SELL);
    EXPECT_EQ(o.symbol(), "COPEC");
    EXPECT_EQ(o.orderqty(), 25);
    EXPECT_EQ(o.price(), 9999);
    EXPECT_EQ(o.account(), "CTA201");
    EXPECT_EQ(o.basketid(), "PLANTILLA");
    for (const auto& p : popups->shown)
        EXPECT_NE(p.first, QStringLiteral("Error cargando basket")) << p.second.toStdString();
}

// A fund's quantity below one keeps its decimals from the question to the basket tab.
TEST_F(BasketOnServer, AQuantityBelowOneShowsEveryDecimal) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    Dialogs::takeShown();
    auto [sent, tab] = pasteBasket(
        window, "FONDO", {QStringLiteral("BUY\tCOPEC\tXSGO\t0,004\tCTA201\t\t\t\tNQ\t1500\t\t031\tT2\tCFI\tFONDO")});
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(sent.orders_size(), 1);
    EXPECT_DOUBLE_EQ(sent.orders(0).orderqty(), 0.004);
    const auto shown = Dialogs::takeShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown[0].message.text.contains(QStringLiteral("1. Compra 0,004 COPEC a $1.500,0000")))
        << shown[0].message.text.toStdString();
    const auto* orders = tab->executionsOrderController()->tableExecutionReports()->model();
    ASSERT_EQ(orders->rowCount(), 1);
    EXPECT_EQ(cell(orders, 0, OrdersTableModel::Qty), QStringLiteral("0,004"));
}

TEST_F(BasketOnServer, PercentDoneFollowsTheFilledAmountNotTheCancelledOrders) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    // One share that crosses any offer and 60 that rest far below the market: 10.000 of 70.000.
    auto [sent, tab] = pasteBasket(
        window, "AVANCE",
        {line("BUY", 1, QStringLiteral("10000"), "AVANCE"), line("BUY", 60, QStringLiteral("1000"), "AVANCE")});
    ASSERT_NE(tab, nullptr);
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    EXPECT_EQ(Dialogs::takeShown().at(0).message.text.section(u'\n', 0, 1),
              QString::fromUtf8(
                  "¿Enviar las órdenes pendientes del basket \"AVANCE\"?\n2 órdenes por un monto total de $70.000"));
    const std::string resting = sent.orders(1).id();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return statusOf(tab, sent.orders(0).id()) == FILLED && statusOf(tab, resting) == NEW; }, 10000));
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->cancelAllButton()));
    const auto* totals = tab->basketMainTable()->model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return statusOf(tab, resting) == CANCELED &&
                   cell(totals, 0, BasketTotalsModel::AmountPercLeft) == QStringLiteral("0,00%");
        },
        10000));
    // The share bought at the offer's price: done is what it cost, the 60.000 cancelled is neither.
    double paid = 0;
    for (const auto& o : tab->executionsOrderController()->rows()->orders())
        if (o.id() == sent.orders(0).id())
            paid = o.avgprice();
    ASSERT_GT(paid, 0);
    ASSERT_LE(paid, 10000);
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmount), BasketTotalsModel::amountText(paid + 60000));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmountDone), BasketTotalsModel::amountText(paid));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::AmountPercDone),
              BasketTotalsModel::percentText(100 * paid / (paid + 60000)));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQtyDone), QStringLiteral("1"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQtyLeft), QStringLiteral("0"));
    // The pies show the cancelled part as such, not as done.
    auto* amount = qobject_cast<QPieSeries*>(tab->chart(1)->series().at(0));
    ASSERT_EQ(amount->count(), 3);
    EXPECT_NEAR(amount->slices().at(0)->value(), 100 * paid / (paid + 60000), 1e-9);
    EXPECT_NEAR(amount->slices().at(2)->value(), 100 * 60000 / (paid + 60000), 1e-9);
    auto* quantity = qobject_cast<QPieSeries*>(tab->chart(2)->series().at(0));
    ASSERT_EQ(quantity->count(), 3);
    EXPECT_EQ(quantity->slices().at(0)->value(), 1);
    EXPECT_EQ(quantity->slices().at(2)->value(), 60);
}

TEST_F(BasketOnServer, APasteOfTwoBasketsIsRefusedNamingEachWithItsLines) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    Dialogs::takeShown();
    OrdersHelper::setClipboardSource([] {
        return std::optional<QString>(kHeader + QLatin1Char('\n') + line("BUY", 10, "1", "MIX-A") + QLatin1Char('\n') +
                                      line("SELL", 5, "1", "MIX-B") + QLatin1Char('\n'));
    });
    ASSERT_TRUE(clickAsUser(window->basketCopy()));
    const QString why = QString::fromUtf8(
        "Las órdenes pegadas son de 2 baskets: \"MIX-A\" (línea 2), \"MIX-B\" (línea 3). Pegue un basket a la vez.");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(popups->shown.begin(), popups->shown.end(), [&](const auto& p) {
                return p.first == QStringLiteral("Error cargando basket") && p.second == why;
            });
        },
        5000));
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "nothing to confirm";
    // One basket goes through; the link keeps the order of sends, so the refused paste sent nothing.
    auto [sent, tab] = pasteBasket(window, "MIX-A", {line("BUY", 10, "1", "MIX-A")});
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(server->receivedOf<Basket>().size(), 1u);
    EXPECT_EQ(window->tabBasket()->count(), 1);
}

TEST_F(BasketOnServer, AnOrderTakenOutLeavesTheTotalsAndPiesSoTheRestCompletesTheBasket) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    // A buy that crosses any offer, and ten shares the user then takes out.
    auto [sent, tab] =
        pasteBasket(window, "COMPLETA",
                    {line("BUY", 1, QStringLiteral("1.000.000"), "COMPLETA"), line("BUY", 10, "1", "COMPLETA")});
    ASSERT_NE(tab, nullptr);
    window->tabBasket()->setCurrentWidget(tab);
    removeOrder(tab, sent.orders(1).id());
    const auto* totals = tab->basketMainTable()->model();
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::NBuy), QStringLiteral("1"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQty), QStringLiteral("1"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQtyLeft), QStringLiteral("1"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmount), QStringLiteral("$1.000.000"));
    EXPECT_EQ(pieValues(tab)[0], (std::pair{1.0, 0.0}));

    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    // The broker still counts the ten shares; the tab does not.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return statusOf(tab, sent.orders(0).id()) == FILLED &&
                   cell(totals, 0, BasketTotalsModel::TotalQtyDone) == QStringLiteral("1");
        },
        10000));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQtyLeft), QStringLiteral("0"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::AmountPercDone), QStringLiteral("100,00%"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::AmountPercLeft), QStringLiteral("0,00%"));
    // Done at the price paid, the same as the whole.
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmountDone), cell(totals, 0, BasketTotalsModel::TotalAmount));
    const auto pies = pieValues(tab);
    EXPECT_EQ(pies[1], (std::pair{100.0, 0.0}));
    EXPECT_EQ(pies[2], (std::pair{1.0, 0.0}));
    for (int pie : {1, 2})
        EXPECT_EQ(qobject_cast<QPieSeries*>(tab->chart(pie)->series().at(0))->slices().at(2)->value(), 0) << pie;
}

class CompactBasketOnServer : public BasketOnServer {
protected:
    ServerOptions options() const override {
        ServerOptions o = BasketOnServer::options();
        o.plainUsers = {"ana"};
        return o;
    }
};

TEST_F(CompactBasketOnServer, ABasketTheServerTookGetsItsTab) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(UserModel::instance().isLight());
    Dialogs::takeShown();
    auto [sent, tab] = pasteBasket(window, "LIGERA", {line("BUY", 10, "1", "LIGERA")});
    ASSERT_NE(tab, nullptr);
    const auto asked = Dialogs::takeShown();
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked[0].message.text.startsWith(QString::fromUtf8("¿Enviar el basket \"LIGERA\" con 1 orden?")))
        << asked[0].message.text.toStdString();
    EXPECT_EQ(window->tabBasket()->count(), 1);
    // Worked from there like any basket.
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, sent.orders(0).id()) == NEW; }, 10000));
}

TEST_F(BasketOnServer, PastedBasketGetsItsTabExecutesOnceAndFollowsTheFills) {
    auto* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return formChild<QComboBox>(main->lanzadorController(), "acAccount")->count() == 2; }, 10000));

    // The main window offers the basket window by name.
    auto* entry = main->findChild<QPushButton*>(QStringLiteral("openBaskets"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Baskets"));
    ASSERT_TRUE(clickAsUser(entry));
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
    ASSERT_TRUE(clickAsUser(window->basketCopy()));
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
    for (const char* part : {"con 2 órdenes", "Cuentas: CTA201", "Monto total: $1.000.010",
                             "1. Compra 1 COPEC a $1.000.000 - Cuenta: CTA201 - Destino: XSGO"})
        EXPECT_TRUE(shown[0].message.text.contains(QString::fromUtf8(part))) << shown[0].message.text.toStdString();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(window->basketCopy()));
    // The link keeps the order of sends: had the declined paste sent anything, the server would
    // hold it before this basket.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<Basket>().empty(); }, 10000ms));
    ASSERT_EQ(server->receivedOf<Basket>().size(), 1u);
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
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message.title, QString::fromUtf8("Confirmar acción"));
    // What it sends: the basket, how many orders and their amount; the second press finds none.
    EXPECT_EQ(
        shown[0].message.text.section(u'\n', 0, 1),
        QString::fromUtf8(
            "¿Enviar las órdenes pendientes del basket \"CANASTA\"?\n2 órdenes por un monto total de $1.000.010"));
    // Every order it sends is listed.
    EXPECT_EQ(shown[0].message.text.count(QStringLiteral(" - Cuenta: CTA201 - Destino: XSGO")), 2);
    EXPECT_EQ(shown[1].kind, Dialogs::Kind::Alert);
    EXPECT_EQ(shown[1].message.text,
              QString::fromUtf8("No hay órdenes pendientes que enviar en el basket \"CANASTA\"."));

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
    // Pressed again: nothing pending is left, nothing is sent (checked once the cancel below has
    // reached the server, which it does after anything this press would send).
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));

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
    ASSERT_TRUE(clickAsUser(tab->cancelOrder()));
    shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.text.section(u'\n', 0, 0),
              QString::fromUtf8("¿Cancelar la orden del basket \"CANASTA\"?"));
    EXPECT_TRUE(shown[0].message.text.contains(QString::fromUtf8("1. Compra 10 COPEC a $1")))
        << shown[0].message.text.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, resting) == CANCELED; }, 10000));
    ASSERT_EQ(server->receivedOf<OrderCancelRequest>().size(), 1u);
    EXPECT_EQ(server->receivedOf<OrderCancelRequest>()[0].id(), resting);
    EXPECT_EQ(server->receivedOf<NewOrderRequest>().size(), 2u);
    // The cancelled order is selected still, and no longer cancellable.
    EXPECT_FALSE(tab->cancelOrder()->isEnabled());
    for (const auto& p : popups->shown)
        EXPECT_NE(p.first, QStringLiteral("Error cargando basket")) << p.second.toStdString();
}

class BasketWindowWithoutServer : public WithOwnHome<WithRecordedPopups<PrincipalFixture>> {
protected:
    // The record whose account the orders below are of: reports wait for one.
    void logIn(const char* username) {
        User user;
        user.set_username(username);
        user.add_account("CTA1");
        user.mutable_roles()->add_destinorouting(XSGO);
        UserModel::instance().applyUser(user, 1);
        drain();
    }
};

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
        o->set_account("CTA1");
    }
    return b;
}

TEST_F(BasketWindowWithoutServer, MadeByTheFirstBasketKeepingWhatCameBefore) {
    open();
    logIn("ana");
    EXPECT_EQ(named<QPushButton>("openBaskets")->text(), QStringLiteral("Baskets"));
    // An order of a basket the server has not reported yet waits for the basket.
    Order early;
    early.set_id("E1");
    early.set_account("CTA1");
    early.set_basketid("B&1");
    early.set_ordstatus(NEW);
    OrdersModel::instance().applyOrder(early, 1);
    drain();
    auto* before = BasketController::current();
    EXPECT_TRUE(!before || before->parentWidget() != window.get()) << "no window before a basket";

    OrdersModel::instance().applyBasket(snapshotBasket("B&1", {{"P1", PENDING_NEW}}), 2);
    // A direction override in the id: shown as the log writes it, never applied.
    const std::string second = "B2\xE2\x80\xAE"
                               "X";
    OrdersModel::instance().applyBasket(snapshotBasket(second, {{"P2", PENDING_NEW}}), 3);
    drain();
    auto* baskets = BasketController::current();
    ASSERT_NE(baskets, nullptr);
    EXPECT_EQ(baskets->parentWidget(), window.get());
    EXPECT_FALSE(baskets->isVisible()) << "made hidden; the user opens it";
    ASSERT_EQ(baskets->tabBasket()->count(), 2);
    EXPECT_EQ(baskets->tabBasket()->tabText(0), QStringLiteral("B&&1")) << "the id is shown, not taken as a shortcut";
    EXPECT_EQ(baskets->tabBasket()->tabText(1), QStringLiteral("B2\\u202EX"));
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

    // The user opens the window from the main window's button.
    showWindow();
    ASSERT_TRUE(clickAsUser(named<QPushButton>("openBaskets")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(baskets));
    baskets->tabBasket()->setCurrentWidget(tab);

    // "Cxl All" cancels the two working orders, after its confirmation.
    Dialogs::takeShown();
    Dialogs::queueAnswer({false, {}});
    ASSERT_TRUE(clickAsUser(tab->cancelAllButton()));
    EXPECT_TRUE(sentOf<OrderCancelRequest>().empty());
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->cancelAllButton()));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].message.text.startsWith(
        QString::fromUtf8("¿Cancelar las órdenes vivas del basket \"B&1\"?\nSe cancelarán 2 órdenes de")))
        << shown[1].message.text.toStdString();
    std::vector<std::string> ids;
    for (const auto& c : sentOf<OrderCancelRequest>())
        ids.push_back(c.id());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"E1", "P1"}));

    // The template button hands the desktop a private copy of the shipped template.
    std::vector<QString> opened;
    BasketTemplate::setOpener([&](const QString& path) {
        opened.push_back(path);
        return true;
    });
    ASSERT_TRUE(clickAsUser(baskets->excelDownload()));
    BasketTemplate::setOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    QFile shipped(QString::fromUtf8(BasketTemplate::kResource)), copy(opened[0]);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_FALSE(opened[0].startsWith(QLatin1Char(':')));
    EXPECT_EQ(copy.readAll(), shipped.readAll());

    // "X" takes a pending order out of this view only, and says no more than that.
    baskets->tabBasket()->setCurrentIndex(1);
    auto* other = baskets->tabFor(second);
    auto* table = other->executionsOrderController()->tableExecutionReports();
    const QRect x = table->visualRect(table->model()->index(0, OrdersTableModel::DeleteColumn));
    ASSERT_FALSE(x.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, x.center());
    EXPECT_EQ(other->executionsOrderController()->rows()->rowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
    EXPECT_EQ(popups->shown.back().second,
              QString::fromUtf8("La orden Compra 0 IAM se quitó del basket; al servidor no se le envió nada."));
    // Exec All then has nothing of it to send.
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(other->execButton()));
    EXPECT_TRUE(sentOf<NewOrderRequest>().empty());
}

// "Cxl All" clicked, the link cut after the broker answered one cancel: once the new session's
// replay shows what still works, the trader is told, once.
TEST_F(BasketWindowWithoutServer, ACxlAllCutByADropSaysWhatTheReplayShowsStillWorking) {
    open();
    logIn("ana");
    OrdersModel::instance().applyBasket(snapshotBasket("CORTE", {{"C1", NEW}, {"C2", NEW}, {"C3", NEW}}), 2);
    drain();
    auto* baskets = BasketController::current();
    ASSERT_NE(baskets, nullptr);
    showWindow();
    ASSERT_TRUE(clickAsUser(named<QPushButton>("openBaskets")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(baskets));
    auto* tab = baskets->tabFor("CORTE");
    ASSERT_NE(tab, nullptr);
    baskets->tabBasket()->setCurrentWidget(tab);
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->cancelAllButton()));
    ASSERT_EQ(sentOf<OrderCancelRequest>().size(), 3u);
    OrdersModel::instance().applyBasket(snapshotBasket("CORTE", {{"C1", CANCELED}, {"C2", NEW}, {"C3", NEW}}), 3);
    OrdersModel::instance().applyLinkDropped();
    drain();
    // The replay: one more cancel reached the broker, one did not.
    OrdersModel::instance().applyBasket(snapshotBasket("CORTE", {{"C1", CANCELED}, {"C2", CANCELED}, {"C3", NEW}}), 4);
    drain();
    const QString said = QString::fromUtf8("Cxl All: 1 orden sigue trabajando");
    const auto told = [&] {
        QStringList texts;
        for (const auto& p : popups->shown)
            texts << p.second;
        return texts;
    };
    EXPECT_FALSE(told().contains(said)) << "nothing is said before the replay's end";
    OrdersModel::instance().applyReplayEnd(5);
    drain();
    EXPECT_EQ(told().count(said), 1) << told().join(u'\n').toStdString();
    OrdersModel::instance().applyLinkDropped();
    OrdersModel::instance().applyReplayEnd(6);
    drain();
    EXPECT_EQ(told().count(said), 1) << "said once";
}

TEST_F(BasketWindowWithoutServer, AnOrderTakenOutStaysOutAfterTheTerminalRestarts) {
    // The broker's basket: two pending buys, 10 at 6.000 and 5 at 4.000, with its totals.
    Basket reported;
    reported.set_basketid("CESTA");
    for (auto [id, qty, price] : {std::tuple{"P1", 10.0, 6000.0}, std::tuple{"P2", 5.0, 4000.0}}) {
        auto* o = reported.add_orders();
        o->set_id(id);
        o->set_basketid("CESTA");
        o->set_ordstatus(PENDING_NEW);
        o->set_side(BUY);
        o->set_symbol("COPEC");
        o->set_orderqty(qty);
        o->set_price(price);
        o->set_account("CTA1");
        o->set_broker(NQ);
        o->set_currency(CLP);
    }
    BasketDesk::total(reported);
    // The user whose accounts the orders are of: "Exec All" sends only what the record allows.
    const auto openTab = [&]() -> BasketTabController* {
        open();
        OrdersModel::instance().applyBasket(reported, 1);
        drain();
        auto* baskets = BasketController::current();
        if (!baskets || !baskets->tabFor("CESTA"))
            return nullptr;
        baskets->resize(1600, 800);
        baskets->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(baskets));
        return baskets->tabFor("CESTA");
    };
    logIn("ana");
    auto* tab = openTab();
    ASSERT_NE(tab, nullptr);
    removeOrder(tab, "P1");
    ASSERT_EQ(statusOf(tab, "P1"), std::nullopt);

    // The terminal closes and starts again as the same user; the broker still lists both.
    window.reset();
    sent.reset();
    drain();
    Repository::resetForTests();
    Repository::setUsername(QStringLiteral("ana"));
    logIn("ana");
    sent = std::make_unique<SentMessages>();
    tab = openTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(statusOf(tab, "P1"), std::nullopt) << "a removed order stays removed";
    EXPECT_EQ(statusOf(tab, "P2"), PENDING_NEW);
    const auto* totals = tab->basketMainTable()->model();
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::NBuy), QStringLiteral("1"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQty), QStringLiteral("5"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalQtyLeft), QStringLiteral("5"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmount), QStringLiteral("$20.000"));

    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.text.section(u'\n', 0, 1),
              QString::fromUtf8(
                  "¿Enviar las órdenes pendientes del basket \"CESTA\"?\n1 orden por un monto total de $20.000"));
    std::vector<std::string> ids;
    for (const auto& n : sentOf<NewOrderRequest>())
        ids.push_back(n.order().id());
    EXPECT_EQ(ids, std::vector<std::string>{"P2"});

    // Another user of the same terminal has the basket whole.
    window.reset();
    drain();
    Repository::resetForTests();
    Repository::setUsername(QStringLiteral("beto"));
    logIn("beto");
    tab = openTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(statusOf(tab, "P1"), PENDING_NEW);
}

// The disk takes no removal (the file cannot be replaced): the "X" says so whatever the
// notifications switch says, and the line stays out, as the notice promises, through another
// user's session and the first user's return, so "Exec All" never sends it while the terminal
// runs.
TEST_F(BasketWindowWithoutServer, ARemovalTheDiskDidNotTakeIsSaidAndHoldsThroughAnotherUsersSession) {
    for (const bool switchOn : {true, false}) {
        SCOPED_TRACE(switchOn ? "switch on" : "switch off");
        const std::string basket = switchOn ? "RST-A" : "RST-B";
        Basket reported;
        reported.set_basketid(basket);
        for (auto [id, symbol] : {std::pair{"COPEC1", "COPEC"}, std::pair{"CHILE1", "CHILE"}}) {
            auto* o = reported.add_orders();
            o->set_id(std::string(id) + basket);
            o->set_basketid(basket);
            o->set_ordstatus(PENDING_NEW);
            o->set_side(BUY);
            o->set_symbol(symbol);
            o->set_orderqty(100);
            o->set_price(1000);
            o->set_account("CTA1");
            o->set_broker(NQ);
            o->set_currency(CLP);
        }
        BasketDesk::total(reported);
        const std::string chile = "CHILE1" + basket, copec = "COPEC1" + basket;
        const auto session = [&](const char* user) -> BasketTabController* {
            window.reset();
            sent.reset();
            drain();
            Repository::resetForTests();
            Repository::setUsername(QString::fromLatin1(user));
            logIn(user);
            sent = std::make_unique<SentMessages>();
            open();
            OrdersModel::instance().applyBasket(reported, 1);
            drain();
            auto* baskets = BasketController::current();
            if (!baskets || !baskets->tabFor(basket))
                return nullptr;
            baskets->resize(1600, 800);
            baskets->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(baskets));
            return baskets->tabFor(basket);
        };
        auto* tab = session("demo");
        ASSERT_NE(tab, nullptr);
        const std::filesystem::path file = ConfigManager::userFile(QStringLiteral("basketRemovals.json")).toStdString();
        std::filesystem::remove_all(file);
        std::filesystem::create_directories(file / "ocupado");
        Repository::notification = switchOn;
        popups->shown.clear();
        removeOrder(tab, chile);
        ASSERT_EQ(statusOf(tab, chile), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
        QCoreApplication::processEvents();
        const QString notKept =
            StoreNotice::notKeptText(QString::fromUtf8("La orden Compra 100 CHILE quitada del basket"));
        EXPECT_EQ(std::count(popups->shown.begin(), popups->shown.end(),
                             std::pair{QString::fromUtf8(StoreNotice::kTitle), notKept}),
                  1);
        EXPECT_EQ(std::count_if(popups->shown.begin(), popups->shown.end(),
                                [](const auto& p) { return p.first == QStringLiteral("Orden quitada"); }),
                  switchOn ? 1 : 0)
            << "the switch silences only what informs";

        // Another user of the terminal has the basket whole; the first one back has it without
        // the line, and "Exec All" sends only the rest.
        tab = session("beto");
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(statusOf(tab, chile), PENDING_NEW);
        tab = session("demo");
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(statusOf(tab, chile), std::nullopt) << "the removal held only until another user's login";
        EXPECT_EQ(statusOf(tab, copec), PENDING_NEW);
        Dialogs::takeShown();
        Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(tab->execButton()));
        std::vector<std::string> ids;
        for (const auto& n : sentOf<NewOrderRequest>())
            ids.push_back(n.order().id());
        EXPECT_EQ(ids, std::vector<std::string>{copec});
        std::filesystem::remove_all(file);
        // As if dismissed: the next row's texts are the same.
        QStringList told;
        for (const auto& p : popups->shown)
            told << p.second;
        Notifier::INSTANCE().forget(told);
    }
}

TEST_F(BasketWindowWithoutServer, ASnapshotWithoutItsBasketGetsAnUntitledTab) {
    open();
    logIn("ana");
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

namespace {

// A basket as the user reads it, from the rendered pixels, at a laptop's and a desktop's screen
// size in both styles: every text stands out from its background and has room for all of itself.
TEST_F(BasketOnServer, ABasketReadsWholeAndStandsOutAtBothScreenSizesInBothStyles) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    auto [sent, tab] = pasteBasket(window, "CESTA",
                                   {line("BUY", 10, "1", "CESTA"), line("SELL", 20, QStringLiteral("9999"), "CESTA")});
    ASSERT_NE(tab, nullptr);
    auto* entry = main->findChild<QPushButton*>(QStringLiteral("openBaskets"));
    ASSERT_NE(entry, nullptr);
    // Cut by the present geometry, not by colour: columns at the edge of a table wider than the window.
    const std::vector<readability::KnownCut> known = {
        // The baskets' last column, "Total Qty Left", at 1366.
        {"baskets", "basketMainTable > QHeaderView", nullptr, true},
        // The orders' last columns and their cells, a sideways scroll away at both sizes.
        {"baskets", "tableExecutionReports", nullptr, true},
        {"baskets", "tableExecutionReports > QHeaderView", nullptr, true},
    };
    std::string contrast, cuts, knownCuts;
    for (bool day : {false, true}) {
        Repository::setDayMode(day);
        ASSERT_TRUE(clickAsUser(entry));  // shown again, in the style in use
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            window->showNormal();
            window->resize(size);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            const std::string where = "baskets " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                      (day ? " day" : " night");
            const QImage shot = window->grab().toImage();
            contrast += readability::describe(where, readability::contrastShortfalls(window, shot));
            for (const auto& f : readability::fitShortfalls(window))
                (readability::isKnown(known, where, f) ? knownCuts : cuts) += readability::describe(where, {f});
        }
    }
    if (!knownCuts.empty())
        std::cout << "Texts the layout still cuts (known):\n" << knownCuts;
    EXPECT_TRUE(contrast.empty()) << "Texts that do not stand out from their background:\n" << contrast;
    EXPECT_TRUE(cuts.empty()) << "Texts shown cut:\n" << cuts;
}

}  // namespace

namespace {

// "Exec All" sends the orders its question listed: one that joins the basket while the question is
// open is not among them.
TEST_F(BasketOnServer, ExecAllSendsTheOrdersItsQuestionListed) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    auto [sent, tab] = pasteBasket(window, "HX-1", {line("BUY", 10, "1", "HX-1"), line("BUY", 20, "1", "HX-1")});
    ASSERT_NE(tab, nullptr);
    window->tabBasket()->setCurrentWidget(tab);
    Order other = sent.orders(0);
    other.set_id("OTRA-SESION");
    other.set_orderid("OTRA-SESION-O");
    other.set_ordstatus(PENDING_NEW);
    Dialogs::takeShown();
    Dialogs::Answer yes{true, {}};
    // Another session of the user adds an order to the basket meanwhile.
    yes.whileOpen = [&] {
        server->sendMessage(other);
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, other.id()) == PENDING_NEW; }, 10000));
    };
    const auto before = server->receivedOf<NewOrderRequest>().size();
    Dialogs::queueAnswer(yes);
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].message.text.contains(QString::fromUtf8("2 órdenes por un monto total de $30")))
        << shown[0].message.text.toStdString();
    // Both asked about arrive, then a request sent after them: a third would have gone before it.
    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return server->receivedOf<NewOrderRequest>().size() >= before + 2; }, 10000ms));
    const auto marker = server->received().size();
    ASSERT_EQ(Repository::orderDesk().requestPreTyped(), Sending::Sent);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->received().size() > marker; }, 10000ms));
    const auto requests = server->receivedOf<NewOrderRequest>();
    std::vector<std::string> ids;
    for (std::size_t i = before; i < requests.size(); ++i)
        ids.push_back(requests[i].order().id());
    EXPECT_EQ(ids, (std::vector<std::string>{sent.orders(0).id(), sent.orders(1).id()}));
}

// "Exec All" answered after another session of the user sent one of its orders: that order is
// not sent again and the box says why, the one still pending goes; answered "Cancelar", nothing
// goes.
TEST_F(BasketOnServer, ExecAllAnsweredAfterAnotherSessionSentOneOfItsOrdersSendsOnlyTheRest) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    struct Case {
        const char* name;
        const char* basket;
        bool sentElsewhere;
        bool accept;
    };
    const Case cases[] = {
        {"one sent by another session, Aceptar", "EA-1", true, true},
        {"one sent by another session, Cancelar", "EA-2", true, false},
        {"both pending, Cancelar", "EA-3", false, false},
        {"both pending, Aceptar", "EA-4", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sent, tab] =
            pasteBasket(window, c.basket, {line("BUY", 10, "1", c.basket), line("BUY", 20, "1", c.basket)});
        ASSERT_NE(tab, nullptr);
        window->tabBasket()->setCurrentWidget(tab);
        const std::string first = sent.orders(0).id();
        const std::string second = sent.orders(1).id();
        const auto before = server->receivedOf<NewOrderRequest>().size();
        Dialogs::takeShown();
        Dialogs::Answer answer{c.accept, {}};
        if (c.sentElsewhere)
            answer.whileOpen = [&, &sent = sent, &tab = tab] {
                NewOrderRequest request;
                *request.mutable_order() = sent.orders(0);
                elsewhere.send(request);
                EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, first) == NEW; }, 10000));
            };
        Dialogs::queueAnswer(answer);
        ASSERT_TRUE(clickAsUser(tab->execButton()));
        const auto shown = Dialogs::takeShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
        const auto sendsOf = [&](const std::string& id) {
            std::size_t n = 0;
            const auto requests = server->receivedOf<NewOrderRequest>();
            for (std::size_t i = before; i < requests.size(); ++i)
                n += requests[i].order().id() == id ? 1 : 0;
            return n;
        };
        const std::size_t firstSends = (c.sentElsewhere ? 1u : 0u) + (c.accept && !c.sentElsewhere ? 1u : 0u);
        const std::size_t secondSends = c.accept ? 1u : 0u;
        // What should go arrives; then a request sent after it: one more would have come before it.
        EXPECT_TRUE(TradingServer::waitUntil(
            [&] { return sendsOf(first) >= firstSends && sendsOf(second) >= secondSends; }, 10000ms));
        ASSERT_TRUE(sentSoFarArrived());
        EXPECT_EQ(sendsOf(first), firstSends);
        EXPECT_EQ(sendsOf(second), secondSends);
        const bool told = shown.size() == 2 && shown[1].kind == Dialogs::Kind::Alert &&
                          shown[1].message.text.contains(QString::fromUtf8("ya se envió mientras se preguntaba"));
        EXPECT_EQ(told, c.accept && c.sentElsewhere);
    }
}

// "Cxl Order" answered after what happened to its line while the question was open: cancelled
// by another session of the user, nothing goes and the box says why; still working, its cancel
// goes; answered "Cancelar", nothing goes.
TEST_F(BasketOnServer, CxlOrderAnsweredAfterItsLineEndedSendsNothingAndSaysWhy) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    auto [sent, tab] =
        pasteBasket(window, "LINEAS",
                    {line("BUY", 10, "1", "LINEAS"), line("BUY", 20, "1", "LINEAS"), line("BUY", 30, "1", "LINEAS")});
    ASSERT_NE(tab, nullptr);
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&, &sent = sent, &tab = tab] {
            for (const auto& o : sent.orders())
                if (statusOf(tab, o.id()) != NEW)
                    return false;
            return true;
        },
        10000));
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    struct Case {
        const char* name;
        int line;
        bool endedElsewhere;
        bool accept;
    };
    const Case cases[] = {
        {"cancelled by another session, Aceptar", 0, true, true},
        {"cancelled by another session, Cancelar", 1, true, false},
        {"still working, Cancelar", 2, false, false},
        {"still working, Aceptar", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = sent.orders(c.line).id();
        clickOrder(tab, id);
        ASSERT_TRUE(tab->cancelOrder()->isEnabled());
        const auto before = server->receivedOf<OrderCancelRequest>().size();
        Dialogs::takeShown();
        Dialogs::Answer answer{c.accept, {}};
        if (c.endedElsewhere)
            answer.whileOpen = [&, &tab = tab] {
                OrderCancelRequest cancel;
                cancel.set_id(id);
                elsewhere.send(cancel);
                EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, id) == CANCELED; }, 10000));
            };
        Dialogs::queueAnswer(answer);
        ASSERT_TRUE(clickAsUser(tab->cancelOrder()));
        const auto shown = Dialogs::takeShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
        const auto cancels = [&] {
            std::size_t n = 0;
            const auto all = server->receivedOf<OrderCancelRequest>();
            for (std::size_t i = before; i < all.size(); ++i)
                n += all[i].id() == id ? 1 : 0;
            return n;
        };
        const bool goes = c.accept && !c.endedElsewhere;
        const std::size_t expected = (c.endedElsewhere ? 1u : 0u) + (goes ? 1u : 0u);
        // What should go arrives; then a request sent after it: one more would have come before it.
        EXPECT_TRUE(TradingServer::waitUntil([&] { return cancels() >= expected; }, 10000ms));
        ASSERT_TRUE(sentSoFarArrived());
        EXPECT_EQ(cancels(), expected);
        const bool told = shown.size() == 2 && shown[1].kind == Dialogs::Kind::Alert &&
                          shown[1].message.text.contains(QString::fromUtf8("terminó mientras se preguntaba"));
        EXPECT_EQ(told, c.accept && c.endedElsewhere);
        if (goes) {
            EXPECT_TRUE(QTest::qWaitFor([&, &tab = tab] { return statusOf(tab, id) == CANCELED; }, 10000));
        } else if (!c.endedElsewhere) {
            EXPECT_EQ(statusOf(tab, id), NEW);
        }
    }
}

// A basket tab shows its whole basket whatever Ruteo's filters say: the rows "Exec All" sends are
// the rows the tab shows. Ruteo's own tables keep their filter.
TEST_F(BasketOnServer, ABasketTabShowsItsWholeBasketWhateverRuteoFilters) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    QString chile = line("BUY", 20, "1", "HX-2");
    chile.replace(QStringLiteral("\tCOPEC\t"), QStringLiteral("\tCHILE\t"));
    auto [sent, tab] = pasteBasket(window, "HX-2", {line("BUY", 10, "1", "HX-2"), chile});
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(sent.orders_size(), 2);
    window->tabBasket()->setCurrentWidget(tab);
    RoutingController* ruteo = main->routingViewController();
    ASSERT_NE(ruteo, nullptr);
    ExecutionsController* working = ruteo->workingOrderController();

    typeInto(formChild<QLineEdit>(ruteo, "symbolFilter"), QStringLiteral("COPEC"));
    const auto symbols = [](ExecutionsController* table) {
        std::multiset<std::string> out;
        for (const auto& o : table->shownOrders())
            out.insert(o.symbol());
        return out;
    };
    EXPECT_EQ(symbols(tab->executionsOrderController()), (std::multiset<std::string>{"CHILE", "COPEC"}));
    const int shownRows = tab->executionsOrderController()->tableExecutionReports()->model()->rowCount();
    EXPECT_EQ(shownRows, 2);

    // What "Exec All" asks about and sends is what the tab shows.
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].message.text.contains(QString::fromUtf8("2 órdenes"))) << shown[0].message.text.toStdString();
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->receivedOf<NewOrderRequest>().size() == 2; }, 10000ms));
    // Working, both are Ruteo's rows; its bar still shows only COPEC's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return working->rows()->rowCount() == 2; }, 10000));
    EXPECT_EQ(symbols(working), (std::multiset<std::string>{"COPEC"}));
    EXPECT_EQ(symbols(tab->executionsOrderController()), (std::multiset<std::string>{"CHILE", "COPEC"}));
}

}  // namespace

namespace {

// What "Exec All" sent is never taken out with "X" while its answer is late; a send the link lost
// is offered again once the new session lists the order pending; an order taken out that goes out
// after all (another session sent it) is shown again, so it can be cancelled.
TEST_F(BasketWindowWithoutServer, WhatWentOutStaysShownAndWhatTheLinkLostIsOfferedAgain) {
    Basket reported;
    reported.set_basketid("HX-1");
    for (auto [id, qty] : {std::pair{"P1", 10.0}, std::pair{"P2", 5.0}}) {
        auto* o = reported.add_orders();
        o->set_id(id);
        o->set_basketid("HX-1");
        o->set_ordstatus(PENDING_NEW);
        o->set_side(BUY);
        o->set_symbol("COPEC");
        o->set_orderqty(qty);
        o->set_price(6000);
        o->set_account("CTA1");
        o->set_broker(NQ);
        o->set_securityexchange(XSGO);
    }
    BasketDesk::total(reported);
    User ana;
    ana.set_username("ana");
    ana.add_account("CTA1");
    ana.mutable_roles()->add_destinorouting(XSGO);
    UserModel::instance().applyUser(ana, 1);
    open();
    OrdersModel::instance().applyBasket(reported, 2);
    drain();
    auto* baskets = BasketController::current();
    ASSERT_NE(baskets, nullptr);
    baskets->resize(1600, 800);
    baskets->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(baskets));
    auto* tab = baskets->tabFor("HX-1");
    ASSERT_NE(tab, nullptr);
    const auto sentIds = [&] {
        std::vector<std::string> ids;
        for (const auto& n : sentOf<NewOrderRequest>())
            ids.push_back(n.order().id());
        return ids;
    };

    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    ASSERT_EQ(sentIds(), (std::vector<std::string>{"P1", "P2"}));
    // No answer yet: "X" refuses, and the row stays.
    popups->shown.clear();
    removeOrder(tab, "P1");
    EXPECT_EQ(statusOf(tab, "P1"), PENDING_NEW);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
    EXPECT_TRUE(popups->shown.back().second.contains(QString::fromUtf8("ya se envió")))
        << popups->shown.back().second.toStdString();

    // The link drops before the broker got them; the new session's replay lists both pending.
    OrdersModel::instance().applyLinkDropped();
    drain();
    OrdersModel::instance().applyBasket(reported, 9);
    OrdersModel::instance().applyReplayEnd(10);
    drain();
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"P1", "P2", "P1", "P2"}));

    // A third order, taken out unsent, that another session then sends: it shows again.
    Order third = reported.orders(0);
    third.set_id("P3");
    OrdersModel::instance().applyOrder(third, 11);
    drain();
    ASSERT_EQ(statusOf(tab, "P3"), PENDING_NEW);
    removeOrder(tab, "P3");
    ASSERT_EQ(statusOf(tab, "P3"), std::nullopt);
    third.set_ordstatus(NEW);
    OrdersModel::instance().applyOrder(third, 12);
    drain();
    EXPECT_EQ(statusOf(tab, "P3"), NEW);
    // And it is a working order: Ruteo lists it.
    EXPECT_TRUE(OrdersModel::instance().workingOrder("P3").has_value());
}

// What the screen shows of `widget` is what the window, painted afresh now, gives there.
bool showsWhatIsTrueNow(QWidget* window, QWidget* widget) {
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return shownOnScreen(window, widget) == window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The basket window in front of the main window and inside it, as a trader keeps it. While the
// window lies under another, or the program may think so, the user's other session adds orders
// to the basket or cancels its orders; once the window is in sight its pixels show the rows,
// totals and pies as they are then.
TEST_F(BasketOnServer, ABasketWindowBackInSightShowsItsBasketAsItIsNow) {
    WindowsInSight sight;
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    // Two orders that rest far below the market until cancelled.
    auto [sent, tab] = pasteBasket(
        window, "VISTA",
        {line("BUY", 60, QStringLiteral("1000"), "VISTA"), line("BUY", 40, QStringLiteral("1000"), "VISTA")});
    ASSERT_NE(tab, nullptr);
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    const std::vector<std::string> resting{sent.orders(0).id(), sent.orders(1).id()};
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return statusOf(tab, resting[0]) == NEW && statusOf(tab, resting[1]) == NEW; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return OrdersModel::instance().workingOrder(resting[1]).has_value(); }, 10000));
    Dialogs::takeShown();
    QWidget* mainWindow = main->window();
    window->setGeometry(mainWindow->geometry().adjusted(80, 80, -80, -80));
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000));

    OtherSession other(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    auto* rows = tab->executionsOrderController()->rows();
    int added = 0;
    auto addOrder = [&] {
        Basket more;
        more.set_basketid("VISTA");
        Order order = sent.orders(0);
        order.set_id("OTRA-SESION-" + std::to_string(++added));
        *more.add_orders() = order;
        ASSERT_TRUE(other.send(more));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == 2 + added; }, 10000));
    };
    QLabel* cancelledQty = tab->findChild<QLabel*>(QStringLiteral("basketPie2Legend2"));
    ASSERT_NE(cancelledQty, nullptr);
    auto cancelOrders = [&] {
        for (const auto& id : resting) {
            OrderCancelRequest cancel;
            cancel.set_id(id);
            ASSERT_TRUE(other.send(cancel));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return cancelledQty->text() == QStringLiteral("Cancelado: 100"); }, 10000));
    };
    // "Pánico" asked from the main window and declined, as the trader presses Escape.
    auto panicDeclined = [&] {
        // Ruteo's tab in front, as the trader clicks it.
        RoutingController* ruteo = main->routingViewController();
        for (auto* tabs : main->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(ruteo) && tabs->currentIndex() != i)
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
        Dialogs::stopRecording();
        bool asked = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            asked = modal != nullptr;
            if (modal)
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        const bool clicked = clickAsUser(formChild<QPushButton>(ruteo, "StopAll"));
        Dialogs::startRecording();
        ASSERT_TRUE(clicked);
        ASSERT_TRUE(asked);
    };
    // The main window takes activation from a click on it: a window manager raises it, none
    // leaves it where it is.
    auto mainClicked = [&] {
        mainWindow->raise();
        mainWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow->isActiveWindow(); }, 5000));
    };
    std::unique_ptr<QWidget> cover;

    struct Case {
        const char* name;
        std::function<void()> cover, change, back;
    };
    const std::vector<Case> cases{
        {"a window opened over it, then the basket raised by a window manager without activating it",
         [&] {
             cover = coverWindow(*window);
             ASSERT_TRUE(cover);
             settleUi();
             ASSERT_TRUE(sight.holds(window));
         },
         addOrder,
         [&] {
             QExposeEvent expose(QRegion(QRect(QPoint(0, 0), window->size())));
             QCoreApplication::sendEvent(window->windowHandle(), &expose);
         }},
        {"the main window clicked over it, then the basket raised from the main window's button", mainClicked, addOrder,
         [&] { ASSERT_TRUE(clickAsUser(main->findChild<QPushButton*>(QStringLiteral("openBaskets")))); }},
        {"the main window clicked for \"Pánico\" and the question declined, the basket never activated",
         [&] {
             mainClicked();
             panicDeclined();
         },
         cancelOrders, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settleUi();
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsWhatIsTrueNow(window, tab); }, 5000));
        const QImage before = shownOnScreen(window, tab);
        const QImage pies = shownOnScreen(window, tab->chartContainer());
        c.cover();
        c.change();
        c.back();
        settleUi();
        EXPECT_FALSE(sight.holds(window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsWhatIsTrueNow(window, tab); }, 5000));
        EXPECT_NE(shownOnScreen(window, tab), before);
        EXPECT_NE(shownOnScreen(window, tab->chartContainer()), pies);
        cover.reset();
    }
    // The two resting orders and the two the other session added.
    EXPECT_EQ(rows->rowCount(), 4);
}

}  // namespace

namespace {

// The server restarts under the terminal and forgets every order: the basket tab marks the rows
// it no longer reports as Ruteo does, and neither "Cxl All" nor "Pánico" offers or sends a cancel
// for them; "Pánico" still cancels the order the new server works, and names the others apart.
TEST_F(BasketOnServer, RowsTheRestartedServerNoLongerReportsAreMarkedAndGetNoCancel) {
    const auto [sent, tab] = restingBasket();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(sent.orders_size(), 2);
    auto* window = BasketController::current();
    const std::vector<std::string> ids{sent.orders(0).id(), sent.orders(1).id()};
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, ids[0]) == NEW && statusOf(tab, ids[1]) == NEW; }, 10000));
    RoutingController* ruteo = main->routingViewController();
    ASSERT_NE(ruteo, nullptr);
    const OrdersTableModel& working = *ruteo->workingOrderController()->rows();
    const OrdersTableModel& basketRows = *tab->executionsOrderController()->rows();

    ServerOptions o = options();
    o.port = server->port();
    o.cipherKey = EncryptionUtil::deploymentKey().value();
    server.reset();
    server = std::make_unique<TradingServer>(o);
    server->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                return statusCellOf(working, id) == QStringLiteral("NUEVA (revisar)") &&
                       statusCellOf(basketRows, id) == QStringLiteral("NUEVA (revisar)");
            });
        },
        30000))
        << "Ruteo: " << statusCellOf(working, ids[0]).toStdString()
        << ", the basket: " << statusCellOf(basketRows, ids[0]).toStdString();
    // Another terminal of the user enters an order the new server works.
    ServerSession elsewhere(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("ana");
    elsewhere.send(restingBuy("OTRA", "CTA201"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusCellOf(working, "OTRA") == QStringLiteral("NUEVA"); }, 10000));
    settleUi();

    const struct {
        const char* what;
        QPushButton* button;
        Dialogs::Kind kind;
        const char* text;
    } cases[] = {
        {"Cxl All", tab->cancelAllButton(), Dialogs::Kind::Alert,
         "No hay órdenes vivas que cancelar en el basket \"CANASTA\". 2 órdenes que el servidor ya no informa: no se "
         "cancelan."},
        {"Pánico", formChild<QPushButton>(ruteo, "StopAll"), Dialogs::Kind::Confirm,
         "Se cancelará 1 orden de la cuenta CTA201.\n1. Compra 100 FALABELLA a 1,0000 - Cuenta: CTA201\n2 órdenes que "
         "el "
         "servidor ya no informa: no se cancelan."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.button->window() == main->window()) {
            bringInFront(main, ruteo);
            main->window()->activateWindow();
            settleUi();
        }
        Dialogs::takeShown();
        Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(c.button));
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, c.kind);
        EXPECT_EQ(shown[0].message.text.toStdString(), c.text);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusCellOf(working, "OTRA") == QStringLiteral("CANCELADA"); }, 10000));
    std::set<std::string> cancelled;
    for (const auto& r : server->receivedOf<OrderCancelRequest>())
        cancelled.insert(r.id());
    EXPECT_EQ(cancelled, std::set<std::string>{"OTRA"}) << "a cancel went for an order the server no longer works";
}

}  // namespace

namespace {

// Two terminals of the user on one settings folder: a line the other took out of the basket is
// out of this terminal's tab when it totals or sends, and "Exec All" asks for and sends the rest.
TEST_F(BasketOnServer, ALineAnotherTerminalTookOutIsNeitherTotalledNorSent) {
    const auto [sent, tab] = restingBasket();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(sent.orders_size(), 2);
    auto* window = BasketController::current();
    const auto* totals = tab->basketMainTable()->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return totals->rowCount() == 1; }, 10000));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmount), QStringLiteral("$30"));

    BasketRemovals other(BasketRemovals::forSessionUser()->file());
    ASSERT_TRUE(other.add("CANASTA", sent.orders(1).id()));
    window->tabBasket()->setCurrentWidget(tab);
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(tab->execButton()));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0].message.text.section(u'\n', 0, 1),
        QString::fromUtf8("¿Enviar las órdenes pendientes del basket \"CANASTA\"?\n1 orden por un monto total de $10"));
    EXPECT_EQ(cell(totals, 0, BasketTotalsModel::TotalAmount), QStringLiteral("$10"));
    EXPECT_EQ(tab->executionsOrderController()->rows()->rowCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(tab, sent.orders(0).id()) == NEW; }, 10000));
    const auto requests = server->receivedOf<NewOrderRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].order().id(), sent.orders(0).id());
}

// A basket pasted under the name of a basket already listed adds to it: the question says how
// many orders that basket holds and how many it takes.
TEST_F(BasketOnServer, APasteUnderAnExistingBasketsNameSaysItAddsToIt) {
    auto* window = openWindow();
    ASSERT_NE(window, nullptr);
    const auto [sent, tab] = pasteBasket(window, "BK7", {line("BUY", 10, "1", "BK7"), line("BUY", 20, "1", "BK7")});
    ASSERT_NE(tab, nullptr);
    const struct {
        const char* what;
        const char* basket;
        const char* second;  // the question's second line
    } cases[] = {
        {"an existing basket", "BK7", "El basket \"BK7\" ya tiene 2 órdenes; se agrega 1."},
        {"a new basket", "BK8", "Cuentas: CTA201"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs::takeShown();
        OrdersHelper::setClipboardSource([&] {
            return std::optional<QString>(kHeader + QLatin1Char('\n') + line("BUY", 5, "1", c.basket) +
                                          QLatin1Char('\n'));
        });
        Dialogs::queueAnswer({false, {}});
        ASSERT_TRUE(clickAsUser(window->basketCopy()));
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message.text.section(u'\n', 0, 1),
                  QString::fromUtf8("¿Enviar el basket \"%1\" con 1 orden?\n").arg(QString::fromLatin1(c.basket)) +
                      QString::fromUtf8(c.second));
    }
    EXPECT_EQ(server->receivedOf<Basket>().size(), 1u) << "the questions answered no sent nothing";
}

}  // namespace
