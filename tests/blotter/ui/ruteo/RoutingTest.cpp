// The Ruteo tab: its filters and tables, the order selection and the actions on the selected
// order, without a server.
#include "RuteoFixture.h"
#include "support/FormChild.h"
#include "../Readability.h"

#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "support/MouseReach.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

namespace {

using namespace messages;

// TEST_F takes the class name as the suite name, so this empty derivation lists the cases below
// under "Ruteo" while they run on the base fixture's state.
class Ruteo : public RuteoFixture {};

// Copies the item texts in index order. Comparing the result with a QStringList therefore checks
// the entries, their order and that there are no extra ones, which separate itemText() calls would
// not.
QStringList texts(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Takes the tab as it stands before any order is delivered or selected, so these values are the
// starting point the other cases of the suite move away from.
TEST_F(Ruteo, ViewStartsWithItsFiltersTablesAndDisabledActions) {
    auto* r = openRuteo();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RoutingController::current(), r);
    EXPECT_EQ(formChild<QComboBox>(r, "statusFilter")->count(), 22);
    EXPECT_EQ(formChild<QComboBox>(r, "statusFilter")->currentText(), "ALL_STATUS");
    // With 22 entries the last index is 21, so this also pins "UNRECOGNIZED" to the end of the
    // list.
    EXPECT_EQ(formChild<QComboBox>(r, "statusFilter")->itemText(21), "UNRECOGNIZED");
    EXPECT_EQ(texts(formChild<QComboBox>(r, "sideFilter")), (QStringList{"Compra", "Venta", "Todos"}));
    EXPECT_EQ(formChild<QComboBox>(r, "sideFilter")->currentText(), "Todos");
    EXPECT_EQ(texts(formChild<QComboBox>(r, "securityExchangeFilter")),
              (QStringList{"XSGO", "ALL_SECURITY_EXCHANGE", "NONE_ROUTING", "RT_XP", "NUAM"}));
    EXPECT_EQ(formChild<QComboBox>(r, "securityExchangeFilter")->currentText(), "ALL_SECURITY_EXCHANGE");
    EXPECT_EQ(formChild<QLineEdit>(r, "accountFilter")->placeholderText(), QString::fromUtf8("Filtra cuenta…"));
    EXPECT_TRUE(formChild<QCheckBox>(r, "hideIDs")->isChecked());
    // These six act on the selected order, and nothing is selected yet. On a failure the button's
    // own text is printed, as the loop alone would not tell which one was enabled.
    for (QPushButton* b : {formChild<QPushButton>(r, "best"), formChild<QPushButton>(r, "hit"),
                           formChild<QPushButton>(r, "tickMas"), formChild<QPushButton>(r, "tickMenos"),
                           formChild<QPushButton>(r, "replaceOrder"), formChild<QPushButton>(r, "cancelOrder")})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // "StopAll" works on the rows shown and not on a selection, so it is enabled from the start.
    EXPECT_TRUE(formChild<QPushButton>(r, "StopAll")->isEnabled());
    EXPECT_EQ(formChild<QTabWidget>(r, "tabRouting")->tabText(0), "Trabajando (0)");
    EXPECT_EQ(formChild<QTabWidget>(r, "tabRouting")->tabText(1), "Ejecutadas");

    // The table: 31 columns, those marked shown, latest first.
    QTableView* view = working()->tableExecutionReports();
    // ASSERT and not EXPECT: the loop below asks for columns 0 to 30 by number, which means
    // nothing on a model of another size.
    ASSERT_EQ(view->model()->columnCount(), 31);
    QStringList shown;
    for (int c = 0; c < 31; ++c)
        if (!view->isColumnHidden(c))
            shown << view->model()->headerData(c, Qt::Horizontal).toString();
    // The loop walks the model's own column numbers, so this is the order of the columns in the
    // model and not the place a moved header section has on screen. 19 of the 31 are shown, 12
    // hidden.
    EXPECT_EQ(shown,
              (QStringList{"Fecha Ingreso", "Tipo", "Instrumento", "Condición", "Mercado", "T Orden", "Cantidad",
                           "Precio", "Monto", "Ult. Precio", "Ult. Cantidad", "Precio Promedio", "Cantidad Ejecutada",
                           "Cantidad Pendiente", "ID", "Estado", "Motivo", "Cuenta", "Limit"}));
    // The indicator on the time column, descending, is what "latest first" means here. It is read
    // from the header, so the rows themselves are not compared.
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), OrdersTableModel::Time);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(working()->isWired());
    EXPECT_TRUE(executed()->isWired());
}

// The table stands alone, without the tab, and takes its headers from the static column
// descriptions.
TEST_F(Ruteo, CompactLayoutHidesElevenColumns) {
    ExecutionsController table;
    table.isLight();
    QStringList shown;
    for (int c = 0; c < 31; ++c)
        if (!table.tableExecutionReports()->isColumnHidden(c))
            shown << OrdersTableModel::columnInfo(c).header;
    // The first four of these are among the 19 headers the tab's working table shows; "Visible"
    // and "Broker" are not. Taking the four away gives the 15 expected below.
    for (const char* hidden : {"ID", "Mercado", "T Orden", "Limit", "Visible", "Broker"})
        EXPECT_FALSE(shown.contains(QString::fromUtf8(hidden))) << hidden;
    EXPECT_EQ(shown.size(), 15);
}

