// The trading desktop: its set-up, its own ticket and book, the book orientation the settings
// dialog chooses, the compact layout, the pre-typed tab, the dropped link, the custody
// hand-off and the record's equality and hash.
#include "DesktopFixture.h"
#include "../ticket/TicketFixture.h"

#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QCandlestickSeries>
#include "blotter/controller/desktop/GraficoController.h"

#include "blotter/controller/desktop/DesktopBookController.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/model/market/TradeListModel.h"
#include "blotter/model/UserModel.h"
#include "support/MouseReach.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <functional>

namespace {

using Desktop = DesktopFixture;

QStringList items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

messages::TradeGeneral general(const std::string& id, std::int64_t seconds) {
    messages::TradeGeneral t;
    t.set_idgenerico(id);
    t.mutable_t()->set_seconds(seconds);
    t.set_symbol("LTM");
    t.set_price(13.9);
    t.set_qty(1500);
    t.set_buyer("035");
    t.set_seller("041");
    t.set_securityexchange(messages::BCS);
    return t;
}

void addGeneral(std::uint64_t seq, const messages::TradeGeneral& t) {
    TradeGeneralesController::appended(Repository::addTradeGenerales(seq, {t}), 1);
}

TEST_F(Desktop, OpensWithItsSetUpApplied) {
    addGeneral(1, general("a", 1700000000));
    addGeneral(2, general("b", 1700000060));
    addGeneral(3, general("c", 1700000030));
    auto* d = openDesktop();
    EXPECT_EQ(MarketDataViewerController::current(), d);
    EXPECT_EQ(LanzadorController::current(), d->lanzadorController()) << "its ticket is the one other screens fill";

    // Of the action bar only "Pánico" shows.
    const auto hidden = d->hiddenActionBar();
    ASSERT_EQ(hidden.size(), 18u);
    for (QWidget* w : hidden) {
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
    auto* stop = d->findChild<QPushButton*>(QStringLiteral("StopAll"));
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->isHidden());
    EXPECT_EQ(stop->text(), QString::fromUtf8("Pánico"));
    auto* replace = d->findChild<QPushButton*>(QStringLiteral("replaceOrder"));
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_EQ(replace->property("class").toString(), QStringLiteral("btn-replaceOrder-style"));

    QTabWidget* side = d->tabpanel();
    ASSERT_EQ(side->count(), 3);
    EXPECT_EQ(side->tabText(0), QStringLiteral("Datos del Mercado"));
    EXPECT_EQ(side->tabText(1), QStringLiteral("Pre-Digitados"));
    EXPECT_EQ(side->tabText(2), QStringLiteral("Graficos"));
    EXPECT_EQ(side->tabPosition(), QTabWidget::East);
    EXPECT_EQ(items(formChild<QComboBox>(d->lanzadorController(), "settltypeOrder")).contains(QStringLiteral("T2")),
              true);
    EXPECT_EQ(d->lanzadorController()->selectedSettlType(), messages::T2);

    // The book: vertical, no column titles, the bids without a vertical scroll bar.
    EXPECT_TRUE(d->isVertical());
    EXPECT_FALSE(d->isLightMode());
    EXPECT_EQ(d->hboxMKD()->maximumWidth(), 240);
    EXPECT_TRUE(d->bidViewTable()->horizontalHeader()->isHidden());
    EXPECT_TRUE(d->offerViewTable()->horizontalHeader()->isHidden());
    EXPECT_EQ(d->bidViewTable()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(d->bidViewTable()->model()->headerData(BookSideModel::PriceColumn, Qt::Horizontal).toString(),
              QStringLiteral("Compra"));
    EXPECT_EQ(d->offerViewTable()->model()->headerData(BookSideModel::PriceColumn, Qt::Horizontal).toString(),
              QStringLiteral("Venta"));

    // The market-wide tape: the trades already there, newest first, under the desktop's titles.
    QTableView* market = d->marketDataTradeTableG();
    EXPECT_EQ(market->objectName(), QStringLiteral("marketDataTradeTableG"));
    const QStringList headers{"Tiempo", "Precio", "Cant.", "Instru.", "Compra", "Venta", "id"};
    for (int c = 0; c < headers.size(); ++c) {
        EXPECT_EQ(market->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        EXPECT_EQ(d->marketDataTradeTable()->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    }
    EXPECT_TRUE(market->isColumnHidden(TradeGeneralTableModel::IdColumn));
    EXPECT_TRUE(market->isColumnHidden(TradeGeneralTableModel::SettlTypeColumn));
    EXPECT_TRUE(d->marketDataTradeTable()->isColumnHidden(TradeListModel::IdColumn));
    ASSERT_EQ(market->model()->rowCount(), 3);
    auto id = [&](int row) { return market->model()->index(row, TradeGeneralTableModel::IdColumn).data().toString(); };
    EXPECT_EQ((QStringList{id(0), id(1), id(2)}), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(d->titelpaneMarketDataMercadoGeneral()->title(), QStringLiteral("Últimas Operaciones"));
    EXPECT_EQ(d->titelpaneMarketData()->title(), QStringLiteral("Últimas Operaciones Nemo"));
    addGeneral(4, general("d", 1700000090));
    drain();
    EXPECT_EQ(id(0), QStringLiteral("d"));
    EXPECT_EQ(d->titelpaneMarketDataMercadoGeneral()->title(), QStringLiteral("Últimas Operaciones (4)"));
    EXPECT_EQ(d->titelpaneMarketData()->title(), QStringLiteral("Últimas Operaciones Nemo (0)"));
}

// A click on a level of the desktop's book fills the desktop's own ticket; the main window's
// ticket keeps what it had.
TEST_F(Desktop, ABookClickFillsTheDesktopsTicket) {
    main = std::make_unique<PrincipalController>();
    auto* d = openDesktop();
    const auto book = bookOf("SQM-B", {41200, 41100}, {41300, 41400});
    typeInstrument(d->lanzadorController(), QStringLiteral("SQM-B"));
    ASSERT_EQ(BookViewController::sideOf(d->offerViewTable()), book->getAskBook());
    EXPECT_EQ(d->getSubscribeBook().toStdString(), book->getId());
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    formChild<QLineEdit>(main->lanzadorController(), "priceOrder")->setText(QStringLiteral("1"));

    struct Case {
        QTableView* table;
        BookSideModel* side;
        const char* label;
    };
    // The vertical offer table shows its best level at the bottom, next to the bids.
    QTableView* offers = d->offerViewTable();
    const int bestOffer = offers->model()->rowCount() - 1;
    const Case cases[] = {{offers, book->getAskBook(), "Compra"}, {d->bidViewTable(), book->getBidBook(), "Venta"}};
    for (const Case& c : cases) {
        const int row = c.table == offers ? bestOffer : 0;
        const QRect cell = c.table->visualRect(c.table->model()->index(row, BookSideModel::PriceColumn));
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(c.table->viewport(), Qt::LeftButton, {}, cell.center());
        // As the book shows them.
        EXPECT_EQ(formChild<QLineEdit>(d->lanzadorController(), "priceOrder")->text(),
                  c.side->entryAt(0)->getPrice().value());
        EXPECT_EQ(formChild<QLineEdit>(d->lanzadorController(), "quantity")->text(), QStringLiteral("2.500"));
        EXPECT_EQ(formChild<QComboBox>(d->lanzadorController(), "sideOrder")->currentText(),
                  QString::fromLatin1(c.label));
        EXPECT_EQ(formChild<QLineEdit>(main->lanzadorController(), "priceOrder")->text(), QStringLiteral("1"));
    }
}

// A book has no hold: a level that changed after it was drawn and before the press is taken as it
// was drawn, never with values the trader was not shown; drawn again, its new values are taken. A
// level come above it is not taken before it is drawn; a table scrolled since its drawing takes
// nothing.
TEST_F(Desktop, ABookClickTakesTheLevelAsItWasDrawn) {
    main = std::make_unique<PrincipalController>();
    auto* d = openDesktop();
    const auto book = bookOf("SQM-B", {41200, 41100}, {41300, 41400});
    typeInstrument(d->lanzadorController(), QStringLiteral("SQM-B"));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    drain();
    QLineEdit* price = formChild<QLineEdit>(d->lanzadorController(), "priceOrder");
    QLineEdit* quantity = formChild<QLineEdit>(d->lanzadorController(), "quantity");
    struct Case {
        QTableView* table;
        BookSideModel* side;
        double step;  // away from the other side
        // Whether a level that comes keeps the drawn rows where they are until the next paint:
        // the bottom-aligned offer table moves its rows' area instead, whose drawing is then lost.
        bool keepsPlaces;
    };
    const Case cases[] = {{d->offerViewTable(), book->getAskBook(), 50, false},
                          {d->bidViewTable(), book->getBidBook(), -50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side == book->getAskBook() ? "offers" : "bids");
        // The best level: the vertical offer table shows it at its bottom, next to the bids.
        const auto bestAt = [&] {
            const int row = c.side == book->getAskBook() ? c.table->model()->rowCount() - 1 : 0;
            return c.table->visualRect(c.table->model()->index(row, BookSideModel::PriceColumn)).center();
        };
        const auto replaceBest = [&](double by, double size) {
            auto rows = c.side->rows();
            messages::DataBook changed = level("SQM-B", rows[0]->getPriceValue() + by);
            changed.set_size(size);
            rows[0] = std::make_shared<const OrderBookEntry>(OrderBookEntry::fromLevel(rows[0]->getId(), {}, changed));
            c.side->replaceAll(std::move(rows));
        };
        c.table->viewport()->repaint();
        const auto drawn = c.side->entryAt(0);
        ASSERT_EQ(*drawn->getSize(), QStringLiteral("2.500"));
        // Changed in place after the paint; the click comes before the next one.
        replaceBest(c.step, 7000);
        ASSERT_NE(c.side->entryAt(0)->getPrice(), drawn->getPrice());
        QTest::mouseClick(c.table->viewport(), Qt::LeftButton, {}, bestAt());
        EXPECT_EQ(price->text(), *drawn->getPrice()) << "as drawn";
        EXPECT_EQ(quantity->text(), QStringLiteral("2.500"));

        c.table->viewport()->repaint();
        const auto now = c.side->entryAt(0);
        QTest::mouseClick(c.table->viewport(), Qt::LeftButton, {}, bestAt());
        EXPECT_EQ(price->text(), *now->getPrice()) << "drawn again";
        EXPECT_EQ(quantity->text(), QStringLiteral("7.000"));

        // A better level comes on top before the next drawing.
        const QPoint drawnAt = bestAt();
        auto rows = c.side->rows();
        rows.insert(rows.begin(), std::make_shared<const OrderBookEntry>(OrderBookEntry::fromLevel(
                                      rows[0]->getId(), {}, level("SQM-B", rows[0]->getPriceValue() - c.step))));
        c.side->replaceAll(std::move(rows));
        ASSERT_NE(c.side->entryAt(0)->getPrice(), now->getPrice());
        price->setText(QStringLiteral("1"));
        QTest::mouseClick(c.table->viewport(), Qt::LeftButton, {}, drawnAt);
        EXPECT_NE(price->text(), *c.side->entryAt(0)->getPrice()) << "never a level not yet drawn";
        EXPECT_EQ(price->text(), c.keepsPlaces ? *now->getPrice() : QStringLiteral("1"))
            << "the level the screen still showed there, or nothing";
        drain();
        QTest::mouseClick(c.table->viewport(), Qt::LeftButton, {}, bestAt());
        EXPECT_EQ(price->text(), *c.side->entryAt(0)->getPrice()) << "drawn: taken";
    }
    // Scrolled since its drawing (the pixels moved, nothing drawn again yet): nothing is taken.
    QTableView* bids = d->bidViewTable();
    auto rows = book->getBidBook()->rows();
    for (int i = 0; i < 40; ++i)
        rows.push_back(std::make_shared<const OrderBookEntry>(
            OrderBookEntry::fromLevel(rows[0]->getId(), {}, level("SQM-B", 41000 - i))));
    book->getBidBook()->replaceAll(std::move(rows));
    drain();
    ASSERT_GT(bids->verticalScrollBar()->maximum(), 0) << "the bids scroll";
    const QPoint top = bids->visualRect(bids->model()->index(0, BookSideModel::PriceColumn)).center();
    bids->verticalScrollBar()->setValue(3);
    price->setText(QStringLiteral("1"));
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, top);
    EXPECT_EQ(price->text(), QStringLiteral("1"));
}

// The desktop's ticket with its symbol erased: "Mejor" prices nothing from the book still shown,
// a level clicked gives the ticket the book's instrument with its price, and another instrument
// typed takes the price and quantity away.
TEST_F(Desktop, AnErasedSymbolTakesTheBooksInstrumentWithItsPrice) {
    main = std::make_unique<PrincipalController>();
    auto* d = openDesktop();
    const auto aapl = bookOf("AAPL", {195.2, 195.1}, {195.3, 195.4});
    bookOf("MSFT", {410.1}, {410.2});
    LanzadorController* ticket = d->lanzadorController();
    typeInstrument(ticket, QStringLiteral("AAPL"));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    auto* symbol = formChild<QLineEdit>(ticket, "ticket");
    auto* price = formChild<QLineEdit>(ticket, "priceOrder");
    symbol->setFocus();
    symbol->selectAll();
    QTest::keyClick(symbol, Qt::Key_Delete);
    drain();
    ASSERT_TRUE(symbol->text().isEmpty());
    ASSERT_EQ(BookViewController::sideOf(d->bidViewTable()), aapl->getBidBook());

    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(ticket, "bestR")));
    EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();

    const QRect cell = d->bidViewTable()->visualRect(d->bidViewTable()->model()->index(0, BookSideModel::PriceColumn));
    QTest::mouseClick(d->bidViewTable()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(symbol->text(), QStringLiteral("AAPL"));
    EXPECT_EQ(price->text(), aapl->getBidBook()->entryAt(0)->getPrice().value());

    typeInstrument(ticket, QStringLiteral("MSFT"));
    EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();
    EXPECT_EQ(formChild<QLineEdit>(ticket, "quantity")->text(), QStringLiteral("0"));
}

// The settings dialog's "Libro Vertical" and "Libro Horizontal" rearrange the open desktop.
TEST_F(Desktop, TheSettingsDialogsOrientationRearrangesTheBook) {
    auto* d = openDesktop();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    FooterController footer;
    QPointer<QWidget> dialog = footer.changePasswords();
    ASSERT_TRUE(dialog);
    auto* vertical = dialog->findChild<QCheckBox*>(QStringLiteral("chkLibroVertical"));
    auto* horizontal = dialog->findChild<QCheckBox*>(QStringLiteral("chkLibroHorizontal"));
    ASSERT_TRUE(vertical && horizontal);
    // The user opens the dialog's "Modo de Escritorio" tab.
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabPane"));
    ASSERT_TRUE(tabs);
    const int modeTab = tabs->indexOf(dialog->findChild<QWidget*>(QStringLiteral("desktopModeTab")));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(modeTab).center());
    QTableView* bids = d->bidViewTable();
    QTableView* offers = d->offerViewTable();
    auto at = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); };

