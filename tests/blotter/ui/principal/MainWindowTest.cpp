// The main window's start-up, the ticket's instrument, the compact layout, the style and the
// floating windows.
#include "PrincipalFixture.h"
#include "../Readability.h"

#include "blotter/base/FrameTick.h"
#include "blotter/model/AccountModel.h"
#include "blotter/controller/book/BookViewController.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/model/MarketModel.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "support/Cover.h"
#include "blotter/core/model/ModelTestSupport.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/market/TradeListModel.h"
#include "support/EventCount.h"
#include "support/MouseReach.h"

#include <QtCore/QMimeData>
#include <QtGui/QAccessible>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QDragEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>

#include <functional>
#include <set>
#include <thread>

namespace {

std::string topic(const std::string& symbol, messages::SecurityExchangeMarketData exchange = messages::BCS,
                  messages::SettlType settl = messages::T2, messages::SecurityType type = messages::CS) {
    return TopicGenerator::topic(symbol, exchange, settl, type);
}

// An instrument's trade as the feed hands it, numbered by its arrival.
messages::Trade tradeOf(const std::string& symbol, std::uint64_t seq) {
    messages::Trade trade;
    trade.set_symbol(symbol);
    trade.set_idgenerico("T" + std::to_string(seq));
    trade.set_price(100);
    trade.set_qty(10);
    return trade;
}

class MainWindow : public PrincipalFixture {
protected:
    // The window on screen, and the user types a listed symbol into the ticket and presses
    // Return: the book it opens (null when none).
    std::shared_ptr<BookVO> openWithTheBookOf(const char* listedSymbol) {
        auto* w = open();
        showWindow();
        w->lanzadorController()->selectDestination(messages::XSGO);
        listed({listedSymbol});
        auto* symbol = named<QLineEdit>("ticket");
        symbol->clear();
        QTest::keyClicks(symbol, listedSymbol);
        QTest::keyClick(symbol, Qt::Key_Return);
        return Repository::book(topic(listedSymbol));
    }
};

// The user clicks the launch button of that name; the window it opened, null when none.
QWidget* launch(PrincipalController* w, const char* button) {
    auto* launcher = w->findChild<QPushButton*>(QString::fromLatin1(button));
    if (!launcher) {
        ADD_FAILURE() << "no launch button " << button;
        return nullptr;
    }
    const QWidgetList before = QApplication::topLevelWidgets();
    if (!clickAsUser(launcher))
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!before.contains(top) && top->isVisible())
            return top;
    return nullptr;
}

QStringList items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

TEST_F(MainWindow, StartUpRegistersTheWindowAndSendsConnectAndOneSnapshotRequest) {
    auto* w = open();
    EXPECT_EQ(w->objectName(), QStringLiteral("principal"));
    EXPECT_EQ(PrincipalController::current(), w);
    EXPECT_EQ(LanzadorController::current(), w->lanzadorController());
    // The window follows the models from the start.
    messages::SnapshotPositions positions;
    positions.set_id("cuenta-1");
    positions.add_positions();
    AccountModel::instance().applyPositions(positions, 1);
    drain();
    EXPECT_EQ(w->positionsViewController()->snapshots().count("cuenta-1"), 1u);

    const auto connects = sentOf<messages::Connect>();
    ASSERT_EQ(connects.size(), 1u);
    messages::Connect expected;
    expected.set_username("ana");
    EXPECT_TRUE(MessageUtils::equals(connects[0], expected));
    const auto requests = sentOf<messages::PortfolioRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].statusportfolio(), messages::SNAPSHOT_PORTFOLIO);
    EXPECT_EQ(requests[0].username(), "ana");
    EXPECT_FALSE(requests[0].marketdatacontrollerid().empty());
    EXPECT_NE(requests[0].marketdatacontrollerid(), w->id());
    EXPECT_TRUE(requests[0].nameportfolio().empty());
    EXPECT_FALSE(requests[0].has_asset());

    // The view: "+" alone, the footer last in the root layout, the style of the preferences.
    EXPECT_EQ(tabTitles(), QStringList{"+"});
    ASSERT_NE(w->footerController(), nullptr);
    EXPECT_TRUE(w->isAncestorOf(w->footerController()));
    EXPECT_EQ(w->styleSheet(), Repository::dayMode() ? StyleSheet::day() : StyleSheet::night());
    EXPECT_EQ(w->isDayMode(), Repository::dayMode());
    EXPECT_EQ(promptsShown(), 0);

    // Closing the window ends its connections: what the models say next reaches nothing.
    window.reset();
    positions.set_id("cuenta-2");
    AccountModel::instance().applyPositions(positions, 2);
    messages::User user;
    user.mutable_roles()->set_perfil("basico");
    UserModel::instance().setUser(user);
    drain();
    EXPECT_EQ(Repository::positions("cuenta-2")->id(), "cuenta-2");
    EXPECT_EQ(PrincipalController::current(), nullptr);
}

