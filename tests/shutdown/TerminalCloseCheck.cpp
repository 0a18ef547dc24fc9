// Closes the terminal's main window while the local trading server floods it with market data,
// through the program's own entry (MainApp::main), so the whole shutdown runs as in a real close:
// event loop, link and actors, windows, Qt, static objects. Exit status 0 only when the login
// opened the main window, data was flowing at the close and everything after it ended cleanly; a
// use after free or a crash on the way ends it otherwise (the address sanitizer build reports it).
#include "blotter/ws/SimpleWebSocketListener.h"

#include "TradingServer.h"
#include "blotter/Repository.h"
#include "blotter/app/MainApp.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/utils/EncryptionUtil.h"
#include "marketdata.pb.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kFramesBeforeClose = 2000;  // market data read by the terminal when it closes
constexpr int kFloodPerSecond = 40000;

struct Run {
    std::unique_ptr<TradingServer> server;
    bool mainWindowOpened = false;
    std::uint64_t framesAtClose = 0;
};

Run& run() {
    static Run r;
    return r;
}

// Once the main window is up and books are moving: a flood of refills, then the close of the
// primary window, as the user's click on its close button does.
void watchAndClose() {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        QMainWindow* stage = MainApp::primaryStage();
        auto listener = Repository::sessionLink();
        if (!stage || !PrincipalController::current() || !listener)
            return;
        run().mainWindowOpened = true;
        static bool flooding = false;
        if (!flooding) {
            flooding = true;
            const auto& catalog = run().server->catalog();
            messages::IncrementalBook book;
            book.set_id(MarketCatalog::topicOf(catalog.instruments().front()));
            for (int i = 0; i < 5; ++i) {
                auto* bid = book.add_bids();
                bid->set_price(100.0 - i);
                bid->set_size(1000.0 + i);
                auto* ask = book.add_asks();
                ask->set_price(101.0 + i);
                ask->set_size(2000.0 + i);
            }
            run().server->flood(book, kFloodPerSecond, kFloodPerSecond * 120);
        }
        if (listener->framesRead() < static_cast<std::uint64_t>(kFramesBeforeClose))
            return;
        run().framesAtClose = listener->framesRead();
        timer->stop();
        stage->close();
    });
    timer->start();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Logs, settings and remembered credentials of this run go to a folder of its own.
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    MessageUtils::registerAllSchemas();

    ServerOptions options;
    options.port = 0;
    options.users = {{"ana", "Se cre:to"}};
    options.cipherKey = EncryptionUtil::deploymentKey().value_or("");
    options.updateIntervalMs = 2;  // every subscribed book moves every 2 ms
    options.tradeGenerals = true;
    options.newsIntervalMs = 50;
    run().server = std::make_unique<TradingServer>(options);
    run().server->start();

    // No modal box may wait for a click: any alert is recorded instead.
    Dialogs::startRecording();
    MainApp::setLoginWindowFactory([](QMainWindow* stage) {
        // The settings are loaded by now: the local environment points at this run's server.
        Repository::properties.setProperty("localhost", run().server->url());
        MainApp::LoginView view = LoginController::createView(stage);
        auto* user = view.root->findChild<QLineEdit*>(QStringLiteral("txtUsername"));
        auto* password = view.root->findChild<QLineEdit*>(QStringLiteral("password"));
        if (!user || !password) {
            std::fprintf(stderr, "the login form lacks its fields\n");
            std::exit(3);
        }
        user->setText(QStringLiteral("ana"));
        password->setText(QStringLiteral("Se cre:to"));
        QTimer::singleShot(0, view.root, view.login);
        watchAndClose();
        return view;
    });

    const int status = MainApp::main(argc, argv);
    run().server.reset();
    if (status != 0) {
        std::fprintf(stderr, "the terminal ended with status %d\n", status);
        return 1;
    }
    if (!run().mainWindowOpened || run().framesAtClose < static_cast<std::uint64_t>(kFramesBeforeClose)) {
        std::fprintf(stderr, "the terminal closed before the market was flowing (main window %d, frames %llu)\n",
                     run().mainWindowOpened ? 1 : 0, static_cast<unsigned long long>(run().framesAtClose));
        return 1;
    }
    std::printf("closed after %llu frames\n", static_cast<unsigned long long>(run().framesAtClose));
    return 0;
}
