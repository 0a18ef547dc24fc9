// The WebSocket client on its own against the local trading server.

#include "LinkFixture.h"

#include "marketdata.pb.h"
#include "sessions.pb.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "blotter/ws/WsSession.h"

using namespace std::chrono_literals;

namespace {

struct RecordingHandler : WsHandler {
    std::mutex mutex;
    std::vector<std::string> binaries;
    std::vector<std::string> texts;
    std::vector<std::pair<int, std::string>> closes;
    int opens = 0;

    void onWebSocketConnect(std::shared_ptr<WsSession>) override {
        std::lock_guard lock(mutex);
        ++opens;
    }
    void onWebSocketBinary(std::string&& payload) override {
        std::lock_guard lock(mutex);
        binaries.push_back(std::move(payload));
    }
    void onWebSocketText(std::string&& text) override {
        std::lock_guard lock(mutex);
        texts.push_back(std::move(text));
    }
    void onWebSocketError(const std::string&) override {}
    void onWebSocketClose(int code, const std::string& reason) override {
        std::lock_guard lock(mutex);
        closes.emplace_back(code, reason);
    }
    std::size_t closeCount() {
        std::lock_guard lock(mutex);
        return closes.size();
    }
};

UpgradeRequest goodRequest() {
    UpgradeRequest r;
    r.setHeader("Authorization", UpgradeRequest::authorizationValue("ana", "secreto", kTestKey).value());
    return r;
}

}  // namespace

using WsClientLinkTest = LinkFixture;

TEST_F(WsClientLinkTest, CloseCodesReachTheHandler) {
    struct Case {
        const char* name;
        std::function<void(TradingServer&)> fault;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {"normal", [](TradingServer& s) { s.closeAll(1000, "adios"); }, 1000, "adios"},
        {"going away", [](TradingServer& s) { s.closeAll(1001, ""); }, 1001, ""},
        {"application", [](TradingServer& s) { s.closeAll(4001, "x"); }, 4001, "x"},
        {"dropped", [](TradingServer& s) { s.dropAll(); }, 1006, nullptr},
    };
    WsClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHandler handler;
        auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
        ASSERT_TRUE(session->isOpen());
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
        c.fault(*server);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        EXPECT_EQ(handler.closes[0].first, c.code);
        if (c.reason) {
            EXPECT_EQ(handler.closes[0].second, c.reason);
        }
        EXPECT_FALSE(session->isOpen());
        EXPECT_FALSE(session->sendBinary("x"));
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
    }
}

TEST_F(WsClientLinkTest, MessageAboveTheLimitClosesWith1009) {
    WsClient client;
    WsClient::Policy policy;
    policy.maxBinaryMessageSize = policy.maxTextMessageSize = 4096;
    client.setPolicy(policy);
    RecordingHandler handler;
    auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
    server->sendOversizedFrame(4096);  // at the limit: read
    server->sendOversizedFrame(4097);  // above it
    ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
    EXPECT_EQ(handler.closes[0].first, 1009);
    ASSERT_EQ(handler.binaries.size(), 1u);
    EXPECT_EQ(handler.binaries[0].size(), 4096u);
}

TEST_F(WsClientLinkTest, QueuedSendsArriveWholeAndInOrder) {
    for (bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflate" : "plain");
        server->clearReceived();
        WsClient client;
        RecordingHandler handler;
        auto request = goodRequest();
        request.permessageDeflate = deflate;
        auto session = client.connect(server->url(), request, &handler, 2000ms);
        // Many writers at once: Beast allows one write in flight, the queue keeps the rest.
        constexpr int kThreads = 4, kEach = 200;
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    messages::Ping ping;
                    ping.set_id(std::to_string(t) + ":" + std::to_string(i) + std::string(i % 50, 'p'));
                    session->sendBinary(*MessageUtilHV::serializeMessageByteBuffer(ping));
                }
            });
        }
        for (auto& w : writers)
            w.join();
        ASSERT_TRUE(
            TradingServer::waitUntil([&] { return server->receivedOf<messages::Ping>().size() == kThreads * kEach; }));
        std::vector<int> next(kThreads, 0);
        for (const auto& ping : server->receivedOf<messages::Ping>()) {
            const int t = std::stoi(ping.id().substr(0, ping.id().find(':')));
            const int i = std::stoi(ping.id().substr(ping.id().find(':') + 1));
            EXPECT_EQ(i, next[t]++) << "writer " << t;
        }
        session->close(1000, "");
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        EXPECT_EQ(handler.closes[0].first, 1000);
    }
}

