/*
 * Drives the program's start and its daily close on a fake platform with a temporary home folder,
 * and checks what the user would see and how the program ends. The fixture puts its doubles in
 * process-wide slots (Platform, Dialogs, Notifier, the login view factory) and takes them out
 * after each test. A test calls MainApp, turns the event loop by hand where the work is posted,
 * then reads the result from the stage, the recorded dialogs and the collected exit statuses. The
 * exit handler only records, so a test runs on past the point where the program would have ended.
 */
#include "blotter/app/MainApp.h"
#include "blotter/Repository.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/core/FakePlatform.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/shell/Resources.h"
#include "support/TempDir.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/utils/BasketRemovals.h"
#include "blotter/utils/ConfigGenerator.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/StoreFile.h"
#include "blotter/utils/StoreNotice.h"
#include "support/FifoGuard.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Keeps the sounds in the order they were asked for, so a test can compare the whole list.
class RecordingSounds : public SoundPlayer {
public:
    void play(Sound s) override { played.push_back(s); }
    std::vector<Sound> played;
};

// TearDown runs while app and stage still exist. The members go after it in reverse order of
// declaration: stage before app, and the temporary home last.
class StartSequence : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        Repository::resetForTests();
        platform = std::make_shared<FakePlatform>();
        platform->os = QStringLiteral("Linux");
        platform->home = QString::fromStdString(home.path().string());
        // The fixture keeps its own pointer to the installed object, so a test can still change os
        // afterwards, as the failure cases do.
        Platform::setCurrent(platform);
        // Each call adds an entry, so an expectation of {0} checks both the status and that the
        // handler ran just once.
        app.setExitHandler([this](int status) { exits.push_back(status); });
        Dialogs::startRecording();
    }
    void TearDown() override {
        // The start paces the frame clock for the whole process; the tests after these, run in
        // the same process, expect the unpaced clock of a test binary.
        FrameTick::setInterval(std::chrono::microseconds(0));
        Dialogs::stopRecording();
        // The factory set by installLoginView captures the fixture, so it must not stay behind
        // when the fixture goes.
        MainApp::setLoginWindowFactory(nullptr);
        // A start leaves a presenter in the process-wide Notifier; without this the next test
        // would inherit it.
        Notifier::INSTANCE().setPresenter(nullptr);
        Platform::setCurrent(nullptr);
        Repository::resetForTests();
    }

    // A login view like the real one: a user field and a password field in a root widget.
    void installLoginView() {
        MainApp::setLoginWindowFactory([this](QMainWindow*) {
            // The root has no parent here and owns both fields, so the user pointer is good only
            // as long as the view lives.
            auto* root = new QWidget;
            auto* layout = new QVBoxLayout(root);
            user = new QLineEdit(root);
            // The tests look the field up by this name.
            user->setObjectName(QStringLiteral("txtUsername"));
            layout->addWidget(user);
            layout->addWidget(new QLineEdit(root));
            // The second member is the login action. Here it only counts, which lets a test tell
            // which keys trigger it.
            return MainApp::LoginView{root, [this] { ++logins; }};
        });
    }

    TempDir home;
    std::shared_ptr<FakePlatform> platform;
    MainApp app;
    QMainWindow stage;
    std::vector<int> exits;
    QLineEdit* user = nullptr;
    int logins = 0;
};

}  // namespace

