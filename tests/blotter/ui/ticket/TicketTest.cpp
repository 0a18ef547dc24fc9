// The main window's order ticket on screen: set-up, the reactions to what is typed and chosen,
// the user's record, sending and refusing, and the three ways the program fills it.
#include "TicketFixture.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"

#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/service/BookOwnerRules.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtTest/QSignalSpy>

namespace {

using Ticket = TicketFixture;

// With std::nullopt the ticket opens before a user's record has arrived, so the lists that come
// from the record (brokers, accounts, operators, destinations, strategies) are checked to be
// empty, while the fixed ones are checked item by item. A default that changes here also changes
// what the tests below start from, above all LIMIT, T2 and quantity fields that have not yet been
// touched.
TEST_F(Ticket, SetUpListsAndDefaultsBeforeTheUsersRecord) {
    auto* t = openTicket(std::nullopt);
    // One row for a combo: its complete list in order, and the text it shows. An empty `selected`
    // covers two cases: a combo with no items at all, and the currency combo, which has twelve
    // items and still shows no choice until a routing or the user gives it one.
    struct Case {
        QComboBox* combo;
        QStringList items;
        QString selected;
    };
    for (const Case& c : std::vector<Case>{
             {formChild<QComboBox>(t, "sideOrder"), {"Compra", "Venta"}, "Compra"},
             {formChild<QComboBox>(t, "typeOrder"), {"MARKET", "LIMIT", "MARKET_CLOSE"}, "LIMIT"},
             {formChild<QComboBox>(t, "tifOrder"),
              {"DAY", "GOOD_TIL_CANCEL", "AT_THE_OPENING", "IMMEDIATE_OR_CANCEL", "FILL_OR_KILL"},
              "DAY"},
             {formChild<QComboBox>(t, "securityType"), {"CS", "CFI", "MON"}, "CS"},
             {formChild<QComboBox>(t, "handInstOrder"),
              {"PRIVATE_ORDER", "EXECUTION_ORDER", "MANUAL", "ISOLATED_MARGIN", "CROSS_MARGIN"},
              "PRIVATE_ORDER"},
             {formChild<QComboBox>(t, "settltypeOrder"), {"CASH", "NEXT_DAY", "T2", "T5"}, "T2"},
             {formChild<QComboBox>(t, "currency"),
              {"NO_CURRENCY", "CLP", "USD", "CAD", "COP", "PEN", "GBP", "USDC", "USDT", "BTC", "ETH", "EUR"},
              ""},
             {formChild<QComboBox>(t, "brokerOrder"), {}, ""},
             {formChild<QComboBox>(t, "acAccount"), {}, ""},
             {formChild<QComboBox>(t, "cOperador"), {}, ""},
             {formChild<QComboBox>(t, "secExchOrder"), {}, ""},
             {formChild<QComboBox>(t, "strategOrder"), {}, ""},
         }) {
        // Comparing the whole list catches an item added, dropped or moved, not just a wrong first
        // entry. The object name is streamed because the loop shares one line for twelve combos
        // and a failure would not otherwise say which one differs.
        EXPECT_EQ(items(c.combo), c.items) << c.combo->objectName().toStdString();
        EXPECT_EQ(c.combo->currentText(), c.selected) << c.combo->objectName().toStdString();
    }
    // The range is checked by its effect rather than through minimum() and maximum(). A QSpinBox
    // brings a value outside its range back to the nearest bound, so writing one step past each
    // end has to land on that end.
    struct Spin {
        const char* name;
        int min, max, value;
    };
    for (const Spin& s :
         {Spin{"hourSpinnerEffective", 0, 23, 9}, Spin{"minuteSpinnerEffective", 0, 59, 30},
          Spin{"hourSpinnerExpire", 0, 23, 15}, Spin{"minuteSpinnerExpire", 0, 59, 44}, Spin{"slice", 1, 10, 1}}) {
        auto* spin = named<QSpinBox>(s.name);
        // The default has to be read before the two writes below replace it. For the effective
        // hour the sequence is 9 at the start, then 24 held at 23, then -1 held at 0.
        EXPECT_EQ(spin->value(), s.value) << s.name;
        spin->setValue(s.max + 1);
        EXPECT_EQ(spin->value(), s.max) << s.name;
        spin->setValue(s.min - 1);
        EXPECT_EQ(spin->value(), s.min) << s.name;
        // Wrapping concerns stepping with the arrows, not setValue, so the clamping above says
        // nothing about it. If it were on, one step up from 23 would give 0 and the hour would
        // jump back to the start of the day.
        EXPECT_FALSE(spin->wrapping()) << s.name;
    }
    // isHidden() asks whether the row itself was hidden. isVisible() would also be false when a
    // parent is not shown, which would let this check pass for the wrong reason.
    EXPECT_TRUE(named("vboxTimeEffective")->isHidden());
    EXPECT_TRUE(named("vboxTimeExpire")->isHidden());
    // "Indivisible" starts ticked but disabled, which is why the test enables it by hand further
    // down before clicking it: a disabled check box takes no click.
    EXPECT_TRUE(formChild<QCheckBox>(t, "chkIndivisible")->isChecked());
    EXPECT_FALSE(formChild<QCheckBox>(t, "chkIndivisible")->isEnabled());
    EXPECT_FALSE(formChild<QLineEdit>(t, "spread")->isEnabled());
    EXPECT_FALSE(formChild<QLineEdit>(t, "limit")->isEnabled());
    EXPECT_TRUE(formChild<QLineEdit>(t, "priceOrder")->isEnabled());
    // The look of a button hangs on its dynamic "class" property, so the property is what is
    // compared. Sending, "Mejor" and "Agredir" carry the side's class, and "Limpiar" has one of
    // its own that is not tied to buying or selling.
    for (QPushButton* b : {formChild<QPushButton>(t, "routeOrder"), formChild<QPushButton>(t, "bestR"),
                           formChild<QPushButton>(t, "hitR")})
        EXPECT_EQ(b->property("class").toString(), QStringLiteral("buyButton"));
    EXPECT_EQ(formChild<QPushButton>(t, "clean")->property("class").toString(), QStringLiteral("replaceButton"));

    // The side colours the three buttons; the agreement label follows "Indivisible".
    choose(formChild<QComboBox>(t, "sideOrder"), QStringLiteral("Venta"));
    for (QPushButton* b : {formChild<QPushButton>(t, "routeOrder"), formChild<QPushButton>(t, "bestR"),
                           formChild<QPushButton>(t, "hitR")})
        EXPECT_EQ(b->property("class").toString(), QStringLiteral("sellButton"));
    formChild<QCheckBox>(t, "chkIndivisible")->setEnabled(true);
    // The box was ticked, so this first click clears it and the label reads OPC; the second click
    // ticks it again and gives OPCI. The label is polled with QTRY_COMPARE, which runs the event
    // loop between tries, so the text may follow the click a little later.
    ASSERT_TRUE(clickAsUser(formChild<QCheckBox>(t, "chkIndivisible")));
    QTRY_COMPARE(formChild<QLabel>(t, "lblAgreement")->text(), QStringLiteral("Agreement: OPC"));
    ASSERT_TRUE(clickAsUser(formChild<QCheckBox>(t, "chkIndivisible")));
    QTRY_COMPARE(formChild<QLabel>(t, "lblAgreement")->text(), QStringLiteral("Agreement: OPCI"));
}

// The same ticket as in the set-up test, now opened with the fixture's user record. The test goes
// through three stages in order: the lists and the routing entry applied on arrival, the entry
// applied when the destination changes, and the behaviour once the record has no routing entries
// left.
TEST_F(Ticket, UsersRecordFillsTheListsAndItsDefaultRouting) {
    auto* t = openTicket();
    EXPECT_EQ(items(formChild<QComboBox>(t, "acAccount")), (QStringList{"CTA2", "9/0", "10/0"}));
    EXPECT_EQ(items(formChild<QComboBox>(t, "cOperador")), (QStringList{"031", "032"}));
    EXPECT_EQ(items(formChild<QComboBox>(t, "secExchOrder")), (QStringList{"XSGO", "IB_SMART", "NUAM"}));
    EXPECT_EQ(items(formChild<QComboBox>(t, "strategOrder")),
              (QStringList{"OCO", "BEST", "VWAP", "BASKET_LAST", "HOLGURA", "NONE_STRATEGY"}));
    // The main window's ticket lists each broker once. The ticket of its own tested at the end
    // takes its lists by another call and is expected to show NQ twice for the same fixture
    // record, so the two expectations are not interchangeable.
    EXPECT_EQ(items(formChild<QComboBox>(t, "brokerOrder")), (QStringList{"NQ", "IBKR"}));
    // Of the entries for XSGO and IB_SMART, with no destination chosen, IB_SMART's applies.
    EXPECT_EQ(t->deaultoForm().size(), 2u);
    EXPECT_EQ(formChild<QComboBox>(t, "secExchOrder")->currentText(), QStringLiteral("IB_SMART"));
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("CTA2"));
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("USD"));
    EXPECT_EQ(formChild<QComboBox>(t, "brokerOrder")->currentText(), QStringLiteral("IBKR"));
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("LIMIT"));

    // Choosing XSGO applies its entry: MARKET disables "Indivisible", spread and limit.
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    // Every value checked here differs from what the earlier destination left or could leave
    // unnoticed: account CTA2 becomes 10/0, USD becomes CLP, LIMIT becomes MARKET. A partly
    // applied entry would therefore show up in one of these lines.
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("10/0"));
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("CLP"));
    EXPECT_EQ(formChild<QComboBox>(t, "cOperador")->currentText(), QStringLiteral("032"));
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("MARKET"));
    EXPECT_EQ(formChild<QComboBox>(t, "settltypeOrder")->currentText(), QStringLiteral("CASH"));
    EXPECT_EQ(formChild<QComboBox>(t, "brokerOrder")->currentText(), QStringLiteral("NQ"));
    // Going to MARKET_CLOSE and back to MARKET shows that the order type itself switches
    // "Indivisible" on and off. Checking MARKET alone would not do, since the box is already
    // disabled when the ticket opens.
    choose(formChild<QComboBox>(t, "typeOrder"), QStringLiteral("MARKET_CLOSE"));
    EXPECT_TRUE(formChild<QCheckBox>(t, "chkIndivisible")->isEnabled());
    choose(formChild<QComboBox>(t, "typeOrder"), QStringLiteral("MARKET"));
    EXPECT_FALSE(formChild<QCheckBox>(t, "chkIndivisible")->isEnabled());

    // A destination without an entry: IB_SMART gives USD, NUAM changes nothing.
    auto record = userRecord();
    record.mutable_roles()->clear_defaultrouting();
    // The record is replaced while the ticket is open, and drain() comes before the check so that
    // the ticket has taken the change. An empty list of entries in the new record has to remove
    // the two old ones, otherwise the next choice of destination would still apply them.
    UserModel::instance().setUser(record);
    drain();
    EXPECT_TRUE(t->deaultoForm().empty());
    // CLP is set first so that USD afterwards can only come from choosing the destination. The
    // later choice of NUAM is then expected to leave that USD alone.
    choose(formChild<QComboBox>(t, "currency"), QStringLiteral("CLP"));
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("IB_SMART"));
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("USD"));
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("NUAM"));
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("USD"));
}

