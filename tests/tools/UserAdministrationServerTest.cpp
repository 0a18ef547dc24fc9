// The local trading server's user directory answers administrators only: anyone else who lists,
// adds, changes or removes users is refused with a warning and sees no one's record but their
// own, and a change that does not say what it does changes nothing.

#include "ServerSession.h"

#include "blotter.pb.h"
#include "module/protocolbuff/crypt/AESEncryption.h"
#include "notification.pb.h"
#include "routing.pb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The demo users' first accounts: admin CTA101, demo CTA102, operador CTA103, trader CTA104.
ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    return o;
}

messages::NewOrderRequest buy(const std::string& id, const std::string& account) {
    messages::NewOrderRequest r;
    auto& o = *r.mutable_order();
    o.set_id(id);
    o.set_account(account);
    o.set_symbol("FALABELLA");
    o.set_side(messages::BUY);
    o.set_ordtype(messages::LIMIT);
    o.set_orderqty(100);
    o.set_price(1);  // far below the market: an accepted order rests
    o.set_securityexchange(messages::XSGO);
    o.set_settltype(messages::T2);
    o.set_securitytype(messages::CS);
    o.set_tif(messages::DAY);
    return r;
}

std::vector<messages::Order> reportsOf(const ServerSession& s, const std::string& id) {
    std::vector<messages::Order> out;
    for (const auto& o : s.of<messages::Order>())
        if (o.id() == id)
            out.push_back(o);
    return out;
}

// The status of an order once the broker answered it (REJECTED, or NEW when it rests).
messages::OrderStatus statusOf(ServerSession& s, const messages::NewOrderRequest& order) {
    s.send(order);
    const auto& id = order.order().id();
    EXPECT_TRUE(TradingServer::waitUntil([&] {
        const auto r = reportsOf(s, id);
        return !r.empty() && (r.back().ordstatus() == messages::REJECTED || r.back().ordstatus() == messages::NEW);
    }));
    const auto r = reportsOf(s, id);
    return r.empty() ? messages::PENDING_NEW : r.back().ordstatus();
}

std::optional<messages::User> find(const messages::UserList& list, const std::string& name) {
    for (const auto& u : list.users())
        if (u.username() == name)
            return u;
    return std::nullopt;
}

std::vector<std::string> accountsOf(const messages::User& u) { return {u.account().begin(), u.account().end()}; }

// A session of each kind of user, its own record (sent after its Connect) at hand.
class UserAdministrationTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    std::unique_ptr<ServerSession> open(const std::string& user, const std::string& password) {
        auto s = std::make_unique<ServerSession>(server, user, password);
        s->connect(user);
        EXPECT_TRUE(s->waitFor<messages::User>(1));
        return s;
    }
    static messages::User ownRecord(const ServerSession& s) { return s.of<messages::User>().at(0); }

    // Sends a request and returns the list it was answered with, or nothing after a refusal
    // (whose text goes to `refusal`).
    static std::optional<messages::UserList> answer(ServerSession& s, const google::protobuf::Message& request,
                                                    std::string* refusal = nullptr) {
        const auto lists = s.of<messages::UserList>().size();
        const auto warnings = s.of<messages::Notification>().size();
        s.send(request);
        EXPECT_TRUE(TradingServer::waitUntil([&] {
            return s.of<messages::UserList>().size() > lists || s.of<messages::Notification>().size() > warnings;
        }));
        if (s.of<messages::UserList>().size() > lists)
            return s.of<messages::UserList>().back();
        const auto n = s.of<messages::Notification>().back();
        EXPECT_EQ(n.title(), "Usuarios");
        EXPECT_EQ(n.level(), messages::WARN);
        EXPECT_FALSE(n.message().empty());
        if (refusal)
            *refusal = n.message();
        return std::nullopt;
    }
    messages::UserList listAsAdmin() {
        auto admin = open("admin", "admin1");
        messages::UserList request;
        request.set_statususer(messages::SNAPSHOT_USER);
        auto list = answer(*admin, request);
        EXPECT_TRUE(list);
        return list.value_or(messages::UserList());
    }

    TradingServer server{options()};
};

}  // namespace

