// Against the in-process trading server: the main window's book views and the pick of a level
// into its ticket; the ten-book window, its layout saved on the server and restored at the next
// login; the pop-up ticket a double click on a pane level opens, and its order reaching the
// broker.
#include "../principal/MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"
// After the fixtures: their actor headers must come before Qt's keywords.
#include "../Readability.h"

#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/UserModel.h"
#include "blotter/order/NumberText.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include <algorithm>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

class BooksOnServer : public WithRecordedPopups<MainWindowLogin> {
protected:
    void TearDown() override {
        // Pop-up tickets still open (deleting one may delete other windows of the list).
        std::vector<QPointer<LanzadorController>> tickets;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* ticket = qobject_cast<LanzadorController*>(w))
                tickets.emplace_back(ticket);
        for (auto& ticket : tickets)
            delete ticket.data();
        LibroEmergentePrincipalController::resetForTests();
        WithRecordedPopups::TearDown();
    }

    // Logged in, the user's record in the ticket and the ticket's instrument's book shown.
    LanzadorController* ready() {
        main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        if (!main)
            return nullptr;
        auto* t = main->lanzadorController();
        const bool filled = QTest::qWaitFor(
            [&] {
                auto* bids = BookViewController::sideOf(main->tableViewBookVController()->bidViewTable());
                auto* asks = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
                return formChild<QComboBox>(t, "acAccount")->count() > 0 && bids && bids->rowCount() > 1 && asks &&
                       asks->rowCount() > 1;
            },
            10000);
        EXPECT_TRUE(filled) << "no user record or no book after the login";
        return filled ? t : nullptr;
    }

    // The session ends as a restart would end it; the server keeps what it stored.
    PrincipalController* logInAgain(const char* user = "ana", const char* password = "Se cre:to") {
        LibroEmergentePrincipalController::resetForTests();
        restartTerminal();
        main = logIn(QString::fromLatin1(user), QString::fromLatin1(password));
        return main;
    }

    static LibroEmergentePrincipalController* openTenBooks(LanzadorController* ticket) {
        if (!clickAsUser(formChild<QPushButton>(ticket, "addBookButton")))
            return nullptr;
        const auto& stages = LibroEmergentePrincipalController::multibookStages();
        return stages.size() == 1 ? stages.begin()->second.data() : nullptr;
    }

    // Types the symbol into the pane and clicks "Suscribir"; whether the click reached it.
    [[nodiscard]] static bool subscribePane(LibroEmergenteController* pane, const QString& symbol) {
        pane->ticket()->clear();
        QTest::keyClicks(pane->ticket(), symbol);
        return clickAsUser(pane->suscribir());
    }

    // The ten-book window opened from the logged-in ticket, its first pane showing COPEC's book;
    // null where any step failed.
    LibroEmergenteController* firstPaneOnCopec() {
        auto* t = ready();
        auto* window = t ? openTenBooks(t) : nullptr;
        if (!window)
            return nullptr;
        auto* pane = window->pane(0);
        if (!subscribePane(pane, QStringLiteral("COPEC")) || !paneShowsItsBook(pane))
            return nullptr;
        // Drawn, as the trader sees it: a level is taken as it was drawn.
        settleUi();
        return pane;
    }

    static bool paneShowsItsBook(LibroEmergenteController* pane) {
        return QTest::qWaitFor(
            [&] {
                auto* bids = BookViewController::sideOf(pane->bidViewTable());
                auto* asks = BookViewController::sideOf(pane->offerViewTable());
                return bids && bids->rowCount() > 0 && asks && asks->rowCount() > 0 &&
                       !pane->closepriceGen()->text().isEmpty();
            },
            10000);
    }

    // For a person to look at: BOOKS_SCREENSHOT_DIR=dir saves `name`.png of the widget there.
    static void screenshot(QWidget* widget, const QString& name) {
        const char* dir = std::getenv("BOOKS_SCREENSHOT_DIR");
        if (!dir)
            return;
        QTest::qWait(300);
        EXPECT_TRUE(
            widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    static QStringList items(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    // The refusals shown: of market data, or of an order the terminal would not send.
    QStringList refusals() const {
        QStringList out;
        for (const auto& p : popups->shown)
            if (p.first == QStringLiteral("Rechazo MKD") || p.second.contains(QStringLiteral("no autoriza")))
                out << p.first + QStringLiteral(": ") + p.second;
        return out;
    }

    static QPoint centreOf(QTableView* table, int row) {
        return table->visualRect(table->model()->index(row, BookSideModel::PriceColumn)).center();
    }

    PrincipalController* main = nullptr;
};

// The divider between the server's best offer and best bid; a click on a bid level sells at it,
// a click on an offer level buys; a level of the user's own account is drawn as such.
TEST_F(BooksOnServer, TheMainBookMeetsAtTheDividerAndPicksIntoTheTicket) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    auto* view = main->tableViewBookVController();
    QTableView* offers = view->offerViewTable();
    QTableView* bids = view->bidViewTable();
    auto* asks = BookViewController::sideOf(offers);
    auto* bidSide = BookViewController::sideOf(bids);
    offers->doItemsLayout();
    // Drawn, as the trader sees it: a level is taken as it was drawn.
    settleUi();
    const QModelIndex aboveDivider = offers->indexAt(QPoint(5, offers->viewport()->height() - 2));
    EXPECT_EQ(BookViewController::levelAt(offers, aboveDivider.row()), asks->entryAt(0));
    EXPECT_EQ(BookViewController::levelAt(bids, bids->indexAt(QPoint(5, 2)).row()), bidSide->entryAt(0));
    EXPECT_LT(bidSide->entryAt(0)->getPriceValue(), asks->entryAt(0)->getPriceValue());

    formChild<QLineEdit>(t, "iceberg")->setText(QStringLiteral("25"));
    const auto bestBid = bidSide->entryAt(0);
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, centreOf(bids, 0));
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Venta"));
    // The ticket writes price and size as the book shows them.
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), *bestBid->getPrice());
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), *bestBid->getSize());
    EXPECT_EQ(formChild<QLineEdit>(t, "iceberg")->text(), QString());
    EXPECT_EQ(formChild<QComboBox>(t, "secExchOrder")->currentText(), QStringLiteral("XSGO"));

    // Any button picks: a right click on the best offer buys at it.
    const auto bestOffer = asks->entryAt(0);
    QTest::mouseClick(offers->viewport(), Qt::RightButton, {}, offers->visualRect(aboveDivider).center());
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Compra"));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), *bestOffer->getPrice());

    // The server's book gains a bid of the user's account: its cells take the own-account colours.
    messages::IncrementalBook book;
    book.set_id(main->subscribeBook());
    for (const auto* side : {bidSide, asks})
        for (const auto& row : side->rows()) {
            auto* l = side == bidSide ? book.add_bids() : book.add_asks();
            l->set_price(row->getPriceValue());
            l->set_size(row->getSizeValue());
            l->set_symbol(row->getSymbol().toStdString());
            l->set_securityexchange(messages::BCS);
        }
    book.mutable_bids(0)->set_account("CTA101");
    server->sendMessage(book);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bidSide->entryAt(0)->getAccount() == QStringLiteral("CTA101"); }, 5000));
    const auto look = view->levelDelegate(bids)->lookFor(bids->model()->index(0, BookSideModel::PriceColumn));
    EXPECT_EQ(look.background.name(), QStringLiteral("#3e782b"));
    EXPECT_EQ(look.border.name(), QStringLiteral("#856714"));
    const auto plain = view->levelDelegate(bids)->lookFor(bids->model()->index(1, BookSideModel::PriceColumn));
    EXPECT_FALSE(plain.background.isValid());

    if (std::getenv("BOOKS_SCREENSHOT_DIR")) {
        stage->showNormal();
        stage->resize(1600, 1000);
        main->setNightMode();
        screenshot(view, QStringLiteral("book-vertical-night"));
        main->setDayMode();
        screenshot(view, QStringLiteral("book-vertical-day"));
        main->isLight(true);  // the compact layout shows the horizontal book
        screenshot(main->tableViewBookHController(), QStringLiteral("book-horizontal-day"));
        main->setNightMode();
        screenshot(main->tableViewBookHController(), QStringLiteral("book-horizontal-night"));
        screenshot(stage.get(), QStringLiteral("main-compact-night"));
    }
}

