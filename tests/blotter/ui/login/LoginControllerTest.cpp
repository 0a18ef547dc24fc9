// The login window against the in-process trading server on a free loopback port.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>

#include "blotter/Repository.h"
#include "TradingServer.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/controller/shell/Resources.h"
#include "support/TempDir.h"
#include "blotter/utils/EncryptionUtil.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/StoreNotice.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "support/MouseReach.h"
#include "tools/ServerSession.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// Fixture for the login window tests. SetUp starts a server and points the static Repository
// settings at it. open() builds the form, and the fill, press and click helpers drive it. What the
// program does ends up in three places the tests compare: alerts, exits and mainWindows.
// Repository, LoginController and Dialogs hold static state, so both ends of a test reset it.
class LoginWindow : public ::testing::Test {
protected:
    // The Repository reset comes before the properties, credentials path and version are set. The
    // server must be running before its address is written into the properties.
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        // The server, and the extra session one test opens by hand, are given this same key.
        key = EncryptionUtil::deploymentKey().value();
        ServerOptions o;
        // Port 0 lets the system choose a free port, so url() is read only after start().
        o.port = 0;
        o.users = {{"ana", "Se cre:to"}, {"admin", "clave-admin"}, {"luis", "otra"}};
        o.cipherKey = key;
        server = std::make_unique<TradingServer>(o);
        server->start();
        Repository::properties.setProperty("update-url", "https://updates.example.invalid/");
        // Tests that keep these properties log in through this entry. Those that need another
        // address overwrite it before calling open().
        Repository::properties.setProperty("localhost", server->url());
        Repository::properties.setProperty("forex-symbol", "USD/CLP");
        Repository::setCredencialPath(credentialsFile());
        Repository::setAppVersion(QStringLiteral("3.1.8"));
        Dialogs::startRecording();
        // The factory builds a small main window with just the user label and counts its calls in
        // mainWindows. The lambda captures this, so TearDown has to clear it before the fixture
        // dies.
        LoginController::setMainWindowFactory([this](QMainWindow*) {
            ++mainWindows;
            auto* root = new QWidget;
            auto* layout = new QVBoxLayout(root);
            auto* lbUser = new QLabel(root);
            lbUser->setObjectName(QStringLiteral("lbUser"));
            layout->addWidget(lbUser);
            // The second member is the callback that receives the user name: "ana" becomes "User:
            // ana". It holds a bare pointer to the label, so it may run only while root is alive.
            return LoginController::MainWindow{root,
                                               [lbUser](const QString& text) { lbUser->setText("User: " + text); }};
        });
    }
    // The window goes first, while the server and the actor system it was given a raw pointer to
    // still exist. The static login state is reset before both of them are destroyed, and
    // Repository is cleared last.
    void TearDown() override {
        stage.reset();
        LoginController::setMainWindowFactory(nullptr);
        Dialogs::stopRecording();
        LoginController::resetForTests();
        server.reset();
        system.reset();
        Repository::resetForTests();
    }

    // The path lies in this test's own temporary folder and is the one given to Repository, so
    // tests can create, damage or compare the file directly.
    QString credentialsFile() const { return QString::fromStdString((dir.path() / "credenciales.txt").string()); }

    // The window as the start sequence builds it, shown.
    LoginController* open() {
        // A second call replaces the previous window, and the assignment deletes it. Controllers
        // returned by earlier calls are dangling from then on.
        stage = std::make_unique<QMainWindow>();
        auto view = LoginController::createView(stage.get());
        stage->setCentralWidget(view.root);
        // The view's root is the controller itself. The cast is unchecked, so createView must keep
        // returning it that way.
        auto* c = static_cast<LoginController*>(view.root);
        // An exit request is only recorded here, which lets tests assert that a failed login asked
        // for none.
        c->setExitHandler([this](int status) { exits.push_back(status); });
        c->setActorSystem(system.get());
        // Well below the 10 seconds waitForOutcome allows, so an unanswered attempt ends by its
        // own timeout and not by a failed wait.
        c->setConnectTimeout(2000ms);
        stage->show();
        // Picks up alerts raised while the form was being built. The test without environments
        // relies on this, since it does nothing after open().
        collectAlerts();
        return c;
    }

    template <typename T>
    static T* child(QWidget* c, const char* name) {
        // A missing widget is reported by name and null is returned. EXPECT is used because the
        // ASSERT macros return without a value and so need a void function.
        auto* w = c->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << "no " << name << " in the form";
        return w;
    }
    static QLineEdit* user(QWidget* c) { return child<QLineEdit>(c, "txtUsername"); }
    static QLineEdit* pass(QWidget* c) { return child<QLineEdit>(c, "password"); }
    static QCheckBox* remember(QWidget* c) { return child<QCheckBox>(c, "chkGuardarContrasena"); }
    static QPushButton* ingresar(QWidget* c) { return child<QPushButton>(c, "btnIngresar"); }
    static QComboBox* environments(QWidget* c) { return child<QComboBox>(c, "enviroment"); }
    static QLabel* status(QWidget* c) { return child<QLabel>(c, "label"); }

    // Types into the form as a user does.
    void fill(LoginController* c, const QString& name, const QString& password, bool keep) {
        // keyClicks types at the cursor and replaces nothing, so remembered or earlier text has to
        // be cleared first.
        user(c)->clear();
        QTest::keyClicks(user(c), name);
        pass(c)->clear();
        QTest::keyClicks(pass(c), password);
        // A click toggles the box, so it is clicked only when its state differs from the wanted
        // one. A prefilled form arrives with it already ticked.
        if (remember(c)->isChecked() != keep) {
            // A failed ASSERT leaves only this helper; the calling test carries on.
            ASSERT_TRUE(clickAsUser(remember(c)));
        }
        ASSERT_EQ(remember(c)->isChecked(), keep);
    }
    // Enter in the password field, then the attempt's outcome.
    void pressEnter(LoginController* c) {
        QTest::keyClick(pass(c), Qt::Key_Return);
        waitForOutcome(c);
    }
    void clickIngresar(LoginController* c) {
        ASSERT_TRUE(clickAsUser(ingresar(c)));
        waitForOutcome(c);
    }
    // qWaitFor runs the event loop, which lets the attempt finish on this thread. If no attempt is
    // running, as after a refusal made locally, it returns at once. The main window opens later
    // than this, so tests wait for mainWindows separately.
    void waitForOutcome(LoginController* c) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c->attemptInProgress(); }, 10000));
        collectAlerts();
    }
    // The alerts shown through the dialog seam so far.
    void collectAlerts() {
        // Taking empties the recording, so repeated calls never add the same alert twice. Other
        // kinds of dialog are dropped. The alerts list keeps growing, and tests that loop over
        // cases clear it themselves.
        for (auto& shown : Dialogs::takeShown())
            if (shown.kind == Dialogs::Kind::Alert)
                alerts.push_back(shown.message);
    }

    std::string key;
    TempDir dir;
    // An actor system keeps a reference to its configuration, so config must be declared before
    // system and destroyed after it.
    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    std::unique_ptr<TradingServer> server;
    std::unique_ptr<QMainWindow> stage;
    std::vector<Dialogs::Message> alerts;
    // Statuses passed to the exit handler, in order. Failure tests expect this to stay empty.
    std::vector<int> exits;
    // Number of factory calls, which equals the number of main windows opened.
    int mainWindows = 0;
};