// One set of three orders goes through each filter in turn. A filter is set back before the next
// is tried, because they add up: a leftover one would hide rows the next check counts on.
TEST_F(Ruteo, OrdersAreListedLiveAndFollowTheFilters) {
    auto* r = openRuteo();
    // Filled, a sale, and reported as a trade with its own execution id: this is the one order of
    // the three that the executions table is expected to list as well.
    messages::Order trade = order("3", FILLED, 99, SELL, "9/0");
    trade.set_exectype(EXEC_TRADE);
    trade.set_execid("E3");
    deliver({order("1", NEW), order("2", CANCELED, 100, SELL), trade});
    // Listed all three; counted only the one that still works.
    EXPECT_EQ(formChild<QTabWidget>(r, "tabRouting")->tabText(0), "Trabajando (1)");
    EXPECT_EQ(working()->rows()->rowCount(), 3);
    EXPECT_EQ(shownIds(executed()), std::vector<std::string>{"3"});
    // A newer report replaces its row.
    deliver({order("1", PARTIALLY_FILLED)});
    // Rows are keyed by the order's id, so the second report for "1" changes its status in place
    // and the count stays at 3.
    EXPECT_EQ(working()->rows()->rowCount(), 3);

    choose(formChild<QComboBox>(r, "statusFilter"), "CANCELED");
    EXPECT_EQ(shownIds(working()), std::vector<std::string>{"2"});
    // "LIVE" is not one status but a group: it matches order "1", which is PARTIALLY_FILLED by
    // now, and leaves out the cancelled and the filled one.
    choose(formChild<QComboBox>(r, "statusFilter"), "LIVE");
    EXPECT_EQ(shownIds(working()), std::vector<std::string>{"1"});
    choose(formChild<QComboBox>(r, "statusFilter"), "ALL_STATUS");
    choose(formChild<QComboBox>(r, "sideFilter"), "Venta");
    // Every orders table follows the bar, the executions too.
    EXPECT_EQ(working()->shownOrders().size(), 2u);
    EXPECT_EQ(shownIds(executed()), std::vector<std::string>{"3"});
    choose(formChild<QComboBox>(r, "sideFilter"), "Todos");
    // The orders delivered here are on XSGO, as the three rows under that choice show further
    // down, so NUAM must leave the table empty.
    choose(formChild<QComboBox>(r, "securityExchangeFilter"), "NUAM");
    EXPECT_TRUE(shownIds(working()).empty());
    choose(formChild<QComboBox>(r, "securityExchangeFilter"), "XSGO");
    // The instrument filter is upper-cased as it is typed.
    typeInto(formChild<QLineEdit>(r, "symbolFilter"), "cop");
    // "cop" becomes "COP" and still matches all three COPEC orders: part of the symbol is enough.
    EXPECT_EQ(formChild<QLineEdit>(r, "symbolFilter")->text(), "COP");
    EXPECT_EQ(working()->shownOrders().size(), 3u);
    typeInto(formChild<QLineEdit>(r, "symbolFilter"), "sqm");
    EXPECT_TRUE(shownIds(working()).empty());
    formChild<QLineEdit>(r, "symbolFilter")->clear();

    // The link drops: both tables keep their rows as last known, and a re-sent order updates
    // its row instead of adding one.
    const int workingRows = working()->rows()->rowCount();
    const int executedRows = executed()->rows()->rowCount();
    // The tab's title is kept along with the two row counts, since a drop that only reset the
    // count of working orders would leave the rows as they are and go unseen.
    const QString title = formChild<QTabWidget>(r, "tabRouting")->tabText(0);
    OrdersModel::instance().applyLinkDropped();
    drain();
    EXPECT_EQ(working()->rows()->rowCount(), workingRows);
    EXPECT_EQ(executed()->rows()->rowCount(), executedRows);
    EXPECT_EQ(formChild<QTabWidget>(r, "tabRouting")->tabText(0), title);
    deliver({order("1", NEW)});
    // Had the drop made the table forget its ids, the re-sent "1" would come in as a fourth row.
    EXPECT_EQ(working()->rows()->rowCount(), workingRows);
}

// Covers three ways to set the account: a picked suggestion, typed text, and an emptied field. The
// combo "accountFilterShim" is read beside the line edit because it says "Todas" when the field is
// empty.
TEST_F(Ruteo, AccountSuggestionPickFiltersAndEmptyingShowsAll) {
    auto* r = openRuteo();
    deliver({order("1", NEW, 100, BUY, "CTA2"), order("2", NEW, 100, BUY, "10/0")});
    EXPECT_EQ(texts(formChild<QComboBox>(r, "accountFilterShim")).last(), "Todas");
    EXPECT_EQ(formChild<QComboBox>(r, "accountFilterShim")->currentText(), "Todas");
    EXPECT_TRUE(formChild<QLineEdit>(r, "accountFilter")->text().isEmpty());
    // Suggestions: the accounts containing the typed text, any case.
    QCompleter* completer = formChild<QLineEdit>(r, "accountFilter")->completer();
    // Setting the prefix on the completer asks for its matches without typing, so the field and
    // the table's filter stay untouched. "cta" finds "CTA2" in spite of the case and leaves "10/0"
    // out.
    completer->setCompletionPrefix(QStringLiteral("cta"));
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), "CTA2");
    // The first pick holds.
    r->commitAccountSuggestion(QStringLiteral("10/0"));
    drain();
    EXPECT_EQ(formChild<QLineEdit>(r, "accountFilter")->text(), "10/0");
    EXPECT_EQ(shownIds(working()), std::vector<std::string>{"2"});
    // Typed, not picked, filters as it reads: no account is "10/09"; "cta2" reads "CTA2". An
    // emptied field shows every account.
    formChild<QLineEdit>(r, "accountFilter")->setFocus();
    // end(false) drops any selection and puts the cursor after the last character, so the "9" is
    // appended and gives "10/09". Typed over a selection, it would leave just "9".
    formChild<QLineEdit>(r, "accountFilter")->end(false);
    QTest::keyClicks(formChild<QLineEdit>(r, "accountFilter"), "9");
    EXPECT_EQ(formChild<QLineEdit>(r, "accountFilter")->text(), "10/09");
    EXPECT_TRUE(shownIds(working()).empty());
    typeInto(formChild<QLineEdit>(r, "accountFilter"), "cta2");
    EXPECT_EQ(formChild<QLineEdit>(r, "accountFilter")->text(), "CTA2");
    EXPECT_EQ(shownIds(working()), std::vector<std::string>{"1"});
    formChild<QLineEdit>(r, "accountFilter")->clear();
    // clear() changes the text without a key press, and the combo and the table must follow that
    // too.
    EXPECT_EQ(formChild<QComboBox>(r, "accountFilterShim")->currentText(), "Todas");
    EXPECT_EQ(working()->shownOrders().size(), 2u);
}

