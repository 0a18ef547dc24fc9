// What the local trading server gives a logged-in terminal: the user's record with roles, the
// news, the watch lists and a market that moves.

#include "ServerSession.h"
#include "TradingServer.h"

#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "sessions.pb.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Session = ServerSession;

ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    return o;
}

messages::PortfolioRequest request(messages::StatusPortfolio status, const std::string& name = "") {
    messages::PortfolioRequest r;
    r.set_statusportfolio(status);
    r.set_nameportfolio(name);
    r.set_username("demo");
    r.set_marketdatacontrollerid("vista-1");
    return r;
}

messages::Asset asset(const std::string& symbol, messages::SecurityExchangeMarketData source) {
    messages::Asset a;
    a.set_symbol(symbol);
    a.set_securityexchange(source);
    auto* s = a.mutable_statistic();
    s->set_symbol(symbol);
    s->set_id("ID-generado-1");  // the terminal's own id, not the topic
    s->set_securityexchange(source);
    s->set_settltype(messages::T2);
    s->set_securitytype(messages::CS);
    return a;
}

std::vector<std::string> names(const std::vector<messages::Portfolio>& lists) {
    std::vector<std::string> out;
    for (const auto& p : lists)
        out.push_back(p.nameportfolio());
    return out;
}

std::vector<std::string> symbols(const messages::Portfolio& p) {
    std::vector<std::string> out;
    for (const auto& a : p.asset())
        out.push_back(a.statistic().symbol());
    return out;
}

}  // namespace

TEST(ServerSessionTest, ConnectBringsTheUsersRecordWithRolesThenTheNews) {
    struct Case {
        const char* user;
        const char* password;
        bool admin;
        bool advanced;
    };
    TradingServer server(options());
    server.start();
    for (const Case& c : {Case{"admin", "admin1", true, true}, Case{"demo", "demo", false, true},
                          Case{"trader", "trader1", false, true}, Case{"operador", "operador1", false, false}}) {
        SCOPED_TRACE(c.user);
        Session s(server, c.user, c.password);
        // A Connect naming someone else still gets the record of the user who logged in.
        s.connect(c.admin ? c.user : "admin");
        ASSERT_TRUE(s.waitFor<messages::SnapshotNews>(1));

        const auto all = s.all();
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all.front()->GetDescriptor(), messages::Connect::descriptor());
        EXPECT_EQ(all.back()->GetDescriptor(), messages::SnapshotNews::descriptor());
        // The record, then what the account views show (2 accounts: positions, balance and
        // patrimony in CLP and USD each; then custody, simultaneous operations and loans each),
        // then the news.
        ASSERT_GE(all.size(), 16u);
        EXPECT_EQ(all[all.size() - 16]->GetDescriptor(), messages::User::descriptor());
        EXPECT_EQ(all[all.size() - 15]->GetDescriptor(), messages::SnapshotPositions::descriptor());
        EXPECT_EQ(all[all.size() - 8]->GetDescriptor(), messages::Patrimonio::descriptor());
        EXPECT_EQ(all[all.size() - 7]->GetDescriptor(), messages::SnapshotPositionHistory::descriptor());
        EXPECT_EQ(all[all.size() - 5]->GetDescriptor(), messages::SnapshotSimultaneas::descriptor());
        EXPECT_EQ(all[all.size() - 2]->GetDescriptor(), messages::SnapshotPrestamos::descriptor());
        EXPECT_EQ(s.of<messages::SecurityList>().size(), server.catalog().securityLists().size());

        const auto user = s.of<messages::User>().at(0);
        EXPECT_EQ(user.username(), c.user);
        EXPECT_EQ(user.isadmin(), c.admin);
        EXPECT_TRUE(user.password().empty());
        ASSERT_TRUE(user.has_roles());
        const auto& roles = user.roles();
        // The place among the groups; "avanzado" in it gives the full layout.
        EXPECT_EQ(roles.perfil(), c.admin      ? "/Administracion/avanzado"
                                  : c.advanced ? "/Mesa/avanzado"
                                               : "/Mesa/basico");
        EXPECT_EQ(std::count(roles.access().begin(), roles.access().end(), "admin"), c.admin ? 1 : 0);
        ASSERT_FALSE(roles.destinomkd().empty());
        EXPECT_EQ(roles.destinomkd(0), messages::BCS);
        EXPECT_FALSE(roles.codeoperator().empty());
        EXPECT_FALSE(roles.strategy().empty());
        // Default routings the order ticket can use: nine "-" fields, the first a destination,
        // the second one of the user's accounts.
        ASSERT_FALSE(roles.defaultrouting().empty());
        for (const auto& entry : roles.defaultrouting()) {
            std::vector<std::string> fields;
            std::size_t start = 0;
            for (auto dash = entry.find('-'); dash != std::string::npos; dash = entry.find('-', start = dash + 1))
                fields.push_back(entry.substr(start, dash - start));
            fields.push_back(entry.substr(start));
            ASSERT_EQ(fields.size(), 9u) << entry;
            messages::SecurityExchangeRouting destination;
            EXPECT_TRUE(messages::SecurityExchangeRouting_Parse(fields[0], &destination)) << entry;
            EXPECT_NE(std::find(user.account().begin(), user.account().end(), fields[1]), user.account().end())
                << entry;
        }
        const auto news = s.of<messages::SnapshotNews>().at(0);
        ASSERT_GE(news.news_size(), 2);
        for (const auto& n : news.news())
            EXPECT_FALSE(n.texto().empty());
    }
}

