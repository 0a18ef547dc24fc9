#include "blotter/app/MainApp.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include <QtCore/QTimer>

#include "blotter/utils/NumberLocale.h"

#include "blotter/Repository.h"
#include "blotter/model/market/TradeTapeModel.h"
#include "blotter/service/BookOwnerRules.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/shell/UpdateDialogs.h"
#include "blotter/utils/ConfigGenerator.h"
#include "blotter/utils/DailyShutdown.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/utils/ShutdownSignals.h"
#include "blotter/utils/MediaSoundPlayer.h"
#include "blotter/utils/NativeLibraryLoader.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/StoreFile.h"
#include "blotter/utils/StoreNotice.h"
#include "blotter/utils/Platform.h"
#include "blotter/utils/QtLogBridge.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QtCore/QDir>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.MainApp");
    return l;
}

QPointer<QMainWindow>& primary() {
    static QPointer<QMainWindow> p;
    return p;
}

MainApp::LoginViewFactory& loginFactory() {
    static MainApp::LoginViewFactory f;
    return f;
}

// The timer re-reads the wall clock at least this often, so a suspended machine or a changed
// clock still brings the alert at 07:00.
constexpr qint64 kMaxTimerStepMs = 5 * 60 * 1000;

}  // namespace

MainApp::MainApp()
    : exit_([](int status) { QCoreApplication::exit(status); }),
      clock_([] { return QDateTime::currentDateTimeUtc(); }) {
    shutdownTimer_.setSingleShot(true);
    shutdownTimer_.setTimerType(Qt::PreciseTimer);
    connect(&shutdownTimer_, &QTimer::timeout, this, &MainApp::checkShutdown);
}

MainApp::~MainApp() = default;

QMainWindow* MainApp::primaryStage() { return primary().data(); }

void MainApp::setLoginWindowFactory(LoginViewFactory factory) { loginFactory() = std::move(factory); }

int MainApp::main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Market data is made on the network threads and let go on the UI thread. With an arena per
    // thread (the default allows eight per core) each arena keeps the holes of what another
    // thread freed, and the resident size creeps up all day; a few shared arenas reuse them.
    // Set before any thread starts. An arena_max given in GLIBC_TUNABLES wins (to measure others).
    if (const char* tunables = std::getenv("GLIBC_TUNABLES");
        tunables == nullptr || std::strstr(tunables, "glibc.malloc.arena_max") == nullptr)
        mallopt(M_ARENA_MAX, kMallocArenas);
#endif
    LogConfig::init(QDir::homePath().toStdString());
    QtLogBridge::install();
    QApplication app(argc, argv);
    NumberLocale::install();
    // A stop request (SIGTERM, Ctrl+C) ends the event loop, so the shutdown below runs and the
    // logs are flushed.
    ShutdownSignals::install([](int) { QCoreApplication::exit(0); }, &app);
    QCoreApplication::setOrganizationName(QStringLiteral("nq"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("nq.cl"));
    QCoreApplication::setApplicationName(QStringLiteral("blotter"));
    // The primary window ends the program through its close handler, not by being the last one.
    QApplication::setQuitOnLastWindowClosed(false);
    initBlotterResources();
    BLOG_INFO(log(), "Iniciando terminal");
    int rc = 0;
    {
        QMainWindow stage;
        MainApp mainApp;
        if (!loginFactory())
            setLoginWindowFactory(&LoginController::createView);
        // A successful login opens the main window in the primary window.
        LoginController::setMainWindowFactory(
            [](QMainWindow* primaryStage) { return PrincipalController::createMainWindow(primaryStage); });
        mainApp.start(&stage);
        rc = app.exec();
        // The link and the actors end before the windows and Qt do: they post to the UI thread
        // and apply to the models until they stop.
        Repository::endSession();
    }
    // Qt objects held by shared state go before the application does.
    Repository::setSoundPlayer(nullptr);
    Notifier::INSTANCE().setPresenter(nullptr);
    LogConfig::flushAll();
    return rc;
}

void MainApp::start(QMainWindow* stage) {
    QPointer<QMainWindow> guarded(stage);
    QMetaObject::invokeMethod(
        this,
        [this, guarded] {
            if (guarded)
                startSequence(guarded.data());
        },
        Qt::QueuedConnection);
}

void MainApp::fail(QWidget* stage, const QString& message) {
    BLOG_ERROR(log(), "{}", message.toStdString());
    logAndContinue(log(), "fail", [&] {
        Dialogs::alert(stage, {QMessageBox::Critical, QStringLiteral("Error"),
                               QStringLiteral("No se pudo iniciar la aplicación."), message});
    });
    // Never leave a process without a window behind.
    exit_(1);
}

bool MainApp::startSequence(QMainWindow* stage) {
    stage_ = stage;
    // Live views (books, tapes, watch lists) take their pending changes once per 60 Hz frame.
    FrameTick::setInterval(std::chrono::microseconds(16'667));
    // A window under the ten-book window (or minimised) spends no frame painting.
    new WindowsInSight(this);
    try {
        // Before the first QSettings: a FIFO or a folder in its file's place would hang it.
        StoreFile::setAsideSettingsNotFiles();
        // The configuration is the repository's first use: everything after it reads settings.
        Repository::loadProperties();
        // The tapes mark the house brokerage's own trades.
        TradeTapeModel::setOwnBrokerCode(
            Repository::property(QString::fromLatin1(BookOwnerRules::kHouseBrokerCodeKey)).value_or(QString()));
        applyVersionTitle(stage);
        NativeLibraryLoader::loadNativeLibraries();
        checkForUpdates(stage);
        prepareSounds(Platform::current());
        placeLoginView(stage);
        // A close request ends the program.
        stage->installEventFilter(this);
        stage->setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));
    } catch (const std::exception& e) {
        fail(stage, QString::fromStdString(e.what()));
        return false;
    }
    logAndContinue(log(), "startSequence", [&] { showPrimary(stage); });
    return true;
}

