// A trader logs in against the in-process trading server, enters an order in the main window's
// ticket, prices it from the book, confirms it and sees the broker answer it.
#include "../principal/MainWindowLoginFixture.h"

#include "TicketFixture.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/order/BestHitPricing.h"
#include "blotter/order/Confirmations.h"
#include "blotter/order/OrderBuilder.h"
#include "blotter/order/NumberText.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/Repository.h"
#include "blotter/controller/account/PositionHistoricalController.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"
#include "tools/ServerSession.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>

namespace {

using namespace std::chrono_literals;

// The number a ticket field shows, read as the ticket writes it ("1.745,5").
std::optional<double> shownValue(const QString& text) {
    const auto value = NumberText::typed(text);
    return value ? std::optional(value->toDouble()) : std::nullopt;
}

// `symbol` typed in the ticket on the local exchange, and its book on screen.
::testing::AssertionResult typeInstrument(PrincipalController* main, LanzadorController* t, const QString& symbol);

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
    // The ticket on COPEC, its book shown and the main window active, as a user who typed the
    // symbol and works on in the main window; null when it did not get there.
    LanzadorController* readyOnCopec() {
        auto* t = ready();
        if (!t || !QTest::qWaitFor([&] { return !t->ticket()->text().isEmpty(); }, 10000))
            return nullptr;
        settleUi();
        const auto typed = typeInstrument(main, t, QStringLiteral("COPEC"));
        EXPECT_TRUE(typed) << typed.message();
        // The test platform gave the suggestion list the activation a window manager keeps for
        // the main window; the user types on in the main window.
        QApplication::setActiveWindow(stage.get());
        if (!typed || !QTest::qWaitForWindowActive(stage.get()))
            return nullptr;
        return t;
    }
    // Every session dropped at the server; true once a new one is open and has brought the
    // user's record again.
    bool dropAndReconnect() {
        int records = 0;
        const auto link = QObject::connect(&UserModel::instance(), &UserModel::userChanged, main, [&] { ++records; });
        const int accepted = server->acceptedUpgrades();
        server->dropAll();
        const bool back = QTest::qWaitFor([&] { return server->acceptedUpgrades() > accepted && records > 0; }, 20000);
        QObject::disconnect(link);
        return back;
    }
    // The routing the ticket shows: destination, currency and broker.
    static std::string routing(const LanzadorController* t) {
        return QStringList{t->secExchOrder()->currentText(), formChild<QComboBox>(t, "currency")->currentText(),
                           formChild<QComboBox>(t, "brokerOrder")->currentText()}
            .join(u'/')
            .toStdString();
    }
    // The subscriptions the server received for this instrument, as (symbol, source).
    std::vector<std::pair<std::string, messages::SecurityExchangeMarketData>> subscriptions() const {
        std::vector<std::pair<std::string, messages::SecurityExchangeMarketData>> out;
        for (const auto& s : server->receivedOf<messages::Subscribe>())
            out.emplace_back(s.symbol(), s.securityexchange());
        return out;
    }
    // The market-data refusals the user was shown.
    QStringList marketRefusals() const {
        QStringList out;
        for (const auto& p : popups->shown)
            if (p.first == QStringLiteral("Rechazo MKD"))
                out << p.second;
        return out;
    }
    std::vector<std::string> subscribedSymbols() const {
        std::vector<std::string> out;
        for (const auto& s : server->receivedOf<messages::Subscribe>())
            out.push_back(s.symbol());
        return out;
    }

    QStringList takePopups() {
        QStringList out;
        for (const auto& p : popups->shown)
            out << p.second;
        popups->shown.clear();
        return out;
    }
    QStringList waitPopups() {
        (void)QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000);
        return takePopups();
    }
    // The symbol of the best offer the main window's book shows; empty without one.
    QString bookSymbol() const {
        auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
        return offers && offers->rowCount() > 0 ? offers->entryAt(0)->getSymbol() : QString();
    }
    // The user shows a watch list's tab and clicks its row of `symbol`.
    void pick(const QString& list, const QString& symbol) {
        auto* tabs = formChild<QTabWidget>(main, "tpMkData");
        const int tab = main->findTabByText(list);
        ASSERT_GE(tab, 0) << list.toStdString();
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->currentIndex() == tab; }, 5000));
        MarketDataPortfolioViewController* grid = main->marketDataPortfolioViewControllers().at(list);
        QTableView* table = grid->marketDataStatisticsTable();
        // The row as the (sorted) table shows it.
        int row = -1;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int r = 0; r < table->model()->rowCount(); ++r)
                    if (table->model()->index(r, PortfolioStatisticsModel::SymbolColumn).data().toString() == symbol)
                        row = r;
                return row >= 0;
            },
            10000))
            << symbol.toStdString();
        table->scrollTo(table->model()->index(row, 0));
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        ASSERT_TRUE(table->viewport()->rect().contains(cell.center()))
            << "row " << row << " at " << cell.y() << " of " << table->viewport()->height();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The custody tab of "Posiciones" in front, once it lists the user's holdings; null otherwise.
    QTableView* custodyTable() {
        auto* lower = main->findChild<QTabWidget*>(QStringLiteral("tabPrincipa"));
        if (!lower)
            return nullptr;
        lower->setCurrentIndex(lower->indexOf(main->findChild<QWidget*>(QStringLiteral("positions"))));
        main->positionsViewController()->tabPane()->setCurrentIndex(1);
        QTableView* custody = main->positionsViewController()->positionHistoricalView()->tableView();
        return QTest::qWaitFor([&] { return custody->model()->rowCount() > 0; }, 10000) ? custody : nullptr;
    }

    PrincipalController* main = nullptr;
};

TEST_F(TicketOnServer, TypedOrderIsConfirmedSentAndFilled) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(formChild<QComboBox>(t, "cOperador")->currentText(), QStringLiteral("031"));

    // The first row of "Principal" is in the ticket, on XSGO already; the trader routes to
    // another market and back, and XSGO's default routing applies. Then symbol, quantity and
    // price as a trader types them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !formChild<QLineEdit>(t, "ticket")->text().isEmpty(); }, 10000));
    settleUi();
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("IB_SMART"));
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("CLP"));
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPEC"));
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("1000"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("1.000"));
    // The book of COPEC fills from the server; "Agredir" buys at its best offer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
            return offers && offers->rowCount() > 0 && offers->entryAt(0)->getSymbol() == QStringLiteral("COPEC");
        },
        10000));
    auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
    const double bestOffer = offers->entryAt(0)->getPriceValue();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "hitR")));
    EXPECT_EQ(shownValue(formChild<QLineEdit>(t, "priceOrder")->text()).value_or(0), bestOffer);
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
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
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
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "bestR")));
    // XSGO's tick between 1,000 and 10,000 is 0.1.
    EXPECT_NEAR(shownValue(formChild<QLineEdit>(t, "priceOrder")->text()).value_or(0), bestBid + 0.1, 1e-9);
    for (const auto& p : popups->shown)
        EXPECT_NE(p.first, QStringLiteral("Error")) << p.second.toStdString();
}

