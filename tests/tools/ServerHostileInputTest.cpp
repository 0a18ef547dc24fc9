// The local trading server against a session that sends what no terminal would: strings of a
// megabyte, numbers that are not numbers, more than a user may keep. Each request is refused
// with a reason the user reads, nothing of it is kept, and a later login of the same user
// still succeeds with everything the server keeps for them.

#include "BasketDesk.h"
#include "PortfolioStore.h"
#include "RequestBounds.h"
#include "ServerSession.h"
#include "TradingServer.h"

#include "module/protocolbuff/tcp/InboundStrings.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace messages;

ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    o.seed = 7;
    return o;
}

Order order(const std::string& id, double price = 1) {
    Order o;
    o.set_id(id);
    o.set_clordid("CL-" + id);
    o.set_account("CTA102");
    o.set_symbol("FALABELLA");
    o.set_side(BUY);
    o.set_ordtype(LIMIT);
    o.set_orderqty(100);
    o.set_price(price);
    o.set_securityexchange(XSGO);
    o.set_settltype(T2);
    o.set_securitytype(CS);
    o.set_tif(DAY);
    o.set_broker(NQ);
    o.set_currency(CLP);
    return o;
}

Basket basketOf(const std::string& id, const Order& o) {
    Basket b;
    b.set_basketid(id);
    b.set_account("CTA102");
    *b.add_orders() = o;
    return b;
}

PreselectRequest preTyped(const Order& o) {
    PreselectRequest r;
    r.set_statuspreselect(ADD_PRESELECT);
    *r.mutable_orders() = o;
    return r;
}

std::vector<Notification> notices(const ServerSession& s, const std::string& title) {
    std::vector<Notification> out;
    for (const auto& n : s.of<Notification>())
        if (n.title() == title)
            out.push_back(n);
    return out;
}

// What a new session of the user is sent on its Connect; the news snapshot comes last.
std::unique_ptr<ServerSession> login(TradingServer& server) {
    auto s = std::make_unique<ServerSession>(server, "demo", "demo");
    s->connect("demo");
    return s;
}

}  // namespace

// Requests other than orders: refused with a notification that names the field, kept nowhere.
TEST(ServerHostileInputTest, RequestsWithFieldsNoScreenCouldShowAreRefusedAndNotKept) {
    TradingServer server(options());
    server.start();
    auto s = login(server);
    ASSERT_TRUE(s->waitFor<SnapshotNews>(1));
    const std::string megabyte(1 << 20, 'x');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        const char* name;
        std::function<void()> send;
        const char* title;
        std::string reason;
    };
    auto withFolio = order("pf");
    withFolio.set_folio(megabyte);
    auto nanPrice = order("bn", nan);
    auto infinite = order("pi");
    infinite.set_spread(inf);
    auto unknownTif = order("pt");
    unknownTif.set_tif(static_cast<Tif>(99));
    auto offGrid = order("pg");
    offGrid.set_symbol("COPEC");
    offGrid.set_price(6400.15);
    PortfolioRequest portfolio;
    portfolio.set_statusportfolio(NEW_PORTFOLIO);
    portfolio.set_nameportfolio(megabyte);
    Multibook books;
    for (int i = 0; i <= RequestBounds::kLayoutBooks; ++i)
        books.add_submultibook()->set_positions(i);
    const Case cases[] = {
        {"basket with a megabyte id", [&] { s->send(basketOf(megabyte, order("b1"))); }, "Basket",
         "Campo basketID demasiado largo: 1048576 caracteres, máximo 64"},
        {"basket order priced not a number", [&] { s->send(basketOf("B-NAN", nanPrice)); }, "Basket",
         "Basket B-NAN rechazado: orden bn: Valor no válido en Precio: no es un número."},
        {"pre-typed order with a megabyte folio", [&] { s->send(preTyped(withFolio)); }, "Predigitadas",
         "Campo folio demasiado largo: 1048576 caracteres, máximo 64"},
        {"pre-typed order with an infinite spread", [&] { s->send(preTyped(infinite)); }, "Predigitadas",
         "Valor no válido en Spread: no es un número"},
        {"pre-typed order with tif 99", [&] { s->send(preTyped(unknownTif)); }, "Predigitadas",
         "Valor no válido en TIF: 99 no es uno de los conocidos"},
        {"pre-typed order off the tick grid", [&] { s->send(preTyped(offGrid)); }, "Predigitadas",
         "Precio inválido: a ese precio se negocia en pasos de 0,1"},
        {"watch list with a megabyte name", [&] { s->send(portfolio); }, "Portafolios",
         "Campo namePortfolio demasiado largo: 1048576 caracteres, máximo 128"},
        {"layout of more books than a screen holds", [&] { s->send(books); }, "Multibook",
         "Multibook rechazado: más de 100 libros"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = notices(*s, c.title).size();
        c.send();
        ASSERT_TRUE(TradingServer::waitUntil([&] { return notices(*s, c.title).size() > before; }));
        EXPECT_EQ(notices(*s, c.title).back().message(), c.reason);
    }
    EXPECT_TRUE(s->of<SnapshotBasket>().empty());
    EXPECT_TRUE(server.preselectOrders("demo").empty());
    EXPECT_FALSE(server.multibook("demo").has_value());
    for (const auto& p : server.portfolios("demo"))
        EXPECT_LE(p.nameportfolio().size(), RequestBounds::kFieldLength);

    // The same session goes on: a sound basket and pre-typed order are taken.
    s->send(basketOf("B-OK", order("ok")));
    s->send(preTyped(order("pok")));
    ASSERT_TRUE(s->waitFor<SnapshotBasket>(1));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.preselectOrders("demo").size() == 1; }));
}

