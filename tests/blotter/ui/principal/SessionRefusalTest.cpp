// An open session the server stops letting in on reconnection (401, or 403 for a user disabled
// meanwhile) stops retrying and gives the login window back with the reason; whoever logs in
// next sees only their own orders.
#include "MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"

#include "blotter/model/OrdersModel.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/model/UserModel.h"
#include "support/FormChild.h"
#include "support/ListenerTestAccess.h"
#include "support/MouseReach.h"
#include "support/UiSettle.h"
#include "tools/ServerSession.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <functional>

namespace {

using namespace std::chrono_literals;

class SessionRefusal : public WithRecordedPopups<MainWindowLogin> {
protected:
    ServerOptions options() const override {
        ServerOptions o;
        o.users = {{"admin", "admin1"}, {"ana", "Se cre:to"}, {"bea", "Otra:cl4ve"}};
        return o;
    }
    // The login window the refusal put in the main window's place, or null.
    LoginController* loginBack() {
        LoginController* login = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                login = qobject_cast<LoginController*>(stage->centralWidget());
                return login != nullptr && login->isVisible();
            },
            20000);
        return login;
    }
    // The alerts shown so far.
    static std::vector<Dialogs::Message> shownAlerts() {
        std::vector<Dialogs::Message> out;
        for (auto& s : Dialogs::takeShown())
            if (s.kind == Dialogs::Kind::Alert)
                out.push_back(s.message);
        return out;
    }
    // Logs in again from the login window, as the user does.
    PrincipalController* logInAgain(LoginController* login, const QString& user, const QString& password) {
        auto* userField = login->findChild<QLineEdit*>(QStringLiteral("txtUsername"));
        auto* passwordField = login->findChild<QLineEdit*>(QStringLiteral("password"));
        EXPECT_TRUE(userField && passwordField);
        if (!userField || !passwordField)
            return nullptr;
        userField->selectAll();
        QTest::keyClicks(userField, user);
        passwordField->selectAll();
        QTest::keyClicks(passwordField, password);
        QTest::keyClick(passwordField, Qt::Key_Return);
        PrincipalController* window = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                window = qobject_cast<PrincipalController*>(stage->centralWidget());
                return window != nullptr && window->isVisible();
            },
            10000);
        return window;
    }
};

TEST_F(SessionRefusal, ADisabledUserStopsRetryingAndGetsTheLoginWindowWithTheReason) {
    ASSERT_NE(logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
    const auto link = Repository::sessionLink();
    ASSERT_TRUE(link);
    (void)shownAlerts();

    // An administrator disables ana elsewhere: the server ends her session and answers her
    // reconnection with 403.
    {
        ServerSession admin(*server, "admin", "admin1", EncryptionUtil::deploymentKey().value());
        messages::UserList ask;
        ask.set_statususer(messages::SNAPSHOT_USER);
        admin.send(ask);
        ASSERT_TRUE(admin.waitFor<messages::UserList>(1));
        messages::User ana;
        const messages::UserList listed = admin.of<messages::UserList>().front();
        for (const auto& u : listed.users())
            if (u.username() == "ana")
                ana = u;
        ASSERT_EQ(ana.username(), "ana");
        ana.set_active(false);
        ana.set_statususer(messages::UPDATE_USER);
        admin.send(ana);
        ASSERT_TRUE(admin.waitFor<messages::UserList>(2));
    }
    LoginController* login = loginBack();
    ASSERT_NE(login, nullptr);
    EXPECT_GE(server->refusedUpgrades(), 1);
    EXPECT_FALSE(Repository::sessionLink());
    const auto said = shownAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QString::fromUtf8("La sesión fue rechazada por el servidor (403): el usuario fue "
                                              "deshabilitado o ya no tiene permiso. Consulte a su administrador o "
                                              "ingrese con otro usuario."));
    // The old link no longer tries.
    EXPECT_FALSE(link->isConnected());
    EXPECT_TRUE(link->reconnectDisabled());
    EXPECT_FALSE(link->retryLoopRunning());
}

