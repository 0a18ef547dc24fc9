// A password changed in the settings dialog is what the link logs in with from then on, and what
// the remembered credentials hold, once the local trading server has accepted it.
#include "blotter/ui/principal/MainWindowLoginFixture.h"

#include "blotter/Repository.h"
#include "blotter/model/UserModel.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/service/PasswordChange.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/ws/UpgradeRequest.h"
#include "support/MouseReach.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

namespace {

using namespace std::chrono_literals;

class PasswordChangeServer : public MainWindowLogin {
protected:
    // The settings window the footer's "Configuraciones" opened, or null.
    QWidget* openSettings(PrincipalController* main) {
        auto* footer = main->findChild<FooterController*>();
        auto* button = footer ? footer->findChild<QAbstractButton*>(QStringLiteral("changePassword")) : nullptr;
        EXPECT_TRUE(button) << "the footer has no changePassword";
        if (!button)
            return nullptr;
        const auto before = QApplication::topLevelWidgets();
        if (!clickAsUser(button))
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->objectName() == QLatin1String("settingsDialog"))
                return w;
        return nullptr;
    }
    // Types the current password, the new one twice and accepts, as the user does.
    void change(QWidget* settings, const QString& password, const QString& current = QStringLiteral("Se cre:to")) {
        for (const auto& [name, text] : {std::pair{"txtCurrentPassword", current}, std::pair{"txtPassword", password},
                                         std::pair{"txtRepeatPassword", password}}) {
            auto* field = settings->findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr) << name;
            QTest::keyClicks(field, text);
        }
        ASSERT_TRUE(clickAsUser(settings->findChild<QPushButton*>(QStringLiteral("acceptButton"))));
    }
    // The alerts shown until the first one comes (generous wait), or none.
    static std::vector<Dialogs::Message> nextAlerts() {
        std::vector<Dialogs::Message> shown;
        (void)QTest::qWaitFor(
            [&] {
                for (auto& s : Dialogs::takeShown())
                    if (s.kind == Dialogs::Kind::Alert)
                        shown.push_back(s.message);
                return !shown.empty();
            },
            10000);
        return shown;
    }
    std::string authorization(const std::string& password) const {
        return UpgradeRequest::authorizationValue("ana", password, EncryptionUtil::deploymentKey().value()).value();
    }
};

TEST_F(PasswordChangeServer, AcceptedChangeIsWhatTheReconnectionAndTheRememberedLoginUse) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"), /*remember=*/true);
    ASSERT_NE(main, nullptr);
    const auto listener = Repository::sessionLink();
    ASSERT_TRUE(listener);
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
    EXPECT_EQ(listener->upgradeHeader("Authorization"), authorization("Se cre:to"));

    QPointer<QWidget> settings = openSettings(main);
    ASSERT_NE(settings, nullptr);
    const QString changed = QStringLiteral("Nueva:clave 9");
    change(settings, changed);

    // The server's answer switches both to the new password.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listener->upgradeHeader("Authorization") == authorization(changed.toStdString()); }, 10000));
    const auto stored = EncryptionUtil().cargarCredenciales();
    EXPECT_EQ(stored.status, EncryptionUtil::Stored::Status::Loaded);
    EXPECT_EQ(stored.user, QStringLiteral("ana"));
    EXPECT_EQ(stored.password, changed);
    // And only then the dialog says it worked.
    std::vector<Dialogs::Message> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto& s : Dialogs::takeShown())
                shown.push_back(s.message);
            return !shown.empty();
        },
        10000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(FooterController::kChanged));

    // A dropped link logs in again, with the password the server now holds.
    const int accepted = server->acceptedUpgrades();
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->acceptedUpgrades() > accepted; }, 20000));
    EXPECT_EQ(server->refusedUpgrades(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->isConnected(); }, 10000));
    if (settings)
        settings->close();
}

