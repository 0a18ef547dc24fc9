/*
 * Exercises the Dialogs boxes in two ways: recorded, where calls take their answers from a queue
 * and no box opens, and real, where a timer set before the blocking call acts on the open box from
 * inside its event loop. The later tests lay out real boxes and measure their text, buttons and
 * colours against the screen and the style in use. Recording, the count of open boxes and the day
 * mode are state shared by the whole program, so each test that changes them puts them back or
 * waits until they settle.
 */
#include "blotter/controller/widgets/Dialogs.h"
#include "Readability.h"
#include "blotter/Repository.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/widgets/Questions.h"
#include "blotter/order/Confirmations.h"
#include "support/MouseReach.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

// Recording is a program-wide switch. Turning it off in TearDown matters for the DialogsModal
// tests, which need real boxes to open.
struct Recording : ::testing::Test {
    void SetUp() override { Dialogs::startRecording(); }
    void TearDown() override { Dialogs::stopRecording(); }
};

TEST_F(Recording, CallsTakeQueuedAnswersInOrderThenTheAcceptedDefault) {
    // The refusal goes to confirm() and the text to askText(), in the order queued. By the last
    // confirm() the queue is empty, so it answers yes by default.
    Dialogs::queueAnswer({false, {}});
    Dialogs::queueAnswer({true, QStringLiteral("Acciones")});
    EXPECT_FALSE(Dialogs::confirm(nullptr, {QMessageBox::Question, "Confirmar", "", "¿Enviar?"}));
    EXPECT_EQ(Dialogs::askText(nullptr, {QMessageBox::NoIcon, "Nuevo Portafolio", "", ""}, "Nombre"),
              std::optional<QString>("Acciones"));
    Dialogs::alert(nullptr, {QMessageBox::Critical, "Error", "Cabecera", "detalle"});
    EXPECT_TRUE(Dialogs::confirm(nullptr, {}));

    const auto shown = Dialogs::takeShown();
    // Fatal, because the lines below index four entries.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
    EXPECT_EQ(shown[1].kind, Dialogs::Kind::Text);
    EXPECT_EQ(shown[1].label, "Nombre");
    EXPECT_EQ(shown[2].kind, Dialogs::Kind::Alert);
    EXPECT_EQ(shown[2].message.header, "Cabecera");
    EXPECT_EQ(shown[2].message.icon, QMessageBox::Critical);
    // takeShown() empties the record as it hands it out.
    EXPECT_TRUE(Dialogs::takeShown().empty());
}