// Three orders stand for the three states of the bar: "N" live without a strategy, "F" filled, "B"
// live with the BEST strategy. They are clicked in that order, so the bar must go from enabled to
// disabled and back.
TEST_F(Ruteo, SelectionFillsTheTicketAndSetsTheActionBarByStatus) {
    auto* r = openRuteo();
    messages::Order best = order("B", NEW, 101.5, SELL);
    best.set_strategyorder(BEST);
    best.set_limit(15.5);
    best.set_icebergpercentage("10");
    deliver({order("N", NEW, 250), order("F", FILLED), best});

    clickOrder(working(), "N");
    // The selection may be empty, and the next line reads through it, so the test has to stop here
    // if the click selected nothing.
    ASSERT_TRUE(window->orderSelected());
    EXPECT_EQ(window->orderSelected()->id(), "N");
    EXPECT_EQ(formChild<QLineEdit>(ticket, "ticket")->text(), "COPEC");
    // As the ticket and the tables read: "." between thousands, the price with its book's decimals.
    EXPECT_EQ(formChild<QLineEdit>(r, "quantity2")->text(), "1.000");
    EXPECT_EQ(formChild<QLineEdit>(r, "priceOrder2")->text(), "250,00");
    // Every item the bar shows takes input; an order without a strategy shows no strategy fields.
    for (QWidget* w : r->orderItems()) {
        // The strategy fields are hidden for this order and are skipped: only what the trader can
        // see must take input. isVisibleTo(r) asks whether an item would show once its tab does,
        // whatever the state of the windows above.
        if (w->isVisibleTo(r)) {
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        }
    }
    EXPECT_TRUE(formChild<QLineEdit>(r, "priceOrder2")->isVisibleTo(r));
    EXPECT_FALSE(formChild<QLineEdit>(r, "limit2")->isVisible()) << "no strategy: no strategy fields";
    EXPECT_FALSE(formChild<QLineEdit>(r, "spread2")->isVisible());
    // The style class follows the side of the order: "N" is a purchase, so its button takes the
    // buy class. The sale "B" below must turn both buttons to the sell class.
    EXPECT_EQ(formChild<QPushButton>(r, "hit")->property("class").toString(), "buybutton-hoverable");

    // A filled order can no longer be changed, so here the whole list is checked, hidden items
    // included.
    clickOrder(working(), "F");
    for (QWidget* w : r->orderItems())
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    clickOrder(working(), "B");
    EXPECT_TRUE(formChild<QPushButton>(r, "replaceOrder")->isEnabled());
    EXPECT_EQ(formChild<QLineEdit>(r, "limit2")->text(), "15,5");
    EXPECT_TRUE(formChild<QLineEdit>(r, "limit2")->isVisible());
    // The limit is the field to edit on a BEST order. Its price is shown but locked, which is the
    // opposite of "N", where the price is open and the limit hidden.
    EXPECT_FALSE(formChild<QLineEdit>(r, "priceOrder2")->isEnabled());
    // The order carries its iceberg percentage as text, and the field shows that text as it came.
    EXPECT_EQ(formChild<QLineEdit>(r, "visibleid")->text(), "10");
    EXPECT_EQ(formChild<QComboBox>(r, "estrategia2")->currentText(), "BEST");
    for (QPushButton* b : {formChild<QPushButton>(r, "hit"), formChild<QPushButton>(r, "best")})
        EXPECT_EQ(b->property("class").toString(), "sellbutton-hoverable");
    // A secondary-button click changes nothing.
    const QRect cell = working()->tableExecutionReports()->visualRect(
        working()->tableExecutionReports()->model()->index(0, OrdersTableModel::Symbol));
    QTest::mouseClick(working()->tableExecutionReports()->viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(window->orderSelected()->id(), "B");
}

// A row's price belongs to its order's destination and settlement: another of either chosen in
// the ticket clears it, as it clears a book's (a peso price never goes out as dollars); the same
// one again keeps it, and so does a price typed afterwards.
TEST_F(Ruteo, ARowsPriceGoesWithItsDestinationAndSettlement) {
    openRuteo();
    deliver({order("N", NEW, 6000)});
    auto* price = formChild<QLineEdit>(ticket, "priceOrder");
    auto* quantity = formChild<QLineEdit>(ticket, "quantity");
    struct Case {
        const char* combo;
        const char* choice;
        bool cleared;
    };
    // The first two choices are the destination and settlement the order already has, so the price
    // must survive them; the last two differ from it. The row is clicked again in each round,
    // because a round that clears the price would leave nothing for the next to test.
    for (const Case& c : {Case{"secExchOrder", "XSGO", false}, Case{"settltypeOrder", "T2", false},
                          Case{"secExchOrder", "NUAM", true}, Case{"settltypeOrder", "CASH", true}}) {
        SCOPED_TRACE(std::string(c.combo) + " " + c.choice);
        clickOrder(working(), "N");
        ASSERT_FALSE(price->text().isEmpty());
        // Kept as the ticket wrote it: the comparison is about the text staying the same, not
        // about how 6000 is formatted.
        const QString before = price->text();
        choose(formChild<QComboBox>(ticket, c.combo), QString::fromLatin1(c.choice));
        drain();
        EXPECT_EQ(price->text(), c.cleared ? QString() : before);
        EXPECT_EQ(quantity->text(), QStringLiteral("1.000")) << "the quantity is the order's still";
    }
    // Typed after the row: the user's, whatever the destination.
    clickOrder(working(), "N");
    typeInto(price, QStringLiteral("6100"));
    // Moving the focus away ends the edit of the price. The text is read only after that, so the
    // form the field has once the edit is over is the one that must last.
    quantity->setFocus();
    const QString typed = price->text();
    choose(formChild<QComboBox>(ticket, "settltypeOrder"), QStringLiteral("CASH"));
    drain();
    EXPECT_EQ(price->text(), typed);
}

// The step is checked in three settings: a Santiago order with the US destination in the ticket,
// orders whose own destination differs from the ticket's, and an order whose strategy moves the
// limit in place of the price.
TEST_F(Ruteo, TickStepsThePriceExactlyAndRefusesWhatItCannotStep) {
    auto* r = openRuteo();
    // The bar holds the selected order's price: stepped on that order's destination's grid,
    // whatever destination the ticket shows (a US one steps by a cent).
    deliver({order("X", NEW)});
    clickOrder(working(), "X");
    // Chosen after the click, since clicking a row fills the ticket. From here the ticket and the
    // order disagree on the destination, and the order's must win.
    ticket->selectDestination(RT_XP);
    struct Case {
        const char* text;
        bool up;
        const char* result;  // the field afterwards
        const char* error;   // the pop-up; empty: none
    };
    // The step depends on the price it starts from: 9,999 goes up by 0,001 to 10,00, yet 10 goes
    // down by 0,01 to 9,99. It is added without rounding to the grid, so 10,005 becomes 10,015. At
    // 1.234,5 it is 0,1. Refused texts stay in the field as they were typed.
    const std::vector<Case> cases = {
        {"9,999", true, "10,00", ""},
        {"10,000", true, "10,01", ""},
        {"10", false, "9,9900", ""},
        {"1.234,5", true, "1.234,6000", ""},
        {"10,005", true, "10,015", ""},
        {"0,001", false, "0,001", "El precio no puede ser negativo."},
        {"1,234.5", true, "1.234,6000", ""},  // one reading only, as every typed field reads it
        {"1,2,3", true, "1,2,3", "Formato de límite no válido."},
        {" 10", true, "10,01", ""},
        {"diez", true, "diez", "Formato de límite no válido."},
    };
    for (const auto& c : cases) {
        formChild<QLineEdit>(r, "priceOrder2")->setText(QString::fromUtf8(c.text));
        // Empties the list of pop-ups, so that the check after the step sees those of this case
        // alone.
        popupsNow();
        c.up ? r->tickMas() : r->tickMenos();
        EXPECT_EQ(formChild<QLineEdit>(r, "priceOrder2")->text(), QString::fromUtf8(c.result)) << c.text;
        // An empty error text stands for no pop-up at all: its first character is the terminating
        // zero, and the expected list is then empty rather than a list holding one empty string.
        EXPECT_EQ(popupsNow(), *c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList{}) << c.text;
    }
    // NUAM trades the local shares: it steps on Santiago's grid.
    messages::Order nuam = order("U", NEW);
    nuam.set_securityexchange(NUAM);
    messages::Order us = order("Y", NEW);
    us.set_securityexchange(RT_XP);
    deliver({nuam, us});
    // A US order steps by its cent with Santiago's destination in the ticket.
    const struct {
        const char* order;
        SecurityExchangeRouting inTicket;
        const char* text;
        const char* result;
    } steps[] = {{"U", RT_XP, "10,5", "10,51"}, {"Y", XSGO, "1.234,5", "1.234,51"}};
    for (const auto& c : steps) {
        clickOrder(working(), c.order);
        ticket->selectDestination(c.inTicket);
        formChild<QLineEdit>(r, "priceOrder2")->setText(QString::fromUtf8(c.text));
        r->tickMas();
        EXPECT_EQ(formChild<QLineEdit>(r, "priceOrder2")->text(), QString::fromUtf8(c.result)) << c.order;
        EXPECT_EQ(popupsNow(), QStringList{}) << c.order;
    }
    // An empty field disables the pressed button only.
    ticket->selectDestination(XSGO);
    // Both buttons are enabled by hand so that the end state can only come from the step: the
    // pressed one goes off, the other keeps what it was given.
    formChild<QPushButton>(r, "tickMas")->setEnabled(true);
    formChild<QPushButton>(r, "tickMenos")->setEnabled(true);
    formChild<QLineEdit>(r, "priceOrder2")->clear();
    r->tickMas();
    EXPECT_FALSE(formChild<QPushButton>(r, "tickMas")->isEnabled());
    EXPECT_TRUE(formChild<QPushButton>(r, "tickMenos")->isEnabled());
    EXPECT_EQ(popupsNow(), QStringList{QString::fromUtf8("El campo de precio está vacío.")});
    // A BEST order moves its limit.
    messages::Order best = order("B", NEW);
    best.set_strategyorder(BEST);
    best.set_limit(15.5);
    deliver({best});
    clickOrder(working(), "B");
    r->tickMas();
    // The limit goes up by 0,01 from 15,5, and the price stays at the order's 100,00: one press
    // moves one field.
    EXPECT_EQ(formChild<QLineEdit>(r, "limit2")->text(), "15,51");
    EXPECT_EQ(formChild<QLineEdit>(r, "priceOrder2")->text(), "100,00");
}

// Follows a replacement through its stages: values refused before any question, a question
// declined, a question accepted, and an order that is no longer shown.
TEST_F(Ruteo, ReplaceSendsTheCheckedValuesAfterConfirmation) {
    auto* r = openRuteo();
    deliver({order("N", NEW, 250)});
    clickOrder(working(), "N");
    // Discards dialogs shown so far, so that the later checks count only those the replacement
    // opens.
    Dialogs::takeShown();

    // Values that cannot be sent: an error each, nothing sent, no dialog.
    struct Bad {
        const char* quantity;
        const char* price;
        const char* error;
    };
    // Each row has one wrong value and a good one beside it, so the single expected error names
    // the field at fault. "mil" and an empty text give the same message, while 0 is a number and
    // is refused for its value.
    for (const auto& b : std::vector<Bad>{
             {"", "250", "El campo Cantidad está vacío o no es un número."},
             {"mil", "250", "El campo Cantidad está vacío o no es un número."},
             {"0", "250", "La cantidad debe ser mayor que cero"},
             {"1.000", "0", "El precio debe ser mayor que cero para una orden no de mercado."},
         }) {
        formChild<QLineEdit>(r, "quantity2")->setText(QString::fromUtf8(b.quantity));
        formChild<QLineEdit>(r, "priceOrder2")->setText(QString::fromUtf8(b.price));
        popupsNow();
        r->replaceOrderAction();
        EXPECT_EQ(popupsNow(), QStringList{QString::fromUtf8(b.error)}) << b.quantity << " " << b.price;
    }
    // Checked once after the loop: one dialog or request from any of the four rows would show
    // here.
    EXPECT_TRUE(Dialogs::takeShown().empty());
    EXPECT_TRUE(sentOf<OrderReplaceRequest>().empty());

    // Declined: nothing sent. Confirmed: one request with the typed values.
    formChild<QLineEdit>(r, "quantity2")->setText("1.500");
    formChild<QLineEdit>(r, "priceOrder2")->setText("251,5");
    // The percentage is accepted with its sign. 10% of 1.500 is 150, and one more is added, which
    // gives the 151 seen in the question and in the request.
    formChild<QLineEdit>(r, "visibleid")->setText("10%");
    // The answers are used up one per question, in the order they were queued: the first
    // replacement is declined, the second confirmed.
    Dialogs::queueAnswer({false, {}});
    r->replaceOrderAction();
    Dialogs::queueAnswer({true, {}});
    r->replaceOrderAction();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].message.title, QString::fromUtf8("Confirmación"));
    EXPECT_EQ(shown[1].message.header.toStdString(), "¿Desea modificar la orden?");
    // The first line of the message is cut off with section(), so only the terms of the order are
    // compared.
    EXPECT_EQ(shown[1].message.text.section(u'\n', 1).toStdString(), "Cantidad: 1.500 - Precio: 251,50 - Visible: 151");
    const auto sent = sentOf<OrderReplaceRequest>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id(), "N");
    EXPECT_EQ(sent[0].quantity(), 1500);
    EXPECT_EQ(sent[0].price(), 251.5);
    // An order without a strategy sends no limit: the field stays at zero although the price is
    // set.
    EXPECT_EQ(sent[0].limit(), 0);
    EXPECT_EQ(sent[0].maxfloor(), 151);
    // The percentage travels as it was typed, sign included, next to the amount worked out from
    // it.
    EXPECT_EQ(sent[0].icebergpercentage(), "10%");

    // An order the table no longer shows is not replaced.
    choose(formChild<QComboBox>(r, "statusFilter"), "CANCELED");
    // The filter has hidden "N", so this call sends nothing and also lets go of the selection. The
    // second call then runs with no order selected at all, and must not send either.
    r->replaceOrderAction();
    EXPECT_FALSE(window->orderSelected());
    r->replaceOrderAction();
    EXPECT_EQ(sentOf<OrderReplaceRequest>().size(), 1u);
}