    ASSERT_TRUE(clickAsUser(horizontal));
    drain();
    EXPECT_FALSE(d->isVertical());
    EXPECT_EQ(d->hboxMKD()->width(), 482);
    EXPECT_LT(at(bids).x(), at(offers).x()) << "bids to the left of the offers";
    EXPECT_EQ(at(bids).y(), at(offers).y());
    EXPECT_EQ(d->book()->titlePane(), nullptr) << "the title belongs to the compact layout";
    EXPECT_EQ(bids, d->bidViewTable()) << "the same tables move";

    ASSERT_TRUE(clickAsUser(vertical));
    drain();
    EXPECT_TRUE(d->isVertical());
    EXPECT_EQ(d->hboxMKD()->width(), 240);
    EXPECT_LT(at(offers).y(), at(bids).y()) << "offers above the bids";
    EXPECT_EQ(at(offers).x(), at(bids).x());
    dialog->close();

    // Closed, the desktop takes no more orders from the dialog.
    desktop.reset();
    QPointer<QWidget> again = footer.changePasswords();
    again->findChild<QCheckBox*>(QStringLiteral("chkLibroHorizontal"))->setChecked(true);
    EXPECT_EQ(MarketDataViewerController::current(), nullptr);
    again->close();
}

// A user without the advanced profile gets the compact desktop.
TEST_F(Desktop, TheCompactLayoutNarrowsTheTicketAndShowsTheBookTitled) {
    Repository::isLight = true;
    auto* d = openDesktop();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    drain();
    EXPECT_TRUE(d->isLightMode());
    EXPECT_FALSE(d->isVertical());
    ASSERT_NE(d->book()->titlePane(), nullptr);
    EXPECT_EQ(d->book()->titlePane()->title(), QStringLiteral("Libro de mercado"));
    EXPECT_EQ(d->book()->titlePane()->objectName(), QStringLiteral("libroDeMercadoPane"));
    EXPECT_FALSE(d->bidViewTable()->horizontalHeader()->isHidden());
    EXPECT_FALSE(d->offerViewTable()->horizontalHeader()->isHidden());
    EXPECT_EQ(d->tabpanel()->tabPosition(), QTabWidget::North);
    EXPECT_EQ(d->hboxMKD()->width(), 482);
    EXPECT_GE(d->bidViewTable()->width(), 220);
    EXPECT_GE(d->offerViewTable()->width(), 240);
    LanzadorController* ticket = d->lanzadorController();
    EXPECT_TRUE(ticket->isCompact());
    EXPECT_EQ(items(formChild<QComboBox>(ticket, "settltypeOrder")), (QStringList{"CASH", "NEXT_DAY", "T2"}));
    EXPECT_EQ(ticket->selectedSettlType(), messages::T2);
    EXPECT_EQ(formChild<QComboBox>(ticket, "typeOrder")->currentText(), QStringLiteral("LIMIT"));
    EXPECT_EQ(formChild<QComboBox>(ticket, "tifOrder")->currentText(), QStringLiteral("DAY"));
    EXPECT_EQ(formChild<QComboBox>(ticket, "currency")->currentText(), QStringLiteral("CLP"));
    EXPECT_EQ(ticket->selectedDestination(), messages::XSGO);
    EXPECT_TRUE(formChild<QComboBox>(ticket, "brokerOrder")->isHidden());
    EXPECT_EQ(ticket->findChild<QWidget*>(QStringLiteral("vboxNemo"))->width(), 390);
    EXPECT_TRUE(formChild<QComboBox>(ticket, "cOperador")->isHidden())
        << "one operator code or none: no choice to show";
    EXPECT_TRUE(formChild<QLabel>(ticket, "cOperadorlb")->isHidden()) << "nor its label";
}