TEST_F(LoginWindow, FocusStartsOnUserNameAndTabsThroughTheForm) {
    auto* c = open();
    // The window must be on screen before activating it can have an effect.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    stage->activateWindow();
    EXPECT_EQ(c->focusProxy(), user(c));
    EXPECT_TRUE(pass(c)->echoMode() == QLineEdit::Password);
    EXPECT_EQ(user(c)->placeholderText(), QStringLiteral("Usuario*"));
    EXPECT_EQ(pass(c)->placeholderText(), QString::fromUtf8("Contraseña*"));
    EXPECT_EQ(remember(c)->text(), QString::fromUtf8("Guardar Usuario y Contraseña"));
    EXPECT_EQ(ingresar(c)->text(), QStringLiteral("Ingresar"));

    // The focus chain, skipping what takes no Tab focus.
    const std::vector<QWidget*> expected{user(c), pass(c), environments(c), remember(c), ingresar(c), user(c)};
    QWidget* w = user(c);
    // The list begins and ends with the user field, so five steps are checked and the last one
    // proves that the chain closes on itself.
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // The chain also holds labels and containers, so the walk moves at least once and then
        // skips whatever Tab would not stop at. It is circular and includes the user field, so it
        // always ends.
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(c));
        // Names are compared instead of pointers so that a failure prints which widget was
        // reached.
        EXPECT_EQ(w->objectName(), expected[i]->objectName()) << "step " << i;
    }
}