// A user fills what the server keeps for them: orders with a megabyte folio (refused), then as
// many orders with every string at its bound as the broker keeps. However they did, the Connect
// answer of a later session fits its write queue, the login succeeds and every order is told.
TEST(ServerHostileInputTest, ALaterLoginSucceedsWhateverTheUserKept) {
    auto o = options();
    o.maxQueuedBytes = 2u << 20;  // the replay of the orders below is larger
    TradingServer server(o);
    server.start();
    auto hostile = login(server);
    ASSERT_TRUE(hostile->waitFor<SnapshotNews>(1));
    // The answer each order ends with: its NEW, or its rejection.
    const auto answered = [&] {
        std::size_t n = 0;
        for (const auto& r : hostile->of<Order>())
            n += r.exectype() == EXEC_NEW || r.exectype() == EXEC_REJECTED;
        return n;
    };
    const auto sendAndWait = [&](const std::vector<Order>& orders) {
        const auto before = answered();
        for (const auto& x : orders) {
            NewOrderRequest r;
            *r.mutable_order() = x;
            hostile->send(r);
        }
        // Sent in batches, each answered before the next: no queue builds up.
        return TradingServer::waitUntil([&] { return answered() >= before + orders.size(); }, std::chrono::seconds(30));
    };

    std::vector<Order> batch;
    for (int i = 0; i < 20; ++i) {
        auto x = order("big-" + std::to_string(i));
        x.set_folio(std::string(100'000, 'f'));
        batch.push_back(x);
    }
    ASSERT_TRUE(sendAndWait(batch));
    EXPECT_TRUE(server.orders("demo").empty());

    constexpr int kOrders = 2000;
    const auto at = [](std::size_t bound, char c) { return std::string(bound, c); };
    for (int i = 0; i < kOrders;) {
        batch.clear();
        for (int k = 0; k < 100; ++k, ++i) {
            auto x = order("full-" + std::to_string(i));
            x.set_folio(at(RequestBounds::kIdLength, 'f'));
            x.set_clordid(at(RequestBounds::kIdLength, 'c'));
            x.set_prefixid(at(RequestBounds::kIdLength, 'p'));
            x.set_securityid(at(RequestBounds::kIdLength, 's'));
            x.set_clordlinkid(at(RequestBounds::kIdLength, 'l'));
            x.set_codeoperator(at(RequestBounds::kIdLength, 'o'));
            x.set_settldate(at(RequestBounds::kFieldLength, 'd'));
            x.set_contrabroker(at(RequestBounds::kFieldLength, 'b'));
            x.set_contratrader(at(RequestBounds::kFieldLength, 't'));
            x.set_commission(at(RequestBounds::kFieldLength, 'm'));
            x.set_commission_type(at(RequestBounds::kFieldLength, 'y'));
            x.set_icebergvalue(at(RequestBounds::kFieldLength, 'v'));
            batch.push_back(x);
        }
        ASSERT_TRUE(sendAndWait(batch)) << i;
    }
    ASSERT_EQ(server.orders("demo").size(), static_cast<std::size_t>(kOrders));
    std::size_t kept = 0;
    for (const auto& [id, x] : server.orders("demo"))
        kept += x.ByteSizeLong();
    ASSERT_GT(kept, o.maxQueuedBytes) << "the orders alone would not fit the queue";

    const auto later = login(server);
    ASSERT_TRUE(later->waitFor<SnapshotNews>(1)) << "the login was dropped";
    EXPECT_EQ(server.slowReadersDropped(), 0u);
    // And it hears of every order, in pages its queue takes.
    std::set<std::string> replayed;
    for (const auto& x : later->of<Order>())
        replayed.insert(x.id());
    EXPECT_EQ(replayed.size(), static_cast<std::size_t>(kOrders));
}

namespace {

// Every string field of `m`, nested and repeated ones included (one entry each), at the server's
// bound for it in characters of four bytes: the most the server takes and echoes back.
void fillToTheServersBounds(google::protobuf::Message& m, int depth = 0) {
    using google::protobuf::FieldDescriptor;
    const auto* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const auto* f = d->field(i);
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
            std::string value;
            for (std::size_t c = 0; c < RequestBounds::boundOf(*f); ++c)
                value += "\xF0\x9F\x93\x88";
            f->is_repeated() ? r->AddString(&m, f, value) : r->SetString(&m, f, value);
        } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && depth < 3) {
            fillToTheServersBounds(f->is_repeated() ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), depth + 1);
        }
    }
}

}  // namespace