// At login and after every reconnection the user's record keeps the market the ticket shows:
// a local share stays on XSGO in pesos through the house broker.
TEST_F(TicketOnServer, AUserRecordKeepsTheTicketsMarketAndItsDefaultRouting) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    // The first row of "Principal" (a local share) and the record's posted routing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->ticket()->text().isEmpty(); }, 10000));
    settleUi();
    EXPECT_EQ(routing(t), "XSGO/CLP/NQ") << t->ticket()->text().toStdString();

    typeInto(t->ticket(), QStringLiteral("SQM-B"));
    QTest::keyClick(t->ticket(), Qt::Key_Return);
    choose(formChild<QComboBox>(t, "typeOrder"), QStringLiteral("MARKET"));
    ASSERT_TRUE(dropAndReconnect());
    settleUi();
    EXPECT_EQ(t->ticket()->text(), QStringLiteral("SQM-B"));
    // The destination's own default routing applies (its order type among its terms).
    EXPECT_EQ(routing(t), "XSGO/CLP/NQ");
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("LIMIT"));
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("CTA101"));
}

// An administrator takes one of the user's accounts while her terminal is open, and gives it
// back: the ticket offers what the record says each time, at once.
TEST_F(TicketOnServer, AnAdministratorsAccountChangeReachesTheOpenTicket) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    auto* accounts = formChild<QComboBox>(t, "acAccount");
    const auto offered = [&] {
        QStringList out;
        for (int i = 0; i < accounts->count(); ++i)
            out << accounts->itemText(i);
        out.sort();
        return out;
    };
    ASSERT_EQ(offered(), (QStringList{QStringLiteral("CTA101"), QStringLiteral("CTA201")}));
    // The administrator's screen, elsewhere (ana is the server's only user, its administrator).
    ServerSession admin(*server, "ana", "Se cre:to", EncryptionUtil::deploymentKey().value());
    messages::UserList ask;
    ask.set_statususer(messages::SNAPSHOT_USER);
    admin.send(ask);
    ASSERT_TRUE(admin.waitFor<messages::UserList>(1));
    messages::User ana = admin.of<messages::UserList>().front().users(0);
    ASSERT_EQ(ana.username(), "ana");
    std::size_t answered = 1;
    const auto setAccounts = [&](const std::vector<std::string>& list) {
        ana.clear_account();
        for (const auto& a : list)
            ana.add_account(a);
        ana.set_statususer(messages::UPDATE_USER);
        admin.send(ana);
        return admin.waitFor<messages::UserList>(++answered);
    };
    ASSERT_TRUE(setAccounts({"CTA101"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered() == QStringList{QStringLiteral("CTA101")}; }, 10000))
        << offered().join(',').toStdString();
    ASSERT_TRUE(setAccounts({"CTA101", "CTA201"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return offered() == (QStringList{QStringLiteral("CTA101"), QStringLiteral("CTA201")});
        },
        10000))
        << offered().join(',').toStdString();
}

// The ticket subscribes an instrument only on a market that lists it: a local share typed on
// IB_SMART asks for nothing; choosing XSGO then asks for it at once, without Enter.
TEST_F(TicketOnServer, OnlyAListedInstrumentIsSubscribedAndChoosingXsgoSubscribesIt) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    choose(t->secExchOrder(), QStringLiteral("IB_SMART"));
    typeInto(t->ticket(), QStringLiteral("FALABELLA"));
    t->quantity()->setFocus();
    settleUi();
    using Sub = std::pair<std::string, messages::SecurityExchangeMarketData>;
    auto count = [&](const Sub& wanted) {
        const auto all = subscriptions();
        return std::count(all.begin(), all.end(), wanted);
    };
    EXPECT_EQ(count(Sub{"FALABELLA", messages::FH_IBKR}), 0);
    auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
    EXPECT_TRUE(!offers || offers->rowCount() == 0 || offers->entryAt(0)->getSymbol() != QStringLiteral("FALABELLA"));

    // The book shows the instrument on its market as soon as XSGO is chosen.
    choose(t->secExchOrder(), QStringLiteral("XSGO"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
            return offers && offers->rowCount() > 0 && offers->entryAt(0)->getSymbol() == QStringLiteral("FALABELLA");
        },
        10000));
    // On the US market only what it lists (the watch list's US shares), never the local one.
    for (const auto& [symbol, source] : subscriptions()) {
        if (source == messages::FH_IBKR) {
            EXPECT_TRUE(server->catalog().find(symbol, messages::FH_IBKR, messages::T2, messages::CS)) << symbol;
        }
    }
    EXPECT_EQ(count(Sub{"FALABELLA", messages::FH_IBKR}), 0);
    EXPECT_EQ(marketRefusals(), QStringList());
}