TEST_F(Ticket, QuantityAndPriceAreReformattedAndGiveTheAmount) {
    auto* t = openTicket();
    // Typing regroups the quantity at once, before the focus leaves: 1000 shows as 1.000. With
    // "12a" the two digits stay, the letter is refused and the pop-up says why. The quantity is
    // then put back to 1000 because the amounts further down are computed from it.
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("1000"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("1.000"));
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("12a"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("12"));
    EXPECT_EQ(waitPopups(), QStringList{QString::fromUtf8("La cantidad se escribe con dígitos y una coma decimal "
                                                          "(1.500 o 0,5): no se permiten otros símbolos.")});
    typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("1000"));

    // While the price has the focus: a point after the decimals and letters refused with a
    // pop-up, a second comma silently.
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("2,5"));
    // The three keys arrive one by one while "2,5" is in the field and none of them may change it.
    // The point and the letter are both refused with the same words, and the list expected below
    // holds that message once; the comma adds none.
    QTest::keyClick(formChild<QLineEdit>(t, "priceOrder"), Qt::Key_Period);
    QTest::keyClick(formChild<QLineEdit>(t, "priceOrder"), Qt::Key_A);
    QTest::keyClick(formChild<QLineEdit>(t, "priceOrder"), Qt::Key_Comma);
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("2,5"));
    EXPECT_EQ(waitPopups(), QStringList{QString::fromUtf8(
                                "El precio se escribe con coma decimal (1.745,5 o 1745,5): no se permiten otros "
                                "símbolos.")});
    // Moving the focus away is what ends the price entry. Until then the field shows the text as
    // typed, "2,5"; afterwards it has the market's two decimals, and 1000 x 2,5 gives US$2.500,00.
    formChild<QLineEdit>(t, "quantity")->setFocus();
    // The ticket is on a dollar market: its book's two decimals, the amount in dollars.
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("USD"));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("2,50"));
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("US$2.500,00"));

    // Leaving the price groups it with its market's decimals; coming back ungroups it.
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("1234,5"));
    formChild<QLineEdit>(t, "quantity")->setFocus();
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("1.234,50"));
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("US$1.234.500,00"));
    // Coming back removes the thousands point but keeps the decimals that were filled in, so the
    // user finds "1234,50" and not the "1234,5" first typed.
    formChild<QLineEdit>(t, "priceOrder")->setFocus();
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("1234,50"));
}

// A paste (ctrl+v) into "Cantidad" reads as typed numbers read (as Ruteo's bar reads them), over
// the whole field or into the empty ticket's "0"; what does not read is refused and said, and the
// quantity stays as it was.
TEST_F(Ticket, APastedQuantityReadsAsATypedOne) {
    auto* t = openTicket();
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    auto* cash = formChild<QLineEdit>(t, "cash");
    // A price of 10 makes "Monto" ten times the quantity, so a misread paste is plain in the
    // amount: "1.5" read as 15 would give US$150,00 instead of US$15,00.
    typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("10"));
    struct Case {
        const char* pasted;
        bool overAll;         // the field's text selected first; else the caret after the "0"
        const char* shown;    // the field afterwards
        const char* amount;   // "Monto" afterwards
        const char* refusal;  // the pop-up; empty: none
    };
    // The rows cover grouping points, surrounding blanks, a point that must act as a decimal
    // comma, the empty ticket and a text with two commas. In the last one the quantity remains the
    // 250 written beforehand, hence an amount of 250 x 10 = US$2.500,00.
    const Case cases[] = {
        {"1.500", true, "1.500", "US$15.000,00", ""},
        {"1.000.000", true, "1.000.000", "US$10.000.000,00", ""},
        {" 12 ", true, "12", "US$120,00", ""},
        {"1.5", true, "1,5", "US$15,00", ""},
        {"1.500", false, "1.500", "US$15.000,00", ""},
        {"1,2,3", true, "250", "US$2.500,00", "El campo Cantidad no es un número: «1,2,3»."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        if (c.overAll) {
            // The field is given a known value so that a refused paste has something to stay at,
            // and so that an accepted one visibly replaces it.
            typeInto(quantity, QStringLiteral("250"));
        } else {
            // Emptying the field leaves "0", and the caret is put behind it with nothing selected.
            // The pasted text then lands after that zero, and the result has to be 1.500, with the
            // zero gone and the point still read as grouping.
            typeInto(quantity, QString());
            ASSERT_EQ(quantity->text(), QStringLiteral("0"));
            quantity->end(false);
        }
        // Pop-ups raised while preparing the field are thrown away here, so that what is collected
        // after the paste belongs to the paste.
        takePopups();
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        if (c.overAll)
            quantity->selectAll();
        QTest::keyClick(quantity, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(quantity->text(), QString::fromUtf8(c.shown));
        // The amount is read after the focus has gone to the price, when the quantity entry has
        // ended. The text of the quantity is checked before that, so the field must already show
        // the reading while it still has the focus.
        formChild<QLineEdit>(t, "priceOrder")->setFocus();
        EXPECT_EQ(cash->text(), QString::fromUtf8(c.amount));
        // `*c.refusal` looks at the first character of the text, so it is false for "". An
        // expected pop-up is waited for; when none is expected, what has been shown so far is
        // taken without waiting.
        const QStringList said = *c.refusal ? waitPopups() : takePopups();
        if (*c.refusal) {
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said.front().startsWith(QString::fromUtf8(c.refusal))) << said.front().toStdString();
        } else {
            EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
        }
    }
}

