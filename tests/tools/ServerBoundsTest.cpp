// What the local trading server keeps and takes is bounded: the frames it received are kept in a
// ring, a session that stops reading is dropped once its write queue is full (one that reads is
// waited for instead), and a session that sends faster than its token bucket allows has the
// excess dropped unread; each with a log line.

#include "ServerSession.h"
#include "RequestBounds.h"
#include "support/TempDir.h"

#include "marketdata.pb.h"
#include "module/protocolbuff/CodecTestSupport.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "notification.pb.h"
#include "sessions.pb.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using codectest::LogCapture;

ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = {{"ana", "secreto"}};
    o.cipherKey = kSessionKey;
    return o;
}

messages::Ping ping(const std::string& id) {
    messages::Ping p;
    p.set_id(id);
    return p;
}

// Every Ping the server kept, by id, in arrival order.
std::vector<std::string> keptPings(const TradingServer& server) {
    std::vector<std::string> out;
    for (const auto& p : server.receivedOf<messages::Ping>())
        out.push_back(p.id());
    return out;
}

// A session that completes the upgrade and then never reads a byte, with a small receive buffer
// so that what the server writes piles up in its queue soon.
class SilentSession {
public:
    explicit SilentSession(const TradingServer& server) : ws_(ioc_) {
        namespace net = boost::asio;
        namespace websocket = boost::beast::websocket;
        auto& socket = ws_.next_layer();
        socket.open(net::ip::tcp::v4());
        socket.set_option(net::socket_base::receive_buffer_size(4096));
        socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
        const auto header = UpgradeRequest::authorizationValue("ana", "secreto", kSessionKey).value();
        ws_.set_option(websocket::stream_base::decorator(
            [header](websocket::request_type& req) { req.set(boost::beast::http::field::authorization, header); }));
        ws_.handshake("127.0.0.1", "/websocket/");
        ws_.binary(true);
    }
    // Sends without reading anything.
    void send(const google::protobuf::Message& m) {
        const auto bytes = MessageUtilHV::serializeMessageByteBuffer(m);
        ws_.write(boost::asio::buffer(*bytes));
    }

private:
    boost::asio::io_context ioc_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

}  // namespace

TEST(ServerBoundsTest, TheReceivedFramesAreKeptInABoundedRing) {
    {
        auto o = options();
        o.keptFrames = 50;
        TradingServer server(o);
        server.start();
        ServerSession s(server, "ana", "secreto");
        for (int i = 0; i < 300; ++i)
            s.send(ping(std::to_string(i)));
        ASSERT_TRUE(TradingServer::waitUntil([&] {
            const auto kept = keptPings(server);
            return !kept.empty() && kept.back() == "299";
        }));
        // The last 50, in order.
        const auto kept = keptPings(server);
        ASSERT_EQ(kept.size(), 50u);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(kept[static_cast<std::size_t>(i)], std::to_string(250 + i));
    }
    {
        auto o = options();
        o.keptBytes = 1u << 20;
        TradingServer server(o);
        server.start();
        ServerSession s(server, "ana", "secreto");
        for (int i = 0; i < 20; ++i)
            s.send(ping(std::to_string(i) + ":" + std::string(300'000, 'x')));
        ASSERT_TRUE(TradingServer::waitUntil([&] {
            const auto kept = keptPings(server);
            return !kept.empty() && kept.back().rfind("19:", 0) == 0;
        }));
        EXPECT_LE(server.keptBytes(), o.keptBytes);
        EXPECT_EQ(server.received().size(), 3u);  // three of 300 KB fit in 1 MB
    }
    {
        // The demo server keeps none.
        std::string error;
        auto o = ServerOptions::parse({"--port", "0"}, error).value();
        o.users = options().users;
        o.cipherKey = kSessionKey;
        TradingServer server(o);
        server.start();
        ServerSession s(server, "ana", "secreto");
        s.send(ping("uno"));
        s.connect("ana");
        ASSERT_TRUE(s.waitFor<messages::Connect>(1));  // read, answered, and not kept
        EXPECT_TRUE(server.received().empty());
        EXPECT_EQ(server.keptBytes(), 0u);
    }
}

// Driven by volume: the flood writes large frames at a pace a reading session keeps up with, so
// only the silent one lets its queue fill.
TEST(ServerBoundsTest, ASessionThatStopsReadingIsDroppedOnceItsQueueIsFull) {
    LogCapture log({"cl.nq.tools.TradingServer"});
    {
        auto o = options();
        o.maxQueuedFrames = 256;      // over a second of the flood: a reading session never lags that far
        o.permessageDeflate = false;  // the io thread keeps the flood's pace
        TradingServer server(o);
        server.start();
        ServerSession reading(server, "ana", "secreto");
        SilentSession silent(server);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 2; }));

        messages::IncrementalBook book;
        book.set_id("SQM-BBCST2CS");
        for (int i = 0; i < 4000; ++i)
            book.add_asks()->set_price(100 + i);
        server.flood(book, 200, 1'000'000);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server.slowReadersDropped() == 1; }, 60s));
        server.stopFlood();
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 1; }));
        // The reading session is still served.
        const auto before = reading.of<messages::IncrementalBook>().size();
        EXPECT_GT(before, 0u);
        server.sendMessage(book);
        EXPECT_TRUE(reading.waitFor<messages::IncrementalBook>(before + 1));
        EXPECT_EQ(server.slowReadersDropped(), 1u);
        server.stop();
    }
    EXPECT_EQ(log.count(spdlog::level::warn, "no lee"), 1u);
}