TEST(ServerSessionTest, WatchListsAnswerTheSnapshotAndTheFourChanges) {
    TradingServer server(options());
    server.start();
    Session s(server, "demo", "demo");
    Session other(server, "trader", "trader1");
    Session second(server, "demo", "demo");  // another window of the same user
    s.connect("demo");

    // Snapshot: "Principal" with the local shares, a second list with the rest, each asset
    // carrying its topic and current market values.
    s.send(request(messages::SNAPSHOT_PORTFOLIO));
    ASSERT_TRUE(s.waitFor<messages::PortfolioResponse>(1));
    const auto snapshot = s.of<messages::PortfolioResponse>().at(0);
    EXPECT_EQ(snapshot.statusportfolio(), messages::SNAPSHOT_PORTFOLIO);
    EXPECT_EQ(snapshot.marketdatacontrollerid(), "vista-1");
    ASSERT_EQ(snapshot.postfolio_size(), 2);
    EXPECT_EQ(snapshot.postfolio(0).nameportfolio(), "Principal");
    EXPECT_FALSE(snapshot.postfolio(0).id().empty());
    EXPECT_NE(snapshot.postfolio(0).id(), snapshot.postfolio(1).id());
    for (const auto& p : snapshot.postfolio()) {
        ASSERT_FALSE(p.asset().empty()) << p.nameportfolio();
        for (const auto& a : p.asset()) {
            EXPECT_EQ(a.statistic().id(), TopicGenerator::getTopicMKD(a.statistic()));
            EXPECT_GT(a.statistic().last(), 0.0) << a.statistic().symbol();
            if (p.nameportfolio() == "Principal") {
                EXPECT_EQ(a.statistic().securityexchange(), messages::BCS);
            }
        }
    }

    struct Step {
        const char* what;
        messages::PortfolioRequest request;
        messages::StatusPortfolio answered;  // status of the answer
        std::vector<std::string> lists;      // the user's lists afterwards
        std::vector<std::string> favoritas;  // symbols of "Favoritas" afterwards (if listed)
    };
    auto add = request(messages::ADD_ASSET, "Favoritas");
    *add.mutable_asset() = asset(" sqm-b ", messages::BCS);
    auto addDollar = request(messages::ADD_ASSET, "Favoritas");
    *addDollar.mutable_asset() = asset("USD/CLP", messages::DATATEC_XBCL);
    auto remove = request(messages::REMOVE_ASSET, "Favoritas");
    *remove.mutable_asset() = asset("SQM-B", messages::BCS);
    const std::vector<Step> steps = {
        {"new",
         request(messages::NEW_PORTFOLIO, "Favoritas"),
         messages::NEW_PORTFOLIO,
         {"Principal", "Internacional", "Favoritas"},
         {}},
        {"add", add, messages::ADD_ASSET, {"Principal", "Internacional", "Favoritas"}, {"SQM-B"}},
        {"add again", add, messages::ADD_ASSET, {"Principal", "Internacional", "Favoritas"}, {"SQM-B"}},
        {"add dollar",
         addDollar,
         messages::ADD_ASSET,
         {"Principal", "Internacional", "Favoritas"},
         {"SQM-B", "USD/CLP"}},
        {"remove", remove, messages::REMOVE_ASSET, {"Principal", "Internacional", "Favoritas"}, {"USD/CLP"}},
        {"delete",
         request(messages::DELETE_PORTFOLIO, "Favoritas"),
         messages::DELETE_PORTFOLIO,
         {"Principal", "Internacional"},
         {}},
    };
    std::size_t answers = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        s.send(step.request);
        ++answers;
        ASSERT_TRUE(s.waitFor<messages::PortfolioResponse>(answers));
        const auto r = s.of<messages::PortfolioResponse>().back();
        EXPECT_EQ(r.statusportfolio(), step.answered);
        EXPECT_EQ(r.nameportfolio(), "Favoritas");
        if (step.request.has_asset()) {
            // The instrument as quoted here: its topic and its canonical symbol.
            ASSERT_TRUE(r.has_asset());
            EXPECT_EQ(r.asset().statistic().id(), TopicGenerator::getTopicMKD(r.asset().statistic()));
            EXPECT_EQ(r.asset().symbol(), r.asset().statistic().symbol());
            EXPECT_GT(r.asset().statistic().bidpx(), 0.0);
        }
        const auto lists = server.portfolios("demo");
        EXPECT_EQ(names(lists), step.lists);
        for (const auto& p : lists)
            if (p.nameportfolio() == "Favoritas") {
                EXPECT_EQ(symbols(p), step.favoritas);
            }
        // The user's other window follows; another user sees nothing.
        EXPECT_TRUE(second.waitFor<messages::PortfolioResponse>(answers - 1));
    }
    EXPECT_TRUE(other.of<messages::PortfolioResponse>().empty());
    EXPECT_EQ(names(server.portfolios("trader")), (std::vector<std::string>{"Principal", "Internacional"}));
    EXPECT_TRUE(s.of<messages::Notification>().empty());
}