// Choosing a side tab whose title says "Pre" asks for the pre-typed orders, each time.
TEST_F(Desktop, ThePreTypedTabAsksForTheOrdersEachTimeItIsChosen) {
    auto* d = openDesktop();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QTabBar* bar = d->tabpanel()->tabBar();
    auto choose = [&](int tab) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        drain();
    };
    // The tab's table asks once when it is built, with nothing pending; each choice asks again.
    const auto before = sent->of<messages::PreselectRequest>().size();
    choose(1);
    choose(0);
    choose(1);
    const auto requests = sent->of<messages::PreselectRequest>();
    ASSERT_EQ(requests.size(), before + 2);
    for (const auto& r : requests) {
        EXPECT_EQ(r.username(), "ana");
        EXPECT_EQ(r.statuspreselect(), messages::SNAPSHOT_PRESELECT);
        EXPECT_FALSE(r.has_orders());
    }
}

// A dropped link keeps the desktop's tapes as last known: the instrument's trades and the
// market-wide list stay listed.
TEST_F(Desktop, ADroppedLinkKeepsTheDesktopsTapes) {
    addGeneral(1, general("g", 1700000000));
    auto* d = openDesktop();
    const auto book = bookOf("LTM", {13.8}, {13.9});
    auto trade = std::make_shared<messages::Trade>();
    trade->set_idgenerico("t1");
    trade->set_symbol("LTM");
    book->getTradesVO()->insert(1, {trade});
    typeInstrument(d->lanzadorController(), QStringLiteral("LTM"));
    ASSERT_EQ(d->instrumentTape()->getTradesBacking(), book->getTradesVO());
    EXPECT_EQ(d->titelpaneMarketData()->title(), QStringLiteral("Últimas Operaciones Nemo LTM (1)"));

    auto* notice = d->titelpaneMarketData()->findChild<QLabel*>(QStringLiteral("linkNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isHidden());
    UserModel::instance().applyConnected(false);
    drain();
    EXPECT_EQ(d->marketDataTradeTable()->model()->rowCount(), 1);
    EXPECT_FALSE(notice->isHidden()) << "the tape says its rows are the last known";
    EXPECT_EQ(book->getTradesVO()->size(), 1);
    EXPECT_EQ(Repository::tradeGeneralesCount(), 1u);
    EXPECT_EQ(d->marketDataTradeTableG()->model()->rowCount(), 1);
}

// A desktop opened after the link dropped says at once that its tapes and orders are the last
// known, and stops saying so when the link is back.
TEST_F(Desktop, OpenedWhileTheLinkIsDownItsListsSaySoAtOnce) {
    UserModel::instance().setConnected(true);
    UserModel::instance().setConnected(false);
    auto* d = openDesktop();
    const auto notices = d->findChildren<QLabel*>(QStringLiteral("linkNotice"));
    // The book, the two tapes and the working and executed orders.
    ASSERT_GE(notices.size(), 5);
    ASSERT_NE(d->book()->findChild<QLabel*>(QStringLiteral("linkNotice")), nullptr) << "the book says nothing";
    for (QLabel* notice : notices)
        EXPECT_FALSE(notice->isHidden()) << notice->parentWidget()->objectName().toStdString();
    EXPECT_TRUE(d->instrumentTape()->property("lastKnown").toBool());
    EXPECT_TRUE(d->book()->property("lastKnown").toBool());
    UserModel::instance().setConnected(true);
    for (QLabel* notice : notices)
        EXPECT_TRUE(notice->isHidden()) << notice->parentWidget()->objectName().toStdString();
    EXPECT_FALSE(d->instrumentTape()->property("lastKnown").toBool());
    EXPECT_FALSE(d->book()->property("lastKnown").toBool());
}

TEST_F(Desktop, ACustodyRowFillsTheTicketOnTheUiThreadsNextTurn) {
    auto* d = openDesktop();
    const auto chile = bookOf("CHILE", {101.5, 101.0}, {102.0});
    bookOf("VACIO", {}, {});
    const QString bestBid = chile->getBidBook()->entryAt(0)->getTicketPrice().value();
    struct Case {
        const char* instrument;
        double available;
        const char* quantity;  // as written into the field, before the ticket's own format
        QString price;         // the first bid, "0.0" for a book without bids, else none
    };
    const Case cases[] = {
        {"CHILE", 1500, "1500.0", bestBid},
        {"VACIO", 12345678, "1.2345678E7", QStringLiteral("0.0")},
        {"SINLIBRO", 0.5, "0.5", QString()},  // no book: no price (the last one was VACIO's)
        {"chile", 2.5, "2.5", QString()},     // the key is the row's text as it is
    };
    // The ticket shows a written text in its own format: a second ticket on the same market is
    // told the texts.
    LanzadorController reference;
    LanzadorController* ticket = d->lanzadorController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument);
        messages::PositionHistory row;
        row.set_instrument(c.instrument);
        row.set_availablequantity(c.available);
        const QString before = formChild<QLineEdit>(ticket, "quantity")->text();
        d->setLauncherFromHistorical(row);
        EXPECT_EQ(formChild<QLineEdit>(ticket, "quantity")->text(), before) << "posted, not run in the call";
        drain();
        reference.model().setDestination(ticket->model().destination());
        reference.model().setQuantity(QString::fromLatin1(c.quantity));
        reference.model().setPrice(c.price);
        EXPECT_EQ(formChild<QLineEdit>(ticket, "ticket")->text().toUpper(),
                  QString::fromLatin1(c.instrument).toUpper());
        EXPECT_EQ(formChild<QLineEdit>(ticket, "quantity")->text(),
                  formChild<QLineEdit>(&reference, "quantity")->text());
        EXPECT_EQ(formChild<QLineEdit>(ticket, "priceOrder")->text(),
                  formChild<QLineEdit>(&reference, "priceOrder")->text());
    }
}