// The bar's spread and limit are shown and read as the ticket's are, "." between thousands
// and "," before the decimals ("1.005" is a thousand and five), a text of one reading as that
// one ("6.5"): the question shows, and the request carries, the number read; a text that reads
// in no way is refused with the ticket's reason, unasked and unsent.
TEST_F(Ruteo, SpreadAndLimitAreShownAndTypedInTheHouseConvention) {
    auto* r = openRuteo();
    messages::Order holgura = order("H", NEW, 250);
    holgura.set_strategyorder(HOLGURA);
    holgura.set_spread(1234.5);
    messages::Order best = order("B", NEW, 250);
    best.set_strategyorder(BEST);
    best.set_limit(15.5);
    deliver({holgura, best, order("F", FILLED)});
    struct Case {
        const char* id;
        const char* field;
        const char* filled;
        const char* typed;
        double sent;           // 0: refused
        const char* question;  // the item the question shows, or the refusal
    };
    // The tail shared by all refusals; %1 takes the text as typed. For "6.5.1" the case's "El
    // spread " comes before it, which gives: El spread "6.5.1" no se lee, and so on.
    const char* unread = "\"%1\" no se lee: los miles van con punto y los decimales con coma (1.745,5 o 1745,5). "
                         "La orden no se modificó.";
    // "1.005" reads as 1005 because three digits follow the point, while "6.5" and "6540.3" can
    // only be decimals. "6.5.1" and "65.40.3" fit neither way and are refused. The question writes
    // a limit with four decimals and a spread with only those it has.
    for (const Case& c : {
             Case{"H", "spread2", "1.234,5", "0,5", 0.5, "Spread: 0,5"},
             Case{"H", "spread2", "1.234,5", "6.540,3", 6540.3, "Spread: 6.540,3"},
             Case{"H", "spread2", "1.234,5", "6.5", 6.5, "Spread: 6,5"},
             Case{"H", "spread2", "1.234,5", "6.5.1", 0, "El spread "},
             Case{"B", "limit2", "15,5", "6.540,3", 6540.3, "Límite: 6.540,3000"},
             Case{"B", "limit2", "15,5", "1.005", 1005, "Límite: 1.005,0000"},
             Case{"B", "limit2", "15,5", "6540.3", 6540.3, "Límite: 6.540,3000"},
             Case{"B", "limit2", "15,5", "65.40.3", 0, "El límite "},
         }) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        clickOrder(working(), "F");  // another row first: the click on the case's order refills the bar
        clickOrder(working(), c.id);
        auto* field = formChild<QLineEdit>(r, c.field);
        ASSERT_TRUE(field->isEnabled());
        // Checked in each round: it shows that the text typed for the previous case is gone and
        // that the field holds the order's own value again.
        EXPECT_EQ(field->text().toStdString(), c.filled);
        typeInto(field, QString::fromUtf8(c.typed));

        const std::size_t before = sentOf<OrderReplaceRequest>().size();
        popupsNow();
        Dialogs::takeShown();
        // An answer is queued only where a question is expected. One left unused by a refused case
        // would be there for the question of a later case.
        if (c.sent != 0)
            Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "replaceOrder")));
        const auto shown = Dialogs::takeShown();
        if (c.sent == 0) {
            const QString reason = QString::fromUtf8(c.question) + QString::fromUtf8(unread).arg(c.typed);
            EXPECT_EQ(popupsNow(), QStringList{reason});
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(sentOf<OrderReplaceRequest>().size(), before);
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << popupsNow().join(u'|').toStdString();
        // The terms are split into items and compared whole. A plain search for "Spread: 6,5"
        // would also accept "Spread: 6,54".
        const QStringList items = shown[0].message.text.section(u'\n', 1).split(QStringLiteral(" - "));
        EXPECT_TRUE(items.contains(QString::fromUtf8(c.question))) << shown[0].message.text.toStdString();
        ASSERT_EQ(sentOf<OrderReplaceRequest>().size(), before + 1);
        const OrderReplaceRequest sent = sentOf<OrderReplaceRequest>().back();
        EXPECT_EQ(sent.id(), c.id);
        // Only the field under test is compared, by its name: the spread for "H" and the limit for
        // "B".
        EXPECT_DOUBLE_EQ(std::string(c.field) == "spread2" ? sent.spread() : sent.limit(), c.sent);
    }
}

