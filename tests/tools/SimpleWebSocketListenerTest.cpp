// The server link against the local trading server: connecting, frames in and out, and every
// way the link drops and comes back.

#include "LinkFixture.h"

#include "support/LogSinks.h"

#include "marketdata.pb.h"
#include "notification.pb.h"
#include "sessions.pb.h"
#include "blotter/ws/WsEndpoint.h"
#include "blotter/ws/WsSession.h"
#include "module/protocolbuff/tcp/InboundLimits.h"
#include "module/protocolbuff/tcp/HeldRefill.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <sstream>

#include <set>
#include <tuple>

using namespace std::chrono_literals;

namespace {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    return TradingServer::waitUntil(condition, timeout);
}

messages::Statistic someStatistic(int i) {
    messages::Statistic s;
    s.set_symbol("SQM-B");
    s.set_last(1000.0 + i);
    return s;
}

// One of an instrument of its own: no later one replaces it before it is decoded.
messages::Statistic statisticOfItsOwn(int i) {
    messages::Statistic s = someStatistic(i);
    s.set_symbol("SQM-B" + std::to_string(i));
    return s;
}

messages::Trade someTrade() {
    messages::Trade t;
    t.set_symbol("SQM-B");
    t.set_idgenerico("T1");
    return t;
}

}  // namespace

using ListenerLinkTest = LinkFixture;

TEST_F(ListenerLinkTest, ConnectAnsweredAndEveryFrameNumberedInArrivalOrder) {
    const std::uint64_t base = SimpleWebSocketListener::lastArrival();
    connectListener();
    messages::Connect connect;
    connect.set_username("ana");
    ASSERT_TRUE(ListenerTestAccess::send(*listener, connect));

    // The server's Connect, one SecurityList per market-data source, the user's record, the
    // account views' data of its two accounts (positions, balance, patrimony in CLP and USD,
    // custody, simultaneous operations and loans) and the news snapshot.
    const std::size_t lists = server->catalog().securityLists().size() + 2 + 14;
    ASSERT_TRUE(waitFor([&] { return seen->decodedCount() == 1 + lists; }));
    ASSERT_EQ(server->receivedOf<messages::Connect>().size(), 1u);
    EXPECT_EQ(server->receivedOf<messages::Connect>()[0].username(), "ana");

    // A burst from the server: every frame reaches the client actor with a distinct number and
    // the numbers follow the order of sending, whatever order the parse pool delivered them in.
    // Trades: no later one replaces an earlier one, so every one is decoded.
    constexpr int kBurst = 200;
    server->flood(someTrade(), 0, kBurst);
    ASSERT_TRUE(waitFor([&] { return seen->decodedCount() == 1 + lists + kBurst; }, 60s))
        << seen->decodedCount() << " decoded, " << listener->framesRead() << " read, " << server->framesSent()
        << " sent";
    seen->with([&](const Seen& s) {
        std::set<std::uint64_t> seqs;
        for (const auto& d : s.decoded) {
            ASSERT_NE(d.message, nullptr);
            seqs.insert(d.seq);
        }
        EXPECT_EQ(seqs.size(), s.decoded.size());
        EXPECT_EQ(*seqs.begin(), base + 1);
        EXPECT_EQ(*seqs.rbegin(), base + s.decoded.size());
        // The server's Connect was the first frame it sent.
        for (const auto& d : s.decoded) {
            if (d.as<messages::Connect>()) {
                EXPECT_EQ(d.seq, base + 1);
            }
        }
    });
}

