// The local trading server keeps only what its field rules take, whatever the request stores: a
// basket's orders, pre-typed orders, watch lists, the administrator's user records and custody
// corrections. A string with a character the log escapes (control, line separator, direction or
// invisible), free text included, a number that is not finite or out of range, a negative value
// on a limit or spread the order does not use, is refused with a reason and kept nowhere; a
// basket or pre-typed order is kept on the user's own accounts only. The refusals are logged
// one line a burst.

#include "Broker.h"
#include "MarketCatalog.h"
#include "MarketSimulator.h"
#include "RequestBounds.h"
#include "ServerSession.h"
#include "TradingServer.h"
#include "UserDirectory.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "module/protocolbuff/CodecTestSupport.h"
#include "module/protocolbuff/utils/LogText.h"
#include "notification.pb.h"
#include "routing.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace messages;

// A comparison with NaN is false, so range checks such as x < 0 or x > max let it through. The
// cases that use it expect the "no es un número" reason, which takes a test of its own.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Infinity is expected to be refused as not a number, not as "supera el máximo"; the finite 1e308
// is the value that meets the maximum.
constexpr double kInf = std::numeric_limits<double>::infinity();
// ESC followed by [2J is the terminal sequence that clears the screen. The refusal names its first
// character, U+001B.
const std::string kEsc = "\x1B[2J";
// The explicit length 3 keeps the NUL and the b after it; built from the bare literal, the string
// would stop at "a" and hold nothing to refuse.
const std::string kNul = std::string("a\0b", 3);
// The bytes E2 80 AE are U+202E in UTF-8. The literal is split because a hex escape takes every
// hex digit that follows: joined, the e of "exe" would become part of \xAE.
const std::string kOverride = "abc\xE2\x80\xAE"
                              "exe";
const std::string kIsolate = "x\xE2\x81\xA6"
                             "y";

// Port 0 lets the system pick a free port, so runs do not collide on a fixed one. The tests log in
// as admin and demo, who must therefore be among the demo users.
ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    o.seed = 7;
    return o;
}

// A plain limit order for 100 at 1 that the rules accept as it stands, so when a test changes one
// field the refusal can be put down to that field. CTA101 suits admin; tests that act as demo set
// another account.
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
    // Applied to a fresh order() just before it is copied into a request, so one case leaves
    // nothing behind for the next.
    OrderChange change;
    // A fragment looked for with find, not the whole message: the text around it differs between a
    // basket and a pre-typed order.
    const char* reason;
};

// The table is built on the first call and lives until the program ends, so the reference returned
// stays valid.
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
             // MARKET takes the case away from the "mayor que cero" rule that a limit order's
             // price meets. What is left is the sign: -0.0 < 0 is false, so the "negativo" reason
             // can come only from looking at the sign bit.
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
        {"unused spread -1", [](Order& o) { o.set_spread(-1); }, "Valor no válido en Spread: negativo"},
        {"unused limit -1", [](Order& o) { o.set_limit(-1); }, "Valor no válido en Límite: negativo"},
    };
    return cases;
}

// Filters by title, since one session receives notices on several subjects. The order in which the
// session lists them is kept, so back() is the last one.
std::vector<Notification> notices(const ServerSession& s, const std::string& title) {
    std::vector<Notification> out;
    for (const auto& n : s.of<Notification>())
        if (n.title() == title)
            out.push_back(n);
    return out;
}

// Sends the request and answers the reason of the notice it brings under `title`.
std::string refusalOf(ServerSession& s, const google::protobuf::Message& request, const std::string& title) {
    // Notices pile up over the session, so the count taken before sending tells the new answer
    // from earlier ones with the same title. Were it taken after the send, a quick answer could be
    // counted as old and the wait would run out.
    const auto before = notices(s, title).size();
    s.send(request);
    // On a timeout the placeholder is returned. It contains none of the expected reasons, so the
    // caller's check fails and prints it.
    if (!TradingServer::waitUntil([&] { return notices(s, title).size() > before; }))
        return "(no refusal)";
    // The last notice is this request's answer as long as the caller has no other request with the
    // same title still waiting; the tests send them one at a time.
    return notices(s, title).back().message();
}