// The bar's Cantidad, Precio and Visible read a number text as the ticket's fields do, typed
// key by key or pasted alike: "1.5" is 1,5 (a "." before other than three digits groups
// nothing), "1.500" fifteen hundred; a text of no reading is refused, nothing asked or sent.
TEST_F(Ruteo, TheBarReadsANumberAsTheTicketTypedOrPasted) {
    auto* r = openRuteo();
    deliver({order("N", NEW, 250)});
    struct Case {
        const char* field;
        const char* text;
        const char* question;  // the replace's terms; nullptr: refused with `error`
        const char* error;
    };
    // The quantity "1.5" is read, as 1,5, and then refused because the share trades in whole
    // units; "1.5.0" is not read at all and gets the other message. Visible is a percentage of the
    // 1.000 ordered plus one: 1,5% is 15 and shows 16, 12% is 120 and shows 121.
    const Case cases[] = {
        {"quantity2", "1.5", nullptr, "Cantidad inválida: COPEC se negocia en unidades enteras"},
        {"quantity2", "1.500", "Cantidad: 1.500 - Precio: 250,00", ""},
        {"quantity2", "1.000.000", "Cantidad: 1.000.000 - Precio: 250,00", ""},
        {"quantity2", "1,5", nullptr, "Cantidad inválida: COPEC se negocia en unidades enteras"},
        {"quantity2", " 12 ", "Cantidad: 12 - Precio: 250,00", ""},
        {"quantity2", "1.5.0", nullptr, "El campo Cantidad está vacío o no es un número."},
        {"priceOrder2", "1.5", "Cantidad: 1.000 - Precio: 1,5000", ""},
        {"priceOrder2", "1.500", "Cantidad: 1.000 - Precio: 1.500,0000", ""},
        {"priceOrder2", "1.000.000", "Cantidad: 1.000 - Precio: 1.000.000", ""},
        {"priceOrder2", "1,5", "Cantidad: 1.000 - Precio: 1,5000", ""},
        {"priceOrder2", " 12 ", "Cantidad: 1.000 - Precio: 12,00", ""},
        {"priceOrder2", "1.5.0", nullptr, "El campo Precio está vacío o no es un número."},
        {"visibleid", "1.5", "Cantidad: 1.000 - Precio: 250,00 - Visible: 16", ""},
        {"visibleid", "1,5", "Cantidad: 1.000 - Precio: 250,00 - Visible: 16", ""},
        {"visibleid", " 12 ", "Cantidad: 1.000 - Precio: 250,00 - Visible: 121", ""},
        {"visibleid", "1.5.0", nullptr, "El campo Visible % está vacío o no es un número."},
    };
    for (const Case& c : cases)
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + " «" + c.text + (pasted ? "» pasted" : "» typed"));
            // Puts the order's own values back in the bar. The price cases count on it: they
            // expect a quantity of 1.000 right after the quantity cases have typed others.
            clickOrder(working(), "N");
            auto* field = formChild<QLineEdit>(r, c.field);
            ASSERT_TRUE(field->isEnabled());
            if (pasted) {
                field->setFocus();
                QApplication::clipboard()->setText(QString::fromUtf8(c.text));
                // With everything selected the paste takes the place of the order's value; without
                // it the text would be inserted next to the old one.
                field->selectAll();
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else {
                typeInto(field, QString::fromUtf8(c.text));
            }
            // The field keeps what was entered, spaces included: the reading happens when the
            // button is pressed and does not rewrite the text here.
            EXPECT_EQ(field->text(), QString::fromUtf8(c.text));
            const std::size_t before = sentOf<OrderReplaceRequest>().size();
            popupsNow();
            Dialogs::takeShown();
            // The question is declined on purpose. Its text already shows how the number was read,
            // and with nothing sent the same order serves all the cases.
            if (c.question)
                Dialogs::queueAnswer({false, {}});
            ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "replaceOrder")));
            const auto shown = Dialogs::takeShown();
            if (!c.question) {
                // The pop-ups are joined into one text, so a second message beside the expected
                // one fails the check too.
                EXPECT_EQ(popupsNow().join(u'|').toStdString(), c.error);
                EXPECT_TRUE(shown.empty());
            } else {
                ASSERT_EQ(shown.size(), 1u) << popupsNow().join(u'|').toStdString();
                EXPECT_EQ(shown[0].message.text.section(u'\n', 1).toStdString(), c.question);
            }
            // Holds for both outcomes: a refused text never gets as far as a request, and a
            // declined question sends none.
            EXPECT_EQ(sentOf<OrderReplaceRequest>().size(), before);
        }
}

