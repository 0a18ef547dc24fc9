// The Keycloak administration component against a small HTTP server on loopback that answers
// as Keycloak's REST interface does.
#include "utils/KeycloakService.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <map>

namespace {

struct HttpRequest {
    QByteArray method;
    QString path;  // with query
    std::map<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
};

// One request per connection; the handler gives status and JSON body.
class FakeKeycloak : public QObject {
public:
    using Handler = std::function<std::pair<int, QByteArray>(const HttpRequest&)>;
    explicit FakeKeycloak(Handler h) : handler_(std::move(h)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (auto* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
    std::vector<HttpRequest> seen;

private:
    void onData(QTcpSocket* s) {
        auto& buf = buffers_[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest r;
        const auto lines = buf.left(end).split('\n');
        const auto first = lines[0].trimmed().split(' ');
        r.method = first.value(0);
        r.path = QString::fromUtf8(first.value(1));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const int length = r.headers.count("content-length") ? r.headers["content-length"].toInt() : 0;
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        buffers_.erase(s);
        seen.push_back(r);
        const auto [status, body] = handler_(r);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                         body;
        s->write(out);
        s->disconnectFromHost();
    }
    QTcpServer server_;
    Handler handler_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

QByteArray json(const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// A realm with two users, one of them an administrator, and one group with sub-groups.
std::pair<int, QByteArray> realm(const HttpRequest& r) {
    if (r.path.endsWith(QLatin1String("/protocol/openid-connect/token"))) {
        const QUrlQuery form(QString::fromUtf8(r.body));
        if (form.queryItemValue(QStringLiteral("password")) == QLatin1String("clave-admin") ||
            form.queryItemValue(QStringLiteral("password")) == QLatin1String("clave-ana"))
            return {200, json(QJsonObject{{"access_token", "tok-" + form.queryItemValue(QStringLiteral("username"))}})};
        return {401, json(QJsonObject{{"error", "invalid_grant"}, {"error_description", "Invalid user credentials"}})};
    }
    if (r.path.endsWith(QLatin1String("/openid-connect/userinfo")))
        return {r.headers.at("authorization") == "Bearer tok-ana" ? 200 : 401, "{}"};
    if (!r.headers.count("authorization") || r.headers.at("authorization") != "Bearer tok-kcadmin")
        return {401, "{}"};
    if (r.path.startsWith(QLatin1String("/admin/realms/blotter/users?exact=true&username=ana")))
        return {200, json(QJsonArray{QJsonObject{{"id", "u-1"}, {"username", "ana"}, {"enabled", true}}})};
    if (r.path.startsWith(QLatin1String("/admin/realms/blotter/users?exact=true&username=luis")))
        return {200, json(QJsonArray{QJsonObject{{"id", "u-2"}, {"username", "luis"}, {"enabled", false}}})};
    if (r.path.startsWith(QLatin1String("/admin/realms/blotter/users?exact")))
        return {200, "[]"};
    if (r.path == QLatin1String("/admin/realms/blotter/users/u-1/role-mappings/realm"))
        return {200, json(QJsonArray{QJsonObject{{"name", "offline_access"}}, QJsonObject{{"name", "admin_user"}}})};
    if (r.path == QLatin1String("/admin/realms/blotter/users/u-2/role-mappings/realm"))
        return {200, json(QJsonArray{QJsonObject{{"name", "offline_access"}}})};
    if (r.method == "PUT" && r.path.startsWith(QLatin1String("/admin/realms/blotter/users/")))
        return {204, ""};
    if (r.method == "POST" && r.path == QLatin1String("/admin/realms/blotter/users")) {
        const auto user = QJsonDocument::fromJson(r.body).object();
        if (user.value("username").toString() == QLatin1String("ana"))
            return {409, json(QJsonObject{{"errorMessage", "User exists with same username"}})};
        return {201, ""};
    }
    if (r.path == QLatin1String("/admin/realms/blotter/groups"))
        return {200, json(QJsonArray{QJsonObject{
                         {"name", "operadores"},
                         {"subGroups", QJsonArray{QJsonObject{{"id", "g-0"}}, QJsonObject{{"name", "mesa"}}}}}})};
    return {404, json(QJsonObject{{"error", "not found"}})};
}

class Keycloak : public ::testing::Test {
protected:
    FakeKeycloak server{realm};
    KeycloakService service{QStringLiteral("kcadmin"), QStringLiteral("clave-admin"), server.url(),
                            QStringLiteral("blotter"), QStringLiteral("blotter-admin"), std::nullopt};
};

TEST_F(Keycloak, SettingsComeFromThePreferencesAndSecretsNeverShow) {
    QTemporaryDir dir;
    QSettings s(dir.filePath(QStringLiteral("k.ini")), QSettings::IniFormat);
    s.setValue("keycloak/keycloakUrl", server.url());
    s.setValue("keycloak/realm", "blotter");
    s.setValue("keycloak/clientId", "blotter-admin");
    s.setValue("keycloak/clientSecret", "s3cr3t");
    s.setValue("keycloak/adminUsername", "kcadmin");
    s.setValue("keycloak/adminPassword", "clave-admin");
    const auto k = KeycloakService::fromSettings(s);
    EXPECT_TRUE(k.isAdmin(QStringLiteral("ana")));
    const QString text = k.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("KeycloakService(realm=blotter")));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t")));
    EXPECT_FALSE(text.contains(QStringLiteral("clave-admin")));
    // The secret goes with the grant.
    EXPECT_TRUE(QUrlQuery(QString::fromUtf8(server.seen.front().body)).hasQueryItem(QStringLiteral("client_secret")));
}

TEST_F(Keycloak, MissingSettingsFailInOrderBeforeAnyRequest) {
    const struct {
        std::function<void(KeycloakService&)> unset;
        const char* message;
    } cases[] = {
        {[](KeycloakService& k) { k.setKeycloakUrl(std::nullopt); }, "serverUrl required"},
        {[](KeycloakService& k) { k.setRealm(std::nullopt); }, "realm required"},
        {[](KeycloakService& k) { k.setAdminUsername(std::nullopt); }, "username required"},
        {[](KeycloakService& k) { k.setAdminPassword(QString()); }, "password required"},
        {[](KeycloakService& k) { k.setClientId(std::nullopt); }, "clientId required"},
    };
    for (const auto& c : cases) {
        KeycloakService k = service;
        c.unset(k);
        try {
            k.getAllGroups();
            ADD_FAILURE() << c.message;
        } catch (const KeycloakService::NotConfigured& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_TRUE(server.seen.empty());
}

TEST_F(Keycloak, UsersRolesAndTokens) {
    EXPECT_TRUE(service.isAdmin(QStringLiteral("ana")));
    EXPECT_FALSE(service.isAdmin(QStringLiteral("luis")));
    EXPECT_FALSE(service.getStatus(QStringLiteral("luis")));
    EXPECT_EQ(service.getUserID(QStringLiteral("ana")), QStringLiteral("u-1"));
    EXPECT_THROW(service.getUserID(QStringLiteral("nadie")), KeycloakService::RequestFailed);

    const auto roles = service.getRolesUserKeycloak(QStringLiteral("ana"));
    EXPECT_TRUE(roles.isadmin());
    ASSERT_EQ(roles.roles().access_size(), 2);
    EXPECT_EQ(roles.roles().access(1), "admin_user");

    EXPECT_EQ(service.getTokenKeycloak(QStringLiteral("ana"), QStringLiteral("clave-ana")), QStringLiteral("tok-ana"));
    try {
        service.getTokenKeycloak(QStringLiteral("ana"), QStringLiteral("mala"));
        ADD_FAILURE();
    } catch (const KeycloakService::RequestFailed& e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_NE(std::string(e.what()).find("Invalid user credentials"), std::string::npos);
    }
    EXPECT_TRUE(service.validateToken(QStringLiteral("tok-ana")));
    EXPECT_FALSE(service.validateToken(QStringLiteral("tok-falso")));

    EXPECT_FALSE(service.toggleUserEnabled(QStringLiteral("ana"), false));
    const auto& put = server.seen.back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, QStringLiteral("/admin/realms/blotter/users/u-1"));
    EXPECT_EQ(QJsonDocument::fromJson(put.body).object().value("enabled").toBool(true), false);
}

TEST_F(Keycloak, CreateUserChecksThePasswordsAndReportsTheServersReason) {
    auto create = [&](const QString& user, const QString& pw, const QString& confirm) {
        service.createUser(user, "e@x.cl", "Ana", "Rojas", pw, confirm, "MG-1", "+56", "operadores", "mesa", "CTA-1",
                           "OP-7", "2");
    };
    try {
        create("nueva", "Clave", "clave");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The passwords do not match.");
    }
    create("nueva", "Clave", "Clave");
    const auto body = QJsonDocument::fromJson(server.seen.back().body).object();
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("nueva"));
    const auto attrs = body.value("attributes").toObject();
    for (const char* key : {"margin", "phone", "account", "codeOperator", "palanca"})
        EXPECT_EQ(attrs.value(QLatin1String(key)).toArray().size(), 1) << key;
    EXPECT_EQ(attrs.value("codeOperator").toArray().at(0).toString(), QStringLiteral("OP-7"));
    EXPECT_EQ(body.value("credentials").toArray().at(0).toObject().value("value").toString(), QStringLiteral("Clave"));
    try {
        create("ana", "Clave", "Clave");
        ADD_FAILURE();
    } catch (const KeycloakService::RequestFailed& e) {
        EXPECT_EQ(e.status(), 409);
        EXPECT_STREQ(e.what(), "User exists with same username");
    }
}

TEST_F(Keycloak, GroupsAndSubGroupsByExactName) {
    const auto group = service.findGroupByName(QStringLiteral("operadores"));
    ASSERT_TRUE(group.has_value());
    EXPECT_FALSE(service.findGroupByName(QStringLiteral("Operadores")).has_value());
    const auto sub = KeycloakService::findSubGroupByName(*group, QStringLiteral("mesa"));
    ASSERT_TRUE(sub.has_value());
    EXPECT_FALSE(KeycloakService::findSubGroupByName(*group, QStringLiteral("otra")).has_value());
    EXPECT_FALSE(KeycloakService::findSubGroupByName(QJsonObject{}, QStringLiteral("mesa")).has_value());
}

}  // namespace
