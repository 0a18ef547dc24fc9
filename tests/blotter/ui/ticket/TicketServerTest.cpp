// A trader logs in against the in-process trading server, enters an order in the main window's
// ticket, prices it from the book, confirms it and sees the broker answer it.
#include "../principal/MainWindowLoginFixture.h"

#include "TicketFixture.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/OrdersModel.h"

#include <QtWidgets/QComboBox>

namespace {

using namespace std::chrono_literals;

class TicketOnServer : public WithRecordedPopups<MainWindowLogin> {
protected:
    // Logged in, the user's record in the ticket and the first watch-list row shown.
    LanzadorController* ready() {
        main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        if (!main)
            return nullptr;
        auto* t = main->lanzadorController();
        const bool filled = QTest::qWaitFor(
            [&] { return formChild<QComboBox>(t, "acAccount")->count() == 2 && !main->subscribeBook().empty(); },
            10000);
        EXPECT_TRUE(filled) << "the user's record never reached the ticket";
        return filled ? t : nullptr;
    }
    std::vector<std::string> subscribedSymbols() const {
        std::vector<std::string> out;
        for (const auto& s : server->receivedOf<messages::Subscribe>())
            out.push_back(s.symbol());
        return out;
    }

    PrincipalController* main = nullptr;
};

TEST_F(TicketOnServer, TypedOrderIsConfirmedSentAndFilled) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(formChild<QComboBox>(t, "cOperador")->currentText(), QStringLiteral("031"));

    // XSGO and its default routing; then symbol, quantity and price as a trader types them.
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("CLP"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPEC"));
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("1000"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("1,000"));
    // The book of COPEC fills from the server; "Agredir" buys at its best offer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
            return offers && offers->rowCount() > 0 && offers->entryAt(0)->getSymbol() == QStringLiteral("COPEC");
        },
        10000));
    auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
    const double bestOffer = offers->entryAt(0)->getPriceValue();
    QTest::mouseClick(formChild<QPushButton>(t, "hitR"), Qt::LeftButton);
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text().toDouble(), bestOffer);
    // The trader types a price one peso above it.
    const QString price = QString::number(static_cast<long long>(bestOffer) + 1);
    typeInto(formChild<QLineEdit>(t, "priceOrder"), price);
    formChild<QLineEdit>(t, "quantity")->setFocus();
    choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("CTA201"));

    // The statuses the orders show for each change, in order.
    std::vector<messages::OrderStatus> statuses;
    QObject::connect(&OrdersModel::instance(), &OrdersModel::ordersChanged, main, [&](std::size_t) {
        for (const auto& row : OrdersModel::instance().workingOrders())
            if (row.order.symbol() == "COPEC" && (statuses.empty() || statuses.back() != row.order.ordstatus()))
                statuses.push_back(row.order.ordstatus());
    });
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    QTest::mouseClick(formChild<QPushButton>(t, "routeOrder"), Qt::LeftButton);
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.header, QString::fromUtf8("¿Desea enviar la nueva orden de Compra ?"));

    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return !server->receivedOf<messages::NewOrderRequest>().empty(); }, 10000ms));
    const auto requests = server->receivedOf<messages::NewOrderRequest>();
    ASSERT_EQ(requests.size(), 1u);
    const auto& order = requests[0].order();
    EXPECT_EQ(order.symbol(), "COPEC");
    EXPECT_EQ(order.side(), messages::BUY);
    EXPECT_EQ(order.ordtype(), messages::LIMIT);
    EXPECT_EQ(order.settltype(), messages::T2);
    EXPECT_EQ(order.securityexchange(), messages::XSGO);
    EXPECT_EQ(order.securitytype(), messages::CS);
    EXPECT_EQ(order.tif(), messages::DAY);
    EXPECT_EQ(order.broker(), messages::NQ);
    EXPECT_EQ(order.currency(), messages::CLP);
    EXPECT_EQ(order.handlinst(), messages::NONE_HANDLINST);  // as the default routing names it
    EXPECT_EQ(order.account(), "CTA201");
    EXPECT_EQ(order.codeoperator(), "031");
    EXPECT_EQ(order.operator_(), "ana");
    EXPECT_EQ(order.orderqty(), 1000);
    EXPECT_EQ(order.price(), price.toDouble());
    EXPECT_FALSE(order.id().empty());
    EXPECT_NE(order.id(), order.orderid());
    EXPECT_NE(order.orderid(), order.execid());
    EXPECT_GT(order.time().seconds(), 0);
    EXPECT_EQ(order.riskrate(), 1);
    // 09:30 and 15:44 of the same day in Santiago.
    EXPECT_EQ(order.expiretime().seconds() - order.effectivetime().seconds(), (6 * 60 + 14) * 60);

    // Its NEW and FILLED reports reach the orders.
    // Its reports reach the orders: the working row ends FILLED (a report the pools deliver
    // after a newer one is dropped, so the row never goes back), and the fill is an execution.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statuses.empty() && statuses.back() == messages::FILLED; }, 10000));
    for (auto status : statuses)
        EXPECT_TRUE(status == messages::PENDING_NEW || status == messages::NEW || status == messages::FILLED) << status;
    const auto working = OrdersModel::instance().workingOrders();
    ASSERT_EQ(working.size(), 1u);
    EXPECT_EQ(working[0].order.id(), order.id());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& row : OrdersModel::instance().executedOrders())
                if (row.order.id() == order.id() && row.order.exectype() == messages::EXEC_TRADE)
                    return true;
            return false;
        },
        10000));

    // On the way to COPEC no shorter text was subscribed or refused as unknown.
    for (const auto& symbol : subscribedSymbols())
        for (const char* prefix : {"C", "CO", "COP", "COPE"})
            EXPECT_NE(symbol, prefix);
    for (const auto& p : popups->shown)
        EXPECT_FALSE(p.second.contains(QStringLiteral("no disponible"))) << p.second.toStdString();
}

TEST_F(TicketOnServer, MejorPricesOneTickInsideTheBestBid) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPEC"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* bids = qobject_cast<BookSideModel*>(main->tableViewBookHController()->bidViewTable()->model());
            return bids && bids->rowCount() > 0 && bids->entryAt(0)->getSymbol() == QStringLiteral("COPEC");
        },
        10000));
    auto* bids = qobject_cast<BookSideModel*>(main->tableViewBookHController()->bidViewTable()->model());
    const double bestBid = bids->entryAt(0)->getPriceValue();
    QTest::mouseClick(formChild<QPushButton>(t, "bestR"), Qt::LeftButton);
    // XSGO's tick between 1,000 and 10,000 is 0.1.
    EXPECT_NEAR(formChild<QLineEdit>(t, "priceOrder")->text().toDouble(), bestBid + 0.1, 1e-9);
    for (const auto& p : popups->shown)
        EXPECT_NE(p.first, QStringLiteral("Error")) << p.second.toStdString();
}

}  // namespace
