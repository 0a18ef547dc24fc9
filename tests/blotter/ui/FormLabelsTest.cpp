// Every form's labels are the buddies of the fields they name and every control has a name a
// screen reader can say; a field is reached through its label as a keyboard user does.
#include "blotter/Repository.h"
#include "blotter/controller/admin/AddUserController.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/controller/shell/NewsController.h"
#include "blotter/controller/shell/NotificationController.h"
#include "blotter/controller/ticket/OrderLauncherController.h"
#include "blotter/controller/account/BalanceController.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "support/MouseReach.h"
#include "support/SentMessages.h"

#include <gtest/gtest.h>

#include <QtCore/QStandardPaths>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <functional>
#include <memory>
#include <set>

namespace {

// Fields are the controls that need a label as well as a name. The casts accept subclasses, so a
// spin box of any kind or a form's own line edit class counts too.
bool isField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// Buttons and item views join the fields here: they must have an accessible name, but problems()
// asks no label of them.
bool isControl(const QWidget* w) {
    return isField(w) || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

// A part Qt builds inside another control (a combo box's line edit, a table's corner button,
// a tab bar's scroll buttons, a line edit's clear button): the outer control is the one named.
bool isInnerPart(const QWidget* w, const QWidget* form) {
    // The climb starts at the parent and stops before the form, so neither the widget's own type
    // nor the form's decides. The line edit inside an editable combo box is skipped because its
    // parent is the combo box, while the combo box itself is still checked.
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QTabBar*>(p))
            return true;
    // Helper widgets that Qt creates often carry object names with this prefix, which catches
    // those whose ancestors are none of the types above.
    return w->objectName().startsWith(QLatin1String("qt_"));
}

// What is wrong with a form: controls without an accessible name and fields no label names.
// `unlabelled` are the fields the form shows without a label of their own (a placeholder, or
// one label for a row of them); they still need a name.
std::vector<std::string> problems(QWidget* form, const std::set<QString>& unlabelled) {
    // Kept by pointer rather than by object name, so a field without an object name can still be
    // matched to its label. Labels that are mere text have a null buddy and add nothing.
    std::set<const QWidget*> labelled;
    for (const QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy())
            labelled.insert(label->buddy());
    std::vector<std::string> out;
    // The search is recursive and lists widgets in tree order, so the result comes out in a stable
    // order that a test can compare as a whole vector.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!isControl(w) || isInnerPart(w, form))
            continue;
        // A control without an object name is reported by its class, for example "(QPushButton)",
        // so that the failure still gives a clue where to look.
        const std::string name = w->objectName().isEmpty() ? std::string("(") + w->metaObject()->className() + ")"
                                                           : w->objectName().toStdString();
        // Only the accessible name set on the widget counts: a button's visible text does not
        // stand in for it, and a name made of spaces is taken as empty.
        if (w->accessibleName().trimmed().isEmpty())
            out.push_back(name + ": sin nombre accesible");
        // Independent of the check above, so one field can yield two entries. The exemption goes
        // by object name and lifts the label requirement only.
        if (isField(w) && !labelled.count(w) && !unlabelled.count(w->objectName()))
            out.push_back(name + ": ninguna etiqueta lo nombra");
    }
    return out;
}

class Forms : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        // Moves Qt's standard writable locations to test directories while a test runs; TearDown
        // switches it back.
        QStandardPaths::setTestModeEnabled(true);
        Repository::resetForTests();
        // The deployment's environments, so the login form has nothing to complain about.
        Repository::loadProperties();
        sent = std::make_unique<SentMessages>();
        Dialogs::startRecording();
    }
    void TearDown() override {
        // The windows are gathered before any is deleted, and held by QPointer because deleting
        // one may delete another that it owns. That pointer then reads null, and deleting null
        // does nothing.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_DeleteOnClose))
                windows.emplace_back(w);
        for (const auto& w : windows)
            delete w.data();
        Dialogs::stopRecording();
        sent.reset();
        LoginController::resetForTests();  // the environment the login form chose
        Repository::resetForTests();
        QStandardPaths::setTestModeEnabled(false);
    }
    // Held by pointer so that its life can be fitted between the two repository resets: made after
    // the one in SetUp, dropped before the one in TearDown.
    std::unique_ptr<SentMessages> sent;
};