// Logs in as the administrator and returns once the news snapshot has come, so later checks on the
// session start from an answered login. The check is an EXPECT because ASSERT does a plain return,
// which does not compile in a function that returns a value.
std::unique_ptr<ServerSession> adminSession(TradingServer& server) {
    auto s = std::make_unique<ServerSession>(server, "admin", "admin1");
    s->connect("admin");
    EXPECT_TRUE(s->waitFor<SnapshotNews>(1));
    return s;
}

}  // namespace

// Each bad order goes out twice, as a basket's line and as a pre-typed order, and both must be
// refused for the same reason. Storage is examined once at the end, where a single order kept by
// any case would show.
TEST(ServerFieldRules, BasketAndPreTypedOrdersAreKeptOnlyWithinTheRules) {
    TradingServer server(options());
    server.start();
    auto s = adminSession(server);
    // Gives each case ids of its own, o-1 with B-1, then o-2 with B-2, so no refusal can be blamed
    // on a repeated id.
    int n = 0;
    for (const auto& c : badOrders()) {
        SCOPED_TRACE(c.name);
        auto o = order("o-" + std::to_string(++n));
        c.change(o);
        Basket basket;
        basket.set_basketid("B-" + std::to_string(n));
        basket.set_account("CTA101");
        *basket.add_orders() = o;
        // The text after << is evaluated only when the check fails; it then sends the basket again
        // and prints that second answer.
        EXPECT_NE(refusalOf(*s, basket, "Basket").find(c.reason), std::string::npos) << refusalOf(*s, basket, "Basket");
        PreselectRequest preTyped;
        preTyped.set_statuspreselect(ADD_PRESELECT);
        *preTyped.mutable_orders() = o;
        EXPECT_NE(refusalOf(*s, preTyped, "Predigitadas").find(c.reason), std::string::npos)
            << refusalOf(*s, preTyped, "Predigitadas");
    }
    // The session has been open through every case, so a basket taken at any point would have left
    // a snapshot here.
    EXPECT_TRUE(s->of<SnapshotBasket>().empty());
    EXPECT_TRUE(server.preselectOrders("admin").empty());
    // A new session is handed none of it.
    auto again = adminSession(server);
    EXPECT_TRUE(again->of<SnapshotBasket>().empty());
    // A response about pre-typed orders may still arrive at login; what matters is that it carries
    // none.
    for (const auto& r : again->of<PreselectResponse>())
        EXPECT_EQ(r.orders_size(), 0);
}

