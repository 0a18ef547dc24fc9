/*
 * Checks how tab-separated lines become orders, which pop-up explains a refusal, and how the order
 * desk sends the result. The fixture puts a known user, a fixed clock and a pop-up recorder into
 * the shared Repository, OrdersHelper and Notifier, and takes them out after each test. Text
 * enters as one line through createOrderFromString, or through a replaced clipboard source and
 * createOrdersFromClipboard, which puts the line number before each refusal. Pop-ups arrive by way
 * of the event loop, so they have to be collected with takePopups before they are compared.
 */
#include "blotter/order/OrdersHelper.h"

#include "support/SentMessages.h"
#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Popup = std::pair<QString, QString>;  // title, message

// Keeps title and text in the order they were shown instead of drawing anything, so tests can
// compare exact wording and sequence. No window takes part, which is why setStage and stop are
// empty.
class PopupRecorder : public PopupPresenter {
public:
    void setStage(QWidget*) override {}
    void show(const PopupNotification& popup) override { shown.emplace_back(popup.TITLE, popup.MESSAGE); }
    void stop() override {}
    std::vector<Popup> shown;
};

// The title of the refusals below, except for a strategy name that is not known, which comes under
// a title of its own.
const QString kTitle = QStringLiteral("Error cargando basket");

// The cells of a line that every check accepts; cases change one or two of them.
QStringList validCells() {
    // Counting from 0: side, symbol, destination, quantity, account, strategy, spread, limit,
    // broker, price, visible part, operator code, settlement, security type. Basket (14) and
    // execution strategy (15) are optional and left out. NQ passes although the trader's roles
    // list only IBKR.
    return {"BUY", "IAM", "XSGO", "1000", "12345", "", "", "", "NQ", "1500", "", "OP1", "T2", "CS"};
}
QString lineOf(const QStringList& cells) { return cells.join(QLatin1Char('\t')); }
// Each change is a cell position and its new text. The tail is added after the join, so a "\r"
// there sticks to the last cell, as it does in text with Windows line ends.
QString lineWith(std::initializer_list<std::pair<int, QString>> changes, const QString& tail = {}) {
    QStringList cells = validCells();
    for (const auto& [at, text] : changes) {
        // Positions past the 14 standard cells are filled up with empty ones first; setting only
        // cell 15 would leave an empty basket in cell 14.
        while (cells.size() <= at)
            cells.append(QString());
        cells[at] = text;
    }
    return lineOf(cells) + tail;
}

// The nanoseconds are not zero, so a time stamp cut to whole seconds on its way into the order
// would be noticed.
google::protobuf::Timestamp fixedStamp() {
    google::protobuf::Timestamp t;
    t.set_seconds(1'766'000'000);
    t.set_nanos(123'000'000);
    return t;
}

// The account list and the roles decide what this user may send; the cases for refused accounts,
// destinations, brokers and strategies depend on what is missing here.
messages::User trader() {
    messages::User u;
    u.set_username("trader1");
    u.add_account("12345");
    // Listed among the accounts and yet refused in a pasted line: it stands for all accounts, and
    // an order needs one.
    u.add_account("Todas");
    // The blanks test the comparison: a line that names 678 must match this entry.
    u.add_account(" 678 ");
    u.mutable_roles()->add_destinorouting(messages::XSGO);
    u.mutable_roles()->add_destinorouting(messages::IB_SMART);
    u.mutable_roles()->add_broker(messages::IBKR);
    u.mutable_roles()->add_strategy(messages::BEST);
    u.mutable_roles()->add_strategy(messages::OCO);
    return u;
}

// The repository, the notifier and the helper's clock and clipboard source are shared by the whole
// process, so what SetUp puts there must be removed again or it would leak into the next test.
class PastedOrders : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting comes first; done after the lines below, it would wipe the user just set.
        Repository::resetForTests();
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
        Repository::setUsername(QStringLiteral("trader1"));
        Repository::setUser(trader());
        // Gives every order built from a line the same known time stamp.
        OrdersHelper::setClock(fixedStamp);
    }
    void TearDown() override {
        // Delivers pop-ups still waiting in the event queue while the recorder is in place, so
        // that none turns up in a later test.
        QCoreApplication::processEvents();
        OrdersHelper::setClock(nullptr);
        OrdersHelper::setClipboardSource(nullptr);
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        Repository::resetForTests();
    }
    // The pop-ups shown since the last call (the notifier shows them on the UI thread).
    std::vector<Popup> takePopups() {
        QCoreApplication::processEvents();
        // A moved-from vector is left in an unspecified state, hence the explicit clear before it
        // is used again.
        auto out = std::move(popups->shown);
        popups->shown.clear();
        Notifier::INSTANCE().resetForTests();  // the same text may show again in the next case
        return out;
    }
    // Reads the text with the default basket rule, the one the ticket uses. Passing nullopt plays
    // a clipboard that holds nothing.
    std::optional<messages::Basket> paste(std::optional<QString> text) {
        // The text is captured by value because the source stays installed after this call
        // returns, until it is replaced or TearDown removes it.
        OrdersHelper::setClipboardSource([text] { return text; });
        return OrdersHelper::createOrdersFromClipboard();
    }

    // Shared with the notifier, which shows through it while the fixture reads what was recorded.
    std::shared_ptr<PopupRecorder> popups = std::make_shared<PopupRecorder>();
};

}  // namespace