// The suggestion list under the instrument field closes on Enter, on a pick of the book and on a
// custody fill, and is drawn in the night colours.
TEST_F(TicketOnServer, TheSuggestionListClosesOnEnterABookPickAndACustodyFill) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    stage->showNormal();
    stage->resize(1600, 1000);
    main->setNightMode();
    stage->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(stage.get()));
    QWidget* popup = t->suggestionsPopup();
    auto typeAPrefix = [&] {
        typeInto(t->ticket(), QStringLiteral("C"));
        return popup->isVisible() && t->suggestionsList()->count() > 0;
    };

    ASSERT_TRUE(typeAPrefix());
    // Night colours: the list's empty area is dark, not a white box.
    const QImage list = t->suggestionsList()->grab().toImage();
    const QColor empty = list.pixelColor(list.width() / 2, list.height() - 4);
    EXPECT_LT(qGray(empty.rgb()), 96) << empty.name().toStdString();
    QTest::keyClick(t->ticket(), Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    // The day style gives it the day colours.
    main->setDayMode();
    ASSERT_TRUE(typeAPrefix());
    const QImage dayList = t->suggestionsList()->grab().toImage();
    EXPECT_GT(qGray(dayList.pixelColor(dayList.width() / 2, dayList.height() - 4).rgb()), 160);
    QTest::keyClick(t->ticket(), Qt::Key_Return);
    main->setNightMode();

    // A pick of a level of the main window's book.
    typeInto(t->ticket(), QStringLiteral("COPEC"));
    QTest::keyClick(t->ticket(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* bids = BookViewController::sideOf(main->tableViewBookVController()->bidViewTable());
            return bids && bids->rowCount() > 0 && bids->entryAt(0)->getSymbol() == QStringLiteral("COPEC");
        },
        10000));
    QTest::keyClick(t->ticket(), Qt::Key_Backspace);
    ASSERT_TRUE(popup->isVisible());
    QTableView* bids = main->tableViewBookVController()->bidViewTable();
    const QPoint level = bids->visualRect(bids->model()->index(0, BookSideModel::PriceColumn)).center();
    // "COPE" is not COPEC: the level does not go in, but the list closes all the same.
    settleUi();  // the book drawn: a level is taken as the trader sees it
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, level);
    EXPECT_EQ(t->sideOrder()->currentText(), QStringLiteral("Compra"));
    EXPECT_FALSE(popup->isVisible());
    QTest::keyClicks(t->ticket(), QStringLiteral("C"));
    ASSERT_TRUE(popup->isVisible());
    settleUi();  // the book drawn: a level is taken as the trader sees it
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, level);
    EXPECT_EQ(t->sideOrder()->currentText(), QStringLiteral("Venta"));
    EXPECT_FALSE(popup->isVisible());

    // A custody row fills the ticket: the list stays closed.
    QTableView* custody = custodyTable();
    ASSERT_NE(custody, nullptr);
    ASSERT_TRUE(typeAPrefix());
    const QString instrument = custody->model()->index(0, 1).data().toString();
    QTest::mouseClick(custody->viewport(), Qt::LeftButton, {},
                      custody->visualRect(custody->model()->index(0, 1)).center());
    EXPECT_EQ(t->ticket()->text(), instrument);
    settleUi();
    EXPECT_FALSE(popup->isVisible());
}

// The suggestion list takes no keys and no clicks meant for the fields under it: a click where
// the screen shows "Cantidad" puts the focus there (through a suggestion lying over it, that
// suggestion is the pick), and what is typed next is the quantity. The list closes on Escape
// and when the focus leaves the instrument field.
TEST_F(TicketOnServer, TheSuggestionListLeavesTheFieldsUnderItToTheUser) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    stage->showNormal();
    stage->resize(1600, 1000);
    QApplication::setActiveWindow(stage.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(stage.get()));
    settleUi();
    QWidget* popup = t->suggestionsPopup();
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    // A click where the screen shows the field's centre, on whatever window lies on top there.
    auto clickOnScreen = [](QWidget* field) {
        const QPoint global = field->mapToGlobal(field->rect().center());
        QWidget* top = QApplication::widgetAt(global);
        ASSERT_NE(top, nullptr);
        QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFromGlobal(global));
    };
    auto typeQuantity = [&] {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("100"));
    };
    auto quantityRead = [&] { return quantity->text().remove(QLatin1Char(',')).remove(QLatin1Char('.')); };

    typeInto(t->ticket(), QStringLiteral("COPEC"));
    ASSERT_TRUE(popup->isVisible());
    clickOnScreen(quantity);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(quantity->hasFocus());
    typeQuantity();
    EXPECT_EQ(t->ticket()->text(), QStringLiteral("COPEC"));
    EXPECT_EQ(quantityRead(), QStringLiteral("100"));

    // A prefix of many: the list lies over the field, and the suggestion clicked there is the
    // instrument; the quantity follows.
    typeInto(t->ticket(), QStringLiteral("C"));
    ASSERT_TRUE(popup->isVisible());
    QListWidget* list = t->suggestionsList();
    const QPoint centre = quantity->mapToGlobal(quantity->rect().center());
    const QListWidgetItem* under = list->itemAt(list->viewport()->mapFromGlobal(centre));
    ASSERT_NE(under, nullptr) << "the suggestions reach over the field";
    const QString picked = under->text();
    clickOnScreen(quantity);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(quantity->hasFocus());
    typeQuantity();
    EXPECT_EQ(t->ticket()->text(), picked);
    EXPECT_EQ(quantityRead(), QStringLiteral("100"));

    // Escape closes the list; the focus stays where the user types.
    typeInto(t->ticket(), QStringLiteral("COPE"));
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(t->ticket(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(t->ticket()->hasFocus());
    QTest::keyClick(t->ticket(), Qt::Key_C);
    ASSERT_TRUE(popup->isVisible());
    // Tab takes the focus away: the list goes with it.
    QTest::keyClick(t->ticket(), Qt::Key_Tab);
    EXPECT_FALSE(t->ticket()->hasFocus());
    EXPECT_FALSE(popup->isVisible());
}

}  // namespace

