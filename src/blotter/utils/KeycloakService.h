#pragma once

#include "blotter.pb.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

class QSettings;

// Administration of the users, groups and roles of a Keycloak realm over its REST interface.
// Every operation logs in anew (the settings may change between calls), runs on the caller's
// thread and waits for its answers. Nothing in the terminal calls it yet.
//
// The connection settings come from the caller or from the preferences (group "keycloak");
// none is built in, and the secret and the administrator password never appear in logs or in
// toString(). User names, ids and group names go into the request only as escaped path
// segments or query values; a text that cannot be a path segment ("", ".", "..") is refused
// with std::invalid_argument before any request. A refused request (any status but 2xx), a
// silent server (no answer within the time-out) and an unreadable answer are failures.
class KeycloakService {
public:
    // A setting the operation needs is missing.
    class NotConfigured : public std::logic_error {
    public:
        using std::logic_error::logic_error;
    };
    // The server refused or failed a request; the text is its own reason.
    class RequestFailed : public std::runtime_error {
    public:
        RequestFailed(const std::string& what, int status) : std::runtime_error(what), status_(status) {}
        int status() const { return status_; }

    private:
        int status_;
    };

    static constexpr const char* kAdminRole = "admin_user";
    static constexpr const char* kSettingsGroup = "keycloak";
    static constexpr const char* ACCOUNT = "ACCOUNT";
    static constexpr const char* BROKER = "BROKER";
    static constexpr const char* CODE = "CODE";
    static constexpr const char* CODE_OPERATOR = "CODE_OPERATOR";
    static constexpr const char* DEFAULT_ROUTING = "DEFAULT_ROUTING";
    static constexpr const char* DESTINATION_ROUTING = "DESTINATION_ROUTING";
    static constexpr const char* DESTINO_MKD = "DESTINATION_MKD";
    static constexpr const char* PERFIL = "PERFIL";
    static constexpr const char* ROLES = "ROLES";
    static constexpr const char* STRATEGY = "STRATEGY";

    KeycloakService(std::optional<QString> adminUsername, std::optional<QString> adminPassword,
                    std::optional<QString> keycloakUrl, std::optional<QString> realm, std::optional<QString> clientId,
                    std::optional<QString> clientSecret);
    // Reads adminUsername, adminPassword, keycloakUrl, realm, clientId and clientSecret of the
    // "keycloak" group.
    static KeycloakService fromSettings(QSettings& settings);

    void setRealm(std::optional<QString> v) { realm_ = std::move(v); }
    void setKeycloakUrl(std::optional<QString> v) { keycloakUrl_ = std::move(v); }
    void setClientId(std::optional<QString> v) { clientId_ = std::move(v); }
    void setClientSecret(std::optional<QString> v) { clientSecret_ = std::move(v); }
    void setAdminUsername(std::optional<QString> v) { adminUsername_ = std::move(v); }
    void setAdminPassword(std::optional<QString> v) { adminPassword_ = std::move(v); }
    const std::optional<QString>& getRealm() const { return realm_; }
    const std::optional<QString>& getKeycloakUrl() const { return keycloakUrl_; }
    const std::optional<QString>& getClientId() const { return clientId_; }
    const std::optional<QString>& getAdminUsername() const { return adminUsername_; }
    // How long one request may wait for data (default 10 s).
    void setTimeout(std::chrono::milliseconds t) { timeout_ = t; }
    // Key of the remembered-credentials cipher that changePassword decrypts with; by default
    // the deployment key. Not part of the settings, never shown.
    void setCipherKey(std::optional<std::string> key) { cipherKey_ = std::move(key); }

    // ---- tokens
    QString getTokenKeycloak(const QString& username, const QString& password) const;
    bool validateToken(const QString& token) const;