TEST_F(LoginWindow, EnvironmentListPutsTheSecondKeyFirstAndFollowsTheSelection) {
    // Starts from an empty list because the expected order depends on the order of insertion.
    Repository::properties.clear();
    Repository::properties.setProperty("production", "wss://prod.example.invalid/ws/");
    Repository::properties.setProperty("url", "https://updates.example.invalid/");
    Repository::properties.setProperty("test", "ws://127.0.0.1:1/ws/");
    Repository::properties.setProperty("qa", "wss://qa.example.invalid/ws/");
    Repository::properties.setProperty("forex-symbol", "USD/CLP");
    auto* c = open();
    QStringList items;
    for (int i = 0; i < environments(c)->count(); ++i)
        items << environments(c)->itemText(i);
    // "url" and "forex-symbol" name no environment, which leaves production, test, qa. The second
    // of these moves to the front, giving test, production, qa.
    EXPECT_EQ(items, (QStringList{"test", "production", "qa"}));
    // The first entry is the selected one, so the static environment is already set once the form
    // is built. Changing the selection updates it at once.
    EXPECT_EQ(LoginController::enviroment(), messages::TEST);
    environments(c)->setCurrentText(QStringLiteral("qa"));
    EXPECT_EQ(LoginController::enviroment(), messages::QA);
    // Building the form also loads the dollar symbol and the fund types. A symbol that is not a
    // fund yields no value instead of a default.
    EXPECT_EQ(Repository::dolarSymbol(), QStringLiteral("USD/CLP"));
    EXPECT_EQ(Repository::fundType(QStringLiteral("CFMDIVO")), messages::CS);
    EXPECT_FALSE(Repository::fundType(QStringLiteral("COPEC")).has_value());
    EXPECT_TRUE(alerts.empty());
}

// A key in other letter case is offered and its own address used; an address under a key that
// names no environment is not offered and spoils nothing.
TEST_F(LoginWindow, EnvironmentKeysInAnyCaseWorkAndOtherAddressesAreSkipped) {
    const std::string url = server->url();
    Repository::properties.clear();
    // Inserted before the usable key, so the test also covers a skipped entry that comes first.
    Repository::properties.setProperty("websocket-respaldo", "ws://127.0.0.1:1/ws/");
    Repository::properties.setProperty("LocalHost", url);
    Repository::properties.setProperty("forex-symbol", "USD/CLP");
    auto* c = open();
    QStringList items;
    for (int i = 0; i < environments(c)->count(); ++i)
        items << environments(c)->itemText(i);
    // The entry keeps the spelling of its key, while the environment is matched without regard to
    // case.
    EXPECT_EQ(items, QStringList{"LocalHost"});
    EXPECT_EQ(LoginController::enviroment(), messages::LOCALHOST);
    EXPECT_TRUE(alerts.empty());
    // The form was set up whole: the night sheet and the dollar symbol are there.
    EXPECT_FALSE(c->styleSheet().isEmpty());
    EXPECT_EQ(Repository::dolarSymbol(), QStringLiteral("USD/CLP"));

    // A real login shows that the address is found under the key as written, "LocalHost", and not
    // under a normalized name.
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), false);
    clickIngresar(c);
    EXPECT_TRUE(alerts.empty());
    ASSERT_TRUE(Repository::sessionLink());
    EXPECT_TRUE(Repository::sessionLink()->isConnected());
}

TEST_F(LoginWindow, NoEnvironmentShowsAnErrorWhileBuilding) {
    Repository::properties.clear();
    Repository::properties.setProperty("forex-symbol", "USD/CLP");
    // The returned controller is not needed: open() has already collected the alert.
    open();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Error"));
    // The symbol is configured, yet it is not loaded: without an environment, setting up the form
    // ends before that step.
    EXPECT_FALSE(Repository::dolarSymbol().has_value());
}