TEST_F(PastedOrders, ALineBecomesAReadyLimitOrder) {
    // All sixteen cells are filled, with blanks around some and carriage returns after the last
    // three, to show which ones are trimmed.
    const auto order = OrdersHelper::createOrderFromString(
        lineOf({" SELL ", " IAM ", "IB_SMART", "1005", " 12345 ", " BEST ", "2,5", "3", " IBKR ", "1.500,25", "10",
                " OP1 ", "CASH", "CFI\r", "B-1\r", "PASSIVE\r"}));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->side(), messages::SELL);
    EXPECT_EQ(order->symbol(), "IAM");
    EXPECT_EQ(order->securityexchange(), messages::IB_SMART);
    EXPECT_DOUBLE_EQ(order->orderqty(), 1005);
    EXPECT_EQ(order->account(), "12345");
    EXPECT_EQ(order->strategyorder(), messages::BEST);
    EXPECT_DOUBLE_EQ(order->spread(), 2.5);
    EXPECT_DOUBLE_EQ(order->limit(), 3);
    EXPECT_EQ(order->broker(), messages::IBKR);
    // The point groups thousands and the comma marks decimals in 1.500,25; the same line writes
    // its spread as 2,5.
    EXPECT_DOUBLE_EQ(order->price(), 1500.25);
    EXPECT_DOUBLE_EQ(order->maxfloor(), 100);  // 1005 * 10 / 100, cut to a whole number
    EXPECT_EQ(order->icebergpercentage(), "10");
    EXPECT_EQ(order->codeoperator(), " OP1 ");  // taken as it stands
    EXPECT_EQ(order->settltype(), messages::CASH);
    // Without removing the carriage return the text would be "CFI\r" and match no security type.
    EXPECT_EQ(order->securitytype(), messages::CFI);
    EXPECT_EQ(order->basketid(), "B-1");
    EXPECT_EQ(order->exstrategy(), messages::PASSIVE);

    EXPECT_EQ(order->ordtype(), messages::LIMIT);
    EXPECT_EQ(order->ordstatus(), messages::PENDING_NEW);
    EXPECT_EQ(order->handlinst(), messages::PRIVATE_ORDER);
    EXPECT_EQ(order->tif(), messages::DAY);
    // No line names a currency: the market's goes out, as the question says.
    EXPECT_EQ(order->currency(), messages::USD);
    EXPECT_EQ(order->operator_(), "trader1");
    EXPECT_FALSE(order->id().empty());
    EXPECT_EQ(order->time().seconds(), fixedStamp().seconds());
    EXPECT_EQ(order->time().nanos(), fixedStamp().nanos());
    // A pasted order gets only its id at this stage, whereas the ticket's builder fills orderid as
    // well.
    EXPECT_TRUE(order->orderid().empty());
    EXPECT_TRUE(order->clordid().empty());
    EXPECT_TRUE(takePopups().empty());
}

