// Orders reach the local trading server in bulk: lines pasted from a spreadsheet, and the
// pre-typed orders the server keeps, stored from the ticket and deleted from their table.
#include "../principal/MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"

#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/PreDigitadosTableModel.h"
#include "support/MouseReach.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTabWidget>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// Drives the real main window against the local server. Tests call ready() first, since the other
// helpers work on the window it stores in main.
class BulkOrdersOnServer : public WithRecordedPopups<MainWindowLogin> {
protected:
    // Logged in, with the user's record in the ticket.
    LanzadorController* ready() {
        // Failures come back as null because a gtest ASSERT cannot be used in a function that
        // returns a value. Callers must check the result before using the ticket.
        main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        if (!main)
            return nullptr;
        auto* t = main->lanzadorController();
        // The account box is filled from the user's record, which arrives after the login, so two
        // entries in it show that the ticket can be used.
        const bool filled = QTest::qWaitFor([&] { return formChild<QComboBox>(t, "acAccount")->count() == 2; }, 10000);
        EXPECT_TRUE(filled) << "the user's record never reached the ticket";
        return filled ? t : nullptr;
    }
    QTableView* preTyped() const { return main->preselectOrdersController()->tableExecutionReports(); }
    // Finds the tab by its page widget, so neither its position nor its title matters. The page
    // has to be in front before a test can click in the table.
    void showPreTypedTab() {
        auto* pane = main->findChild<QTabWidget*>(QStringLiteral("tabPaneTradeGeneral"));
        ASSERT_TRUE(pane);
        QTest::mouseClick(
            pane->tabBar(), Qt::LeftButton, {},
            pane->tabBar()->tabRect(pane->indexOf(main->findChild<QWidget*>("tabPreDigitadas"))).center());
    }
    // Fills the ticket and presses its button as a user would, then returns without waiting for
    // the server. Callers wait for the table's row count to change.
    void preType(LanzadorController* t, const QString& symbol, const QString& quantity, const QString& price,
                 const QString& side) {
        choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
        choose(formChild<QComboBox>(t, "sideOrder"), side);
        typeInto(formChild<QLineEdit>(t, "ticket"), symbol);
        typeInto(formChild<QLineEdit>(t, "quantity"), quantity);
        typeInto(formChild<QLineEdit>(t, "priceOrder"), price);
        choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("CTA201"));
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "addpreselect")));
    }
    // For a person to look at: PRETYPED_SCREENSHOT_DIR=dir saves the window with the
    // pre-typed tab at 1920x1080 and 1366x768, night and day.
    void screenshots() {
        const char* dir = std::getenv("PRETYPED_SCREENSHOT_DIR");
        if (!dir)
            return;
        for (bool day : {false, true}) {
            day ? main->setDayMode() : main->setNightMode();
            for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1366, 768}}) {
                // Leaves any maximized state first, so that the size set next takes effect.
                stage->showNormal();
                stage->resize(w, h);
                // Gives the new style and size time to be laid out and painted before the grab. A
                // file is then named, for example, pretyped-night-1920x1080.png.
                QTest::qWait(300);
                const QString file = QStringLiteral("%1/pretyped-%2-%3x%4.png")
                                         .arg(QString::fromLocal8Bit(dir), QString::fromLatin1(day ? "day" : "night"))
                                         .arg(w)
                                         .arg(h);
                EXPECT_TRUE(stage->grab().save(file)) << file.toStdString();
            }
        }
        // The loop ends in day mode, so the window goes back to night for the rest of the test.
        main->setNightMode();
    }

    // Null until ready() has logged in; nothing in this class deletes it.
    PrincipalController* main = nullptr;
};

TEST_F(BulkOrdersOnServer, TwoPastedLinesAreConfirmedAndSentInLineOrder) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    // The heading line must not become an order. The rows end in CR LF and the heading in LF
    // alone, and the prices come both as "7.000,5", with a thousands dot and decimal comma, and as
    // a plain "41250".
    QGuiApplication::clipboard()->setText(
        QStringLiteral("SIDE\tSYMBOL\tMARKET\tQTY\tACCOUNT\tBASKET\tSTRATEGY\tSPREAD\tLIMIT\tBROKER\tPX\n"
                       "BUY\tCOPEC\tXSGO\t1000\tCTA101\t\t\t\tNQ\t7.000,5\t\t031\tT2\tCS\r\n"
                       "SELL\tSQM-B\tXSGO\t250\tCTA201\t\t\t\tNQ\t41250\t\t031\tT2\tCS\r\n"));
    // Discards questions recorded earlier, so that the count below covers this paste alone. The
    // answer is queued before the click because the question is asked during it.
    Dialogs::takeShown();
    Dialogs::queueAnswer({true, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "paste")));
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    // The total is 1000 x 7000.5 + 250 x 41250 = 7,000,500 + 10,312,500 = 17,313,000. A price with
    // a fraction shows four decimals, a whole one none.
    EXPECT_EQ(shown[0].message.text.toStdString(),
              "¿Estás seguro de que quieres enviar 2 órdenes con estrategia?\n"
              "Cuentas: CTA101, CTA201\n"
              "Monto total: $17.313.000\n"
              "1. Compra 1.000 COPEC a $7.000,5000 - Cuenta: CTA101 - Destino: XSGO - Liquidación: T2\n"
              "2. Venta 250 SQM-B a $41.250 - Cuenta: CTA201 - Destino: XSGO - Liquidación: T2");

    ASSERT_TRUE(
        TradingServer::waitUntil([&] { return server->receivedOf<messages::NewOrderRequest>().size() >= 2; }, 10000ms));
    const auto requests = server->receivedOf<messages::NewOrderRequest>();
    // The wait accepts two or more, so this line is what fails on an extra order. It also guards
    // the indexing below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].order().symbol(), "COPEC");
    EXPECT_EQ(requests[0].order().side(), messages::BUY);
    EXPECT_DOUBLE_EQ(requests[0].order().orderqty(), 1000);
    EXPECT_DOUBLE_EQ(requests[0].order().price(), 7000.5);
    EXPECT_EQ(requests[0].order().account(), "CTA101");
    EXPECT_EQ(requests[1].order().symbol(), "SQM-B");
    EXPECT_EQ(requests[1].order().account(), "CTA201");
    // The operator is the user who logged in, not the 031 of the pasted line.
    EXPECT_EQ(requests[1].order().operator_(), "ana");
    // The broker took both: each has its report in the working orders.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            int answered = 0;
            // Adds 1 for each working order that carries one of the two ids sent, so the wait ends
            // once both are listed.
            for (const auto& row : OrdersModel::instance().workingOrders())
                answered += row.order.id() == requests[0].order().id() || row.order.id() == requests[1].order().id();
            return answered == 2;
        },
        10000));
    // Other popups may appear; only one with the basket loading error as its title fails the test.
    for (const auto& p : popups->shown)
        EXPECT_NE(p.first, QStringLiteral("Error cargando basket")) << p.second.toStdString();
}

