#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

// The operating system as the self-update and the native-library set-up see it: its name, the
// user's folders, how a program is started and how the process ends. One process-wide instance;
// tests install a fake (another OS name, a temp home, recorded process starts).
class Platform {
public:
    // A program to run: always an argument vector, never a command text to re-parse.
    struct ProcessRequest {
        QString program;
        QStringList arguments;
        QString workingDirectory;            // empty: inherit
        QMap<QString, QString> environment;  // added to the inherited environment
        bool inheritStreams = false;         // child shares our stdin/stdout/stderr
        int timeoutMs = 30000;               // killed when it runs longer
    };
    struct ProcessResult {
        bool started = false;
        bool timedOut = false;
        int exitCode = -1;
        QByteArray output;  // stdout and stderr merged (empty when inherited)
        QString error;      // why it could not start or finish
    };

    virtual ~Platform() = default;

    // The platform's name for itself ("Linux", "Mac OS X", "Windows 10").
    virtual QString osName() const;
    // The processor architecture as the platform reports it ("x86_64", "arm64").
    virtual QString architecture() const;
    virtual QString homeFolder() const;
    // Absolute path of the running executable.
    virtual QString executablePath() const;
    // An environment variable; nullopt when unset.
    virtual std::optional<QString> environmentVariable(const QString& name) const;

    // Runs a program to its end (or until its time limit) and collects its output.
    virtual ProcessResult runProcess(const ProcessRequest& request);
    // Starts a program that outlives this process (the restart after an update).
    virtual bool startDetached(const ProcessRequest& request);
    // Asks the UI toolkit to exit, then ends the process with the given status.
    virtual void exitApplication(int status);

    // Lower-cased OS name (locale-independent), the form every branch test uses.
    QString osLower() const;
    // The self-update's test: the lower-cased name contains "mac".
    bool isMac() const;
    // No self-update package exists for Linux/Unix builds: the name contains "nux" or "nix"
    // and not "mac" (the self-update treats every other system as Windows).
    bool isUnixWithoutUpdates() const;

    // The process-wide platform (a real one unless a test installed another).
    static Platform& current();
    // Installs a platform; nullptr restores the real one. Not thread-safe: tests call it
    // between runs, the program never does.
    static void setCurrent(std::shared_ptr<Platform> platform);
};