TEST_F(UserAdministrationTest, AUserWhoIsNotAnAdministratorIsRefusedEveryChangeAndSeesNoRecords) {
    auto demo = open("demo", "demo");
    const auto before = listAsAdmin();

    messages::UserList listing;
    listing.set_statususer(messages::SNAPSHOT_USER);
    auto ownWithTradersAccount = ownRecord(*demo);
    ownWithTradersAccount.set_statususer(messages::UPDATE_USER);
    ownWithTradersAccount.add_account("CTA104");
    messages::User blankTrader;
    blankTrader.set_username("trader");
    messages::User removeAdmin;
    removeAdmin.set_username("admin");
    removeAdmin.set_statususer(messages::REMOVE_USER);
    messages::User intruder;
    intruder.set_username("intruso");
    intruder.set_statususer(messages::ADD_USER);
    intruder.mutable_roles()->add_access("admin");
    intruder.set_isadmin(true);
    const std::vector<std::pair<const char*, const google::protobuf::Message*>> attempts = {
        {"lists every user", &listing},
        {"adds trader's account to its own record", &ownWithTradersAccount},
        {"blanks trader with a bare record", &blankTrader},
        {"removes the administrator", &removeAdmin},
        {"adds an administrator", &intruder},
    };
    for (const auto& [name, request] : attempts) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(answer(*demo, *request));
    }
    // Nothing leaked: no list, and no record but its own.
    EXPECT_TRUE(demo->of<messages::UserList>().empty());
    for (const auto& u : demo->of<messages::User>())
        EXPECT_EQ(u.username(), "demo");
    // Nothing changed: the records are as they were, and each account still trades for its owner only.
    EXPECT_EQ(listAsAdmin().SerializeAsString(), before.SerializeAsString());
    EXPECT_EQ(statusOf(*demo, buy("d-1", "CTA104")), messages::REJECTED);
    EXPECT_EQ(reportsOf(*demo, "d-1").back().text(), "Cuenta no autorizada: CTA104");
    auto trader = open("trader", "trader1");
    EXPECT_EQ(statusOf(*trader, buy("t-1", "CTA104")), messages::NEW);
    auto admin = open("admin", "admin1");
    EXPECT_TRUE(ownRecord(*admin).isadmin());
}

TEST_F(UserAdministrationTest, AnAdministratorAddsChangesAndRemovesUsers) {
    auto admin = open("admin", "admin1");

    messages::User added;
    added.set_username("luisa");
    added.set_email("luisa@corredora.invalid");
    added.add_account("CTA900");
    added.set_password("nunca-guardada");
    added.set_statususer(messages::ADD_USER);
    auto list = answer(*admin, added);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->statususer(), messages::ADD_USER);
    auto luisa = find(*list, "luisa");
    ASSERT_TRUE(luisa);
    EXPECT_FALSE(luisa->id().empty());
    EXPECT_TRUE(luisa->password().empty());
    EXPECT_EQ(accountsOf(*luisa), std::vector<std::string>{"CTA900"});

    // An edit of the listed record, as the administration screen sends it.
    auto edited = *luisa;
    edited.set_statususer(messages::UPDATE_USER);
    edited.set_phone("+56 9 1234");
    edited.add_account("CTA901");
    list = answer(*admin, edited);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->statususer(), messages::UPDATE_USER);
    luisa = find(*list, "luisa");
    ASSERT_TRUE(luisa);
    EXPECT_EQ(luisa->phone(), "+56 9 1234");
    EXPECT_EQ(accountsOf(*luisa), (std::vector<std::string>{"CTA900", "CTA901"}));

    messages::User removed;
    removed.set_username("luisa");
    removed.set_statususer(messages::REMOVE_USER);
    list = answer(*admin, removed);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->statususer(), messages::REMOVE_USER);
    EXPECT_FALSE(find(*list, "luisa"));
    EXPECT_TRUE(find(*list, "trader"));
}

// UPDATE_USER is the enumeration's default, so a record that names no operation reads as one: it
// changes nothing unless it names the record by its id too.
TEST_F(UserAdministrationTest, AnAdministratorsChangeThatNamesNoOperationChangesNothing) {
    auto admin = open("admin", "admin1");
    const auto before = listAsAdmin();
    messages::User bare;
    bare.set_username("trader");
    auto foreignId = *find(before, "trader");
    foreignId.set_id(find(before, "demo")->id());
    foreignId.set_statususer(messages::UPDATE_USER);
    foreignId.clear_account();
    messages::User unknown = *find(before, "trader");
    unknown.set_statususer(messages::UPDATE_USER);
    unknown.set_username("nadie");
    const std::vector<std::pair<const char*, messages::User>> changes = {
        {"a bare record", bare},
        {"another record's id", foreignId},
        {"an unknown user", unknown},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        std::string refusal;
        EXPECT_FALSE(answer(*admin, change, &refusal));
        EXPECT_FALSE(refusal.empty());
    }
    EXPECT_EQ(listAsAdmin().SerializeAsString(), before.SerializeAsString());
    auto trader = open("trader", "trader1");
    EXPECT_EQ(statusOf(*trader, buy("t-1", "CTA104")), messages::NEW);
}

