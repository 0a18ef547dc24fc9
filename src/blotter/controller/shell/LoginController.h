#pragma once

#include "blotter/app/MainApp.h"
#include "routing.pb.h"
#include "sessions.pb.h"
#include "blotter/service/SessionConnector.h"
#include "blotter/utils/EncryptionUtil.h"

#include <QtCore/QString>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMainWindow;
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
// The connect itself runs in the core (SessionConnector), off the UI thread: the window keeps
// painting and processing events while the form is disabled, and reacts to the outcome. An attempt
// that does not end with an open connection leaves nothing running behind the window.
class LoginController : public QWidget {
    Q_OBJECT
public:
    using ExitHandler = std::function<void(int status)>;
    // The main window's content for the primary window, and where it shows who logged in.
    struct MainWindow {
        QWidget* root = nullptr;
        std::function<void(const QString& userText)> showUser;
    };
    // Builds it; throws, or returns no root, on failure.
    using MainWindowFactory = std::function<MainWindow(QMainWindow* stage)>;

    static constexpr const char* kRefusedHeader = "El usuario o contraseña no son válidos.";
    // The terminal's own failure before or outside the server's answer (its cipher key, its
    // link): never worded as a refused user.
    static constexpr const char* kFailedHeader = "Este terminal no pudo iniciar la sesión.";
    // Longer names or passwords than the server takes are refused here, before connecting.
    static constexpr const char* kTooLongHeader = "No se envió el ingreso.";
    static constexpr const char* kTooLongContent = "%1 tiene %2 caracteres; el máximo es %3.";
    static constexpr const char* kRefusedContent = "reintentar o solicitar acceso";
    static constexpr const char* kTimeoutHeader = "No se pudo conectar con el servidor.";
    static constexpr const char* kTimeoutContent = "El servidor no respondió a tiempo. Reintente en unos momentos.";
    static constexpr const char* kUnreachableContent =
        "El servidor no está disponible o la red no responde. Reintente en unos momentos.";
    static constexpr const char* kInsecureHeader = "No se pudo establecer una conexión segura con el servidor.";
    static constexpr const char* kInsecureContent =
        "El certificado del servidor no es válido o la negociación segura (TLS) falló. Revise la red y, si "
        "persiste, contacte a soporte.";
    static constexpr const char* kHandshakeHeader = "El servidor no aceptó la conexión.";
    static constexpr const char* kHandshakeContent =
        "La respuesta del servidor al iniciar la sesión no es la esperada. Reintente en unos momentos.";
    // The server's own words, when its refusal gave any (a peer's text, cleaned and bounded).
    static constexpr const char* kPeerReason = "El servidor indicó: «%1»";
    // The server's HTTP answer when it gave no words: in Spanish, never its English phrase.
    static constexpr const char* kPeerStatus = "El servidor respondió con el código HTTP %1%2.";
    // kHandshakeContent, and the server's words on a line of their own when it gave any (else
    // its HTTP status, named in Spanish).
    static QString handshakeContent(const QString& peerReason, int httpStatus = 0);
    static constexpr const char* kForbiddenHeader = "El servidor no permite el ingreso de este usuario.";
    static constexpr const char* kForbiddenContent =
        "El servidor rechazó el acceso (403): usuario deshabilitado o sin permiso.";
    static constexpr const char* kSessionRefusedTitle = "Sesión rechazada";
    static constexpr const char* kSessionRefused =
        "La sesión fue rechazada por el servidor (%1): la contraseña cambió o el usuario fue deshabilitado. "
        "Ingrese nuevamente.";
    static constexpr const char* kSessionForbidden =
        "La sesión fue rechazada por el servidor (403): el usuario fue deshabilitado o ya no tiene permiso. "
        "Consulte a su administrador o ingrese con otro usuario.";
    static constexpr const char* kMainWindowError = "No se pudo abrir la ventana principal.";
    static constexpr const char* kLoadingText = "Loading Blotter...";
    static constexpr const char* kConnectingText = "Conectando...";
    static constexpr const char* kFundSymbols[] = {"CFINASDAQ", "CFISP500", "CFIETFIPSA", "CFIETFGE", "CFIGC",
                                                   "CFIETFCC",  "CFIETFCD", "CFMITNIPSA", "CFMDIVO",  "CFIETFLP"};

    // Builds the form and runs initialize().
    explicit LoginController(QWidget* parent = nullptr);
    // A running attempt is dropped and its link stopped.
    ~LoginController() override;

    // Environments, style, forex symbol, remembered credentials (see the source).
    void initialize();
    // The "Ingresar" action and the Enter key: starts the connect and returns at once; the
    // outcome arrives later on the UI thread.
    void login();
    // After an open connection: the status text, then showMainStage on a later turn of the loop.
    void showSplash();
    // Turns the primary window into the main window.
    void showMainStage();

    // The server refused the session on reconnecting (httpStatus): the session ends, the
    // login window takes the main window's place in stage and says why.
    static void loginAgain(QMainWindow* stage, int httpStatus);
    // The login view for the start sequence (MainApp::setLoginWindowFactory).
    static MainApp::LoginView createView(QMainWindow* stage);
    // The main window's title: its name and the version ("dev" when blank).
    static QString mainWindowTitle(const QString& version);
    static void setMainWindowFactory(MainWindowFactory factory);

    // The environment selected last; absent before the first login window.
    static std::optional<messages::Enviroment> enviroment();

    // ---- seams (tests)
    void setExitHandler(ExitHandler handler) { exit_ = std::move(handler); }
    void setConnectTimeout(std::chrono::milliseconds timeout);
    // The actor system the attempt's actors live in (default: the program's).
    void setActorSystem(caf::actor_system* system);
    void setEncryptionUtil(EncryptionUtil util) { encryptionUtil_ = std::move(util); }
    bool attemptInProgress() const;
    // Ends the session of the last login (Repository::endSession) and forgets the environment
    // (tests; the program keeps the session for its whole run).
    static void resetForTests();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The form again, with the reason the server refused the session, over the stage.
    void showRefusedSession(QMainWindow* stage, const QString& reason);

    void loadFundSymbols();
    void fillEnvironments();
    void selectEnvironment(const QString& key);
    void loadSavedCredentials();
    void alert(QMessageBox::Icon icon, const QString& header, const QString& content);
    void setFormEnabled(bool enabled);
    void onOutcome(const SessionConnector::Outcome& outcome);

    std::unique_ptr<Ui::Login> ui_;
    std::optional<EncryptionUtil> encryptionUtil_;
    ExitHandler exit_;
    std::unique_ptr<SessionConnector> connector_;
    // The credentials of the running attempt, stored only once it opens.
    QString attemptUser_;
    QString attemptPassword_;
    bool loggedIn_ = false;
    bool initialized_ = false;
};
