#include "utils/KeycloakService.h"

#include "utils/LogConfig.h"

#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.module.protocolbuff.keycloak.KeycloakService");
    return l;
}

bool missing(const std::optional<QString>& v) { return !v || v->isEmpty(); }

QString enc(const QString& segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }

// The server's own reason for a refusal, when it gives one.
std::string reasonOf(const QByteArray& body) {
    const auto doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const auto o = doc.object();
        for (const char* key : {"errorMessage", "error_description", "error"})
            if (o.value(QLatin1String(key)).isString())
                return o.value(QLatin1String(key)).toString().toStdString();
    }
    return body.left(200).toStdString();
}

QJsonValue parse(const QByteArray& body) {
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        throw std::runtime_error("Respuesta de Keycloak ilegible: " + err.errorString().toStdString());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

}  // namespace

KeycloakService::KeycloakService(std::optional<QString> adminUsername, std::optional<QString> adminPassword,
                                 std::optional<QString> keycloakUrl, std::optional<QString> realm,
                                 std::optional<QString> clientId, std::optional<QString> clientSecret)
    : realm_(std::move(realm)),
      keycloakUrl_(std::move(keycloakUrl)),
      clientId_(std::move(clientId)),
      clientSecret_(std::move(clientSecret)),
      adminUsername_(std::move(adminUsername)),
      adminPassword_(std::move(adminPassword)) {}

KeycloakService KeycloakService::fromSettings(QSettings& s) {
    s.beginGroup(QLatin1String(kSettingsGroup));
    auto get = [&s](const char* key) -> std::optional<QString> {
        const QVariant v = s.value(QLatin1String(key));
        if (!v.isValid())
            return std::nullopt;
        return v.toString();
    };
    KeycloakService k(get("adminUsername"), get("adminPassword"), get("keycloakUrl"), get("realm"), get("clientId"),
                      get("clientSecret"));
    s.endGroup();
    return k;
}

QString KeycloakService::toString() const {
    auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
    auto mask = [](const std::optional<QString>& v) { return v ? QStringLiteral("****") : QStringLiteral("null"); };
    return QStringLiteral("KeycloakService(realm=%1, keycloakUrl=%2, clientId=%3, clientSecret=%4, "
                          "adminUsername=%5, adminPassword=%6)")
        .arg(text(realm_), text(keycloakUrl_), text(clientId_), mask(clientSecret_), text(adminUsername_),
             mask(adminPassword_));
}

// ---- transport ------------------------------------------------------------------------------