TEST_F(LoginWindow, RememberedCredentialsArePrefilledAndACorruptFileIsReported) {
    // Saved before open() because the form reads the stored login while it is being built.
    EncryptionUtil().guardarCredenciales(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    auto* c = open();
    EXPECT_EQ(user(c)->text(), QStringLiteral("ana"));
    EXPECT_EQ(pass(c)->text(), QStringLiteral("Se cre:to"));
    EXPECT_TRUE(remember(c)->isChecked());
    EXPECT_TRUE(status(c)->text().isEmpty());

    {
        // Replaces the stored login with plain text, which cannot be decrypted. The form must then
        // start empty and unticked, with the reason in the status label.
        std::ofstream f(credentialsFile().toStdString(), std::ios::trunc);
        f << "no es texto cifrado\n";
    }
    // This deletes the first window, so c must not be used below.
    auto* again = open();
    EXPECT_TRUE(user(again)->text().isEmpty());
    EXPECT_FALSE(remember(again)->isChecked());
    EXPECT_EQ(status(again)->text(), QString::fromUtf8(EncryptionUtil::kLoadError));
}

// What the disk did not take of the login is said, whatever the notifications switch says: a
// remembered login that could not be written (the one stored before stays, and the next start
// fills it in), and at the next start a stored login filled in from a folder that takes no
// change, which unticking the box will not forget.
TEST_F(LoginWindow, ALoginTheDiskDidNotTakeIsSaidWithWhatTheNextStartFillsIn) {
    // Kept for the whole test, because both rounds show their notices through it.
    auto toasts = PopupNotifier::install();
    // Both positions of the notifications switch must give the same notices.
    for (const bool switchOn : {true, false}) {
        SCOPED_TRACE(switchOn ? "switch on" : "switch off");
        // Reads the notice currently shown on the stage, or an empty text when there is none. It
        // captures by reference and therefore follows stage when open() replaces it.
        const auto shown = [&] {
            NoticeArea* area = NoticeArea::attach(stage.get());
            return area && area->shownRow() ? area->shownRow()->messageLabel()->text() : QString();
        };
        toasts->clear();
        Repository::notification = switchOn;
        QFile::remove(credentialsFile());
        // The login has to be stored before the probe below makes its folder look unwritable.
        ASSERT_TRUE(EncryptionUtil().guardarCredenciales(QStringLiteral("luis"), QStringLiteral("otra")));
        const QString folder = QFileInfo(credentialsFile()).absolutePath();
        // Reports only the credentials folder as taking no change. The lambda refers to the local
        // folder, so it is removed before this round ends.
        EncryptionUtil::setFolderProbeForTests([&](const QString& f) { return f != folder; });
        auto* c = open();
        // Set after open(), which creates the stage the notice has to appear on. Processing events
        // then lets pending notices show.
        Notifier::INSTANCE().setStage(stage.get());
        QCoreApplication::processEvents();
        EXPECT_EQ(user(c)->text(), QStringLiteral("luis"));
        EXPECT_EQ(status(c)->text(), StoreNotice::loginNotForgettableText(folder));
        EXPECT_EQ(shown(), StoreNotice::loginNotForgettableText(folder));
        EncryptionUtil::setFolderProbeForTests(nullptr);
        // Clears the login state before the window goes, so that the second half starts like a
        // fresh program.
        LoginController::resetForTests();
        stage.reset();

        // A folder in the file's place takes no login and cannot be removed: said with what the
        // next start does.
        toasts->clear();
        QFile::remove(credentialsFile());
        // The inner folder matters: an empty directory could be removed by a plain delete, while
        // one with content can be neither overwritten nor deleted that way.
        std::filesystem::create_directories(std::filesystem::path(credentialsFile().toStdString()) / "ocupado");
        c = open();
        Notifier::INSTANCE().setStage(stage.get());
        fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), true);
        pressEnter(c);
        // Failing to store the login must not stop the login itself.
        ASSERT_TRUE(Repository::sessionLink());
        QCoreApplication::processEvents();
        // Beside the notice that the folder in its place could not be read, in the one notice
        // of their title.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return shown().split(QLatin1Char('\n')).contains(StoreNotice::loginNotKeptText(true)); }, 2000))
            << shown().toStdString();
        LoginController::resetForTests();
        stage.reset();
        // Removes the folder with its content, so that the next round can store a file under the
        // same name.
        std::filesystem::remove_all(credentialsFile().toStdString());
    }
    toasts->clear();
    // The notifier outlives this test, so its presenter is cleared while toasts still exists.
    Notifier::INSTANCE().setPresenter(nullptr);
}