void MainApp::applyVersionTitle(QMainWindow* stage) {
    const QString version = Repository::property(QStringLiteral("version")).value_or(QStringLiteral("dev"));
    Repository::setAppVersion(version);
    stage->setWindowTitle(version);
}

void MainApp::checkForUpdates(QMainWindow* stage) {
    // Its dialogs come after the start-up, on later turns of the loop.
    if (!ConfigGenerator::ui())
        UpdateDialogs::install();
    ConfigGenerator::checkForUpdateAndGenerateConfig(stage);
}

void MainApp::placeLoginView(QMainWindow* stage) {
    const auto& factory = loginFactory();
    if (!factory) {
        BLOG_INFO(log(), "Sin vista de login instalada; se muestra la ventana principal vacía");
        ScreenFit::fit(stage, QSize(480, 320));
        return;
    }
    LoginView view = factory(stage);
    if (!view.root)
        throw std::runtime_error("No se pudo cargar la vista de login");
    loginRoot_ = view.root;
    login_ = std::move(view.login);
    // Enter in the login view logs in.
    view.root->installEventFilter(this);
    stage->setCentralWidget(view.root);
    ScreenFit::fitOnPointerScreen(stage, view.root->sizeHint().expandedTo(view.root->minimumSizeHint()));
}

void MainApp::showPrimary(QMainWindow* stage) {
    primary() = stage;
    stage->show();
    // The frame the window manager gave it is known once it is mapped: its title bar and bottom
    // edge must lie on the screen.
    QTimer::singleShot(0, stage, [stage] { ScreenFit::keepFrameOnScreen(stage); });
    QTimer::singleShot(300, stage, [stage] { ScreenFit::keepFrameOnScreen(stage); });
    // The notifier places its pop-ups by this window.
    if (!Notifier::INSTANCE().presenter())
        PopupNotifier::install();
    Notifier::INSTANCE().setStage(stage);
    // Said once, as the session starts: nothing of it could be kept.
    if (!ConfigManager::storeFolderWritable())
        StoreNotice::folderNotWritable(ConfigManager::storeFolder());
    scheduleAppShutdown(stage);
}

void MainApp::prepareSounds(const Platform& platform) {
    if (!platform.osLower().contains(QLatin1String("win")))
        return;
    std::shared_ptr<SoundPlayer> player = soundFactory_ ? soundFactory_() : std::make_shared<MediaSoundPlayer>();
    Repository::setSoundPlayer(std::move(player));
}

bool MainApp::eventFilter(QObject* watched, QEvent* event) {
    bool consumed = false;
    logAndContinue(log(), "eventFilter", [&] {
        if (watched == stage_.data() && event->type() == QEvent::Close) {
            // Open questions are declined before the program ends under them.
            Dialogs::afterOpenClose(this, [this] { exit_(0); });
            return;
        }
        if (watched == loginRoot_.data() && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && login_) {
                login_();
                consumed = true;
            }
        }
    });
    return consumed || QObject::eventFilter(watched, event);
}

void MainApp::scheduleAppShutdown(QWidget* stage) {
    shutdownStage_ = stage;
    arm(std::nullopt);
}

void MainApp::arm(const std::optional<QDateTime>& previous) {
    target_ = DailyShutdown::nextTarget(clock_(), Repository::zoneID(), previous);
    BLOG_INFO(log(), "Cierre diario programado para {}",
              target_->toTimeZone(Repository::zoneID()).toString(Qt::ISODate).toStdString());
    rearmTimer();
}

void MainApp::rearmTimer() {
    const qint64 remaining = DailyShutdown::delayUntil(clock_(), *target_).count();
    shutdownTimer_.start(static_cast<int>(std::min(remaining, kMaxTimerStepMs)));
}

void MainApp::checkShutdown() {
    logAndContinue(log(), "checkShutdown", [this] {
        if (!target_)
            return;
        if (DailyShutdown::delayUntil(clock_(), *target_).count() > 0) {
            rearmTimer();
            return;
        }
        // Due: the alert runs on a later turn of the loop; the next morning is armed at once.
        QPointer<QWidget> stage = shutdownStage_;
        QMetaObject::invokeMethod(
            this, [this, stage] { showShutdownMessage(stage.data()); }, Qt::QueuedConnection);
        arm(target_);
    });
}

void MainApp::showShutdownMessage(QWidget* stage) {
    // A question open at the close is declined first: nothing it asked is sent.
    if (Dialogs::openCount() > 0) {
        QPointer<QWidget> guarded(stage);
        Dialogs::afterOpenClose(this, [this, guarded] { showShutdownMessage(guarded.data()); });
        return;
    }
    logAndContinue(log(), "showShutdownMessage", [stage, this] {
        // Only its OK button closes it, and closing it ends the program.
        Dialogs::Message m{QMessageBox::Information, QString::fromUtf8(kShutdownTitle), QString(),
                           QString::fromUtf8(kShutdownText)};
        m.styled = true;
        m.styleClass = QStringLiteral("your-dialog-class");
        m.frameless = true;
        m.onlyByButton = true;
        Dialogs::alert(stage, m);
        BLOG_INFO(log(), "Cierre diario aceptado");
        exit_(0);
    });
}