// Three panes subscribe; the server receives the layout with their keys and keeps it; the next
// login brings it back and a new ten-book window restores the three panes.
TEST_F(BooksOnServer, TheTenBookWindowSavesItsLayoutAndTheNextLoginRestoresIt) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    auto* window = openTenBooks(t);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMaximized());
    const std::vector<QString> symbols{QStringLiteral("COPEC"), QStringLiteral("sqm-b"), QStringLiteral("CHILE")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* pane = window->pane(i);
        EXPECT_EQ(pane->positions(), i);
        ASSERT_TRUE(subscribePane(pane, symbols[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(paneShowsItsBook(pane));
    }
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        const auto kept = server->multibook("ana");
        return kept && kept->submultibook_size() == 3;
    }));
    const auto kept = *server->multibook("ana");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kept.submultibook(i).positions(), i);
        // Kept upper case, as the repository's topic has it.
        EXPECT_EQ(QString::fromStdString(kept.submultibook(i).subscribebook().symbol()),
                  symbols[static_cast<std::size_t>(i)].toUpper());
    }
    // The strip shows the instrument's statistic.
    if (std::getenv("BOOKS_SCREENSHOT_DIR")) {
        for (int i = 3; i < 6; ++i)
            ASSERT_TRUE(subscribePane(window->pane(i), i == 3   ? QStringLiteral("FALABELLA")
                                                       : i == 4 ? QStringLiteral("LTM")
                                                                : QStringLiteral("CENCOSUD")));
        for (int i = 3; i < 6; ++i)
            paneShowsItsBook(window->pane(i));
        window->showNormal();
        for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
            window->resize(size);
            const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
            // The window keeps the style it opened with: its sheets as a day-style opening sets them.
            window->setStyleSheet(StyleSheet::nightOrEmpty());
            screenshot(window, QStringLiteral("ten-books-night") + suffix);
            window->setStyleSheet(StyleSheet::nightOrEmpty() + QLatin1Char('\n') + StyleSheet::day());
            screenshot(window, QStringLiteral("ten-books-day") + suffix);
        }
        window->setStyleSheet(StyleSheet::nightOrEmpty());
    }
    // Five panes fit a 1366 wide screen; on a 1920 wide one every statistic is drawn at least at
    // the smallest size a narrow field allows, never cut.
    EXPECT_LE(window->minimumSizeHint().width(), 1366);
    window->showNormal();
    window->resize(1920, 1080);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        auto* pane = window->pane(i);
        for (LiveValueField* field : {pane->previusClose(), pane->closepriceGen(), pane->imbalanceGen(),
                                      pane->volumeGen(), pane->highpriceGen(), pane->medioGen(), pane->lowpriceGen()})
            EXPECT_GE(field->contentsRect().width(),
                      LiveValueField::kLeastScale * field->fontMetrics().horizontalAdvance(field->text()))
                << i << " " << field->objectName().toStdString() << " " << field->text().toStdString();
    }
    const auto copec = Repository::book(window->pane(0)->idSubscribeBook());
    ASSERT_TRUE(copec);
    EXPECT_EQ(window->pane(0)->closepriceGen()->text(), copec->getStatisticVO()->getLast());
    // The prices of a pane share one number of decimals ("6.541,10" stood beside "6.539,6500").
    const auto decimals = [](const QString& text) {
        const int comma = text.lastIndexOf(QLatin1Char(','));
        return comma < 0 ? 0 : static_cast<int>(text.size()) - comma - 1;
    };
    auto* pane = window->pane(0);
    for (LiveValueField* price : {pane->previusClose(), pane->highpriceGen(), pane->medioGen(), pane->lowpriceGen()})
        EXPECT_EQ(decimals(price->text()), decimals(pane->closepriceGen()->text()))
            << price->objectName().toStdString() << " \"" << price->text().toStdString() << "\" beside \""
            << pane->closepriceGen()->text().toStdString() << "\"";

    // Closing sends nothing and forgets the window.
    const auto sentBefore = server->receivedOf<messages::Multibook>().size();
    window->close();
    EXPECT_TRUE(LibroEmergentePrincipalController::multibookStages().empty());
    EXPECT_EQ(LibroEmergentePrincipalController::countMultibook(), -1);
    EXPECT_EQ(server->receivedOf<messages::Multibook>().size(), sentBefore);

    ASSERT_NE(logInAgain(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::multibook().has_value(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return formChild<QComboBox>(main->lanzadorController(), "acAccount")->count() > 0; }, 10000));
    auto* restored = openTenBooks(main->lanzadorController());
    ASSERT_NE(restored, nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* pane = restored->pane(i);
        EXPECT_TRUE(pane->isStart());
        EXPECT_EQ(pane->ticket()->text(), symbols[static_cast<std::size_t>(i)].toUpper());
        EXPECT_TRUE(paneShowsItsBook(pane));
    }
    if (!std::getenv("BOOKS_SCREENSHOT_DIR")) {  // the screenshot fills three more panes
        EXPECT_TRUE(restored->pane(3)->idSubscribeBook().empty());
    }
}