// Good credentials connect, hand over to the main window and remember or forget them.
TEST_F(LoginWindow, GoodCredentialsOpenTheMainWindow) {
    // The order matters: the first round stores the login, and the second needs that file to prove
    // that unticking the box deletes it.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "remembered" : "forgotten");
        if (!keep) {
            ASSERT_TRUE(QFile::exists(credentialsFile()));
        }
        auto* c = open();
        // Blanks are removed from the name, inside it too, and capitals are lowered: "  A na "
        // logs in as "ana". The password goes out exactly as typed, with its space and colon.
        fill(c, QStringLiteral("  A na "), QStringLiteral("Se cre:to"), keep);
        // Both counters run on across the rounds, so each round compares with its own starting
        // values.
        const int before = mainWindows;
        const int upgrades = server->acceptedUpgrades();
        // Enter starts the attempt and returns: the form waits disabled, saying so.
        QTest::keyClick(pass(c), Qt::Key_Return);
        // The attempt may already be over when keyClick returns, so the waiting state is checked
        // only if it can still be seen.
        if (c->attemptInProgress()) {
            EXPECT_EQ(status(c)->text(), QString::fromUtf8(LoginController::kConnectingText));
            EXPECT_FALSE(ingresar(c)->isEnabled());
            EXPECT_FALSE(user(c)->isEnabled());
        }
        // Enter again while it runs opens no second connection.
        QTest::keyClick(c, Qt::Key_Return);
        waitForOutcome(c);

        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(user(c)->text(), QStringLiteral("ana"));
        EXPECT_EQ(Repository::username(), QStringLiteral("ana"));
        ASSERT_TRUE(Repository::sessionLink());
        EXPECT_TRUE(Repository::sessionLink()->isConnected());
        // The client service is a plain pointer to the link that sessionLink owns, so the two must
        // always change together.
        EXPECT_EQ(Repository::clientService(), Repository::sessionLink().get());
        EXPECT_TRUE(static_cast<bool>(Repository::clientActor()));
        // Counted once the server's accept completes, which may be after the client read the answer.
        EXPECT_TRUE(TradingServer::waitUntil([&] { return server->acceptedUpgrades() >= upgrades + 1; }));
        EXPECT_EQ(server->acceptedUpgrades(), upgrades + 1);
        // A click once the connection is open opens no second one either.
        ASSERT_TRUE(clickAsUser(ingresar(c)));
        EXPECT_FALSE(c->attemptInProgress());
        EXPECT_EQ(server->acceptedUpgrades(), upgrades + 1);

        // The main window is opened from the event loop after the attempt has ended, hence this
        // second wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindows == before + 1; }, 2000));
        auto* lbUser = stage->centralWidget()->findChild<QLabel*>(QStringLiteral("lbUser"));
        ASSERT_NE(lbUser, nullptr);
        EXPECT_EQ(lbUser->text(), QStringLiteral("User: ana"));
        EXPECT_EQ(stage->windowTitle(), QString::fromUtf8("Ventana principal — 3.1.8"));
        // The login form has left the window but has not been deleted: its status label is still
        // read below.
        EXPECT_NE(stage->centralWidget(), c);
        EXPECT_EQ(status(c)->text(), QStringLiteral("Loading Blotter..."));

        if (keep) {
            const auto stored = EncryptionUtil().cargarCredenciales();
            EXPECT_EQ(stored.status, EncryptionUtil::Stored::Status::Loaded);
            EXPECT_EQ(stored.user, QStringLiteral("ana"));
            EXPECT_EQ(stored.password, QStringLiteral("Se cre:to"));
        } else {
            EXPECT_FALSE(QFile::exists(credentialsFile()));
        }
        // Drops this round's session before the next one. The window is destroyed afterwards,
        // which ends the use of c.
        LoginController::resetForTests();
        stage.reset();
    }
}

TEST_F(LoginWindow, BlankVersionTitlesTheMainWindowDev) {
    // Two spaces, not an empty text: a version made only of blanks counts as none.
    Repository::setAppVersion(QStringLiteral("  "));
    auto* c = open();
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), false);
    clickIngresar(c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindows == 1; }, 2000));
    EXPECT_EQ(stage->windowTitle(), QString::fromUtf8("Ventana principal — dev"));
}

TEST_F(LoginWindow, WrongPasswordShowsTheRefusalAndAllowsAnotherTry) {
    EncryptionUtil().guardarCredenciales(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    // The content is kept for comparison, since the attempt below runs with the remember box
    // ticked and a wrong password.
    const QString before = QString::fromStdString(readFile(credentialsFile().toStdString()));
    auto* c = open();
    fill(c, QStringLiteral("ana"), QStringLiteral("malo"), true);
    pressEnter(c);

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Error"));
    EXPECT_EQ(alerts[0].header, QString::fromUtf8("El usuario o contraseña no son válidos."));
    EXPECT_EQ(alerts[0].text, QStringLiteral("reintentar o solicitar acceso"));
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(server->refusedUpgrades(), 1);
    EXPECT_FALSE(Repository::sessionLink());
    EXPECT_EQ(Repository::clientService(), nullptr);
    EXPECT_TRUE(ingresar(c)->isEnabled());
    EXPECT_TRUE(status(c)->text().isEmpty());
    EXPECT_FALSE(c->attemptInProgress());
    // The remembered file is untouched by a failed attempt.
    EXPECT_EQ(QString::fromStdString(readFile(credentialsFile().toStdString())), before);

    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), true);
    clickIngresar(c);
    // Still the one alert from the first attempt, so the retry raised none.
    EXPECT_EQ(alerts.size(), 1u);
    ASSERT_TRUE(Repository::sessionLink());
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindows == 1; }, 2000));
}