QString KeycloakService::base() const {
    QString url = *keycloakUrl_;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

void KeycloakService::requireServer() const {
    if (missing(keycloakUrl_))
        throw NotConfigured("serverUrl required");
    if (missing(realm_))
        throw NotConfigured("realm required");
}

KeycloakService::Reply KeycloakService::request(const QByteArray& verb, const QString& path, const QString& bearer,
                                                const QByteArray& body, const QByteArray& contentType) const {
    QNetworkAccessManager manager;
    QNetworkRequest req(QUrl(base() + path));
    req.setTransferTimeout(static_cast<int>(timeout_.count()));
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    if (!contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    req.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = manager.sendCustomRequest(req, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    const QString errorText = reply->errorString();
    delete reply;
    if (out.status == 0)
        throw RequestFailed("Keycloak no responde: " + errorText.toStdString(), 0);
    return out;
}

QString KeycloakService::passwordGrant(const QString& username, const QString& password) const {
    requireServer();
    if (username.isEmpty())
        throw NotConfigured("username required");
    if (password.isEmpty())
        throw NotConfigured("password required");
    if (missing(clientId_))
        throw NotConfigured("clientId required");
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("password"));
    form.addQueryItem(QStringLiteral("client_id"), *clientId_);
    if (!missing(clientSecret_))
        form.addQueryItem(QStringLiteral("client_secret"), *clientSecret_);
    form.addQueryItem(QStringLiteral("username"), username);
    form.addQueryItem(QStringLiteral("password"), password);
    const Reply r = request("POST", QStringLiteral("/realms/%1/protocol/openid-connect/token").arg(enc(*realm_)), {},
                            form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    if (r.status != 200)
        throw RequestFailed("Keycloak rechazó el ingreso: " + reasonOf(r.body), r.status);
    const QString token = parse(r.body).toObject().value(QLatin1String("access_token")).toString();
    if (token.isEmpty())
        throw RequestFailed("Keycloak no entregó un token", r.status);
    return token;
}

QString KeycloakService::adminToken() const {
    return passwordGrant(adminUsername_.value_or(QString()), adminPassword_.value_or(QString()));
}

KeycloakService::Reply KeycloakService::admin(const QByteArray& verb, const QString& path,
                                              const QJsonValue& body) const {
    const QString token = adminToken();
    QByteArray payload;
    if (body.isObject())
        payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    const Reply r = request(verb, QStringLiteral("/admin/realms/%1").arg(enc(*realm_)) + path, token, payload,
                            payload.isEmpty() ? QByteArray() : QByteArray("application/json"));
    if (r.status < 200 || r.status >= 300)
        throw RequestFailed(reasonOf(r.body), r.status);
    return r;
}

// ---- tokens ---------------------------------------------------------------------------------

QString KeycloakService::getTokenKeycloak(const QString& username, const QString& password) const {
    return passwordGrant(username, password);
}

bool KeycloakService::validateToken(const QString& token) const {
    requireServer();
    if (token.isEmpty())
        throw NotConfigured("username required");
    const Reply r =
        request("GET", QStringLiteral("/realms/%1/protocol/openid-connect/userinfo").arg(enc(*realm_)), token, {}, {});
    return r.status == 200;
}

// ---- users ----------------------------------------------------------------------------------

QJsonArray KeycloakService::getAllUseres() const {
    return parse(admin("GET", QStringLiteral("/users?max=10000")).body).toArray();
}

QJsonObject KeycloakService::getUserByUsername(const QString& username) const {
    const auto users =
        parse(admin("GET", QStringLiteral("/users?exact=true&username=") + enc(username)).body).toArray();
    for (const auto& u : users)
        if (u.toObject().value(QLatin1String("username")).toString().compare(username, Qt::CaseInsensitive) == 0)
            return u.toObject();
    throw RequestFailed("Usuario no encontrado en Keycloak: " + username.toStdString(), 404);
}

QString KeycloakService::getUserID(const QString& username) const {
    return getUserByUsername(username).value(QLatin1String("id")).toString();
}

bool KeycloakService::getStatus(const QString& username) const {
    return getUserByUsername(username).value(QLatin1String("enabled")).toBool();
}

QJsonObject KeycloakService::getUserAttributes(const QString& username) const {
    return getUserByUsername(username).value(QLatin1String("attributes")).toObject();
}

bool KeycloakService::isAdmin(const QString& username) const {
    const QString id = getUserID(username);
    const auto roles = parse(admin("GET", QStringLiteral("/users/%1/role-mappings/realm").arg(enc(id))).body).toArray();
    for (const auto& role : roles)
        if (role.toObject().value(QLatin1String("name")).toString() == QLatin1String(kAdminRole))
            return true;
    return false;
}

bool KeycloakService::toggleUserEnabled(const QString& username, bool enabled) const {
    const QString id = getUserID(username);
    admin("PUT", QStringLiteral("/users/%1").arg(enc(id)), QJsonObject{{QStringLiteral("enabled"), enabled}});
    return enabled;
}

void KeycloakService::createUser(const QString& username, const QString& email, const QString& firstName,
                                 const QString& lastName, const QString& password, const QString& confirmation,
                                 const QString& margin, const QString& phone, const QString& group,
                                 const QString& subGroup, const QString& account, const QString& codeOperator,
                                 const QString& palanca) const {
    (void)group;
    (void)subGroup;
    const QString token = adminToken();  // missing settings fail before anything else
    if (password.isEmpty() || password != confirmation)
        throw std::runtime_error("The passwords do not match.");
    auto one = [](const QString& v) { return QJsonArray{v}; };
    const QJsonObject attributes{{QStringLiteral("margin"), one(margin)},
                                 {QStringLiteral("phone"), one(phone)},
                                 {QStringLiteral("account"), one(account)},
                                 {QStringLiteral("codeOperator"), one(codeOperator)},
                                 {QStringLiteral("palanca"), one(palanca)}};
    const QJsonObject user{
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
        {QStringLiteral("firstName"), firstName},
        {QStringLiteral("lastName"), lastName},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("attributes"), attributes},
        {QStringLiteral("credentials"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("password")},
                                {QStringLiteral("value"), password},
                                {QStringLiteral("temporary"), false}}}}};
    const Reply r = request("POST", QStringLiteral("/admin/realms/%1/users").arg(enc(*realm_)), token,
                            QJsonDocument(user).toJson(QJsonDocument::Compact), "application/json");
    if (r.status < 200 || r.status >= 300)
        throw RequestFailed(reasonOf(r.body), r.status);
}

