#include "blotter/utils/KeycloakService.h"

#include "module/protocolbuff/crypt/AESEncryption.h"
#include "blotter/utils/EncryptionUtil.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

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

// A query value, every reserved character escaped.
QString enc(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// One path segment. QUrl turns "%2E" back into ".", so the dot segments (and the empty one)
// cannot be escaped: they would move the request to another resource, and are refused.
QString segment(const QString& text) {
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        throw std::invalid_argument("Identificador no válido para Keycloak: \"" + text.toStdString() + "\"");
    return enc(text);
}

// Appends text unless the list already holds it (exact comparison).
void addOnce(QStringList& list, const QString& text) {
    if (!list.contains(text, Qt::CaseSensitive))
        list.append(text);
}

QString stringField(const QJsonObject& o, const char* key, const char* what) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        throw std::runtime_error(std::string(what) + " sin \"" + key + "\" en la respuesta de Keycloak");
    return v.toString();
}

QJsonArray arrayField(const QJsonObject& o, const char* key, const char* what) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        throw std::runtime_error(std::string(what) + " sin \"" + key + "\" en la respuesta de Keycloak");
    return v.toArray();
}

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

QJsonArray parseArray(const QByteArray& body) {
    const QJsonValue v = parse(body);
    if (!v.isArray())
        throw std::runtime_error("Respuesta de Keycloak inesperada: se esperaba una lista");
    return v.toArray();
}

QJsonObject parseObject(const QByteArray& body) {
    const QJsonValue v = parse(body);
    if (!v.isObject())
        throw std::runtime_error("Respuesta de Keycloak inesperada: se esperaba un registro");
    return v.toObject();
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
    if (reply->isOpen())
        out.body = reply->readAll();
    out.location = QString::fromUtf8(reply->rawHeader("Location"));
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
    const QString path = QStringLiteral("/realms/%1/protocol/openid-connect/token").arg(segment(*realm_));
    const Reply r =
        request("POST", path, {}, form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    if (r.status != 200)
        throw RequestFailed("Keycloak rechazó el ingreso: " + reasonOf(r.body), r.status);
    const QString token = parseObject(r.body).value(QLatin1String("access_token")).toString();
    if (token.isEmpty())
        throw RequestFailed("Keycloak no entregó un token", r.status);
    return token;
}

QString KeycloakService::adminToken() const {
    return passwordGrant(adminUsername_.value_or(QString()), adminPassword_.value_or(QString()));
}

KeycloakService::Reply KeycloakService::admin(const QByteArray& verb, const QString& path,
                                              const QJsonValue& body) const {
    return call(adminToken(), verb, path, body);
}

KeycloakService::Reply KeycloakService::call(const QString& token, const QByteArray& verb, const QString& path,
                                             const QJsonValue& body) const {
    QByteArray payload;
    if (body.isObject())
        payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    const Reply r = request(verb, QStringLiteral("/admin/realms/%1").arg(segment(*realm_)) + path, token, payload,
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
    const QString path = QStringLiteral("/realms/%1/protocol/openid-connect/userinfo").arg(segment(*realm_));
    const Reply r = request("GET", path, token, {}, {});
    return r.status == 200;
}

// ---- users ----------------------------------------------------------------------------------

QJsonArray KeycloakService::getAllUseres() const {
    return parseArray(admin("GET", QStringLiteral("/users?max=10000")).body);
}

// Keycloak keeps user names in lower case.
QJsonObject KeycloakService::userRecord(const QString& token, const QString& username) const {
    const auto users =
        parseArray(call(token, "GET", QStringLiteral("/users?exact=true&username=") + enc(username.toLower())).body);
    for (const auto& u : users)
        if (stringField(u.toObject(), "username", "Usuario").compare(username, Qt::CaseInsensitive) == 0)
            return u.toObject();
    throw RequestFailed("Usuario no encontrado en Keycloak: " + username.toStdString(), 404);
}

QJsonObject KeycloakService::getUserByUsername(const QString& username) const {
    return userRecord(adminToken(), username);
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
    const auto roles = parseArray(admin("GET", QStringLiteral("/users/%1/role-mappings/realm").arg(segment(id))).body);
    for (const auto& role : roles)
        if (role.toObject().value(QLatin1String("name")).toString() == QLatin1String(kAdminRole))
            return true;
    return false;
}

bool KeycloakService::toggleUserEnabled(const QString& username, bool enabled) const {
    const QString id = getUserID(username);
    admin("PUT", QStringLiteral("/users/%1").arg(segment(id)), QJsonObject{{QStringLiteral("enabled"), enabled}});
    return enabled;
}

void KeycloakService::changePassword(const QString& username, const QString& password) const {
    try {
        const std::optional<std::string> key = cipherKey_ ? *cipherKey_ : EncryptionUtil::deploymentKey();
        if (!key)
            throw std::runtime_error("no hay clave de cifrado configurada");
        const auto name = AESEncryption::decrypt(username.toStdString(), *key);
        if (!name)
            throw std::runtime_error("el nombre de usuario no es un texto cifrado válido");
        const auto secret = AESEncryption::decrypt(password.toStdString(), *key);
        if (!secret)
            throw std::runtime_error("la contraseña no es un texto cifrado válido");
        const QString token = adminToken();
        const QString id = stringField(userRecord(token, QString::fromStdString(*name)), "id", "Usuario");
        call(token, "PUT", QStringLiteral("/users/%1/reset-password").arg(segment(id)),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("password")},
                         {QStringLiteral("value"), QString::fromStdString(*secret)},
                         {QStringLiteral("temporary"), false}});
    } catch (const std::exception& e) {
        const std::string reason = e.what();
        throw std::runtime_error("Error al cambiar la contraseña para el usuario " + username.toStdString() +
                                 (reason.empty() ? std::string("null") : reason));
    }
}

