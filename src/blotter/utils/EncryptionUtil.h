#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>

class SessionSettings;

// The remembered login: one file at Repository::credencialPath holding the cipher text of
// user + ":" + password. Written atomically with mode 0600 in a folder of mode 0700.
class EncryptionUtil {
public:
    static constexpr const char* kKeyResource = ":/blotter/enviroment/cipher.properties";
    static constexpr const char* kLoadError = "Error al cargar credenciales.";
    // The credentials file is one short line; anything longer is not one.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    // What reading the file back gives.
    struct Stored {
        enum class Status { None, Loaded, Error };
        Status status = Status::None;
        QString user;
        QString password;
    };

    // Uses the deployment key (resource, overridden by BLOTTER_CIPHER_KEY).
    EncryptionUtil();
    // Uses the given key (tests); an invalid key makes every operation fail, logged.
    explicit EncryptionUtil(std::optional<std::string> key);

    // Writes the file; never throws (failures are logged, the earlier file stays). False when
    // it was not written.
    bool guardarCredenciales(const QString& user, const QString& password) const;
    // Deletes the file if there is one; never throws. False when a file is still there.
    bool eliminarCredenciales() const;
    // True when something exists at path. Throws std::invalid_argument for an empty path.
    static bool credentialsExist(const QString& path);
    // Whether a file can be made in the folder now (a real write: permission bits do not bind
    // every user, nor a read-only mount).
    static bool folderWritable(const QString& folder);
    // Tests: what folderWritable answers (a read-only mount needs rights a test has not); null
    // restores the real write.
    static void setFolderProbeForTests(std::function<bool(const QString&)> probe);
    // Reads the file back: None when there is no file or it is empty, Error (logged) when it
    // cannot be read or decrypted, else the user (text before the first ":") and the password
    // (all after it, colons included; an empty password restores nothing).
    Stored cargarCredenciales() const;

    // The session whose credentials path every instance uses; handed once at start.
    static void setSession(SessionSettings& session);
    // That path; nullopt when none is set.
    static std::optional<QString> credencialPath();

    // The key the program uses; nullopt when none is configured.
    static std::optional<std::string> deploymentKey();

private:
    std::optional<std::string> key_;
};