// Without recording the real modal opens; a zero-delay timer answers it as a user would.
template <typename Act>
void answerActiveModal(Act act) {
    // Must be called before the dialog: the call blocks, and the timer fires in the box's own
    // event loop. act is copied into the timer, but what it captures by reference has to live
    // until the dialog returns.
    QTimer::singleShot(0, [act] {
        auto* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

TEST(DialogsModal, ConfirmIsFalseWhenTheUserCancelsAndTextIsPlain) {
    QString shownText;
    // Starts as AutoText, so PlainText below can come only from the box. Under AutoText the tags
    // in the message would be taken for markup and vanish from the display.
    Qt::TextFormat format = Qt::AutoText;
    answerActiveModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        format = box->textFormat();
        // Buttons are found by the text the user reads, so a change of label fails here too.
        for (auto* b : box->findChildren<QPushButton*>())
            if (b->text() == "Cancelar")
                b->click();
    });
    EXPECT_FALSE(Dialogs::confirm(nullptr, {QMessageBox::Question, "t", "", "<b>no html</b>"}));
    EXPECT_EQ(shownText, "<b>no html</b>");
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(DialogsModal, AskTextReturnsWhatWasTyped) {
    answerActiveModal([](QWidget* modal) {
        auto* field = modal->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setText("Chile");
        for (auto* b : modal->findChildren<QPushButton*>())
            if (b->text() == "Aceptar")
                b->click();
    });
    EXPECT_EQ(Dialogs::askText(nullptr, {QMessageBox::NoIcon, "Nuevo", "", ""}, "Nombre"),
              std::optional<QString>("Chile"));
}

TEST(DialogsModal, AnAlertTakesTheLookItAsksFor) {
    initBlotterResources();
    QString sheet, cls;
    QStringList buttons;
    bool frameless = false;
    // The look is read while the box is open and copied out, because the checks run after alert()
    // has returned.
    answerActiveModal([&](QWidget* modal) {
        sheet = modal->styleSheet();
        cls = modal->property("class").toString();
        frameless = modal->windowFlags().testFlag(Qt::FramelessWindowHint);
        for (auto* b : modal->findChildren<QPushButton*>())
            buttons << b->text();
        // This click is what lets the blocking alert() return.
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    Dialogs::Message m{QMessageBox::Information, "Cierre", "", "El programa se cerrará"};
    // Each of the three settings shows in its own place: a style sheet on the box, its "class"
    // property, and the frameless window flag.
    m.styled = true;
    m.styleClass = "your-dialog-class";
    m.frameless = true;
    Dialogs::alert(nullptr, m);
    EXPECT_FALSE(sheet.isEmpty());
    EXPECT_EQ(cls, "your-dialog-class");
    EXPECT_TRUE(frameless);
    EXPECT_EQ(buttons, QStringList{"Aceptar"});  // the OK button, in Spanish
}

TEST(DialogsModal, AButtonOnlyAlertIgnoresEscapeAndCloseRequests) {
    bool visibleAfterEscape = false, visibleAfterClose = false;
    answerActiveModal([&](QWidget* modal) {
        // A message box with a single button normally takes Escape as that button, so staying open
        // is the work of onlyByButton. Visibility is noted right after each attempt, before the
        // click that ends the box.
        QTest::keyClick(modal, Qt::Key_Escape);
        visibleAfterEscape = modal->isVisible();
        modal->close();
        visibleAfterClose = modal->isVisible();
        EXPECT_EQ(qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->text(), "Aceptar");
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    Dialogs::Message m{QMessageBox::Information, "Aviso", "", "La aplicación se va a cerrar."};
    m.onlyByButton = true;
    Dialogs::alert(nullptr, m);
    EXPECT_TRUE(visibleAfterEscape);
    EXPECT_TRUE(visibleAfterClose);
}

TEST(DialogsModal, ConfirmIsTrueOnlyWhenTheUserAccepts) {
    for (const auto& [button, accepted] : {std::pair{"Aceptar", true}, std::pair{"Cancelar", false}}) {
        // The named capture makes a QString that the timer owns; a C++17 lambda cannot capture the
        // structured binding itself.
        answerActiveModal([button = QString::fromLatin1(button)](QWidget* modal) {
            for (auto* b : modal->findChildren<QPushButton*>())
                if (b->text() == button)
                    b->click();
        });
        EXPECT_EQ(Dialogs::confirm(nullptr, {QMessageBox::Question, "t", "¿Enviar?", "detalle"}), accepted) << button;
    }
}

// Whatever takes a window down while a box is open over it: the box is declined first, the
// teardown runs once the code that asked has its answer, and nothing is deleted twice. Each kind
// of box, with the teardown through afterOpenClose and with the window simply deleted under it.
TEST(DialogsModal, ABoxOpenWhenItsWindowGoesIsDeclinedAndTheProgramGoesOn) {
    // Teardown asks for the window's end through afterOpenClose(); Deleted destroys it outright,
    // while the dialog call is still on the stack.
    enum class Road { Teardown, Deleted };
    enum class Box { Confirm, Text, Alert, Nested };
    for (const Road road : {Road::Teardown, Road::Deleted})
        for (const Box kind : {Box::Confirm, Box::Text, Box::Alert, Box::Nested}) {
            SCOPED_TRACE(testing::Message() << "road " << int(road) << " box " << int(kind));
            auto* window = new QWidget;
            window->show();
            // Turns null when the window is destroyed, by whichever road, so a later delete
            // through it does nothing.
            QPointer<QWidget> guard(window);
            bool tornDown = false, tornDownBeforeAnswer = false, gone = false;
            answerActiveModal([&, road, kind](QWidget*) {
                // A second box over the first, as the refusal's own message comes over a question.
                if (kind == Box::Nested)
                    QTimer::singleShot(0, [&, road] {
                        // Runs inside the loop of the second box, so both are open and counted.
                        EXPECT_EQ(Dialogs::openCount(), 2);
                        if (road == Road::Deleted) {
                            delete guard.data();
                            return;
                        }
                        // Nobody clicks here: asking for the teardown is what declines the open
                        // boxes, and the callback waits until the calls that opened them have
                        // returned.
                        Dialogs::afterOpenClose(nullptr, [&] {
                            tornDown = true;
                            delete guard.data();
                        });
                    });
                if (kind == Box::Nested) {
                    // Blocks inside the first box's timer, which is why the timer for the second
                    // box was set before it.
                    Dialogs::alert(guard, {QMessageBox::Warning, "Sesión", "", "rechazada"});
                    return;
                }
                if (road == Road::Deleted) {
                    // The box goes with its window, and the dialog call that is still waiting has
                    // to return a refusal.
                    delete guard.data();
                    return;
                }
                Dialogs::afterOpenClose(nullptr, [&] {
                    tornDown = true;
                    delete guard.data();
                });
            });
            // Starts as true, so the check below passes only if the call really declined.
            bool accepted = true;
            switch (kind) {
            case Box::Confirm:
            case Box::Nested:
                accepted = Dialogs::confirm(window, {QMessageBox::Question, "Confirmar", "", "¿Enviar?"});
                break;
            case Box::Text:
                accepted =
                    Dialogs::askText(window, {QMessageBox::NoIcon, "Nuevo Portafolio", "", ""}, "Nombre").has_value();
                break;
            case Box::Alert:
                Dialogs::alert(window, {QMessageBox::Information, "Aviso", "", "texto"});
                // alert() returns nothing; the value is set by hand so the check below fits every
                // kind.
                accepted = false;
                break;
            }
            // Noted as soon as the call returns, before any further event is handled: on the
            // teardown road the window must still be there.
            tornDownBeforeAnswer = tornDown;
            gone = guard.isNull();
            EXPECT_FALSE(accepted) << "a box closed under its window answers no";
            EXPECT_EQ(Dialogs::openCount(), 0);
            if (road == Road::Teardown) {
                EXPECT_FALSE(tornDownBeforeAnswer) << "the window went before the code that asked had its answer";
                EXPECT_FALSE(gone);
                // The wait runs the event loop, which gives the postponed teardown its turn.
                EXPECT_TRUE(QTest::qWaitFor([&] { return tornDown; }, 2000));
            } else {
                EXPECT_TRUE(gone);
            }
            EXPECT_TRUE(guard.isNull());
            // Does nothing after a passing round; after a failed one it removes the window so the
            // next round starts without it.
            delete guard.data();
        }
}

// While windows wait to be taken down, nothing new is asked, and a teardown with none open runs
// at once.
TEST(DialogsModal, NothingIsAskedWhileWindowsWaitToGo) {
    bool ran = false;
    Dialogs::afterOpenClose(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran) << "with no box open the teardown runs at once";
    ran = false;
    // The teardown is asked for while the box is open, so it declines the box and is held back
    // instead of running at once.
    answerActiveModal([&](QWidget*) { Dialogs::afterOpenClose(nullptr, [&] { ran = true; }); });
    EXPECT_FALSE(Dialogs::confirm(nullptr, {QMessageBox::Question, "t", "", "¿Enviar?"}));
    EXPECT_FALSE(ran);
    // Code that runs on the declined answer may ask again: it is not shown, and answers no.
    EXPECT_FALSE(Dialogs::confirm(nullptr, {QMessageBox::Question, "t", "", "¿Y esta?"}));
    // No timer is set for this call or the one before: a box that did open would wait here with no
    // one to answer it.
    EXPECT_FALSE(Dialogs::askText(nullptr, {QMessageBox::NoIcon, "Nuevo Portafolio", "", ""}, "Nombre"));
    // Until this wait no event loop has run since the first answer, so the teardown was still
    // pending and the two questions fell within that time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 2000));
    // Once the windows went, boxes show again.
    answerActiveModal([](QWidget* modal) {
        for (auto* b : modal->findChildren<QPushButton*>())
            if (b->text() == "Aceptar")
                b->click();
    });
    EXPECT_TRUE(Dialogs::confirm(nullptr, {QMessageBox::Question, "t", "", "¿Enviar?"}));
}

// The question's box as confirm() shows it: no line of its text wraps, and a coloured text takes
// the shade of the sheet the box carries, or the plain colour on an unstyled box.
TEST(DialogsModal, AQuestionsLinesStayWholeAndItsColourFollowsItsSheet) {
    initBlotterResources();
    Dialogs::Message m{QMessageBox::Question, "Confirmación", "¿Enviar?",
                       "1000 COPEC a $6.540,1 , Total: $6.540.100\nDestino: XSGO - Moneda: CLP - Cuenta: CTA201"};
    m.textColor = "green";
    for (const bool sheet : {true, false}) {
        m.styled = sheet;
        // confirmBox() hands over the box without running it, so the test can show and measure it
        // with no timer.
        const auto box = Dialogs::confirmBox(nullptr, m);
        box->show();
        // The widths are compared after the box is on screen, when its layout is done.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // Qt's own object name for the informative text of a message box; the message's text lands
        // there.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        // Each line is measured alone in the label's font; one wider than the label would have
        // wrapped.
        for (const QString& line : m.text.split(QLatin1Char('\n')))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                << line.toStdString();
        // On a styled box the label gets a class and the sheet picks the shade; on a plain one it
        // gets no class and an inline colour.
        EXPECT_EQ(label->property("class").toString(), sheet ? QStringLiteral("label-bid-green") : QString());
        EXPECT_EQ(label->styleSheet(), sheet ? QString() : QStringLiteral("color: green;"));
        box->close();
    }
}

// A question as long as 80 pasted lines still fits the screen its parent is on (the suite runs it
// on a desktop's and a laptop's): its text scrolls in a read-only, selectable plain-text area and
// every button lies on the screen. Its end is out of sight, so Enter answers nothing; a short
// question still takes Enter as "Aceptar".
TEST(DialogsModal, EveryQuestionFitsItsScreenAndALongOneTakesNoEnter) {
    initBlotterResources();
    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines << QString::fromUtf8("Orden %1: COMPRA 1.000 COPEC a $6.400,0 - Destino: XSGO - Cuenta: CTA201").arg(i);
    const QString pasted = lines.join(QLatin1Char('\n'));
    // The parent for the boxes, which ties them to the screen this window is on.
    QWidget window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* name;
        Dialogs::Kind kind;
        QString header;
        QString text;
        // True where the text is too long to show whole: it then stands in a scrolling area, and
        // Enter must leave the box open.
        bool scrolls;
    };
    const Case cases[] = {
        {"a short question", Dialogs::Kind::Confirm, "¿Enviar?", "1000 COPEC a $6.540,1\nCuenta: CTA201", false},
        {"a long question", Dialogs::Kind::Confirm, "¿Enviar las órdenes pegadas?", pasted, true},
        {"a long question without header", Dialogs::Kind::Confirm, "", pasted, true},
        {"a long alert", Dialogs::Kind::Alert, "Órdenes no enviadas", pasted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool openAfterEnter = false;
        answerActiveModal([&](QWidget* modal) {
            const QRect area = modal->screen()->availableGeometry();
            // The frame's geometry counts the title bar and borders too, so a box whose content
            // fits but whose border does not would fail.
            const QRect frame = modal->frameGeometry();
            EXPECT_TRUE(area.contains(frame))
                << "box " << frame.y() << "+" << frame.height() << " on a screen of " << area.height();
            for (auto* b : modal->findChildren<QPushButton*>()) {
                // The button's corner is mapped to screen coordinates, as its own position is
                // relative to its parent.
                const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
                EXPECT_TRUE(area.contains(at)) << b->text().toStdString() << " at y = " << at.y();
            }
            auto* text = modal->findChild<QPlainTextEdit*>();
            EXPECT_EQ(text != nullptr, c.scrolls);
            if (text) {
                EXPECT_EQ(text->toPlainText(), c.text);
                EXPECT_TRUE(text->isReadOnly());
                EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
                EXPECT_TRUE(text->isVisible());
            }
            // The key goes to the widget with the focus, as a real one would; without any focus it
            // goes to the box.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : modal, Qt::Key_Return);
            // A box that Enter closed has given its answer, so there is nothing left to click.
            openAfterEnter = modal->isVisible();
            if (!openAfterEnter)
                return;
            // The long question is cancelled, which makes confirm() return false; an alert offers
            // just its accept button.
            const QString answer = c.kind == Dialogs::Kind::Alert ? "Aceptar" : "Cancelar";
            // The loop ends when the click is reported as done; otherwise the reject() below
            // closes the box, so the blocked call returns.
            for (auto* b : modal->findChildren<QPushButton*>())
                if (b->text() == answer && clickAsUser(b))
                    return;
            qobject_cast<QDialog*>(modal)->reject();  // never left open
        });
        const Dialogs::Message m{QMessageBox::Question, "Confirmación", c.header, c.text};
        if (c.kind == Dialogs::Kind::Alert) {
            Dialogs::alert(&window, m);
        } else {
            // Enter accepts the short one; the long one was cancelled by a click.
            EXPECT_EQ(Dialogs::confirm(&window, m), !c.scrolls);
        }
        EXPECT_EQ(openAfterEnter, c.scrolls);
    }
}

// The order's and "Pánico"'s questions are drawn in the style in use: a light box in the day
// style, a dark one at night, every text and button readable on it.
TEST(DialogsModal, TheQuestionsTakeTheStyleInUse) {
    initBlotterResources();
    messages::Order working;
    working.set_id("o1");
    working.set_symbol("COPEC");
    working.set_side(messages::BUY);
    working.set_price(6540.1);
    working.set_orderqty(1000);
    working.set_account("CTA201");
    messages::OrderReplaceRequest change;
    change.set_price(6550.0);
    change.set_quantity(1500);
    // The questions are made once, before the mode is set, and used in both styles; the message
    // and the box are made anew in each.
    const struct {
        const char* name;
        Confirmation question;
    } questions[] = {{"order", Confirmations::newOrder(working)},
                     {"replace", Confirmations::replace(change, working)},
                     {"panic", Confirmations::panic({working})}};
    for (const bool day : {true, false}) {
        // Set before the message and its box are built, so both are made under the style being
        // checked.
        Repository::setDayMode(day);
        for (const auto& q : questions) {
            const std::string where = std::string(q.name) + (day ? " day" : " night");
            const auto box = Dialogs::confirmBox(nullptr, Questions::message(q.question));
            box->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
            const QImage shot = box->grab().toImage();
            const QColor background = readability::measure(shot, shot.rect()).background;
            // By day the background must be lighter than 0.5 and at night it must not: the
            // comparison with day covers both.
            EXPECT_EQ(readability::luminance(background) > 0.5, day) << where << " " << background.name().toStdString();
            // Lists the texts whose contrast falls short in the picture; an empty list is a pass.
            const auto shortfalls = readability::contrastShortfalls(box.get(), shot);
            EXPECT_TRUE(shortfalls.empty()) << readability::describe(where, shortfalls);
            box->close();
        }
    }
    // The mode outlives the test, so it goes back to night for those that follow.
    Repository::setDayMode(false);
}

// An order with every term a line may name: OCO with spread and limit, cash settlement, a
// visible part, another broker and operator than the user's routing, a basket and an execution
// strategy.
messages::Order everyTerm(int k, messages::ExStrategy strategy) {
    // k varies the terms: 1 is a sale of 1000001 on CTA104, 2 a purchase of 1000002 on the same
    // account, and 3, like every multiple of 3, is on CTA204.
    messages::Order o;
    o.set_id("o" + std::to_string(k));
    o.set_symbol("COPEC");
    o.set_side(k % 2 ? messages::SELL : messages::BUY);
    o.set_orderqty(1000000 + k);
    o.set_price(6500);
    o.set_currency(messages::CLP);
    o.set_account(k % 3 ? "CTA104" : "CTA204");
    o.set_securityexchange(messages::XSGO);
    o.set_ordtype(messages::LIMIT);
    o.set_settltype(messages::CASH);
    o.set_strategyorder(messages::OCO);
    o.set_spread(6.5401);
    o.set_limit(6500);
    o.set_maxfloor(100);
    o.set_exstrategy(strategy);
    // Broker and operator differ from those the routing in the test below returns (another broker
    // and "031"), so the question has a reason to name them.
    o.set_broker(messages::IBKR);
    o.set_codeoperator("099");
    o.set_basketid("BK-PRUEBA-01");
    return o;
}

// Every question and notice that names terms, at the screen the suite runs on (a desktop's, and
// a laptop's under ctest) in both styles: every line of its text lies whole inside its box and on
// the screen, measured from the laid-out widgets, and each line keeps its terms whole and in order.
TEST(DialogsModal, EveryLineOfEveryQuestionLiesWholeInsideItsBox) {
    initBlotterResources();
    // Gives the same defaults whatever the destination, so each order from everyTerm() departs
    // from them.
    const Confirmations::RoutingOf routing = [](messages::SecurityExchangeRouting) {
        RoutingDefaults r;
        r.brokerOrder = messages::NQ;
        r.cOperador = QStringLiteral("031");
        return std::optional(r);
    };
    // Odd numbers take one execution strategy and even ones the other, so both appear in the long
    // lists.
    std::vector<messages::Order> sixty;
    for (int k = 1; k <= 60; ++k)
        sixty.push_back(everyTerm(k, k % 2 ? messages::AGGRESSIVE : messages::PASSIVE));
    messages::Basket basket;
    basket.set_basketid("BK-PRUEBA-01");
    for (int k = 1; k <= 4; ++k)
        *basket.add_orders() = everyTerm(k, messages::PASSIVE);
    // Each value differs from what everyTerm() sets, such as price 6550 against 6500 and visible
    // part 250 against 100, so the replace question has five changes to show.
    messages::OrderReplaceRequest change;
    change.set_quantity(1500000);
    change.set_price(6550);
    change.set_spread(7.1234);
    change.set_limit(6600);
    change.set_maxfloor(250);
    QStringList refusals;
    // The size is read before the line is appended, so the numbers run from 1 to 60.
    for (const auto& o : sixty)
        refusals << Confirmations::orderLine(int(refusals.size()) + 1, o) +
                        QString::fromUtf8(": el precio no está en la grilla de ticks del destino");
    const auto asked = [](const Confirmation& c) { return Questions::message(c); };
    Dialogs::Message notSent{QMessageBox::Warning, "Basket", "Las órdenes no se enviaron",
                             "Sin enviar: 60 órdenes de 60.\n" + refusals.join(QLatin1Char('\n'))};
    notSent.styled = true;
    // The messages are built once, ahead of the loop over the styles; just the boxes are opened
    // again for each. The first nine orders give "Pánico" its two accounts, since 3, 6 and 9 are
    // on CTA204.
    const struct {
        const char* name;
        Dialogs::Kind kind;
        Dialogs::Message message;
    } questions[] = {
        {"the longest pasted line", Dialogs::Kind::Confirm,
         asked(Confirmations::pastedOrders({everyTerm(1, messages::AGGRESSIVE)}, routing))},
        {"60 such lines", Dialogs::Kind::Confirm, asked(Confirmations::pastedOrders(sixty, routing))},
        {"a basket's Exec All", Dialogs::Kind::Confirm,
         asked(Confirmations::basketOrders("BK-PRUEBA-01", {sixty.begin(), sixty.begin() + 6}, routing))},
        {"a basket", Dialogs::Kind::Confirm, asked(Confirmations::basket(basket, routing))},
        {"a replace of an OCO order", Dialogs::Kind::Confirm,
         asked(Confirmations::replace(change, everyTerm(1, messages::AGGRESSIVE)))},
        {"the ticket's order", Dialogs::Kind::Confirm,
         asked(Confirmations::newOrder(everyTerm(2, messages::PASSIVE), routing))},
        {"Pánico over two accounts", Dialogs::Kind::Confirm,
         asked(Confirmations::panic({sixty.begin(), sixty.begin() + 9}))},
        {"a refusal", Dialogs::Kind::Alert, {QMessageBox::Warning, "Error", "", "Orden 1, " + refusals.front()}},
        {"Sin enviar", Dialogs::Kind::Alert, notSent},
    };
    QWidget window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Used in the failure text alone, to tell which screen a run was on.
    const QSize size = window.screen()->size();
    for (const bool day : {true, false}) {
        Repository::setDayMode(day);
        for (const auto& q : questions) {
            const std::string where = std::string(q.name) + (day ? " day " : " night ") + std::to_string(size.width()) +
                                      "x" + std::to_string(size.height());
            SCOPED_TRACE(where);
            // Filled while the box is open and compared after it has closed, when its widgets may
            // be gone.
            QStringList shown;
            answerActiveModal([&](QWidget* modal) {
                const auto shortfalls = readability::boxShortfalls(modal);
                EXPECT_TRUE(shortfalls.empty()) << readability::describe(where, shortfalls);
                EXPECT_TRUE(modal->screen()->availableGeometry().contains(modal->frameGeometry()));
                // Hidden labels are left out: their text would count as shown though the user
                // cannot see it.
                for (auto* label : modal->findChildren<QLabel*>())
                    if (label->isVisible())
                        shown << label->text();
                // A long text stands in the scrolling area instead of a label, so it is read from
                // there.
                if (auto* area = modal->findChild<QPlainTextEdit*>())
                    shown << area->toPlainText();
                // Ends the box without accepting, which is why confirm() is expected to be false
                // below.
                qobject_cast<QDialog*>(modal)->reject();
            });
            if (q.kind == Dialogs::Kind::Alert)
                Dialogs::alert(&window, q.message);
            else
                EXPECT_FALSE(Dialogs::confirm(&window, q.message));
            // Only the layout changes: read as one, the shown lines say what the message says.
            static const QRegularExpression broken(QStringLiteral("\n {4}"));
            // A line broken to fit goes on after a newline and four spaces. Turning that into one
            // space joins it again: "a\n    b" reads "a b".
            const QString read = shown.join(QLatin1Char('\n')).replace(broken, QStringLiteral(" "));
            // Each line must be found whole in what was shown, so a term lost, cut or moved by the
            // layout fails with that line.
            for (const QString& line : q.message.text.split(QLatin1Char('\n')))
                EXPECT_TRUE(read.contains(line)) << line.toStdString();
        }
    }
    // Back to night, as the mode is shared with the tests that run after this one.
    Repository::setDayMode(false);
}

}  // namespace