// One reading of a number text in every number field of the ticket, typed key by key or pasted:
// a "." followed by other than three digits groups nothing and is read as a decimal point
// ("1.5" is 1,5, never 15), a "." before three digits groups thousands, and a text of no
// reading is refused with the same words either way. What the question shows is what was read.
TEST_F(Ticket, ANumberReadsTheSameInEveryFieldTypedOrPasted) {
    auto* t = openLimitOnCopec();
    sent->clear();
    // `question` and `refusal` exclude each other: a row with a question expects a dialog, and a
    // row with nullptr expects the order to be stopped. `said` is separate, since a text can be
    // refused on leaving the field or later, when "Enviar" is pressed.
    struct Case {
        const char* strategy;
        const char* field;
        const char* text;
        const char* question;  // the question's item that shows the value; nullptr: none asked
        const char* said;      // the message on leaving the field; empty: none
        const char* refusal;   // without a question: why "Enviar" sends nothing
    };
    const char* noNumber = "El campo Cantidad no es un número: «1.5.0».";
    const char* whole = "Cantidad inválida: COPEC se negocia en unidades enteras";
    // The base is 100 units at 6540, with one field replaced by each row. A quantity of "1.500" is
    // 1500 x 6540 = $9.810.000, and a price of "1.5" is 100 x 1,5 = $150. A quantity of "1.5" does
    // read, as 1,5, but is stopped because the instrument trades in whole units, so it gives no
    // message on leaving the field and one on sending.
    const Case cases[] = {
        {"HOLGURA", "quantity", "1.5", nullptr, "", whole},
        {"HOLGURA", "quantity", "1.500", "1.500 COPEC a $6.540,0000 , Total: $9.810.000", "", ""},
        {"HOLGURA", "quantity", "1.000.000", "1.000.000 COPEC a $6.540,0000 , Total: $6.540.000.000", "", ""},
        {"HOLGURA", "quantity", "1,5", nullptr, "", whole},
        {"HOLGURA", "quantity", "1.5.0", nullptr, noNumber, "La cantidad \"1.5.0\" no se lee: la orden no se envió."},
        {"HOLGURA", "priceOrder", "1.5", "100 COPEC a $1,5000 , Total: $150", "", ""},
        {"HOLGURA", "priceOrder", "1.500", "100 COPEC a $1.500,0000 , Total: $150.000", "", ""},
        {"HOLGURA", "priceOrder", "1.000.000", "100 COPEC a $1.000.000 , Total: $100.000.000", "", ""},
        {"HOLGURA", "priceOrder", "1,5", "100 COPEC a $1,5000 , Total: $150", "", ""},
        {"HOLGURA", "spread", "1.5", "Spread: 1,5", "", ""},
        {"HOLGURA", "spread", "1.500", "Spread: 1.500", "", ""},
        {"HOLGURA", "spread", "1.000.000", "Spread: 1.000.000", "", ""},
        {"HOLGURA", "spread", "1,5", "Spread: 1,5", "", ""},
        {"HOLGURA", "spread", " 12 ", "Spread: 12", "", ""},
        {"HOLGURA", "spread", "-1.5", "Spread: -1,5", "", ""},
        // 1,5 % of 100 shows the least visible part, a tenth (15 % would show 15).
        {"HOLGURA", "iceberg", "1.5", "Visible: 10", "", ""},
        {"HOLGURA", "iceberg", "1,5", "Visible: 10", "", ""},
        {"HOLGURA", "iceberg", " 12 ", "Visible: 12", "", ""},
        {"HOLGURA", "iceberg", "1.5.0", nullptr, "", "Faltan campos por completar"},
        {"BEST", "limit", "1.5", "Límite: $1,5000", "", ""},
        {"BEST", "limit", "1.500", "Límite: $1.500,0000", "", ""},
        {"BEST", "limit", "1.000.000", "Límite: $1.000.000", "", ""},
        {"BEST", "limit", "1,5", "Límite: $1,5000", "", ""},
        {"BEST", "limit", " 12 ", "Límite: $12,00", "", ""},
    };
    // Each row runs twice, typed and then pasted, against the same expected values. The two ways
    // differ for a quantity that does not read: typed, the text stays in the field, and pasted, it
    // never gets in.
    for (const Case& c : cases)
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + " «" + c.text + (pasted ? "» pasted" : "» typed"));
            // The strategy has to be chosen before the fields are filled, because it decides which
            // are enabled: HOLGURA opens price and spread, BEST opens the limit and closes the
            // price. That is also why the price below is written only when it is enabled.
            choose(formChild<QComboBox>(t, "strategOrder"), QString::fromLatin1(c.strategy));
            typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("100"));
            if (formChild<QLineEdit>(t, "priceOrder")->isEnabled())
                typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("6540"));
            // The percentage is emptied for every row, otherwise the iceberg rows would leave
            // theirs in the ticket for the rows that follow.
            typeInto(formChild<QLineEdit>(t, "iceberg"), QString());
            auto* field = formChild<QLineEdit>(t, c.field);
            ASSERT_TRUE(field->isEnabled());
            field->setFocus();
            // The base values above may have raised messages of their own. They are discarded just
            // before the entry under test, because a row without an expected message requires the
            // list to be empty.
            Notifier::INSTANCE().resetForTests();
            takePopups();
            if (pasted) {
                QApplication::clipboard()->setText(QString::fromUtf8(c.text));
                // With the whole text selected the paste replaces the base value instead of being
                // inserted into it.
                field->selectAll();
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else {
                typeInto(field, QString::fromUtf8(c.text));
            }
            // Leaving the field ends the entry.
            formChild<QLineEdit>(t, field == formChild<QLineEdit>(t, "quantity") ? "priceOrder" : "quantity")
                ->setFocus();
            const QStringList said = *c.said ? waitPopups() : takePopups();
            if (*c.said)
                EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.join(u'|').toStdString();
            else
                EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();

            // Requests are compared with the count taken here, not with zero, so a row is judged
            // by what its own click sends.
            const std::size_t before = sentOf<messages::NewOrderRequest>().size();
            Dialogs::takeShown();
            Notifier::INSTANCE().resetForTests();
            // A dialog is expected in two cases: the row has a question, or an unreadable quantity
            // was pasted. In the second the field still holds 100, so the order is valid and is
            // asked about. The queued false cancels it. In the other cases no answer is queued,
            // since none should be used up.
            if (c.question || (pasted && *c.said))
                Dialogs::queueAnswer({false, {}});
            ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
            const auto shown = Dialogs::takeShown();
            const QStringList refused = c.question || (pasted && *c.said) ? takePopups() : waitPopups();
            if (!c.question) {
                // A text that does not read: typed, it stays to be mended and is not sent; pasted,
                // it never entered.
                if (pasted && *c.said) {
                    // The refused paste left the base quantity untouched, and the dialog that
                    // followed was for that order of 100.
                    EXPECT_EQ(field->text(), QStringLiteral("100"));
                } else {
                    EXPECT_TRUE(shown.empty());
                    // The joined messages must equal the reason exactly, so a second pop-up beside
                    // the expected one also fails the row.
                    EXPECT_EQ(refused.join(u'|').toStdString(), c.refusal);
                    // The ticket's quantity shows what it read once left; the others keep the text.
                    const bool readQuantity = std::string(c.field) == "quantity" && !*c.said;
                    EXPECT_EQ(field->text(), readQuantity ? QStringLiteral("1,5") : QString::fromUtf8(c.text));
                }
                EXPECT_EQ(sentOf<messages::NewOrderRequest>().size(), before);
                continue;
            }
            ASSERT_EQ(shown.size(), 1u);
            // The text is cut at line ends and at " - " so that a complete item is compared. A
            // plain search would accept "Visible: 10" inside "Visible: 100".
            const QStringList items = shown[0].message.text.split(QRegularExpression(QStringLiteral("\n| - ")));
            EXPECT_TRUE(items.contains(QString::fromUtf8(c.question))) << shown[0].message.text.toStdString() << "\n";
            EXPECT_EQ(sentOf<messages::NewOrderRequest>().size(), before);
        }
}