TEST_F(Desktop, TheRecordComparesAndHashesFieldByField) {
    ASSERT_EQ(MarketDataViewerController::referenceFields().size(), 123u);
    const std::vector<std::optional<std::uint32_t>> empty(123);
    EXPECT_EQ(MarketDataViewerController::recordHash({false, false, false, false, false}, empty), 1411071859);
    EXPECT_EQ(MarketDataViewerController::recordHash({true, true, true, true, true}, empty), -1909983411);
    EXPECT_EQ(MarketDataViewerController::recordHash({true, false, false, false, false}, empty), 305293917);

    auto* d = openDesktop();
    EXPECT_TRUE(d->equals(*d));
    EXPECT_EQ(d->hashCode(), d->hashCode());
    EXPECT_EQ(d->getSymbol(), QStringLiteral("BCS:ENELCHILE"));
    // The text form lists all 128 fields in declaration order, the flags among them.
    const QString text = d->toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("MarketDataViewerController(tabRuteo=QWidget(tabRuteo), ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("isUpdatingFromAccount=false, ignoreFirstAccountSelect=true)")));
    EXPECT_TRUE(text.contains(
        QStringLiteral(", symbol=BCS:ENELCHILE, id=") + d->getId() +
        QStringLiteral(", subscribeBook=, subscribe=, unSubscribe=, isLightMode=false, Splid=QSplitter(Splid), ")));
    EXPECT_TRUE(text.contains(QStringLiteral(", chkIndivisible=null, simbol=null, ")));
    EXPECT_TRUE(text.contains(QStringLiteral(", allbrokercode={")));
    EXPECT_TRUE(text.contains(QStringLiteral("}, isVertical=true, myHBox=null, ")));
    MarketDataViewerController other;
    EXPECT_NE(d->getId(), other.getId());
    EXPECT_FALSE(d->equals(other)) << "distinct screens hold distinct widgets";
    const int before = d->hashCode();
    d->setConfByuser(false);
    EXPECT_NE(d->hashCode(), before) << "the orientation flag counts";
}