// First cancels one order at a time, then all the shown ones together. The orders cover pending,
// live, replaced, partly filled, filled and cancelled, plus one of another account for the filter
// to hide.
TEST_F(Ruteo, CancelAndPanicSendOnlyForLiveShownOrders) {
    auto* r = openRuteo();
    deliver({order("N", NEW), order("P", PENDING_NEW), order("R", REPLACED), order("X", PARTIALLY_FILLED),
             order("F", FILLED), order("C", CANCELED), order("O", NEW, 100, BUY, "10/0")});
    struct Case {
        const char* id;
        bool sends;
    };
    // "N" comes last for a reason: it is still the selected order when the loop ends, and the step
    // after it changes that order's status under the selection.
    for (const auto& c : std::vector<Case>{{"P", true}, {"F", false}, {"C", false}, {"N", true}}) {
        clickOrder(working(), c.id);
        const auto before = sentOf<OrderCancelRequest>().size();
        r->cancelOrder();
        const auto after = sentOf<OrderCancelRequest>();
        // The list holds all the cancel requests sent so far, so each case is measured against the
        // count taken just before its call.
        ASSERT_EQ(after.size(), before + (c.sends ? 1 : 0)) << c.id;
        if (c.sends) {
            EXPECT_EQ(after.back().id(), c.id);
        }
    }
    // The selection's current row decides: N is now filled.
    deliver({order("N", FILLED)});
    // Also marks where the requests of "Pánico" begin: the cancel below sends nothing, so whatever
    // comes after this count belongs to the button.
    const auto before = sentOf<OrderCancelRequest>().size();
    r->cancelOrder();
    EXPECT_EQ(sentOf<OrderCancelRequest>().size(), before);

    // "Pánico" on the shown rows only: account 10/0 hidden.
    r->commitAccountSuggestion(QStringLiteral("CTA2"));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(r, "StopAll")));
    const auto all = sentOf<OrderCancelRequest>();
    std::vector<std::string> panic;
    for (std::size_t i = before; i < all.size(); ++i)
        panic.push_back(all[i].id());
    // Sorted because only the set of orders matters, not the order in which the rows were
    // cancelled.
    std::sort(panic.begin(), panic.end());
    // Of the orders of the account shown, "N", "F" and "C" have nothing left to cancel. "P", whose
    // own cancel was sent above, is not asked for again, and "O" is hidden by the filter.
    EXPECT_EQ(panic, (std::vector<std::string>{"R", "X"}));
}

// "Pánico" clicked in Ruteo and on the desktop, the link cut after the broker answered part of
// it: once the new session's replay shows what still works, the trader is told, once, whatever
// button the road was taken from.
TEST_F(Ruteo, APanicCutByADropSaysWhatTheReplayShowsStillWorking) {
    auto* r = openRuteo();
    // A QPointer turns null by itself if the window is destroyed in the meantime, so the delete at
    // the end is harmless even then.
    QPointer<MarketDataViewerController> desktop(
        qobject_cast<MarketDataViewerController*>(window->footerController()->openDesktop()));
    ASSERT_TRUE(desktop);
    desktop->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop));
    auto* lower = desktop->findChild<QTabWidget*>(QStringLiteral("mkd"));
    ASSERT_NE(lower, nullptr);
    // The button sits on this page of the lower tabs. The page has to be in front, because the
    // test presses the button as a user would and not by calling its slot.
    lower->setCurrentWidget(desktop->findChild<QWidget*>(QStringLiteral("orderlauncher")));
    const std::pair<const char*, QWidget*> buttons[] = {{"Ruteo", r}, {"desktop", desktop.data()}};
    for (const auto& [where, root] : buttons) {
        SCOPED_TRACE(where);
        // The name of the place starts each order's id ("Ruteo1", "desktop1"), so the second round
        // brings new orders and does not update those of the first.
        const std::string p = where;
        // Within the loop this vector hides the function working() that the other tests call for
        // the table.
        std::vector<Order> working;
        for (int k = 1; k <= 5; ++k)
            working.push_back(order(p + std::to_string(k), NEW));
        deliver(working);
        popupsNow();
        Dialogs::queueAnswer({true, {}});
        const auto before = sentOf<OrderCancelRequest>().size();
        QWidget* top = root->window();
        // Two windows are open by now; the one that holds the button is brought to the front
        // before the press.
        top->raise();
        top->activateWindow();
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(root, "StopAll")));
        // Exactly five, one per order of this round. If the two left at work by the first round
        // were not cancelled at its end, the second would count seven.
        ASSERT_EQ(sentOf<OrderCancelRequest>().size(), before + 5);
        // Two answered, then the link drops; the replay shows one more cancelled and two working.
        deliver({order(p + "1", CANCELED), order(p + "2", CANCELED)});
        OrdersModel::instance().applyLinkDropped();
        drain();
        deliver({order(p + "1", CANCELED), order(p + "2", CANCELED), order(p + "3", CANCELED), order(p + "4", NEW),
                 order(p + "5", NEW)});
        const QString said = QString::fromUtf8("Pánico: 2 órdenes siguen trabajando");
        EXPECT_FALSE(popupsNow().contains(said)) << "nothing is said before the replay's end";
        // The end of the replay is what releases the message: until then, orders that look alive
        // may only be waiting for their news. Each event takes the next number of the sequence.
        OrdersModel::instance().applyReplayEnd(++seq);
        drain();
        EXPECT_TRUE(popupsNow().contains(said));
        // A second drop and replay with "4" and "5" still at work: the state would justify the
        // message again, but the panic it belongs to has been reported.
        OrdersModel::instance().applyLinkDropped();
        OrdersModel::instance().applyReplayEnd(++seq);
        EXPECT_FALSE(popupsNow().contains(said)) << "said once";
        // The broker cancels what was left, before the next road.
        deliver({order(p + "4", CANCELED), order(p + "5", CANCELED)});
    }
    // The desktop was opened as a window apart, so it is deleted here, and the events this leaves
    // are handled while the rest of the fixture is still in place.
    delete desktop.data();
    drain();
}