TEST_F(BulkOrdersOnServer, APreTypedOrderFromTheTicketIsListedAndItsXDeletesItOnTheServer) {
    auto* t = ready();
    ASSERT_NE(t, nullptr);
    showPreTypedTab();
    // The table asked for the list once; the server's empty list came.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<messages::PreselectRequest>().empty(); }));
    EXPECT_EQ(server->receivedOf<messages::PreselectRequest>()[0].statuspreselect(), messages::SNAPSHOT_PRESELECT);

    preType(t, QStringLiteral("COPEC"), QStringLiteral("1000"), QStringLiteral("7000,5"), QStringLiteral("Compra"));
    // The row is expected by way of the server, so the test waits for it instead of reading the
    // table right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preTyped()->model()->rowCount() == 1; }, 10000));
    auto text = [&](int row, int column) { return preTyped()->model()->index(row, column).data().toString(); };
    EXPECT_EQ(text(0, PreDigitadosTableModel::Symbol), QStringLiteral("COPEC"));
    EXPECT_EQ(text(0, PreDigitadosTableModel::Side), QStringLiteral("BUY"));
    EXPECT_EQ(text(0, PreDigitadosTableModel::Qty), QStringLiteral("1.000"));
    EXPECT_EQ(text(0, PreDigitadosTableModel::Px), QStringLiteral("7.000,5000"));
    // 1000 x 7000.5 = 7,000,500, with two decimals here against four in the price column.
    EXPECT_EQ(text(0, PreDigitadosTableModel::Amount), QStringLiteral("7.000.500,00"));
    EXPECT_EQ(text(0, PreDigitadosTableModel::Account), QStringLiteral("CTA201"));
    EXPECT_EQ(text(0, PreDigitadosTableModel::Market), QStringLiteral("XSGO"));

    preType(t, QStringLiteral("SQM-B"), QStringLiteral("250"), QStringLiteral("41250"), QStringLiteral("Venta"));
    preType(t, QStringLiteral("CHILE"), QStringLiteral("150000"), QStringLiteral("98,35"), QStringLiteral("Compra"));
    // The two orders go out one after the other with no wait between them, so the table may pass
    // through two rows before it reaches three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preTyped()->model()->rowCount() == 3; }, 10000));
    // Checks the server's own store as well, so the three rows are not just something the table
    // holds locally.
    ASSERT_EQ(server->preselectOrders("ana").size(), 3u);
    screenshots();

    // "X" on the SQM-B row: the server drops it and its list takes the row away.
    int row = -1;
    // Looks the row up by its symbol, as its position depends on how the table sorts. It stays -1
    // if the order is not listed, which the assertion catches before the index is used.
    for (int r = 0; r < 3; ++r)
        if (text(r, PreDigitadosTableModel::Symbol) == QStringLiteral("SQM-B"))
            row = r;
    ASSERT_GE(row, 0);
    // The rectangle is that of the cell on screen, which is why the tab was brought to the front
    // at the start.
    const QRect x = preTyped()->visualRect(preTyped()->model()->index(row, PreDigitadosTableModel::Delete));
    ASSERT_FALSE(x.isEmpty());
    QTest::mouseClick(preTyped()->viewport(), Qt::LeftButton, {}, x.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return preTyped()->model()->rowCount() == 2; }, 10000));
    QStringList symbols;
    // The remaining two must be the right ones and in the order they were stored, which a row
    // count alone would not show.
    for (const auto& o : server->preselectOrders("ana"))
        symbols << QString::fromStdString(o.symbol());
    EXPECT_EQ(symbols, (QStringList{"COPEC", "CHILE"}));
    // Storing and deleting pre-typed orders must never send one to the market.
    EXPECT_TRUE(server->receivedOf<messages::NewOrderRequest>().empty());
}

}  // namespace
