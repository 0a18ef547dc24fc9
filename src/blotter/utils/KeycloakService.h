#pragma once

#include "blotter.pb.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <chrono>
#include <optional>
#include <stdexcept>

class QSettings;

// Administration of the users, groups and roles of a Keycloak realm over its REST interface.
// Every operation logs in anew (the settings may change between calls), runs on the caller's
// thread and waits for its answers. Nothing in the terminal calls it yet.
//
// The connection settings come from the caller or from the preferences (group "keycloak");
// none is built in, and the secret and the administrator password never appear in logs or in
// toString().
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
    // How long one request may take (default 10 s).
    void setTimeout(std::chrono::milliseconds t) { timeout_ = t; }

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
    // The thirteen texts of the new-user form, in its order; "The passwords do not match." when
    // the confirmation differs. The group names are not placed by this call.
    void createUser(const QString& username, const QString& email, const QString& firstName, const QString& lastName,
                    const QString& password, const QString& confirmation, const QString& margin, const QString& phone,
                    const QString& group, const QString& subGroup, const QString& account,
                    const QString& codeOperator, const QString& palanca) const;
    void updateUserEmail(const QString& email, const QString& userId) const;
    void updateUserFname(const QString& firstName, const QString& userId) const;
    void updateUserLname(const QString& lastName, const QString& userId) const;
    void updateUserPhone(const QString& phone, const QString& userId) const;
    // email, fname, lname, phone in that order, each when not empty; stops at the first failure.
    void updateUser(const messages::User& user) const;

    // ---- groups and roles
    QJsonArray getAllGroups() const;
    std::optional<QJsonObject> findGroupByName(const QString& name) const;
    static std::optional<QJsonObject> findSubGroupByName(const QJsonObject& group, const QString& name);
    // The user's realm roles as a User: access = role names, admin flag from "admin_user".
    messages::User getRolesUserKeycloak(const QString& username) const;

    // "KeycloakService(realm=..., keycloakUrl=..., ...)" with the two secrets masked.
    QString toString() const;

private:
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    QString adminToken() const;
    QString passwordGrant(const QString& username, const QString& password) const;
    Reply request(const QByteArray& verb, const QString& path, const QString& bearer, const QByteArray& body,
                  const QByteArray& contentType) const;
    Reply admin(const QByteArray& verb, const QString& path, const QJsonValue& body = {}) const;
    QString base() const;
    void requireServer() const;
    void updateUserFields(const QString& userId, const QJsonObject& fields) const;

    std::optional<QString> realm_;
    std::optional<QString> keycloakUrl_;
    std::optional<QString> clientId_;
    std::optional<QString> clientSecret_;
    std::optional<QString> adminUsername_;
    std::optional<QString> adminPassword_;
    std::chrono::milliseconds timeout_{10'000};
};