TEST(ServerSessionTest, RefusedWatchListChangesAreNotReportedAsDone) {
    TradingServer server(options());
    server.start();
    Session s(server, "demo", "demo");
    auto unknown = request(messages::ADD_ASSET, "Principal");
    *unknown.mutable_asset() = asset("NOEXISTE", messages::BCS);
    auto toNowhere = request(messages::ADD_ASSET, "Otra");
    *toNowhere.mutable_asset() = asset("SQM-B", messages::BCS);
    const std::vector<std::pair<const char*, messages::PortfolioRequest>> refused = {
        {"existing name", request(messages::NEW_PORTFOLIO, "Principal")},
        {"blank name", request(messages::NEW_PORTFOLIO, "  ")},
        {"unknown instrument", unknown},
        {"unknown list", toNowhere},
        {"delete unknown list", request(messages::DELETE_PORTFOLIO, "principal")},  // names are exact
    };
    for (std::size_t n = 0; n < refused.size(); ++n) {
        SCOPED_TRACE(refused[n].first);
        s.send(refused[n].second);
        ASSERT_TRUE(s.waitFor<messages::Notification>(n + 1));
        const auto note = s.of<messages::Notification>().back();
        EXPECT_EQ(note.level(), messages::WARN);
        EXPECT_FALSE(note.message().empty());
    }
    // Statuses the terminal never sends get no answer at all.
    s.send(request(messages::ALL_PORTFOLIO));
    s.send(request(messages::SNAPSHOT_PORTFOLIO));
    ASSERT_TRUE(s.waitFor<messages::PortfolioResponse>(1));
    EXPECT_EQ(s.of<messages::PortfolioResponse>().size(), 1u);
    EXPECT_EQ(s.of<messages::PortfolioResponse>()[0].statusportfolio(), messages::SNAPSHOT_PORTFOLIO);
    EXPECT_EQ(names(server.portfolios("demo")), (std::vector<std::string>{"Principal", "Internacional"}));
    EXPECT_EQ(server.portfolios("demo")[0].asset_size(), server.portfolios("trader")[0].asset_size());
}