TEST_F(Forms, EveryFieldHasItsLabelAndEveryControlAName) {
    struct Form {
        const char* view;
        // A factory instead of a widget, so each form is built in its own turn, after SetUp has
        // run, and destroyed before the next one opens.
        std::function<QWidget*()> open;
        // Object names handed to problems() as exempt from the label rule; an empty set holds
        // every field of the form to it.
        std::set<QString> unlabelled;
    };
    const Form forms[] = {
        {"Login", [] { return new LoginController; }, {"txtUsername", "password", "txtPassword", "enviroment"}},
        {"Footer", [] { return new FooterController; }, {}},
        {"AdminView", [] { return new AdminController; }, {}},
        {"AddUser", [] { return new AddUserController; }, {}},
        {"Lanzador",
         [] { return new LanzadorController; },
         {"hourSpinnerEffective", "minuteSpinnerEffective", "minuteSpinnerExpire"}},
        {"MarketDataPortfolioView", [] { return new MarketDataPortfolioViewController; }, {"txtSymbol", "cbMarket"}},
        {"News", [] { return new NewsController; }, {}},
        {"Notification", [] { return new NotificationController; }, {}},
        {"PositionsView", [] { return new PositionsController; }, {}},
        {"Balance", [] { return new BalanceController; }, {}},
        {"PreDigitadosView", [] { return new PreDigitadosController; }, {}},
        {"OrderLauncherView", [] { return new OrderLauncherController; }, {}},
        {"RoutingView", [] { return new RoutingController; }, {"accountFilterShim"}},
        {"TradeGenerales", [] { return new TradeGeneralesController; }, {}},
        {"TradeMkd", [] { return new TradeMKDController; }, {}},
        {"BookHorizontalView", [] { return new BookHorizontalController; }, {}},
        {"BookVerticalView", [] { return new BookVerticalController; }, {}},
        {"MarketDataViewer",
         [] { return new MarketDataViewerController; },
         {"hourSpinnerEffective", "minuteSpinnerEffective", "minuteSpinnerExpire", "accountFilter"}},
    };
    for (const Form& f : forms) {
        std::unique_ptr<QWidget> form(f.open());
        // Comparing with an empty vector makes a failure print each problem found, and EXPECT lets
        // the remaining forms be walked too.
        EXPECT_EQ(problems(form.get(), f.unlabelled), std::vector<std::string>{}) << f.view;
        // Something was walked: each of these forms has at least one control.
        bool any = false;
        // Uses the same two filters as problems(), since a form in which they leave nothing would
        // pass the check above without having been tested.
        for (QWidget* w : form->findChildren<QWidget*>())
            any = any || (isControl(w) && !isInnerPart(w, form.get()));
        EXPECT_TRUE(any) << f.view;
    }

    // The settings dialog the footer builds.
    FooterController footer;
    footer.show();
    // Taken after the footer is shown, so the footer's own window is not mistaken for one the
    // click opened.
    const auto before = QApplication::topLevelWidgets();
    ASSERT_TRUE(clickAsUser(footer.findChild<QAbstractButton*>(QStringLiteral("changePassword"))));
    QWidget* settings = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->objectName() == QLatin1String("settingsDialog"))
            settings = w;
    // Fatal, because problems() dereferences the form it is given.
    ASSERT_TRUE(settings);
    EXPECT_EQ(problems(settings, {}), std::vector<std::string>{});
}

