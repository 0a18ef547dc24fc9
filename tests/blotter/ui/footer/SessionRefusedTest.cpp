// The server refuses the terminal's reconnection for its user (the password was changed from
// another terminal, the user disabled or removed): the terminal stops trying, says why and
// offers the login window again.
#include "../principal/MainWindowLoginFixture.h"

#include "blotter/controller/shell/FooterController.h"
#include "blotter/model/UserModel.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

using namespace std::chrono_literals;

class SessionRefused : public MainWindowLogin {};

TEST_F(SessionRefused, A401OnReconnectingStopsTheRetriesAndShowsTheLoginWithTheReason) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return UserModel::instance().connected(); }, 10000));
    auto* footerState = main->footerController()->linkState();
    ASSERT_NE(footerState, nullptr);
    EXPECT_FALSE(footerState->isVisibleTo(main));
    Dialogs::takeShown();

    server->setRefuseUpgrade(401);
    server->dropAll();
    // The reconnection is refused: the session ends and the login takes the window's place.
    LoginController* login = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            login = qobject_cast<LoginController*>(stage->centralWidget());
            return login != nullptr;
        },
        20000))
        << "the terminal kept the main window after the server refused the session";
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(server->refusedUpgrades(), 1) << "a refused session was tried again";
    EXPECT_EQ(Repository::sessionLink(), nullptr) << "the refused session's link keeps running";
    EXPECT_EQ(Repository::clientService(), nullptr);

    const QString reason = QString::fromUtf8(
        "La sesión fue rechazada por el servidor (401): la contraseña cambió o el usuario fue deshabilitado. "
        "Ingrese nuevamente.");
    std::vector<Dialogs::Shown> alerts;
    for (auto& shown : Dialogs::takeShown())
        if (shown.kind == Dialogs::Kind::Alert)
            alerts.push_back(shown);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message.text, reason);
    EXPECT_EQ(alerts[0].parent.data(), login);
    auto* status = login->findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), reason);
    auto* user = login->findChild<QLineEdit*>(QStringLiteral("txtUsername"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("password"));
    ASSERT_TRUE(user && password);
    EXPECT_TRUE(password->isEnabled());
    EXPECT_TRUE(password->text().isEmpty());

    // For a person to look at: SESSION_REFUSED_SCREENSHOT=file.png saves the login as shown.
    if (const char* shot = std::getenv("SESSION_REFUSED_SCREENSHOT")) {
        QTest::qWait(300);
        EXPECT_TRUE(stage->grab().save(QString::fromLocal8Bit(shot)));
    }

    // The user logs in again with what the server accepts now.
    server->setRefuseUpgrade(0);
    QTest::keyClicks(password, QStringLiteral("Se cre:to"));
    QTest::keyClick(password, Qt::Key_Return);
    PrincipalController* again = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            again = qobject_cast<PrincipalController*>(stage->centralWidget());
            return again != nullptr;
        },
        20000));
    EXPECT_TRUE(QTest::qWaitFor([] { return UserModel::instance().connected(); }, 10000));
    EXPECT_NE(Repository::sessionLink(), nullptr);
}

}  // namespace
