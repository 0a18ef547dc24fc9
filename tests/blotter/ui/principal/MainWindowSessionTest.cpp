// A whole session of a plain user against the in-process trading server with its simulated
// market running: compact layout, the footer's moving dollar quote, the news window, the console
// through a forced reconnection, and the day/night switch.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>

#include "Repository.h"
#include "TradingServer.h"
#include "controller/FooterController.h"
#include "controller/LoginController.h"
#include "controller/MarketDataPortfolioViewController.h"
#include "controller/NewsController.h"
#include "controller/NotificationController.h"
#include "controller/PrincipalController.h"
#include "controller/Resources.h"
#include "controller/StyleSheet.h"
#include "support/TempDir.h"
#include "utils/EncryptionUtil.h"
#include "utils/MessageUtils.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTabWidget>

namespace {

using namespace std::chrono_literals;

class MainWindowSession : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        savedDayMode = QSettings().value(QString::fromLatin1(Repository::kDayModeKey));
        if (Repository::dayMode())
            Repository::setDayMode(false);
        ServerOptions o;
        o.port = 0;
        o.users = {{"admin", "clave-admin"}, {"operador", "operador1"}};
        o.cipherKey = EncryptionUtil::deploymentKey().value();
        o.updateIntervalMs = 100;  // slow enough for the sanitizer builds
        o.newsIntervalMs = 0;  // the news snapshot at login is enough
        server = std::make_unique<TradingServer>(o);
        server->start();
        Repository::properties.setProperty("update-url", "https://updates.example.invalid/");
        Repository::properties.setProperty("localhost", server->url());
        Repository::properties.setProperty("forex-symbol", "USD/CLP");
        Repository::setCredencialPath(QString::fromStdString((dir.path() / "credenciales.txt").string()));
        LoginController::setAlertPresenter([this](const LoginController::Alert& a) { alerts.push_back(a); });
        LoginController::setMainWindowFactory(
            [](QMainWindow* stage) { return PrincipalController::createMainWindow(stage); });
    }
    void TearDown() override {
        if (main) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !main->footerController()->reconnectRunning(); }, 10000));
        }
        stage.reset();
        LoginController::setMainWindowFactory(nullptr);
        LoginController::setAlertPresenter(nullptr);
        LoginController::resetForTests();
        server.reset();
        system.reset();
        MarketDataPortfolioViewController::setLastSelectedStatistic(std::nullopt);
        Repository::resetForTests();
        QSettings prefs;
        if (savedDayMode.isValid())
            prefs.setValue(QString::fromLatin1(Repository::kDayModeKey), savedDayMode);
        else
            prefs.remove(QString::fromLatin1(Repository::kDayModeKey));
    }

    PrincipalController* logIn(const QString& user, const QString& password) {
        stage = std::make_unique<QMainWindow>();
        auto view = LoginController::createView(stage.get());
        stage->setCentralWidget(view.root);
        auto* login = static_cast<LoginController*>(view.root);
        login->setActorSystem(system.get());
        login->setConnectTimeout(10000ms);
        login->setExitHandler([](int) {});
        stage->show();
        login->txtUsername()->setText(user);
        login->password()->setText(password);
        login->login();
        PrincipalController* window = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                window = qobject_cast<PrincipalController*>(stage->centralWidget());
                return window != nullptr;
            },
            10000));
        return window;
    }

    TempDir dir;
    QVariant savedDayMode;
    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    std::unique_ptr<TradingServer> server;
    std::unique_ptr<QMainWindow> stage;
    std::vector<LoginController::Alert> alerts;
    PrincipalController* main = nullptr;
};

TEST_F(MainWindowSession, PlainUserSeesTheCompactWindowTheQuoteTheNewsAndTheConsole) {
    main = logIn(QStringLiteral("operador"), QStringLiteral("operador1"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(alerts.empty());
    FooterController* footer = main->footerController();
    ASSERT_NE(footer, nullptr);

    // A user without the advanced profile gets the compact layout, and no administration.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->isLightMode(); }, 10000));
    EXPECT_FALSE(footer->adminButton()->isVisibleTo(footer));
    EXPECT_EQ(footer->lbUser()->text(), QStringLiteral("User: operador"));
    EXPECT_EQ(footer->lbEnviroment()->text(), QStringLiteral("Entorno: LOCALHOST"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->findTabByText(QStringLiteral("Principal")) >= 0; }, 10000));

    // The dollar quote arrives and then moves with the simulated market.
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->lblBid()->text() != QStringLiteral("0.0"); }, 10000));
    const QString firstQuote = footer->lblBid()->text() + footer->lblAsk()->text() + footer->lblLast()->text();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return footer->lblBid()->text() + footer->lblAsk()->text() + footer->lblLast()->text() != firstQuote; },
        15000));

    // News since login, in the news window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Repository::newsList().empty(); }, 10000));
    footer->readNews();
    auto* news = qobject_cast<NewsController*>(footer->viewconsole());
    ASSERT_NE(news, nullptr);
    EXPECT_FALSE(news->newsList().empty());
    news->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->viewconsole() == nullptr; }, 5000));

    // The console lists the session's connection, and a forced reconnection adds to it.
    footer->actionNotification();
    auto* console = qobject_cast<NotificationController*>(footer->viewconsole());
    ASSERT_NE(console, nullptr);
    const auto connections = [&] {
        std::size_t n = 0;
        for (const auto& row : console->getData())
            n += row.title() == "Services Connection" ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections() >= 1; }, 10000));
    const std::size_t before = connections();
    footer->reconnect();
    EXPECT_TRUE(QTest::qWaitFor([&] { return connections() > before; }, 15000))
        << "Connect requests the server received: " << server->receivedOf<messages::Connect>().size()
        << ", open connections: " << server->openConnections();

    // Day style on the root widget, stored for the next start.
    footer->toggleDayNightMode();
    EXPECT_TRUE(main->isDayMode());
    EXPECT_EQ(main->styleSheet(), StyleSheet::day());
    EXPECT_TRUE(Repository::readDayModePreference());
    footer->toggleDayNightMode();
    EXPECT_EQ(main->styleSheet(), StyleSheet::night());
    EXPECT_FALSE(Repository::readDayModePreference());
}

TEST(DayModePreference, OnlyTrueInAnyCaseMeansDay) {
    const QVariant saved = QSettings().value(QString::fromLatin1(Repository::kDayModeKey));
    const struct {
        const char* stored;
        bool day;
    } cases[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"false", false},
                 {"yes", false}, {"1", false},   {"", false},    {" true", false}};
    for (const auto& c : cases) {
        QSettings().setValue(QString::fromLatin1(Repository::kDayModeKey), QString::fromLatin1(c.stored));
        EXPECT_EQ(Repository::readDayModePreference(), c.day) << '"' << c.stored << '"';
    }
    QSettings().remove(QString::fromLatin1(Repository::kDayModeKey));
    EXPECT_FALSE(Repository::readDayModePreference());
    if (saved.isValid())
        QSettings().setValue(QString::fromLatin1(Repository::kDayModeKey), saved);
}

}  // namespace