// The point the user typed is the user's only until the program writes the quantity: digits
// typed after a book level's "1.000" regroup it ("1.0005" is 10.005), as with no point typed.
TEST_F(Ticket, AQuantityTheProgramWritesEndsTheTypedPoint) {
    auto* t = openLimitOnCopec();
    auto* quantity = formChild<QLineEdit>(t, "quantity");
    // A point at the end of the text is kept, since the user may be about to type decimals. The
    // ticket therefore has to remember that this point was typed, and that memory is what the next
    // step must end.
    typeInto(quantity, QStringLiteral("1."));
    ASSERT_EQ(quantity->text(), QStringLiteral("1."));
    // The quantity is written through the model, as the program does it, not through the field. If
    // the typed point were still remembered, the 5 added below would make "1.0005" a number with
    // four decimals; as it is forgotten, the digits 10005 are grouped again as 10.005.
    t->model().setQuantity(QStringLiteral("1000"));
    ASSERT_EQ(quantity->text(), QStringLiteral("1.000"));
    quantity->end(false);
    QTest::keyClick(quantity, Qt::Key_5);
    EXPECT_EQ(quantity->text(), QStringLiteral("10.005"));
}

// Every figure of the ticket whole, at both screen sizes: "Monto" widens for a long amount
// rather than scroll its first digits away, and the question says the same figures grouped.
TEST_F(Ticket, AmountAndQuestionShowEveryFigureWhole) {
    auto* t = openLimitOnCopec();
    auto* cash = formChild<QLineEdit>(t, "cash");
    const struct {
        QSize screen;
        const char* quantity;
        const char* price;
        const char* amount;
        const char* question;
    } cases[] = {
        {{1366, 768},
         "1000000000",
         "6540",
         "$6.540.000.000.000",
         "1.000.000.000 COPEC a $6.540,0000 , Total: $6.540.000.000.000"},
        {{1920, 1080},
         "1000000000",
         "6540",
         "$6.540.000.000.000",
         "1.000.000.000 COPEC a $6.540,0000 , Total: $6.540.000.000.000"},
        {{1366, 768},
         "100000000",
         "6540,1",
         "$654.010.000.000",
         "100.000.000 COPEC a $6.540,1000 , Total: $654.010.000.000"},
        {{1366, 768}, "100", "1234,5", "$123.450", "100 COPEC a $1.234,5000 , Total: $123.450"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        window->resize(c.screen);
        typeInto(formChild<QLineEdit>(t, "quantity"), QString::fromLatin1(c.quantity));
        typeInto(formChild<QLineEdit>(t, "priceOrder"), QString::fromLatin1(c.price));
        // Leaving the price ends its entry and brings the amount up to date. settleUi() follows so
        // that the layout has taken the new width before positions inside the field are measured.
        formChild<QLineEdit>(t, "quantity")->setFocus();
        settleUi();
        EXPECT_EQ(cash->text(), QString::fromLatin1(c.amount));
        // What the field draws: its first character at its left edge, its last before its right one.
        const int middle = cash->height() / 2;
        // cursorPositionAt() gives the text position drawn at a point. Position 0 near the left
        // edge means that nothing is scrolled out on that side, and the full text length near the
        // right edge means that the last digit ends before it. The text alone would be complete
        // even if the field could not show it.
        EXPECT_EQ(cash->cursorPositionAt(QPoint(2, middle)), 0) << "the first digits are scrolled away";
        EXPECT_EQ(cash->cursorPositionAt(QPoint(cash->width() - 2, middle)), cash->text().size())
            << "the last digits are cut";
        // The field may grow for a long amount but never goes below its usual width, which matters
        // for the short amount in the last row.
        EXPECT_GE(cash->width(), LanzadorController::kCashWidth);

        Dialogs::queueAnswer({false, {}});
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u);
        // Just the first line is compared, the one with quantity, price and total; the destination
        // and the other terms stand on the lines after it.
        EXPECT_EQ(shown[0].message.text.section(u'\n', 0, 0), QString::fromUtf8(c.question));
    }
}

TEST_F(Ticket, StrategyDecidesPriceLimitSpreadAndTimeRows) {
    auto* t = openTicket();
    struct Case {
        const char* strategy;
        bool priceEnabled, limitEnabled, spreadEnabled, timeRows;
        const char* price;
        const char* limit;
        double divider;
    };
    // BEST moves the price of 100 into the limit and empties the price. BASKET_LAST empties the
    // price as well but puts 2 in the limit. VWAP disables the price without emptying it, shows
    // both time rows and moves the window's divider from 0.4 to 0.45 to make room for them.
    for (const Case& c : {Case{"BEST", false, true, false, false, "", "100", 0.4},
                          Case{"BASKET_LAST", false, true, false, false, "", "2", 0.4},
                          Case{"HOLGURA", true, false, true, false, "100", "", 0.4},
                          Case{"VWAP", false, true, false, true, "100", "", 0.45},
                          Case{"NONE_STRATEGY", true, false, false, false, "100", "", 0.4}}) {
        // Every row starts from NONE_STRATEGY with a price of 100 and no limit. Without this the
        // price emptied by BEST would still be empty for the next strategy, and the expected texts
        // would depend on the order of the rows.
        choose(formChild<QComboBox>(t, "strategOrder"), QStringLiteral("NONE_STRATEGY"));
        formChild<QLineEdit>(t, "priceOrder")->setText(QStringLiteral("100"));
        formChild<QLineEdit>(t, "limit")->clear();
        choose(formChild<QComboBox>(t, "strategOrder"), QString::fromLatin1(c.strategy));
        EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->isEnabled(), c.priceEnabled) << c.strategy;
        EXPECT_EQ(formChild<QLineEdit>(t, "limit")->isEnabled(), c.limitEnabled) << c.strategy;
        EXPECT_EQ(formChild<QLineEdit>(t, "spread")->isEnabled(), c.spreadEnabled) << c.strategy;
        EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QString::fromLatin1(c.price)) << c.strategy;
        EXPECT_EQ(formChild<QLineEdit>(t, "limit")->text(), QString::fromLatin1(c.limit)) << c.strategy;
        EXPECT_EQ(!named("vboxTimeEffective")->isHidden(), c.timeRows) << c.strategy;
        EXPECT_EQ(!named("vboxTimeExpire")->isHidden(), c.timeRows) << c.strategy;
        // The divider belongs to the main window, not to the ticket, so a strategy chosen in the
        // ticket also has to reach the window. The row after VWAP checks that it goes back to 0.4.
        EXPECT_DOUBLE_EQ(window->dividerPosition(), c.divider) << c.strategy;
    }
}