// A double click on a pane's bid opens the modal pop-up ticket filled to sell at that level; its
// order, confirmed, reaches the broker and the ticket window closes.
TEST_F(BooksOnServer, DoubleClickOnAPaneLevelOpensTheModalTicketWhoseOrderReachesTheServer) {
    auto* pane = firstPaneOnCopec();
    ASSERT_NE(pane, nullptr);
    QTableView* bids = pane->bidViewTable();
    const auto level = BookViewController::sideOf(bids)->entryAt(0);

    // A single click opens nothing.
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, centreOf(bids, 0));
    EXPECT_EQ(pane->stage(), nullptr);
    QTest::mouseDClick(bids->viewport(), Qt::LeftButton, {}, centreOf(bids, 0));
    auto* popup = qobject_cast<LanzadorController*>(pane->stage());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Lanzador de Órdenes"));
    EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(popup->size(), QSize(700, 440));
    EXPECT_TRUE(popup->isLibrazo());
    EXPECT_EQ(popup->idLibrazo(), pane->idSubscribeBook());
    EXPECT_EQ(formChild<QLineEdit>(popup, "ticket")->text(), QStringLiteral("COPEC"));
    EXPECT_EQ(formChild<QComboBox>(popup, "sideOrder")->currentText(), QStringLiteral("Venta"));
    EXPECT_EQ(formChild<QLineEdit>(popup, "priceOrder")->text(), *level->getPrice());
    EXPECT_EQ(formChild<QLineEdit>(popup, "quantity")->text(), *level->getSize());
    EXPECT_EQ(formChild<QLineEdit>(popup, "iceberg")->text(), QStringLiteral("10"));
    EXPECT_EQ(formChild<QComboBox>(popup, "settltypeOrder")->currentText(), QStringLiteral("T2"));
    // The spread it writes, a thousandth of the level's price to four decimals, reads as the
    // price beside it does.
    const QString spreadText = formChild<QLineEdit>(popup, "spread")->text();
    const auto spread = NumberText::typed(spreadText);
    ASSERT_TRUE(spread) << spreadText.toStdString();
    EXPECT_NEAR(spread->toDouble(), level->getPriceValue() / 1000, 0.00005) << spreadText.toStdString();
    EXPECT_EQ(spreadText.section(u',', 1).size(), 4) << spreadText.toStdString();

    // What the ticket posts for itself has run before the user reaches "Enviar": it offers and
    // selects only the strategies, destinations and accounts of the user's roles.
    settleUi();
    EXPECT_EQ(items(formChild<QComboBox>(popup, "strategOrder")),
              (QStringList{QStringLiteral("OCO"), QStringLiteral("TRAILING"), QStringLiteral("VWAP"),
                           QStringLiteral("NONE_STRATEGY")}));
    EXPECT_EQ(formChild<QComboBox>(popup, "strategOrder")->currentText(), QStringLiteral("NONE_STRATEGY"));
    EXPECT_EQ(items(formChild<QComboBox>(popup, "secExchOrder")),
              (QStringList{QStringLiteral("XSGO"), QStringLiteral("NUAM"), QStringLiteral("IB_SMART"),
                           QStringLiteral("XBCL")}));
    EXPECT_EQ(formChild<QComboBox>(popup, "secExchOrder")->currentText(), QStringLiteral("XSGO"));
    EXPECT_EQ(items(formChild<QComboBox>(popup, "acAccount")),
              (QStringList{QStringLiteral("CTA101"), QStringLiteral("CTA201")}));

    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(popup, "routeOrder")));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<messages::NewOrderRequest>().empty(); }));
    const auto order = server->receivedOf<messages::NewOrderRequest>().back().order();
    EXPECT_EQ(order.symbol(), "COPEC");
    EXPECT_EQ(order.side(), messages::SELL);
    EXPECT_DOUBLE_EQ(order.price(), level->getPriceValue());
    EXPECT_DOUBLE_EQ(order.orderqty(), level->getSizeValue());
    EXPECT_DOUBLE_EQ(order.spread(), spread->toDouble());
    // The broker takes it (a new order or a fill), it does not reject it.
    EXPECT_TRUE(TradingServer::waitUntil([&] { return server->orders("ana").count(order.id()) == 1; }));
    EXPECT_EQ(refusals().join(u'\n').toStdString(), "");
    // Neither ticket asked for a local share on the US market: only what that market lists.
    for (const auto& s : server->receivedOf<messages::Subscribe>()) {
        if (s.securityexchange() == messages::FH_IBKR) {
            EXPECT_TRUE(server->catalog().find(s.symbol(), messages::FH_IBKR, s.settltype(), s.securitytype()))
                << s.symbol();
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->stage() || !pane->stage()->isVisible(); }, 5000));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
}