// A refused change is said at once, with the server's reason, and leaves everything on the old
// password and the typed fields as they were; a change the server never answers is said once its
// wait runs out. Neither claims success.
TEST_F(PasswordChangeServer, ARefusedOrUnansweredChangeSaysSoAndKeepsTheOldPassword) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"), /*remember=*/true);
    ASSERT_NE(main, nullptr);
    const auto listener = Repository::sessionLink();
    ASSERT_TRUE(listener);
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
    struct Row {
        const char* name;
        TradingServer::PasswordChanges mode;
        const char* text;
        const char* current = "Se cre:to";
    };
    const Row rows[] = {
        {"refused", TradingServer::PasswordChanges::Refuse, FooterController::kChangeRefused},
        {"never answered", TradingServer::PasswordChanges::Ignore, FooterController::kChangeUnanswered},
        // The server checks the current password typed.
        {"a wrong current password", TradingServer::PasswordChanges::Answer, FooterController::kChangeRefused,
         "no es esta"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        server->setPasswordChanges(r.mode);
        // Short enough for the test, far longer than the server takes to refuse.
        PasswordChange::setAnswerTimeout(r.mode == TradingServer::PasswordChanges::Ignore ? 300ms : 60'000ms);
        (void)Dialogs::takeShown();
        QPointer<QWidget> settings = openSettings(main);
        ASSERT_NE(settings, nullptr);
        const auto sent = server->receivedOf<messages::User>().size();
        change(settings, QStringLiteral("Otra:clave 7"), QString::fromLatin1(r.current));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->receivedOf<messages::User>().size() == sent + 1; }, 10000));

        const auto shown = nextAlerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(r.text))) << shown[0].text.toStdString();
        EXPECT_NE(shown[0].text, QString::fromUtf8(FooterController::kChanged));
        // One reason, said once; what was typed stays to be corrected.
        if (r.mode != TradingServer::PasswordChanges::Ignore) {
            EXPECT_EQ(shown[0].text.count(QStringLiteral("rechaz"), Qt::CaseInsensitive), 1)
                << shown[0].text.toStdString();
        }
        ASSERT_TRUE(settings);
        for (const auto& [name, typed] : {std::pair{"txtCurrentPassword", QString::fromLatin1(r.current)},
                                          std::pair{"txtPassword", QStringLiteral("Otra:clave 7")},
                                          std::pair{"txtRepeatPassword", QStringLiteral("Otra:clave 7")}})
            EXPECT_EQ(settings->findChild<QLineEdit*>(QString::fromLatin1(name))->text(), typed) << name;
        EXPECT_EQ(listener->upgradeHeader("Authorization"), authorization("Se cre:to"));
        EXPECT_EQ(EncryptionUtil().cargarCredenciales().password, QStringLiteral("Se cre:to"));
        if (settings)
            settings->close();
    }
    PasswordChange::setAnswerTimeout(PasswordChange::kAnswerTimeout);
}

}  // namespace

namespace {

// A window that sends for the session ("Configuraciones", the user administration) goes with that
// session: the server refuses the reconnection, the login takes the main window's place, and
// no such window is left open whose "Aceptar" would act for no session.
TEST_F(PasswordChangeServer, ASessionsWindowsCloseWhenTheSessionIsRefused) {
    const struct {
        const char* what;
        const char* button;  // the footer's
        QString windowName;
    } cases[] = {
        {"Configuraciones", "changePassword", QStringLiteral("settingsDialog")},
        {"the user administration", "btnAdminUser", QStringLiteral("adminView")},
        {"the desktop", "btnEscritorio", QStringLiteral("MarketDataViewer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->setRefuseUpgrade(0);
        PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([] { return UserModel::instance().connected() && UserModel::instance().isAdmin(); },
                                    10000));
        auto* footer = main->findChild<FooterController*>();
        ASSERT_NE(footer, nullptr);
        auto* button = footer->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 10000));
        const auto before = QApplication::topLevelWidgets();
        ASSERT_TRUE(clickAsUser(button));
        QPointer<QWidget> window;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible() && w->objectName() == c.windowName)
                window = w;
        ASSERT_TRUE(window) << "the footer opened no " << c.what;

        server->setRefuseUpgrade(401);
        server->dropAll();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return qobject_cast<LoginController*>(stage->centralWidget()) != nullptr; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << "it outlived its session";
        Dialogs::takeShown();
    }
}

}  // namespace