TEST_F(Ticket, TypedSymbolSubscribesOnceItNamesAListedInstrumentOrTheEntryEnds) {
    messages::Security copec;
    copec.set_symbol("COPEC");
    copec.set_securityexchange(messages::BCS);
    copec.set_securitytype("CFI");
    Repository::putSecurity(copec);
    // The second instrument is a copy with another symbol and class. Both symbols begin with the
    // same four letters, which gives a text that suggests two instruments and names neither.
    messages::Security other = copec;
    other.set_symbol("COPEVAL");
    other.set_securitytype("CS");
    Repository::putSecurity(other);
    auto* t = openTicket();
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
    // Cleared after the destination is chosen, so the subscriptions counted below come from typing
    // the symbol.
    sent->clear();

    // On the way to COPEC nothing is subscribed; the suggestions follow the text.
    formChild<QLineEdit>(t, "ticket")->setFocus();
    QTest::keyClicks(formChild<QLineEdit>(t, "ticket"), "COPE");
    EXPECT_TRUE(sentOf<messages::Subscribe>().empty());
    ASSERT_TRUE(t->suggestionsPopup()->isVisible());
    EXPECT_EQ(t->suggestionsList()->count(), 2);
    // The fifth letter completes a listed symbol, and that is enough to subscribe without Enter.
    // The count of exactly one shows that the four earlier key presses asked for nothing.
    QTest::keyClicks(formChild<QLineEdit>(t, "ticket"), "C");
    ASSERT_EQ(sentOf<messages::Subscribe>().size(), 1u);
    EXPECT_EQ(sentOf<messages::Subscribe>()[0].symbol(), "COPEC");
    // The class follows the security list.
    QTRY_COMPARE(formChild<QComboBox>(t, "securityType")->currentText(), QStringLiteral("CFI"));

    // A text the market does not list is not asked for, not even when the user ends the entry
    // (it would only come back refused). Lower case is rewritten in upper case (that change
    // offers nothing).
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("zz"));
    EXPECT_EQ(formChild<QLineEdit>(t, "ticket")->text(), QStringLiteral("ZZ"));
    EXPECT_FALSE(t->suggestionsPopup()->isVisible());
    EXPECT_EQ(sentOf<messages::Subscribe>().size(), 1u);
    QTest::keyClick(formChild<QLineEdit>(t, "ticket"), Qt::Key_Return);
    EXPECT_EQ(sentOf<messages::Subscribe>().size(), 1u);
    // Enter ends the entry of a listed one and closes its suggestions.
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("COPE"));
    ASSERT_TRUE(t->suggestionsPopup()->isVisible());
    QTest::keyClick(formChild<QLineEdit>(t, "ticket"), Qt::Key_Return);
    EXPECT_FALSE(t->suggestionsPopup()->isVisible());

    // Picking a suggestion writes it, empties quantity and price and subscribes it.
    formChild<QLineEdit>(t, "quantity")->setText(QStringLiteral("5"));
    // The typed text stands at the end of the symbol, not at its start, so the suggestions have to
    // match inside the symbol as well. One match leaves row 0 as the row to click.
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("VAL"));
    ASSERT_TRUE(t->suggestionsPopup()->isVisible());
    ASSERT_EQ(t->suggestionsList()->count(), 1);
    QListWidget* list = t->suggestionsList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(formChild<QLineEdit>(t, "ticket")->text(), QStringLiteral("COPEVAL"));
    // An emptied quantity shows "0", while an emptied price shows no text. Both are cleared
    // because the old figures were meant for another instrument.
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("0"));
    EXPECT_TRUE(formChild<QLineEdit>(t, "priceOrder")->text().isEmpty());
    EXPECT_FALSE(t->suggestionsPopup()->isVisible());
    EXPECT_EQ(sentOf<messages::Subscribe>().back().symbol(), "COPEVAL");
}

// Spread and limit are read as the price is, "." between thousands and "," before the
// decimals ("1.005" is a thousand and five), a text of one reading as that one ("6.5"): the
// question shows, and the order carries, the number read; a text that reads in no way is refused
// with the price's reason and nothing is asked or sent.
TEST_F(Ticket, SpreadAndLimitAreTypedAndSentInTheHouseConvention) {
    auto* t = openLimitOnCopec();
    sent->clear();
    // `sent` here is the number the order has to carry and hides nothing of the fixture's own
    // `sent`, which is reached without a prefix. As 0 marks a refused row, this table cannot
    // describe an accepted value of zero.
    struct Case {
        const char* strategy;
        const char* field;
        const char* typed;
        double sent;           // 0: refused
        const char* question;  // the item the question shows, or the refusal
    };
    const char* unread = "\"%1\" no se lee: los miles van con punto y los decimales con coma (1.745,5 o 1745,5). "
                         "La orden no se envió.";
    // The digits after a single point decide the reading: three of them group thousands, so
    // "1.005" is 1005, while one digit makes it a decimal point, so "6.5" is 6,5 and "6540.3" is
    // 6540,3. "6.5.1" and "65.40.3" fit neither reading and are refused.
    for (const Case& c : {
             Case{"HOLGURA", "spread", "0,5", 0.5, "Spread: 0,5"},
             Case{"HOLGURA", "spread", "6.540,3", 6540.3, "Spread: 6.540,3"},
             Case{"HOLGURA", "spread", "1.005", 1005, "Spread: 1.005"},
             Case{"HOLGURA", "spread", "6.5", 6.5, "Spread: 6,5"},
             Case{"HOLGURA", "spread", "6.5.1", 0, "El spread "},
             Case{"BEST", "limit", "6.540,3", 6540.3, "Límite: $6.540,3000"},
             Case{"BEST", "limit", "0,5", 0.5, "Límite: $0,5000"},
             Case{"BEST", "limit", "6540.3", 6540.3, "Límite: $6.540,3000"},
             Case{"BEST", "limit", "65.40.3", 0, "El límite "},
         }) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        choose(formChild<QComboBox>(t, "strategOrder"), QString::fromLatin1(c.strategy));
        typeInto(formChild<QLineEdit>(t, "quantity"), QStringLiteral("100"));
        if (formChild<QLineEdit>(t, "priceOrder")->isEnabled())
            typeInto(formChild<QLineEdit>(t, "priceOrder"), QStringLiteral("6540"));
        auto* field = formChild<QLineEdit>(t, c.field);
        ASSERT_TRUE(field->isEnabled());
        typeInto(field, QString::fromUtf8(c.typed));
        formChild<QLineEdit>(t, "quantity")->setFocus();
        // Spread and limit keep the text as typed after the focus leaves, unlike price and
        // quantity. The converted number is visible in the question and in the order, which is
        // where the checks below look for it.
        EXPECT_EQ(field->text().toStdString(), c.typed);

        const std::size_t before = sentOf<messages::NewOrderRequest>().size();
        takePopups();
        Dialogs::takeShown();
        // The answer is true this time, so the order really goes out and its numbers can be read.
        // For a refused row nothing is queued, because no dialog may appear.
        if (c.sent != 0)
            Dialogs::queueAnswer({true, {}});
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
        const auto shown = Dialogs::takeShown();
        if (c.sent == 0) {
            // The message begins with the field's own words from the row and goes on with the
            // shared reason, in which %1 is replaced by the text typed.
            const QString reason = QString::fromUtf8(c.question) + QString::fromUtf8(unread).arg(c.typed);
            EXPECT_TRUE(waitPopups().contains(reason)) << reason.toStdString();
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(sentOf<messages::NewOrderRequest>().size(), before);
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << takePopups().join(u'|').toStdString();
        const QStringList items = shown[0].message.text.split(QRegularExpression(QStringLiteral("\n| - ")));
        EXPECT_TRUE(items.contains(QString::fromUtf8(c.question))) << shown[0].message.text.toStdString();
        ASSERT_EQ(sentOf<messages::NewOrderRequest>().size(), before + 1);
        // The newest request is the one from this row, as the count has just been checked to have
        // grown by one. The field's name then picks which of the two numbers of the order to
        // compare.
        const messages::Order order = sentOf<messages::NewOrderRequest>().back().order();
        EXPECT_DOUBLE_EQ(std::string(c.field) == "spread" ? order.spread() : order.limit(), c.sent);
    }
}