// Runs through records of three kinds, watch lists, users and custody rows, each spoiled in one
// field, then compares what the server holds with what it held before. It ends with a sound user,
// to show that the refusals came from the spoiled fields.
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
    // The send does not wait for the server, so the list must be seen in place before the count
    // below is taken and before assets are added to it.
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        for (const auto& p : server.portfolios("admin"))
            if (p.nameportfolio() == kept)
                return true;
        return false;
    }));
    const auto listsBefore = server.portfolios("admin");
    // The symbol goes into both the asset and its statistic, while the id goes into the statistic
    // alone, so the id cases reach a nested message.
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
    // The change runs last, over a complete and valid record, so it can overwrite any field, the
    // status included.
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
    // Looks for a row of CTA101 that the server itself sent. If several snapshots match, the last
    // one wins; if none does, row stays empty and the check after the loop stops the test.
    for (const auto& snapshot : s->of<SnapshotPositionHistory>())
        if (snapshot.id() == "CTA101" && snapshot.positionshistory_size() > 0)
            row = snapshot.positionshistory(0);
    ASSERT_FALSE(row.instrument().empty());
    // Works on a copy, so row remains the untouched reference for the byte comparison at the end.
    const auto correction = [&](const std::function<void(PositionHistory&)>& change) {
        auto c = row;
        change(c);
        return c;
    };

    struct Case {
        const char* name;
        // The requests are of different protobuf types, so each is built on demand and handed over
        // through a pointer to their common base, Message.
        std::function<std::unique_ptr<google::protobuf::Message>()> request;
        const char* title;
        const char* reason;
    };
    // Takes the message by value and moves it to the heap under its own type, which decltype(m)
    // gives, so it is still sent as what it is.
    const auto of = [](auto m) -> std::unique_ptr<google::protobuf::Message> {
        return std::make_unique<decltype(m)>(std::move(m));
    };
    // The lambdas hold references to the local helpers above and must run while this test's scope
    // is alive. A guarantee of minus infinity is expected to be called not a number, while a
    // quantity of -1 gets the negative reason.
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
        // Kept in a variable because each call to refusalOf sends the request again.
        const auto why = refusalOf(*s, *request, c.title);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }

    // Nothing of it was kept: the lists and the directory are as they were, and the next login
    // gets the custody row as it stood.
    EXPECT_EQ(server.portfolios("admin").size(), listsBefore.size());
    // The size alone would miss an asset added to the existing list, so the assets are also
    // searched for forbidden characters; an empty refusal means none was found.
    for (const auto& p : server.portfolios("admin"))
        for (const auto& a : p.asset())
            EXPECT_TRUE(RequestBounds::characterRefusal(a).empty()) << a.symbol();
    // Drops what has arrived so far, so that waitFor<UserList>(1) and back() refer to the listing
    // asked for next.
    s->clear();
    UserList list;
    list.set_statususer(SNAPSHOT_USER);
    s->send(list);
    ASSERT_TRUE(s->waitFor<UserList>(1));
    const auto listed = s->of<UserList>().back();
    // The e-mail, first name and last name cases all carried the user name luisa, so her absence
    // shows that none of the three was stored.
    for (const auto& u : listed.users())
        EXPECT_NE(u.username(), "luisa");
    auto again = adminSession(server);
    ASSERT_TRUE(again->waitFor<SnapshotPositionHistory>(1));
    // Without this flag the loop would pass when the row is missing altogether, since nothing
    // would be compared.
    bool found = false;
    for (const auto& snapshot : again->of<SnapshotPositionHistory>())
        for (const auto& p : snapshot.positionshistory())
            if (p.account() == row.account() && p.instrument() == row.instrument()) {
                found = true;
                // Comparing the serialized bytes covers every field at once, including those no
                // case touched.
                EXPECT_EQ(p.SerializeAsString(), row.SerializeAsString());
            }
    EXPECT_TRUE(found);

    // A sound record is still taken.
    s->clear();
    // An empty change leaves the valid record as it is. This has to come after the check that
    // luisa is absent, because it adds her.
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
    // Drives the broker directly, with no server or session, so each replace returns its reports
    // and rejections at once and nothing has to be waited for.
    const MarketCatalog catalog;
    MarketSimulator market(catalog, 7);
    const UserDirectory directory(ServerOptions::demoUsers());
    Broker broker(market, directory);
    NewOrderRequest request;
    *request.mutable_order() = order("plain");
    // The order is placed as demo, so it moves from order()'s CTA101 to an account of demo's.
    request.mutable_order()->set_account("CTA102");
    // Stops here unless the order is resting: at("plain") below throws when there is no such
    // order.
    ASSERT_EQ(broker.newOrder("demo", request).reports.back().second.ordstatus(), NEW);
    // A copy taken before any replace, against which each refused case is compared.
    const auto before = broker.orders("demo").at("plain");
    struct Case {
        const char* name;
        double limit, spread;
        std::string reason;  // empty: replaced
    };
    // The cases share one order. Each refusal must leave it untouched for the next, and the
    // accepted replace comes last because it changes the quantity, after which the order would no
    // longer match the copy. The reasons are compared whole: minus infinity is not a number first,
    // and -0 counts as negative.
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
        // Every case also asks for 200 instead of 100, so a refusal that still applied part of the
        // replace would show in the quantity.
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
            // ASSERT, because the next line indexes the first rejection.
            ASSERT_EQ(out.cancelRejects.size(), 1u);
            EXPECT_EQ(out.cancelRejects[0].second.text(), c.reason);
            EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
        }
    }
}