// Cells that may be empty or absent leave neutral values, and none of these lines may raise a
// pop-up.
TEST_F(PastedOrders, OptionalCellsAndTheVisiblePart) {
    struct Case {
        const char* name;
        QString line;
        std::function<void(const messages::Order&)> check;
    };
    const std::vector<Case> cases = {
        {"fourteen cells, no visible part", lineWith({}),
         [](const messages::Order& o) {
             EXPECT_EQ(o.basketid(), "");
             EXPECT_EQ(o.exstrategy(), messages::NO_STRATEGY);
             EXPECT_EQ(o.strategyorder(), messages::NONE_STRATEGY);
             EXPECT_DOUBLE_EQ(o.maxfloor(), 0);
             EXPECT_EQ(o.icebergpercentage(), "");
             EXPECT_DOUBLE_EQ(o.spread(), 0);
         }},
        {"carriage return after the security type", lineWith({}, "\r"),
         [](const messages::Order& o) { EXPECT_EQ(o.securitytype(), messages::CS); }},
        {"percent sign kept as text", lineWith({{10, "10%"}}),
         [](const messages::Order& o) {
             EXPECT_EQ(o.icebergpercentage(), "10%");
             // The sign is ignored for the sum, 1000 * 10 / 100, while the text keeps it.
             EXPECT_DOUBLE_EQ(o.maxfloor(), 100);
         }},
        {"negative visible part ignored", lineWith({{10, "-5"}}),
         [](const messages::Order& o) { EXPECT_EQ(o.icebergpercentage(), ""); }},
        {"blank before the side", lineWith({{0, " BUY"}}),
         [](const messages::Order& o) { EXPECT_EQ(o.side(), messages::BUY); }},
        {"a symbol with the letters SIDE is an ordinary line", lineWith({{1, "INSIDE"}}),
         [](const messages::Order& o) { EXPECT_EQ(o.symbol(), "INSIDE"); }},
        {"account matched without its blanks", lineWith({{4, "678"}}),
         [](const messages::Order& o) { EXPECT_EQ(o.account(), "678"); }},
        {"role strategy", lineWith({{5, "OCO"}}),
         [](const messages::Order& o) { EXPECT_EQ(o.strategyorder(), messages::OCO); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = OrdersHelper::createOrderFromString(c.line);
        ASSERT_TRUE(order);
        c.check(*order);
        EXPECT_TRUE(takePopups().empty());
    }
}

// Calls the single-line reader directly, so the messages lack the line number that a whole paste
// adds. Texts are quoted as pasted, blanks included, except for the unknown strategy, which is
// shown trimmed.
TEST_F(PastedOrders, OnlyHeaderRowsAreDroppedWithoutTellingWhy) {
    struct Case {
        const char* name;
        QString line;
        std::optional<Popup> popup;  // none: a header row, dropped without a word
    };
    // The first thirteen cells, so only the security type is missing.
    const QString shortLine = lineOf(validCells().mid(0, 13));
    // Empty cells at the end do not count as columns: this line has only twelve left. With a "\r"
    // in the last cell all fourteen count, and the check gets as far as the empty settlement.
    const QString emptyTail = lineWith({{12, ""}, {13, ""}});
    // Two kinds of refusal are kept apart: NYSE is no known destination, while XBOG is known but
    // not among the trader's roles. The same goes for broker XX against DTEC, and strategy FOO
    // against VWAP.
    const std::vector<Case> cases = {
        {"header row", "Side\tSymbol\tMarket\tQty", std::nullopt},
        {"header with carriage return", "SIDE\tSYMBOL\tMARKET\tQTY\tACCOUNT\tBASKET\r", std::nullopt},
        {"too few cells", shortLine, Popup{kTitle, "Fila inválida: columnas insuficientes -> " + shortLine}},
        {"empty settlement and type at the end", emptyTail,
         Popup{kTitle, "Fila inválida: columnas insuficientes -> " + emptyTail}},
        {"the same with a carriage return", emptyTail + "\r",
         Popup{kTitle, "Condición de liquidación inválida '' para símbolo IAM"}},
        {"carriage return alone", "\r", Popup{kTitle, "Fila inválida: columnas insuficientes -> \r"}},
        {"side in lower case", lineWith({{0, "buy"}}), Popup{kTitle, "Side inválido 'buy' para símbolo IAM"}},
        {"destination with a blank", lineWith({{2, " XSGO"}}),
         Popup{kTitle, "Destino inválido ' XSGO' para símbolo IAM"}},
        {"unknown destination", lineWith({{2, "NYSE"}}), Popup{kTitle, "Destino inválido 'NYSE' para símbolo IAM"}},
        {"zero quantity", lineWith({{3, "0"}}), Popup{kTitle, "Cantidad no positiva '0' para símbolo IAM"}},
        {"empty quantity", lineWith({{3, ""}}), Popup{kTitle, "El campo Cantidad está vacío."}},
        {"quantity of letters", lineWith({{3, "mil"}}), Popup{kTitle, "El campo Cantidad no es un número: «mil»."}},
        {"negative quantity", lineWith({{3, "-5"}}),
         Popup{kTitle, "El campo Cantidad no admite números negativos: «-5»."}},
        {"unknown strategy", lineWith({{5, " FOO "}}), Popup{"Error en el nombre de la estrategia", "FOO"}},
        {"unreadable spread", lineWith({{6, "-"}}), Popup{kTitle, "El campo Spread no es un número: «-»."}},
        {"unreadable price", lineWith({{9, "1-2"}}), Popup{kTitle, "El campo Precio no es un número: «1-2»."}},
        {"unknown broker", lineWith({{8, "XX "}}), Popup{kTitle, "Broker inválido 'XX ' para símbolo IAM"}},
        {"settlement in lower case", lineWith({{12, "t2"}}),
         Popup{kTitle, "Condición de liquidación inválida 't2' para símbolo IAM"}},
        {"unknown security type", lineWith({{13, "ETF"}}),
         Popup{kTitle, "Tipo de instrumento inválido 'ETF' para símbolo IAM"}},
        {"empty execution strategy with carriage return", lineWith({{14, "B1"}, {15, ""}}, "\r"),
         Popup{kTitle, "Estrategia de ejecución inválida '' para símbolo IAM"}},
        {"unknown execution strategy", lineWith({{14, "B1"}, {15, "FAST"}}),
         Popup{kTitle, "Estrategia de ejecución inválida 'FAST' para símbolo IAM"}},
        // What the user may not send.
        {"someone else's account", lineWith({{4, "99999"}}),
         Popup{kTitle, "Cuenta no autorizada '99999' para símbolo IAM"}},
        {"all accounts is no account", lineWith({{4, "Todas"}}),
         Popup{kTitle, "Cuenta no autorizada 'Todas' para símbolo IAM"}},
        {"destination outside the roles", lineWith({{2, "XBOG"}}),
         Popup{kTitle, "Destino no autorizado 'XBOG' para símbolo IAM"}},
        {"broker outside the roles", lineWith({{8, "DTEC"}}),
         Popup{kTitle, "Broker no autorizado 'DTEC' para símbolo IAM"}},
        {"strategy outside the roles", lineWith({{5, "VWAP"}}),
         Popup{kTitle, "Estrategia no autorizada 'VWAP' para símbolo IAM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(OrdersHelper::createOrderFromString(c.line));
        // Collected in each round whatever the outcome, so a stray pop-up is blamed on the case
        // that raised it.
        const auto shown = takePopups();
        if (c.popup)
            EXPECT_EQ(shown, std::vector<Popup>{*c.popup});
        else
            EXPECT_TRUE(shown.empty());
    }
}

TEST_F(PastedOrders, NothingIsAcceptedWithoutALoggedInUser) {
    // Drops the user that SetUp logged in; the line itself is valid, so only the missing user can
    // refuse it.
    Repository::resetForTests();
    EXPECT_FALSE(OrdersHelper::createOrderFromString(lineWith({})));
    EXPECT_EQ(takePopups(),
              (std::vector<Popup>{{kTitle, "Sin usuario conectado: orden no aceptada para símbolo IAM"}}));
}

// Good lines are kept even when others fail, and header rows are skipped wherever they stand, here
// at the top and at the bottom.
TEST_F(PastedOrders, ThePasteBecomesOneBasketInLineOrder) {
    const QString header = "SIDE\tSYMBOL\tMARKET\tQTY\tACCOUNT\tBASKET\tSTRATEGY\tSPREAD\tLIMIT\tBROKER\tPX\n";
    const QString text = header + lineWith({{1, "IAM"}, {14, "B1"}}) + "\n\n" + lineWith({{0, "bad"}}) + "\n" +
                         lineWith({{1, "SQM-B"}, {4, "678"}, {14, "B2"}}) + "\n" + header;
    const auto basket = paste(text);
    ASSERT_TRUE(basket);
    ASSERT_EQ(basket->orders_size(), 2);
    EXPECT_EQ(basket->orders(0).symbol(), "IAM");
    EXPECT_EQ(basket->orders(1).symbol(), "SQM-B");
    EXPECT_NE(basket->orders(0).id(), basket->orders(1).id());
    // Basket id and account come from the first accepted line; nothing else is set.
    EXPECT_EQ(basket->basketid(), "B1");
    // The second order is for account 678 and basket B2; the basket's own fields ignore both, and
    // each order keeps its own.
    EXPECT_EQ(basket->account(), "12345");
    EXPECT_EQ(basket->username(), "");
    // Stays 0 even though the two orders add up to 2000.
    EXPECT_DOUBLE_EQ(basket->totalqty(), 0);
    EXPECT_EQ(takePopups(), (std::vector<Popup>{{kTitle, "Línea 4: Side inválido 'bad' para símbolo IAM"}}));
}

// A number is accepted when it can be read in one way only. Otherwise the line is refused with a
// pop-up that names it and, where two readings exist, spells out both.
TEST_F(PastedOrders, APasteReadsEachLineAsWrittenOrSaysWhichLineFailed) {
    struct Case {
        const char* name;
        QString line;
        double quantity = 0, price = 0;  // of the order read
        // When this is set, no order is expected and the quantity and price above are not looked
        // at.
        QString error = {};              // else: the one pop-up, for the second line
    };
    // Repeated marks can only group, so 1.234.567 is 1234567. One mark before three digits is
    // ambiguous, as in 1,005, unless a zero leads, as in 0.125. With both marks the last is the
    // decimal one: 1,500.5 is 1500.5. A quantity of 0,004 passes because its line is a CFI; the
    // share lines must hold whole units.
    const std::vector<Case> cases = {
        {"fourteen cells", lineWith({}), 1000, 1500},
        {"fifteen cells", lineWith({{14, "B1"}}), 1000, 1500},
        {"sixteen cells", lineWith({{14, "B1"}, {15, "LAST"}}, "\r"), 1000, 1500},
        {"a price below one", lineWith({{9, "0.125"}}), 1000, 0.125},
        {"grouped quantity", lineWith({{3, "1.234.567"}}), 1234567, 1500},
        // What the ticket refuses, a paste refuses, line by line.
        {"a fraction of a share", lineWith({{3, "1.234.567,5"}}), 0, 0,
         "Línea 2: Cantidad inválida: IAM se negocia en unidades enteras"},
        // "1.5" reads as in every number field: 1,5, a fraction the rules refuse, never 15.
        {"a quantity with a point that groups nothing", lineWith({{3, "1.5"}}), 0, 0,
         "Línea 2: Cantidad inválida: IAM se negocia en unidades enteras"},
        {"a price with a point that groups nothing", lineWith({{9, "1.5"}}), 1000, 1.5},
        {"a quantity and price grouped in the house notation", lineWith({{3, "1.000.000"}, {9, " 12 "}}), 1000000, 12},
        {"a quantity with two points that group nothing", lineWith({{3, "1.5.0"}}), 0, 0,
         "Línea 2: El campo Cantidad no es un número: «1.5.0»."},
        {"beyond the largest quantity", lineWith({{3, "2000000000"}}), 0, 0,
         "Línea 2: Cantidad inválida: supera el máximo de 1.000.000.000"},
        {"an empty price reads as none", lineWith({{9, ""}}), 0, 0,
         "Línea 2: El precio debe ser mayor que cero para una orden no de mercado."},
        {"bad side", lineWith({{0, "COMPRA"}}), 0, 0, "Línea 2: Side inválido 'COMPRA' para símbolo IAM"},
        // One reading or none: no mark, letter or exponent is guessed at.
        {"a quantity below one", lineWith({{3, "0,004"}, {13, "CFI"}}), 0.004, 1500},
        {"grouped and decimal quantity in the paste notation", lineWith({{3, "1,234,567"}, {9, "1,500.5"}}), 1234567,
         1500.5},
        {"a quantity that reads two ways", lineWith({{3, "1,005"}}), 0, 0,
         "Línea 2: «1,005» en Cantidad puede leerse como 1005 o como 1,0050: escríbalo sin separador de miles (1005) "
         "o con decimales (1,0050)."},
        {"a price that reads two ways", lineWith({{9, "6.400"}}), 0, 0,
         "Línea 2: «6.400» en Precio puede leerse como 6,40 o como 6400: escríbalo sin separador de miles (6400) o "
         "con decimales (6,40)."},
        {"an exponent", lineWith({{3, "1E+03"}}), 0, 0, "Línea 2: El campo Cantidad no es un número: «1E+03»."},
        {"a letter among the digits", lineWith({{3, "12a5"}}), 0, 0,
         "Línea 2: El campo Cantidad no es un número: «12a5»."},
        {"a price of letters", lineWith({{9, "abc"}}), 0, 0, "Línea 2: El campo Precio no es un número: «abc»."},
        {"bad number", lineWith({{9, "1,2,3.4.5"}}), 0, 0, "Línea 2: El campo Precio no es un número: «1,2,3.4.5»."},
        {"someone else's account", lineWith({{4, "4444"}}), 0, 0,
         "Línea 2: Cuenta no autorizada '4444' para símbolo IAM"},
    };
    const QString header = "side\tsymbol\tmarket\tqty\r";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto basket = paste(header + "\n" + c.line + "\n");
        // Taken before the branch, so both outcomes check the complete list of pop-ups.
        const auto shown = takePopups();
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(basket);
            // The line's own reason comes first, then the closing message that the paste held no
            // valid order.
            EXPECT_EQ(shown, (std::vector<Popup>{{kTitle, c.error},
                                                 {kTitle, "No se encontraron órdenes válidas en el portapapeles."}}));
            continue;
        }
        EXPECT_TRUE(shown.empty());
        ASSERT_TRUE(basket);
        ASSERT_EQ(basket->orders_size(), 1);
        EXPECT_DOUBLE_EQ(basket->orders(0).orderqty(), c.quantity);
        EXPECT_DOUBLE_EQ(basket->orders(0).price(), c.price);
    }
}

// With a required basket column, a line is refused when the cell is absent and also when it holds
// only blanks and a carriage return. The good line still goes through.
TEST_F(PastedOrders, TheBasketWindowsPasteRefusesALineThatNamesNoBasket) {
    const QString text = lineWith({{14, "B1"}}) + "\n" + lineWith({}) + "\n" + lineWith({{14, " \r"}}) + "\n";
    OrdersHelper::setClipboardSource([text] { return std::optional<QString>(text); });
    // This mode belongs to the basket window; paste() leaves the argument out and so accepts the
    // same three lines.
    const auto basket = OrdersHelper::createOrdersFromClipboard(OrdersHelper::BasketColumn::Required);
    ASSERT_TRUE(basket);
    ASSERT_EQ(basket->orders_size(), 1);
    EXPECT_EQ(basket->basketid(), "B1");
    const QString why = QString::fromUtf8("Falta el basket de la orden para símbolo IAM");
    // One pop-up per refused line. The closing message about no valid orders is missing, since one
    // order was read.
    EXPECT_EQ(takePopups(), (std::vector<Popup>{{kTitle, "Línea 2: " + why}, {kTitle, "Línea 3: " + why}}));
    // The ticket's paste sends its orders one by one: no basket needed there.
    EXPECT_EQ(paste(text)->orders_size(), 3);
    EXPECT_TRUE(takePopups().empty());
}

// A basket goes out as one unit under one id, so orders of two baskets refuse the whole paste,
// including the lines that are valid by themselves.
TEST_F(PastedOrders, TheBasketWindowsPasteOfTwoBasketsIsRefusedNamingEachWithItsLines) {
    // A header, then MIX-A, MIX-B, a bad line, MIX-A again.
    const QString text = OrdersHelper::columns().join('\t') + "\n" + lineWith({{14, "MIX-A"}}) + "\n" +
                         lineWith({{1, "SQM-B"}, {14, "MIX-B"}}) + "\n" + lineWith({{0, "bad"}, {14, "MIX-C"}}) + "\n" +
                         lineWith({{3, "5"}, {14, "MIX-A\r"}}) + "\n";
    OrdersHelper::setClipboardSource([text] { return std::optional<QString>(text); });
    EXPECT_FALSE(OrdersHelper::createOrdersFromClipboard(OrdersHelper::BasketColumn::Required));
    EXPECT_EQ(takePopups(), (std::vector<Popup>{
                                {kTitle, "Línea 4: Side inválido 'bad' para símbolo IAM"},
                                {kTitle, QString::fromUtf8("Las órdenes pegadas son de 2 baskets: \"MIX-A\" (líneas "
                                                           "2, 5), \"MIX-B\" (línea 3). Pegue un basket a la vez.")}}));
    // One basket over several lines is one basket.
    const QString one = lineWith({{14, "MIX-A"}}) + "\n" + lineWith({{1, "SQM-B"}, {14, "MIX-A\r"}}) + "\n";
    OrdersHelper::setClipboardSource([one] { return std::optional<QString>(one); });
    const auto basket = OrdersHelper::createOrdersFromClipboard(OrdersHelper::BasketColumn::Required);
    ASSERT_TRUE(basket);
    EXPECT_EQ(basket->basketid(), "MIX-A");
    EXPECT_EQ(basket->orders_size(), 2);
    EXPECT_TRUE(takePopups().empty());
    // The ticket sends each order by itself, under the basket its line names.
    const auto ticket = paste(text);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->orders_size(), 3);
    EXPECT_EQ(ticket->orders(1).basketid(), "MIX-B");
}

// An empty clipboard and a text without usable orders give different closing messages. Text made
// up only of white space counts as empty, a lone header as text without orders.
TEST_F(PastedOrders, APasteWithoutOrdersSaysWhy) {
    const QString empty = "El portapapeles está vacío o no contiene datos de órdenes.";
    const QString none = "No se encontraron órdenes válidas en el portapapeles.";
    const QString header = "SIDE\tSYMBOL\tMARKET\tQTY\tACCOUNT\tBASKET\tSTRATEGY\tSPREAD\tLIMIT\tBROKER\tPX\n";
    // Splitting at "\n" leaves a "\r" on the second line. Unlike a truly empty line, which is
    // skipped, it is reported as having too few columns.
    const QString crlfBlank = lineWith({{3, "0"}}) + "\r\n\r\n";
    const std::vector<std::pair<std::optional<QString>, std::vector<Popup>>> cases = {
        {std::nullopt, {{kTitle, empty}}},
        {QString(""), {{kTitle, empty}}},
        {QString(" \r\n\t "), {{kTitle, empty}}},
        {header, {{kTitle, none}}},
        {lineWith({{0, "x"}}) + "\n" + lineWith({{0, "y"}}),
         {{kTitle, "Línea 1: Side inválido 'x' para símbolo IAM"},
          {kTitle, "Línea 2: Side inválido 'y' para símbolo IAM"},
          {kTitle, none}}},
        {crlfBlank,
         {{kTitle, "Línea 1: Cantidad no positiva '0' para símbolo IAM"},
          {kTitle, "Línea 2: Fila inválida: columnas insuficientes -> \r"},
          {kTitle, none}}},
    };
    // The refusals of single lines must come in line order, with the closing message last.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("<none>").toStdString());
        EXPECT_FALSE(paste(text));
        EXPECT_EQ(takePopups(), expected);
    }
}