TEST_F(Ticket, EnviarConfirmsAndSendsOneOrderOrRefusesWithItsMessage) {
    auto* t = openLimitOnCopec();
    sent->clear();

    // Three forms that must be stopped before the question: an empty quantity counts as a field
    // not filled in, whereas "0" is a number and gets its own message. The third has a valid
    // quantity, so that the price is what stops it.
    struct Case {
        const char* what;
        const char* quantity;
        const char* price;
        const char* message;
    };
    for (const Case& c :
         {Case{"no quantity", "", "10", "Faltan campos por completar"},
          Case{"zero quantity", "0", "10", "La cantidad debe ser mayor que cero"},
          Case{"zero price", "10", "0", "El precio debe ser mayor que cero para una orden no de mercado."}}) {
        Notifier::INSTANCE().resetForTests();
        formChild<QLineEdit>(t, "quantity")->setText(QString::fromLatin1(c.quantity));
        if (!*c.quantity)
            formChild<QLineEdit>(t, "quantity")->clear();
        formChild<QLineEdit>(t, "priceOrder")->setText(QString::fromLatin1(c.price));
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
        // Equality with a list of one means the ticket gives one reason per attempt and no second
        // message beside it.
        EXPECT_EQ(waitPopups(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(Dialogs::takeShown().empty()) << c.what;
    }
    EXPECT_TRUE(sentOf<messages::NewOrderRequest>().empty());

    // A valid form: the confirmation, then one request; Cancel sends nothing.
    formChild<QLineEdit>(t, "quantity")->setText(QStringLiteral("1000"));
    formChild<QLineEdit>(t, "priceOrder")->setText(QStringLiteral("1234,5"));
    // The first attempt is cancelled and must send nothing. For the second click no answer is
    // queued, and the dialog then counts as accepted, as the one request that follows shows.
    Dialogs::queueAnswer({false, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
    EXPECT_EQ(shown[0].message.header, QString::fromUtf8("¿Desea enviar la nueva orden de Compra ?"));
    // The whole text is compared, so a change to its wording, order or line breaks has to be made
    // here too. The total is 1000 x 1234,5 = $1.234.500, and the account and terms are those
    // openLimitOnCopec() left in the ticket.
    EXPECT_EQ(shown[0].message.text.toStdString(),
              "1.000 COPEC a $1.234,5000 , Total: $1.234.500\nDestino: XSGO - Moneda: CLP - Cuenta: 10/0\n"
              "Liquidación: CASH - Tipo: LIMIT");
    EXPECT_EQ(shown[0].message.textColor, QStringLiteral("green"));
    EXPECT_EQ(shown[0].message.styleClass, QStringLiteral("alert-dialog"));
    EXPECT_TRUE(sentOf<messages::NewOrderRequest>().empty());
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    ASSERT_EQ(sentOf<messages::NewOrderRequest>().size(), 1u);
    const messages::Order order = sentOf<messages::NewOrderRequest>()[0].order();
    EXPECT_EQ(order.account(), "10/0");
    EXPECT_EQ(order.orderqty(), 1000);
    EXPECT_EQ(order.price(), 1234.5);

    // "Pre-Digitadas" stores the same form as a pre-typed order, without asking.
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "addpreselect")));
    // The dialog from the second send was not taken above, so it is still in the list. A count of
    // 1 therefore means that "Pre-Digitadas" has added none.
    EXPECT_TRUE(Dialogs::takeShown().size() == 1u);  // the previous send's confirmation only
    ASSERT_EQ(sentOf<messages::PreselectRequest>().size(), 1u);
    const auto preselect = sentOf<messages::PreselectRequest>()[0];
    EXPECT_EQ(preselect.statuspreselect(), messages::ADD_PRESELECT);
    EXPECT_EQ(preselect.username(), "ana");
    EXPECT_EQ(preselect.orders().symbol(), "COPEC");

    // An account copied in from an order that is not one of the user's is never sent.
    Notifier::INSTANCE().resetForTests();
    // A copy of the order just sent, with one change: an account that is not in the user's list.
    // The rest of the form is thus valid, and the account alone has to hold the order back.
    messages::Order foreign = order;
    foreign.set_account("CTA999");
    t->presele(foreign);
    // Neither offered nor selected: the ticket waits for the user's own account.
    EXPECT_FALSE(items(formChild<QComboBox>(t, "acAccount")).contains(QStringLiteral("CTA999")));
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentIndex(), -1);
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "routeOrder")));
    EXPECT_EQ(waitPopups().size(), 1);
    // Still the one request from the earlier send.
    EXPECT_EQ(sentOf<messages::NewOrderRequest>().size(), 1u);
}

TEST_F(Ticket, PasteOrderSendsThePastedOrdersAfterOneConfirmation) {
    auto* t = openTicket();
    // The ticket is given a symbol and a side that differ from the first pasted order, so that the
    // checks at the end can tell whether the paste wrote into it.
    formChild<QLineEdit>(t, "ticket")->setText(QStringLiteral("CHILE"));
    choose(formChild<QComboBox>(t, "sideOrder"), QStringLiteral("Venta"));
    sent->clear();
    // The source is set on the class, not on this ticket, so it stays in place after the test
    // unless it is put back; the last line does so with nullptr. Each order is one line with its
    // columns separated by tabs, and empty columns keep their place.
    OrdersHelper::setClipboardSource([] {
        return std::optional<QString>(QStringLiteral("BUY\tLTM\tXSGO\t14\tCTA2\t\t\t\tNQ\t1500\t\t031\tT2\tCS\r\n"
                                                     "SELL\tSQM-B\tXSGO\t41250\t9/0\t\t\t\tNQ\t10\t\t031\tT2\tCS\r\n"));
    });
    // As with "Enviar", the first click is cancelled to check that nothing leaves, and the second
    // is accepted. One question covers both orders.
    Dialogs::queueAnswer({false, {}});
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "paste")));
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.title, QString::fromUtf8("Confirmación"));
    EXPECT_EQ(shown[0].message.header, QStringLiteral("Desea confirmar ingresar la Orden de compra ?"));
    // Each order as it was read, so a misread quantity or price shows before anything goes, with
    // the terms the user's routing for XSGO (MARKET, by 032) would not have given.
    EXPECT_EQ(shown[0].message.text.toStdString(), "¿Estás seguro de que quieres enviar 2 órdenes con estrategia?\n"
                                                   "Cuentas: CTA2, 9/0\n"
                                                   "Monto total: $433.500\n"
                                                   "1. Compra 14 LTM a $1.500,0000 - Cuenta: CTA2 - Destino: XSGO - "
                                                   "Liquidación: T2 - Tipo: LIMIT - Cod. Operador: 031\n"
                                                   "2. Venta 41.250 SQM-B a $10,00 - Cuenta: 9/0 - Destino: XSGO - "
                                                   "Liquidación: T2 - Tipo: LIMIT - Cod. Operador: 031");
    EXPECT_TRUE(sentOf<messages::NewOrderRequest>().empty());

    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "paste")));
    const auto requests = sentOf<messages::NewOrderRequest>();
    // Two requests from one confirmation, in the order of the pasted lines. The accounts come from
    // each line, not from the ticket.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].order().symbol(), "LTM");
    EXPECT_EQ(requests[1].order().symbol(), "SQM-B");
    EXPECT_EQ(requests[1].order().account(), "9/0");
    // The ticket's own fields are neither read nor changed.
    EXPECT_EQ(formChild<QLineEdit>(t, "ticket")->text(), QStringLiteral("CHILE"));
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Venta"));
    OrdersHelper::setClipboardSource(nullptr);
}

// A paste meets the ticket's own limits: a line the ticket would refuse is refused, with its
// line, and nothing goes out.
TEST_F(Ticket, APasteOverTheLimitIsRefusedAsTheTicketRefusesIt) {
    auto* t = openTicket();
    sent->clear();
    OrdersHelper::setClipboardSource([] {
        return std::optional<QString>(
            QStringLiteral("BUY\tLTM\tXSGO\t2000000000\tCTA2\t\t\t\tNQ\t1500\t\t031\tT2\tCS\r\n"));
    });
    Dialogs::takeShown();
    takePopups();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "paste")));
    // The check comes before the question: the user must not be asked to confirm an order that
    // would be refused afterwards.
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "asked to confirm what cannot go";
    EXPECT_TRUE(
        waitPopups().contains(QString::fromUtf8("Línea 1: Cantidad inválida: supera el máximo de 1.000.000.000")));
    EXPECT_TRUE(sentOf<messages::NewOrderRequest>().empty());
    OrdersHelper::setClipboardSource(nullptr);
}