// The link's state is said once a connection: a server repeating its Connect or Disconnect has
// the first of each handed on, and what follows them still is; a new connection's Connect is
// handed on again.
TEST_F(ListenerLinkTest, RepeatedConnectsAndDisconnectsOfOneConnectionAreHandedOnOnce) {
    const std::uint64_t base = SimpleWebSocketListener::lastArrival();
    connectListener();
    messages::Connect connect;
    connect.set_username("ana");
    ASSERT_TRUE(ListenerTestAccess::send(*listener, connect));
    const auto count = [&](auto is) {
        return seen->with([&](const Seen& s) {
            return static_cast<std::size_t>(std::count_if(s.decoded.begin(), s.decoded.end(), is));
        });
    };
    const auto connects = [&] { return count([](const DecodedMessage& d) { return d.as<messages::Connect>(); }); };
    const auto disconnects = [&] {
        return count([](const DecodedMessage& d) { return d.as<messages::Disconnect>() != nullptr; });
    };
    const auto trades = [&] { return count([](const DecodedMessage& d) { return d.as<messages::Trade>(); }); };
    ASSERT_TRUE(waitFor([&] { return connects() == 1; }));

    server->flood(messages::Connect(), 0, 3000);
    server->flood(messages::Disconnect(), 0, 3000);
    server->flood(someTrade(), 0, 1);
    // The parse pool hands frames on in any order: every frame numbered up to the trade's is in.
    const auto inUpToTheTrade = [&] {
        return seen->with([&](const Seen& s) {
            const auto trade = std::find_if(s.decoded.begin(), s.decoded.end(),
                                            [](const DecodedMessage& d) { return d.as<messages::Trade>(); });
            return trade != s.decoded.end() && static_cast<std::uint64_t>(std::count_if(
                                                   s.decoded.begin(), s.decoded.end(), [&](const DecodedMessage& d) {
                                                       return d.seq <= trade->seq;
                                                   })) == trade->seq - base;
        });
    };
    ASSERT_TRUE(waitFor(inUpToTheTrade, 60s));
    EXPECT_EQ(trades(), 1u);
    EXPECT_EQ(connects(), 1u);
    EXPECT_EQ(disconnects(), 1u);

    server->closeAll(1000, "otra conexión");
    // The reconnection sends its own Connect.
    EXPECT_TRUE(waitFor([&] { return connects() == 2; }, 30s));
}

// A service going down and coming back on the connection kept is handed on each time it
// changes, marked as that service's state (the session's opening Connect is not), and a
// Connect or Disconnect that repeats a service's state is not; each service has its own.
TEST_F(ListenerLinkTest, AServicesChangesOfStateOnTheConnectionKeptAreHandedOnOncePerChange) {
    connectListener();
    messages::Connect connect;
    connect.set_username("ana");
    ASSERT_TRUE(ListenerTestAccess::send(*listener, connect));
    const auto linkStates = [&] {
        return seen->with([](const Seen& s) {
            std::vector<std::tuple<std::uint64_t, bool, int, bool>> out;  // seq, up, component, service
            for (const auto& d : s.decoded) {
                if (const auto* c = d.as<messages::Connect>())
                    out.emplace_back(d.seq, true, c->component(), d.serviceState);
                else if (const auto* x = d.as<messages::Disconnect>())
                    out.emplace_back(d.seq, false, x->component(), d.serviceState);
            }
            std::sort(out.begin(), out.end());
            return out;
        });
    };
    ASSERT_TRUE(waitFor([&] { return linkStates().size() == 1; }));
    // QUELM down, down again, DRASK down, QUELM up, up again, down; a trade to know all is in.
    const std::pair<bool, messages::Component> sent[] = {{false, messages::QUELM}, {false, messages::QUELM},
                                                         {false, messages::DRASK}, {true, messages::QUELM},
                                                         {true, messages::QUELM},  {false, messages::QUELM}};
    for (const auto& [up, component] : sent) {
        if (up) {
            messages::Connect m;
            m.set_component(component);
            server->sendMessage(m);
        } else {
            messages::Disconnect m;
            m.set_component(component);
            server->sendMessage(m);
        }
    }
    server->sendMessage(someTrade());
    ASSERT_TRUE(waitFor([&] {
        return seen->with([](const Seen& s) {
            return std::any_of(s.decoded.begin(), s.decoded.end(),
                               [](const DecodedMessage& d) { return d.as<messages::Trade>() != nullptr; });
        });
    }));
    ASSERT_TRUE(waitFor([&] { return linkStates().size() == 5; }));
    const auto got = linkStates();
    const std::vector<std::tuple<bool, int, bool>> expected = {{true, messages::HALVANE_SERVICES, false},
                                                               {false, messages::QUELM, true},
                                                               {false, messages::DRASK, true},
                                                               {true, messages::QUELM, true},
                                                               {false, messages::QUELM, true}};
    std::vector<std::tuple<bool, int, bool>> shown;
    for (const auto& [seq, up, component, service] : got)
        shown.emplace_back(up, component, service);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(listener->isConnected());
    EXPECT_EQ(seen->disconnectCount(), 0u) << "no drop is told";
}

