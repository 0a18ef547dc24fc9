// CAF before Qt: Qt's keyword macros (slots, emit) clash with CAF's stream headers.
#include <caf/actor_pool.hpp>
#include <caf/actor_system.hpp>
#include <caf/all.hpp>

#include "blotter/controller/LoginController.h"

#include "blotter/Repository.h"
#include "blotter/adaptor/ClientActor.h"
#include "blotter/controller/StyleSheet.h"
#include "notification.pb.h"
#include "ui_Login.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <map>
#include <mutex>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.LoginController");
    return l;
}

struct Shared {
    std::shared_ptr<SimpleWebSocketListener> listener;
    caf::actor clientActor;
    LoginController::MainWindowFactory mainWindowFactory;
    std::optional<messages::Enviroment> enviroment;
    LoginController::AlertPresenter presenter;
};

Shared& shared() {
    static Shared s;
    return s;
}

// Read from screens on any thread.
std::mutex& fundMutex() {
    static std::mutex m;
    return m;
}
std::map<QString, messages::SecurityType>& fundTable() {
    static std::map<QString, messages::SecurityType> t;
    return t;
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

// What a connection failure means for the user.
enum class Failure { Refused, Timeout, Other };

Failure classify(const std::exception& e) {
    if (auto* ce = dynamic_cast<const WsClient::ConnectError*>(&e); ce && ce->httpStatus() == 401)
        return Failure::Refused;
    const QString text = QString::fromUtf8(e.what());
    if (text.contains(QLatin1String("401")))
        return Failure::Refused;
    if (text.contains(QLatin1String("not open after")) || text.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return Failure::Timeout;
    return Failure::Other;
}

void defaultAlert(const LoginController::Alert& a) {
    QMessageBox box(a.icon, a.title, a.header, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("loginAlert"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(a.content);
    box.setStyleSheet(StyleSheet::nightOrEmpty());
    box.exec();
}

}  // namespace

LoginController::LoginController(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::Login>()),
      exit_([](int status) { QCoreApplication::exit(status); }) {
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
    // An attempt cannot outlive its window.
    if (attemptListener_ || attemptActor_)
        discardAttempt();
}

QLineEdit* LoginController::txtUsername() const { return ui_->txtUsername; }
QLineEdit* LoginController::password() const { return ui_->password; }
QLabel* LoginController::label() const { return ui_->label; }
QWidget* LoginController::loading() const { return ui_->loading; }
QCheckBox* LoginController::chkGuardarContrasena() const { return ui_->chkGuardarContrasena; }
QComboBox* LoginController::enviromentBox() const { return ui_->enviroment; }
QPushButton* LoginController::btnIngresar() const { return ui_->btnIngresar; }

std::shared_ptr<SimpleWebSocketListener> LoginController::webSocketListener() { return shared().listener; }
std::optional<messages::Enviroment> LoginController::enviroment() { return shared().enviroment; }
void LoginController::setMainWindowFactory(MainWindowFactory factory) {
    shared().mainWindowFactory = std::move(factory);
}

std::optional<messages::SecurityType> LoginController::staticSecurityType(const QString& symbol) {
    std::lock_guard lock(fundMutex());
    auto it = fundTable().find(symbol);
    if (it == fundTable().end())
        return std::nullopt;
    return it->second;
}

void LoginController::resetForTests() {
    auto& s = shared();
    if (s.listener && Repository::clientService() == s.listener.get())
        Repository::setClientService(nullptr);
    if (s.clientActor && Repository::clientActor() == s.clientActor)
        Repository::setClientActor(caf::actor{});
    s.listener.reset();
    if (s.clientActor)
        caf::anon_send_exit(s.clientActor, caf::exit_reason::user_shutdown);
    s.clientActor = nullptr;
    s.enviroment.reset();
}

MainApp::LoginView LoginController::createView(QMainWindow* stage) {
    auto* controller = new LoginController(stage);
    QPointer<LoginController> guarded(controller);
    return MainApp::LoginView{controller, [guarded] {
                                  if (guarded)
                                      guarded->login();
                              }};
}

// ---- initialize -----------------------------------------------------------------------------

void LoginController::initialize() {
    try {
        // 1. Fund symbols.
        {
            std::lock_guard lock(fundMutex());
            for (const char* symbol : kFundSymbols)
                fundTable()[QString::fromLatin1(symbol)] = messages::CS;
        }
        // 2. Memory reclaim.
        startMemoryReclaimTimer();
        // 3-5. Environments: the keys with a ws:// or wss:// value; the second one goes first.
        std::vector<std::string> keys = Repository::properties.environmentKeys();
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
        // 6. The selected environment.
        selectEnvironment(ui_->enviroment->currentText());
        // 7. Later selections follow (the box's signal is connected in the constructor).
        initialized_ = true;
        // 8. Night sheet.
        setStyleSheet(StyleSheet::nightOrEmpty());
        // 9. Forex symbol and source.
        Repository::setDolarSymbol(Repository::property(QStringLiteral("forex-symbol")));
        Repository::setForexMdSource(Repository::property(QStringLiteral("forex-md-source")));
        // 10. Credentials utility.
        if (!encryptionUtil_)
            encryptionUtil_.emplace();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        alert(Alert{QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Error"),
                    QString::fromUtf8(e.what())});
        return;
    }
    // 11-12. Remembered credentials.
    loadSavedCredentials();
}

void LoginController::selectEnvironment(const QString& key) {
    messages::Enviroment env{};
    if (!messages::Enviroment_Parse(key.toUpper().toStdString(), &env))
        throw std::runtime_error("Ambiente desconocido: " + key.toStdString());
    shared().enviroment = env;
    BLOG_INFO(log(), "Ambiente seleccionado: {}", messages::Enviroment_Name(env));
}

void LoginController::loadSavedCredentials() {
    try {
        const auto path = Repository::credencialPath();
        if (!path || !EncryptionUtil::credentialsExist(*path))
            return;
        const auto stored = encryptionUtil_->cargarCredenciales();
        switch (stored.status) {
        case EncryptionUtil::Stored::Status::Loaded:
            ui_->txtUsername->setText(stored.user);
            ui_->password->setText(stored.password);
            ui_->chkGuardarContrasena->setChecked(true);
            break;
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

caf::actor_system& LoginController::actorSystem() {
    return system_ ? *system_ : Repository::actorSystem();
}

caf::actor LoginController::createClientActor(caf::actor_system& system) {
    return ClientActor::createPool(system);
}

void LoginController::publishListener(const std::shared_ptr<SimpleWebSocketListener>& listener) {
    Repository::setClientService(listener.get());
    shared().listener = listener;
}

void LoginController::setFormEnabled(bool enabled) {
    ui_->txtUsername->setEnabled(enabled);
    ui_->password->setEnabled(enabled);
    ui_->enviroment->setEnabled(enabled);
    ui_->chkGuardarContrasena->setEnabled(enabled);
    ui_->btnIngresar->setEnabled(enabled);
}

void LoginController::discardAttempt() {
    if (attemptListener_) {
        attemptListener_->setReconnectDisabled(true);
        // Stops the client (and any late connection), the timers and the parse actors.
        attemptListener_.reset();
    }
    if (attemptActor_) {
        caf::anon_send_exit(attemptActor_, caf::exit_reason::user_shutdown);
        attemptActor_ = nullptr;
    }
}

void LoginController::login() {
    // One attempt at a time, and none once a connection is open.
    if (attemptRunning_ || loggedIn_)
        return;
    attemptRunning_ = true;
    struct Done {
        LoginController* self;
        ~Done() {
            self->attemptRunning_ = false;
            self->setFormEnabled(true);
        }
    } done{this};

    std::optional<Alert> failure;
    bool exitAfter = false;
    try {
        // 1-2. The user name as it is used: no blanks, lower case, shown back to the user.
        QString user = ui_->txtUsername->text();
        user.remove(QChar(u' '));
        user = user.toLower();
        ui_->txtUsername->setText(user);
        Repository::setUsername(user);
        const QString pass = ui_->password->text();

        // 3. Client actor.
        attemptActor_ = createClientActor(actorSystem());

        // 4-5, 7. Upgrade request with the Authorization header.
        const auto key = EncryptionUtil::deploymentKey();
        if (!key)
            throw std::runtime_error("No hay clave de cifrado configurada");
        const auto authorization = UpgradeRequest::authorizationValue(user.toStdString(), pass.toStdString(), *key);
        if (!authorization)
            throw std::runtime_error("No se pudieron cifrar las credenciales");
        UpgradeRequest request;
        request.setHeader("Authorization", *authorization);
        request.permessageDeflate = true;

        // 6. WebSocket client.
        auto client = std::make_shared<WsClient>();
        WsClient::Policy policy;
        policy.idleTimeout = std::chrono::milliseconds(300'000);
        client->setPolicy(policy);
        client->start();

        // 8. Endpoint of the selected environment.
        const auto env = shared().enviroment;
        if (!env)
            throw std::runtime_error("No hay ambiente seleccionado");
        const QString envKey = QString::fromStdString(messages::Enviroment_Name(*env)).toLower();
        const auto endpoint = Repository::property(envKey);
        if (!endpoint)
            throw std::runtime_error("No hay dirección para el ambiente " + envKey.toStdString());

        // 9. Listener.
        ListenerHooks hooks = Repository::listenerHooks();
        ListenerTimings timings;
        timings.connectTimeout = connectTimeout_;
        attemptListener_ = std::make_shared<SimpleWebSocketListener>(
            client, attemptActor_, actorSystem(), messages::HALVANE_SERVICES, user.toStdString(),
            endpoint->toStdString(), request, hooks, timings);

        // 10. Connect; the form takes no input meanwhile.
        setFormEnabled(false);
        ui_->label->setText(QString::fromUtf8(kConnectingText));
        ui_->label->repaint();
        attemptListener_->connect();

        if (attemptListener_->isConnected()) {
            // 11. Open.
            auto listener = std::move(attemptListener_);
            auto actor = std::move(attemptActor_);
            attemptListener_.reset();
            attemptActor_ = nullptr;
            if (shared().clientActor)
                caf::anon_send_exit(shared().clientActor, caf::exit_reason::user_shutdown);
            shared().clientActor = actor;
            Repository::setClientActor(actor);
            publishListener(listener);
            if (ui_->chkGuardarContrasena->isChecked())
                encryptionUtil_->guardarCredenciales(user, pass);
            else
                encryptionUtil_->eliminarCredenciales();
            loggedIn_ = true;
            BLOG_INFO(log(), "Login de {} en {}", user.toStdString(), endpoint->toStdString());
            showSplash();
            return;
        }
        // 12. Not open after the wait.
        BLOG_WARN(log(), "La conexión no quedó abierta tras la espera");
        failure = Alert{QMessageBox::Warning, QStringLiteral("Error"), QString::fromUtf8(kTimeoutHeader),
                        QString::fromUtf8(kTimeoutContent)};
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        switch (classify(e)) {
        case Failure::Refused:
            failure = Alert{QMessageBox::Critical, QStringLiteral("Error"), QString::fromUtf8(kRefusedHeader),
                            QString::fromUtf8(kRefusedContent)};
            break;
        case Failure::Timeout:
            failure = Alert{QMessageBox::Warning, QStringLiteral("Error"), QString::fromUtf8(kTimeoutHeader),
                            QString::fromUtf8(kTimeoutContent)};
            break;
        case Failure::Other:
            failure = Alert{QMessageBox::Critical, QStringLiteral("Error"), QString::fromUtf8(kRefusedHeader),
                            QString::fromUtf8(e.what())};
            exitAfter = true;
            break;
        }
    }
    // Nothing of a failed attempt stays running or connected behind the window.
    discardAttempt();
    ui_->label->setText(QString());
    if (failure)
        alert(*failure);
    if (exitAfter)
        exit_(0);
}

void LoginController::setAlertPresenter(AlertPresenter presenter) { shared().presenter = std::move(presenter); }

void LoginController::alert(const Alert& a) {
    try {
        if (shared().presenter)
            shared().presenter(a);
        else
            defaultAlert(a);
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
        QMetaObject::invokeMethod(this, [this] { showMainStage(); }, Qt::QueuedConnection);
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
        QWidget* root = factory(stage);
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
        stage->setWindowTitle(version.isEmpty() ? QStringLiteral("dev") : version);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            stage->setGeometry(screen->availableGeometry());
        if (auto* lbUser = root->findChild<QLabel*>(QStringLiteral("lbUser"))) {
            lbUser->setTextFormat(Qt::PlainText);
            lbUser->setText(QStringLiteral("User: ") + userText);
            StyleSheet::setClass(lbUser, QStringLiteral("lb-user"));
        }
        stage->showMaximized();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        // Never leave the process running without a window: the login comes back.
        ui_->label->setText(QString());
        loggedIn_ = false;
        stage->show();
        alert(Alert{QMessageBox::Critical, QStringLiteral("Error"), QString::fromUtf8(kMainWindowError),
                    QString::fromUtf8(e.what())});
    }
}