// With the account filter's suggestions open, the first click on "Pánico" closes them and acts:
// its question is asked at once, over the orders the filter shows.
TEST_F(Ruteo, TheFirstClickOnPanicActsWithTheSuggestionsOpen) {
    auto* r = openRuteo();
    deliver({order("1", NEW, 100, BUY, "CTA2"), order("2", NEW, 100, BUY, "CTA3")});
    // The suggestions open under the field that has the keyboard focus, which takes an active
    // window.
    QApplication::setActiveWindow(r->window());
    auto* filter = formChild<QLineEdit>(r, "accountFilter");
    filter->setFocus();
    // Real key presses, since a completer opens its list on typed text and not on setText().
    QTest::keyClicks(filter, "CTA2");
    QAbstractItemView* list = filter->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    Dialogs::takeShown();
    Dialogs::queueAnswer({false, {}});
    // Through the window system, as the pointer's press comes: the open list takes it first.
    QPushButton* panic = formChild<QPushButton>(r, "StopAll");
    // Sent to the window and not to the button. A click given straight to the widget would reach
    // it even under an open list, and the test would pass without the case it is about. The
    // button's centre is turned into the window's coordinates for this.
    QTest::mouseClick(panic->window()->windowHandle(), Qt::LeftButton, {},
                      panic->mapTo(panic->window(), panic->rect().center()));
    drain();
    EXPECT_FALSE(list->isVisible());
    const auto shown = Dialogs::takeShown();
    // The answer was to decline, so one question shown is the whole proof that the press got
    // through the list to the button.
    ASSERT_EQ(shown.size(), 1u) << "the first click only closed the suggestions";
    EXPECT_EQ(shown[0].message.title, QString::fromUtf8("Pánico"));
}

// "Trabajando" counts what works; while the filters hide some of it, both what they show and
// the whole.
TEST_F(Ruteo, TheWorkingTabCountsWhatTheFilterShows) {
    auto* r = openRuteo();
    deliver({order("1", NEW, 100, BUY, "CTA2"), order("2", NEW, 100, BUY, "10/0"), order("3", PARTIALLY_FILLED),
             order("4", FILLED), order("5", NEW, 100, BUY, "10/0")});
    auto* tabs = formChild<QTabWidget>(r, "tabRouting");
    // Lets the pending events run before reading, as the title is brought up to date through them
    // and not within the call that changes a filter.
    const auto title = [&] {
        drain();
        return tabs->tabText(0).toStdString();
    };
    EXPECT_EQ(title(), "Trabajando (4)");
    r->commitAccountSuggestion(QStringLiteral("CTA2"));
    // "1" and "3" remain. "4" passes the account filter as well, but it is filled and does not
    // count.
    EXPECT_EQ(title(), "Trabajando (2 de 4)");
    choose(formChild<QComboBox>(r, "sideFilter"), "Venta");
    // All the orders are purchases, so none is shown; the title still tells that four are at work.
    EXPECT_EQ(title(), "Trabajando (0 de 4)");
    choose(formChild<QComboBox>(r, "sideFilter"), "Todos");
    // A change of an order shown counts at once.
    deliver({order("3", CANCELED)});
    // The cancellation lowers both numbers: "3" was shown and was at work.
    EXPECT_EQ(title(), "Trabajando (1 de 3)");
    formChild<QLineEdit>(r, "accountFilter")->clear();
    // With nothing at work hidden, the title goes back to a single number.
    EXPECT_EQ(title(), "Trabajando (3)");
}

// The table is made while there is no tab to connect to. It must work alone, keep trying, and
// follow the tab's filters once the tab is there.
TEST_F(Ruteo, TableBuiltBeforeTheBlotterWiresOnceItExists) {
    auto table = std::make_unique<ExecutionsController>();
    drain();
    EXPECT_FALSE(table->isWired());
    table->rows()->setOrders({order("1", NEW), order("2", CANCELED)});
    // Without a tab there is no filter to apply, so both rows are shown, the cancelled one too.
    EXPECT_EQ(table->shownOrders().size(), 2u);
    auto* r = openRuteo();
    // The connection is made by a later attempt of the table itself, not by opening the tab, so
    // the test waits for it, for five seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isWired(); }, 5000));
    EXPECT_GT(table->retries(), 0);
    choose(formChild<QComboBox>(r, "statusFilter"), "NEW");
    // The rows were set before the connection and are filtered all the same: connecting keeps the
    // table's contents.
    EXPECT_EQ(shownIds(table.get()), std::vector<std::string>{"1"});
}

}  // namespace