// The screen's last tab is the chart page, following the instrument its ticket shows.
TEST_F(Desktop, TheChartTabFollowsTheTicketsInstrument) {
    auto* d = openDesktop();
    QTabWidget* tabs = d->tabpanel();
    ASSERT_NE(d->chart(), nullptr);
    EXPECT_EQ(tabs->widget(tabs->count() - 1), d->chart());
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), QStringLiteral("Graficos"));
    const auto book = bookOf("SQM-B", {41200}, {41300});
    typeInstrument(d->lanzadorController(), QStringLiteral("SQM-B"));
    EXPECT_EQ(d->chart()->topic(), book->getId());
    EXPECT_EQ(d->chart()->chartView()->chart()->title(), QStringLiteral("SQM-B"));

    auto s = std::make_shared<messages::Statistic>();
    s->set_symbol("SQM-B");
    s->set_securityexchange(messages::BCS);
    s->set_settltype(messages::T2);
    s->set_securitytype(messages::CS);
    s->mutable_ohlcv()->set_open(41000);
    s->mutable_ohlcv()->set_high(41500);
    s->mutable_ohlcv()->set_low(40900);
    s->mutable_ohlcv()->set_close(41200);
    s->mutable_ohlcv()->mutable_t()->set_seconds(1768482000);
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{50, s}));
    drain();
    ASSERT_EQ(d->chart()->candles()->count(), 1);
    EXPECT_EQ(d->chart()->candles()->sets().first()->close(), 41200);

    // One chart on the page.
    EXPECT_EQ(d->chart()->findChildren<QChartView*>().size(), 1);
    EXPECT_EQ(d->findChildren<QChartView*>().size(), 1);

    // The time axis writes the candle's time of day in the market's zone, upright.
    auto* time = qobject_cast<QDateTimeAxis*>(d->chart()->chartView()->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->format(), QStringLiteral("HH:mm"));
    EXPECT_EQ(time->labelsAngle(), 0);
    const QDateTime market = QDateTime::fromSecsSinceEpoch(1768482000, Repository::zoneID());
    const QDateTime asRead(market.date(), market.time());  // the same wall time where the axis writes it
    EXPECT_EQ(static_cast<qint64>(d->chart()->candles()->sets().first()->timestamp()), asRead.toMSecsSinceEpoch());
    EXPECT_LT(time->min(), asRead);
    EXPECT_GT(time->max(), asRead);

    // The chart takes the colours of the style in use, and follows the switch.
    const bool before = Repository::dayMode();
    for (const bool day : {false, true, false}) {
        SCOPED_TRACE(day);
        Repository::setDayMode(day);
        drain();
        const QChart* chart = d->chart()->chartView()->chart();
        const int background = chart->backgroundBrush().color().lightness();
        const int labels = time->labelsBrush().color().lightness();
        EXPECT_EQ(background < 80, !day) << background;
        EXPECT_EQ(labels > 160, !day) << labels;
    }
    Repository::setDayMode(before);
}