TEST_F(Ticket, AWatchListRowFillsALimitBuyAtItsOffer) {
    messages::Security listed;
    listed.set_symbol("SQM-B");
    listed.set_securityexchange(messages::BCS);
    listed.set_securitytype("CS");
    Repository::putSecurity(listed);
    auto* t = openTicket();
    // The user's own choices that the row must not replace by the XSGO default routing.
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("IB_SMART"));
    choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("9/0"));
    choose(formChild<QComboBox>(t, "sideOrder"), QStringLiteral("Venta"));
    // A leftover spread and a side of "Venta" are set on purpose. The row makes a plain limit buy,
    // so both have to be gone after the click.
    formChild<QLineEdit>(t, "spread")->setText(QStringLiteral("3"));
    auto row = statistic("SQM-B");
    // The offer supplies quantity and price, and the settlement is CASH, which is not the ticket's
    // own default of T2. The amount expected at the end is 1500 x 41250,5 = $61.875.750.
    row.set_askqty(1500);
    row.set_askpx(41250.5);
    row.set_settltype(messages::CASH);
    messages::Portfolio list;
    list.set_id("1");
    list.set_nameportfolio("A");
    *list.add_asset()->mutable_statistic() = row;
    window->addDatosDeMercado(snapshot({list}));
    drain();
    auto* g = grid(QStringLiteral("A"));
    ASSERT_NE(g, nullptr);
    // The list's tab is brought to the front before the row is clicked, since the click is aimed
    // at the grid as drawn.
    clickTab(window->findTabByText(QStringLiteral("A")));
    clickRow(g, 0);

    EXPECT_EQ(formChild<QLineEdit>(t, "ticket")->text(), QStringLiteral("SQM-B"));
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Compra"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("1.500"));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("41.250,5"));
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("LIMIT"));
    EXPECT_EQ(formChild<QComboBox>(t, "securityType")->currentText(), QStringLiteral("CS"));
    EXPECT_EQ(formChild<QComboBox>(t, "brokerOrder")->currentText(), QStringLiteral("NQ"));
    EXPECT_EQ(formChild<QComboBox>(t, "settltypeOrder")->currentText(), QStringLiteral("CASH"));
    // The row changes the destination to XSGO, which would normally apply that destination's
    // routing entry with MARKET and account 10/0. The LIMIT above and the 9/0 below show that the
    // row's terms and the user's account win over it.
    EXPECT_EQ(formChild<QComboBox>(t, "secExchOrder")->currentText(), QStringLiteral("XSGO"));
    EXPECT_EQ(formChild<QComboBox>(t, "strategOrder")->currentText(), QStringLiteral("NONE_STRATEGY"));
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("CLP"));
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("9/0"));  // not the entry's 10/0
    EXPECT_TRUE(formChild<QLineEdit>(t, "spread")->text().isEmpty());
    EXPECT_FALSE(formChild<QLineEdit>(t, "spread")->isEnabled());
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("$61.875.750"));
    // The window has to follow the book of the newest subscription. If it kept an older id, the
    // book on screen would belong to another instrument than the ticket.
    EXPECT_EQ(window->subscribeBook(), sentOf<messages::Subscribe>().back().id());
}

TEST_F(Ticket, APreTypedOrderAndASelectedOrderKeepTheirOwnAccountAndTerms) {
    // The chosen order's market lists its instrument, so its book is asked for.
    messages::Security listed;
    listed.set_symbol("SQM-B");
    listed.set_securityexchange(messages::BCS);
    listed.set_securitytype("CS");
    Repository::putSecurity(listed);
    auto* t = openTicket();
    new RoutingController(window.get());
    // The terms are picked to differ from the XSGO routing entry: CTA2 against 10/0, LIMIT against
    // MARKET, T2 against CASH, operator 031 against 032. If the entry were applied after the
    // order's own values, the checks below would see it.
    messages::Order order;
    order.set_symbol("CHILE");
    order.set_side(messages::SELL);
    order.set_orderqty(1500);
    order.set_price(1234.5);
    order.set_ordtype(messages::LIMIT);
    order.set_securitytype(messages::CS);
    order.set_broker(messages::NQ);
    order.set_handlinst(messages::PRIVATE_ORDER);
    order.set_account("CTA2");
    order.set_settltype(messages::T2);
    order.set_securityexchange(messages::XSGO);
    order.set_codeoperator("031");
    order.set_icebergpercentage("20");

    // The user picks it in the pre-typed orders.
    window->preselectOrdersController()->setPreselect({order});
    auto* pane = named<QTabWidget>("tabPaneTradeGeneral");
    // The pre-typed orders sit on a tab of their own, which is opened by a click on the tab bar,
    // as the user would. The table has to be on screen before a row's rectangle can be clicked.
    QTest::mouseClick(pane->tabBar(), Qt::LeftButton, {},
                      pane->tabBar()->tabRect(pane->indexOf(named("tabPreDigitadas"))).center());
    QTableView* preTyped = window->preselectOrdersController()->tableExecutionReports();
    // visualRect() is in the coordinates of the viewport, so the click goes to the viewport and
    // not to the table, whose headers would shift the point.
    QTest::mouseClick(preTyped->viewport(), Qt::LeftButton, {},
                      preTyped->visualRect(preTyped->model()->index(0, 0)).center());
    EXPECT_EQ(formChild<QLineEdit>(t, "ticket")->text(), QStringLiteral("CHILE"));
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Venta"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("1.500"));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("1.234,5000"));
    // Of the order's own price, in the currency the ticket shows (a pre-typed order leaves it).
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("USD"));
    // 1500 x 1234,5 = 1.851.750, written in dollars because the ticket is still on USD from the
    // user's default routing.
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("US$1.851.750,00"));
    EXPECT_EQ(formChild<QLineEdit>(t, "iceberg")->text(), QStringLiteral("20"));
    EXPECT_EQ(formChild<QComboBox>(t, "secExchOrder")->currentText(), QStringLiteral("XSGO"));
    // The XSGO default routing (10/0, MARKET, CASH) does not replace the order's terms.
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("CTA2"));
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("LIMIT"));
    EXPECT_EQ(formChild<QComboBox>(t, "settltypeOrder")->currentText(), QStringLiteral("T2"));

    // An order chosen in the blotter: the same convention, its amount, CLP for no currency.
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("IB_SMART"));
    order.set_symbol("SQM-B");
    order.set_side(messages::BUY);
    order.set_orderqty(1000);
    // The percentage is emptied because the ticket still shows 20 from the pre-typed order; an
    // order without one has to clear the field, not leave it as it was.
    order.set_icebergpercentage("");
    order.set_strategyorder(messages::HOLGURA);
    t->setValues(order);
    EXPECT_EQ(formChild<QLineEdit>(t, "ticket")->text(), QStringLiteral("SQM-B"));
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Compra"));
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("1.000"));
    EXPECT_EQ(formChild<QLineEdit>(t, "priceOrder")->text(), QStringLiteral("1.234,5000"));
    EXPECT_EQ(formChild<QLineEdit>(t, "cash")->text(), QStringLiteral("$1.234.500"));
    EXPECT_TRUE(formChild<QLineEdit>(t, "iceberg")->text().isEmpty());
    EXPECT_EQ(formChild<QComboBox>(t, "currency")->currentText(), QStringLiteral("CLP"));
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("CTA2"));
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("LIMIT"));
    EXPECT_EQ(formChild<QComboBox>(t, "strategOrder")->currentText(), QStringLiteral("HOLGURA"));
    EXPECT_EQ(formChild<QComboBox>(t, "cOperador")->currentText(), QStringLiteral("031"));
    // Ticket and window each keep a note of the chosen order, and both are checked here and after
    // the symbol changes, since they must agree.
    ASSERT_TRUE(t->orderSelected());
    ASSERT_TRUE(window->orderSelected());
    ASSERT_FALSE(sentOf<messages::Subscribe>().empty());
    EXPECT_EQ(window->subscribeBook(), sentOf<messages::Subscribe>().back().id());
    EXPECT_EQ(sentOf<messages::Subscribe>().back().symbol(), "SQM-B");

    // The same symbol in another case keeps the order; another symbol lets it go.
    formChild<QLineEdit>(t, "ticket")->setText(QStringLiteral("sqm-b "));
    EXPECT_EQ(formChild<QLineEdit>(t, "ticket")->text(), QStringLiteral("SQM-B"));
    EXPECT_TRUE(t->orderSelected());
    // Another symbol means the ticket no longer describes the chosen order, so ticket and window
    // both drop it.
    typeInto(formChild<QLineEdit>(t, "ticket"), QStringLiteral("CHILE"));
    EXPECT_FALSE(t->orderSelected());
    EXPECT_FALSE(window->orderSelected());
}

