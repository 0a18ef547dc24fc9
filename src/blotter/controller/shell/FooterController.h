#pragma once

#include "blotter.pb.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/desk/AdminDesk.h"
#include "sessions.pb.h"
#include "marketdata.pb.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class MarketDataViewerController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SimpleWebSocketListener;
namespace Ui {
class Footer;
}

// The strip along the bottom of the main window (view "Footer"): the day/night, sound and
// pop-up switches, the buttons that open the settings dialog, the console, the news, the
// connection state and the user administration, "Reconectar", and the user, environment and
// dollar-quote displays. It follows the dollar quote and the admin flag of the models.
//
// It also builds the settings dialog ("Configuraciones"): password change and book
// orientation. UI thread only; every action catches and logs its failures.
class FooterController : public QWidget {
    Q_OBJECT
public:
    // The listener "Reconectar" acts on; empty: Repository::sessionLink().
    using ListenerSource = std::function<std::shared_ptr<SimpleWebSocketListener>()>;
    // The trading desktop screen's setConfByuser (true: vertical book); empty: none open.
    using DesktopModeTarget = std::function<void(bool vertical)>;

    static constexpr int kIconSize = 35;
    static constexpr int kModeIconSize = 30;
    static constexpr int kDialogSize = 400;

    static constexpr const char* kEmptyFields = AdminDesk::kEmptyFields;
    static constexpr const char* kMismatch = AdminDesk::kPasswordMismatch;
    static constexpr const char* kChanged = "Contraseña cambiada exitosamente";
    static constexpr const char* kChangeRefused = "El servidor rechazó el cambio de contraseña.";
    static constexpr const char* kChangeUnanswered =
        "El servidor no respondió al cambio de contraseña. Si responde más tarde se le avisará; la contraseña "
        "vigente sigue siendo la anterior hasta entonces.";
    static constexpr const char* kNotSent = AdminDesk::kPasswordNotSent;

    // Builds the view, connects it to the models and runs initialize().
    explicit FooterController(QWidget* parent = nullptr);
    ~FooterController() override;

    // User, quote bindings, hidden admin button, environment, icons; then the last dollar
    // quote and the admin state already known.
    void initialize();

    // ---- what the models tell the footer
    // Applies a quote of the forex instrument unless all three values equal the ones shown.
    void updateDollarStatistics(const messages::Statistic& statistic);
    // "Adm. Usuarios" shown and enabled for an administrator, hidden and disabled otherwise.
    void setAdminVisible(bool admin);
    // "Sin conexión" (label linkState) shown while the link is down, gone once it is back;
    // while it is up, the same label names the service the broker announces down (the
    // services' states in its tip). The label keeps one width, shown or not, whatever it says:
    // the widest of kLinkDown and kLinkRoomLines, so a service's name of up to ten letters reads
    // whole; a longer one is cut in its middle with "…" (whole in the tip and in "Estado
    // Conexión").
    void showLinkState(bool connected);
    static constexpr const char* kLinkDown = "Sin conexión";
    static constexpr const char* kLinkRoomLines[] = {"99 servicios caídos", "DRASK_NUAM caído"};

    // ---- actions of the view
    void toggleDayNightMode();
    void handleImageClick();
    void handleImageNotification();
    void reconnect();
    void btnAdminUser();
    void readNews();
    void actionNotification();
    void readConnections();
    void openMarketStats();
    // "Escritorio": opens the trading desktop, or raises the one open. Returns its window.
    QWidget* openDesktop();
    // Opens a new settings dialog and returns it (it deletes itself when closed).
    QWidget* changePasswords();

    // The main window's day/night switch: moon in day mode, sun in night mode (30 x 30).
    void setModeIcon(bool dayMode);

    // ---- settings dialog parts
    // Fills the "Modo de Escritorio" tab: the two book images and their exclusive check boxes.
    void setupDesktopModeTab(QWidget* tab);
    void setupButtonListeners(QPushButton* accept, QPushButton* cancel, QLineEdit* password, QLineEdit* repeated,
                              QWidget* window);
    // The "Aceptar" action: checks the two entries, sends the update, reports the outcome.
    void acceptPasswordChange(QLineEdit* password, QLineEdit* repeated);
    void passwordChangeFailed(QWidget* window, PasswordChange::Failure failure, const QString& reason);
    // The server accepted the change sent from window (null once it is closed).
    void passwordChangeAccepted(QWidget* window);
    // The update of the user's own record: a copy of user with UPDATE_USER and the password
    // and user name encrypted with key. Throws std::runtime_error when the cipher fails.

