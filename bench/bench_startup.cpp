// The terminal's start, run as the terminal runs it (MainApp::main, offscreen): from the start
// of the process to the login window on screen (its first paint), then, logging in against the
// local trading server whose user has 500 instruments in the "Principal" watch list, from the
// click on "Ingresar" (so the connection and the server's acceptance count too) to the main
// window on screen, and to its watch list on screen with all 500 rows.
//
// One run a process: the terminal makes its QApplication once. HOME is a fresh folder, so no
// saved credentials or settings of the machine's user take part.

#include "PaintWatch.h"
#include "TradingServer.h"

#include "blotter/Repository.h"
#include "blotter/app/MainApp.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/utils/EncryptionUtil.h"
#include "blotter/utils/ProcessAge.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>

namespace {

using bench::Clock;
constexpr int kWatchListInstruments = 500;
constexpr auto kGiveUp = std::chrono::seconds(30);

bool inside(const QObject* object, const QMetaObject& type) {
    for (const QObject* o = object; o; o = o->parent())
        if (o->metaObject()->inherits(&type))
            return true;
    return false;
}

// Watches every paint of the application: the login window's first, the main window's first
// and the first of a watch list showing all its instruments; it logs in once the login window
// is on screen and ends the event loop at the last.
class StartWatch : public QObject {
public:
    std::optional<Clock::time_point> loginShown, loginClicked, mainShown, listShown;
    QPointer<QWidget> loginRoot;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        const auto now = Clock::now();
        if (!loginShown && loginRoot && inside(watched, *loginRoot->metaObject())) {
            loginShown = now;
            // As the user does: the form is filled and "Ingresar" clicked on a later turn.
            QTimer::singleShot(0, this, [this] { logIn(); });
        }
        if (loginClicked && !mainShown && inside(watched, PrincipalController::staticMetaObject))
            mainShown = now;
        if (mainShown && !listShown)
            for (const QObject* o = watched; o; o = o->parent())
                if (auto* grid = qobject_cast<const MarketDataPortfolioViewController*>(o)) {
                    if (grid->model()->rowCount() >= kWatchListInstruments &&
                        watched == grid->marketDataStatisticsTable()->viewport()) {
                        listShown = now;
                        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
                    }
                    break;
                }
        return QObject::eventFilter(watched, event);
    }

private:
    void logIn() {
        if (!loginRoot)
            return;
        auto* user = loginRoot->findChild<QLineEdit*>(QStringLiteral("txtUsername"));
        auto* password = loginRoot->findChild<QLineEdit*>(QStringLiteral("password"));
        auto* enter = loginRoot->findChild<QPushButton*>(QStringLiteral("btnIngresar"));
        if (!user || !password || !enter) {
            QCoreApplication::exit(1);
            return;
        }
        user->setText(QStringLiteral("ana"));
        password->setText(QStringLiteral("Se cre:to"));
        loginClicked = Clock::now();
        enter->click();
    }
};

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_StartAndLogIn(benchmark::State& state) {
    static bool ran = false;
    for (auto _ : state) {
        if (std::exchange(ran, true)) {
            state.SkipWithError("one start a process");
            return;
        }
        const std::optional<double> ageAtStart = ProcessAge::milliseconds();

        ServerOptions options;
        options.port = 0;
        options.users = {{"ana", "Se cre:to"}};
        options.cipherKey = EncryptionUtil::deploymentKey().value_or(std::string());
        for (int i = 0; i < kWatchListInstruments; ++i) {
            MarketCatalog::Instrument in;
            in.symbol = fmt::format("ACC{:03d}", i);
            in.source = messages::BCS;
            in.settlType = messages::T2;
            in.securityType = messages::CS;
            in.currency = "CLP";
            in.name = in.symbol;
            in.price = 1000 + i;
            in.tick = 0.1;
            options.instruments.push_back(in);
        }
        TradingServer server(options);
        server.start();
        // The server's start is not the terminal's: the clock starts again here.
        const auto started = Clock::now();

        StartWatch watch;
        MainApp::setLoginWindowFactory([&](QMainWindow* stage) {
            // The terminal's own settings are read by now; the localhost one is this server.
            Repository::properties.setProperty("localhost", server.url());
            MainApp::LoginView view = LoginController::createView(stage);
            watch.loginRoot = view.root;
            qApp->installEventFilter(&watch);
            QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kGiveUp), qApp,
                               [] { QCoreApplication::exit(2); });
            return view;
        });
        static char name[] = "bench_startup";
        char* argv[] = {name, nullptr};
        const int rc = MainApp::main(1, argv);
        server.stop();
        MainApp::setLoginWindowFactory({});
        if (rc != 0 || !watch.loginShown || !watch.listShown) {
            state.SkipWithError(rc == 2 ? "gave up waiting for the windows" : "the start failed");
            return;
        }
        if (ageAtStart)
            state.counters["process_to_main_ms"] = *ageAtStart;
        state.counters["login_shown_ms"] = ageAtStart.value_or(0.0) + msBetween(started, *watch.loginShown);
        state.counters["main_shown_after_login_ms"] = msBetween(*watch.loginClicked, *watch.mainShown);
        state.counters["watch_list_shown_after_login_ms"] = msBetween(*watch.loginClicked, *watch.listShown);
    }
}
BENCHMARK(BM_StartAndLogIn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A fresh home: the logs, saved credentials and settings of this run only.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