namespace {

// A row of another market's watch list takes the book, the tape and its title with it, and routes
// the ticket to the row's market in its currency; the order then names its routing before it
// leaves and the broker takes it there. A book still on another instrument never prices it.
TEST_F(TicketOnServer, PickingARowOfAnotherMarketRebindsTheBookAndRoutesTheTicketThere) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    pick(QStringLiteral("Principal"), QStringLiteral("LTM"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bookSymbol() == QStringLiteral("LTM"); }, 10000))
        << bookSymbol().toStdString() << " ticket " << t->ticket()->text().toStdString();

    struct Case {
        const char* symbol;
        const char* routing;  // destination/currency/broker
    };
    for (const Case& c : {Case{"AAPL", "IB_SMART/USD/IBKR"}, Case{"USD/CLP", "XBCL/CLP/NQ"},
                          Case{"MSFT", "IB_SMART/USD/IBKR"}, Case{"LTM", "XSGO/CLP/NQ"}}) {
        SCOPED_TRACE(c.symbol);
        const QString symbol = QString::fromUtf8(c.symbol);
        pick(QString::fromUtf8(c.symbol == std::string("LTM") ? "Principal" : "Internacional"), symbol);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bookSymbol() == symbol; }, 10000)) << bookSymbol().toStdString();
        EXPECT_EQ(t->ticket()->text(), symbol);
        EXPECT_EQ(routing(t), c.routing);
        auto* bids = qobject_cast<BookSideModel*>(main->tableViewBookHController()->bidViewTable()->model());
        ASSERT_TRUE(bids && bids->rowCount() > 0);
        EXPECT_EQ(bids->entryAt(0)->getSymbol(), symbol);
        auto* tabs = formChild<QTabWidget>(main, "TabPaneTrade");
        EXPECT_TRUE(tabs->tabText(tabs->indexOf(formChild<QWidget>(main, "tabTrade")))
                        .startsWith(QString::fromUtf8("Últimas Operaciones Nemo ") + symbol + QStringLiteral(" (")));
        EXPECT_EQ(main->tradeController()->getTradesBacking(), Repository::book(main->subscribeBook())->getTradesVO());
    }

    // AAPL priced from its own book, confirmed with its routing, taken by the broker.
    pick(QStringLiteral("Internacional"), QStringLiteral("AAPL"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bookSymbol() == QStringLiteral("AAPL"); }, 10000));
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("10"));
    auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
    const double bestOffer = offers->entryAt(0)->getPriceValue();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "hitR")));
    EXPECT_NEAR(shownValue(formChild<QLineEdit>(t, "priceOrder")->text()).value_or(0), bestOffer, 0.011);
    const QString price = formChild<QLineEdit>(t, "priceOrder")->text();
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const QString account = formChild<QComboBox>(t, "acAccount")->currentText();
    EXPECT_TRUE(shown[0].message.text.startsWith(QStringLiteral("10 AAPL a US$")))
        << shown[0].message.text.toStdString();
    EXPECT_TRUE(shown[0].message.text.endsWith(QStringLiteral("\nDestino: IB_SMART - Moneda: USD - Cuenta: ") +
                                               account + QString::fromUtf8("\nLiquidación: T2")))
        << shown[0].message.text.toStdString();
    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return !server->receivedOf<messages::NewOrderRequest>().empty(); }, 10000ms));
    const auto order = server->receivedOf<messages::NewOrderRequest>().back().order();
    EXPECT_EQ(order.symbol(), "AAPL");
    EXPECT_EQ(order.securityexchange(), messages::IB_SMART);
    EXPECT_EQ(order.currency(), messages::USD);
    EXPECT_DOUBLE_EQ(order.price(), shownValue(price).value_or(0));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->orders("ana").count(order.id()) == 1; }, 10000ms));
    EXPECT_NE(server->orders("ana").at(order.id()).ordstatus(), messages::REJECTED)
        << server->orders("ana").at(order.id()).text();

    // An instrument the book does not show: "Agredir" refuses instead of writing AAPL's price.
    typeInto(t->ticket(), QStringLiteral("NOESTA"));
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("1"));
    EXPECT_EQ(bookSymbol(), QStringLiteral("AAPL"));
    ASSERT_TRUE(formChild<QPushButton>(t, "hitR")->isEnabled());
    Notifier::INSTANCE().resetForTests();
    takePopups();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "hitR")));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("1"));
    EXPECT_EQ(waitPopups().join(u'\n').toStdString(),
              "El libro es de AAPL y el ticket es de NOESTA: no se calculó el precio.");
}

// What the broker would refuse never leaves the ticket: the user reads the broker's reason.
TEST_F(TicketOnServer, AQuantityTheBrokerRefusesIsRefusedBeforeSending) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    choose(t->secExchOrder(), QStringLiteral("XSGO"));
    typeInto(t->ticket(), QStringLiteral("COPEC"));
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("6500"));
    struct Case {
        const char* quantity;
        const char* message;
    };
    for (const Case& c : {Case{"0,5", "Cantidad inválida: COPEC se negocia en unidades enteras"},
                          Case{"10,25", "Cantidad inválida: COPEC se negocia en unidades enteras"},
                          Case{"2000000000", "Cantidad inválida: supera el máximo de 1.000.000.000"}}) {
        SCOPED_TRACE(c.quantity);
        typeInto(formChild<QLineEdit>(t, "quantity"), QString::fromUtf8(c.quantity));
        Notifier::INSTANCE().resetForTests();  // the same message twice is shown each time
        takePopups();
        Dialogs::takeShown();
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
        EXPECT_EQ(waitPopups(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(Dialogs::takeShown().empty());
    }
    // A quantity the broker takes goes out and is the only order the server holds: the link
    // keeps the order of sends, so a refused one sent before it would be there too.
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("10"));
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return !server->receivedOf<messages::NewOrderRequest>().empty(); }, 10000ms));
    const auto sent = server->receivedOf<messages::NewOrderRequest>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].order().orderqty(), 10);
}

}  // namespace

namespace {

// A quantity and a price typed key by key into the dollar's ticket keep the number typed at
// every key, a trailing point and trailing zeros included; Enter then shows the quantity as the
// ticket writes it, and the order the broker receives carries what was typed.
TEST_F(TicketOnServer, NumbersTypedKeyByKeyKeepTheirValueAtEveryKey) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    pick(QStringLiteral("Internacional"), QStringLiteral("USD/CLP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bookSymbol() == QStringLiteral("USD/CLP"); }, 10000));
    ASSERT_EQ(routing(t), "XBCL/CLP/NQ");
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    auto* price = formChild<QLineEdit>(t, "priceOrder");

    struct Case {
        QLineEdit* field;
        const char* typed;
        const char* shown;  // while the user types
        const char* ended;  // after Enter
    };
    for (const Case& c : {Case{quantity, "0,5", "0,5", "0,5"}, Case{quantity, "1500", "1.500", "1.500"},
                          Case{quantity, "1500,", "1.500,", "1.500"}, Case{quantity, "2,05", "2,05", "2,05"},
                          Case{quantity, "10,50", "10,50", "10,5"}, Case{price, "945,35", "945,35", "945,35"},
                          Case{price, "13,", "13,", "13,"}, Case{price, "1234,50", "1234,50", "1234,50"}}) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        c.field->setFocus();
        c.field->selectAll();
        QTest::keyClick(c.field, Qt::Key_Delete);
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClicks(c.field, typed.mid(i, 1));
            const QString prefix = typed.left(i + 1);
            EXPECT_EQ(shownValue(c.field->text()), shownValue(prefix))
                << "typed " << prefix.toStdString() << ", shown " << c.field->text().toStdString();
        }
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.shown));
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.ended));
    }

    // Half a dollar at the price typed reaches the broker as typed.
    typeInto(quantity, QStringLiteral("0,5"));
    typeInto(price, QStringLiteral("945,35"));
    quantity->setFocus();
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("$472,675"));
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    ASSERT_EQ(Dialogs::takeShown().size(), 1u);
    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return !server->receivedOf<messages::NewOrderRequest>().empty(); }, 10000ms));
    const auto order = server->receivedOf<messages::NewOrderRequest>().back().order();
    EXPECT_EQ(order.symbol(), "USD/CLP");
    EXPECT_DOUBLE_EQ(order.orderqty(), 0.5);
    EXPECT_DOUBLE_EQ(order.price(), 945.35);
}

}  // namespace