// A style switch reaches the open ten-book window: its panes, their levels and controls read in
// the new style, on the new style's background; the pop-up ticket a level opens takes the style
// in use.
TEST_F(BooksOnServer, EachStyleSwitchRestylesTheOpenTenBookWindowAndItsPopUpTicket) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    Repository::setDayMode(false);
    auto* window = openTenBooks(t);
    ASSERT_NE(window, nullptr);
    auto* pane = window->pane(0);
    ASSERT_TRUE(subscribePane(pane, QStringLiteral("COPEC")));
    ASSERT_TRUE(paneShowsItsBook(pane));
    const auto read = [](QWidget* w, bool day, const std::string& where) {
        const QImage shot = w->grab().toImage();
        const QColor background = readability::measure(shot, shot.rect()).background;
        EXPECT_EQ(readability::luminance(background) > 0.5, day) << where << " on " << background.name().toStdString();
        const auto faults = readability::contrastShortfalls(w, shot);
        EXPECT_TRUE(faults.empty()) << readability::describe(where, faults);
    };
    for (const bool day : {true, false, true}) {
        Repository::setDayMode(day);
        settleUi();
        read(window, day, day ? "ten books day" : "ten books night");
    }
    QTableView* bids = pane->bidViewTable();
    QTest::mouseDClick(bids->viewport(), Qt::LeftButton, {}, centreOf(bids, 0));
    auto* popup = qobject_cast<LanzadorController*>(pane->stage());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    settleUi();
    read(popup, true, "pop-up ticket day");
    popup->close();
    Repository::setDayMode(false);
}