messages::Subscribe subscription(const MarketCatalog::Instrument& i) {
    messages::Subscribe sub;
    sub.set_symbol(i.symbol);
    sub.set_securityexchange(i.source);
    sub.set_settltype(i.settlType);
    sub.set_securitytype(i.securityType);
    sub.set_id(TopicGenerator::getTopicMKD(sub));
    return sub;
}

// A session that stopped reading with a long queue beside one that reads: the market steps for
// the reader as if the other were not there (one book a step), and the silent one is cut once
// its queue is full, with one log line.
TEST(ServerBoundsTest, ASlowReaderNeverHoldsTheMarketBackForTheOthers) {
    LogCapture log({"cl.nq.tools.TradingServer"});
    {
        auto o = options();
        o.permessageDeflate = false;
        o.paceAboveFrames = 500;  // above what the steps below queue for the reader
        o.maxQueuedFrames = 2'000;
        TradingServer server(o);
        server.start();
        const auto sub = subscription(server.catalog().instruments().front());
        ServerSession reading(server, "ana", "secreto");
        reading.connect("ana");
        reading.send(sub);
        SilentSession silent(server);
        silent.send(sub);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server.receivedOf<messages::Subscribe>().size() == 2; }));
        ASSERT_TRUE(reading.waitFor<messages::Snapshot>(1));
        // Far more than the silent session's socket holds: the rest waits in its queue.
        constexpr int kFill = 1'000;
        messages::Notification n;
        n.set_title(std::string(16'000, 'x'));
        for (int i = 0; i < kFill; ++i)
            server.sendMessage(n);
        ASSERT_TRUE(reading.waitFor<messages::Notification>(kFill));

        // One book a step for the reader, each batch read before the next (a market at its pace).
        constexpr int kSteps = 50;
        const auto stepsReach = [&] {
            reading.clear();
            server.advanceMarket(kSteps);
            return TradingServer::waitUntil(
                [&] { return reading.of<messages::IncrementalBook>().size() == static_cast<std::size_t>(kSteps); });
        };
        EXPECT_TRUE(stepsReach());
        EXPECT_EQ(server.slowReadersDropped(), 0u);

        // The market goes on: the silent session's queue fills and it is cut.
        for (int k = 0; k < 20 && server.slowReadersDropped() == 0; ++k)
            ASSERT_TRUE(stepsReach()) << k;
        EXPECT_EQ(server.slowReadersDropped(), 1u);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 1; }));
        EXPECT_TRUE(stepsReach());
        server.stop();
    }
    EXPECT_EQ(log.count(spdlog::level::warn, "no lee"), 1u);
    EXPECT_EQ(log.count(spdlog::level::warn, "pasos en espera"), 0u);
}