TEST_F(StartSequence, RunsEveryStepUpToTheLoginView) {
    installLoginView();
    app.start(&stage);
    EXPECT_FALSE(stage.isVisible());  // posted, not run yet
    QCoreApplication::processEvents();

    // A failed start reports itself in an error dialog, so this comes first and stops the test
    // before the window checks.
    ASSERT_TRUE(Dialogs::takeShown().empty());
    EXPECT_TRUE(stage.isVisible());
    EXPECT_EQ(MainApp::primaryStage(), &stage);
    const QString expected = QString::fromLatin1(BLOTTER_DEPLOYMENT) == QLatin1String("production") ? "3.1.8" : "dev";
    // The literal title is checked for these two deployments only: "production" gives "3.1.8",
    // "localhost" gives "dev". Under another name the title is compared just with the version
    // property, below.
    if (QString::fromLatin1(BLOTTER_DEPLOYMENT) == QLatin1String("production") ||
        QString::fromLatin1(BLOTTER_DEPLOYMENT) == QLatin1String("localhost")) {
        EXPECT_EQ(stage.windowTitle(), expected);
    }
    EXPECT_EQ(stage.windowTitle(), Repository::property("version").value_or("dev"));
    EXPECT_EQ(Repository::appVersion(), stage.windowTitle());
    EXPECT_EQ(Repository::credencialPath(),
              platform->home + "/nq/" + *Repository::property("application") + "/credentials.enc");
    EXPECT_EQ(stage.centralWidget()->findChild<QLineEdit*>("txtUsername"), user);
    EXPECT_FALSE(stage.windowIcon().isNull());
    EXPECT_TRUE(Notifier::INSTANCE().presenter());
    EXPECT_TRUE(app.shutdownTarget());
    EXPECT_FALSE(Repository::soundPlayer());  // no order sounds on this system

    // The keys go to the user field, and the count is cumulative: Return makes it 1, a letter and
    // Escape leave it at 1, and the keypad's Enter, a key code of its own in Qt, makes it 2.
    QTest::keyClick(user, Qt::Key_Return);
    EXPECT_EQ(logins, 1);
    QTest::keyClick(user, Qt::Key_A);
    QTest::keyClick(user, Qt::Key_Escape);
    EXPECT_EQ(logins, 1);
    QTest::keyClick(user, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(logins, 2);

    EXPECT_TRUE(exits.empty());
    // No event turn follows, so the exit handler has to run within close() itself.
    stage.close();
    EXPECT_EQ(exits, std::vector<int>{0});
}

// A FIFO where each stored file is expected (the remembered login, the settings, the columns, the
// basket removals): the start reads none of them as it would a file. The login window comes, each
// is set aside and said, and what the session reads next reads nothing from them either.
TEST_F(StartSequence, AFifoInPlaceOfEachStoreFileNeitherHoldsTheStartNorStays) {
    // The paths are needed before the start has run, so the home folder and the properties are set
    // by hand. The credencialPath check below confirms that the start arrives at the same folder.
    ConfigManager::setHomeFolder(platform->home);
    Repository::loadProperties();
    MainApp::setLoginWindowFactory(&LoginController::createView);
    const QString folder = ConfigManager::storeFolder();
    QStringList files = {folder + QStringLiteral("/credentials.enc"), ConfigManager::resolveFile(),
                         ConfigManager::userFile(QStringLiteral("basketRemovals.json"))};
    files << StoreFile::settingsFiles();
    std::vector<std::filesystem::path> fifos;
    for (const QString& f : files)
        fifos.emplace_back(f.toStdString());
    ASSERT_TRUE(FifoGuard::lay(fifos));
    // Opening a FIFO to read normally blocks until a writer opens it, so one careless read would
    // hang the start. The three reads after it stand for what a session asks for next.
    const bool held = FifoGuard::run(fifos, [&] {
        app.start(&stage);
        QCoreApplication::processEvents();
        (void)ConfigManager::loadConfig();
        (void)BasketRemovals::forSessionUser();
        (void)QSettings().value(QStringLiteral("estilo"));
        QCoreApplication::processEvents();
    });
    EXPECT_FALSE(held) << "the start waited on a FIFO";
    EXPECT_TRUE(Dialogs::takeShown().empty());
    EXPECT_TRUE(stage.isVisible());
    EXPECT_TRUE(stage.findChild<QLineEdit*>(QStringLiteral("txtUsername")));
    EXPECT_EQ(Repository::credencialPath(), files[0]);
    for (const auto& fifo : fifos) {
        SCOPED_TRACE(fifo.string());
        // symlink_status looks at the name without following a link or opening the FIFO. The old
        // name must be free and the FIFO itself must be found under the new one, as in
        // credentials.enc.bad: moved, not copied.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fifo)));
        EXPECT_TRUE(std::filesystem::is_fifo(fifo.string() + ".bad"));
    }
    // Each said, in the one notice of their title.
    NoticeArea* area = NoticeArea::attach(&stage);
    ASSERT_TRUE(area && area->shownRow());
    // The count follows the number of settings files: with two of them five FIFOs are laid, and
    // the title ends in "(5 avisos)".
    EXPECT_EQ(area->shownRow()->titleLabel()->text(),
              QString::fromUtf8("%1 (%2 avisos)").arg(QString::fromUtf8(StoreNotice::kTitle)).arg(fifos.size()));
    // Only the beginning is compared, as the other files' texts share this message; it also fixes
    // the login file as the first one told.
    EXPECT_TRUE(area->shownRow()->messageLabel()->text().startsWith(StoreNotice::setAsideText(
        QString::fromUtf8("usuario y contraseña recordados"), files[0] + QStringLiteral(".bad"))));
    for (const auto& fifo : fifos)
        std::filesystem::remove(fifo.string() + ".bad");
    stage.close();
    ConfigManager::setHomeFolder(std::nullopt);
}

TEST_F(StartSequence, WithoutALoginViewTheTitledWindowIsShown) {
    // Called directly, the sequence runs at once and returns its result, so no event turn is
    // needed as it is after start().
    ASSERT_TRUE(app.startSequence(&stage));
    EXPECT_TRUE(stage.isVisible());
    EXPECT_TRUE(Dialogs::takeShown().empty());
    EXPECT_TRUE(app.shutdownTarget());
}

TEST_F(StartSequence, AFailureBeforeTheWindowEndsTheProgramWithAnError) {
    struct Case {
        const char* what;
        QString os;
        bool failingView;
    };
    const Case cases[] = {
        {"login view cannot be loaded", QStringLiteral("Linux"), true},
        {"unsupported system", QStringLiteral("Plan9"), false},
    };
    for (const Case& c : cases) {
        Repository::resetForTests();
        exits.clear();
        platform->os = c.os;
        // The unsupported system gets a working view, so that only its name can make that start
        // fail.
        if (c.failingView)
            MainApp::setLoginWindowFactory(
                [](QMainWindow*) -> MainApp::LoginView { throw std::runtime_error("vista no disponible"); });
        else
            installLoginView();
        // A new MainApp for each case: the empty shutdownTarget below then speaks for this start
        // alone. It needs its own exit handler, since the fixture's belongs to app.
        MainApp fresh;
        fresh.setExitHandler([this](int status) { exits.push_back(status); });
        QMainWindow window;
        EXPECT_FALSE(fresh.startSequence(&window)) << c.what;
        EXPECT_FALSE(window.isVisible()) << c.what;
        EXPECT_EQ(exits, std::vector<int>{1}) << c.what;
        // Taking the dialogs also empties the record; otherwise the second case would find two.
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].kind, Dialogs::Kind::Alert);
        EXPECT_EQ(shown[0].message.icon, QMessageBox::Critical);
        EXPECT_EQ(shown[0].message.title, QStringLiteral("Error"));
        EXPECT_EQ(shown[0].message.header, QString::fromUtf8("No se pudo iniciar la aplicación."));
        EXPECT_FALSE(shown[0].message.text.isEmpty()) << c.what;
        EXPECT_FALSE(fresh.shutdownTarget()) << c.what;
    }
}