namespace {

// The level of the first bid the main window's book shows, once it is `symbol`'s.
bool bookShows(PrincipalController* main, const QString& symbol) {
    auto* bids = BookViewController::sideOf(main->tableViewBookVController()->bidViewTable());
    return bids && bids->rowCount() > 0 && bids->entryAt(0)->getSymbol() == symbol;
}

// `symbol` typed in the ticket on the local exchange, and its book on screen.
::testing::AssertionResult typeInstrument(PrincipalController* main, LanzadorController* t, const QString& symbol) {
    choose(t->secExchOrder(), QStringLiteral("XSGO"));
    typeInto(t->ticket(), symbol);
    QTest::keyClick(t->ticket(), Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return bookShows(main, symbol); }, 10000))
        return ::testing::AssertionFailure() << symbol.toStdString() << "'s book never showed";
    return ::testing::AssertionSuccess();
}

// A click on a book level of another instrument than the ticket's leaves the ticket as it was
// and says why; a new symbol takes away what the last one's quantity and price were.
TEST_F(TicketOnServer, APriceBelongsToItsInstrument) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    ASSERT_TRUE(typeInstrument(main, t, QStringLiteral("COPEC")));

    // COPEC's book on screen, "CHI" typed: the level is not CHI's.
    typeInto(t->ticket(), QStringLiteral("CHI"));
    takePopups();
    QTableView* bids = main->tableViewBookVController()->bidViewTable();
    settleUi();  // the book drawn: a level is taken as the trader sees it
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {},
                      bids->visualRect(bids->model()->index(0, BookSideModel::PriceColumn)).center());
    EXPECT_EQ(waitPopups(), QStringList{QString::fromUtf8(
                                "El precio es de COPEC y el ticket es de CHI: no se escribió en el ticket.")});
    EXPECT_TRUE(formChild<QLineEdit>(t, "priceOrder")->text().isEmpty());
    typeInto(t->ticket(), QStringLiteral("CHILE"));
    EXPECT_TRUE(formChild<QLineEdit>(t, "priceOrder")->text().isEmpty());

    // Typed for CHILE, then another symbol: neither number stays.
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("4000"));
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("112,5"));
    typeInto(t->ticket(), QStringLiteral("LTM"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("0"));
    EXPECT_TRUE(formChild<QLineEdit>(t, "priceOrder")->text().isEmpty());
}

// A price belongs to its book: a level's price and quantity go when "Liquidación" or "Sec. Exch"
// names another book, so no T2 price goes into the CASH book and no peso price out as dollars;
// what the user typed stays.
TEST_F(TicketOnServer, APriceBelongsToItsBook) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    auto* price = formChild<QLineEdit>(t, "priceOrder");
    ASSERT_TRUE(typeInstrument(main, t, QStringLiteral("COPEC")));
    ASSERT_TRUE(bookShows(main, QStringLiteral("COPEC")));
    QTableView* bids = main->tableViewBookVController()->bidViewTable();
    const auto clickLevel = [&] {
        const QModelIndex level = bids->model()->index(0, BookSideModel::PriceColumn);
        settleUi();  // the book drawn: a level is taken as the trader sees it
        QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, bids->visualRect(level).center());
        return level.data().toString();
    };
    for (const auto& [combo, other] : {std::pair{"settltypeOrder", "CASH"}, std::pair{"secExchOrder", "IB_SMART"}}) {
        SCOPED_TRACE(combo);
        choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
        choose(formChild<QComboBox>(t, "settltypeOrder"), QStringLiteral("T2"));
        settleUi();
        const QString shown = clickLevel();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(price->text(), shown);
        EXPECT_NE(quantity->text(), QStringLiteral("0"));
        choose(formChild<QComboBox>(t, combo), QString::fromLatin1(other));
        EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();
        EXPECT_EQ(quantity->text(), QStringLiteral("0"));
    }
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    choose(formChild<QComboBox>(t, "settltypeOrder"), QStringLiteral("T2"));
    typeInto(quantity, QStringLiteral("100"));
    typeInto(price, QStringLiteral("6540"));
    choose(formChild<QComboBox>(t, "settltypeOrder"), QStringLiteral("CASH"));
    EXPECT_EQ(quantity->text(), QStringLiteral("100"));
    EXPECT_EQ(shownValue(price->text()), 6540);
}

// "Limpiar" empties the symbol and leaves the book: "Mejor" and "Agredir" then price nothing, a
// level clicked gives the ticket the book's instrument with its price, and another symbol typed
// takes that price and quantity away, so none of them goes out for the other instrument.
TEST_F(TicketOnServer, AnEmptySymbolTakesNoOtherInstrumentsPrice) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    auto* price = formChild<QLineEdit>(t, "priceOrder");
    // The full window with its vertical book, then the compact one with its horizontal book.
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        main->isLight(compact);
        settleUi();
        QTableView* bids = compact ? main->tableViewBookHController()->bidViewTable()
                                   : main->tableViewBookVController()->bidViewTable();
        ASSERT_TRUE(bids->isVisible());
        QApplication::setActiveWindow(stage.get());
        ASSERT_TRUE(typeInstrument(main, t, QStringLiteral("FALABELLA")));
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "clean")));
        ASSERT_TRUE(t->ticket()->text().isEmpty());
        ASSERT_TRUE(bookShows(main, QStringLiteral("FALABELLA")));
        for (const char* button : {"bestR", "hitR"}) {
            SCOPED_TRACE(button);
            QApplication::setActiveWindow(stage.get());
            Notifier::INSTANCE().resetForTests();
            takePopups();
            ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, button)));
            EXPECT_EQ(waitPopups().join(u'\n').toStdString(),
                      "El ticket no tiene instrumento: escriba uno antes de calcular el precio.");
            EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();
        }

        const QModelIndex level = bids->model()->index(0, BookSideModel::PriceColumn);
        settleUi();  // the book drawn: a level is taken as the trader sees it
        QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, bids->visualRect(level).center());
        EXPECT_EQ(t->ticket()->text(), QStringLiteral("FALABELLA"));
        EXPECT_EQ(price->text(), level.data().toString());
        EXPECT_EQ(t->sideOrder()->currentText(), QStringLiteral("Venta"));

        QApplication::setActiveWindow(stage.get());
        ASSERT_TRUE(typeInstrument(main, t, QStringLiteral("CHILE")));
        EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();
        EXPECT_EQ(quantity->text(), QStringLiteral("0"));
        // "Agredir" now sells at CHILE's own best bid.
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "hitR")));
        auto* bidSide = BookViewController::sideOf(bids);
        ASSERT_TRUE(bidSide && bidSide->rowCount() > 0);
        EXPECT_EQ(bidSide->entryAt(0)->getSymbol(), QStringLiteral("CHILE"));
        EXPECT_EQ(shownValue(price->text()), bidSide->entryAt(0)->getPriceValue());
    }
}