    // ---- style and alerts
    // The current day or night sheet on a window or dialog opened from here (false: not set).
    static bool applyCurrentStyle(QWidget* window);
    static bool applyCurrentStyleToDialog(QWidget* dialog);
    // The confirmation of a password change, for Dialogs::confirm.
    static Dialogs::Message setupAlert();
    // A modal alert without header over parent (null: the footer); returns when it is closed.
    void showAlert(const QString& title, const QString& content, QMessageBox::Icon kind, QWidget* parent = nullptr);

    // The text form of a quote, as every price of the terminal reads: "945,30", "1.234,50".
    static QString quoteText(double value);

    // ---- seams
    static void setDesktopModeTarget(DesktopModeTarget target);
    void setListenerSource(ListenerSource source) { listenerSource_ = std::move(source); }
    // True while a "Reconectar" is running on its worker thread.
    bool reconnectRunning() const { return reconnectRunning_; }

    // ---- controls and state, by their names in the view
    QAbstractButton* adminButton() const;
    QLabel* lbUser() const;
    // "User: <text>" as the login typed it.
    void showUser(const QString& userText);
    QLabel* lbEnviroment() const;
    QLabel* linkState() const;
    QLabel* lblBid() const;
    QLabel* lblAsk() const;
    QLabel* lblLast() const;
    // The window of the console slot shared by news, console and connection state.
    QWidget* viewconsole() const { return viewconsole_; }
    std::optional<double> lastBid() const { return lastBid_; }
    std::optional<double> lastAsk() const { return lastAsk_; }
    std::optional<double> lastClose() const { return lastClose_; }

    // The environment label and picture ("Entorno: ..."); an unknown or absent one shows nothing.
    void setEnvironment(std::optional<messages::Enviroment> env);

    // ---- room
    // The widest quote text the labels are sized for; longer ones are rare (17 digits).
    static constexpr const char* kWidestQuote = "-0000000.0000";
    // False while the buttons show their icons only, for want of room for their texts.
    bool showsButtonTexts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // "Escritorio" opened (or raised) the desktop: the window holding the footer attaches it.
    void desktopOpened(MarketDataViewerController* desktop);

private:
    // The last quote in the three labels.
    void showQuote();
    // The three quote labels as wide as kWidestQuote in their font, so nothing moves as prices change.
    void fixQuoteWidths();
    // The link's label as wide as its widest line in its font, so nothing moves as it comes,
    // goes or changes; its text cut to that width.
    void fixLinkStateWidth();
    void showLinkText();
    // The row's least width with or without the button texts.
    int rowWidth(bool withTexts);
    // Measures both widths, keeps the footer at least as wide as the icons need, and refits.
    void measureRow();
    void scheduleMeasure();
    // Texts beside the icons when the footer is wide enough for them, else icons only.
    void fitRow();

    void connectModels();
    void setIcons();
    // Opens a window in the console slot unless the one held there is showing; that one is
    // brought to the front instead.
    template <typename Window>
    Window* openInConsoleSlot(const QString& busyTitle, const QString& busyMessage);
    void openConsole(const QString& busyTitle, const QString& busyMessage, int requestType);
    void reconnectFinished();

    std::unique_ptr<Ui::Footer> ui_;
    QPointer<QWidget> viewconsole_;
    std::optional<double> lastBid_;
    std::optional<double> lastAsk_;
    std::optional<double> lastClose_;
    ListenerSource listenerSource_;
    bool reconnectRunning_ = false;
    QList<QToolButton*> textButtons_;
    int textsWidth_ = 0;
    int iconsWidth_ = 0;
    bool measuring_ = false;
    bool measurePending_ = false;
    bool linkUp_ = true;  // as showLinkState was last told
    QString linkText_;    // the link's line whole, before eliding
    int linkRoom_ = 1;    // the link's label width (fixLinkStateWidth)
};