void KeycloakService::updateUserFields(const QString& userId, const QJsonObject& fields) const {
    admin("PUT", QStringLiteral("/users/%1").arg(enc(userId)), fields);
}

void KeycloakService::updateUserEmail(const QString& email, const QString& userId) const {
    updateUserFields(userId, {{QStringLiteral("email"), email}});
}
void KeycloakService::updateUserFname(const QString& firstName, const QString& userId) const {
    updateUserFields(userId, {{QStringLiteral("firstName"), firstName}});
}
void KeycloakService::updateUserLname(const QString& lastName, const QString& userId) const {
    updateUserFields(userId, {{QStringLiteral("lastName"), lastName}});
}
void KeycloakService::updateUserPhone(const QString& phone, const QString& userId) const {
    // Keycloak replaces the attribute map as a whole: keep the others.
    const auto current = parse(admin("GET", QStringLiteral("/users/%1").arg(enc(userId))).body).toObject();
    QJsonObject attributes = current.value(QLatin1String("attributes")).toObject();
    attributes.insert(QStringLiteral("phone"), QJsonArray{phone});
    updateUserFields(userId, {{QStringLiteral("attributes"), attributes}});
}

void KeycloakService::updateUser(const messages::User& user) const {
    const QString id = QString::fromStdString(user.id());
    if (!user.email().empty())
        updateUserEmail(QString::fromStdString(user.email()), id);
    if (!user.fname().empty())
        updateUserFname(QString::fromStdString(user.fname()), id);
    if (!user.lname().empty())
        updateUserLname(QString::fromStdString(user.lname()), id);
    if (!user.phone().empty())
        updateUserPhone(QString::fromStdString(user.phone()), id);
}

// ---- groups and roles -----------------------------------------------------------------------

QJsonArray KeycloakService::getAllGroups() const { return parse(admin("GET", QStringLiteral("/groups")).body).toArray(); }

std::optional<QJsonObject> KeycloakService::findGroupByName(const QString& name) const {
    for (const auto& g : getAllGroups())
        if (g.toObject().value(QLatin1String("name")).toString() == name)
            return g.toObject();
    return std::nullopt;
}

std::optional<QJsonObject> KeycloakService::findSubGroupByName(const QJsonObject& group, const QString& name) {
    for (const auto& g : group.value(QLatin1String("subGroups")).toArray()) {
        const auto o = g.toObject();
        if (o.contains(QLatin1String("name")) && o.value(QLatin1String("name")).toString() == name)
            return o;
    }
    return std::nullopt;
}

messages::User KeycloakService::getRolesUserKeycloak(const QString& username) const {
    const QString id = getUserID(username);
    const auto roles = parse(admin("GET", QStringLiteral("/users/%1/role-mappings/realm").arg(enc(id))).body).toArray();
    messages::User user;
    user.set_id(id.toStdString());
    user.set_username(username.toStdString());
    for (const auto& role : roles) {
        const QString name = role.toObject().value(QLatin1String("name")).toString();
        user.mutable_roles()->add_access(name.toStdString());
        if (name == QLatin1String(kAdminRole))
            user.set_isadmin(true);
    }
    BLOG_DEBUG(log(), "Roles de {}: {}", username.toStdString(), roles.size());
    return user;
}