// A key the ticket refuses leaves the field as it was before the key and says why, wherever the
// key goes; a price the ticket cannot read is refused at "Enviar", before any question.
TEST_F(TicketOnServer, ARefusedKeyLeavesTheFieldAsItWasAndAnUnreadPriceIsNotSent) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    ASSERT_TRUE(typeInstrument(main, t, QStringLiteral("CHILE")));
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    auto* price = formChild<QLineEdit>(t, "priceOrder");
    struct Case {
        QLineEdit* field;
        const char* before;
        int cursor;
        char key;
        const char* after;
    };
    for (const Case& c : {Case{quantity, "1500", 1, '-', "1.500"}, Case{quantity, "1500", 1, ',', "1.500"},
                          Case{quantity, "1500", 3, 'a', "1.500"}, Case{price, "112,4", 0, '-', "112,4"},
                          Case{price, "112,4", 5, 'x', "112,4"}}) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.key);
        QApplication::setActiveWindow(stage.get());
        typeInto(c.field, QString::fromUtf8(c.before));
        Notifier::INSTANCE().resetForTests();
        takePopups();
        c.field->setCursorPosition(c.cursor);
        QTest::keyClick(c.field, c.key);
        EXPECT_EQ(c.field->text().toStdString(), c.after);
        EXPECT_EQ(waitPopups().size(), 1);
    }

    QApplication::setActiveWindow(stage.get());
    typeInto(quantity, QStringLiteral("100"));
    typeInto(price, QStringLiteral("112.4.5"));
    quantity->setFocus();
    EXPECT_TRUE(formChild<QLineEdit>(t, "cash")->text().isEmpty());
    takePopups();
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    QApplication::setActiveWindow(stage.get());
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    EXPECT_TRUE(waitPopups().contains(
        QString::fromUtf8("El precio \"112.4.5\" no se lee: los miles van con punto y los decimales con coma "
                          "(1.745,5 o 1745,5). La orden no se envió.")));
    EXPECT_TRUE(Dialogs::takeShown().empty());
    EXPECT_TRUE(server->receivedOf<messages::NewOrderRequest>().empty());

    // Nor is it kept in Pre-Digitadas, to be read another way when sent from there.
    const std::size_t preselectsBefore = server->receivedOf<messages::PreselectRequest>().size();
    QApplication::setActiveWindow(stage.get());
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "addpreselect")));
    EXPECT_TRUE(waitPopups().contains(
        QString::fromUtf8("El precio \"112.4.5\" no se lee: los miles van con punto y los decimales con coma "
                          "(1.745,5 o 1745,5). La orden no se guardó en Pre-Digitadas.")));
    settleUi();
    EXPECT_EQ(server->receivedOf<messages::PreselectRequest>().size(), preselectsBefore);
    EXPECT_TRUE(server->preselectOrders("ana").empty());
}

// The ticket's road to the broker: a price off COPEC's grid is refused before the question, as
// the broker would refuse it; while the link is down a confirmed order is not silently dropped,
// nobody is asked to confirm it, and the user reads why.
TEST_F(TicketOnServer, TheGateRefusesOffTickPricesAndSaysWhenTheLinkIsDown) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    choose(t->secExchOrder(), QStringLiteral("XSGO"));
    typeInto(t->ticket(), QStringLiteral("COPEC"));
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("10"));
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("6400,15"));
    takePopups();
    Dialogs::takeShown();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    EXPECT_EQ(waitPopups(), QStringList{QString::fromUtf8("Precio inválido: a ese precio se negocia en pasos de 0,1")});
    EXPECT_TRUE(Dialogs::takeShown().empty());

    // The link goes and stays down.
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("6400,1"));
    server->setRefuseUpgrade(503);
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* link = Repository::clientService();
            return !link || !link->isConnected();
        },
        10000));
    takePopups();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    EXPECT_TRUE(waitPopups().contains(QString::fromUtf8("No hay conexión con el servidor.")));
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "asked to confirm what cannot leave";
    EXPECT_TRUE(server->receivedOf<messages::NewOrderRequest>().empty());
    server->setRefuseUpgrade(0);
}

}  // namespace

namespace {

// A custody row fills the whole ticket to sell that holding: instrument, quantity, the row's
// account and the side.
TEST_F(TicketOnServer, ACustodyRowFillsTheTicketToSellFromItsAccount) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    QTableView* custody = custodyTable();
    ASSERT_NE(custody, nullptr);
    int accountColumn = -1;
    for (int c = 0; c < custody->model()->columnCount(); ++c)
        if (custody->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Cuenta"))
            accountColumn = c;
    ASSERT_GE(accountColumn, 0);
    // A row of the account the ticket does not show now.
    const QString shown = formChild<QComboBox>(t, "acAccount")->currentText();
    int row = -1;
    for (int r = 0; r < custody->model()->rowCount() && row < 0; ++r)
        if (custody->model()->index(r, accountColumn).data().toString().trimmed() != shown)
            row = r;
    ASSERT_GE(row, 0) << "every custody row is of " << shown.toStdString();
    const QString account = custody->model()->index(row, accountColumn).data().toString().trimmed();
    const QString instrument = custody->model()->index(row, 1).data().toString();
    custody->scrollTo(custody->model()->index(row, 1));
    QTest::mouseClick(custody->viewport(), Qt::LeftButton, {},
                      custody->visualRect(custody->model()->index(row, 1)).center());
    settleUi();
    EXPECT_EQ(t->ticket()->text(), instrument);
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), account);
    EXPECT_EQ(t->sideOrder()->currentText(), QStringLiteral("Venta"));
}

}  // namespace