// The client reads the server's frames itself: small and large messages, compressed or not,
// arrive whole and in order, a text among them, and the server's close ends the session.
TEST_F(WsClientLinkTest, ServerMessagesArriveWholeAndInOrder) {
    for (bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflate" : "plain");
        WsClient client;
        RecordingHandler handler;
        auto request = goodRequest();
        request.permessageDeflate = deflate;
        auto session = client.connect(server->url(), request, &handler, 2000ms);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
        std::vector<std::string> sent;
        for (std::size_t size : {1u, 125u, 126u, 300u, 65'535u, 65'536u, 70'000u, 300'000u}) {
            std::string frame(size, '\0');
            for (std::size_t i = 0; i < size; ++i)
                frame[i] = static_cast<char>((i * 31 + size) % 251);
            sent.push_back(frame);
        }
        for (int i = 0; i < 2000; ++i)
            sent.push_back("m" + std::to_string(i));
        for (const auto& f : sent)
            server->sendFrame(f);
        server->sendTextFrame("texto");
        ASSERT_TRUE(TradingServer::waitUntil([&] {
            std::lock_guard lock(handler.mutex);
            return handler.texts.size() == 1;
        }));
        {
            std::lock_guard lock(handler.mutex);
            ASSERT_EQ(handler.binaries.size(), sent.size());
            for (std::size_t i = 0; i < sent.size(); ++i)
                ASSERT_EQ(handler.binaries[i], sent[i]) << i;
            EXPECT_EQ(handler.texts[0], "texto");
        }
        server->closeAll(4002, "chao");
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        EXPECT_EQ(handler.closes[0], (std::pair<int, std::string>{4002, "chao"}));
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
    }
}

TEST_F(WsClientLinkTest, WssToAPeerWithoutTlsFailsCleanly) {
    WsClient client;
    RecordingHandler handler;
    const std::string url = "wss://127.0.0.1:" + std::to_string(server->port()) + "/websocket/";
    try {
        client.connect(url, goodRequest(), &handler, 2000ms);
        FAIL() << "a TLS link opened to a plain server";
    } catch (const WsClient::ConnectError& e) {
        EXPECT_NE(std::string(e.what()).find("TLS"), std::string::npos) << e.what();
    }
    EXPECT_EQ(handler.opens, 0);
}

TEST_F(WsClientLinkTest, ASilentLinkClosesWith1001AfterTheIdleTimeout) {
    WsClient client;
    WsClient::Policy policy;
    policy.idleTimeout = 150ms;
    client.setPolicy(policy);
    RecordingHandler handler;
    auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
    ASSERT_TRUE(session->isOpen());
    ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
    EXPECT_EQ(handler.closes[0].first, 1001);
    EXPECT_EQ(handler.closes[0].second, "Connection Idle Timeout");
    EXPECT_FALSE(session->isOpen());
}

// Both ends drop the link while their queues are full and a write is out: the frame being
// written outlives the connection, and the server goes on serving the next one.
TEST_F(WsClientLinkTest, LinksDroppedWithWritesInFlightLeaveBothEndsWorking) {
    messages::IncrementalBook book;
    book.set_id("SQM-BBCST2CS");
    for (int i = 0; i < 50; ++i)
        book.add_asks()->set_price(100 + i);
    WsClient client;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RecordingHandler handler;
        auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
        server->flood(book, 0, 5000);
        messages::Ping ping;
        ping.set_id(std::string(2000, 'p'));
        const auto frame = *MessageUtilHV::serializeMessageByteBuffer(ping);
        for (int i = 0; i < 500; ++i)
            session->sendBinary(frame);
        if (round % 2 == 0)
            server->dropAll();
        else
            session->abort();
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
        server->stopFlood();
    }
    RecordingHandler last;
    auto session = client.connect(server->url(), goodRequest(), &last, 2000ms);
    EXPECT_TRUE(session->isOpen());
}