// A working order on an account of the blotter's filters.
messages::Order workingOrder(const char* id, messages::OrderStatus status) {
    messages::Order o;
    o.set_id(id);
    o.set_symbol("COPEC");
    o.set_ordstatus(status);
    o.set_side(messages::BUY);
    o.set_account("CTA2");
    o.set_securityexchange(messages::XSGO);
    o.set_orderqty(1000);
    o.set_leaves(1000);
    return o;
}

// Opened from the main window's footer, the desktop works for that window: its orders tables
// are wired at once (their filter is the desktop's own bar) and its "Pánico" goes to that
// blotter; closed, it gives the shared ticket back.
TEST_F(Desktop, OpenedFromTheFooterItWorksForTheMainWindowsBlotter) {
    main = std::make_unique<PrincipalController>();
    RoutingController* blotter = main->routingViewController();
    QPointer<MarketDataViewerController> d(
        qobject_cast<MarketDataViewerController*>(main->footerController()->openDesktop()));
    ASSERT_TRUE(d);
    EXPECT_EQ(LanzadorController::current(), d->lanzadorController());
    auto* working = d->findChild<ExecutionsController*>(QStringLiteral("workingOrder"));
    auto* executed = d->findChild<ExecutionsController*>(QStringLiteral("executionsOrder"));
    ASSERT_TRUE(working && executed);
    EXPECT_TRUE(working->isWired()) << "wired by the window, not found later";
    EXPECT_TRUE(executed->isWired());

    working->rows()->setOrders({workingOrder("W1", messages::NEW), workingOrder("W2", messages::CANCELED)});
    EXPECT_EQ(working->shownOrders().size(), 2u);
    auto* status = formChild<QComboBox>(d.data(), "statusFilter");
    status->setCurrentIndex(status->findText(QStringLiteral("NEW")));
    ASSERT_EQ(working->shownOrders().size(), 1u);
    EXPECT_EQ(working->shownOrders()[0].id(), "W1");

    // "Pánico" on the desktop cancels what the window's blotter shows.
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    auto* lower = d->findChild<QTabWidget*>(QStringLiteral("mkd"));
    ASSERT_NE(lower, nullptr);
    const int ruteo = lower->indexOf(d->findChild<QWidget*>(QStringLiteral("orderlauncher")));
    ASSERT_GE(ruteo, 0);
    QTest::mouseClick(lower->tabBar(), Qt::LeftButton, {}, lower->tabBar()->tabRect(ruteo).center());
    ASSERT_EQ(lower->currentIndex(), ruteo);
    blotter->workingOrderController()->rows()->setOrders({workingOrder("P1", messages::NEW)});
    auto* panic = d->findChild<QPushButton*>(QStringLiteral("StopAll"));
    ASSERT_NE(panic, nullptr);
    ASSERT_TRUE(clickAsUser(panic));
    const auto cancels = sent->of<messages::OrderCancelRequest>();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].id(), "P1");

    delete d.data();
    drain();
    EXPECT_EQ(MarketDataViewerController::current(), nullptr);
    EXPECT_EQ(LanzadorController::current(), main->lanzadorController()) << "the main ticket is shared again";
}

