// A real login against the in-process trading server opens the main window, which asks for the
// user's watch lists and shows them with live books.
#include "MainWindowLoginFixture.h"
#include "support/FormChild.h"

namespace {

using namespace std::chrono_literals;

TEST_F(MainWindowLogin, LoginOpensTheMainWindowWithTheUsersWatchLists) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(main->objectName(), QStringLiteral("principal"));
    EXPECT_EQ(PrincipalController::current(), main);
    auto* lbUser = main->findChild<QLabel*>(QStringLiteral("lbUser"));
    ASSERT_NE(lbUser, nullptr) << "the footer has no lbUser";
    EXPECT_EQ(lbUser->text(), QStringLiteral("User: ana"));

    // The window's first requests reached the server.
    ASSERT_TRUE(TradingServer::waitUntil(
        [&] {
            for (const auto& r : server->receivedOf<messages::PortfolioRequest>())
                if (r.statusportfolio() == messages::SNAPSHOT_PORTFOLIO && r.username() == "ana")
                    return true;
            return false;
        },
        10000ms));
    bool connected = false;
    for (const auto& c : server->receivedOf<messages::Connect>())
        connected = connected || c.username() == "ana";
    EXPECT_TRUE(connected);

    // The server's "Principal" becomes the selected tab, its first row the ticket's instrument,
    // and the window's book fills from the server's market data.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int i = main->findTabByText(QStringLiteral("Principal"));
            return i >= 0 && formChild<QTabWidget>(main, "tpMkData")->currentIndex() == i &&
                   !main->subscribeBook().empty();
        },
        10000));
    const auto& grids = main->marketDataPortfolioViewControllers();
    ASSERT_TRUE(grids.count(QStringLiteral("Principal")));
    EXPECT_FALSE(grids.at(QStringLiteral("Principal"))->data().empty());
    EXPECT_FALSE(formChild<QLineEdit>(main->lanzadorController(), "ticket")->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
            return offers && offers->rowCount() > 0;
        },
        10000));
    const auto book = Repository::book(main->subscribeBook());
    ASSERT_TRUE(book);
    EXPECT_EQ(BookViewController::sideOf(main->tableViewBookVController()->offerViewTable()), book->getAskBook());

    // For a person to look at: PRINCIPAL_SCREENSHOT=file.png saves the window, at
    // PRINCIPAL_SCREENSHOT_SIZE=WxH (1600x1000 by default), in the day style with PRINCIPAL_SCREENSHOT_DAY=1.
    if (const char* path = std::getenv("PRINCIPAL_SCREENSHOT")) {
        int width = 1600, height = 1000;
        if (const char* size = std::getenv("PRINCIPAL_SCREENSHOT_SIZE"))
            std::sscanf(size, "%dx%d", &width, &height);
        if (const char* day = std::getenv("PRINCIPAL_SCREENSHOT_DAY"); day && std::string(day) == "1")
            Repository::setDayMode(true);  // as the footer's switch does, so the books follow too
        // The compact layout with PRINCIPAL_SCREENSHOT_COMPACT=1.
        if (const char* compact = std::getenv("PRINCIPAL_SCREENSHOT_COMPACT"); compact && std::string(compact) == "1")
            main->isLight(true);
        stage->showNormal();
        stage->resize(width, height);
        QTest::qWait(300);
        EXPECT_TRUE(stage->grab().save(QString::fromLocal8Bit(path)));
    }
}

}  // namespace