// The exception is thrown while the clipboard is being read; both senders have to catch it and
// report that nothing was sent.
TEST_F(PastedOrders, AFailingSourceGivesNoBasketAndNothingEscapes) {
    OrdersHelper::setClipboardSource([]() -> std::optional<QString> { throw std::runtime_error("sin acceso"); });
    EXPECT_FALSE(OrdersHelper::sendNewBasketFromClipboard());
    EXPECT_FALSE(OrdersHelper::sendNewOrdersFromClipboard());
}

TEST_F(PastedOrders, WithoutAWindowingAppTheSystemClipboardHoldsNothing) {
    // The first call returns the source, the second one reads it. Without a GUI application there
    // is no clipboard to ask, so the result is empty rather than a crash.
    EXPECT_FALSE(OrdersHelper::systemClipboard()());
    // No source was set in this test, so the sender falls back on the system clipboard and tells
    // the user that it is empty.
    EXPECT_FALSE(OrdersHelper::sendNewBasketFromClipboard());
    EXPECT_EQ(takePopups(),
              (std::vector<Popup>{{kTitle, "El portapapeles está vacío o no contiene datos de órdenes."}}));
}

// Compares three states of the link: up, present but down, and absent. The last two differ in the
// outcome, NotSent against Refused.
TEST_F(PastedOrders, SendersUseTheSessionLink) {
    // Three symbols make the orders tell apart, so the comparison by index below also proves their
    // sequence.
    const auto basket = paste(lineWith({{1, "A"}}) + "\n" + lineWith({{1, "B"}}) + "\n" + lineWith({{1, "C"}}));
    ASSERT_TRUE(basket);
    {
        // The link exists only as long as this object does; the closing brace of the block is what
        // creates the case without a link further down.
        SentMessages sent;
        EXPECT_EQ(Repository::orderDesk().sendPasted(*basket, {}).sent, 3);
        // One request per order, each equal byte for byte to the order in the basket: sending
        // neither adds nor changes a field.
        const auto requests = sent.of<messages::NewOrderRequest>();
        ASSERT_EQ(requests.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(requests[i].order().SerializeAsString(), basket->orders(i).SerializeAsString());

        sent.clear();
        // The same three orders now travel in a single message, with the basket unchanged.
        EXPECT_EQ(Repository::orderDesk().sendBasket(*basket, {}).outcome, Sending::Sent);
        const auto baskets = sent.of<messages::Basket>();
        ASSERT_EQ(baskets.size(), 1u);
        EXPECT_EQ(baskets[0].SerializeAsString(), basket->SerializeAsString());

        // The link object is still there but takes nothing, so no order counts as sent.
        sent.linkUp = false;
        EXPECT_EQ(Repository::orderDesk().sendPasted(*basket, {}).sent, 0);
        EXPECT_EQ(Repository::orderDesk().sendBasket(*basket, {}).outcome, Sending::NotSent);
    }
    // No link at all: nothing is handed over, and the user is told why.
    const BatchResult none = Repository::orderDesk().sendPasted(*basket, {});
    EXPECT_EQ(none.outcome, Sending::Refused);
    EXPECT_EQ(none.sent, 0);
    // One reason for the whole batch, not one for each of the three orders.
    EXPECT_EQ(none.refused, QStringList{QString::fromUtf8(OrderDesk::kNoLink)});
    const BatchResult basketNone = Repository::orderDesk().sendBasket(*basket, {});
    EXPECT_EQ(basketNone.outcome, Sending::Refused);
    EXPECT_EQ(basketNone.refused, QStringList{QString::fromUtf8(OrderDesk::kNoLink)});
}