TEST_F(ListenerLinkTest, BadFramesAreDroppedAndTheLinkGoesOn) {
    const std::uint64_t base = SimpleWebSocketListener::lastArrival();
    connectListener();
    server->sendMalformedFrame();
    server->sendEmptyFrame();
    server->sendUnknownTopicFrame();
    server->sendTextFrame("hola\r\n[ERROR] forjado");
    server->sendMessage(someStatistic(7));
    ASSERT_TRUE(waitFor([&] { return seen->decodedCount() == 1; }));
    // The four binary frames were read and numbered (the text frame is only logged); only the
    // good one became a message.
    EXPECT_EQ(listener->framesRead(), 4u);
    seen->with([base](const Seen& s) {
        ASSERT_NE(s.decoded[0].as<messages::Statistic>(), nullptr);
        EXPECT_EQ(s.decoded[0].as<messages::Statistic>()->last(), 1007.0);
        EXPECT_EQ(s.decoded[0].seq, base + 4);
    });
    EXPECT_TRUE(listener->isConnected());
    EXPECT_EQ(seen->disconnectCount(), 0u);
}

// Frames go on to the parse pool in bursts: every one read before the link closes is handed
// over, each with its arrival number.
TEST_F(ListenerLinkTest, EveryFrameReadBeforeACloseIsHandedOverWithItsNumber) {
    connectListener();
    const std::uint64_t read = listener->framesRead();
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i)
        server->sendMessage(statisticOfItsOwn(i));
    ASSERT_TRUE(waitFor([&] { return listener->framesRead() >= read + kFrames; }));
    server->closeAll(4001, "fin");
    const auto statistics = [&] {
        return seen->with([](const Seen& s) {
            std::vector<DecodedMessage> out;
            for (const auto& d : s.decoded)
                if (d.as<messages::Statistic>() != nullptr)
                    out.push_back(d);
            return out;
        });
    };
    ASSERT_TRUE(waitFor([&] { return statistics().size() == kFrames; }));
    auto got = statistics();
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)].as<messages::Statistic>()->last(), 1000.0 + i);
        if (i > 0) {
            EXPECT_GT(got[static_cast<std::size_t>(i)].seq, got[static_cast<std::size_t>(i) - 1].seq);
        }
    }
}

TEST_F(ListenerLinkTest, SendMessageReportsWhetherTheMessageWentOut) {
    listener = makeListener();
    messages::Connect connect;
    connect.set_username("ana");
    connect.set_password("s3cr3t");
    {
        // The dropped message is logged without its password.
        auto logger = LogConfig::get(SimpleWebSocketListener::kLoggerName);
        std::ostringstream out;
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        logsinks::add(logger, sink);
        EXPECT_FALSE(ListenerTestAccess::send(*listener, connect)) << "not connected yet";
        logsinks::remove(logger, sink);
        EXPECT_NE(out.str().find("Cannot send message: Connect"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("s3cr3t"), std::string::npos) << out.str();
    }

    listener->connect();
    messages::NotificationRequest noTopic;
    EXPECT_FALSE(ListenerTestAccess::send(*listener, noTopic)) << "a type without a topic is not sent";
    EXPECT_TRUE(listener->isConnected());

    messages::Subscribe sub;
    sub.set_symbol("COPEC");
    EXPECT_TRUE(ListenerTestAccess::send(*listener, sub));
    ASSERT_TRUE(waitFor([&] { return serverGot<messages::Subscribe>() == 1; }));
    const auto frames = server->received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes[0], '\x05') << "Subscribe goes out behind its topic id";

    listener->setReconnectDisabled(true);
    server->closeAll(1001, "bye");
    ASSERT_TRUE(waitFor([&] { return !listener->isConnected(); }));
    EXPECT_FALSE(ListenerTestAccess::send(*listener, sub)) << "after the link closed";
}

TEST_F(ListenerLinkTest, BadCredentialsAreRefusedWith401) {
    listener = makeListener("ana", "equivocada");
    try {
        listener->connect();
        FAIL() << "connected with a wrong password";
    } catch (const WsClient::ConnectError& e) {
        EXPECT_EQ(e.httpStatus(), 401);
        EXPECT_NE(std::string(e.what()).find("401"), std::string::npos);
    }
    EXPECT_FALSE(listener->isConnected());
    EXPECT_EQ(server->refusedUpgrades(), 1);
    EXPECT_EQ(server->acceptedUpgrades(), 0);
}