// A name or password longer than the server takes (the field itself holds 32,767 characters)
// is the terminal's own refusal: said so, nothing sent, the window kept.
TEST_F(LoginWindow, AnOverlongNameOrPasswordIsRefusedHereBeforeConnecting) {
    // The lengths sit just past the limits, 64 + 1 and 1024 + 1, plus a name as long as the field
    // can hold.
    const struct {
        QString user, pass;
        const char* text;
    } rows[] = {
        {QString(32767, u'a'), QStringLiteral("Se cre:to"),
         "El nombre de usuario tiene 32767 caracteres; el máximo es 64."},
        {QString(65, u'b'), QStringLiteral("Se cre:to"), "El nombre de usuario tiene 65 caracteres; el máximo es 64."},
        {QStringLiteral("ana"), QString(1025, u'x'), "La contraseña tiene 1025 caracteres; el máximo es 1024."},
    };
    auto* c = open();
    for (const auto& r : rows) {
        alerts.clear();
        // Leaves one character in each field for the paste to replace, and makes sure the box is
        // unticked.
        fill(c, QStringLiteral("x"), QStringLiteral("x"), false);
        // Pasted, as such a text comes.
        for (auto [field, text] : {std::pair{user(c), r.user}, std::pair{pass(c), r.pass}}) {
            // Without the selection the paste would be added to the "x", and the length in the
            // message would be one too high.
            field->selectAll();
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        // Shows that the field did not cut the pasted name, so the refusal comes from the length
        // check.
        ASSERT_EQ(user(c)->text().size(), r.user.size());
        clickIngresar(c);
        ASSERT_EQ(alerts.size(), 1u) << r.text;
        EXPECT_EQ(alerts[0].header, QString::fromUtf8(LoginController::kTooLongHeader));
        EXPECT_EQ(alerts[0].text, QString::fromUtf8(r.text));
        EXPECT_TRUE(exits.empty());
        // Neither counter moved, so no upgrade request reached the server.
        EXPECT_EQ(server->refusedUpgrades() + server->acceptedUpgrades(), 0);
        EXPECT_TRUE(ingresar(c)->isEnabled());
    }
    // 64 characters go out: the server's own answer (no such user) follows.
    alerts.clear();
    // Exactly at the limit, so the local check lets it pass. The single refusal counted below is
    // this attempt's, because the rows above sent nothing.
    fill(c, QString(64, u'c'), QStringLiteral("Se cre:to"), false);
    clickIngresar(c);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].header, QString::fromUtf8(LoginController::kRefusedHeader));
    EXPECT_EQ(server->refusedUpgrades(), 1);
}

TEST_F(LoginWindow, SlowServerTimesOutAndLeavesNothingConnected) {
    // The server answers after 700 ms and the form gives up after 150 ms, so the answer always
    // arrives for an abandoned attempt.
    server->setUpgradeDelay(700ms);
    auto* c = open();
    c->setConnectTimeout(150ms);
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), true);
    pressEnter(c);

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].header, QString::fromUtf8(LoginController::kTimeoutHeader));
    EXPECT_EQ(alerts[0].text, QString::fromUtf8(LoginController::kTimeoutContent));
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(Repository::sessionLink());
    EXPECT_TRUE(ingresar(c)->isEnabled());
    EXPECT_TRUE(user(c)->isEnabled());
    // The box was ticked, but a login is stored only after the server accepts it.
    EXPECT_FALSE(QFile::exists(credentialsFile()));
    // Once the server has answered the late upgrade, no connection of that attempt is open.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->answeredUpgrades() == 1; }, 5000ms));
    EXPECT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }, 2000ms));
    EXPECT_EQ(mainWindows, 0);

    // Usable again: the next attempt goes through.
    server->setUpgradeDelay(0ms);
    c->setConnectTimeout(2000ms);
    // The fields keep their text after a timeout, so the retry needs no new typing.
    clickIngresar(c);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindows == 1; }, 2000));
    // One connection, the retry's: nothing from the timed-out attempt is left beside it.
    EXPECT_EQ(server->openConnections(), 1);
}

// A failed secure channel or upgrade is not a refused user: each has its own text and the window
// stays for another try. A 403 says in Spanish that the user may not enter, never the link's own
// words, and the window stays for another user.
TEST_F(LoginWindow, TlsAndHandshakeFailuresSayWhatFailedAndKeepTheWindow) {
    const std::string plainUrl = server->url();
    // Keeps host and port and changes only the scheme, so the TLS greeting reaches a server that
    // speaks plain text. That row therefore needs no refusal code.
    const std::string tlsUrl = "wss://" + plainUrl.substr(std::string("ws://").size());
    struct Row {
        const char* name;
        std::string url;
        int refuse;
        const char* header;
        const char* text;
    };
    const Row rows[] = {
        {"TLS to a server that does not speak it", tlsUrl, 0, LoginController::kInsecureHeader,
         LoginController::kInsecureContent},
        // No words from the server: its status, named in Spanish (not its English phrase).
        {"upgrade answered with 503", plainUrl, 503, LoginController::kHandshakeHeader,
         "La respuesta del servidor al iniciar la sesión no es la esperada. Reintente en unos momentos.\n"
         "El servidor respondió con el código HTTP 503 (servicio no disponible)."},
        {"upgrade answered with 403", plainUrl, 403, "El servidor no permite el ingreso de este usuario.",
         "El servidor rechazó el acceso (403): usuario deshabilitado o sin permiso."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        alerts.clear();
        exits.clear();
        // The address and the refusal code are set before open(), so each row runs in a window of
        // its own.
        Repository::properties.setProperty("localhost", r.url);
        server->setRefuseUpgrade(r.refuse);
        auto* c = open();
        fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), false);
        clickIngresar(c);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].header, QString::fromUtf8(r.header));
        EXPECT_EQ(alerts[0].text.toStdString(), r.text);
        EXPECT_TRUE(exits.empty());
        EXPECT_FALSE(Repository::sessionLink());
        EXPECT_TRUE(ingresar(c)->isEnabled());
        EXPECT_EQ(mainWindows, 0);
    }
}

