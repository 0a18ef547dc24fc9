// The local trading server keeps only what its field rules take, whatever the request stores: a
// basket's orders, pre-typed orders, watch lists, the administrator's user records and custody
// corrections. A string with a control or direction character, a number that is not finite or
// out of range, is refused with a reason and kept nowhere; a replace that sets such a number on
// a field its order does not use is refused rather than ignored.

#include "Broker.h"
#include "MarketCatalog.h"
#include "MarketSimulator.h"
#include "RequestBounds.h"
#include "ServerSession.h"
#include "TradingServer.h"
#include "UserDirectory.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace messages;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const std::string kEsc = "\x1B[2J";
const std::string kNul = std::string("a\0b", 3);
const std::string kOverride = "abc\xE2\x80\xAE"
                              "exe";
const std::string kIsolate = "x\xE2\x81\xA6"
                             "y";

ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    o.seed = 7;
    return o;
}

Order order(const std::string& id) {
    Order o;
    o.set_id(id);
    o.set_account("CTA101");
    o.set_symbol("FALABELLA");
    o.set_side(BUY);
    o.set_ordtype(LIMIT);
    o.set_orderqty(100);
    o.set_price(1);
    o.set_securityexchange(XSGO);
    o.set_settltype(T2);
    o.set_securitytype(CS);
    o.set_tif(DAY);
    o.set_broker(NQ);
    o.set_currency(CLP);
    return o;
}

using OrderChange = std::function<void(Order&)>;

// What no kept order may carry, and the part of the reason that says why.
struct BadOrder {
    const char* name;
    OrderChange change;
    const char* reason;
};

const std::vector<BadOrder>& badOrders() {
    static const std::vector<BadOrder> cases = {
        {"ESC in the id", [](Order& o) { o.set_id("id" + kEsc); }, "carácter no permitido (U+001B)"},
        {"NUL in the account", [](Order& o) { o.set_account(kNul); }, "carácter no permitido (U+0000)"},
        {"newline in the symbol", [](Order& o) { o.set_symbol("FALA\nBELLA"); }, "carácter no permitido (U+000A)"},
        {"override in the symbol", [](Order& o) { o.set_symbol(kOverride); }, "carácter no permitido (U+202E)"},
        {"isolate in the folio", [](Order& o) { o.set_folio(kIsolate); }, "carácter no permitido (U+2066)"},
        {"price -1", [](Order& o) { o.set_price(-1); }, "mayor que cero"},
        {"price -0 on a market order",
         [](Order& o) {
             o.set_ordtype(MARKET);
             o.set_price(-0.0);
         },
         "Precio inválido: negativo"},
        {"quantity -1", [](Order& o) { o.set_orderqty(-1); }, "La cantidad debe ser mayor que cero"},
        {"quantity -0", [](Order& o) { o.set_orderqty(-0.0); }, "La cantidad debe ser mayor que cero"},
        {"visible part -1", [](Order& o) { o.set_maxfloor(-1); }, "Cantidad visible inválida"},
        {"visible part -0", [](Order& o) { o.set_maxfloor(-0.0); }, "Cantidad visible inválida"},
        {"price not a number", [](Order& o) { o.set_price(kNan); }, "Precio: no es un número"},
        {"quantity infinite", [](Order& o) { o.set_orderqty(kInf); }, "Cantidad: no es un número"},
        {"price 1e308", [](Order& o) { o.set_price(1e308); }, "Precio: supera el máximo"},
    };
    return cases;
}

std::vector<Notification> notices(const ServerSession& s, const std::string& title) {
    std::vector<Notification> out;
    for (const auto& n : s.of<Notification>())
        if (n.title() == title)
            out.push_back(n);
    return out;
}

// Sends the request and answers the reason of the notice it brings under `title`.
std::string refusalOf(ServerSession& s, const google::protobuf::Message& request, const std::string& title) {
    const auto before = notices(s, title).size();
    s.send(request);
    if (!TradingServer::waitUntil([&] { return notices(s, title).size() > before; }))
        return "(no refusal)";
    return notices(s, title).back().message();
}

std::unique_ptr<ServerSession> adminSession(TradingServer& server) {
    auto s = std::make_unique<ServerSession>(server, "admin", "admin1");
    s->connect("admin");
    EXPECT_TRUE(s->waitFor<SnapshotNews>(1));
    return s;
}

}  // namespace