namespace {

// The basket's "X" takes a row out of the view without telling the server, which is right only for
// an order that has not been sent. Both sides of that rule are pressed here.
TEST_F(Ruteo, BasketLayoutRemovesOnlyPendingNewOrdersFromTheView) {
    openRuteo();
    ExecutionsController basket;
    basket.basketOrder();
    basket.resize(1200, 300);
    basket.show();
    basket.rows()->setOrders({order("P", messages::PENDING_NEW), order("N", messages::NEW)});
    QTableView* view = basket.tableExecutionReports();
    // The 31 columns of the other layouts and the one for deleting, which the basket layout adds.
    ASSERT_EQ(view->model()->columnCount(), 32);
    EXPECT_EQ(view->model()->headerData(OrdersTableModel::DeleteColumn, Qt::Horizontal).toString(), "Delete");
    // First in view, as wide as its header: reached without scrolling sideways.
    drain();
    // The visual place is 0 while the model's number for the column stays the same, so the code
    // below still addresses it by that number.
    EXPECT_EQ(view->horizontalHeader()->visualIndex(OrdersTableModel::DeleteColumn), 0);
    EXPECT_GE(view->columnWidth(OrdersTableModel::DeleteColumn), 50);
    EXPECT_GE(view->columnWidth(OrdersTableModel::DeleteColumn),
              view->horizontalHeader()->sectionSizeHint(OrdersTableModel::DeleteColumn));
    // Finds the row by the order's id at the moment of the press, because the rows may be sorted
    // and one of them goes away between presses. It expects the id to be shown: for a missing one
    // the row would be past the end.
    auto pressX = [&](const std::string& id) {
        const auto shown = shownIds(&basket);
        const int row = static_cast<int>(std::find(shown.begin(), shown.end(), id) - shown.begin());
        const QModelIndex x = view->model()->index(row, OrdersTableModel::DeleteColumn);
        EXPECT_EQ(x.data().toString(), "X");
        EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
        EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(x))) << "in view without a sideways scroll";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(x).center());
    };
    popupsNow();
    pressX("N");
    // Refused: "N" is already on the server, so the row stays and the message tells why.
    EXPECT_EQ(shownIds(&basket).size(), 2u);
    EXPECT_EQ(popupsNow(),
              QStringList{QString::fromUtf8(
                  "Solo se quita una orden sin enviar (PENDING_NEW): Compra 1.000 COPEC ya está en el servidor.")});
    pressX("P");
    EXPECT_EQ(shownIds(&basket), std::vector<std::string>{"N"});
    EXPECT_EQ(popupsNow(), QStringList{QString::fromUtf8(
                               "La orden Compra 1.000 COPEC se quitó del basket; al servidor no se le envió nada.")});
    // Neither press may send a cancel: one was refused, and the other only touched the view.
    EXPECT_TRUE(sentOf<messages::OrderCancelRequest>().empty());
}

// Pins the text form: the name of the class, then each field as name=value in a fixed order, with
// the closing bracket last.
TEST_F(Ruteo, TextFormListsEveryFieldInDeclarationOrder) {
    auto* r = openRuteo();
    deliver({order("1", NEW, 100, BUY, "CTA2"), order("2", NEW, 100, BUY, "10/0")});
    // Gives the list of suggestions something to show: of the two accounts only "CTA2" contains
    // the prefix, and it is expected below as filteredAccountList.
    formChild<QLineEdit>(r, "accountFilter")->completer()->setCompletionPrefix(QStringLiteral("cta"));
    const QString text = r->toString();
    ASSERT_TRUE(text.startsWith("RoutingController(workingOrderController=")) << text.toStdString();
    ASSERT_TRUE(text.endsWith(QLatin1Char(')')));
    const char* fields[] = {"workingOrderController",
                            "executionsOrderController",
                            "best",
                            "hit",
                            "tickMas",
                            "tickMenos",
                            "limit2",
                            "priceOrder2",
                            "replaceOrder",
                            "quantity2",
                            "spread2",
                            "visibleid",
                            "lblquantity",
                            "lblpriceOrder2",
                            "cancelOrder",
                            "estrategiaLabel",
                            "estrategia2",
                            "spreadLabel",
                            "limitLabel",
                            "StopAll",
                            "visible",
                            "accountFilter",
                            "securityExchangeFilter",
                            "statusFilter",
                            "sideFilter",
                            "symbolFilter",
                            "hideIDs",
                            "tabRuteo",
                            "isVertical",
                            "accountFilterShim",
                            "filteredAccountList",
                            "accountSuggestionsList",
                            "accountSuggestionsPopup",
                            "isUpdatingFromAccount",
                            "ignoreFirstAccountSelect",
                            "allAccounts"};
    qsizetype at = 0;
    for (const char* field : fields) {
        // Searching onwards from the last match is what checks the order. A field that is missing
        // or comes too early gives -1, which is below the starting point. The "=" keeps a name
        // from matching a longer one: "visible=" is not found in "visibleid=".
        const qsizetype next = text.indexOf(QString::fromLatin1(field) + QLatin1Char('='), at);
        ASSERT_GE(next, at) << field;
        at = next + 1;
    }
    for (const char* item : {"best=QPushButton(best)", "accountFilter=QLineEdit(accountFilter)", "isVertical=true",
                             "filteredAccountList=[CTA2]", "isUpdatingFromAccount=false"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(item))) << item << " in " << text.toStdString();
    // The closing "])" is part of the search, so the accounts must be the last field of the text,
    // with nothing between them and the end.
    EXPECT_TRUE(text.contains(QStringLiteral("allAccounts=[") + r->allAccounts().join(QStringLiteral(", ")) + "])"))
        << text.toStdString();
}

}  // namespace

namespace {

// The account suggestions open as a window of their own, outside the main window's sheet: they
// must still show the style in use, readable, after any switch.
TEST_F(Ruteo, AccountSuggestionsShowTheStyleInUse) {
    auto* r = openRuteo();
    deliver({order("1", NEW, 100, BUY, "CTA2"), order("2", NEW, 100, BUY, "CTA3")});
    showWindow();
    auto* field = formChild<QLineEdit>(r, "accountFilter");
    QCompleter* completer = field->completer();
    ASSERT_NE(completer, nullptr);
    // Night, day and night again: the switch is tried in both directions, so a list that kept the
    // first style, or did not come back from the second, is caught.
    for (bool day : {false, true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        Repository::setDayMode(day);
        drain();
        field->setFocus();
        completer->setCompletionPrefix(QStringLiteral("cta"));
        // Opens the list for the prefix just set, without typing, so the text of the field plays
        // no part in the rounds.
        completer->complete();
        QAbstractItemView* popup = completer->popup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
        const QImage shot = popup->viewport()->grab().toImage();
        // Trims two pixels at the sides and one above and below, so the edge of the row is left
        // out and the measure takes the text and its background.
        const QRect row = popup->visualRect(popup->model()->index(0, 0)).adjusted(2, 1, -2, -1);
        const auto m = readability::measure(shot, row);
        EXPECT_GE(m.ratio, readability::kLeastContrast)
            << m.text.name().toStdString() << " on " << m.background.name().toStdString();
        // Dark rows at night, light ones by day.
        EXPECT_EQ(readability::luminance(m.background) > 0.5, day) << m.background.name().toStdString();
        // Closed before the next round; otherwise the wait for it to be visible would be met at
        // once by the list of the style before.
        popup->hide();
    }
}

}  // namespace