// The tape's title counts the trades of a display frame in that frame: set once at the end of
// the tick that listed them (the oldest trimmed and the new added lay the bar out once) and
// painted in the tick's own repaint, with no repaint of the bar after it.
TEST_F(MainWindow, TheTradeCountIsTitledAndPaintedInTheFrameThatListedTheTrades) {
    const auto book = openWithTheBookOf("AB");
    ASSERT_TRUE(book);
    book->getTradesVO()->setCapacity(4, 2);
    drain();
    auto* tape = named<QTabWidget>("TabPaneTrade");
    ASSERT_EQ(tape->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB (0)"));

    FrameTick::setManualForTests(true);
    struct Manual {
        ~Manual() { FrameTick::setManualForTests(false); }
    } manual;
    EventCount paints(QEvent::Paint);
    tape->tabBar()->installEventFilter(&paints);
    std::uint64_t seq = 100;
    // As the feed hands them: from another thread, each frame's trades applied by its tick.
    const auto frame = [&](int trades) {
        std::thread feed([&] {
            for (int i = 0; i < trades; ++i) {
                ++seq;
                book->addtrade(tradeOf("AB", seq), seq);
            }
        });
        feed.join();
        paints.count = 0;
        FrameTick::tick();
    };
    struct Case {
        int trades;
        const char* count;
    };
    // The first trade shows the tape's first row, which lays the pane out once more.
    frame(1);
    drain();
    ASSERT_EQ(tape->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB (1)"));
    // The last frame goes past the list's room: its oldest go in the same tick.
    for (const Case& c : {Case{2, "(3)"}, Case{2, "(5)"}, Case{2, "(4)"}}) {
        SCOPED_TRACE(c.count);
        frame(c.trades);
        EXPECT_EQ(tape->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB ") + QLatin1String(c.count));
        EXPECT_EQ(paints.count, 1);
        drain();
        EXPECT_EQ(paints.count, 1);
    }
    tape->tabBar()->removeEventFilter(&paints);
}

// The ticket's instrument: each change subscribes once and rebinds the book and the tape.
TEST_F(MainWindow, SubscribeSymbolSubscribesAndRebinds) {
    auto* w = open();
    auto* ticket = w->lanzadorController();
    auto* symbol = named<QLineEdit>("ticket");
    sent->clear();

    // Without a destination nothing happens.
    QTest::keyClicks(symbol, "c");
    EXPECT_TRUE(sentOf<messages::Subscribe>().empty());
    EXPECT_TRUE(w->subscribeBook().empty());

    ticket->selectDestination(messages::XSGO);
    symbol->clear();
    QTest::keyClicks(symbol, "ab");
    EXPECT_EQ(symbol->text(), QStringLiteral("AB"));
    // A text no security list names is never asked for, not even when the user ends the entry.
    QTest::keyClick(symbol, Qt::Key_Return);
    EXPECT_TRUE(sentOf<messages::Subscribe>().empty());
    // Once the market lists it, the end of the entry asks for it.
    listed({"AB"});
    QTest::keyClick(symbol, Qt::Key_Return);
    std::vector<std::string> symbols;
    for (const auto& s : sentOf<messages::Subscribe>())
        symbols.push_back(s.symbol());
    EXPECT_EQ(symbols, (std::vector<std::string>{"AB"}));
    const auto subscribe = sentOf<messages::Subscribe>().back();
    EXPECT_EQ(subscribe.id(), topic("AB"));
    EXPECT_EQ(subscribe.depth(), messages::FULL_BOOK);
    EXPECT_TRUE(subscribe.book() && subscribe.statistic() && subscribe.trade());
    EXPECT_EQ(w->subscribeBook(), topic("AB"));

    const auto book = Repository::book(topic("AB"));
    ASSERT_TRUE(book);
    EXPECT_EQ(BookViewController::sideOf(w->tableViewBookVController()->offerViewTable()), book->getAskBook());
    EXPECT_EQ(w->tableViewBookVController()->bidViewTable()->model(), book->getBidBook());
    EXPECT_EQ(w->tableViewBookHController()->offerViewTable()->model(), book->getAskBook());
    EXPECT_EQ(w->tableViewBookHController()->bidViewTable()->model(), book->getBidBook());
    EXPECT_EQ(w->tradeController()->getTradesBacking(), book->getTradesVO());
    EXPECT_EQ(named<QTabWidget>("TabPaneTrade")->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB (0)"));

    // The title counts the trades as they come; a pane too narrow for it shows a shorter title
    // that keeps the instrument and the count, never a cut one, and the whole one as its tip.
    for (int i = 1; i <= 2; ++i) {
        messages::Trade trade;
        trade.set_symbol("AB");
        trade.set_idgenerico("T" + std::to_string(i));
        trade.set_price(100);
        trade.set_qty(10);
        book->addtrade(trade, 100 + i);
    }
    drain();
    auto* tape = named<QTabWidget>("TabPaneTrade");
    EXPECT_EQ(tape->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB (2)"));
    w->show();
    tape->setMinimumWidth(0);
    tape->setFixedWidth(tape->tabBar()->sizeHint().width() - 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(tape->tabToolTip(0), QString::fromUtf8("Últimas Operaciones Nemo AB (2)"));
    EXPECT_TRUE(tape->tabText(0).endsWith(QStringLiteral("AB (2)"))) << tape->tabText(0).toStdString();
    EXPECT_LE(tape->tabBar()->sizeHint().width(), tape->width());
    tape->setMinimumWidth(0);
    tape->setMaximumWidth(QWIDGETSIZE_MAX);
    w->hide();

    // The same instrument again: nothing sent.
    const std::size_t count = sent->size();
    w->subscribeSymbol();
    EXPECT_EQ(sent->size(), count);

    // CFI is quoted as CS; a destination with no market-data source changes nothing.
    ticket->selectSecurityType(messages::CFI);
    w->subscribeSymbol();
    EXPECT_EQ(w->subscribeBook(), topic("AB"));  // same topic as CS
    ticket->selectDestination(messages::XBCL);
    ticket->selectSettlType(messages::CASH);
    w->subscribeSymbol();
    EXPECT_EQ(w->subscribeBook(), topic("AB"));
    EXPECT_EQ(BookViewController::sideOf(w->tableViewBookVController()->offerViewTable()), book->getAskBook());

    // The settlement selector is the main window's to follow.
    ticket->selectDestination(messages::XSGO);
    formChild<QComboBox>(ticket, "settltypeOrder")
        ->setCurrentIndex(formChild<QComboBox>(ticket, "settltypeOrder")->findData(static_cast<int>(messages::T5)));
    emit formChild<QComboBox>(ticket, "settltypeOrder")
        ->activated(formChild<QComboBox>(ticket, "settltypeOrder")->currentIndex());
    EXPECT_EQ(w->subscribeBook(), topic("AB", messages::BCS, messages::T5));
}

// A book that no view shows keeps its refills for the hidden models' tick, a few frames apart;
// the user who types its symbol sees the newest at the next display frame. The frame clock runs
// at the program's 60 frames a second, on a time the test sets.
TEST_F(MainWindow, AnotherSymbolShowsItsNewestBookAtTheNextFrame) {
    using namespace std::chrono_literals;
    const auto shown = openWithTheBookOf("AB");
    ASSERT_TRUE(shown);
    listed({"AB", "CD"});
    messages::Subscribe cd;
    cd.set_symbol("CD");
    cd.set_securityexchange(messages::BCS);
    cd.set_settltype(messages::T2);
    cd.set_securitytype(messages::CS);
    cd.set_id(topic("CD"));
    const auto hidden = Repository::createBook(cd);
    const auto refill = [&](double price, std::uint64_t seq) {
        messages::IncrementalBook book;
        book.set_id(topic("CD"));
        auto* bid = book.add_bids();
        bid->set_price(price);
        bid->set_size(5);
        std::thread([&] { hidden->update(book, seq); }).join();
    };

    modeltest::PacedClock clock(16'667us, std::chrono::hours(4000));
    const auto nextFrame = [&] { clock.nextFrame(); };
    refill(321, 10);
    FrameTick::tick();
    ASSERT_EQ(hidden->appliedBookSeq(), 10u);
    refill(322, 11);
    nextFrame();
    EXPECT_EQ(hidden->appliedBookSeq(), 10u) << "no view shows it: it waits";

    auto* symbol = named<QLineEdit>("ticket");
    symbol->clear();
    QTest::keyClicks(symbol, "CD");
    QTest::keyClick(symbol, Qt::Key_Return);
    auto* bids = window->tableViewBookVController()->bidViewTable();
    ASSERT_EQ(bids->model(), hidden->getBidBook());
    nextFrame();
    EXPECT_EQ(hidden->appliedBookSeq(), 11u);
    EXPECT_EQ(bids->model()->data(bids->model()->index(0, BookSideModel::PriceColumn)).toString(),
              QStringLiteral("322,00"));
}

TEST_F(MainWindow, ASelectedOrderDecidesTheInstrumentUntilTheTicketShowsAnother) {
    listed({"SQM-B", "X"});
    auto* w = open();
    auto* ticket = w->lanzadorController();
    new RoutingController(w);  // a blotter, as the "Ruteo" tab has
    messages::Order order;
    order.set_symbol("SQM-B");
    order.set_securityexchange(messages::XSGO);
    order.set_settltype(messages::CASH);
    order.set_securitytype(messages::CS);
    order.set_side(messages::SELL);
    order.set_orderqty(100);
    order.set_price(10.5);
    // The order chosen in the blotter, then the user picks it in the pre-typed orders.
    ticket->setValues(order);
    w->preselectOrdersController()->setPreselect({order});
    showWindow();
    auto* pane = named<QTabWidget>("tabPaneTradeGeneral");
    QTest::mouseClick(pane->tabBar(), Qt::LeftButton, {},
                      pane->tabBar()->tabRect(pane->indexOf(named("tabPreDigitadas"))).center());
    QTableView* preTyped = w->preselectOrdersController()->tableExecutionReports();
    QTest::mouseClick(preTyped->viewport(), Qt::LeftButton, {},
                      preTyped->visualRect(preTyped->model()->index(0, 0)).center());
    EXPECT_EQ(formChild<QLineEdit>(ticket, "ticket")->text(), QStringLiteral("SQM-B"));
    EXPECT_EQ(formChild<QComboBox>(ticket, "sideOrder")->currentText(), QStringLiteral("Venta"));
    EXPECT_EQ(w->subscribeBook(), topic("SQM-B", messages::BCS, messages::CASH));
    auto* routing = RoutingController::current();
    EXPECT_TRUE(formChild<QPushButton>(routing, "hit")->isEnabled());
    EXPECT_TRUE(formChild<QPushButton>(routing, "best")->isEnabled());
    EXPECT_FALSE(formChild<QPushButton>(routing, "replaceOrder")->isEnabled());
    EXPECT_TRUE(formChild<QPushButton>(ticket, "routeOrder")->isEnabled());

    // The user types another symbol: the order no longer decides.
    named<QLineEdit>("ticket")->clear();
    QTest::keyClicks(named<QLineEdit>("ticket"), "x");
    EXPECT_FALSE(w->orderSelected());
    QTest::keyClick(named<QLineEdit>("ticket"), Qt::Key_Return);
    EXPECT_EQ(w->subscribeBook(), topic("X", messages::BCS, messages::CASH));
}

// A watch-list row put on the ticket turns on the blotter's "Mejor" and "Agredir"; "Modificar"
// comes on only while an order is selected, and goes off when none is.
TEST_F(MainWindow, AWatchListRowTurnsOnTheBlotterPricingAndModifyFollowsTheSelection) {
    listed({"SQM-B"});
    auto* w = open();
    new RoutingController(w);  // a blotter, as the "Ruteo" tab has
    auto* routing = RoutingController::current();
    messages::Order order;
    order.set_id("o-1");
    order.set_symbol("SQM-B");
    order.set_securityexchange(messages::XSGO);
    struct Case {
        std::optional<messages::Order> selected;
        bool modify;
    };
    for (const auto& [selected, modify] : {Case{std::nullopt, false}, Case{order, true}}) {
        w->setOrderSelected(selected);
        for (const char* name : {"hit", "best"})
            formChild<QPushButton>(routing, name)->setEnabled(false);
        formChild<QPushButton>(routing, "replaceOrder")->setEnabled(!modify);
        w->lanzadorController()->setFormByStatistic(statistic("SQM-B"));
        EXPECT_TRUE(formChild<QPushButton>(routing, "hit")->isEnabled()) << modify;
        EXPECT_TRUE(formChild<QPushButton>(routing, "best")->isEnabled()) << modify;
        EXPECT_EQ(formChild<QPushButton>(routing, "replaceOrder")->isEnabled(), modify);
    }
}

TEST_F(MainWindow, CompactLayoutForAUserWithoutAvanzado) {
    Repository::isAdmin = true;
    auto* w = open();
    auto* ticket = w->lanzadorController();
    auto* admin = w->footerController()->adminButton();
    EXPECT_FALSE(admin->isHidden());
    w->isLight(true);
    EXPECT_TRUE(admin->isHidden());  // no administration in the compact window
    EXPECT_TRUE(w->isLightMode());
    EXPECT_EQ(named<QTabWidget>("TabPaneLanzador")->maximumWidth(), 410);
    EXPECT_FALSE(w->tableViewBookHController()->isHidden());
    EXPECT_TRUE(w->tableViewBookVController()->isHidden());
    EXPECT_EQ(named<QTabWidget>("tabPaneBook")->minimumWidth(), 500);
    EXPECT_EQ(named<QTabWidget>("tabPaneBook")->maximumWidth(), 500);
    EXPECT_DOUBLE_EQ(w->dividerPosition(), 0.35);
    for (const char* name : {"labelBroker", "brokerOrder", "VboxTmoneda", "VboxLiquidacion", "VboxSecurityType",
                             "VboxSecExc", "paste", "chkIndivisible", "lblAgreement"}) {
        auto* node = ticket->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(node, nullptr) << name;
        EXPECT_TRUE(node->isHidden()) << name;
    }
    EXPECT_EQ(items(formChild<QComboBox>(ticket, "settltypeOrder")), (QStringList{"CASH", "NEXT_DAY", "T2"}));
    EXPECT_EQ(ticket->selectedSettlType(), messages::T2);
    EXPECT_EQ(ticket->selectedDestination(), messages::XSGO);
    EXPECT_EQ(formChild<QComboBox>(ticket, "typeOrder")->currentText(), QStringLiteral("LIMIT"));
    EXPECT_EQ(formChild<QComboBox>(ticket, "tifOrder")->currentText(), QStringLiteral("DAY"));
    EXPECT_EQ(formChild<QComboBox>(ticket, "brokerOrder")->currentText(), QStringLiteral("NQ"));
    EXPECT_EQ(formChild<QComboBox>(ticket, "currency")->currentText(), QStringLiteral("CLP"));
    EXPECT_LT(formChild<QPushButton>(ticket, "routeOrder")->maximumWidth(), 120);
    EXPECT_GE(formChild<QPushButton>(ticket, "routeOrder")->maximumWidth(), 75);
    int row = -1, column = -1, rs = 0, cs = 0;
    auto* cash = ticket->findChild<QWidget*>(QStringLiteral("VboxCash"));
    formChild<QGridLayout>(ticket, "gpLauncherLayout")
        ->getItemPosition(formChild<QGridLayout>(ticket, "gpLauncherLayout")->indexOf(cash), &row, &column, &rs, &cs);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 2);
    // The ticket keeps its symbol: the compact ticket subscribes with its fixed choices.
    listed({"SQM"});
    QTest::keyClicks(named<QLineEdit>("ticket"), "sqm");
    QTest::keyClick(named<QLineEdit>("ticket"), Qt::Key_Return);
    EXPECT_EQ(w->subscribeBook(), topic("SQM"));

    // A later record with the advanced profile brings the full layout back.
    w->isLight(false);
    EXPECT_FALSE(w->isLightMode());
    EXPECT_TRUE(w->tableViewBookHController()->isHidden());
    EXPECT_FALSE(w->tableViewBookVController()->isHidden());
    for (const char* name : {"labelBroker", "brokerOrder", "VboxTmoneda", "VboxLiquidacion", "VboxSecurityType",
                             "VboxSecExc", "paste", "chkIndivisible", "lblAgreement"})
        EXPECT_FALSE(ticket->findChild<QWidget*>(QString::fromLatin1(name))->isHidden()) << name;
    EXPECT_EQ(items(formChild<QComboBox>(ticket, "settltypeOrder")), (QStringList{"CASH", "NEXT_DAY", "T2", "T5"}));
    EXPECT_EQ(formChild<QPushButton>(ticket, "routeOrder")->minimumWidth(), 120);
    EXPECT_EQ(formChild<QPushButton>(ticket, "routeOrder")->maximumWidth(), QWIDGETSIZE_MAX);
    formChild<QGridLayout>(ticket, "gpLauncherLayout")
        ->getItemPosition(formChild<QGridLayout>(ticket, "gpLauncherLayout")->indexOf(cash), &row, &column, &rs, &cs);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 3);
    EXPECT_DOUBLE_EQ(w->dividerPosition(), 0.40);
    EXPECT_FALSE(admin->isHidden());
}

TEST_F(MainWindow, UserRecordThatArrivedFirstIsAppliedWhenTheWindowOpens) {
    messages::User user;
    user.set_username("ana");
    Repository::setUser(user);
    Repository::isLight = true;
    auto* w = open();
    EXPECT_TRUE(w->isLightMode());
    EXPECT_TRUE(w->tableViewBookVController()->isHidden());
}

TEST_F(MainWindow, DayAndNightSwapTheRootSheetAndTheModeIcon) {
    auto* w = open();
    for (bool day : {true, false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        if (day)
            w->setDayMode();
        else
            w->setNightMode();
        EXPECT_EQ(w->isDayMode(), day);
        EXPECT_EQ(w->styleSheet(), day ? StyleSheet::day() : StyleSheet::night());
        if (auto* modo = w->footerController()->findChild<QAbstractButton*>(QStringLiteral("modo"))) {
            EXPECT_FALSE(modo->icon().isNull());
            EXPECT_EQ(modo->iconSize(), QSize(30, 30));
        }
    }
}

TEST_F(MainWindow, TextDraggedOverTheLowerTabsShowsAMove) {
    open();
    for (bool text : {true, false}) {
        QMimeData data;
        if (text)
            data.setText(QStringLiteral("SQM-B"));
        else
            data.setData(QStringLiteral("application/octet-stream"), "x");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(named<QTabWidget>("tabPrincipa"), &enter);
        EXPECT_EQ(enter.isAccepted(), text);
        if (text) {
            EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
        }
    }
}

TEST_F(MainWindow, PreDigitadosTakesTheTradeRoom) {
    open();
    showWindow();
    auto* pane = named<QTabWidget>("tabPaneTradeGeneral");
    auto click = [&](const char* page) {
        QTest::mouseClick(pane->tabBar(), Qt::LeftButton, {},
                          pane->tabBar()->tabRect(pane->indexOf(named(page))).center());
    };
    click("tabPreDigitadas");
    EXPECT_TRUE(named<QTabWidget>("TabPaneTrade")->isHidden());
    click("tabGenerales");
    EXPECT_FALSE(named<QTabWidget>("TabPaneTrade")->isHidden());
}

// The four "↗" launchers on the panes' tabs are in the window's accessibility tree, each named
// for what it opens, and each takes a mouse click where it is drawn on its tab.
TEST_F(MainWindow, TheTabLaunchersReachScreenReadersAndTheMouse) {
    open();
    showWindow();
    const std::set<const QObject*> reached = readability::accessibleObjects(window->window());
    for (const char* name : {"abrirBoook", "abrirTradeMKD", "abrirTradeGeneral", "datosMercadoFlotante"}) {
        SCOPED_TRACE(name);
        auto* button = named<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(reached.count(button));
        EXPECT_TRUE(button->accessibleName().startsWith(QStringLiteral("Abrir ")))
            << button->accessibleName().toStdString();
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(mousereach::coveringCentre(button), nullptr)
            << "under " << mousereach::nameOf(mousereach::coveringCentre(button));
    }
}

// The floating "Datos de Mercado" copy mirrors every portfolio; an instrument still listed in a
// portfolio stays; closing an older copy leaves the newer one mirrored.
TEST_F(MainWindow, FloatingMarketDataFollowsThePortfolios) {
    auto* w = open();
    showWindow();
    EXPECT_EQ(launch(w, "abrirBoook"), nullptr);  // no instrument chosen yet
    EXPECT_EQ(launch(w, "abrirTradeMKD"), nullptr);

    w->addDatosDeMercado(snapshot({portfolio("1", "B", {"COPEC", "SQM"}), portfolio("2", "Principal", {"COPEC"})}));
    QWidget* first = launch(w, "datosMercadoFlotante");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Datos de Mercado"));
    EXPECT_EQ(first->styleSheet(), StyleSheet::night());
    QPointer<MarketDataPortfolioViewController> a = w->floatingMDTable();
    EXPECT_EQ(symbolsOf(a), QStringList{"COPEC"});

    w->addDatosDeMercado(answer(messages::ADD_ASSET, "B", "CHILE"));
    drain();
    EXPECT_EQ(symbolsOf(a), (QStringList{"COPEC", "CHILE"}));
    // COPEC leaves B but Principal still lists it.
    w->addDatosDeMercado(answer(messages::REMOVE_ASSET, "B", "COPEC"));
    drain();
    EXPECT_EQ(symbolsOf(a), (QStringList{"COPEC", "CHILE"}));

    QWidget* second = launch(w, "datosMercadoFlotante");
    ASSERT_NE(second, nullptr);
    QPointer<MarketDataPortfolioViewController> b = w->floatingMDTable();
    EXPECT_NE(a, b);
    first->close();
    drain();
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(w->floatingMDTable(), b.data());
    w->addDatosDeMercado(answer(messages::ADD_ASSET, "B", "ENELAM"));
    drain();
    EXPECT_EQ(symbolsOf(b), (QStringList{"COPEC", "ENELAM"}));
    // Deleting B takes its own instruments out; COPEC (Principal) stays.
    w->addDatosDeMercado(answer(messages::DELETE_PORTFOLIO, "B"));
    drain();
    EXPECT_EQ(symbolsOf(b), QStringList{"COPEC"});
    second->close();
    drain();
    EXPECT_EQ(w->floatingMDTable(), nullptr);

    // With an instrument chosen, the book and tape windows open on it.
    QWidget* bookWindow = launch(w, "abrirBoook");
    ASSERT_NE(bookWindow, nullptr);
    EXPECT_EQ(bookWindow->windowTitle(), QStringLiteral("Book COPEC"));
    EXPECT_EQ(bookWindow->minimumWidth(), 265);
    EXPECT_EQ(bookWindow->maximumWidth(), 265);
    QWidget* tradeWindow = launch(w, "abrirTradeMKD");
    ASSERT_NE(tradeWindow, nullptr);
    EXPECT_EQ(tradeWindow->windowTitle(), QStringLiteral("Trade COPEC"));
    QWidget* generalWindow = launch(w, "abrirTradeGeneral");
    ASSERT_NE(generalWindow, nullptr);
    EXPECT_EQ(generalWindow->windowTitle(), QStringLiteral("Trade General"));
    for (QWidget* window : {bookWindow, tradeWindow, generalWindow})
        window->close();
    drain();
}

TEST_F(MainWindow, FloatingCopyOfAnEmptyPrincipalShowsLoading) {
    auto* w = open();
    showWindow();
    w->addDatosDeMercado(snapshot({portfolio("2", "Principal", {})}));
    QWidget* window = launch(w, "datosMercadoFlotante");
    ASSERT_NE(window, nullptr);
    auto* placeholder = window->findChild<QLabel*>(QStringLiteral("placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QString::fromUtf8("Cargando…"));
    EXPECT_FALSE(placeholder->isHidden());
    EXPECT_FALSE(w->floatingMDTable()->selectedRow());
    window->close();
    drain();
}

TEST_F(MainWindow, MarketWideTapeAndPositionsFollowTheClientActor) {
    auto* w = open();
    messages::TradeGeneral t1, t2;
    t1.set_symbol("SQM-B");
    t1.set_price(50000);
    t1.set_qty(10);
    t2.set_symbol("COPEC");
    const auto first = Repository::addTradeGenerales(1, {t1, t2});
    w->tradeGeneralesAppended(first, 2);
    w->setTradesGeneralesText(QStringLiteral("Trades Generales (2)"));
    drain();
    auto* tape = w->tradeGeneralesController();
    EXPECT_EQ(tape->model()->rowCount(), 2);
    EXPECT_EQ(tape->model()->index(0, TradeGeneralTableModel::SymbolColumn).data().toString(), QStringLiteral("SQM-B"));
    EXPECT_EQ(named<QTabWidget>("tabPaneTradeGeneral")->tabText(0), QStringLiteral("Trades Generales (2)"));

    messages::SnapshotPositions positions;
    positions.set_id("p1");
    positions.add_positions()->set_symbol("SQM-B");
    w->addSnpashot(positions);
    positions.add_positions()->set_symbol("COPEC");
    w->addSnpashot(positions);  // the same id replaces
    drain();
    EXPECT_EQ(w->positionsViewController()->tablePositions()->model()->rowCount(), 2);
}

// Under another of the program's windows the main window neither titles its tapes' tabs nor
// lists the market-wide trades at every frame; back in sight it shows the counts and rows of
// then, as a user sees them once the window on top goes.
TEST_F(MainWindow, ACoveredWindowShowsItsTapesCountsAndRowsOnceBackInSight) {
    WindowsInSight sight;
    const auto book = openWithTheBookOf("AB");
    ASSERT_TRUE(book);
    auto* w = window.get();
    drain();
    auto* tape = named<QTabWidget>("TabPaneTrade");
    auto* general = named<QTabWidget>("tabPaneTradeGeneral");
    ASSERT_EQ(tape->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB (0)"));
    const QString generalTitle = general->tabText(0);

    const auto cover = coverWindow(*window);
    ASSERT_TRUE(cover);
    drain();
    ASSERT_TRUE(sight.holds(window.get()));

    // As the feed hands them, from another thread; each display frame applies what came.
    std::uint64_t seq = 100;
    for (int frame = 0; frame < 3; ++frame) {
        std::thread feed([&] {
            for (int i = 0; i < 2; ++i) {
                ++seq;
                book->addtrade(tradeOf("AB", seq), seq);
                messages::TradeGeneral market;
                market.set_symbol("SQM-B");
                market.set_idgenerico("G" + std::to_string(seq));
                market.set_price(50000 + static_cast<double>(seq));
                market.set_qty(10);
                MarketModel::instance().applyTradeGenerales(seq, {market}, true);
            }
        });
        feed.join();
        drain();
        QTest::qWait(40);
        drain();
    }
    auto* marketTape = w->tradeGeneralesController()->marketDataTradeTable();
    EXPECT_EQ(tape->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB (0)"));
    EXPECT_EQ(general->tabText(0), generalTitle);
    EXPECT_EQ(marketTape->model()->rowCount(), 0);

    cover->hide();
    drain();
    EXPECT_FALSE(sight.holds(window.get()));
    EXPECT_EQ(tape->tabText(0), QString::fromUtf8("Últimas Operaciones Nemo AB (6)"));
    EXPECT_EQ(general->tabText(0), QStringLiteral("Trades Generales (6)"));
    ASSERT_EQ(marketTape->model()->rowCount(), 6);
    EXPECT_EQ(marketTape->model()->index(0, TradeGeneralTableModel::SymbolColumn).data().toString(),
              QStringLiteral("SQM-B"));
}

}  // namespace