TEST(ServerFieldRules, BasketAndPreTypedOrdersAreKeptOnlyWithinTheRules) {
    TradingServer server(options());
    server.start();
    auto s = adminSession(server);
    int n = 0;
    for (const auto& c : badOrders()) {
        SCOPED_TRACE(c.name);
        auto o = order("o-" + std::to_string(++n));
        c.change(o);
        Basket basket;
        basket.set_basketid("B-" + std::to_string(n));
        basket.set_account("CTA101");
        *basket.add_orders() = o;
        EXPECT_NE(refusalOf(*s, basket, "Basket").find(c.reason), std::string::npos) << refusalOf(*s, basket, "Basket");
        PreselectRequest preTyped;
        preTyped.set_statuspreselect(ADD_PRESELECT);
        *preTyped.mutable_orders() = o;
        EXPECT_NE(refusalOf(*s, preTyped, "Predigitadas").find(c.reason), std::string::npos)
            << refusalOf(*s, preTyped, "Predigitadas");
    }
    EXPECT_TRUE(s->of<SnapshotBasket>().empty());
    EXPECT_TRUE(server.preselectOrders("admin").empty());
    // A new session is handed none of it.
    auto again = adminSession(server);
    EXPECT_TRUE(again->of<SnapshotBasket>().empty());
    for (const auto& r : again->of<PreselectResponse>())
        EXPECT_EQ(r.orders_size(), 0);
}

TEST(ServerFieldRules, WatchListsUserRecordsAndCustodyAreKeptOnlyWithinTheRules) {
    TradingServer server(options());
    server.start();
    auto s = adminSession(server);
    const auto newList = [](const std::string& name) {
        PortfolioRequest r;
        r.set_statusportfolio(NEW_PORTFOLIO);
        r.set_nameportfolio(name);
        r.set_username("admin");
        return r;
    };
    const std::string kept = "Lista buena";
    s->send(newList(kept));
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        for (const auto& p : server.portfolios("admin"))
            if (p.nameportfolio() == kept)
                return true;
        return false;
    }));
    const auto listsBefore = server.portfolios("admin");
    const auto addAsset = [&](const std::string& symbol, const std::string& id) {
        PortfolioRequest r;
        r.set_statusportfolio(ADD_ASSET);
        r.set_nameportfolio(kept);
        r.set_username("admin");
        r.mutable_asset()->set_symbol(symbol);
        r.mutable_asset()->mutable_statistic()->set_symbol(symbol);
        r.mutable_asset()->mutable_statistic()->set_id(id);
        return r;
    };
    const auto user = [](const std::function<void(User&)>& change) {
        User u;
        u.set_username("luisa");
        u.set_email("luisa@corredora.invalid");
        u.set_fname("Luisa");
        u.set_lname("Rojas");
        u.set_password("clave-luisa");
        u.set_statususer(ADD_USER);
        change(u);
        return u;
    };
    // A row of the administrator's own custody, as the correction screen starts from it.
    ASSERT_TRUE(s->waitFor<SnapshotPositionHistory>(1));
    PositionHistory row;
    for (const auto& snapshot : s->of<SnapshotPositionHistory>())
        if (snapshot.id() == "CTA101" && snapshot.positionshistory_size() > 0)
            row = snapshot.positionshistory(0);
    ASSERT_FALSE(row.instrument().empty());
    const auto correction = [&](const std::function<void(PositionHistory&)>& change) {
        auto c = row;
        change(c);
        return c;
    };

    struct Case {
        const char* name;
        std::function<std::unique_ptr<google::protobuf::Message>()> request;
        const char* title;
        const char* reason;
    };
    const auto of = [](auto m) -> std::unique_ptr<google::protobuf::Message> {
        return std::make_unique<decltype(m)>(std::move(m));
    };
    const std::vector<Case> cases = {
        {"watch list named with ESC", [&] { return of(newList("Lista" + kEsc)); }, "Portafolios", "(U+001B)"},
        {"watch list named with an override", [&] { return of(newList(kOverride)); }, "Portafolios", "(U+202E)"},
        {"asset symbol with a newline", [&] { return of(addAsset("LTM\n", "a1")); }, "Portafolios", "(U+000A)"},
        {"asset id with NUL", [&] { return of(addAsset("LTM", kNul)); }, "Portafolios", "(U+0000)"},
        {"user name with ESC", [&] { return of(user([](User& u) { u.set_username("luisa" + kEsc); })); }, "Usuarios",
         "(U+001B)"},
        {"user e-mail with an isolate", [&] { return of(user([](User& u) { u.set_email(kIsolate); })); }, "Usuarios",
         "(U+2066)"},
        {"user first name with NUL", [&] { return of(user([](User& u) { u.set_fname(kNul); })); }, "Usuarios",
         "(U+0000)"},
        {"user last name with an override", [&] { return of(user([](User& u) { u.set_lname(kOverride); })); },
         "Usuarios", "(U+202E)"},
        {"custody quantity not a number",
         [&] { return of(correction([](PositionHistory& p) { p.set_availablequantity(kNan); })); }, "Custodia",
         "Cantidad disponible: no es un número"},
        {"custody market price not a number",
         [&] { return of(correction([](PositionHistory& p) { p.set_marketprice(kNan); })); }, "Custodia",
         "Precio de mercado: no es un número"},
        {"custody market value infinite",
         [&] { return of(correction([](PositionHistory& p) { p.set_marketvalue(kInf); })); }, "Custodia",
         "Valor de mercado: no es un número"},
        {"custody guarantee minus infinite",
         [&] { return of(correction([](PositionHistory& p) { p.set_guarantee(-kInf); })); }, "Custodia",
         "Garantía: no es un número"},
        {"custody price 1e308",
         [&] { return of(correction([](PositionHistory& p) { p.set_averagepurchaseprice(1e308); })); }, "Custodia",
         "supera el máximo"},
        {"custody quantity negative",
         [&] { return of(correction([](PositionHistory& p) { p.set_availablequantity(-1); })); }, "Custodia",
         "no lleva cifras negativas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = c.request();
        const auto why = refusalOf(*s, *request, c.title);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }

    // Nothing of it was kept: the lists and the directory are as they were, and the next login
    // gets the custody row as it stood.
    EXPECT_EQ(server.portfolios("admin").size(), listsBefore.size());
    for (const auto& p : server.portfolios("admin"))
        for (const auto& a : p.asset())
            EXPECT_TRUE(RequestBounds::characterRefusal(a).empty()) << a.symbol();
    s->clear();
    UserList list;
    list.set_statususer(SNAPSHOT_USER);
    s->send(list);
    ASSERT_TRUE(s->waitFor<UserList>(1));
    const auto listed = s->of<UserList>().back();
    for (const auto& u : listed.users())
        EXPECT_NE(u.username(), "luisa");
    auto again = adminSession(server);
    ASSERT_TRUE(again->waitFor<SnapshotPositionHistory>(1));
    bool found = false;
    for (const auto& snapshot : again->of<SnapshotPositionHistory>())
        for (const auto& p : snapshot.positionshistory())
            if (p.account() == row.account() && p.instrument() == row.instrument()) {
                found = true;
                EXPECT_EQ(p.SerializeAsString(), row.SerializeAsString());
            }
    EXPECT_TRUE(found);

    // A sound record is still taken.
    s->clear();
    s->send(user([](User&) {}));
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        for (const auto& l : s->of<UserList>())
            for (const auto& u : l.users())
                if (u.username() == "luisa")
                    return true;
        return false;
    }));
}