// A password change takes the password only: the record it carries changes nothing, and the
// answer shows a user who is not an administrator their own record alone.
TEST_F(UserAdministrationTest, APasswordChangeIsTheUsersOwnAndChangesNothingElse) {
    auto demo = open("demo", "demo");
    auto change = ownRecord(*demo);
    change.set_statususer(messages::UPDATE_USER);
    change.add_account("CTA104");
    change.set_username(AESEncryption::encrypt("demo", kSessionKey).value());
    change.set_password(AESEncryption::encrypt("nueva-clave", kSessionKey).value());
    change.set_token(AESEncryption::encrypt("demo", kSessionKey).value());
    const auto list = answer(*demo, change);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->statususer(), messages::UPDATE_USER);
    ASSERT_EQ(list->users_size(), 1);
    EXPECT_EQ(list->users(0).username(), "demo");
    EXPECT_EQ(accountsOf(list->users(0)), accountsOf(ownRecord(*demo)));
    EXPECT_EQ(statusOf(*demo, buy("d-1", "CTA104")), messages::REJECTED);

    auto another = change;
    another.set_username(AESEncryption::encrypt("trader", kSessionKey).value());
    std::string refusal;
    EXPECT_FALSE(answer(*demo, another, &refusal));
    EXPECT_EQ(refusal, "La solicitud no corresponde al usuario de la sesión.");

    EXPECT_NO_THROW(ServerSession(server, "demo", "nueva-clave"));
    EXPECT_NO_THROW(ServerSession(server, "trader", "trader1"));
    EXPECT_EQ(accountsOf(*find(listAsAdmin(), "demo")), accountsOf(ownRecord(*demo)));
}

// Who may log in is what the directory holds now: a user the administrator added logs in with
// its password, a disabled or removed one does not and its open sessions end, and the last
// administrator stays.
TEST_F(UserAdministrationTest, TheDirectoryDecidesWhoLogsInAndKeepsTheLastAdministrator) {
    auto admin = open("admin", "admin1");
    // The server's answer to a login it does not let in (0: let in).
    const auto refusedWith = [&](const char* user, const char* password) {
        try {
            ServerSession(server, user, password);
        } catch (const WsClient::ConnectError& e) {
            return e.httpStatus();
        }
        return 0;
    };
    messages::User added;
    // Kept as the terminal's login sends the name: no blanks, lower case.
    added.set_username("Lu Isa");
    added.set_password("clave-luisa");
    added.set_active(true);
    added.mutable_roles()->set_perfil("/Mesa/basico");
    added.set_statususer(messages::ADD_USER);
    std::string refusal;
    auto taken = added;
    taken.set_username("demo");
    EXPECT_FALSE(answer(*admin, taken, &refusal));
    EXPECT_EQ(refusal, "El usuario ya existe: demo");
    auto shortPassword = added;
    shortPassword.set_password("corta");
    EXPECT_FALSE(answer(*admin, shortPassword, &refusal));
    EXPECT_EQ(refusal, "La contraseña debe tener al menos 8 caracteres.");
    auto unknownGroup = added;
    unknownGroup.mutable_roles()->set_perfil("/Nadie/ninguno");
    EXPECT_FALSE(answer(*admin, unknownGroup, &refusal));
    EXPECT_EQ(refusal, "Grupo desconocido: /Nadie/ninguno");
    auto list = answer(*admin, added);
    ASSERT_TRUE(list);
    const auto record = find(*list, "luisa");
    ASSERT_TRUE(record);
    // Its rights come from its group: a desk user with an account, not an administrator.
    EXPECT_FALSE(record->isadmin());
    EXPECT_EQ(record->roles().perfil(), "/Mesa/basico");
    ASSERT_FALSE(record->account().empty());
    ASSERT_FALSE(record->roles().destinorouting().empty());

    auto luisa = open("luisa", "clave-luisa");
    EXPECT_EQ(ownRecord(*luisa).username(), "luisa");
    EXPECT_EQ(refusedWith("luisa", "otra-clave"), 401);

    // "Enable Users" unticked: the open session ends and no login holds until it is ticked again.
    auto disabled = *record;
    disabled.set_statususer(messages::UPDATE_USER);
    disabled.set_active(false);
    ASSERT_TRUE(answer(*admin, disabled));
    EXPECT_TRUE(TradingServer::waitUntil([&] { return luisa->closeCode() == 1008; }));
    // Known, but not let in: 403, which the terminal does not retry.
    EXPECT_EQ(refusedWith("luisa", "clave-luisa"), 403);
    EXPECT_EQ(refusedWith("luisa", "otra-clave"), 401);
    auto enabled = disabled;
    enabled.set_active(true);
    ASSERT_TRUE(answer(*admin, enabled));
    luisa = open("luisa", "clave-luisa");

    messages::User removed;
    removed.set_username("luisa");
    removed.set_statususer(messages::REMOVE_USER);
    ASSERT_TRUE(answer(*admin, removed));
    EXPECT_TRUE(TradingServer::waitUntil([&] { return luisa->closeCode() == 1008; }));
    EXPECT_EQ(refusedWith("luisa", "clave-luisa"), 401);

    // The only administrator can neither remove nor disable itself.
    messages::User self;
    self.set_username("admin");
    self.set_statususer(messages::REMOVE_USER);
    EXPECT_FALSE(answer(*admin, self, &refusal));
    EXPECT_EQ(refusal, "No se puede eliminar al último administrador.");
    auto selfDisabled = ownRecord(*admin);
    selfDisabled.set_statususer(messages::UPDATE_USER);
    selfDisabled.set_active(false);
    EXPECT_FALSE(answer(*admin, selfDisabled, &refusal));
    EXPECT_EQ(refusal, "No se puede desactivar al último administrador.");
    EXPECT_EQ(admin->closeCode(), 0);
    EXPECT_NO_THROW(ServerSession(server, "admin", "admin1"));
}