// What the server takes, it sends back (reports, snapshots, lists): the terminal's bounds for the
// same fields must take it whole, or the terminal would drop a report of an order that rests.
TEST(ServerHostileInputTest, WhatTheServerTakesTheTerminalTakesWhole) {
    const std::vector<std::unique_ptr<google::protobuf::Message>> requests = [] {
        std::vector<std::unique_ptr<google::protobuf::Message>> out;
        out.push_back(std::make_unique<Order>());
        out.push_back(std::make_unique<Basket>());
        out.push_back(std::make_unique<PreselectRequest>());
        out.push_back(std::make_unique<PortfolioRequest>());
        out.push_back(std::make_unique<Multibook>());
        out.push_back(std::make_unique<User>());
        return out;
    }();
    for (const auto& request : requests) {
        SCOPED_TRACE(request->GetTypeName());
        fillToTheServersBounds(*request);
        ASSERT_EQ(RequestBounds::lengthRefusal(*request), "");
        EXPECT_TRUE(InboundStrings::fits(*request));
        const auto outcome = InboundStrings::bound(*request);
        EXPECT_FALSE(outcome.refused) << outcome.first;
        EXPECT_EQ(outcome.cut + outcome.dropped, 0u) << outcome.first;
    }
}

// A frame is bounded by the largest request the bounds allow, not by 100 MB: a basket over its
// bounds but within the frame (more than a user's basket bytes) is refused with its reason, a
// larger one closes the session (1009), and the next login succeeds.
TEST(ServerHostileInputTest, AFrameAboveTheLargestRequestClosesItsSession) {
    TradingServer server(options());
    server.start();
    auto s = login(server);
    ASSERT_TRUE(s->waitFor<SnapshotNews>(1));

    Basket many;
    many.set_basketid("B-MANY");
    while (many.ByteSizeLong() <= RequestBounds::kUserBasketBytes)
        for (int i = 0; i < 1000; ++i)
            *many.add_orders() = order("m" + std::to_string(many.orders_size()));
    s->send(many);
    // Some seconds under the thread sanitizer: every order of it is looked at.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !notices(*s, "Basket").empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(notices(*s, "Basket").back().message(), "Basket B-MANY rechazado: más de 1000 órdenes.");
    EXPECT_EQ(s->closeCode(), 0);

    Basket huge;
    huge.set_basketid(std::string(RequestBounds::kLargestFrame, 'h'));
    s->send(huge);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return s->closeCode() != 0; }, std::chrono::seconds(60)))
        << "the session stays open";
    EXPECT_EQ(s->closeCode(), 1009);

    const auto later = login(server);
    EXPECT_TRUE(later->waitFor<SnapshotNews>(1));
}

// A user's watch lists are bounded in count (their assets are the catalog's, each once), so a
// snapshot of them always fits a session's queue.
TEST(ServerHostileInputTest, AUsersWatchListsAreBounded) {
    const MarketCatalog catalog;
    PortfolioStore store(catalog);
    std::string refusal;
    std::size_t made = 0;
    for (int i = 0; i < 1000 && refusal.empty(); ++i) {
        PortfolioRequest r;
        r.set_statusportfolio(NEW_PORTFOLIO);
        r.set_nameportfolio("Lista " + std::to_string(i));
        const auto out = store.apply("demo", r);
        refusal = out.refusal;
        made += out.response.has_value();
    }
    EXPECT_EQ(refusal, "Ya hay 100 portafolios.");
    EXPECT_EQ(store.portfolios("demo").size(), RequestBounds::kUserPortfolios);
    EXPECT_GT(made, 0u);
}

// A basket's order sent for execution off its destination's tick grid is rejected, and the
// basket shows it so, with the reason.
TEST(ServerHostileInputTest, ABasketOrderOffTheTickGridIsRejectedInItsBasket) {
    TradingServer server(options());
    server.start();
    auto s = login(server);
    ASSERT_TRUE(s->waitFor<SnapshotNews>(1));
    auto off = order("c-off", 6400.15);
    off.set_symbol("COPEC");
    s->send(basketOf("TICKS", off));
    ASSERT_TRUE(s->waitFor<SnapshotBasket>(1));
    NewOrderRequest r;
    *r.mutable_order() = s->of<SnapshotBasket>().back().basket().orders(0);
    s->send(r);
    const auto rejected = [&] {
        const auto snapshots = s->of<SnapshotBasket>();
        return !snapshots.empty() && snapshots.back().basket().orders(0).ordstatus() == REJECTED;
    };
    ASSERT_TRUE(TradingServer::waitUntil(rejected));
    EXPECT_EQ(s->of<SnapshotBasket>().back().basket().orders(0).text(),
              "Precio inválido: a ese precio se negocia en pasos de 0,1");
    // Kept only as refused: nothing of it reached the market.
    const auto kept = server.orders("demo");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second.ordstatus(), REJECTED);
}