// A replace on a plain limit order that sets a limit or a spread (fields it does not use) out of
// range is refused and the order stays as it was; within range they are still not taken.
TEST(ServerFieldRules, AReplaceOutOfRangeOnAFieldTheOrderDoesNotUseIsRefused) {
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    NewOrderRequest request;
    *request.mutable_order() = order("plain");
    request.mutable_order()->set_account("CTA102");
    ASSERT_EQ(broker.newOrder("demo", request).reports.back().second.ordstatus(), NEW);
    const auto before = broker.orders("demo").at("plain");
    struct Case {
        const char* name;
        double limit, spread;
        std::string reason;  // empty: replaced
    };
    const std::vector<Case> cases = {
        {"limit not a number", kNan, 0, "Valor no válido en Límite: no es un número"},
        {"limit infinite", kInf, 0, "Valor no válido en Límite: no es un número"},
        {"limit 1e308", 1e308, 0, "Valor no válido en Límite: supera el máximo"},
        {"limit -1", -1, 0, "Valor no válido en Límite: negativo"},
        {"limit -0", -0.0, 0, "Valor no válido en Límite: negativo"},
        {"spread 1e308", 0, 1e308, "Valor no válido en Spread: supera el máximo"},
        {"spread -1", 0, -1, "Valor no válido en Spread: negativo"},
        {"spread minus infinite", 0, -kInf, "Valor no válido en Spread: no es un número"},
        {"limit and spread within range", 5, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderReplaceRequest r;
        r.set_id("plain");
        r.set_quantity(200);
        r.set_limit(c.limit);
        r.set_spread(c.spread);
        const auto out = broker.replace("demo", r);
        const auto after = broker.orders("demo").at("plain");
        if (c.reason.empty()) {
            ASSERT_EQ(out.reports.size(), 1u);
            EXPECT_EQ(out.reports[0].second.ordstatus(), REPLACED);
            EXPECT_EQ(after.orderqty(), 200);
            EXPECT_EQ(after.limit(), 0) << "a field the order does not use is not taken";
            EXPECT_EQ(after.spread(), 0);
        } else {
            EXPECT_TRUE(out.reports.empty());
            ASSERT_EQ(out.cancelRejects.size(), 1u);
            EXPECT_EQ(out.cancelRejects[0].second.text(), c.reason);
            EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
        }
    }
}