TEST_F(ListenerLinkTest, SubscribingTheDollarGetsSnapshotThenUpdates) {
    connectListener();
    messages::Subscribe sub;
    sub.set_symbol("USD/CLP");
    sub.set_securityexchange(messages::DATATEC_XBCL);
    sub.set_settltype(messages::T2);
    sub.set_securitytype(messages::CS);
    ASSERT_TRUE(ListenerTestAccess::send(*listener, sub));
    ASSERT_TRUE(waitFor([&] { return seen->decodedCount() == 4; }));
    seen->with([](const Seen& s) {
        std::vector<const DecodedMessage*> bySeq;
        for (const auto& d : s.decoded)
            bySeq.push_back(&d);
        std::sort(bySeq.begin(), bySeq.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
        ASSERT_NE(bySeq[0]->as<messages::Snapshot>(), nullptr);
        EXPECT_EQ(bySeq[0]->as<messages::Snapshot>()->symbol(), "USD/CLP");
        EXPECT_GT(bySeq[0]->as<messages::Snapshot>()->bids_size(), 0);
        // The terminal's pool passes a refill on undecoded, for its book to decode when read.
        ASSERT_NE(bySeq[1]->held, nullptr);
        const auto refill = bySeq[1]->held->decode();
        ASSERT_NE(refill, nullptr);
        EXPECT_EQ(refill->id(), bySeq[1]->held->id());
        EXPECT_NE(bySeq[2]->as<messages::Trade>(), nullptr);
        EXPECT_NE(bySeq[3]->as<messages::Statistic>(), nullptr);
    });

    // An instrument the server does not quote is rejected.
    sub.set_symbol("NOEXISTE");
    ASSERT_TRUE(ListenerTestAccess::send(*listener, sub));
    ASSERT_TRUE(waitFor([&] { return seen->decodedCount() == 5; }));
    seen->with([](const Seen& s) { EXPECT_NE(s.decoded.back().as<messages::Rejected>(), nullptr); });
}

TEST(WsEndpointTest, ParsesAddressesAndKnowsLoopback) {
    struct Case {
        const char* url;
        bool ok;
        bool secure;
        const char* host;
        const char* port;
        const char* target;
    };
    const Case cases[] = {
        {"ws://127.0.0.1:8094/websocket/", true, false, "127.0.0.1", "8094", "/websocket/"},
        {"wss://trading.halvane.invalid/hv3/", true, true, "trading.halvane.invalid", "443", "/hv3/"},
        {"ws://[::1]:9000", true, false, "::1", "9000", "/"},
        {"WS://localhost?x=1", true, false, "localhost", "80", "/?x=1"},
        {"http://127.0.0.1/", false, false, "", "", ""},
        {"ws://:80/", false, false, "", "", ""},
        {"ws://host:99999/", false, false, "", "", ""},
        {"ws://user@host/", false, false, "", "", ""},
        // Brackets hold an IPv6 literal and nothing else; no control character in a host.
        {"wss://[::ffff:10.0.0.1]:8443/", true, true, "::ffff:10.0.0.1", "8443", "/"},
        {"wss://[[x]:8443", false, false, "", "", ""},
        {"wss://[x]:8443", false, false, "", "", ""},
        {"wss://[10.0.0.1]/", false, false, "", "", ""},
        {"wss://[]:8443/", false, false, "", "", ""},
        {"ws://a]b:80/", false, false, "", "", ""},
        {"ws://local\x01host:80/", false, false, "", "", ""},
        {"ws://localhost\t/", false, false, "", "", ""},
        {"wss://[::1\n]/", false, false, "", "", ""},
        {"wss://[fe80::%1eth[]:9000#/a", false, false, "", "", ""},
        {"wss://host\x7F/", false, false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto e = WsEndpoint::parse(c.url);
        ASSERT_EQ(e.has_value(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(e->secure, c.secure);
        EXPECT_EQ(e->host, c.host);
        EXPECT_EQ(e->port, c.port);
        EXPECT_EQ(e->target, c.target);
    }
    // What is wrong is said: spaces and control characters anywhere (the target goes into the
    // request line), brackets around what is not IPv6.
    struct Refused {
        const char* url;
        const char* why;
    };
    const Refused refused[] = {
        {"ws://local host:80/", "a space at position 10"},
        {"ws://localhost:80/web socket/", "a space at position 21"},
        {" ws://localhost/", "a space at position 0"},
        {"ws://localhost/a\r\nX-Evil: 1", "a control character at position 16"},
        {"ws://localhost/?q=\x7f", "a control character at position 18"},
        {"wss://[10.0.0.1]/", "brackets around something other than an IPv6 address"},
        {"wss://[x]:8443", "brackets around something other than an IPv6 address"},
        {"wss://[::1", "an IPv6 address without its closing bracket"},
        {"wss://[::1]x/", "text after the IPv6 address"},
        {"ws://a]b:80/", "a bracket outside an IPv6 address"},
        {"http://127.0.0.1/", "not a ws:// or wss:// address"},
        {"ws://user@host/", "credentials in the address"},
        {"ws://:80/", "no host"},
        {"ws://host:8o/", "a port that is not a number"},
        {"ws://host:0/", "a port outside 1-65535"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.url);
        std::string why;
        EXPECT_FALSE(WsEndpoint::parse(r.url, &why).has_value());
        EXPECT_EQ(why, r.why);
    }
    EXPECT_TRUE(WsEndpoint::isLoopbackName("127.0.0.1"));
    EXPECT_TRUE(WsEndpoint::isLoopbackName("::1"));
    EXPECT_TRUE(WsEndpoint::isLoopbackName("LocalHost"));
    EXPECT_FALSE(WsEndpoint::isLoopbackName("10.0.0.1"));
    EXPECT_FALSE(WsEndpoint::isLoopbackName("qa.halvane.invalid"));
}

TEST(WsClientTest, PlainWsToANonLoopbackHostIsRefused) {
    // Declared before the client, which its io thread may still reach until the client stops.
    struct NoHandler : WsHandler {
        void onWebSocketConnect(std::shared_ptr<WsSession>) override {}
        void onWebSocketBinary(std::string&&) override {}
        void onWebSocketText(std::string&&) override {}
        void onWebSocketError(const std::string&) override {}
        void onWebSocketClose(int, const std::string&) override {}
    } handler;
    WsClient client;
    UpgradeRequest request;
    request.setHeader("Authorization", "Basic eA==");
    for (const char* url : {"ws://qa.halvane.invalid:8095/websocket/", "ws://10.1.2.3:8094/"}) {
        SCOPED_TRACE(url);
        try {
            client.connect(url, request, &handler, 500ms);
            FAIL() << "connected in clear to a remote host";
        } catch (const WsClient::ConnectError& e) {
            EXPECT_NE(std::string(e.what()).find("non-loopback"), std::string::npos) << e.what();
        }
    }
}

// The link takes a frame as large as the largest message the server has reason to send, and no
// larger (it took 100 MB once): one above closes the link with 1009 and a log line, and the
// listener connects again as after any close the server did not mean.
TEST_F(ListenerLinkTest, AFrameAboveTheLargestMessageClosesTheLinkAndItComesBack) {
    auto logger = LogConfig::get(LogConfig::kWebSocketClientLogger);
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    logsinks::add(logger, sink);
    // The link logs from its own threads into `out`: it stops before the sink goes.
    struct Unhook {
        std::unique_ptr<SimpleWebSocketListener>& link;
        std::shared_ptr<spdlog::logger> logger;
        std::shared_ptr<spdlog::sinks::sink> sink;
        ~Unhook() {
            link.reset();
            logsinks::remove(logger, sink);
        }
    } unhook{listener, logger, sink};
    connectListener();
    ASSERT_EQ(server->acceptedUpgrades(), 1);
    const std::uint64_t read = listener->framesRead();
    server->sendOversizedFrame(InboundLimits::kMaxBinaryMessage);  // at the bound: read
    ASSERT_TRUE(waitFor([&] { return listener->framesRead() == read + 1; }, 30s));
    EXPECT_TRUE(listener->isConnected());
    EXPECT_EQ(out.str().find("Message too big"), std::string::npos) << out.str();

    server->sendOversizedFrame(InboundLimits::kMaxBinaryMessage + 1);
    ASSERT_TRUE(waitFor([&] { return server->acceptedUpgrades() == 2 && listener->isConnected(); }, 30s));
    logger->flush();
    EXPECT_NE(out.str().find("WebSocket protocol fault from the server: Message too big"), std::string::npos)
        << out.str();
}