namespace {

// Each character the log escapes, and how the refusal names it.
struct Hidden {
    const char* name;
    // The character as UTF-8. For example E2 80 8B gives 0x2000 + 0x00 + 0x0B, which is U+200B,
    // the name expected in the refusal.
    std::string bytes;
    const char* named;
};

const std::vector<Hidden>& hiddenCharacters() {
    static const std::vector<Hidden> all = {
        {"ESC", "\x1B", "U+001B"},
        {"DEL", "\x7F", "U+007F"},
        {"next line", "\xC2\x85", "U+0085"},
        {"Arabic letter mark", "\xD8\x9C", "U+061C"},
        {"zero width space", "\xE2\x80\x8B", "U+200B"},
        {"left-to-right mark", "\xE2\x80\x8E", "U+200E"},
        {"right-to-left mark", "\xE2\x80\x8F", "U+200F"},
        {"line separator", "\xE2\x80\xA8", "U+2028"},
        {"paragraph separator", "\xE2\x80\xA9", "U+2029"},
        {"right-to-left override", "\xE2\x80\xAE", "U+202E"},
        {"word joiner", "\xE2\x81\xA0", "U+2060"},
        {"isolate", "\xE2\x81\xA6", "U+2066"},
        {"zero width no-break space", "\xEF\xBB\xBF", "U+FEFF"},
    };
    return all;
}

// A request that stores what it carries, with one field holding `text`: the reason it is
// refused with.
struct StoredField {
    const char* name;
    // Sends one request with the text in that field and returns the reason. The signature hides
    // where the reason arrives, a notice for most fields and an order report for a new order, so
    // one loop can cover them all. The number n keeps ids apart.
    std::function<std::string(ServerSession&, const std::string& text, int n)> refusal;
};

std::string basketRefusal(ServerSession& s, const std::function<void(Basket&, Order&)>& change, int n) {
    auto o = order("bo-" + std::to_string(n));
    Basket b;
    b.set_basketid("BK-" + std::to_string(n));
    b.set_account("CTA101");
    // Must run before the order is copied into the basket; a change made to o afterwards would not
    // reach the request.
    change(b, o);
    *b.add_orders() = o;
    return refusalOf(s, b, "Basket");
}

std::string preTypedRefusal(ServerSession& s, const OrderChange& change, int n) {
    auto o = order("po-" + std::to_string(n));
    change(o);
    PreselectRequest r;
    r.set_statuspreselect(ADD_PRESELECT);
    *r.mutable_orders() = o;
    return refusalOf(s, r, "Predigitadas");
}

// The reason of the broker's rejection of a new order (its report's text).
std::string newOrderRefusal(ServerSession& s, const OrderChange& change, int n) {
    auto o = order("no-" + std::to_string(n));
    change(o);
    NewOrderRequest r;
    *r.mutable_order() = o;
    s.send(r);
    // Reports are matched by this id, so a change passed in here must leave the order's id alone.
    const std::string id = "no-" + std::to_string(n);
    // Stays as it is if no rejection comes before the wait ends, which is why the result of
    // waitUntil can be ignored.
    std::string why = "(no refusal)";
    TradingServer::waitUntil([&] {
        // A new order is refused through an order report with status REJECTED, not through a
        // titled notice, so refusalOf cannot be used for it.
        for (const auto& report : s.of<Order>())
            if (report.id() == id && report.ordstatus() == REJECTED)
                why = report.text();
        return why != "(no refusal)";
    });
    return why;
}

const std::vector<StoredField>& storedFields() {
    // The character is placed at the start, in the middle, at the end or as the whole value,
    // depending on the field, so a check that looked at one position alone would fail some of
    // them.
    static const std::vector<StoredField> all = {
        {"basket id",
         [](ServerSession& s, const std::string& t, int n) {
             return basketRefusal(
                 s, [&](Basket& b, Order&) { b.set_basketid("BK" + t); }, n);
         }},
        {"basket order id",
         [](ServerSession& s, const std::string& t, int n) {
             return basketRefusal(
                 s, [&](Basket&, Order& o) { o.set_id("Q1" + t + "ABC"); }, n);
         }},
        {"basket order account",
         [](ServerSession& s, const std::string& t, int n) {
             return basketRefusal(
                 s, [&](Basket&, Order& o) { o.set_account("CTA101" + t); }, n);
         }},
        {"basket order symbol",
         [](ServerSession& s, const std::string& t, int n) {
             return basketRefusal(
                 s, [&](Basket&, Order& o) { o.set_symbol(t + "FALABELLA"); }, n);
         }},
        {"basket order free text",
         [](ServerSession& s, const std::string& t, int n) {
             return basketRefusal(
                 s, [&](Basket&, Order& o) { o.set_text("nota " + t + " larga"); }, n);
         }},
        {"pre-typed order id",
         [](ServerSession& s, const std::string& t, int n) {
             return preTypedRefusal(
                 s, [&](Order& o) { o.set_id("P" + t); }, n);
         }},
        {"pre-typed order symbol",
         [](ServerSession& s, const std::string& t, int n) {
             return preTypedRefusal(
                 s, [&](Order& o) { o.set_symbol("FALA" + t); }, n);
         }},
        {"pre-typed order free text",
         [](ServerSession& s, const std::string& t, int n) {
             return preTypedRefusal(
                 s, [&](Order& o) { o.set_text(t); }, n);
         }},
        {"watch-list name",
         [](ServerSession& s, const std::string& t, int) {
             // Takes no number: a watch list has no id here, and the name itself carries the
             // character.
             PortfolioRequest r;
             r.set_statusportfolio(NEW_PORTFOLIO);
             r.set_nameportfolio("Lista " + t);
             r.set_username("admin");
             return refusalOf(s, r, "Portafolios");
         }},
        {"new order free text",
         [](ServerSession& s, const std::string& t, int n) {
             return newOrderRefusal(
                 s, [&](Order& o) { o.set_text("nota" + t); }, n);
         }},
    };
    return all;
}

}  // namespace

