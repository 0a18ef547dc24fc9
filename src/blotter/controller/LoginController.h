#pragma once

#include "blotter/app/MainApp.h"
#include "routing.pb.h"
#include "sessions.pb.h"
#include "blotter/utils/EncryptionUtil.h"

#include <QtCore/QString>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <caf/actor.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class SimpleWebSocketListener;
namespace caf {
class actor_system;
}
namespace Ui {
class Login;
}

// The login window: the form of the view "Login", the authenticated connection to the trading
// server and the hand-over of the primary window to the main window.
//
// Everything runs on the UI thread. A login attempt owns what it creates (client actor, WebSocket
// client, listener with its parse actors); an attempt that does not end with an open connection
// stops all of it before the window takes input again.
class LoginController : public QWidget {
    Q_OBJECT
public:
    // One alert: the box's title, its bold first line and the text under it (plain text).
    struct Alert {
        QMessageBox::Icon icon = QMessageBox::Critical;
        QString title;
        QString header;
        QString content;
    };
    using AlertPresenter = std::function<void(const Alert&)>;
    using ExitHandler = std::function<void(int status)>;
    // Builds the main window's content for the primary window (the main window's issue sets it).
    // Its footer label is found by the name "lbUser". Throws, or returns null, on failure.
    using MainWindowFactory = std::function<QWidget*(QMainWindow* stage)>;

    static constexpr const char* kRefusedHeader = "El usuario o contraseña no son válidos.";
    static constexpr const char* kRefusedContent = "reintentar o solicitar acceso";
    static constexpr const char* kTimeoutHeader = "No se pudo conectar con el servidor.";
    static constexpr const char* kTimeoutContent = "El servidor no respondió a tiempo. Reintente en unos momentos.";
    static constexpr const char* kMainWindowError = "No se pudo abrir la ventana principal.";
    static constexpr const char* kLoadingText = "Loading Blotter...";
    static constexpr const char* kConnectingText = "Conectando...";
    static constexpr const char* kFundSymbols[] = {"CFINASDAQ", "CFISP500",  "CFIETFIPSA", "CFIETFGE",   "CFIGC",
                                                   "CFIETFCC",  "CFIETFCD",  "CFMITNIPSA", "CFMDIVO",    "CFIETFLP"};

    // Builds the form and runs initialize().
    explicit LoginController(QWidget* parent = nullptr);
    ~LoginController() override;

    // Environments, style, forex symbol, remembered credentials (see the source).
    void initialize();
    // The "Ingresar" action and the Enter key.
    void login();
    // After an open connection: the status text, then showMainStage on a later turn of the loop.
    void showSplash();
    // Turns the primary window into the main window.
    void showMainStage();

    // The login view for the start sequence (MainApp::setLoginWindowFactory).
    static MainApp::LoginView createView(QMainWindow* stage);
    static void setMainWindowFactory(MainWindowFactory factory);

    // The listener of the last open login (the footer's "Reconectar" uses it). UI thread.
    static std::shared_ptr<SimpleWebSocketListener> webSocketListener();
    // The environment selected last; absent before the first login window.
    static std::optional<messages::Enviroment> enviroment();
    // The security type the fund symbols are registered with; absent for any other symbol.
    static std::optional<messages::SecurityType> staticSecurityType(const QString& symbol);

    // ---- seams (tests)
    // How every login window shows its alerts (empty: a modal message box). Set before the window
    // is built, since building it may already alert.
    static void setAlertPresenter(AlertPresenter presenter);
    void setExitHandler(ExitHandler handler) { exit_ = std::move(handler); }
    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    // The actor system the attempt's actors live in (default: the program's).
    void setActorSystem(caf::actor_system* system) { system_ = system; }
    void setEncryptionUtil(EncryptionUtil util) { encryptionUtil_ = std::move(util); }
    bool attemptInProgress() const { return attemptRunning_; }
    // Forgets the listener of the last login (tests; the program keeps it for its whole run).
    static void resetForTests();

    // ---- the view's controls, by their names in the form
    QLineEdit* txtUsername() const;
    QLineEdit* password() const;
    QLabel* label() const;
    QWidget* loading() const;
    QCheckBox* chkGuardarContrasena() const;
    QComboBox* enviromentBox() const;
    QPushButton* btnIngresar() const;
    QWidget* anchorPane() { return this; }

private:
    void selectEnvironment(const QString& key);
    void loadSavedCredentials();
    void alert(const Alert& alert);
    // Stops everything the current attempt created.
    void discardAttempt();
    void setFormEnabled(bool enabled);

    // The client actor of a login (swap for the repository's own once it provides one).
    static caf::actor createClientActor(caf::actor_system& system);
    // Makes the listener the one every screen sends through.
    static void publishListener(const std::shared_ptr<SimpleWebSocketListener>& listener);
    caf::actor_system& actorSystem();

    std::unique_ptr<Ui::Login> ui_;
    std::optional<EncryptionUtil> encryptionUtil_;
    ExitHandler exit_;
    std::chrono::milliseconds connectTimeout_{5000};
    caf::actor_system* system_ = nullptr;
    std::shared_ptr<SimpleWebSocketListener> attemptListener_;
    caf::actor attemptActor_;
    bool attemptRunning_ = false;
    bool loggedIn_ = false;
    bool initialized_ = false;
};