TEST(ServerSessionTest, TheDollarQuoteMovesAfterItsSubscription) {
    auto o = options();
    o.updateIntervalMs = 2;
    o.newsIntervalMs = 5;
    o.tradeGenerals = true;
    o.forexSymbol = "USD/CLP";
    TradingServer server(o);
    server.start();
    Session s(server, "demo", "demo");
    s.connect("demo");
    messages::Subscribe sub;
    sub.set_symbol("USD/CLP");
    sub.set_securityexchange(messages::DATATEC_XBCL);
    sub.set_settltype(messages::T2);
    sub.set_securitytype(messages::CS);
    sub.set_id(TopicGenerator::getTopicMKD(sub));
    s.send(sub);

    ASSERT_TRUE(s.waitFor<messages::Snapshot>(1));
    EXPECT_EQ(s.of<messages::Snapshot>()[0].symbol(), "USD/CLP");
    // The footer shows bid, ask and the candle's close; they change as the market steps.
    auto shown = [](const messages::Statistic& st) { return std::tuple(st.bidpx(), st.askpx(), st.ohlcv().close()); };
    ASSERT_TRUE(s.waitFor<messages::Statistic>(1));
    const auto first = shown(s.of<messages::Statistic>()[0]);
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        for (const auto& st : s.of<messages::Statistic>())
            if (shown(st) != first)
                return true;
        return false;
    }));
    for (const auto& st : s.of<messages::Statistic>()) {
        EXPECT_EQ(st.symbol(), "USD/CLP");
        EXPECT_EQ(st.securityexchange(), messages::DATATEC_XBCL);
        EXPECT_GT(st.bidpx(), 0.0);
        EXPECT_LT(st.bidpx(), st.askpx());
        EXPECT_GT(st.ohlcv().close(), 0.0);
    }
    // Only what was subscribed comes as market data; the market-wide tape and the news come to
    // every session.
    for (const auto& t : s.of<messages::Trade>())
        EXPECT_EQ(t.symbol(), "USD/CLP");
    EXPECT_TRUE(s.waitFor<messages::TradeGeneral>(1));
    EXPECT_TRUE(s.waitFor<messages::News>(1));
    for (const auto& t : s.of<messages::TradeGeneral>())
        EXPECT_EQ(t.securityexchange(), messages::BCS);
}

