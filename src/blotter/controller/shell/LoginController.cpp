// CAF before Qt: Qt's keyword macros (slots, emit) clash with CAF's stream headers.
#include <caf/actor_pool.hpp>
#include <caf/actor_system.hpp>
#include <caf/all.hpp>

#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/base/UserName.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/controller/shell/StartTimes.h"
#include "blotter/utils/EncryptionUtil.h"
#include "blotter/utils/StoreNotice.h"
#include "module/protocolbuff/utils/StringBounds.h"
#include "notification.pb.h"
#include "ui_Login.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.LoginController");
    return l;
}

struct Shared {
    LoginController::MainWindowFactory mainWindowFactory;
    std::optional<messages::Enviroment> enviroment;
    // The setting the user chose, as written: its address is looked up under it.
    QString enviromentKey;
};

Shared& shared() {
    static Shared s;
    return s;
}

// Hands freed heap memory back to the system once a minute, for the life of the process.
void startMemoryReclaimTimer() {
    static bool started = false;
    if (started || !qApp)
        return;
    started = true;
    auto* timer = new QTimer(qApp);
    timer->setInterval(std::chrono::minutes(1));
    QObject::connect(timer, &QTimer::timeout, [] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
    timer->start();
    QTimer::singleShot(0, qApp, [] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

}  // namespace

QString LoginController::mainWindowTitle(const QString& version) {
    return QString::fromUtf8("Ventana principal — %1").arg(version.isEmpty() ? QStringLiteral("dev") : version);
}

LoginController::LoginController(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::Login>()),
      exit_([](int status) { QCoreApplication::exit(status); }),
      connector_(std::make_unique<SessionConnector>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    StyleSheet::setClass(this, QStringLiteral("login-pane"));
    StyleSheet::setClass(ui_->card, QStringLiteral("login-card"));
    StyleSheet::setClass(ui_->heading, QStringLiteral("login-title"));
    StyleSheet::setClass(ui_->chkGuardarContrasena, QStringLiteral("login-check"));
    StyleSheet::setClass(ui_->btnIngresar, QStringLiteral("btn-ingresar-style"));
    StyleSheet::setClass(ui_->label, QStringLiteral("login-status"));
    ui_->txtPassword->hide();
    connect(ui_->btnIngresar, &QPushButton::clicked, this, [this] { login(); });
    connect(connector_.get(), &SessionConnector::finished, this,
            [this](const SessionConnector::Outcome& outcome) { onOutcome(outcome); });
    connect(ui_->enviroment, &QComboBox::currentTextChanged, this, [this](const QString& key) {
        try {
            if (initialized_ && !key.isEmpty())
                selectEnvironment(key);
        } catch (const std::exception& e) {
            BLOG_ERROR(log(), "{}", e.what());
        }
    });
    setFocusProxy(ui_->txtUsername);
    ui_->txtUsername->setFocus(Qt::OtherFocusReason);
    initialize();
}

LoginController::~LoginController() {
    // An attempt cannot outlive its window: its late result is dropped and its link stopped.
    connector_.reset();
}

void LoginController::setConnectTimeout(std::chrono::milliseconds timeout) { connector_->setConnectTimeout(timeout); }
void LoginController::setActorSystem(caf::actor_system* system) { connector_->setActorSystem(system); }
bool LoginController::attemptInProgress() const { return connector_->running(); }

void LoginController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        login();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<messages::Enviroment> LoginController::enviroment() { return shared().enviroment; }
void LoginController::setMainWindowFactory(MainWindowFactory factory) {
    shared().mainWindowFactory = std::move(factory);
}

void LoginController::resetForTests() {
    Repository::endSession();
    auto& s = shared();
    s.enviroment.reset();
    s.enviromentKey.clear();
}

void LoginController::loginAgain(QMainWindow* stage, int httpStatus) {
    // The window goes: a question open over it is declined first, and the login comes once the
    // code that asked has finished with its answer.
    if (Dialogs::openCount() > 0) {
        QPointer<QMainWindow> guarded(stage);
        Dialogs::afterOpenClose(stage, [guarded, httpStatus] {
            if (guarded)
                loginAgain(guarded, httpStatus);
        });
        return;
    }
    const QString reason =
        httpStatus == 403 ? QString::fromUtf8(kSessionForbidden) : QString::fromUtf8(kSessionRefused).arg(httpStatus);
    BLOG_WARN(log(), "Sesión rechazada por el servidor ({}): se vuelve al login", httpStatus);
    // Nothing of the refused session keeps running behind the login.
    Repository::endSession();
    auto* login = stage->findChild<LoginController*>(QString(), Qt::FindDirectChildrenOnly);
    if (!login)
        login = new LoginController(stage);
    if (QWidget* main = stage->centralWidget(); main && main != login) {
        stage->takeCentralWidget();
        main->hide();
        main->deleteLater();
    }
    stage->setCentralWidget(login);
    login->showRefusedSession(stage, reason);
}

void LoginController::showRefusedSession(QMainWindow* stage, const QString& reason) {
    loggedIn_ = false;
    setFormEnabled(true);
    ui_->password->clear();
    ui_->label->setTextFormat(Qt::PlainText);
    ui_->label->setWordWrap(true);
    ui_->label->setText(reason);
    show();
    stage->showNormal();
    ScreenFit::fit(stage, sizeHint().expandedTo(minimumSizeHint()));
    ui_->password->setFocus(Qt::OtherFocusReason);
    alert(QMessageBox::Warning, QString::fromUtf8(kSessionRefusedTitle), reason);
}

MainApp::LoginView LoginController::createView(QMainWindow* stage) {
    auto* controller = new LoginController(stage);
    StartTimes::watchLogin(controller);
    QPointer<LoginController> guarded(controller);
    return MainApp::LoginView{controller, [guarded] {
                                  if (guarded)
                                      guarded->login();
                              }};
}

// ---- initialize -----------------------------------------------------------------------------

void LoginController::initialize() {
    try {
        loadFundSymbols();
        startMemoryReclaimTimer();
        fillEnvironments();
        selectEnvironment(ui_->enviroment->currentText());
        // From here on the box's selections follow (its signal is connected in the constructor).
        initialized_ = true;
        setStyleSheet(StyleSheet::nightOrEmpty());
        Repository::setDolarSymbol(Repository::property(QStringLiteral("forex-symbol")));
        Repository::setForexMdSource(Repository::property(QStringLiteral("forex-md-source")));
        if (!encryptionUtil_)
            encryptionUtil_.emplace();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        alert(QMessageBox::Critical, QStringLiteral("Error"), QString::fromUtf8(e.what()));
        return;
    }
    loadSavedCredentials();
}

void LoginController::loadFundSymbols() {
    std::vector<QString> symbols;
    for (const char* symbol : kFundSymbols)
        symbols.push_back(QString::fromLatin1(symbol));
    Repository::registerFunds(symbols, messages::CS);
}

// The keys whose value is a ws:// or wss:// address and that name an environment; the second
// one goes first.
void LoginController::fillEnvironments() {
    std::vector<std::string> keys;
    for (const auto& key : Repository::properties.environmentKeys()) {
        messages::Enviroment env{};
        if (messages::Enviroment_Parse(QString::fromStdString(key).toUpper().toStdString(), &env))
            keys.push_back(key);
        else
            BLOG_WARN(log(), "La dirección {} no es de un ambiente conocido: no se ofrece", key);
    }
    if (keys.size() >= 2) {
        std::string second = keys[1];
        keys.erase(keys.begin() + 1);
        keys.insert(keys.begin(), second);
    }
    ui_->enviroment->clear();
    for (const auto& k : keys)
        ui_->enviroment->addItem(QString::fromStdString(k));
    if (keys.empty())
        throw std::runtime_error("No hay ambientes configurados (ninguna dirección ws:// o wss://)");
    ui_->enviroment->setCurrentIndex(0);
}

void LoginController::selectEnvironment(const QString& key) {
    messages::Enviroment env{};
    if (!messages::Enviroment_Parse(key.toUpper().toStdString(), &env))
        throw std::runtime_error("Ambiente desconocido: " + key.toStdString());
    shared().enviroment = env;
    shared().enviromentKey = key;
    BLOG_INFO(log(), "Ambiente seleccionado: {}", messages::Enviroment_Name(env));
}

void LoginController::loadSavedCredentials() {
    try {
        const auto path = Repository::credencialPath();
        if (!path || !EncryptionUtil::credentialsExist(*path))
            return;
        const auto stored = encryptionUtil_->cargarCredenciales();
        switch (stored.status) {
        case EncryptionUtil::Stored::Status::Loaded: {
            ui_->txtUsername->setText(stored.user);
            ui_->password->setText(stored.password);
            ui_->chkGuardarContrasena->setChecked(true);
            // Filled in from a folder that takes no change: unticking the box will not forget
            // them (a forgetting that failed before may be why they are here), so it is said.
            const QString folder = QFileInfo(*path).absolutePath();
            if (!EncryptionUtil::folderWritable(folder)) {
                ui_->label->setText(StoreNotice::loginNotForgettableText(folder));
                StoreNotice::loginNotForgettable(folder);
            }
            break;
        }
        case EncryptionUtil::Stored::Status::Error:
            ui_->label->setText(QString::fromUtf8(EncryptionUtil::kLoadError));
            break;
        case EncryptionUtil::Stored::Status::None:
            break;
        }
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        ui_->label->setText(QString::fromUtf8(EncryptionUtil::kLoadError));
    }
}

// ---- login ----------------------------------------------------------------------------------

void LoginController::setFormEnabled(bool enabled) {
    ui_->txtUsername->setEnabled(enabled);
    ui_->password->setEnabled(enabled);
    ui_->enviroment->setEnabled(enabled);
    ui_->chkGuardarContrasena->setEnabled(enabled);
    ui_->btnIngresar->setEnabled(enabled);
}

void LoginController::login() {
    // One attempt at a time, and none once a connection is open.
    if (connector_->running() || loggedIn_)
        return;
    StartTimes::loginPressed();
    try {
        // The user name as it is used: no blanks, lower case, shown back to the user.
        const QString user = normalizedUserName(ui_->txtUsername->text());
        ui_->txtUsername->setText(user);
        Repository::setUsername(user);
        const QString pass = ui_->password->text();
        // What the server would refuse for its length is said here, as the terminal's own word.
        const auto tooLong = [&](const QString& what, const QString& text, std::size_t most) {
            const auto chars = static_cast<std::size_t>(text.toUcs4().size());
            if (chars <= most)
                return false;
            alert(QMessageBox::Warning, QString::fromUtf8(kTooLongHeader),
                  QString::fromUtf8(kTooLongContent)
                      .arg(what, QString::number(chars), QString::number(static_cast<qulonglong>(most))));
            return true;
        };
        if (tooLong(QString::fromUtf8("El nombre de usuario"), user, StringBounds::kIdChars) ||
            tooLong(QString::fromUtf8("La contraseña"), pass, StringBounds::kSecretChars))
            return;

        // Endpoint of the selected environment.
        const auto env = shared().enviroment;
        if (!env)
            throw std::runtime_error("No hay ambiente seleccionado");
        const QString envKey = shared().enviromentKey;
        const auto endpoint = Repository::property(envKey);
        if (!endpoint)
            throw std::runtime_error("No hay dirección para el ambiente " + envKey.toStdString());

        // The link is built and connected in the core; the form takes no input meanwhile.
        SessionConnector::Request request;
        request.enviroment = *env;
        request.user = user;
        request.password = pass;
        request.endpoint = *endpoint;
        attemptUser_ = user;
        attemptPassword_ = pass;
        setFormEnabled(false);
        ui_->label->setText(QString::fromUtf8(kConnectingText));
        connector_->start(request);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        SessionConnector::Outcome failed;
        failed.reason = QString::fromUtf8(e.what());
        onOutcome(failed);
    }
}

void LoginController::onOutcome(const SessionConnector::Outcome& outcome) {
    const QString user = std::exchange(attemptUser_, QString());
    const QString pass = std::exchange(attemptPassword_, QString());
    setFormEnabled(true);
    try {
        if (outcome.status == SessionConnector::Status::Connected && outcome.listener) {
            // Open: the link becomes the one every screen uses.
            Repository::beginSessionOf(user);
            Repository::openSession(outcome.listener, outcome.clientActor);
            // The next start must not surprise: a choice the disk did not take is said now.
            if (ui_->chkGuardarContrasena->isChecked()) {
                // Not kept: the login stored before goes too, or the next start fills in another
                // user's; either way the trader is told what the next start will do.
                if (!encryptionUtil_->guardarCredenciales(user, pass))
                    StoreNotice::loginNotKept(!encryptionUtil_->eliminarCredenciales());
            } else if (!encryptionUtil_->eliminarCredenciales()) {
                StoreNotice::notKept(QString::fromUtf8(
                    "El olvido del usuario y la contraseña guardados (el próximo inicio los volverá a mostrar)"));
            }
            loggedIn_ = true;
            BLOG_INFO(log(), "Login de {} en {}", user.toStdString(), outcome.listener->url());
            StartTimes::step("enlace abierto");
            showSplash();
            return;
        }
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    // Nothing of a failed attempt stays running or connected behind the window; the next try
    // starts at the password.
    ui_->label->setText(QString());
    ui_->password->setFocus(Qt::OtherFocusReason);
    switch (outcome.status) {
    case SessionConnector::Status::Refused:
        alert(QMessageBox::Critical, QString::fromUtf8(kRefusedHeader), QString::fromUtf8(kRefusedContent));
        break;
    case SessionConnector::Status::Forbidden:
        // The server's own words stay in the log; the window stays for another user.
        alert(QMessageBox::Critical, QString::fromUtf8(kForbiddenHeader), QString::fromUtf8(kForbiddenContent));
        break;
    case SessionConnector::Status::TimedOut:
        alert(QMessageBox::Warning, QString::fromUtf8(kTimeoutHeader), QString::fromUtf8(kTimeoutContent));
        break;
    case SessionConnector::Status::Unreachable:
        // A network failure, not a refusal: the window stays for another try.
        alert(QMessageBox::Warning, QString::fromUtf8(kTimeoutHeader), QString::fromUtf8(kUnreachableContent));
        break;
    case SessionConnector::Status::Insecure:
        // Not a refusal of the user: the window stays for another try.
        alert(QMessageBox::Warning, QString::fromUtf8(kInsecureHeader), QString::fromUtf8(kInsecureContent));
        break;
    case SessionConnector::Status::Handshake:
        alert(QMessageBox::Warning, QString::fromUtf8(kHandshakeHeader),
              handshakeContent(outcome.peerReason, outcome.httpStatus));
        break;
    case SessionConnector::Status::Connected:
    case SessionConnector::Status::Failed:
        alert(QMessageBox::Critical, QString::fromUtf8(kFailedHeader), outcome.reason);
        exit_(0);
        break;
    }
}

QString LoginController::handshakeContent(const QString& peerReason, int httpStatus) {
    const QString content = QString::fromUtf8(kHandshakeContent);
    if (peerReason.isEmpty()) {
        if (httpStatus <= 0)
            return content;
        const char* name = "";
        switch (httpStatus) {
        case 400:
            name = " (solicitud no válida)";
            break;
        case 404:
            name = " (dirección no encontrada)";
            break;
        case 429:
            name = " (demasiadas solicitudes)";
            break;
        case 500:
            name = " (error interno del servidor)";
            break;
        case 502:
            name = " (puerta de enlace no válida)";
            break;
        case 503:
            name = " (servicio no disponible)";
            break;
        case 504:
            name = " (la puerta de enlace no respondió a tiempo)";
            break;
        default:
            break;
        }
        return content + QStringLiteral("\n") +
               QString::fromUtf8(kPeerStatus).arg(QString::number(httpStatus), QString::fromUtf8(name));
    }
    return content + QStringLiteral("\n") + QString::fromUtf8(kPeerReason).arg(peerReason);
}

void LoginController::alert(QMessageBox::Icon icon, const QString& header, const QString& content) {
    try {
        Dialogs::alert(this, Dialogs::Message{icon, QStringLiteral("Error"), header, content});
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// ---- splash and main window -----------------------------------------------------------------

void LoginController::showSplash() {
    try {
        ui_->label->setText(QString::fromUtf8(kLoadingText));
        ui_->label->setAlignment(Qt::AlignCenter);
        // Runs after the login's event has returned.
        QMetaObject::invokeMethod(
            this, [this] { showMainStage(); }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void LoginController::showMainStage() {
    QMainWindow* stage = qobject_cast<QMainWindow*>(window());
    if (!stage)
        stage = MainApp::primaryStage();
    const auto& factory = shared().mainWindowFactory;
    if (!stage || !factory) {
        BLOG_ERROR(log(), "Sin ventana principal para abrir");
        ui_->label->setText(QString::fromUtf8(kMainWindowError));
        return;
    }
    const QString userText = ui_->txtUsername->text();
    stage->hide();
    try {
        StartTimes::step("ventana principal: se arma");
        const MainWindow main = factory(stage);
        StartTimes::step("ventana principal armada");
        QWidget* root = main.root;
        if (!root)
            throw std::runtime_error("La vista principal no se pudo cargar");
        // The login view stays alive (hidden) under the stage: its controller lives for the run.
        if (stage->centralWidget() == this) {
            stage->takeCentralWidget();
            setParent(stage);
            hide();
        }
        stage->setCentralWidget(root);
        const QString version = Repository::appVersion().trimmed();
        stage->setWindowTitle(mainWindowTitle(version));
        if (main.showUser)
            main.showUser(userText);
        ScreenFit::showMaximized(stage);
        StartTimes::step("ventana principal mostrada");
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        // Never leave the process running without a window: the login comes back.
        ui_->label->setText(QString());
        loggedIn_ = false;
        stage->show();
        alert(QMessageBox::Critical, QString::fromUtf8(kMainWindowError), QString::fromUtf8(e.what()));
    }
}