void KeycloakService::createUser(const QString& username, const QString& email, const QString& firstName,
                                 const QString& lastName, const QString& password, const QString& confirmation,
                                 const QString& margin, const QString& phone, const QString& group,
                                 const QString& subGroup, const QString& account, const QString& codeOperator,
                                 const QString& palanca) const {
    const QString token = adminToken();  // missing settings fail before anything else
    if (password.isEmpty() || password != confirmation)
        throw std::runtime_error("The passwords do not match.");
    // Resolved first: an unknown group must not leave a user behind.
    QString groupId;
    if (!group.isEmpty()) {
        QJsonObject target = groupDetails(token, group);
        if (!subGroup.isEmpty()) {
            const auto sub = findSubGroupByName(target, subGroup);
            if (!sub)
                throw RequestFailed("Subgrupo no encontrado en Keycloak: " + subGroup.toStdString(), 404);
            target = *sub;
        }
        groupId = stringField(target, "id", "Grupo");
    }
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
        {QStringLiteral("credentials"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("password")},
                                                               {QStringLiteral("value"), password},
                                                               {QStringLiteral("temporary"), false}}}}};
    const Reply r = call(token, "POST", QStringLiteral("/users"), user);
    if (groupId.isEmpty())
        return;
    // The new id is the last segment of the answer's Location; without one, look it up.
    QString id = QUrl(r.location).path().section(QLatin1Char('/'), -1);
    if (id.isEmpty())
        id = stringField(userRecord(token, username), "id", "Usuario");
    try {
        call(token, "PUT", QStringLiteral("/users/%1/groups/%2").arg(segment(id), segment(groupId)));
    } catch (const RequestFailed& e) {
        throw RequestFailed("Usuario creado, pero no se pudo asignar al grupo: " + std::string(e.what()), e.status());
    }
}

