// A real login against the in-process trading server opens the main window, which asks for the
// user's watch lists and shows them with live books.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>

#include "Repository.h"
#include "TradingServer.h"
#include "controller/BookVerticalController.h"
#include "controller/LanzadorController.h"
#include "controller/LoginController.h"
#include "controller/MarketDataPortfolioViewController.h"
#include "controller/PrincipalController.h"
#include "controller/Resources.h"
#include "model/BookVO.h"
#include "support/TempDir.h"
#include "utils/EncryptionUtil.h"
#include "utils/MessageUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

namespace {

using namespace std::chrono_literals;

class MainWindowLogin : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        ServerOptions o;
        o.port = 0;
        o.users = {{"ana", "Se cre:to"}};
        o.cipherKey = EncryptionUtil::deploymentKey().value();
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
        stage.reset();
        LoginController::setMainWindowFactory(nullptr);
        LoginController::setAlertPresenter(nullptr);
        LoginController::resetForTests();
        server.reset();
        system.reset();
        MarketDataPortfolioViewController::setLastSelectedStatistic(std::nullopt);
        Repository::resetForTests();
    }

    TempDir dir;
    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    std::unique_ptr<TradingServer> server;
    std::unique_ptr<QMainWindow> stage;
    std::vector<LoginController::Alert> alerts;
};

TEST_F(MainWindowLogin, LoginOpensTheMainWindowWithTheUsersWatchLists) {
    stage = std::make_unique<QMainWindow>();
    auto view = LoginController::createView(stage.get());
    stage->setCentralWidget(view.root);
    auto* login = static_cast<LoginController*>(view.root);
    login->setActorSystem(system.get());
    login->setConnectTimeout(10000ms);
    login->setExitHandler([](int) {});
    stage->show();
    login->txtUsername()->setText(QStringLiteral("ana"));
    login->password()->setText(QStringLiteral("Se cre:to"));
    login->login();

    PrincipalController* main = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            main = qobject_cast<PrincipalController*>(stage->centralWidget());
            return main != nullptr;
        },
        10000));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(main->objectName(), QStringLiteral("principal"));
    EXPECT_EQ(PrincipalController::current(), main);
    auto* lbUser = main->findChild<QLabel*>(QStringLiteral("lbUser"));
    ASSERT_NE(lbUser, nullptr) << "the footer has no lbUser";
    EXPECT_EQ(lbUser->text(), QStringLiteral("User: ana"));

    // The window's first requests reached the server.
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        for (const auto& r : server->receivedOf<messages::PortfolioRequest>())
            if (r.statusportfolio() == messages::SNAPSHOT_PORTFOLIO && r.username() == "ana")
                return true;
        return false;
    }, 10000ms));
    bool connected = false;
    for (const auto& c : server->receivedOf<messages::Connect>())
        connected = connected || c.username() == "ana";
    EXPECT_TRUE(connected);

    // The server's "Principal" becomes the selected tab, its first row the ticket's instrument,
    // and the window's book fills from the server's market data.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int i = main->findTabByText(QStringLiteral("Principal"));
            return i >= 0 && main->tpMkData()->currentIndex() == i && !main->subscribeBook().empty();
        },
        10000));
    const auto& grids = main->marketDataPortfolioViewControllers();
    ASSERT_TRUE(grids.count(QStringLiteral("Principal")));
    EXPECT_FALSE(grids.at(QStringLiteral("Principal"))->data().empty());
    EXPECT_FALSE(main->lanzadorController()->ticket()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* offers = main->tableViewBookVController()->offerViewTable()->model();
            return offers && offers->rowCount() > 0;
        },
        10000));
    const auto book = Repository::book(main->subscribeBook());
    ASSERT_TRUE(book);
    EXPECT_EQ(main->tableViewBookVController()->offerViewTable()->model(), book->getAskBook());

    // For a person to look at: PRINCIPAL_SCREENSHOT=file.png saves the window.
    if (const char* path = std::getenv("PRINCIPAL_SCREENSHOT")) {
        stage->showNormal();
        stage->resize(1600, 1000);
        QTest::qWait(300);
        EXPECT_TRUE(stage->grab().save(QString::fromLocal8Bit(path)));
    }
}

}  // namespace