// The walk itself catches what it is for.
TEST_F(Forms, AFieldWithoutLabelOrAControlWithoutNameIsReported) {
    // Four cases under one parent: a field with name and label, a field with neither, a button
    // without a name, and an exempt field that has its name.
    QWidget form;
    auto* named = new QLineEdit(&form);
    named->setObjectName(QStringLiteral("named"));
    named->setAccessibleName(QStringLiteral("Cantidad"));
    auto* label = new QLabel(QStringLiteral("Cantidad"), &form);
    label->setBuddy(named);
    auto* bare = new QComboBox(&form);
    bare->setObjectName(QStringLiteral("bare"));
    auto* button = new QPushButton(&form);
    button->setObjectName(QStringLiteral("iconOnly"));
    auto* placeholder = new QLineEdit(&form);
    placeholder->setObjectName(QStringLiteral("placeholderOnly"));
    placeholder->setAccessibleName(QStringLiteral("Nemo"));
    // The order follows the creation of the children. "bare" appears twice for its two faults,
    // "iconOnly" once since a button needs no label, and the other two fields not at all.
    EXPECT_EQ(problems(&form, {QStringLiteral("placeholderOnly")}),
              (std::vector<std::string>{"bare: sin nombre accesible", "bare: ninguna etiqueta lo nombra",
                                        "iconOnly: sin nombre accesible"}));
}

// A keyboard user reaches each field of the new-user form through the label that names it.
TEST_F(Forms, NewUserFormIsFilledThroughItsLabels) {
    AddUserController form;
    form.show();
    // Matches the label's whole text exactly and takes the first hit. Null comes back both when no
    // label has that text and when the label has no buddy, so the caller's assertion covers either
    // case.
    auto byLabel = [&form](const char* text) -> QWidget* {
        for (QLabel* label : form.findChildren<QLabel*>())
            if (label->text() == QLatin1String(text))
                return label->buddy();
        return nullptr;
    };
    const std::pair<const char*, const char*> typed[] = {
        {"First name", "Ana"},   {"Last name", "Rojas"},   {"Margin", "M-1"},         {"Phone", "+56 9 1"},
        {"User name", "arojas"}, {"Email", "ana@x.cl"},    {"Password", "Clave1-ok"}, {"Confirm Password", "Clave1-ok"},
        {"Account", "ACC-7"},    {"Code Operator", "OP9"}, {"Groups", "operadores"},  {"Sub groups", "mesa"},
    };
    for (const auto& [label, text] : typed) {
        QWidget* field = byLabel(label);
        ASSERT_TRUE(field) << label;
        QWidget* target = field;
        // In a combo box the typing goes to its inner line edit. lineEdit() is null when the combo
        // box is not editable, which the next assertion reports under the label's text.
        if (auto* combo = qobject_cast<QComboBox*>(field))
            target = combo->lineEdit();
        ASSERT_TRUE(target) << label;
        QTest::keyClicks(target, QString::fromLatin1(text));
    }
    ASSERT_TRUE(clickAsUser(form.findChild<QAbstractButton*>(QStringLiteral("btnAceptar"))));
    EXPECT_TRUE(Dialogs::takeShown().empty());  // until the server answers
    const auto users = sent->of<messages::User>();
    // Fatal, since users[0] is read next; it also shows that one click sent exactly one message.
    ASSERT_EQ(users.size(), 1u);
    const messages::User& u = users[0];
    EXPECT_EQ(u.fname(), "Ana");
    EXPECT_EQ(u.lname(), "Rojas");
    EXPECT_EQ(u.marginaccount(0), "M-1");
    EXPECT_EQ(u.phone(), "+56 9 1");
    EXPECT_EQ(u.username(), "arojas");
    EXPECT_EQ(u.email(), "ana@x.cl");
    EXPECT_EQ(u.password(), "Clave1-ok");
    // The sizes of these repeated fields are asserted before element 0 is read, as an index past
    // the end is not valid.
    ASSERT_EQ(u.account_size(), 1);
    EXPECT_EQ(u.account(0), "ACC-7");
    ASSERT_EQ(u.roles().codeoperator_size(), 1);
    EXPECT_EQ(u.roles().codeoperator(0), "OP9");
}

}  // namespace