// The pop-up ticket prices only its pane's instrument: another symbol typed in it takes the
// pane's price away, and "Mejor" and "Agredir" refuse the pane's book of the other instrument.
TEST_F(BooksOnServer, ThePopUpTicketPricesOnlyItsPanesInstrument) {
    auto* pane = firstPaneOnCopec();
    ASSERT_NE(pane, nullptr);
    QTableView* bids = pane->bidViewTable();
    QTest::mouseDClick(bids->viewport(), Qt::LeftButton, {}, centreOf(bids, 0));
    auto* popup = qobject_cast<LanzadorController*>(pane->stage());
    ASSERT_NE(popup, nullptr);
    auto* price = formChild<QLineEdit>(popup, "priceOrder");
    ASSERT_FALSE(price->text().isEmpty());

    typeInto(formChild<QLineEdit>(popup, "ticket"), QStringLiteral("CHILE"));
    QTest::keyClick(formChild<QLineEdit>(popup, "ticket"), Qt::Key_Return);
    EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();
    for (const char* button : {"bestR", "hitR"}) {
        SCOPED_TRACE(button);
        popups->shown.clear();
        Notifier::INSTANCE().resetForTests();
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(popup, button)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
        EXPECT_EQ(popups->shown.front().second.toStdString(),
                  "El libro es de COPEC y el ticket es de CHILE: no se calculó el precio.");
        EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();
    }
}