// A password change names the current password and sets one of at least eight characters.
TEST_F(UserAdministrationTest, APasswordChangeNeedsTheCurrentPasswordAndEightCharacters) {
    auto demo = open("demo", "demo");
    const auto change = [&](const std::string& current, const std::string& next) {
        auto c = ownRecord(*demo);
        c.set_statususer(messages::UPDATE_USER);
        c.set_username(AESEncryption::encrypt("demo", kSessionKey).value());
        c.set_password(AESEncryption::encrypt(next, kSessionKey).value());
        if (!current.empty())
            c.set_token(AESEncryption::encrypt(current, kSessionKey).value());
        return c;
    };
    const struct {
        const char* name;
        messages::User change;
        const char* refusal;
    } refused[] = {
        {"no current password", change("", "larga-nueva"), "Falta la contraseña actual."},
        {"a wrong current password", change("otra", "larga-nueva"), "La contraseña actual no es correcta."},
        {"seven characters", change("demo", "1234567"), "La contraseña nueva debe tener al menos 8 caracteres."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        std::string refusal;
        EXPECT_FALSE(answer(*demo, r.change, &refusal));
        EXPECT_EQ(refusal, r.refusal);
    }
    EXPECT_NO_THROW(ServerSession(server, "demo", "demo"));
    ASSERT_TRUE(answer(*demo, change("demo", "12345678")));
    EXPECT_NO_THROW(ServerSession(server, "demo", "12345678"));
    EXPECT_THROW(ServerSession(server, "demo", "demo"), WsClient::ConnectError);
}

// An administrator takes an account from a user who has a session open, then gives it back: the
// session is sent the changed record each time, at once, and an order on the account while it is
// away is refused naming it.
TEST_F(UserAdministrationTest, AChangedRecordReachesTheUsersOpenSessionsAtOnce) {
    auto trader = open("trader", "trader1");
    const auto before = ownRecord(*trader);
    ASSERT_GE(before.account_size(), 2);
    const std::string taken = before.account(1);
    auto listed = find(listAsAdmin(), "trader");
    ASSERT_TRUE(listed);
    auto admin = open("admin", "admin1");

    const auto recordsNow = [&] { return trader->of<messages::User>().size(); };
    auto without = *listed;
    without.set_statususer(messages::UPDATE_USER);
    without.clear_account();
    for (const auto& a : before.account())
        if (a != taken)
            without.add_account(a);
    ASSERT_TRUE(answer(*admin, without));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return recordsNow() == 2; }));
    auto pushed = trader->of<messages::User>().back();
    EXPECT_EQ(pushed.username(), "trader");
    EXPECT_EQ(pushed.statususer(), messages::SNAPSHOT_USER);
    EXPECT_EQ(accountsOf(pushed), accountsOf(without));
    EXPECT_TRUE(pushed.password().empty());
    EXPECT_EQ(statusOf(*trader, buy("LEJOS-1", taken)), messages::REJECTED);
    EXPECT_EQ(reportsOf(*trader, "LEJOS-1").back().text(), "Cuenta no autorizada: " + taken);

    auto back = without;
    back.add_account(taken);
    ASSERT_TRUE(answer(*admin, back));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return recordsNow() == 3; }));
    EXPECT_EQ(accountsOf(trader->of<messages::User>().back()), accountsOf(back));
    EXPECT_EQ(statusOf(*trader, buy("LEJOS-2", taken)), messages::NEW);
    // The administrator's own sessions are sent nothing of another user's record.
    EXPECT_EQ(admin->of<messages::User>().size(), 1u);
}