    // ---- users
    QJsonArray getAllUseres() const;
    QJsonObject getUserByUsername(const QString& username) const;
    QString getUserID(const QString& username) const;
    bool getStatus(const QString& username) const;
    QJsonObject getUserAttributes(const QString& username) const;
    bool isAdmin(const QString& username) const;
    bool toggleUserEnabled(const QString& username, bool enabled) const;
    // Both texts in the cipher form of the remembered credentials. Sets the password (not
    // temporary) of the user whose name equals the decrypted one, ignoring case. Every failure
    // comes back as std::runtime_error "Error al cambiar la contraseña para el usuario "
    // + the name as given + the reason.
    void changePassword(const QString& username, const QString& password) const;
    // The thirteen texts of the new-user form, in its order; "The passwords do not match." when
    // the confirmation differs. A group name places the new user in that group, or in its
    // sub-group of that name when one is given; both are looked up (exact names) before the
    // user is created, so an unknown name creates nothing.
    void createUser(const QString& username, const QString& email, const QString& firstName, const QString& lastName,
                    const QString& password, const QString& confirmation, const QString& margin, const QString& phone,
                    const QString& group, const QString& subGroup, const QString& account, const QString& codeOperator,
                    const QString& palanca) const;
    void updateUserEmail(const QString& email, const QString& userId) const;
    void updateUserFname(const QString& firstName, const QString& userId) const;
    void updateUserLname(const QString& lastName, const QString& userId) const;
    void updateUserPhone(const QString& phone, const QString& userId) const;
    void updateUserAccount(const QString& account, const QString& userId) const;
    void updateUserMargin(const QString& margin, const QString& userId) const;
    // accountMargin is "<account>:<margin>", split at the first ':' (a text without one is
    // refused before any request); both attributes change in one update.
    void updateUserAccountMargin(const QString& accountMargin, const QString& userId) const;
    // email, fname, lname, phone in that order, each when not empty; stops at the first failure.
    void updateUser(const messages::User& user) const;

    // ---- groups and roles
    QJsonArray getAllGroups() const;
    std::optional<QJsonObject> findGroupByName(const QString& name) const;
    static std::optional<QJsonObject> findSubGroupByName(const QJsonObject& group, const QString& name);
    // The group records of the user with that user name.
    QJsonArray getGropupByUsers(const QString& username) const;
    // The full record (attributes, realm roles, sub-groups) of the group with exactly that name.
    QJsonObject getGroupDetails(const QString& groupName) const;

    // Logged in as the user: the user's realm-role names (PERFIL, repeats kept), its "account"
    // and "codeOperator" attributes (ACCOUNT, CODE_OPERATOR) and, for each of its groups, what
    // the sub-groups of the group found by that name hold: realm roles (ROLES) and the
    // attributes "broker" (BROKER), "destinoRouting" (DESTINATION_ROUTING), "destinoMKD"
    // (DESTINATION_MKD), "strategy" (STRATEGY) and "defaultRouting" (DEFAULT_ROUTING). Keys are
    // the values of the name constants; every list but PERFIL holds each text once, in the
    // order first seen. Every key is present, possibly empty.
    QMap<QString, QStringList> getRolesKeycloak(const QString& username, const QString& password) const;
    // The same lists read as the administrator, as a User: id, username, account, isAdmin
    // (role "admin_user") and roles (access = role names, codeOperator, defaultRouting, and
    // destinoRouting/destinoMKD/broker/strategy from the names that are values of their
    // enumeration; any other name is logged and skipped). Any failure is logged and thrown
    // again as std::runtime_error with the same text.
    messages::User getRolesUserKeycloak(const QString& username) const;

    // "KeycloakService(realm=..., keycloakUrl=..., ...)" with the two secrets masked.
    QString toString() const;

private:
    struct Reply {
        int status = 0;
        QByteArray body;
        QString location;
    };
    QString adminToken() const;
    QString passwordGrant(const QString& username, const QString& password) const;
    Reply request(const QByteArray& verb, const QString& path, const QString& bearer, const QByteArray& body,
                  const QByteArray& contentType) const;
    // A request under the realm's administration path with that token; refusals throw.
    Reply call(const QString& token, const QByteArray& verb, const QString& path, const QJsonValue& body = {}) const;
    Reply admin(const QByteArray& verb, const QString& path, const QJsonValue& body = {}) const;
    QString base() const;
    void requireServer() const;
    QJsonObject userRecord(const QString& token, const QString& username) const;
    QJsonObject groupDetails(const QString& token, const QString& groupName) const;
    struct Collected {
        QString userId;
        QMap<QString, QStringList> lists;
    };
    Collected collectRoles(const QString& token, const QString& username) const;
    void updateUserFields(const QString& userId, const QJsonObject& fields) const;
    void updateUserAttributes(const QString& userId, const QJsonObject& changes) const;

    std::optional<QString> realm_;
    std::optional<QString> keycloakUrl_;
    std::optional<QString> clientId_;
    std::optional<QString> clientSecret_;
    std::optional<QString> adminUsername_;
    std::optional<QString> adminPassword_;
    std::chrono::milliseconds timeout_{10'000};
    std::optional<std::optional<std::string>> cipherKey_;  // outer unset: the deployment key
};