// Upper or lower case makes no difference: "Windows 10" holds "Win" and "Darwin" ends in "win",
// while "Linux" and "Mac OS X" hold neither.
TEST_F(StartSequence, OrderSoundsOnlyWhereTheSystemNameHoldsWin) {
    auto sounds = std::make_shared<RecordingSounds>();
    app.setSoundPlayerFactory([sounds] { return sounds; });
    struct Case {
        const char* os;
        bool created;
    };
    for (const Case& c :
         {Case{"Linux", false}, Case{"Mac OS X", false}, Case{"Darwin", true}, Case{"Windows 10", true}}) {
        // Cleared each round, so a player found afterwards was made for this system and is not
        // left from the one before.
        Repository::setSoundPlayer(nullptr);
        FakePlatform p;
        p.os = QString::fromLatin1(c.os);
        app.prepareSounds(p);
        EXPECT_EQ(Repository::soundPlayer() != nullptr, c.created) << c.os;
    }
    // Relies on the last case being one that creates a player.
    ASSERT_TRUE(Repository::soundPlayer());
    Repository::soundPlayer()->play(Sound::Trade);
    EXPECT_EQ(sounds->played, std::vector<Sound>{Sound::Trade});
}

TEST_F(StartSequence, ShutdownAlertAtSevenEndsTheProgramOnceAcknowledged) {
    const QTimeZone& zone = Repository::zoneID();
    QDateTime now(QDate(2025, 6, 10), QTime(6, 59, 59), zone);
    // The clock reads now by reference, so assigning to now moves the program's time.
    app.setClock([&now] { return now; });
    app.scheduleAppShutdown(&stage);
    ASSERT_TRUE(app.shutdownTarget());
    EXPECT_EQ(*app.shutdownTarget(), QDateTime(QDate(2025, 6, 10), QTime(7, 0), zone));

    now = now.addMSecs(500);  // early: nothing yet
    app.checkShutdown();
    EXPECT_EQ(*app.shutdownTarget(), QDateTime(QDate(2025, 6, 10), QTime(7, 0), zone));

    // Exactly 7:00 already counts as reached; 6:59:59.500 above did not.
    now = QDateTime(QDate(2025, 6, 10), QTime(7, 0), zone);
    app.checkShutdown();
    // The next morning is armed at once, before the alert is answered.
    EXPECT_EQ(*app.shutdownTarget(), QDateTime(QDate(2025, 6, 11), QTime(7, 0), zone));

    // Posted: nothing shown and nothing ended yet.
    EXPECT_TRUE(Dialogs::takeShown().empty());
    EXPECT_TRUE(exits.empty());
    QCoreApplication::processEvents();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Alert);
    EXPECT_EQ(shown[0].message.icon, QMessageBox::Information);
    EXPECT_EQ(shown[0].message.title, QStringLiteral("Aviso"));
    EXPECT_EQ(shown[0].message.text,
              QString::fromUtf8("Alcanzaste el límite de tiempo. La aplicación se va a cerrar."));
    // Escape or a close request cannot dismiss it: only its OK button.
    EXPECT_TRUE(shown[0].message.onlyByButton);
    // A recorded alert counts as answered at once, so the exit follows in the same event turn.
    EXPECT_EQ(exits, std::vector<int>{0});
}