// After a 401 the same user's login keeps the last known orders until the replay; another
// user's starts from empty tables.
TEST_F(SessionRefusal, AnotherUsersLoginAfterARefusalShowsNoneOfThePreviousUsersOrders) {
    ASSERT_NE(logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
    const auto account = Repository::user()->account(0);
    ASSERT_TRUE(ListenerTestAccess::send(*Repository::sessionLink(), restingBuy("ana-1", account)));
    ASSERT_TRUE(QTest::qWaitFor([] { return OrdersModel::instance().workingOrder("ana-1").has_value(); }, 10000));

    struct Row {
        const char* user;
        const char* password;
        bool keepsAnasOrder;
    };
    for (const Row& r : {Row{"ana", "Se cre:to", true}, Row{"bea", "Otra:cl4ve", false}}) {
        SCOPED_TRACE(r.user);
        server->setRefuseUpgrade(401);
        server->dropAll();
        LoginController* login = loginBack();
        ASSERT_NE(login, nullptr);
        (void)shownAlerts();
        server->setRefuseUpgrade(0);
        ASSERT_NE(logInAgain(login, QString::fromLatin1(r.user), QString::fromUtf8(r.password)), nullptr);
        EXPECT_EQ(OrdersModel::instance().workingOrder("ana-1").has_value(), r.keepsAnasOrder);
    }
}

// A session refused while a question is open over the main window: the question is declined
// (nothing it asked goes out), the login comes once it closed, and the program goes on to another
// user's login. The order question, "Pánico"'s, and the new watch list's name prompt.
TEST_F(SessionRefusal, AQuestionOpenWhenTheSessionIsRefusedIsDeclinedAndTheLoginComesAfter) {
    struct Road {
        const char* question;
        int status;
        std::function<void(SessionRefusal&, PrincipalController*)> ask;
    };
    const std::vector<Road> roads = {
        {"the order question", 401,
         [](SessionRefusal&, PrincipalController* main) {
             LanzadorController* ticket = main->lanzadorController();
             choose(formChild<QComboBox>(ticket, "secExchOrder"), QStringLiteral("XSGO"));
             typeInto(formChild<QLineEdit>(ticket, "ticket"), QStringLiteral("FALABELLA"));
             QTest::keyClick(formChild<QLineEdit>(ticket, "ticket"), Qt::Key_Return);
             typeInto(formChild<QLineEdit>(ticket, "quantity"), QStringLiteral("100"));
             typeInto(formChild<QLineEdit>(ticket, "priceOrder"), QStringLiteral("1"));
             clickAsUser(formChild<QPushButton>(ticket, "routeOrder"));
         }},
        {"Pánico", 403,
         [](SessionRefusal& t, PrincipalController* main) {
             const auto account = Repository::user()->account(0);
             ASSERT_TRUE(ListenerTestAccess::send(*Repository::sessionLink(), restingBuy("ana-p", account)));
             // Acknowledged, not only pending: "Pánico" cancels what the broker has taken.
             ASSERT_TRUE(QTest::qWaitFor(
                 [] {
                     const auto o = OrdersModel::instance().workingOrder("ana-p");
                     return o && o->ordstatus() == messages::NEW;
                 },
                 10000));
             (void)t;
             auto* ruteo = main->routingViewController();
             for (auto* tabs : main->findChildren<QTabWidget*>())
                 for (int i = 0; i < tabs->count(); ++i)
                     if (tabs->widget(i)->isAncestorOf(ruteo))
                         tabs->setCurrentIndex(i);
             settleUi();
             EXPECT_FALSE(ruteo->workingOrderController()->shownOrders().empty()) << "Ruteo shows no working order";
             clickAsUser(formChild<QPushButton>(ruteo, "StopAll"));
         }},
        {"Nuevo Portafolio", 401,
         [](SessionRefusal&, PrincipalController* main) {
             auto* tabs = formChild<QTabWidget>(main, "tpMkData");
             QTabBar* bar = tabs->tabBar();
             // The user's watch lists in first: their tabs move "+" as they come.
             ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->count() >= 3; }, 10000));
             settleUi();
             QTest::mouseClick(bar, Qt::LeftButton, {},
                               bar->tabRect(tabs->indexOf(formChild<QWidget>(main, "add"))).center());
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.question);
        PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return Repository::sessionLink() && Repository::sessionLink()->isConnected(); }, 10000));
        ASSERT_TRUE(waitOrdersKnown());
        (void)Dialogs::takeShown();
        // The terminal's own orders: the resting one the test sends for "Pánico" is not its.
        const auto terminalNews = [&] {
            std::size_t n = 0;
            for (const auto& r : server->receivedOf<messages::NewOrderRequest>())
                n += r.order().id() != "ana-p";
            return n;
        };
        const std::size_t newsBefore = terminalNews();
        const std::size_t cancelsBefore = server->receivedOf<messages::OrderCancelRequest>().size() +
                                          server->receivedOf<messages::OrdersCancelRequestList>().size();
        int refusals = 0;
        const auto counting =
            QObject::connect(&UserModel::instance(), &UserModel::sessionRefused, main, [&](int) { ++refusals; });
        bool refusedWhileOpen = false, opened = false;
        // Accepted, if it were still open when answered: the refusal comes first.
        Dialogs::queueAnswer({true, QStringLiteral("Refusal"), [&] {
                                  opened = true;
                                  server->setRefuseUpgrade(road.status);
                                  server->dropAll();
                                  refusedWhileOpen = QTest::qWaitFor([&] { return refusals > 0; }, 20000);
                                  settleUi();
                              }});
        road.ask(*this, main);
        // A question asked on a later turn (the new watch list's) has been open by now.
        (void)QTest::qWaitFor([&] { return opened; }, 10000);
        QObject::disconnect(counting);
        if (!refusedWhileOpen) {
            for (const auto& shown : Dialogs::takeShown())
                ADD_FAILURE() << "shown: " << shown.message.title.toStdString() << " / "
                              << shown.message.text.toStdString();
            for (const auto& p : popups->shown)
                ADD_FAILURE() << "notice: " << p.first.toStdString() << " / " << p.second.toStdString();
        }
        ASSERT_TRUE(refusedWhileOpen) << "no refusal came while the question was open";
        LoginController* login = loginBack();
        ASSERT_NE(login, nullptr) << "the login window did not come back";
        const auto shown = Dialogs::takeShown();
        ASSERT_GE(shown.size(), 2u);
        EXPECT_NE(shown.front().kind, Dialogs::Kind::Alert) << "the question came first";
        EXPECT_EQ(shown.back().kind, Dialogs::Kind::Alert) << "the refusal's message after it";
        EXPECT_TRUE(shown.back().message.text.contains(QStringLiteral("(%1)").arg(road.status)))
            << shown.back().message.text.toStdString();
        settleUi();
        EXPECT_EQ(terminalNews(), newsBefore) << "an order went out";
        EXPECT_EQ(server->receivedOf<messages::OrderCancelRequest>().size() +
                      server->receivedOf<messages::OrdersCancelRequestList>().size(),
                  cancelsBefore)
            << "a cancel went out";
        // Another user logs in, and the program goes on.
        server->setRefuseUpgrade(0);
        PrincipalController* next = logInAgain(login, QStringLiteral("bea"), QStringLiteral("Otra:cl4ve"));
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([] { return Repository::user() && Repository::user()->username() == "bea"; }, 10000));
        stage.reset();
        LoginController::resetForTests();
        settleUi();
    }
}

}  // namespace