namespace {

// The broker hears the dollar's quote asked once at login, and once more on each new link.
TEST_F(TicketOnServer, TheDollarIsAskedOnceALink) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    settleUi();
    const auto dollars = [&] {
        const auto asked = subscribedSymbols();
        return std::count(asked.begin(), asked.end(), std::string("USD/CLP"));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return dollars() > 0; }, 10000));
    EXPECT_EQ(dollars(), 1);
    ASSERT_TRUE(dropAndReconnect());
    settleUi();
    EXPECT_EQ(dollars(), 2);
}

}  // namespace

namespace {

// A number as the terminal's books and grids write it: "." between thousands, "," before the
// decimals ("3.400", "1.745,5000", "112,49"); the digits after the "," of `decimals`, when given.
::testing::AssertionResult readsOneConvention(const char* what, const QString& text,
                                              std::optional<int> decimals = std::nullopt) {
    static const QRegularExpression shown(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*(,(\\d+))?$"));
    const auto match = shown.match(text);
    if (!match.hasMatch())
        return ::testing::AssertionFailure() << what << " reads \"" << text.toStdString() << "\"";
    if (decimals && match.captured(3).size() != *decimals)
        return ::testing::AssertionFailure()
               << what << " reads \"" << text.toStdString() << "\", not with " << *decimals << " decimals";
    return ::testing::AssertionSuccess();
}

double valueOf(const QString& text) {
    QString s = text;
    s.remove(QStringLiteral("US$")).remove(u'$').remove(u'.').replace(u',', u'.');
    return s.toDouble();
}

int decimalsOf(const QString& text) {
    const qsizetype comma = text.indexOf(u',');
    return comma < 0 ? 0 : static_cast<int>(text.size() - comma - 1);
}

// Whoever writes the ticket (the login's first row, a book level, "Mejor", "Agredir", the
// user's typing, a watch-list row, a custody row, a pre-typed order), "Cantidad", "Precio" and
// "Monto" read in the one convention of the terminal's books and grids, the price with the
// decimals the book shows for it, and "Monto" is the quantity times the price shown, in pesos.
TEST_F(TicketOnServer, EveryWriterLeavesTheTicketsNumbersInOneConvention) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    auto* price = formChild<QLineEdit>(t, "priceOrder");
    auto* cash = formChild<QLineEdit>(t, "cash");
    // The ticket as a trader reads it after `writer`; the price's decimals when the book tells.
    auto check = [&](const char* writer, std::optional<int> priceDecimals = std::nullopt) {
        SCOPED_TRACE(writer);
        settleUi();
        EXPECT_TRUE(readsOneConvention("Cantidad", quantity->text()));
        EXPECT_TRUE(readsOneConvention("Precio", price->text(), priceDecimals));
        const QString amount = cash->text();
        ASSERT_TRUE(amount.startsWith(u'$')) << amount.toStdString();
        EXPECT_TRUE(readsOneConvention("Monto", amount.mid(1)));
        EXPECT_NEAR(valueOf(amount), valueOf(quantity->text()) * valueOf(price->text()), 0.001)
            << amount.toStdString() << " for " << quantity->text().toStdString() << " x "
            << price->text().toStdString();
    };
    // The decimals of the first bid the main window's book shows, as its price cell reads.
    QTableView* bids = main->tableViewBookVController()->bidViewTable();
    auto bookDecimals = [&] {
        return decimalsOf(bids->model()->index(0, BookSideModel::PriceColumn).data().toString());
    };

    // At login the first row of "Principal" is in the ticket.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->ticket()->text().isEmpty() && !cash->text().isEmpty(); }, 10000));
    check("login");
    // The user works in this window: the fields take and leave the focus.
    QApplication::setActiveWindow(stage.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(stage.get()));

    // A level of COPEC's book, clicked: the price as the book writes it.
    ASSERT_TRUE(typeInstrument(main, t, QStringLiteral("COPEC")));
    const QModelIndex level = bids->model()->index(0, BookSideModel::PriceColumn);
    settleUi();  // the book drawn: a level is taken as the trader sees it
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, bids->visualRect(level).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !price->text().isEmpty(); }, 5000));
    EXPECT_EQ(price->text(), level.data().toString());
    check("a book level", bookDecimals());

    typeInto(quantity, QStringLiteral("1000"));
    EXPECT_EQ(quantity->text(), QStringLiteral("1.000"));
    // A point the user types is no decimal sign here: refused and said ("1000.5" would read 10.005).
    takePopups();
    QTest::keyClick(quantity, Qt::Key_Period);
    EXPECT_EQ(quantity->text(), QStringLiteral("1.000"));
    EXPECT_EQ(waitPopups(), QStringList{QString::fromUtf8(
                                "La cantidad se agrupa sola: sus decimales van tras una coma (0,5); no se escribe "
                                "un punto.")});
    // The toast took the window system's activation; the user is back in the main window.
    QApplication::setActiveWindow(stage.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(stage.get()));
    typeInto(quantity, QStringLiteral("1000"));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "bestR")));
    check("Mejor", bookDecimals());
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "hitR")));
    check("Agredir", bookDecimals());

    // Typed: a decimal comma, and plain digits.
    typeInto(price, QStringLiteral("6400,1"));
    quantity->setFocus();
    EXPECT_EQ(price->text(), QStringLiteral("6.400,1000"));
    EXPECT_EQ(cash->text(), QStringLiteral("$6.400.100"));
    check("typed with a comma", bookDecimals());
    typeInto(price, QStringLiteral("6400"));
    quantity->setFocus();
    EXPECT_EQ(price->text(), QStringLiteral("6.400,0000"));
    check("typed as plain digits", bookDecimals());

    // A row of a watch list.
    pick(QStringLiteral("Principal"), QStringLiteral("CHILE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->ticket()->text() == QStringLiteral("CHILE"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bookShows(main, QStringLiteral("CHILE")); }, 10000));
    check("a watch-list row", bookDecimals());

    // A custody row.
    QTableView* custody = custodyTable();
    ASSERT_NE(custody, nullptr);
    custody->scrollTo(custody->model()->index(0, 1));
    QTest::mouseClick(custody->viewport(), Qt::LeftButton, {},
                      custody->visualRect(custody->model()->index(0, 1)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->sideOrder()->currentText() == QStringLiteral("Venta"); }, 5000));
    check("a custody row");

    // A pre-typed order the user stored from the ticket and then picks.
    choose(t->secExchOrder(), QStringLiteral("XSGO"));
    typeInto(t->ticket(), QStringLiteral("COPEC"));
    typeInto(quantity, QStringLiteral("2500"));
    typeInto(price, QStringLiteral("6400,5"));
    quantity->setFocus();
    choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("CTA201"));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "addpreselect")));
    QTableView* preTyped = main->preselectOrdersController()->tableExecutionReports();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preTyped->model()->rowCount() > 0; }, 10000));
    typeInto(t->ticket(), QStringLiteral("CHILE"));
    auto* pane = main->findChild<QTabWidget*>(QStringLiteral("tabPaneTradeGeneral"));
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->tabBar(), Qt::LeftButton, {},
                      pane->tabBar()->tabRect(pane->indexOf(main->findChild<QWidget*>("tabPreDigitadas"))).center());
    QTest::mouseClick(preTyped->viewport(), Qt::LeftButton, {},
                      preTyped->visualRect(preTyped->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->ticket()->text() == QStringLiteral("COPEC"); }, 5000));
    EXPECT_EQ(quantity->text(), QStringLiteral("2.500"));
    EXPECT_EQ(price->text(), QStringLiteral("6.400,5000"));
    check("a pre-typed order", 4);
}