// The pop-up ticket's price and quantity are its pane's book's, as the main ticket's are: they
// stay while the ticket keeps that book's destination and settlement, and another settlement or
// destination chosen in it takes them away, so neither goes out into another book; the preset
// spread drawn from the level's price goes with them.
TEST_F(BooksOnServer, ThePopUpTicketsPriceBelongsToItsPanesBook) {
    auto* pane = firstPaneOnCopec();
    ASSERT_NE(pane, nullptr);
    QTableView* bids = pane->bidViewTable();
    const auto level = BookViewController::sideOf(bids)->entryAt(0);
    ASSERT_TRUE(level);
    for (const auto& [combo, other] : {std::pair{"settltypeOrder", "CASH"}, std::pair{"secExchOrder", "IB_SMART"}}) {
        SCOPED_TRACE(combo);
        QTest::mouseDClick(bids->viewport(), Qt::LeftButton, {}, centreOf(bids, 0));
        auto* popup = qobject_cast<LanzadorController*>(pane->stage());
        ASSERT_NE(popup, nullptr);
        auto* price = formChild<QLineEdit>(popup, "priceOrder");
        auto* quantity = formChild<QLineEdit>(popup, "quantity");
        auto* spread = formChild<QLineEdit>(popup, "spread");
        // What the ticket posts for itself leaves the book's numbers in place.
        settleUi();
        EXPECT_FALSE(spread->text().isEmpty());
        EXPECT_EQ(formChild<QComboBox>(popup, "secExchOrder")->currentText(), QStringLiteral("XSGO"));
        EXPECT_EQ(formChild<QComboBox>(popup, "settltypeOrder")->currentText(), QStringLiteral("T2"));
        EXPECT_EQ(price->text(), *level->getPrice());
        EXPECT_EQ(quantity->text(), *level->getSize());
        choose(formChild<QComboBox>(popup, combo), QString::fromLatin1(other));
        EXPECT_TRUE(price->text().isEmpty()) << price->text().toStdString();
        EXPECT_EQ(quantity->text(), QStringLiteral("0"));
        EXPECT_TRUE(spread->text().isEmpty()) << spread->text().toStdString();
        popup->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->stage() || !pane->stage()->isVisible(); }, 5000));
    }
}

}  // namespace

