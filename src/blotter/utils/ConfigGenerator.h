#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QSslCertificate>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "blotter/utils/UpdateUi.h"

class QWidget;
class SessionSettings;

// The self-update: at start it compares the installed version (local config.xml) with the one
// the update server publishes and, when they differ, leads the user through the dialogs, the
// download (HTTPS only, Ed25519-signed package), the unpacking, the shortcuts and the restart.
// Static state set by the check and read by the later steps.
//
// Wiring: the UI layer installs the dialogs once before the check (UpdateDialogs::install());
// without them an offer is logged and skipped. On Linux there is no update package: the check
// sends no request and the start goes on.
class ConfigGenerator {
public:
    // An input/output failure of the update chain (the message is shown to the user).
    class IoError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The session whose settings the check reads and that keeps the remote version; handed once
    // at start.
    static void setSession(SessionSettings& session);

    // ---- check (start sequence, UI thread) ----

    // Entry, called once by the start sequence. Runs the check once, with the desktop
    // folders of findDesktopPath() followed by the fixed list (duplicates dropped). Never throws.
    static void checkForUpdateAndGenerateConfig(QWidget* stage);
    // The check itself; posts the summary dialog when the versions differ. Never throws.
    static void checkForUpdateAndGenerateConfig2(QWidget* stage, const QStringList& posiblesPaths);

    static QString getLocalVersion();   // "0.0.0" without a (readable) local file
    static QString getRemoteVersion();  // fetches; sets Repository::remoteVersion; throws IoError
    static QString getRemoteUpdate();   // fetches; throws IoError
    static QString getVersionFromConfig(const QString& content);  // "0.0.0" when absent
    static QString getUpdateFromConfig(const QString& content);   // "" when absent
    static bool isMac();
    // Dotted versions part by part as numbers (-1, 0, 1); a missing a counts as "0".
    static int compareVersions(const std::optional<QString>& a, const QString& b);
    // Writes the file atomically (temp file + rename); throws IoError.
    static void saveConfigXml(const QString& content, const QString& path);
    // The nine-line local version file.
    static QString buildConfigXml(const QString& version, const QString& mainClass, const QString& programPath,
                                  const QString& packageUrl);

    // ---- dialogs (UI thread) ----

    static void showUpdateSummaryDialog(QWidget* stage, const QString& remoteVersion, const QString& updateText,
                                        const QStringList& posiblesPaths);
    static void showUpdateConfirmationDialog(QWidget* stage, const QString& remoteVersion,
                                             const QStringList& posiblesPaths);
    static void showSuccessMessage();

    // ---- download, unpacking, restart (download thread unless said) ----

    static QString packageUrl(const QString& version);
    static QString packageFile(const QString& version);
    // HTTPS only, certificate and host checked, time-outs; logs failures and returns.
    static void downloadFile(const QString& url, const QString& destination);
    // What the update key signs for one package: the platform ("windows" or "macos"), the
    // version and the package's SHA-256, so a signature holds for that version and platform only
    // (an older signed package cannot be served as a newer one, nor one platform's as another's).
    static QByteArray signedStatement(const QString& platform, const QString& version, const QByteArray& sha256);
    // "macos" or "windows": the platform whose packages this program installs.
    static QString packagePlatform();
    // Checks a detached Ed25519 signature (64 bytes, raw or Base64) of the statement for file,
    // version and this platform against the update key.
    static bool verifyPackage(const QString& file, const QString& version, const QByteArray& signature);
    // Refuses entries that leave destinationFolder (".." segments, absolute names, links);
    // throws IoError "Error al descomprimir el archivo: " + zipPath. Returns the files written.
    static QStringList unzip(const QString& zipPath, const QString& destinationFolder);
    static std::optional<QString> findExtractedExe(const QString& folder,
                                                   const std::optional<QString>& preferredVersion);
    static std::optional<QString> findExtractedExe(const QString& folder);
    // UI thread; starts the new program through the platform; never throws.
    static void restartApplication();
    // The download task's body: returns the failure message, or nullopt on success.
    static std::optional<QString> runDownloadTask(const QString& version, const QStringList& posiblesPaths);

    // ---- cleanup and shortcuts (download thread) ----

    static void cleanupOldExecutablesByConfig();
    static QStringList findDesktopPath();
    static QStringList resolveWindowsDesktops();
    static void deleteOldShortcuts(const QStringList& posiblesPaths);
    static void createShortcut(const QString& shortcutName, const std::optional<QString>& target,
                               const QStringList& posiblesPaths);
    // The fixed PowerShell script that makes one shortcut; its values come from the
    // environment variables BLOTTER_LNK, BLOTTER_TARGET and BLOTTER_WORKDIR.
    static QString shortcutScript();
    static QStringList candidateDesktops(const QStringList& realDesktops, const QStringList& posiblesPaths);

    // ---- state set by the check ----
    static QString url, shortcutName, company, application, mainClass;
    static QString localConfigPath, legacyConfigPath, installFolder, remoteConfigUrl;
    static std::optional<QString> newExecutablePath();  // acquire read

    // ---- seams ----
    static void setUi(std::shared_ptr<UpdateUi> ui);
    static std::shared_ptr<UpdateUi> ui();
    // Extra CA certificates trusted besides the system's (tests' local server).
    static void setExtraCaCertificates(const QList<QSslCertificate>& certificates);
    // Public key (PEM) that signs packages; default from the resource
    // ":/blotter/enviroment/update-key.pem". Nothing else, and no environment variable, replaces it.
    static void setUpdatePublicKeyPem(const QByteArray& pem);
    // Time-outs (ms) for connect/read of every request, and the success dialog's delay.
    static void setNetworkTimeoutMs(int ms);
    static void setSuccessDelayMs(int ms);
    // Tests: empty fields and no installed program.
    static void resetForTests();
    // True while a download task runs (tests wait on it).
    static bool downloadRunning();
};