// What the user typed survives a dropped link and the record the reconnection brings, in the
// same convention; the book the reconnection subscribes again prices the ticket as before.
TEST_F(TicketOnServer, TheTicketsNumbersKeepTheirConventionAcrossAReconnection) {
    auto* t = readyOnCopec();
    ASSERT_NE(t, nullptr);
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    auto* price = formChild<QLineEdit>(t, "priceOrder");
    auto* cash = formChild<QLineEdit>(t, "cash");
    typeInto(quantity, QStringLiteral("2500"));
    typeInto(price, QStringLiteral("6400,5"));
    quantity->setFocus();
    const QStringList typed{QStringLiteral("2.500"), QStringLiteral("6.400,5000"), QStringLiteral("$16.001.250")};
    ASSERT_EQ((QStringList{quantity->text(), price->text(), cash->text()}), typed);

    ASSERT_TRUE(dropAndReconnect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bookShows(main, QStringLiteral("COPEC")); }, 10000));
    settleUi();
    EXPECT_EQ(t->ticket()->text(), QStringLiteral("COPEC"));
    EXPECT_EQ((QStringList{quantity->text(), price->text(), cash->text()}), typed);

    QTableView* bids = main->tableViewBookVController()->bidViewTable();
    const QModelIndex level = bids->model()->index(0, BookSideModel::PriceColumn);
    settleUi();  // the book drawn: a level is taken as the trader sees it
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, bids->visualRect(level).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return price->text() == level.data().toString(); }, 5000))
        << price->text().toStdString() << " vs " << level.data().toString().toStdString();
    settleUi();
    EXPECT_TRUE(readsOneConvention("Precio", price->text(), decimalsOf(level.data().toString())));
    EXPECT_TRUE(readsOneConvention("Cantidad", quantity->text()));
    EXPECT_NEAR(valueOf(cash->text()), valueOf(quantity->text()) * valueOf(price->text()), 0.001)
        << cash->text().toStdString();
}

}  // namespace

namespace {

// The order a trader typed keeps its figures beside "Enviar" through a dropped link, and what
// "Enviar" sends is what the question showed; a restart (a new main window logging in again on
// the same server) gives a ticket that does the same.
TEST_F(TicketOnServer, TheTicketSendsWhatTheQuestionShowedAfterADropAndAfterARestart) {
    struct Case {
        const char* session;
        QString quantity, price;
        QStringList shown;  // quantity, price, "Monto" as the ticket writes them
    };
    const Case cases[] = {
        {"first login",
         QStringLiteral("2500"),
         QStringLiteral("6400,5"),
         {QStringLiteral("2.500"), QStringLiteral("6.400,5000"), QStringLiteral("$16.001.250")}},
        {"after a restart",
         QStringLiteral("1200"),
         QStringLiteral("6390,2"),
         {QStringLiteral("1.200"), QStringLiteral("6.390,2000"), QStringLiteral("$7.668.240")}},
    };
    bool restart = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        if (restart) {
            main = nullptr;
            restartTerminal();
        }
        restart = true;
        auto* t = readyOnCopec();
        ASSERT_NE(t, nullptr);
        auto* quantity = formChild<QLineEdit>(t, "quantity");
        auto* price = formChild<QLineEdit>(t, "priceOrder");
        auto* cash = formChild<QLineEdit>(t, "cash");
        typeInto(quantity, c.quantity);
        typeInto(price, c.price);
        quantity->setFocus();
        choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("CTA201"));
        ASSERT_EQ((QStringList{quantity->text(), price->text(), cash->text()}), c.shown);

        ASSERT_TRUE(dropAndReconnect());
        ASSERT_TRUE(QTest::qWaitFor([&] { return bookShows(main, QStringLiteral("COPEC")); }, 10000));
        settleUi();
        EXPECT_EQ(t->ticket()->text(), QStringLiteral("COPEC"));
        EXPECT_EQ((QStringList{quantity->text(), price->text(), cash->text()}), c.shown);
        EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("CTA201"));

        const std::size_t before = server->receivedOf<messages::NewOrderRequest>().size();
        Dialogs::takeShown();
        Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
        const auto asked = Dialogs::takeShown();
        ASSERT_EQ(asked.size(), 1u);
        // The question names the ticket's figures as the ticket shows them.
        EXPECT_EQ(asked[0].message.text.section(u'\n', 0, 0),
                  QStringLiteral("%1 COPEC a $%2 , Total: %3").arg(c.shown[0], c.shown[1], c.shown[2]));
        ASSERT_TRUE(TradingServer::waitUntil(
            [&] { return server->receivedOf<messages::NewOrderRequest>().size() > before; }, 10000ms));
        settleUi();
        const auto sent = server->receivedOf<messages::NewOrderRequest>();
        ASSERT_EQ(sent.size(), before + 1) << "more than the one order asked about went out";
        const messages::Order& order = sent.back().order();
        EXPECT_EQ(order.symbol(), "COPEC");
        EXPECT_EQ(order.securityexchange(), messages::XSGO);
        EXPECT_EQ(order.account(), "CTA201");
        EXPECT_EQ(order.orderqty(), valueOf(c.shown[0]));
        EXPECT_DOUBLE_EQ(order.price(), valueOf(c.shown[1]));
        // Every field the question showed is of the order that went out.
        const Confirmation drawn = Confirmations::newOrder(order);
        EXPECT_EQ(asked[0].message.header, drawn.header);
        EXPECT_EQ(asked[0].message.text, drawn.text);
    }
}

}  // namespace