namespace {

// The main window's book, in either layout (the compact one of a user without the advanced
// profile shows the horizontal book), keeps its levels when the link drops and says so above
// them until the link is back.
class BookLinkCut : public BooksOnServer {
protected:
    ServerOptions options() const override {
        ServerOptions o = BooksOnServer::options();
        o.users.emplace("operador", "operador1");
        return o;
    }
    // The notice the book has above its own tables.
    static QLabel* noticeOf(QWidget* book) {
        return book->findChild<QLabel*>(QStringLiteral("linkNotice"), Qt::FindDirectChildrenOnly);
    }
};

TEST_F(BookLinkCut, EitherBookLayoutSaysItsLevelsAreTheLastKnownWhileTheLinkIsDown) {
    struct Case {
        const char* user;
        const char* password;
        bool horizontal;
    };
    for (const Case c : {Case{"operador", "operador1", true}, Case{"ana", "Se cre:to", false}}) {
        SCOPED_TRACE(c.user);
        if (main)
            ASSERT_NE(logInAgain(c.user, c.password), nullptr);
        else
            main = logIn(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        ASSERT_NE(main, nullptr);
        BookViewController* book = c.horizontal ? static_cast<BookViewController*>(main->tableViewBookHController())
                                                : main->tableViewBookVController();
        BookSideModel* bids = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                bids = BookViewController::sideOf(book->bidViewTable());
                return book->isVisibleTo(main) && bids && bids->rowCount() > 0;
            },
            10000))
            << "visible " << book->isVisibleTo(main) << ", levels " << (bids ? bids->rowCount() : -1);
        QLabel* notice = noticeOf(book);
        ASSERT_NE(notice, nullptr);
        EXPECT_FALSE(notice->isVisibleTo(book));
        EXPECT_FALSE(book->property("lastKnown").toBool());
        const int levels = bids->rowCount();

        settleUi();
        const int tablesBefore = std::min(book->bidViewTable()->mapTo(book, QPoint(0, 0)).y(),
                                          book->offerViewTable()->mapTo(book, QPoint(0, 0)).y());
        server->setListening(false);
        server->dropAll();
        ASSERT_TRUE(QTest::qWaitFor([] { return !UserModel::instance().connected(); }, 10000));
        settleUi();
        EXPECT_TRUE(notice->isVisibleTo(book));
        EXPECT_TRUE(notice->text().contains(QString::fromUtf8("Sin conexión"))) << notice->text().toStdString();
        EXPECT_TRUE(book->property("lastKnown").toBool());
        EXPECT_EQ(bids->rowCount(), levels) << "the drop emptied the book";
        // The notice reads whole over the top of the book's tables, which stay where they were
        // (the drop may reach the book on the last turn settleUi gave it).
        const auto tableTop = [&] {
            return std::min(book->bidViewTable()->mapTo(book, QPoint(0, 0)).y(),
                            book->offerViewTable()->mapTo(book, QPoint(0, 0)).y());
        };
        const auto over = [&] { return notice->isVisible() && notice->geometry().top() == tableTop(); };
        EXPECT_TRUE(QTest::qWaitFor(over, 5000))
            << "notice top " << notice->geometry().top() << ", tables at " << tableTop();
        EXPECT_EQ(tableTop(), tablesBefore) << "the tables moved when the notice came";
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));

        server->setListening(true);
        ASSERT_TRUE(QTest::qWaitFor([] { return UserModel::instance().connected(); }, 20000));
        settleUi();
        EXPECT_FALSE(notice->isVisibleTo(book));
        EXPECT_FALSE(book->property("lastKnown").toBool());
    }
}

}  // namespace