// Every character the log would escape is refused in every field the server keeps, with a
// reason that names it, and nothing of the request is kept; a session that opens afterwards is
// handed none of it. The same rule as the log's: what is refused is what the log escapes.
TEST(ServerFieldRules, EveryCharacterTheLogEscapesIsRefusedInEveryStoredField) {
    // Crosses 10 fields with 13 characters, 130 requests over one session, and then looks at what
    // the server stores.
    TradingServer server(options());
    server.start();
    auto s = adminSession(server);
    const auto listsBefore = server.portfolios("admin").size();
    int n = 0;
    for (const auto& field : storedFields())
        for (const auto& c : hiddenCharacters()) {
            SCOPED_TRACE(std::string(field.name) + " with " + c.name);
            // Ties the table to the log's own rule: if the log stopped escaping one of these, the
            // test would stop here instead of going on with a refusal the two no longer agree on.
            ASSERT_FALSE(LogText::clean(c.bytes)) << "the log escapes what is refused";
            const auto why = field.refusal(*s, c.bytes, ++n);
            // The parentheses are part of the match, so the code has to appear in the form the
            // refusals use, such as (U+200B).
            EXPECT_NE(why.find(std::string("(") + c.named + ")"), std::string::npos) << why;
            EXPECT_TRUE(LogText::clean(why)) << "the reason does not echo it";
        }
    EXPECT_TRUE(s->of<SnapshotBasket>().empty());
    EXPECT_TRUE(server.preselectOrders("admin").empty());
    EXPECT_EQ(server.portfolios("admin").size(), listsBefore);
    // The rejected new orders were reported to the session, but must not be among the orders the
    // server keeps.
    EXPECT_TRUE(server.orders("admin").empty());
    auto again = adminSession(server);
    EXPECT_TRUE(again->of<SnapshotBasket>().empty());
    // Checked on the new session because the first one does hold Order messages, the rejection
    // reports.
    EXPECT_TRUE(again->of<Order>().empty());
}