// A server at its cap answers 503 with its reason: the login keeps its own words and adds the
// server's.
TEST_F(LoginWindow, AtTheServersCapTheLoginSaysWhatTheServerAnswered) {
    ServerOptions o;
    o.port = 0;
    o.users = {{"ana", "Se cre:to"}};
    o.cipherKey = key;
    o.maxSessionsPerUser = 1;
    // Replaces the server from SetUp, which is destroyed here. The new one has another port, so
    // the property must be written again.
    server = std::make_unique<TradingServer>(o);
    server->start();
    Repository::properties.setProperty("localhost", server->url());
    // Takes the only session "ana" may have. It must stay open through the login below, and as a
    // local it closes before TearDown destroys the server.
    ServerSession held(*server, "ana", "Se cre:to", key);
    // Without this wait the login could arrive first and take the free place itself.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));

    auto* c = open();
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), false);
    clickIngresar(c);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].header, QString::fromUtf8(LoginController::kHandshakeHeader));
    EXPECT_EQ(alerts[0].text, QString::fromUtf8(LoginController::kHandshakeContent) +
                                  QString::fromUtf8("\nEl servidor indicó: «demasiadas sesiones de ana»"));
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(Repository::sessionLink());
    EXPECT_TRUE(ingresar(c)->isEnabled());
}

// A server that takes the TCP connection but never answers the upgrade: the window keeps
// processing events for the whole wait, then shows the timeout.
TEST_F(LoginWindow, TheWindowKeepsRunningWhileTheServerDoesNotAnswer) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The socket listens but accept is never called. The kernel completes the TCP connection from
    // the backlog, so the client connects and its upgrade request stays unanswered.
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t len = sizeof addr;
    // The bind asked for port 0, so the port actually given has to be read back before the address
    // can be built.
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // Closes the socket on every way out from here, including a failed ASSERT.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{silent};
    Repository::properties.setProperty("localhost",
                                       "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/websocket/");
    auto* c = open();
    c->setConnectTimeout(1500ms);
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), false);

    int turnsDuringAttempt = 0;
    bool disabledDuringAttempt = true;
    QTimer tick;
    // An interval of 0 fires on each turn of the event loop, which makes the count below a measure
    // of whether the loop kept running.
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!c->attemptInProgress())
            return;
        ++turnsDuringAttempt;
        // Once false it stays false, so a single turn with the form enabled is enough to fail the
        // test.
        disabledDuringAttempt = disabledDuringAttempt && !ingresar(c)->isEnabled() && !pass(c)->isEnabled();
    });
    tick.start();
    // Clicks directly instead of through clickIngresar, which would wait for the outcome and hide
    // the state in between.
    ASSERT_TRUE(clickAsUser(ingresar(c)));
    ASSERT_TRUE(c->attemptInProgress());
    EXPECT_EQ(status(c)->text(), QString::fromUtf8(LoginController::kConnectingText));
    waitForOutcome(c);
    tick.stop();

    // If the attempt blocked this thread, the timer could not fire while it was running and the
    // count would stay at 0.
    EXPECT_GT(turnsDuringAttempt, 1);
    EXPECT_TRUE(disabledDuringAttempt);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].header, QString::fromUtf8(LoginController::kTimeoutHeader));
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(Repository::sessionLink());
    EXPECT_TRUE(ingresar(c)->isEnabled());
}

