#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <optional>

class QMainWindow;
class QWidget;
class SoundPlayer;

// The program's entry and start sequence, the daily shutdown and the close request of the
// primary window. One instance, living on the UI thread.
class MainApp : public QObject {
    Q_OBJECT
public:
    // Heap arenas the terminal's threads share (measured: the resident size stays flat over a
    // long session with four, and the network threads do not wait on each other for the heap).
    static constexpr int kMallocArenas = 4;

    // What the login view gives the start sequence: its root widget (placed in the primary
    // window) and the action the Enter key starts.
    struct LoginView {
        QWidget* root = nullptr;
        std::function<void()> login;
    };
    // Builds the login view for the primary window; throws on failure.
    using LoginViewFactory = std::function<LoginView(QMainWindow* stage)>;
    using SoundPlayerFactory = std::function<std::shared_ptr<SoundPlayer>()>;
    using ExitHandler = std::function<void(int status)>;
    using Clock = std::function<QDateTime()>;

    static constexpr const char* kShutdownTitle = "Aviso";
    static constexpr const char* kShutdownText = "Alcanzaste el límite de tiempo. La aplicación se va a cerrar.";
    static constexpr const char* kIconResource = ":/blotter/img/icono.jpg";

    MainApp();
    ~MainApp() override;

    // The program's entry: starts the UI toolkit, runs the start sequence on the primary window
    // and returns the exit status when the toolkit stops.
    static int main(int argc, char** argv);

    // Posts the start sequence to the UI thread and returns at once.
    void start(QMainWindow* stage);
    // The start sequence itself (UI thread). Returns whether the window was shown. A failure
    // before that is logged, reported to the user and ends the program with status 1.
    bool startSequence(QMainWindow* stage);

    // Arms the daily shutdown: the alert comes at the next 07:00 America/Santiago.
    void scheduleAppShutdown(QWidget* stage);
    // The alert (modal, one OK that is also its escape); once acknowledged the program ends
    // with status 0.
    void showShutdownMessage(QWidget* stage);
    // When the armed alert is due (absent before the first arming).
    std::optional<QDateTime> shutdownTarget() const { return target_; }

    // The primary window of the run (set just before it is first shown; never cleared while it
    // lives). The core cannot hold widgets, so it lives here rather than in the repository.
    static QMainWindow* primaryStage();

    // How the login view is built (the login window installs its own). Without one the primary
    // window is shown empty, titled with the version.
    static void setLoginWindowFactory(LoginViewFactory factory);

    // Seams (tests): the order sound player, how the program ends and the wall clock of the
    // daily shutdown. Its alerts go through Dialogs.
    void setSoundPlayerFactory(SoundPlayerFactory factory) { soundFactory_ = std::move(factory); }
    void setExitHandler(ExitHandler handler) { exit_ = std::move(handler); }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Creates the order sound player when the OS name contains "win" (any word).
    void prepareSounds(const class Platform& platform);
    // Checks the shutdown target again now (what the timer does when it fires).
    void checkShutdown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyVersionTitle(QMainWindow* stage);
    void checkForUpdates(QMainWindow* stage);
    void placeLoginView(QMainWindow* stage);
    void showPrimary(QMainWindow* stage);
    void arm(const std::optional<QDateTime>& previous);
    void rearmTimer();
    void fail(QWidget* stage, const QString& message);

    SoundPlayerFactory soundFactory_;
    ExitHandler exit_;
    Clock clock_;

    QPointer<QWidget> stage_;
    QPointer<QWidget> loginRoot_;
    std::function<void()> login_;

    QTimer shutdownTimer_;
    QPointer<QWidget> shutdownStage_;
    std::optional<QDateTime> target_;
};