// A user keeps baskets and pre-typed orders on their own accounts only: demo's on trader's
// CTA104 is refused and kept nowhere, on demo's own CTA102 taken.
TEST(ServerFieldRules, BasketsAndPreTypedOrdersAreKeptOnTheUsersOwnAccountsOnly) {
    TradingServer server(options());
    server.start();
    ServerSession s(server, "demo", "demo");
    s.connect("demo");
    ASSERT_TRUE(s.waitFor<SnapshotNews>(1));
    // The shared order moved to the given account, so the account is the one thing that can make
    // it acceptable or not for demo.
    const auto on = [](const std::string& account, const std::string& id) {
        auto o = order(id);
        o.set_account(account);
        return o;
    };
    // The basket has no account of its own, so the line's account is what gets it refused, and the
    // reason names the order, a1.
    Basket foreignLine;
    foreignLine.set_basketid("AJENO");
    *foreignLine.add_orders() = on("CTA104", "a1");
    EXPECT_EQ(refusalOf(s, foreignLine, "Basket"), "Basket AJENO rechazado: orden a1: cuenta no autorizada CTA104.");
    // The reverse case: the basket's account is foreign and its line is on demo's CTA102. The
    // reason then names the account without an order.
    Basket foreignBasket = foreignLine;
    foreignBasket.set_basketid("AJENO2");
    foreignBasket.set_account("CTA104");
    *foreignBasket.mutable_orders(0) = on("CTA102", "a2");
    EXPECT_EQ(refusalOf(s, foreignBasket, "Basket"), "Basket AJENO2 rechazado: cuenta no autorizada CTA104.");
    PreselectRequest foreignPreTyped;
    foreignPreTyped.set_statuspreselect(ADD_PRESELECT);
    *foreignPreTyped.mutable_orders() = on("CTA104", "p1");
    EXPECT_EQ(refusalOf(s, foreignPreTyped, "Predigitadas"), "Cuenta no autorizada: CTA104");
    // Has to be checked before the valid basket and order are sent, since those do get kept.
    EXPECT_TRUE(s.of<SnapshotBasket>().empty());
    EXPECT_TRUE(server.preselectOrders("demo").empty());

    Basket own;
    own.set_basketid("PROPIO");
    own.set_account("CTA102");
    *own.add_orders() = on("CTA202", "b1");
    s.send(own);
    // Copying keeps the ADD_PRESELECT status, so replacing the order is enough to make the request
    // acceptable.
    PreselectRequest ownPreTyped = foreignPreTyped;
    *ownPreTyped.mutable_orders() = on("CTA102", "p2");
    s.send(ownPreTyped);
    EXPECT_TRUE(s.waitFor<SnapshotBasket>(1));
    EXPECT_TRUE(TradingServer::waitUntil([&] { return server.preselectOrders("demo").size() == 1; }));
}

// A burst of refused requests writes one log line with its count, not a line each.
TEST(ServerFieldRules, RefusalsAreLoggedOneLineABurst) {
    // Created before the server and read after it has stopped, so it spans every line the server
    // writes, shutdown included.
    codectest::LogCapture log({"cl.nq.tools.TradingServer"});
    constexpr int kRefused = 1000;
    {
        auto o = options();
        o.inboundPerSecond = 1e9;  // every one read and refused
        TradingServer server(o);
        server.start();
        auto s = adminSession(server);
        PortfolioRequest r;
        r.set_statusportfolio(NEW_PORTFOLIO);
        r.set_nameportfolio(kOverride);
        for (int i = 0; i < kRefused; ++i)
            s->send(r);
        // The client still gets a notice for each of the 1000 requests; what is condensed is the
        // log.
        ASSERT_TRUE(TradingServer::waitUntil([&] { return notices(*s, "Portafolios").size() == kRefused; }));
        // The session goes first, while its server is still running, and the server stops before
        // the log is read.
        s.reset();
        server.stop();
    }
    // A burst may be split over several lines, so the counts are added up; 1 for a lone refusal
    // and 999 for the rest would make 1000.
    std::size_t lines = 0, counted = 0;
    for (const auto& line : log.lines()) {
        const std::string lead = "Peticiones rechazadas: ";
        if (line.text.rfind(lead, 0) != 0)
            continue;
        ++lines;
        // "N en T ms; el primero: …", or the one refusal itself.
        const auto rest = line.text.substr(lead.size());
        const auto space = rest.find(" en ");
        // With "998 en 40 ms; el primero: …", find gives 3 and stoul reads "998". Both marks are
        // required because " en " also occurs in plain reasons such as "Valor no válido en
        // Spread", where stoul would find no number and throw. Such a line counts as one refusal.
        counted += space != std::string::npos && rest.find("; el primero: ") != std::string::npos
                       ? std::stoul(rest.substr(0, space))
                       : 1;
        // The refused name holds U+202E, so a line that quoted it raw would fail here.
        EXPECT_TRUE(LogText::clean(line.text)) << line.text;
    }
    EXPECT_EQ(counted, static_cast<std::size_t>(kRefused));
    // More than one line is allowed, as a slow run can stretch the requests over several bursts.
    EXPECT_LE(lines, 5u);
}