// Each user's ten-book layout is kept under the login of the session that sent it and comes back
// after that user's next Connect; another user gets none.
TEST(ServerSessionTest, TheTenBookLayoutComesBackAtTheNextConnect) {
    TradingServer server(options());
    server.start();
    messages::Multibook layout;
    layout.set_username("somebody-else");  // the session's login counts, not this name
    for (int key : {0, 3}) {
        auto* pane = layout.add_submultibook();
        pane->set_positions(key);
        pane->mutable_subscribebook()->set_symbol(key == 0 ? "COPEC" : "SQM-B");
        pane->mutable_subscribebook()->set_securityexchange(messages::BCS);
        pane->mutable_subscribebook()->set_settltype(messages::T2);
    }
    {
        Session first(server, "demo", "demo");
        first.connect("demo");
        ASSERT_TRUE(first.waitFor<messages::SnapshotNews>(1));  // the last answer to a Connect
        EXPECT_TRUE(first.of<messages::Multibook>().empty());
        first.send(layout);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server.multibook("demo").has_value(); }));
    }
    EXPECT_EQ(server.multibook("demo")->username(), "demo");

    Session next(server, "demo", "demo");
    Session other(server, "trader", "trader1");
    next.connect("demo");
    other.connect("trader");
    ASSERT_TRUE(next.waitFor<messages::Multibook>(1));
    const auto back = next.of<messages::Multibook>().at(0);
    ASSERT_EQ(back.submultibook_size(), 2);
    EXPECT_EQ(back.submultibook(1).positions(), 3);
    EXPECT_EQ(back.submultibook(1).subscribebook().symbol(), "SQM-B");
    ASSERT_TRUE(other.waitFor<messages::SnapshotNews>(1));
    EXPECT_TRUE(other.of<messages::Multibook>().empty());
}

// The held replay the reconnection tests use: a later session's replay (its orders, then the
// news that close it) waits after the user record until released; dropAllButNewest leaves only
// the newest connection open, as another workstation that stays while the terminal's link drops.
TEST(ServerSessionTest, AHeldReplayWaitsForItsReleaseAndTheNewestConnectionStays) {
    TradingServer server(options());
    server.start();
    Session first(server, "demo", "demo");
    first.connect("demo");
    ASSERT_TRUE(first.waitFor<messages::SnapshotNews>(1));
    server.holdReplays();
    Session later(server, "demo", "demo");
    later.connect("demo");
    ASSERT_TRUE(later.waitFor<messages::User>(1));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.heldReplays() == 1; }));
    EXPECT_TRUE(later.of<messages::SnapshotNews>().empty());
    server.dropAllButNewest();
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 1; }));
    server.releaseReplays();
    ASSERT_TRUE(later.waitFor<messages::SnapshotNews>(1));
    EXPECT_EQ(server.heldReplays(), 0);
    EXPECT_EQ(first.of<messages::SnapshotNews>().size(), 1u);
}

// A later session (a reconnection) is sent the very news an earlier one saw: the opening items
// keep their times, and the feed's items sent meanwhile come with theirs.
TEST(ServerSessionTest, ALaterSessionGetsTheSameNewsWithTheirTimes) {
    auto o = options();
    o.newsIntervalMs = 20;
    TradingServer server(o);
    server.start();
    Session first(server, "demo", "demo");
    first.connect("demo");
    ASSERT_TRUE(first.waitFor<messages::SnapshotNews>(1));
    ASSERT_TRUE(first.waitFor<messages::News>(2));

    Session later(server, "trader", "trader1");
    later.connect("trader");
    ASSERT_TRUE(later.waitFor<messages::SnapshotNews>(1));
    const auto opening = first.of<messages::SnapshotNews>()[0];
    const auto again = later.of<messages::SnapshotNews>()[0];
    ASSERT_GT(again.news_size(), opening.news_size());
    for (int n = 0; n < opening.news_size(); ++n)
        EXPECT_EQ(again.news(n).SerializeAsString(), opening.news(n).SerializeAsString()) << n;
    // Every feed item the first session had by then, as it was sent.
    std::vector<std::string> fed;
    for (int n = opening.news_size(); n < again.news_size(); ++n)
        fed.push_back(again.news(n).SerializeAsString());
    const auto live = first.of<messages::News>();
    ASSERT_GE(live.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n)
        EXPECT_NE(std::find(fed.begin(), fed.end(), live[n].SerializeAsString()), fed.end()) << n;
}