// A market of 300 shares stepping every millisecond makes far more frames than the server can
// deflate and write: the session reads all the while, and it is the server that lags. Without
// the market waiting, its queue fills and the reading session is cut as if it did not read.
TEST(ServerBoundsTest, TheMarketWaitsForTheServersOwnWritingInsteadOfCuttingASessionThatReads) {
    TempDir dir;
    {
        std::ofstream list(dir.path() / "instruments.txt");
        for (int i = 0; i < 300; ++i)
            list << "S" << i << ";BCS;T2;CS;" << 100 + i << "\n";
    }
    struct Case {
        std::size_t paceAboveFrames;
        bool cut;
    };
    for (const Case c : {Case{0, true}, Case{1'000, false}}) {
        SCOPED_TRACE(c.paceAboveFrames);
        LogCapture log({"cl.nq.tools.TradingServer"});
        std::string error;
        auto o = ServerOptions::parse({"--port", "0", "--instruments", (dir.path() / "instruments.txt").string(),
                                       "--updates-ms", "1", "--news-ms", "0", "--no-trade-general"},
                                      error);
        ASSERT_TRUE(o) << error;
        o->users = {{"ana", "secreto"}};
        o->cipherKey = kSessionKey;
        // A queue some twenty market steps deep (a step of 300 shares is under 1,000 frames): a
        // reader the scheduler leaves out for a few steps on a loaded machine fills its socket,
        // and the server rightly takes it for a slow one then; three queues written are within
        // what a sanitizer build on such a machine does.
        o->maxQueuedFrames = 20'000;
        o->paceAboveFrames = c.paceAboveFrames;
        TradingServer server(*o);
        server.start();
        ServerSession s(server, "ana", "secreto");
        s.connect("ana");
        for (int i = 0; i < 300; ++i) {
            messages::Subscribe sub;
            sub.set_symbol("S" + std::to_string(i));
            sub.set_securityexchange(messages::BCS);
            sub.set_settltype(messages::T2);
            sub.set_securitytype(messages::CS);
            sub.set_id(TopicGenerator::getTopicMKD(sub));
            s.send(sub);
        }
        if (c.cut) {
            EXPECT_TRUE(TradingServer::waitUntil([&] { return server.slowReadersDropped() == 1; }, 60s));
        } else {
            // Three queues' worth of frames go out with the session kept and the market waiting.
            ASSERT_TRUE(TradingServer::waitUntil([&] { return server.framesSent() >= 3 * o->maxQueuedFrames; }, 120s));
            EXPECT_EQ(server.slowReadersDropped(), 0u);
            EXPECT_EQ(server.openConnections(), 1);
        }
        server.stop();
        EXPECT_EQ(log.count(spdlog::level::warn, "no lee"), c.cut ? 1u : 0u);
        EXPECT_EQ(log.count(spdlog::level::warn, "pasos en espera") > 0, !c.cut);
    }
}

TEST(ServerBoundsTest, AFloodBeyondTheRateLimitIsDroppedUnread) {
    LogCapture log({"cl.nq.tools.TradingServer"});
    {
        auto o = options();
        o.inboundBurst = 100;
        o.inboundPerSecond = 50;
        TradingServer server(o);
        server.start();
        ServerSession s(server, "ana", "secreto");
        constexpr int kFlood = 2000;
        for (int i = 0; i < kFlood; ++i)
            s.send(ping(std::to_string(i)));
        ASSERT_TRUE(TradingServer::waitUntil(
            [&] { return keptPings(server).size() + server.rateLimitedFrames() == static_cast<std::size_t>(kFlood); }));
        // The burst and what the bucket refilled meanwhile went through, in order; the rest did not.
        const auto kept = keptPings(server);
        EXPECT_GE(kept.size(), 100u);
        EXPECT_LT(kept.size(), static_cast<std::size_t>(kFlood) / 2);
        for (std::size_t i = 0; i < 100; ++i)
            EXPECT_EQ(kept[i], std::to_string(i));
        // A token the bucket refilled mid-flood lets one frame through and starts a new flood;
        // on a loaded machine the flood is read in several spells.
        EXPECT_GE(log.count(spdlog::level::warn, "se descartan"), 1u);

        // Once it slows down, the session is served again and the flood is summed up.
        ASSERT_TRUE(TradingServer::waitUntil([&] {
            s.send(ping("después"));
            return TradingServer::waitUntil([&] { return keptPings(server).back() == "después"; }, 100ms);
        }));
        server.stop();
    }
    // Every flood that began was summed up when it ended.
    EXPECT_EQ(log.count(spdlog::level::warn, "descartados por exceso"), log.count(spdlog::level::warn, "se descartan"));
}

// A flood that goes on while the bucket refills: each refilled token lets a frame through, and
// the flood is still one, with one line as it begins and one as it ends.
TEST(ServerBoundsTest, ASustainedFloodIsLoggedOncePerBurst) {
    LogCapture log({"cl.nq.tools.TradingServer"});
    {
        auto o = options();
        o.inboundBurst = 20;
        o.inboundPerSecond = 50;
        TradingServer server(o);
        server.start();
        ServerSession s(server, "ana", "secreto");
        std::size_t sent = 0;
        // Until a good number of refilled tokens went through mid-flood, each one followed by drops.
        while (keptPings(server).size() < 30) {
            for (int i = 0; i < 20; ++i)
                s.send(ping(std::to_string(sent++)));
            ASSERT_TRUE(TradingServer::waitUntil(
                [&] { return keptPings(server).size() + server.rateLimitedFrames() == sent; }));
        }
        EXPECT_GT(server.rateLimitedFrames(), 0u);
        server.stop();
    }
    EXPECT_EQ(log.count(spdlog::level::warn, "se descartan"), 1u);
    EXPECT_EQ(log.count(spdlog::level::warn, "descartados por exceso"), 1u);
}

namespace {

std::vector<std::string> topicsOf(const messages::Portfolio& p) {
    std::vector<std::string> out;
    for (const auto& a : p.asset())
        out.push_back(TopicGenerator::getTopicMKD(a.statistic()));
    return out;
}

}  // namespace

// A second session of the user floods its watch-list edits, an asset of "Principal" removed and
// added by turns: beyond their rate the edits are refused with one notice a flood, and the
// first session is sent what the edits taken leave, folded: it ends with the server's lists,
// having been sent a bounded number of frames.
TEST(ServerBoundsTest, AnotherSessionsFloodOfListEditsReachesASessionAsTheListsItLeaves) {
    using namespace messages;
    TradingServer server(options());
    server.start();
    ServerSession first(server, "ana", "secreto");
    first.connect("ana");
    PortfolioRequest ask;
    ask.set_statusportfolio(SNAPSHOT_PORTFOLIO);
    first.send(ask);
    ASSERT_TRUE(first.waitFor<PortfolioResponse>(1));
    const auto snapshot = first.of<PortfolioResponse>().front();
    ASSERT_EQ(snapshot.statusportfolio(), SNAPSHOT_PORTFOLIO);
    ASSERT_GT(snapshot.postfolio_size(), 0);
    ASSERT_EQ(snapshot.postfolio(0).nameportfolio(), "Principal");
    ASSERT_GT(snapshot.postfolio(0).asset_size(), 1);
    std::vector<std::string> seen = topicsOf(snapshot.postfolio(0));
    const Statistic key = snapshot.postfolio(0).asset(0).statistic();
    first.clear();

    ServerSession second(server, "ana", "secreto");
    second.connect("ana");
    constexpr int kEdits = 20000;
    for (int i = 0; i < kEdits; ++i) {
        PortfolioRequest edit;
        edit.set_statusportfolio(i % 2 == 0 ? REMOVE_ASSET : ADD_ASSET);
        edit.set_nameportfolio("Principal");
        edit.mutable_asset()->set_symbol(key.symbol());
        *edit.mutable_asset()->mutable_statistic() = key;
        second.send(edit);
    }
    ASSERT_TRUE(TradingServer::waitUntil(
        [&] {
            return server.listEditsTaken() + server.listEditsRefused() + server.rateLimitedFrames() >=
                   static_cast<std::uint64_t>(kEdits);
        },
        60s));
    EXPECT_GT(server.listEditsRefused(), 0u);

    // The first session's lists, as what it was sent leaves them, are the server's.
    const auto principalNow = [&] {
        for (const auto& p : server.portfolios("ana"))
            if (p.nameportfolio() == "Principal")
                return topicsOf(p);
        return std::vector<std::string>{};
    };
    const auto shownByFirst = [&] {
        auto topics = seen;
        for (const auto& r : first.of<PortfolioResponse>()) {
            const auto topic = TopicGenerator::getTopicMKD(r.asset().statistic());
            std::erase(topics, topic);
            if (r.statusportfolio() == ADD_ASSET)
                topics.push_back(topic);
        }
        return topics;
    };
    ASSERT_TRUE(TradingServer::waitUntil([&] { return shownByFirst() == principalNow(); }, 10s));
    const auto frames = first.of<PortfolioResponse>().size();
    EXPECT_LE(static_cast<double>(frames), RequestBounds::kListEdits) << "one frame an edit taken, at most";
    EXPECT_LT(frames, server.listEditsTaken()) << "folded, not one answer an edit";
    for (const auto& r : first.of<PortfolioResponse>())
        EXPECT_TRUE(r.statusportfolio() == ADD_ASSET || r.statusportfolio() == REMOVE_ASSET);
    // The flooding session is told why, once a flood, and keeps its session.
    std::size_t told = 0;
    for (const auto& n : second.of<Notification>())
        told += n.title() == "Portafolios";
    EXPECT_GE(told, 1u);
    EXPECT_LT(told, 20u);
    EXPECT_EQ(second.closeCode(), 0);
    server.stop();
}

// "Pánico" over thousands of working orders, a cancel a frame, from a session that reads nothing
// meanwhile: the server queues a report an order changed, and what the reports change of the
// account views, books and baskets once a spell, so a queue with room for two frames an order
// keeps the session to the end; and every cancel that finds a working order is taken, however
// far beyond the session's rate of frames.
TEST(ServerBoundsTest, APanicOverThousandsOfOrdersIsAnsweredWithoutCuttingTheSessionThatSentIt) {
    using namespace messages;
    constexpr int kOrders = 3000;
    auto o = options();
    o.maxQueuedFrames = 2 * kOrders + 500;
    o.inboundBurst = kOrders + 200;
    o.inboundPerSecond = 50;
    TradingServer server(o);
    server.start();
    SilentSession s(server);
    for (int i = 0; i < kOrders; ++i) {
        NewOrderRequest r;
        auto& order = *r.mutable_order();
        order.set_id("P-" + std::to_string(i));
        order.set_clordid("CL-P-" + std::to_string(i));
        order.set_account("CTA101");
        order.set_symbol("FALABELLA");
        order.set_side(BUY);
        order.set_ordtype(LIMIT);
        order.set_orderqty(100);
        order.set_price(1);  // far below the market: it rests
        order.set_securityexchange(XSGO);
        order.set_settltype(T2);
        order.set_securitytype(CS);
        order.set_tif(DAY);
        order.set_broker(NQ);
        order.set_currency(CLP);
        order.set_operator_("ana");
        s.send(r);
    }
    const auto working = [&] {
        std::size_t n = 0;
        for (const auto& [id, order] : server.orders("ana"))
            n += order.ordstatus() == NEW;
        return n;
    };
    ASSERT_TRUE(TradingServer::waitUntil([&] { return working() == static_cast<std::size_t>(kOrders); }, 60s))
        << working();
    for (int i = 0; i < kOrders; ++i) {
        OrderCancelRequest cancel;
        cancel.set_id("P-" + std::to_string(i));
        s.send(cancel);
    }
    ASSERT_TRUE(TradingServer::waitUntil([&] { return working() == 0 || server.slowReadersDropped() > 0; }, 60s));
    EXPECT_EQ(working(), 0u);
    EXPECT_EQ(server.slowReadersDropped(), 0u);
    EXPECT_EQ(server.rateLimitedFrames(), 0u);
    EXPECT_EQ(server.openConnections(), 1);
    server.stop();
}