// Closing the window while the attempt runs: the late answer is dropped and its link stopped.
TEST_F(LoginWindow, ClosingTheWindowDuringAnAttemptDropsItsLink) {
    server->setUpgradeDelay(500ms);
    auto* c = open();
    // Far longer than the server's 500 ms delay, so the attempt is ended by closing the window and
    // not by its timeout.
    c->setConnectTimeout(5000ms);
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), true);
    QTest::keyClick(pass(c), Qt::Key_Return);
    ASSERT_TRUE(c->attemptInProgress());
    // Makes sure the attempt has reached the server. Closing earlier would leave no answer to
    // arrive late.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
    stage->close();
    // Destroys the form, so c is dangling from here on. The checks below use only the server,
    // Repository and the fixture.
    stage.reset();

    // Past the server's answer, and whatever it posted has run.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->answeredUpgrades() == 1; }, 5000ms));
    EXPECT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }, 3000ms));
    // Anything the link posted to this thread runs now; without this, a late alert or main window
    // would go unseen.
    QCoreApplication::processEvents();
    collectAlerts();
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(server->openConnections(), 0);
    EXPECT_FALSE(Repository::sessionLink());
    EXPECT_EQ(Repository::clientService(), nullptr);
    EXPECT_EQ(mainWindows, 0);
    EXPECT_FALSE(QFile::exists(credentialsFile()));
}

TEST_F(LoginWindow, UnreachableServerIsANetworkFailureAndTheWindowStaysForAnotherTry) {
    // The server is not needed here; the socket below provides an address that refuses.
    server.reset();
    // A port held bound but not listening refuses connections; a freed port could be taken by
    // another test's server running in parallel.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    Repository::properties.setProperty("localhost",
                                       "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/websocket/");
    // Holds the port until the test ends, so that nothing else can bind it during the attempt.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{holder};
    auto* c = open();
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), false);
    clickIngresar(c);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].header, QString::fromUtf8("No se pudo conectar con el servidor."));
    EXPECT_EQ(alerts[0].text, QString::fromUtf8(LoginController::kUnreachableContent));
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(Repository::sessionLink());
    // The form is back for another try, starting at the password.
    EXPECT_TRUE(ingresar(c)->isEnabled());
    // Asks the window for its focus widget, which is known even when the window is not the active
    // one.
    EXPECT_EQ(c->window()->focusWidget(), pass(c));
}

TEST_F(LoginWindow, FailingMainWindowBringsTheLoginBack) {
    // Replaces the factory from SetUp with one that throws. TearDown clears either of them.
    LoginController::setMainWindowFactory(
        [](QMainWindow*) -> LoginController::MainWindow { throw std::runtime_error("vista rota"); });
    auto* c = open();
    fill(c, QStringLiteral("ana"), QStringLiteral("Se cre:to"), false);
    clickIngresar(c);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The alert comes after the attempt has ended, when the main window is built, so it is
            // collected on each poll.
            collectAlerts();
            return !alerts.empty();
        },
        2000));
    EXPECT_EQ(alerts[0].header, QString::fromUtf8(LoginController::kMainWindowError));
    EXPECT_EQ(alerts[0].text, QStringLiteral("vista rota"));
    EXPECT_TRUE(stage->isVisible());
    // The same controller is the central widget, so the login form was kept and not built again.
    EXPECT_EQ(stage->centralWidget(), c);
}

// After a login, the administration window lists the server's users and an edit reaches it.
TEST_F(LoginWindow, AdminWindowListsTheServersUsersAndSendsEdits) {
    Dialogs::startRecording();
    auto* c = open();
    fill(c, QStringLiteral("admin"), QStringLiteral("clave-admin"), false);
    pressEnter(c);
    ASSERT_TRUE(Repository::sessionLink());

    // The caller owns the window that open() returns. It is released at the end of the test, while
    // the session is still there.
    std::unique_ptr<AdminController> admin(AdminController::open());
    auto* table = admin->users()->model();
    // Three rows for the three users given to the server in SetUp.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 3; }, 3000));
    // "admin" comes first although SetUp names "ana" first, so the rows do not follow the server's
    // setup order.
    EXPECT_EQ(table->index(0, UserTableModel::Username).data().toString(), QStringLiteral("admin"));
    EXPECT_EQ(server->receivedOf<messages::UserList>().size(), 1u);

    // The filter acts at once on the same model, so row 0 is now "luis" and the edit below goes to
    // that user.
    admin->filter()->setText(QStringLiteral("luis"));
    ASSERT_EQ(table->rowCount(), 1);
    // Setting the cell is enough to send the change; there is no separate save step.
    ASSERT_TRUE(table->setData(table->index(0, UserTableModel::Phone), QStringLiteral("+56 9 8765"), Qt::EditRole));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !server->receivedOf<messages::User>().empty(); }));
    const auto got = server->receivedOf<messages::User>().front();
    EXPECT_EQ(got.username(), "luis");
    EXPECT_EQ(got.phone(), "+56 9 8765");
    EXPECT_EQ(got.statususer(), messages::UPDATE_USER);
    // The server's answer (the whole list again) keeps the edit.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return table->index(0, UserTableModel::Phone).data().toString() == QStringLiteral("+56 9 8765"); },
        3000));
    admin.reset();
    Dialogs::stopRecording();
}

}  // namespace
