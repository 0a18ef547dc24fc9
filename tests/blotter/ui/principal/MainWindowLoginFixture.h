#pragma once
// Logs in through the real login window against the in-process trading server.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>

#include "blotter/Repository.h"
#include "TradingServer.h"
#include "routing.pb.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/market/BookVO.h"
#include "support/MouseReach.h"
#include "support/TempDir.h"
#include "blotter/utils/EncryptionUtil.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

#include <chrono>
#include <set>

class MainWindowLogin : public ::testing::Test {
protected:
    virtual ServerOptions options() const {
        ServerOptions o;
        o.users = {{"ana", "Se cre:to"}};
        return o;
    }
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        ServerOptions o = options();
        o.port = 0;
        o.cipherKey = EncryptionUtil::deploymentKey().value();
        server = std::make_unique<TradingServer>(o);
        server->start();
        setRepositoryProperties();
        Dialogs::startRecording();
        LoginController::setMainWindowFactory(
            [](QMainWindow* stage) { return PrincipalController::createMainWindow(stage); });
    }
    void TearDown() override {
        stage.reset();
        LoginController::setMainWindowFactory(nullptr);
        Dialogs::stopRecording();
        LoginController::resetForTests();
        server.reset();
        system.reset();
        // What the session posted to the UI thread runs now, before the reset, not in the next
        // test of the same process.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MarketDataPortfolioViewController::setLastSelectedStatistic(std::nullopt);
        Repository::resetForTests();
    }

    // What a terminal of this fixture is configured with: the test server's address, the test
    // folder's credentials. Again after each Repository::resetForTests() of a restart.
    void setRepositoryProperties() {
        Repository::properties.setProperty("update-url", "https://updates.example.invalid/");
        Repository::properties.setProperty("localhost", server->url());
        Repository::properties.setProperty("forex-symbol", "USD/CLP");
        Repository::setCredencialPath(QString::fromStdString((dir.path() / "credenciales.txt").string()));
    }

    // The terminal ends as a restart ends it (its window gone, its state cleared) and is
    // configured again; the server keeps what it stored.
    void restartTerminal() {
        stage.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LoginController::resetForTests();
        Repository::resetForTests();
        setRepositoryProperties();
    }

    // Logs in through the login window (remember: with "guardar contraseña" ticked); the main
    // window that replaced it, or null.
    PrincipalController* logIn(const QString& user, const QString& password, bool remember = false) {
        stage = std::make_unique<QMainWindow>();
        auto view = LoginController::createView(stage.get());
        stage->setCentralWidget(view.root);
        auto* login = static_cast<LoginController*>(view.root);
        login->setActorSystem(system.get());
        login->setConnectTimeout(std::chrono::seconds(10));
        login->setExitHandler([](int) {});
        stage->show();
        auto* userField = login->findChild<QLineEdit*>(QStringLiteral("txtUsername"));
        auto* passwordField = login->findChild<QLineEdit*>(QStringLiteral("password"));
        EXPECT_TRUE(userField && passwordField) << "the login form lacks its fields";
        if (!userField || !passwordField)
            return nullptr;
        QTest::keyClicks(userField, user);
        QTest::keyClicks(passwordField, password);
        if (remember) {
            auto* keep = login->findChild<QCheckBox*>(QStringLiteral("chkGuardarContrasena"));
            EXPECT_TRUE(keep) << "the login form lacks chkGuardarContrasena";
            if (keep && !keep->isChecked())
                QTest::mouseClick(keep, Qt::LeftButton);
        }
        QTest::keyClick(passwordField, Qt::Key_Return);
        PrincipalController* window = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                window = qobject_cast<PrincipalController*>(stage->centralWidget());
                return window != nullptr;
            },
            10000);
        for (auto& shown : Dialogs::takeShown())
            if (shown.kind == Dialogs::Kind::Alert)
                alerts.push_back(shown.message);
        return window;
    }

    // Whether the session's whole replay of the orders is in: until then a cancel, a replace or
    // a basket's send is refused, so a test that presses one after a login or a reconnection
    // waits here first.
    static bool ordersKnown() { return OrdersModel::instance().ordersKnowledge() == OrdersKnowledge::Known; }
    static bool waitOrdersKnown(int ms = 20000) { return QTest::qWaitFor(ordersKnown, ms); }

    // The tab that holds `widget` in front, in every tab widget of the window.
    static void bringInFront(QWidget* window, QWidget* widget) {
        for (auto* tabs : window->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(widget))
                    tabs->setCurrentIndex(i);
    }

    // Opens a window with the user's click and waits until it shows; null when it did not.
    template <typename Find>
    static QWidget* openBy(QAbstractButton* button, Find find) {
        if (!button || !clickAsUser(button))
            return nullptr;
        QWidget* window = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                window = find();
                return window && window->isVisible();
            },
            10000);
        if (window)
            (void)QTest::qWaitForWindowExposed(window);
        return window;
    }
    // The top-level window shown since `before` whose title starts so.
    static QWidget* titled(const QString& start, const std::set<QWidget*>& before) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.count(w) && w->windowTitle().startsWith(start))
                return w;
        return nullptr;
    }
    static std::set<QWidget*> shownNow() {
        std::set<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                out.insert(w);
        return out;
    }

    // Whether what the terminal sent before now is at the server: the link keeps the order of
    // sends, so it is once a request sent now has arrived.
    bool sentSoFarArrived() const {
        const auto marker = server->received().size();
        return Repository::orderDesk().requestPreTyped() == Sending::Sent &&
               TradingServer::waitUntil([&] { return server->received().size() > marker; }, std::chrono::seconds(10));
    }

    // A buy far below the market, as a raw session sends it: it rests.
    static messages::NewOrderRequest restingBuy(const std::string& id, const std::string& account) {
        messages::NewOrderRequest r;
        auto& o = *r.mutable_order();
        o.set_id(id);
        o.set_account(account);
        o.set_symbol("FALABELLA");
        o.set_side(messages::BUY);
        o.set_ordtype(messages::LIMIT);
        o.set_orderqty(100);
        o.set_price(1);  // far below the market: it rests
        o.set_securityexchange(messages::XSGO);
        o.set_settltype(messages::T2);
        o.set_securitytype(messages::CS);
        o.set_tif(messages::DAY);
        return r;
    }

    TempDir dir;
    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    std::unique_ptr<TradingServer> server;
    std::unique_ptr<QMainWindow> stage;
    // The alerts the login showed.
    std::vector<Dialogs::Message> alerts;
};

// Both layouts may log in ("ana" the full one, "operador" the compact one), and the windows a
// test opened beside the main window close when it ends.
template <typename Base>
class WithBothLayouts : public Base {
protected:
    ServerOptions options() const override {
        ServerOptions o = Base::options();
        o.users.emplace("operador", "operador1");
        return o;
    }
    void TearDown() override {
        closeWindowsBeside();
        Base::TearDown();
    }
    void closeWindowsBeside() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this->stage.get() && w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose))
                w->close();
    }
};