// The desktop's own filter bar works as Ruteo's: the same choices, a typed account or instrument
// upper-cased and filtering its tables, Ruteo's tables left to Ruteo's bar; a change that hides
// the chosen order ends the choice.
TEST_F(Desktop, ItsOwnFilterBarFiltersItsTablesAsRuteosDoes) {
    main = std::make_unique<PrincipalController>();
    RoutingController* blotter = main->routingViewController();
    QPointer<MarketDataViewerController> d(
        qobject_cast<MarketDataViewerController*>(main->footerController()->openDesktop()));
    ASSERT_TRUE(d);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    auto* lower = d->findChild<QTabWidget*>(QStringLiteral("mkd"));
    ASSERT_NE(lower, nullptr);
    QWidget* orders = d->findChild<QWidget*>(QStringLiteral("orderlauncher"));
    ASSERT_NE(orders, nullptr);
    lower->setCurrentWidget(orders);
    for (const char* name : {"securityExchangeFilter", "statusFilter", "sideFilter"}) {
        auto* own = formChild<QComboBox>(orders, name);
        ASSERT_NE(own, nullptr);
        auto* ruteos = formChild<QComboBox>(blotter, name);
        EXPECT_FALSE(items(own).isEmpty()) << name;
        EXPECT_EQ(items(own), items(ruteos)) << name;
        EXPECT_EQ(own->currentText(), ruteos->currentText()) << name;
    }

    messages::Order other = workingOrder("W2", messages::NEW);
    other.set_account("CTA104");
    other.set_symbol("CHILE");
    other.set_side(messages::SELL);
    for (auto* table : {d->workingOrders(), blotter->workingOrderController()})
        table->rows()->setOrders({workingOrder("W1", messages::NEW), other});
    const auto shownIds = [](ExecutionsController* table) {
        std::vector<std::string> ids;
        for (const auto& o : table->shownOrders())
            ids.push_back(o.id());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    using Ids = std::vector<std::string>;
    auto* account = formChild<QLineEdit>(orders, "accountFilter");
    auto* symbol = formChild<QLineEdit>(orders, "symbolFilter");
    auto* side = formChild<QComboBox>(orders, "sideFilter");
    ASSERT_TRUE(account && symbol && side);
    struct Case {
        const char* what;
        std::function<void()> act;
        Ids shown;
    };
    const Case cases[] = {
        {"typed account", [&] { typeInto(account, QStringLiteral("cta104")); }, Ids{"W2"}},
        {"account cleared", [&] { typeInto(account, QString()); }, Ids{"W1", "W2"}},
        {"typed instrument", [&] { typeInto(symbol, QStringLiteral("cop")); }, Ids{"W1"}},
        {"instrument cleared", [&] { typeInto(symbol, QString()); }, Ids{"W1", "W2"}},
        {"side", [&] { choose(side, QStringLiteral("Venta")); }, Ids{"W2"}},
        {"all sides", [&] { choose(side, QStringLiteral("Todos")); }, Ids{"W1", "W2"}},
    };
    for (const auto& c : cases) {
        c.act();
        drain();
        EXPECT_EQ(shownIds(d->workingOrders()), c.shown) << c.what;
        EXPECT_EQ(shownIds(blotter->workingOrderController()), (Ids{"W1", "W2"})) << c.what << ": Ruteo's own";
    }
    typeInto(account, QStringLiteral("cta104"));
    EXPECT_EQ(account->text(), QStringLiteral("CTA104"));
    typeInto(account, QString());

    // The chosen order hidden by the desktop's bar is chosen no more.
    OrdersModel::instance().setSelectedOrder(workingOrder("W1", messages::NEW));
    drain();
    ASSERT_TRUE(OrdersModel::instance().selectedOrder());
    typeInto(symbol, QStringLiteral("CHILE"));
    drain();
    EXPECT_FALSE(OrdersModel::instance().selectedOrder());
    d->close();
}

// The desktop's orders tables and the Ruteo's are one composite: they hold the orders model's
// rows, follow its reports and both keep them when the link drops.
TEST_F(Desktop, ItsOrdersTablesFollowTheOrdersModelAsTheRuteosDo) {
    main = std::make_unique<PrincipalController>();
    RoutingController* blotter = main->routingViewController();
    QPointer<MarketDataViewerController> d(
        qobject_cast<MarketDataViewerController*>(main->footerController()->openDesktop()));
    ASSERT_TRUE(d);
    messages::User ana;
    ana.set_username("ana");
    ana.add_account("CTA2");
    UserModel::instance().setUser(ana);
    auto& orders = OrdersModel::instance();
    orders.applyOrder(workingOrder("W1", messages::NEW), 1);
    drain();
    const std::vector<ExecutionsController*> tables{d->workingOrders(), blotter->workingOrderController()};
    for (auto* working : tables)
        ASSERT_EQ(working->rows()->rowCount(), 1);
    // A dropped link keeps them in both, to be updated by the new session's replay.
    orders.applyLinkDropped();
    drain();
    for (auto* working : tables)
        EXPECT_EQ(working->rows()->rowCount(), 1);
    orders.applyOrder(workingOrder("W1", messages::PARTIALLY_FILLED), 2);
    drain();
    for (auto* working : tables) {
        ASSERT_EQ(working->rows()->rowCount(), 1);
        EXPECT_EQ(working->rows()->orderAt(0).ordstatus(), messages::PARTIALLY_FILLED);
    }
    d->close();
}

}  // namespace
