// The Keycloak administration component against a small HTTP server on loopback that answers
// as Keycloak's REST interface does.
#include "blotter/utils/KeycloakService.h"

#include "module/protocolbuff/crypt/AESEncryption.h"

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
    QString path;                              // with query
    std::map<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
};

// location comes last and has a default, so most answers can be written with just a status and a
// body.
struct Answer {
    int status;  // kSilent: never answer
    QByteArray body;
    QByteArray location = {};
};
// Lies outside the HTTP status codes, so it cannot be mistaken for a real answer. The connection
// stays open with nothing written, and the client has to run into its own timeout.
constexpr int kSilent = -1;

// One request per connection; the handler gives status and JSON body.
class FakeKeycloak : public QObject {
public:
    using Handler = std::function<Answer(const HttpRequest&)>;
    // Port 0 lets the system pick a free port, which url() then reads back, so test runs do not
    // compete for a fixed one. The server lives in the test's own thread and answers while that
    // thread processes events.
    explicit FakeKeycloak(Handler h) : handler_(std::move(h)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied instead of taking one.
            while (auto* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
    std::vector<HttpRequest> seen;

private:
    // readyRead may come with any part of a request. The bytes are kept per socket, and the method
    // returns early until the headers and the announced body have arrived; only then is the
    // request recorded, answered and its buffer dropped.
    void onData(QTcpSocket* s) {
        auto& buf = buffers_[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest r;
        const auto lines = buf.left(end).split('\n');
        // The request line splits into method, path and version. value() gives an empty text for a
        // missing part, where an index would run past the end.
        const auto first = lines[0].trimmed().split(' ');
        r.method = first.value(0);
        r.path = QString::fromUtf8(first.value(1));
        for (int i = 1; i < lines.size(); ++i) {
            // Splits at the first colon, so a value that has one itself, such as a host with its
            // port, stays whole. A line without a name before the colon is skipped.
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // Without a Content-Length the body counts as empty and the request is complete at the
        // blank line, as with a plain GET.
        const int length = r.headers.count("content-length") ? r.headers["content-length"].toInt() : 0;
        // The four bytes are the blank line's "\r\n\r\n". With the headers ending at 100 and a
        // length of 20, at least 124 bytes must be there.
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        // buf refers to the entry erased here, so the body is copied out first and buf must not be
        // used after this line.
        buffers_.erase(s);
        // Recorded before the handler runs, so requests that are refused or left without an answer
        // can be checked too.
        seen.push_back(r);
        const auto [status, body, location] = handler_(r);
        if (status == kSilent)
            return;
        // The length is taken from the body itself, so a deliberately broken JSON text still
        // arrives as a complete HTTP answer. The fault is then in the content and not in the
        // transfer.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                         (location.isEmpty() ? QByteArray() : "Location: " + location + "\r\n") +
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        s->write(out);
        // Qt writes out the pending bytes before it closes the socket, so the answer is not cut
        // off.
        s->disconnectFromHost();
    }
    QTcpServer server_;
    Handler handler_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

// A value that is neither an array nor an object comes out as an empty object, because toObject()
// gives one for other kinds.
QByteArray json(const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// A realm with two users, one of them an administrator, and one group with sub-groups. Ana
// may read users and groups with her own token.
Answer realm(const HttpRequest& r) {
    // Token requests are handled before the bearer check below, since a login has no token yet.
    if (r.path.endsWith(QLatin1String("/protocol/openid-connect/token"))) {
        const QUrlQuery form(QString::fromUtf8(r.body));
        // The token is "tok-" and the user name, so "ana" gets "tok-ana". Later requests thus show
        // whose login they were made with, which the group-walk test relies on.
        if (form.queryItemValue(QStringLiteral("password")) == QLatin1String("clave-admin") ||
            form.queryItemValue(QStringLiteral("password")) == QLatin1String("clave-ana"))
            return {200, json(QJsonObject{{"access_token", "tok-" + form.queryItemValue(QStringLiteral("username"))}})};
        return {401, json(QJsonObject{{"error", "invalid_grant"}, {"error_description", "Invalid user credentials"}})};
    }
    if (r.path.endsWith(QLatin1String("/openid-connect/userinfo")))
        return {r.headers.at("authorization") == "Bearer tok-ana" ? 200 : 401, "{}"};
    const QByteArray bearer = r.headers.count("authorization") ? r.headers.at("authorization") : QByteArray();
    // The administrator's token opens every path, Ana's only the reads. Another token, or none,
    // gets 401 before the path is looked at, so a request with the wrong login cannot pass for one
    // with a wrong address.
    if (bearer != "Bearer tok-kcadmin" && !(r.method == "GET" && bearer == "Bearer tok-ana"))
        return {401, "{}"};
    // The account is listed twice so that the collected lists can be seen to keep it once. The
    // phone is there to check that an update of another attribute leaves it in place.
    const QJsonObject ana{{"id", "u-1"},
                          {"username", "ana"},
                          {"enabled", true},
                          {"attributes", QJsonObject{{"account", QJsonArray{"CTA-1", "CTA-1"}},
                                                     {"codeOperator", QJsonArray{"OP-7"}},
                                                     {"phone", QJsonArray{"+56"}}}}};
    // The path is compared with its whole query, so the order of the parameters and their escaping
    // are part of what the tests check.
    if (r.path == QLatin1String("/admin/realms/blotter/users?exact=true&username=ana"))
        return {200, json(QJsonArray{ana})};
    // Limited to GET: without that, the update sent by PUT to the same path would get this record
    // back instead of the 204 further down.
    if (r.method == "GET" && r.path == QLatin1String("/admin/realms/blotter/users/u-1"))
        return {200, json(ana)};
    if (r.path == QLatin1String("/admin/realms/blotter/users?exact=true&username=luis"))
        return {200, json(QJsonArray{QJsonObject{{"id", "u-2"}, {"username", "luis"}, {"enabled", false}}})};
    // Must come after the exact matches for ana and luis, which it would otherwise catch. An
    // unknown user is an empty list with status 200, not a 404, so the service has to notice it by
    // itself.
    if (r.path.startsWith(QLatin1String("/admin/realms/blotter/users?exact")))
        return {200, "[]"};
    if (r.path == QLatin1String("/admin/realms/blotter/users/u-1/role-mappings/realm"))
        return {200, json(QJsonArray{QJsonObject{{"name", "offline_access"}}, QJsonObject{{"name", "admin_user"}}})};
    if (r.path == QLatin1String("/admin/realms/blotter/users/u-2/role-mappings/realm"))
        return {200, json(QJsonArray{QJsonObject{{"name", "offline_access"}}})};
    // The second group's name looks like a query parameter. Put into a search without escaping, it
    // would add a second max to the request.
    if (r.path == QLatin1String("/admin/realms/blotter/users/u-1/groups"))
        return {200, json(QJsonArray{QJsonObject{{"id", "g-1"}, {"name", "operadores"}},
                                     QJsonObject{{"id", "g-8"}, {"name", "a&max=9"}}})};
    // Leads luis through the group g-5 to the sub-group g-6, whose record has no attributes. This
    // is the path on which the role read must fail.
    if (r.path == QLatin1String("/admin/realms/blotter/users/u-2/groups"))
        return {200, json(QJsonArray{QJsonObject{{"id", "g-5"}, {"name", "roto"}}})};
    // The search gives the sub-groups by id alone; their roles and attributes are in the records
    // of g-2 and g-3, which have to be read one by one.
    if (r.path == QLatin1String("/admin/realms/blotter/groups?search=operadores&first=0&max=1"))
        return {200, json(QJsonArray{QJsonObject{
                         {"id", "g-1"},
                         {"name", "operadores"},
                         {"subGroups", QJsonArray{QJsonObject{{"id", "g-2"}}, QJsonObject{{"id", "g-3"}}}}}})};
    if (r.path == QLatin1String("/admin/realms/blotter/groups?search=roto&first=0&max=1"))
        return {200,
                json(QJsonArray{QJsonObject{{"id", "g-5"}, {"subGroups", QJsonArray{QJsonObject{{"id", "g-6"}}}}}})};
    // Follows the two known searches for the same reason as the user prefix above. The group with
    // the odd name ends here, so it is searched for but adds nothing.
    if (r.path.startsWith(QLatin1String("/admin/realms/blotter/groups?search=")))
        return {200, "[]"};
    // The group has a broker of its own, "BTCL", which must not turn up in the results: the walk
    // takes attributes from the sub-groups.
    if (r.path == QLatin1String("/admin/realms/blotter/groups/g-1"))
        return {200, json(QJsonObject{{"id", "g-1"},
                                      {"name", "operadores"},
                                      {"attributes", QJsonObject{{"broker", QJsonArray{"BTCL"}}}},
                                      {"subGroups", QJsonArray{QJsonObject{{"id", "g-2"}, {"name", "mesa"}},
                                                               QJsonObject{{"id", "g-3"}, {"name", "renta"}}}}})};
    // "broker" and "Broker" are two different keys, and just the first is wanted. "NADA" stays in
    // the lists of texts but is dropped when the names become enum values.
    if (r.path == QLatin1String("/admin/realms/blotter/groups/g-2"))
        return {200, json(QJsonObject{{"id", "g-2"},
                                      {"realmRoles", QJsonArray{"trader", "viewer"}},
                                      {"attributes", QJsonObject{{"broker", QJsonArray{"NQ", "IBKR"}},
                                                                 {"Broker", QJsonArray{"DTEC"}},
                                                                 {"destinoRouting", QJsonArray{"XSGO", "NADA", "XBOG"}},
                                                                 {"strategy", QJsonArray{"OCO"}}}}})};
    // Repeats "trader" and "NQ" from g-2 to test that a text is kept once, and adds "nq", which is
    // a different text but not the name of a broker value.
    if (r.path == QLatin1String("/admin/realms/blotter/groups/g-3"))
        return {200, json(QJsonObject{{"id", "g-3"},
                                      {"realmRoles", QJsonArray{"trader"}},
                                      {"attributes", QJsonObject{{"broker", QJsonArray{"NQ", "nq"}},
                                                                 {"destinoMKD", QJsonArray{"BCS"}},
                                                                 {"defaultRouting", QJsonArray{"XSGO"}},
                                                                 {"strategy", QJsonArray{"UNRECOGNIZED", "VWAP"}}}}})};
    if (r.path == QLatin1String("/admin/realms/blotter/groups/g-6"))
        return {200, json(QJsonObject{{"id", "g-6"}, {"realmRoles", QJsonArray{}}})};
    // Accepts the changes to a user, the password reset and the move into a group alike, since all
    // three are PUT requests below the users path.
    if (r.method == "PUT" && r.path.startsWith(QLatin1String("/admin/realms/blotter/users/")))
        return {204, ""};
    if (r.method == "POST" && r.path == QLatin1String("/admin/realms/blotter/users")) {
        const auto user = QJsonDocument::fromJson(r.body).object();
        // The name already taken gives 409 with a reason that createUser must pass on. For another
        // name the body is empty, and the new id, "u-new", is found only at the end of the
        // Location header.
        if (user.value("username").toString() == QLatin1String("ana"))
            return {409, json(QJsonObject{{"errorMessage", "User exists with same username"}})};
        return {201, "", "http://127.0.0.1/admin/realms/blotter/users/u-new"};
    }
    // One sub-group has no name and the other no id. Looking up "mesa" must get past the nameless
    // one, and the id g-2 that createUser needs has to come from the record of g-1.
    if (r.path == QLatin1String("/admin/realms/blotter/groups"))
        return {200, json(QJsonArray{QJsonObject{
                         {"id", "g-1"},
                         {"name", "operadores"},
                         {"subGroups", QJsonArray{QJsonObject{{"id", "g-0"}}, QJsonObject{{"name", "mesa"}}}}}})};
    return {404, json(QJsonObject{{"error", "not found"}})};
}

// Each test gets its own server and service. server is declared before service, whose constructor
// needs the port in server.url(), and fault before server, whose handler reads it.
class Keycloak : public ::testing::Test {
protected:
    // The one request that answers with the fault instead of the realm.
    struct Fault {
        QByteArray method;
        QString path;
        Answer answer;
    };
    std::optional<Fault> fault;
    // The handler reads fault for every request, so a test can set or clear it between calls.
    // Method and full path must both match; the other requests of the same operation, such as the
    // login, still get the normal answers.
    FakeKeycloak server{[this](const HttpRequest& r) {
        if (fault && fault->method == r.method && fault->path == r.path)
            return fault->answer;
        return realm(r);
    }};
    KeycloakService service{QStringLiteral("kcadmin"), QStringLiteral("clave-admin"),   server.url(),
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
    // Besides checking the settings, this makes the first request, so server.seen.front() at the
    // end of the test is there and is the token request.
    EXPECT_TRUE(k.isAdmin(QStringLiteral("ana")));
    const QString text = k.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("KeycloakService(realm=blotter")));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t")));
    EXPECT_FALSE(text.contains(QStringLiteral("clave-admin")));
    // The secret goes with the grant.
    EXPECT_TRUE(QUrlQuery(QString::fromUtf8(server.seen.front().body)).hasQueryItem(QStringLiteral("client_secret")));
}

TEST_F(Keycloak, MissingSettingsFailInOrderBeforeAnyRequest) {
    // Each case takes away one setting from a complete service and names the message it must give.
    // The password is set to an empty text instead of nothing, so empty has to count as missing
    // too.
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
        // Works on a copy, so a setting removed in one case is back in the next.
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
    // The fake has luis as a disabled user, so false here is his state and not a failed read.
    EXPECT_FALSE(service.getStatus(QStringLiteral("luis")));
    EXPECT_EQ(service.getUserID(QStringLiteral("ana")), QStringLiteral("u-1"));
    // The fake answers this search with status 200 and an empty list; the service must turn that
    // into a failure instead of returning an empty id.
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
        // The status and the server's error_description both have to reach the caller, so a wrong
        // password can be told from a server that does not answer.
        EXPECT_EQ(e.status(), 401);
        EXPECT_NE(std::string(e.what()).find("Invalid user credentials"), std::string::npos);
    }
    EXPECT_TRUE(service.validateToken(QStringLiteral("tok-ana")));
    EXPECT_FALSE(service.validateToken(QStringLiteral("tok-falso")));

    EXPECT_FALSE(service.toggleUserEnabled(QStringLiteral("ana"), false));
    const auto& put = server.seen.back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, QStringLiteral("/admin/realms/blotter/users/u-1"));
    // The default for toBool is true, so a body without "enabled", or with a value that is not a
    // boolean, fails here instead of passing as false.
    EXPECT_EQ(QJsonDocument::fromJson(put.body).object().value("enabled").toBool(true), false);
}

TEST_F(Keycloak, CreateUserChecksThePasswordsAndReportsTheServersReason) {
    auto create = [&](const QString& user, const QString& pw, const QString& confirm) {
        service.createUser(user, "e@x.cl", "Ana", "Rojas", pw, confirm, "MG-1", "+56", "operadores", "mesa", "CTA-1",
                           "OP-7", "2");
    };
    try {
        // The two passwords differ in the case of one letter, so the comparison has to be exact.
        create("nueva", "Clave", "clave");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The passwords do not match.");
    }
    create("nueva", "Clave", "Clave");
    // Creating a user also reads groups beforehand and adds the membership afterwards, so the POST
    // is searched for and not taken from the end of the list.
    const auto post = std::find_if(server.seen.begin(), server.seen.end(), [](const HttpRequest& r) {
        return r.method == "POST" && r.path == QLatin1String("/admin/realms/blotter/users");
    });
    ASSERT_NE(post, server.seen.end());
    const auto body = QJsonDocument::fromJson(post->body).object();
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("nueva"));
    const auto attrs = body.value("attributes").toObject();
    // Each attribute is sent as an array with one text, the form in which Keycloak keeps user
    // attributes.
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
    // An object without "subGroups" is treated as a group that has none, not as an error.
    EXPECT_FALSE(KeycloakService::findSubGroupByName(QJsonObject{}, QStringLiteral("mesa")).has_value());
}

constexpr const char* kKey = "0123456789abcdef";

// Encrypts with the key that the tests hand to setCipherKey, so the service can turn the text
// back.
QString cipher(const char* plain) { return QString::fromStdString(*AESEncryption::encrypt(plain, kKey)); }

// "ok", "http <status>" for a refusal or silence (0), or "error: <text>" for any other failure.
std::string outcome(const std::function<void()>& run) {
    try {
        run();
        return "ok";
    } catch (const KeycloakService::RequestFailed& e) {
        // RequestFailed has its own clause ahead of the general one, which would lose the status.
        // A refusal reads "http 403: forbidden", and a server that stays silent starts with "http
        // 0".
        return "http " + std::to_string(e.status()) + ": " + e.what();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

TEST_F(Keycloak, OperationsSendTheirRequestAndReportEveryFailure) {
    service.setCipherKey(kKey);
    // changePassword wraps whatever went wrong in one message that names the user by the cipher
    // text it was given, with the reason following directly. The text is encrypted separately
    // here, so the match needs the same input and key to give the same cipher text.
    const std::string pwPrefix = "error: Error al cambiar la contraseña para el usuario " + cipher("ANA").toStdString();
    // Ana's attributes after an update: the others are kept.
    const auto attrs = [](QJsonArray account, std::optional<const char*> margin) {
        // Builds the whole attributes object the PUT must carry. For account "CTA-9" and no margin
        // it holds account, codeOperator and phone; with a margin there is a fourth entry. Sending
        // the changed attribute alone would fail the comparison.
        QJsonObject a{{"account", account}, {"codeOperator", QJsonArray{"OP-7"}}, {"phone", QJsonArray{"+56"}}};
        if (margin)
            a.insert("margin", QJsonArray{*margin});
        return QJsonObject{{"attributes", a}};
    };
    // Each row is one operation and the one request of it that the faults hit. Reads fail on a
    // broken JSON answer, while the writes give "ok", since they have no use for the answer's
    // body. getRolesUserKeycloak reports its failures as general errors, so its row has no "http".
    const struct {
        const char* name;
        std::function<void(const KeycloakService&)> run;
        QByteArray method;
        QString path;                            // under /admin/realms/blotter; the request that the faults hit
        QJsonObject body;                        // exact, when not empty
        std::string refused, malformed, silent;  // expected outcome prefixes
    } rows[] = {
        {"changePassword",
         [&](const KeycloakService& k) { k.changePassword(cipher("ANA"), cipher("Nueva-1")); },
         "PUT",
         "/users/u-1/reset-password",
         {{"type", "password"}, {"value", "Nueva-1"}, {"temporary", false}},
         pwPrefix + "forbidden",
         "ok",
         pwPrefix + "Keycloak no responde"},
        {"getGropupByUsers",
         [](const KeycloakService& k) { EXPECT_EQ(k.getGropupByUsers("ana").size(), 2); },
         "GET",
         "/users/u-1/groups",
         {},
         "http 403: forbidden",
         "error: Respuesta de Keycloak ilegible",
         "http 0"},
        {"getGroupDetails",
         [](const KeycloakService& k) {
             // Checks inside run count in the run without a fault; under a fault the call throws
             // before the comparison is reached.
             EXPECT_EQ(k.getGroupDetails("operadores").value("subGroups").toArray().size(), 2);
         },
         "GET",
         "/groups/g-1",
         {},
         "http 403: forbidden",
         "error: Respuesta de Keycloak ilegible",
         "http 0"},
        {"updateUserAccount", [](const KeycloakService& k) { k.updateUserAccount("CTA-9", "u-1"); }, "PUT",
         "/users/u-1", attrs({"CTA-9"}, std::nullopt), "http 403: forbidden", "ok", "http 0"},
        {"updateUserMargin", [](const KeycloakService& k) { k.updateUserMargin("MG-3", "u-1"); }, "PUT", "/users/u-1",
         attrs({"CTA-1", "CTA-1"}, "MG-3"), "http 403: forbidden", "ok", "http 0"},
        {"updateUserAccountMargin", [](const KeycloakService& k) { k.updateUserAccountMargin("CTA-9:MG:2", "u-1"); },
         "PUT", "/users/u-1", attrs({"CTA-9"}, "MG:2"), "http 403: forbidden", "ok", "http 0"},
        {"createUser into a sub-group",
         [](const KeycloakService& k) {
             // The fault hits the last step, the membership, when the user already exists. The
             // message for a refusal therefore says that the user was created but not assigned, so
             // that nobody tries to create it again.
             k.createUser("nueva", "e@x.cl", "Eva", "Soto", "Clave", "Clave", "MG-1", "+56", "operadores", "mesa",
                          "CTA-2", "OP-1", "1");
         },
         "PUT",
         "/users/u-new/groups/g-2",
         {},
         "http 403: Usuario creado, pero no se pudo asignar al grupo: forbidden",
         "ok",
         "http 0"},
        {"getRolesKeycloak",
         [](const KeycloakService& k) { EXPECT_FALSE(k.getRolesKeycloak("ana", "clave-ana")["ROLES"].isEmpty()); },
         "GET",
         "/groups/g-2",
         {},
         "http 403: forbidden",
         "error: Respuesta de Keycloak ilegible",
         "http 0"},
        {"getRolesUserKeycloak",
         [](const KeycloakService& k) { EXPECT_TRUE(k.getRolesUserKeycloak("ana").isadmin()); },
         "GET",
         "/groups/g-2",
         {},
         "error: forbidden",
         "error: Respuesta de Keycloak ilegible",
         "error: Keycloak no responde"},
    };
    // A copy with a timeout of 150 ms for the silent server, so the test does not wait for the
    // normal one. The other two faults are answered at once and use the ordinary service.
    KeycloakService quick = service;
    quick.setTimeout(std::chrono::milliseconds(150));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = "/admin/realms/blotter" + row.path;
        // The last fault of the previous row is still set at this point and would hit this row if
        // both use the same request. The run without a fault must come out "ok" first, or the
        // failures below would prove nothing.
        fault.reset();
        server.seen.clear();
        EXPECT_EQ(outcome([&] { row.run(service); }), "ok");
        const auto hit = std::find_if(server.seen.begin(), server.seen.end(),
                                      [&](const HttpRequest& r) { return r.method == row.method && r.path == path; });
        ASSERT_NE(hit, server.seen.end());
        // An empty object in the row means that the body is not checked, so a row cannot use it to
        // demand an empty body.
        if (!row.body.isEmpty()) {
            EXPECT_EQ(QJsonDocument::fromJson(hit->body).object(), row.body);
        }

        // The three faults are a refusal with a reason, a 200 whose JSON breaks off in the middle,
        // and no answer. expected refers to the strings of the current row, which outlive this
        // array.
        const struct {
            Answer answer;
            const std::string& expected;
            const KeycloakService& k;
        } faults[] = {{{403, R"({"error":"forbidden"})"}, row.refused, service},
                      {{200, "{\"id\": "}, row.malformed, service},
                      {{kSilent, ""}, row.silent, quick}};
        for (const auto& f : faults) {
            fault = Fault{row.method, path, f.answer};
            const std::string got = outcome([&] { row.run(f.k); });
            // Compares the beginning only, because the text after "http 0" or after an unreadable
            // answer is left open. The full outcome is printed when the check fails.
            EXPECT_EQ(got.substr(0, f.expected.size()), f.expected) << got;
        }
    }
}

TEST_F(Keycloak, GroupWalkCollectsEachTextOnceAndConvertsNamesExactly) {
    const auto lists = service.getRolesKeycloak("ana", "clave-ana");
    // Texts keep the order in which they are first met. For BROKER, g-2 gives NQ and IBKR, then
    // g-3 gives NQ again, which is skipped, and nq, which is new because letter case counts: NQ,
    // IBKR, nq.
    const QMap<QString, QStringList> expected{
        {"PERFIL", {"offline_access", "admin_user"}},
        {"ACCOUNT", {"CTA-1"}},
        {"CODE_OPERATOR", {"OP-7"}},
        {"ROLES", {"trader", "viewer"}},
        {"BROKER", {"NQ", "IBKR", "nq"}},  // "Broker" is another key; the group's own "BTCL" is not read
        {"DESTINATION_ROUTING", {"XSGO", "NADA", "XBOG"}},
        {"DESTINATION_MKD", {"BCS"}},
        {"STRATEGY", {"OCO", "UNRECOGNIZED", "VWAP"}},
        {"DEFAULT_ROUTING", {"XSGO"}},
    };
    EXPECT_EQ(lists, expected);
    // Everything was read with ana's own token, the search asking for one group, escaped.
    bool escaped = false;
    // The token requests are left out, as they go before there is a token. For the rest, the
    // administrator's token would work just as well against the fake, so only this check shows
    // that it was not used.
    for (const auto& r : server.seen) {
        if (!r.path.endsWith(QLatin1String("/token"))) {
            EXPECT_EQ(r.headers.at("authorization"), "Bearer tok-ana") << r.path.toStdString();
        }
        escaped |= r.path == QLatin1String("/admin/realms/blotter/groups?search=a%26max%3D9&first=0&max=1");
    }
    EXPECT_TRUE(escaped);

    const auto user = service.getRolesUserKeycloak("ana");
    EXPECT_EQ(user.id(), "u-1");
    EXPECT_TRUE(user.isadmin());
    const auto& roles = user.roles();
    using namespace messages;
    // The texts XSGO, NADA, XBOG become two values: a name the enum does not have is left out,
    // without an error and without a placeholder.
    EXPECT_EQ(std::vector<int>(roles.destinorouting().begin(), roles.destinorouting().end()),
              (std::vector<int>{XSGO, XBOG}));
    // "nq" is dropped here although the text list kept it, so names are matched with their exact
    // case. In the same way "UNRECOGNIZED" is no strategy below.
    EXPECT_EQ(std::vector<int>(roles.broker().begin(), roles.broker().end()), (std::vector<int>{NQ, IBKR}));
    EXPECT_EQ(std::vector<int>(roles.strategy().begin(), roles.strategy().end()), (std::vector<int>{OCO, VWAP}));
    EXPECT_EQ(std::vector<int>(roles.destinomkd().begin(), roles.destinomkd().end()), (std::vector<int>{BCS}));
    ASSERT_EQ(roles.codeoperator_size(), 1);
    EXPECT_EQ(roles.codeoperator(0), "OP-7");

    // A sub-group record without attributes ends the walk with a failure, never a partial answer.
    EXPECT_THROW(service.getRolesUserKeycloak("luis"), std::runtime_error);
}

TEST_F(Keycloak, LoginFailuresOfTheRoleReadsComeFirst) {
    try {
        // The user's own login is checked like a setting: an empty password is refused as
        // NotConfigured before a request is made.
        service.getRolesKeycloak("ana", "");
        ADD_FAILURE();
    } catch (const KeycloakService::NotConfigured& e) {
        EXPECT_STREQ(e.what(), "password required");
    }
    KeycloakService k = service;
    // getRolesUserKeycloak logs in as the administrator, so the missing administrator name is what
    // stops it. The text stays the same as elsewhere, but it arrives as a plain runtime_error,
    // like the method's other failures.
    k.setAdminUsername(std::nullopt);
    try {
        k.getRolesUserKeycloak("ana");
        ADD_FAILURE();
    } catch (const KeycloakService::NotConfigured&) {
        // The specific clause stands before the general one so that a NotConfigured that slips
        // through unwrapped is reported as a failure.
        ADD_FAILURE() << "a general failure is expected";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "username required");
    }
    EXPECT_TRUE(server.seen.empty());
}

TEST_F(Keycloak, ChangePasswordNeedsValidCipherTextAndNeverEchoesThePassword) {
    service.setCipherKey(kKey);
    // The first case has a bad user and a good password, the second the reverse, so each reason
    // can be tied to its own argument. The message repeats the user exactly as it was passed in,
    // readable or not.
    const struct {
        QString user, password;
        std::string reason;
    } cases[] = {
        {"no-es-cifrado", cipher("x"), "el nombre de usuario no es un texto cifrado válido"},
        {cipher("ana"), "tampoco", "la contraseña no es un texto cifrado válido"},
    };
    for (const auto& c : cases) {
        try {
            service.changePassword(c.user, c.password);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Error al cambiar la contraseña para el usuario " + c.user.toStdString() + c.reason);
        }
    }
    // Both texts are decrypted before the user is looked up, so a bad one costs no request.
    EXPECT_TRUE(server.seen.empty());
    try {
        // Both texts decrypt here, and the failure comes from the search for an unknown user. The
        // reason may give the user name in clear, but the new password must not appear in it.
        service.changePassword(cipher("nadie"), cipher("Secreta-9"));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("Secreta-9"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Usuario no encontrado en Keycloak: nadie"), std::string::npos);
    }
}

TEST_F(Keycloak, OutsideTextNeverChangesTheRequestPath) {
    // Escaped where it can be, refused before any request where it cannot.
    EXPECT_THROW(service.updateUserAccount("x", "../../x?y#z"), KeycloakService::RequestFailed);  // 404 of the fake
    // The slashes, the question mark and the hash are escaped, so the whole id stays one path
    // segment. Unescaped, it would climb out of the users path and start a query.
    EXPECT_EQ(server.seen.back().path, QStringLiteral("/admin/realms/blotter/users/..%2F..%2Fx%3Fy%23z"));
    EXPECT_THROW(service.getGropupByUsers("ana&exact=false"), KeycloakService::RequestFailed);
    // The ampersand and the equals sign are escaped, so the text stays part of the name and cannot
    // switch off the exact search.
    EXPECT_EQ(server.seen.back().path,
              QStringLiteral("/admin/realms/blotter/users?exact=true&username=ana%26exact%3Dfalse"));
    // Forgets the two requests above, so the final check covers the refusals alone.
    server.seen.clear();
    // Escaping does not help with these. Dots are left as they are in a URL, where "." and ".."
    // mean steps in the path, and an empty id would address the user collection itself.
    for (const char* id : {"..", ".", ""})
        EXPECT_THROW(service.updateUserMargin("1", id), std::invalid_argument) << id;
    // Account and margin are split at the first colon: "CTA-9:MG:2" in the table above gives CTA-9
    // and MG:2. Without a colon there is no margin, and the call is refused instead of guessing.
    EXPECT_THROW(service.updateUserAccountMargin("sin-separador", "u-1"), std::invalid_argument);
    EXPECT_TRUE(server.seen.empty());
}

TEST_F(Keycloak, CreateUserResolvesTheGroupBeforeCreatingAnything) {
    auto create = [&](const char* group, const char* sub) {
        service.createUser("nueva", "e@x.cl", "Eva", "Soto", "Clave", "Clave", "", "", group, sub, "", "", "");
    };
    // The group exists but the sub-group does not; in the next call the group's name differs in
    // its first letter's case. Both must fail while nothing has been created yet.
    EXPECT_THROW(create("operadores", "otra"), KeycloakService::RequestFailed);
    EXPECT_THROW(create("Operadores", "mesa"), KeycloakService::RequestFailed);
    // Group reads are allowed at this point, but a request to the users collection would mean that
    // the user was created before the group was known.
    for (const auto& r : server.seen)
        EXPECT_FALSE(r.path.endsWith(QLatin1String("/users"))) << r.path.toStdString();
    create("operadores", "");  // the group itself
    // With no sub-group named, the user goes into g-1 itself. The membership is the last request,
    // and its "u-new" can come only from the Location header of the creation.
    EXPECT_EQ(server.seen.back().path, QStringLiteral("/admin/realms/blotter/users/u-new/groups/g-1"));
    const auto created = std::find_if(server.seen.begin(), server.seen.end(), [](const HttpRequest& r) {
        return r.method == "POST" && r.path.endsWith(QLatin1String("/users"));
    });
    ASSERT_NE(created, server.seen.end());
    // An empty phone is stored as one empty text.
    EXPECT_EQ(QJsonDocument::fromJson(created->body).object().value("attributes").toObject().value("phone").toArray(),
              QJsonArray{""});
}

}  // namespace