// The window that holds the ticket follows the settlement type the user chooses; one the
// program selects is not said.
TEST_F(Ticket, OnlyTheUsersSettlementChoiceIsSaid) {
    auto* t = openTicket();
    QSignalSpy said(t, &LanzadorController::settlTypeChosen);
    // Two ways for the program to change the settlement: selecting a type, and replacing the list
    // together with its selection. Neither may emit the signal, or a window that reacts to it
    // would take its own write for the user's choice.
    t->selectSettlType(messages::CASH);
    t->setSettlTypeChoices(LanzadorController::defaultSettlTypes(), messages::T2);
    EXPECT_EQ(said.count(), 0);
    auto* combo = formChild<QComboBox>(t, "settltypeOrder");
    // The key press acts as the user. The combo stands on T2 after the call above, and the next
    // item in the default order CASH, NEXT_DAY, T2, T5 is T5. One press has to give exactly one
    // signal.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(said.count(), 1);
    EXPECT_EQ(t->selectedSettlType(), messages::T5);
}

TEST_F(Ticket, LimpiarRestoresTheDefaults) {
    auto* t = openTicket();
    // The fields are moved away from what "Limpiar" should leave, so that an expected value cannot
    // be there merely because nothing touched it. The destination goes away from XSGO first, so
    // that coming back to it counts as a change.
    choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("IB_SMART"));
    choose(formChild<QComboBox>(t, "strategOrder"), QStringLiteral("OCO"));
    choose(formChild<QComboBox>(t, "sideOrder"), QStringLiteral("Venta"));
    choose(formChild<QComboBox>(t, "acAccount"), QStringLiteral("CTA2"));
    formChild<QLineEdit>(t, "ticket")->setText(QStringLiteral("ABC"));
    formChild<QLineEdit>(t, "quantity")->setText(QStringLiteral("5"));
    formChild<QLineEdit>(t, "iceberg")->setText(QStringLiteral("10"));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(t, "clean")));
    EXPECT_TRUE(formChild<QLineEdit>(t, "ticket")->text().isEmpty());
    EXPECT_TRUE(formChild<QLineEdit>(t, "iceberg")->text().isEmpty());
    EXPECT_EQ(formChild<QLineEdit>(t, "quantity")->text(), QStringLiteral("0"));
    EXPECT_TRUE(formChild<QLineEdit>(t, "priceOrder")->text().isEmpty());
    EXPECT_EQ(formChild<QComboBox>(t, "sideOrder")->currentText(), QStringLiteral("Compra"));
    EXPECT_EQ(formChild<QComboBox>(t, "securityType")->currentText(), QStringLiteral("CS"));
    EXPECT_EQ(formChild<QComboBox>(t, "tifOrder")->currentText(), QStringLiteral("DAY"));
    EXPECT_EQ(formChild<QComboBox>(t, "handInstOrder")->currentText(), QStringLiteral("PRIVATE_ORDER"));
    EXPECT_EQ(formChild<QComboBox>(t, "settltypeOrder")->currentText(), QStringLiteral("T2"));
    EXPECT_EQ(formChild<QComboBox>(t, "strategOrder")->currentText(), QStringLiteral("OCO"));
    // The XSGO entry names 032 and CASH, but the ticket ends with 031 and T2. The defaults are
    // therefore restored after the entry has been applied; in the opposite order the entry's
    // values would remain. The order type is the exception and stays on MARKET.
    EXPECT_EQ(formChild<QComboBox>(t, "cOperador")->currentText(), QStringLiteral("031"));
    // XSGO chosen again applies its entry (MARKET), after which the first account is chosen.
    EXPECT_EQ(formChild<QComboBox>(t, "secExchOrder")->currentText(), QStringLiteral("XSGO"));
    EXPECT_EQ(formChild<QComboBox>(t, "typeOrder")->currentText(), QStringLiteral("MARKET"));
    EXPECT_EQ(formChild<QComboBox>(t, "acAccount")->currentText(), QStringLiteral("CTA2"));
}

}  // namespace

namespace {

// A ticket of its own (not the main window's) gets its lists from the user's record with their
// defaults, and ends on HOLGURA; one set to skip the confirmation sends at once.
TEST_F(Ticket, ATicketOfItsOwnTakesTheUsersListsAndCanSkipTheConfirmation) {
    // The main window and its ticket come first, and the second ticket is created beside them. The
    // returned ticket is not needed here, as the checks are all on `own`.
    openTicket();
    LanzadorController own;
    own.show();
    // The window has to be on screen before its button can be clicked further down, and showing a
    // window may take a few turns of the event loop.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    const auto record = userRecord();
    // This form of setValues() takes the user's record, unlike the one used earlier with an order.
    // It fills the lists and picks a default from each; the currency list then has CLP and USD in
    // place of the twelve of the main window's ticket.
    own.setValues(record);
    EXPECT_EQ(items(formChild<QComboBox>(&own, "strategOrder")),
              (QStringList{"OCO", "BEST", "VWAP", "BASKET_LAST", "HOLGURA", "NONE_STRATEGY"}));
    EXPECT_EQ(items(formChild<QComboBox>(&own, "brokerOrder")), (QStringList{"NQ", "IBKR", "NQ"}));
    EXPECT_EQ(formChild<QComboBox>(&own, "brokerOrder")->currentText(), QStringLiteral("NQ"));
    EXPECT_EQ(items(formChild<QComboBox>(&own, "currency")), (QStringList{"CLP", "USD"}));
    EXPECT_EQ(formChild<QComboBox>(&own, "currency")->currentText(), QStringLiteral("CLP"));
    EXPECT_EQ(formChild<QComboBox>(&own, "secExchOrder")->currentText(), QStringLiteral("XSGO"));
    EXPECT_EQ(formChild<QComboBox>(&own, "cOperador")->currentText(), QStringLiteral("031"));
    EXPECT_EQ(items(formChild<QComboBox>(&own, "acAccount")), (QStringList{"CTA2", "9/0", "10/0"}));
    EXPECT_EQ(formChild<QComboBox>(&own, "acAccount")->currentText(), QStringLiteral("CTA2"));
    EXPECT_TRUE(own.deaultoForm().empty());  // only the main ticket follows the default routing
    // The strategy is polled because HOLGURA may be selected after setValues() has returned. The
    // two checks that follow depend on it: spread open and limit closed belong to that strategy.
    QTRY_COMPARE(formChild<QComboBox>(&own, "strategOrder")->currentText(), QStringLiteral("HOLGURA"));
    EXPECT_TRUE(formChild<QLineEdit>(&own, "spread")->isEnabled());
    EXPECT_FALSE(formChild<QLineEdit>(&own, "limit")->isEnabled());

    // Who may skip it is configuration, matched exactly.
    Repository::properties.setProperty(BookOwnerRules::kHighlightUsersKey, "luis, ana");
    EXPECT_TRUE(LanzadorController::skipsConfirmation(QStringLiteral("ana")));
    EXPECT_FALSE(LanzadorController::skipsConfirmation(QStringLiteral("an")));
    EXPECT_FALSE(LanzadorController::skipsConfirmation(QStringLiteral("ANA")));
    // The ticket does not look up the setting by itself here: the caller works out the answer for
    // a user name and hands it over. It has to be set before "Enviar" is pressed.
    own.setSkipConfirmationAlert(LanzadorController::skipsConfirmation(QStringLiteral("ana")));
    formChild<QLineEdit>(&own, "ticket")->setText(QStringLiteral("COPEC"));
    formChild<QLineEdit>(&own, "quantity")->setText(QStringLiteral("10"));
    formChild<QLineEdit>(&own, "priceOrder")->setText(QStringLiteral("6540"));
    // Chosen last, after the price is written, so that the order goes out as a plain limit order
    // and not with the HOLGURA the ticket started on.
    choose(formChild<QComboBox>(&own, "strategOrder"), QStringLiteral("NONE_STRATEGY"));
    sent->clear();
    Dialogs::takeShown();
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(&own, "routeOrder")));
    // No dialog and exactly one request: skipping the confirmation must not send twice, and the
    // order carries the account chosen by default.
    EXPECT_TRUE(Dialogs::takeShown().empty());
    ASSERT_EQ(sentOf<messages::NewOrderRequest>().size(), 1u);
    EXPECT_EQ(sentOf<messages::NewOrderRequest>()[0].order().account(), "CTA2");
}

}  // namespace
