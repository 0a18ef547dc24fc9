// A whole session of a plain user against the in-process trading server with its simulated
// market running: compact layout, the footer's moving dollar quote, the news window, the console
// through a forced reconnection, and the day/night switch.
#include "MainWindowLoginFixture.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/shell/NewsController.h"
#include "blotter/controller/shell/NotificationController.h"
#include "blotter/controller/style/StyleSheet.h"

#include <QtCore/QSettings>
#include <QtWidgets/QAbstractButton>

namespace {

class MainWindowSession : public MainWindowLogin {
protected:
    ServerOptions options() const override {
        ServerOptions o;
        o.users = {{"admin", "clave-admin"}, {"operador", "operador1"}};
        o.updateIntervalMs = 100;  // slow enough for the sanitizer builds
        o.newsIntervalMs = 0;      // the news snapshot at login is enough
        return o;
    }
    void SetUp() override {
        savedDayMode = QSettings().value(QString::fromLatin1(Repository::kDayModeKey));
        MainWindowLogin::SetUp();
        if (Repository::dayMode())
            Repository::setDayMode(false);
    }
    void TearDown() override {
        if (main) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !main->footerController()->reconnectRunning(); }, 10000));
        }
        MainWindowLogin::TearDown();
        QSettings prefs;
        if (savedDayMode.isValid())
            prefs.setValue(QString::fromLatin1(Repository::kDayModeKey), savedDayMode);
        else
            prefs.remove(QString::fromLatin1(Repository::kDayModeKey));
    }

    QVariant savedDayMode;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->lblBid()->text() != QStringLiteral("0,00"); }, 10000));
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
    const auto click = [&](const char* name) {
        auto* b = footer->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    };
    click("btnNotification");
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
    click("reconnect");
    EXPECT_TRUE(QTest::qWaitFor([&] { return connections() > before; }, 15000))
        << "Connect requests the server received: " << server->receivedOf<messages::Connect>().size()
        << ", open connections: " << server->openConnections();

    // Day style on the root widget, stored for the next start.
    click("modo");
    EXPECT_TRUE(main->isDayMode());
    EXPECT_EQ(main->styleSheet(), StyleSheet::day());
    EXPECT_TRUE(Repository::readDayModePreference());
    click("modo");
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