// The daily close and the main window's close request while a question is open: the question
// is declined (the code that asked hears no), and only then the close alert comes and the
// program ends.
TEST_F(StartSequence, TheCloseWaitsForAnOpenQuestionToBeDeclined) {
    const QTimeZone& zone = Repository::zoneID();
    QDateTime now(QDate(2025, 6, 10), QTime(7, 0), zone);
    app.setClock([&now] { return now; });
    for (const bool daily : {true, false}) {
        SCOPED_TRACE(daily ? "the daily close" : "the window closed");
        exits.clear();
        (void)Dialogs::takeShown();
        if (!daily) {
            // The start arms 7:00 of the same day, so the daily close stays out of this round and
            // only the window's close is tested.
            now = QDateTime(QDate(2025, 6, 10), QTime(6, 0), zone);  // the daily close an hour away
            installLoginView();
            ASSERT_TRUE(app.startSequence(&stage));
            QCoreApplication::processEvents();
            (void)Dialogs::takeShown();
        }
        std::vector<int> exitsWhileOpen;
        // The queued answer is yes, and the callback runs while the question is open. A false from
        // confirm() can therefore come only from the close that declined it.
        Dialogs::queueAnswer({true, {}, [&] {
                                  if (daily)
                                      app.showShutdownMessage(&stage);
                                  else
                                      stage.close();
                                  // Turns the loop under the open question, to give a close that
                                  // does not wait the chance to end the program too soon.
                                  for (int i = 0; i < 3; ++i)
                                      QCoreApplication::processEvents();
                                  // Copied now, because exits is filled later, once the question
                                  // has gone.
                                  exitsWhileOpen = exits;
                              }});
        const bool accepted = Dialogs::confirm(&stage, {QMessageBox::Question, "Confirmar", "", "¿Enviar?"});
        EXPECT_FALSE(accepted) << "a question open at the close answers no";
        EXPECT_TRUE(exitsWhileOpen.empty()) << "the program ended under the open question";
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(exits, std::vector<int>{0});
        const auto shown = Dialogs::takeShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front().kind, Dialogs::Kind::Confirm);
        if (daily) {
            // Exactly the question and then the alert: the close alert neither comes first nor
            // shows twice.
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown.back().kind, Dialogs::Kind::Alert);
            EXPECT_EQ(shown.back().message.text,
                      QString::fromUtf8("Alcanzaste el límite de tiempo. La aplicación se va a cerrar."));
        }
    }
}