void KeycloakService::updateUserFields(const QString& userId, const QJsonObject& fields) const {
    admin("PUT", QStringLiteral("/users/%1").arg(segment(userId)), fields);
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
void KeycloakService::updateUserAttributes(const QString& userId, const QJsonObject& changes) const {
    // Keycloak replaces the attribute map as a whole: keep the others.
    const QString path = QStringLiteral("/users/%1").arg(segment(userId));
    const QString token = adminToken();
    const auto current = parseObject(call(token, "GET", path).body);
    QJsonObject attributes = current.value(QLatin1String("attributes")).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        attributes.insert(it.key(), QJsonArray{it.value()});
    call(token, "PUT", path, QJsonObject{{QStringLiteral("attributes"), attributes}});
}

void KeycloakService::updateUserPhone(const QString& phone, const QString& userId) const {
    updateUserAttributes(userId, {{QStringLiteral("phone"), phone}});
}
void KeycloakService::updateUserAccount(const QString& account, const QString& userId) const {
    updateUserAttributes(userId, {{QStringLiteral("account"), account}});
}
void KeycloakService::updateUserMargin(const QString& margin, const QString& userId) const {
    updateUserAttributes(userId, {{QStringLiteral("margin"), margin}});
}
void KeycloakService::updateUserAccountMargin(const QString& accountMargin, const QString& userId) const {
    const qsizetype colon = accountMargin.indexOf(QLatin1Char(':'));
    if (colon < 0)
        throw std::invalid_argument("Se esperaba \"cuenta:margen\"");
    updateUserAttributes(userId, {{QStringLiteral("account"), accountMargin.left(colon)},
                                  {QStringLiteral("margin"), accountMargin.mid(colon + 1)}});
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

QJsonArray KeycloakService::getAllGroups() const { return parseArray(admin("GET", QStringLiteral("/groups")).body); }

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

QJsonArray KeycloakService::getGropupByUsers(const QString& username) const {
    const QString token = adminToken();
    const QString id = stringField(userRecord(token, username), "id", "Usuario");
    return parseArray(call(token, "GET", QStringLiteral("/users/%1/groups").arg(segment(id))).body);
}

QJsonObject KeycloakService::groupDetails(const QString& token, const QString& groupName) const {
    for (const auto& g : parseArray(call(token, "GET", QStringLiteral("/groups")).body)) {
        const QJsonObject o = g.toObject();
        if (o.value(QLatin1String("name")).toString() == groupName) {
            const QString id = stringField(o, "id", "Grupo");
            return parseObject(call(token, "GET", QStringLiteral("/groups/%1").arg(segment(id))).body);
        }
    }
    throw RequestFailed("Grupo no encontrado en Keycloak: " + groupName.toStdString(), 404);
}

QJsonObject KeycloakService::getGroupDetails(const QString& groupName) const {
    return groupDetails(adminToken(), groupName);
}

KeycloakService::Collected KeycloakService::collectRoles(const QString& token, const QString& username) const {
    Collected out;
    QMap<QString, QStringList>& lists = out.lists;
    for (const char* key :
         {PERFIL, ACCOUNT, CODE_OPERATOR, ROLES, BROKER, DESTINATION_ROUTING, DESTINO_MKD, STRATEGY, DEFAULT_ROUTING})
        lists.insert(QLatin1String(key), {});

    const QJsonObject user = userRecord(token, username);
    const QString id = stringField(user, "id", "Usuario");
    out.userId = id;
    const auto roles =
        parseArray(call(token, "GET", QStringLiteral("/users/%1/role-mappings/realm").arg(segment(id))).body);
    for (const auto& role : roles)
        lists[QLatin1String(PERFIL)].append(stringField(role.toObject(), "name", "Rol"));

    const QJsonObject attributes = user.value(QLatin1String("attributes")).toObject();
    for (const auto& [attribute, key] : {std::pair{"account", ACCOUNT}, std::pair{"codeOperator", CODE_OPERATOR}})
        for (const auto& v : attributes.value(QLatin1String(attribute)).toArray())
            addOnce(lists[QLatin1String(key)], v.toString());

    // Each of the user's groups is looked up by name (the first match only); what counts is
    // held by that group's sub-groups, each read in full.
    static constexpr std::pair<const char*, const char*> kGroupAttributes[] = {{"broker", BROKER},
                                                                               {"destinoRouting", DESTINATION_ROUTING},
                                                                               {"destinoMKD", DESTINO_MKD},
                                                                               {"strategy", STRATEGY},
                                                                               {"defaultRouting", DEFAULT_ROUTING}};
    const auto groups = parseArray(call(token, "GET", QStringLiteral("/users/%1/groups").arg(segment(id))).body);
    for (const auto& g : groups) {
        const QString name = stringField(g.toObject(), "name", "Grupo");
        const auto found =
            parseArray(call(token, "GET", QStringLiteral("/groups?search=%1&first=0&max=1").arg(enc(name))).body);
        if (found.isEmpty())
            continue;
        for (const auto& s : found.first().toObject().value(QLatin1String("subGroups")).toArray()) {
            const QString subId = stringField(s.toObject(), "id", "Subgrupo");
            const QJsonObject full =
                parseObject(call(token, "GET", QStringLiteral("/groups/%1").arg(segment(subId))).body);
            for (const auto& r : arrayField(full, "realmRoles", "Subgrupo"))
                addOnce(lists[QLatin1String(ROLES)], r.toString());
            const QJsonValue attrs = full.value(QLatin1String("attributes"));
            if (!attrs.isObject())
                throw std::runtime_error("Subgrupo sin \"attributes\" en la respuesta de Keycloak");
            for (const auto& [attribute, key] : kGroupAttributes) {
                if (!attrs.toObject().contains(QLatin1String(attribute)))
                    continue;
                for (const auto& v : arrayField(attrs.toObject(), attribute, "Atributo"))
                    addOnce(lists[QLatin1String(key)], v.toString());
            }
        }
    }
    return out;
}

QMap<QString, QStringList> KeycloakService::getRolesKeycloak(const QString& username, const QString& password) const {
    return collectRoles(passwordGrant(username, password), username).lists;
}

namespace {

// Appends the value of each name that its enumeration declares; others are logged and skipped.
template <typename Enum, typename Parse, typename Add>
void addNamed(const QStringList& names, const char* enumName, Parse parseName, Add add) {
    for (const QString& name : names) {
        Enum value{};
        if (parseName(name.toStdString(), &value))
            add(value);
        else
            BLOG_ERROR(log(), "Nombre desconocido para {}: \"{}\"", enumName, LogText::escaped(name.toStdString()));
    }
}

}  // namespace

messages::User KeycloakService::getRolesUserKeycloak(const QString& username) const {
    try {
        const Collected collected = collectRoles(adminToken(), username);
        auto list = [&collected](const char* key) { return collected.lists.value(QLatin1String(key)); };
        messages::User user;
        user.set_id(collected.userId.toStdString());
        user.set_username(username.toStdString());
        for (const QString& a : list(ACCOUNT))
            user.add_account(a.toStdString());
        messages::UserRolesMaps& roles = *user.mutable_roles();
        for (const QString& name : list(PERFIL)) {
            roles.add_access(name.toStdString());
            if (name == QLatin1String(kAdminRole))
                user.set_isadmin(true);
        }
        for (const QString& c : list(CODE_OPERATOR))
            roles.add_codeoperator(c.toStdString());
        for (const QString& r : list(DEFAULT_ROUTING))
            roles.add_defaultrouting(r.toStdString());
        addNamed<messages::SecurityExchangeRouting>(
            list(DESTINATION_ROUTING), "SecurityExchangeRouting", &messages::SecurityExchangeRouting_Parse,
            [&roles](messages::SecurityExchangeRouting v) { roles.add_destinorouting(v); });
        addNamed<messages::SecurityExchangeMarketData>(
            list(DESTINO_MKD), "SecurityExchangeMarketData", &messages::SecurityExchangeMarketData_Parse,
            [&roles](messages::SecurityExchangeMarketData v) { roles.add_destinomkd(v); });
        addNamed<messages::ExecBroker>(list(BROKER), "ExecBroker", &messages::ExecBroker_Parse,
                                       [&roles](messages::ExecBroker v) { roles.add_broker(v); });
        addNamed<messages::StrategyOrder>(list(STRATEGY), "StrategyOrder", &messages::StrategyOrder_Parse,
                                          [&roles](messages::StrategyOrder v) { roles.add_strategy(v); });
        BLOG_DEBUG(log(), "Roles de {}: {}", LogText::escaped(username.toStdString()), roles.access_size());
        return user;
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        throw std::runtime_error(e.what());
    }
}
