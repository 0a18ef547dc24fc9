// The WebSocket client on its own against the local trading server.

#include "LinkFixture.h"

#include "marketdata.pb.h"
#include "sessions.pb.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "blotter/ws/WsSession.h"
#include "support/WsFrames.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

using namespace std::chrono_literals;

namespace {

// The client's io thread calls its handler until the client is stopped: a test declares its
// handlers before the client, so the client (stopped as it goes) is destroyed first.
struct RecordingHandler : WsHandler {
    // Callbacks arrive on the client's io thread while the test reads from its own, so the lists
    // and the counter are written under this mutex. A test that has seen closeCount() reach 1 may
    // read closes[0] directly: that entry was stored before the lock it has just taken was
    // released.
    std::mutex mutex;
    std::vector<std::string> binaries;
    std::vector<std::string> texts;
    std::vector<std::pair<int, std::string>> closes;
    // Stays 0 when a connection is refused; the TLS failure tests rely on that.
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
    // Errors are not recorded: the tests judge a failure by its close code or by the exception
    // connect() throws.
    void onWebSocketError(const std::string&) override {}
    void onWebSocketClose(int code, const std::string& reason) override {
        std::lock_guard lock(mutex);
        closes.emplace_back(code, reason);
    }
    // Takes the mutex itself, so waitUntil can poll it. Calling it with the mutex already held
    // would deadlock, since std::mutex is not recursive.
    std::size_t closeCount() {
        std::lock_guard lock(mutex);
        return closes.size();
    }
};

// Builds a new request on each call, so a test can change permessageDeflate on its copy without
// touching another's.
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
        // Null means the reason is not checked: a dropped link brings no close frame to take one
        // from, and 1006 is the code WebSocket reserves for exactly that.
        const char* reason;
    };
    const Case cases[] = {
        {"normal", [](TradingServer& s) { s.closeAll(1000, "adios"); }, 1000, "adios"},
        {"going away", [](TradingServer& s) { s.closeAll(1001, ""); }, 1001, ""},
        {"application", [](TradingServer& s) { s.closeAll(4001, "x"); }, 4001, "x"},
        {"dropped", [](TradingServer& s) { s.dropAll(); }, 1006, nullptr},
    };
    // One client serves all the cases, but each case has its own handler, so a close count of 1
    // always speaks of the current link.
    RecordingHandler handlers[std::size(cases)];
    WsClient client;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        RecordingHandler& handler = handlers[i];
        auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
        ASSERT_TRUE(session->isOpen());
        // connect() returning says only that the client's end is up. The server must count the
        // connection too before the fault, or closeAll() and dropAll() could find nothing to end.
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
        c.fault(*server);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        EXPECT_EQ(handler.closes[0].first, c.code);
        if (c.reason) {
            EXPECT_EQ(handler.closes[0].second, c.reason);
        }
        // By the time the handler hears of the close, the session already counts as closed, and a
        // send reports false instead of being queued for a link that is gone.
        EXPECT_FALSE(session->isOpen());
        EXPECT_FALSE(session->sendBinary("x"));
        // The next case waits for a count of 1, which must mean its own connection and not this
        // one still being taken down.
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
    }
}

TEST_F(WsClientLinkTest, MessageAboveTheLimitClosesWith1009) {
    RecordingHandler handler;
    WsClient client;
    WsClient::Policy policy;
    // Both limits are lowered together, and before connect(), so the link is opened under them.
    policy.maxBinaryMessageSize = policy.maxTextMessageSize = 4096;
    client.setPolicy(policy);
    auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
    server->sendOversizedFrame(4096);  // at the limit: read
    server->sendOversizedFrame(4097);  // above it
    ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
    EXPECT_EQ(handler.closes[0].first, 1009);
    // Exactly one message shows both sides of the limit: 4096 bytes is still delivered, and
    // nothing of the 4097-byte message reaches the handler. It was stored before the close, so it
    // can be read here without the lock.
    ASSERT_EQ(handler.binaries.size(), 1u);
    EXPECT_EQ(handler.binaries[0].size(), 4096u);
}

TEST_F(WsClientLinkTest, QueuedSendsArriveWholeAndInOrder) {
    for (bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflate" : "plain");
        // Both rounds use the same server; pings left from the first would be counted in the
        // second.
        server->clearReceived();
        RecordingHandler handler;
        WsClient client;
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
                    // The id carries writer, sequence number and 0 to 49 characters of padding
                    // that vary the frame size: writer 2 at i = 53 sends "2:53ppp", as 53 % 50 is
                    // 3.
                    ping.set_id(std::to_string(t) + ":" + std::to_string(i) + std::string(i % 50, 'p'));
                    session->sendBinary(*MessageUtilHV::serializeMessageByteBuffer(ping));
                }
            });
        }
        for (auto& w : writers)
            w.join();
        ASSERT_TRUE(
            TradingServer::waitUntil([&] { return server->receivedOf<messages::Ping>().size() == kThreads * kEach; }));
        // next[t] is the sequence number expected from writer t. The writers may interleave
        // freely; only the order within each one is fixed.
        std::vector<int> next(kThreads, 0);
        for (const auto& ping : server->receivedOf<messages::Ping>()) {
            const int t = std::stoi(ping.id().substr(0, ping.id().find(':')));
            // stoi stops at the first character that is not a digit, so the padding does no harm:
            // "53ppp" reads as 53.
            const int i = std::stoi(ping.id().substr(ping.id().find(':') + 1));
            EXPECT_EQ(i, next[t]++) << "writer " << t;
        }
        // The client closes only after the server has every ping, so the close cannot cut off
        // queued sends.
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
        RecordingHandler handler;
        WsClient client;
        auto request = goodRequest();
        request.permessageDeflate = deflate;
        auto session = client.connect(server->url(), request, &handler, 2000ms);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
        std::vector<std::string> sent;
        // The sizes sit on the edges of WebSocket's length encodings: up to 125 fits the header's
        // 7 bits, 126 to 65,535 takes a 16-bit field and 65,536 upwards a 64-bit one.
        for (std::size_t size : {1u, 125u, 126u, 300u, 65'535u, 65'536u, 70'000u, 300'000u}) {
            std::string frame(size, '\0');
            // The bytes run through 251 values before repeating, and the size shifts the start, so
            // lost, repeated or swapped pieces show up. For size 300 the first byte is 300 % 251 =
            // 49 and the second 80.
            for (std::size_t i = 0; i < size; ++i)
                frame[i] = static_cast<char>((i * 31 + size) % 251);
            sent.push_back(frame);
        }
        // Short messages in bulk, so that several frames can come in with one read and a frame can
        // be split between two.
        for (int i = 0; i < 2000; ++i)
            sent.push_back("m" + std::to_string(i));
        for (const auto& f : sent)
            server->sendFrame(f);
        // The text goes last and serves as a marker: the link keeps order, so once it has arrived
        // every binary before it should have too.
        server->sendTextFrame("texto");
        ASSERT_TRUE(TradingServer::waitUntil([&] {
            std::lock_guard lock(handler.mutex);
            return handler.texts.size() == 1;
        }));
        {
            // The lock lives in its own block because closeCount(), polled below, takes the same
            // mutex.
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

// A handler that holds the reading gets no frame until it resumes, and then every frame, whole
// and in order, however often it holds.
TEST_F(WsClientLinkTest, AHeldReaderGetsNothingUntilItResumesAndThenEverything) {
    // Returning true from holdReads() stops the reading until the callback it was handed is
    // called; returning false lets it go on. Each hold uses up holdNext, so the test decides when
    // the next one may happen.
    struct HoldingHandler : RecordingHandler {
        bool holdNext = true;
        int holds = 0;
        std::size_t atHold = 0;
        std::function<void()> resume;
        bool holdReads(std::function<void()> r) override {
            std::lock_guard lock(mutex);
            if (!holdNext)
                return false;
            holdNext = false;
            ++holds;
            // The number of messages delivered when the hold began; the test compares it with the
            // number just before resuming.
            atHold = binaries.size();
            resume = std::move(r);
            return true;
        }
    };
    HoldingHandler handler;
    WsClient client;
    auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
    std::vector<std::string> sent;
    for (int i = 0; i < 3000; ++i)
        sent.push_back("m" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'x'));
    for (const auto& f : sent)
        server->sendFrame(f);
    // The first hold is armed from the start, and rounds 0 and 1 each arm one more, which makes
    // the three holds expected at the end. Round 2 arms none, so the remaining messages flow
    // through.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(TradingServer::waitUntil([&] {
            std::lock_guard lock(handler.mutex);
            return static_cast<bool>(handler.resume);
        }));
        std::function<void()> resume;
        {
            std::lock_guard lock(handler.mutex);
            EXPECT_EQ(handler.binaries.size(), handler.atHold);  // nothing read while held
            // Set before resume() is called: reading may start again at once, and the next hold
            // would otherwise be missed.
            handler.holdNext = round < 2;
            // Taking the callback out leaves the field empty, so the next round's wait ends only
            // on a new hold.
            resume = std::exchange(handler.resume, {});
        }
        // Called without the mutex, because the callbacks that follow a resumed read lock it
        // themselves.
        resume();
    }
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        std::lock_guard lock(handler.mutex);
        return handler.binaries.size() == sent.size();
    }));
    // Declared after the client, so it is released before the client is stopped and no callback is
    // left waiting for it.
    std::lock_guard lock(handler.mutex);
    EXPECT_EQ(handler.holds, 3);
    EXPECT_EQ(handler.binaries, sent);
}

TEST_F(WsClientLinkTest, WssToAPeerWithoutTlsFailsCleanly) {
    RecordingHandler handler;
    WsClient client;
    const std::string url = "wss://127.0.0.1:" + std::to_string(server->port()) + "/websocket/";
    // FAIL() records the failure and returns from the test rather than throwing, so the catch
    // below does not swallow it.
    try {
        client.connect(url, goodRequest(), &handler, 2000ms);
        FAIL() << "a TLS link opened to a plain server";
    } catch (const WsClient::ConnectError& e) {
        // The message must name TLS, so that this failure can be told from an ordinary refused
        // connection.
        EXPECT_NE(std::string(e.what()).find("TLS"), std::string::npos) << e.what();
    }
    EXPECT_EQ(handler.opens, 0);
}

TEST_F(WsClientLinkTest, ASilentLinkClosesWith1001AfterTheIdleTimeout) {
    RecordingHandler handler;
    WsClient client;
    WsClient::Policy policy;
    // Neither side sends anything after the upgrade, so the link falls silent at once and the
    // short limit keeps the test quick.
    policy.idleTimeout = 150ms;
    client.setPolicy(policy);
    auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
    ASSERT_TRUE(session->isOpen());
    ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
    EXPECT_EQ(handler.closes[0].first, 1001);
    // A server that is going away also closes with 1001; the reason text is what tells the idle
    // timeout apart.
    EXPECT_EQ(handler.closes[0].second, "Connection Idle Timeout");
    EXPECT_FALSE(session->isOpen());
}

// Both ends drop the link while their queues are full and a write is out: the frame being
// written outlives the connection, and the server goes on serving the next one.
TEST_F(WsClientLinkTest, LinksDroppedWithWritesInFlightLeaveBothEndsWorking) {
    messages::IncrementalBook book;
    book.set_id("SQM-BBCST2CS");
    // Fifty price levels make each flooded frame large enough to help the server's queue fill.
    for (int i = 0; i < 50; ++i)
        book.add_asks()->set_price(100 + i);
    RecordingHandler handlers[3];
    RecordingHandler last;
    WsClient client;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RecordingHandler& handler = handlers[round];
        auto session = client.connect(server->url(), goodRequest(), &handler, 2000ms);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
        // The flood loads the server's direction while the 500 pings below, about 1 MB in all,
        // load the client's.
        server->flood(book, 0, 5000);
        messages::Ping ping;
        ping.set_id(std::string(2000, 'p'));
        const auto frame = *MessageUtilHV::serializeMessageByteBuffer(ping);
        for (int i = 0; i < 500; ++i)
            session->sendBinary(frame);
        // Rounds 0 and 2 cut the link from the server's end, round 1 from the client's. Either way
        // the handler must hear of a close.
        if (round % 2 == 0)
            server->dropAll();
        else
            session->abort();
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
        // Stopped only once the connection has gone, so that the cut happens under load.
        server->stopFlood();
    }
    // The same client and server open a fourth link, which shows that the three cuts left neither
    // of them stuck.
    auto session = client.connect(server->url(), goodRequest(), &last, 2000ms);
    EXPECT_TRUE(session->isOpen());
}

namespace {

// A self-signed certificate for 127.0.0.1 and its key, both PEM.
struct TestCertificate {
    std::string certificate;
    std::string key;
};

// Runs an OpenSSL PEM writer against a memory buffer and returns what it wrote. An empty string
// means failure.
std::string pemOf(const std::function<int(BIO*)>& write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    // data points into the BIO's own memory, so the bytes are copied into the string before the
    // BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Any failing step but the PEM writing returns an empty pair at once; the tests check that the
// certificate is not empty before they use it.
TestCertificate makeCertificate() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert)
        return {};
    // X.509 counts versions from zero, so 2 means v3, the version that allows the extensions added
    // below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago until a day from now, so the check does not hang on the exact second
    // of creation.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86'400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name and the certificate's own key signs it, which makes it
    // self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext)
            return {};
        // X509_add_ext stores a copy, so the extension created here still has to be freed.
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field set above; a change after it
    // would make the certificate invalid. X509_sign returns the signature's size, or 0 on failure.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return {};
    // The key is written without a cipher, so the peer can load it without a passphrase.
    return {pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }), pemOf([&](BIO* b) {
                return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            })};
}

// The answer WebSocket demands to the client's Sec-WebSocket-Key: the key with the protocol's
// fixed GUID appended, hashed with SHA-1 and encoded in base64. A client refuses the upgrade if it
// does not match.
std::string acceptKey(const std::string& key) {
    const std::string in = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(in.data()), in.size(), digest);
    // Base64 turns each 3 bytes, or part of them, into 4 characters: for the 20-byte digest 4 * 7
    // = 28, plus one for the terminator EVP_EncodeBlock writes. The returned n leaves the
    // terminator out.
    unsigned char out[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

// A TLS WebSocket server for one connection that sends its messages, then closes with 4002
// "chao" and waits for the answer. `Compressed`: Beast upgrades with permessage-deflate and
// writes each message; `BehindTheUpgrade`: the upgrade response, every message and the close go
// out in one TLS record, so the client reads frames in the same read as the response.
class TlsPeer {
public:
    // Echo: reads what the client writes (with deflate offered) and sends each message back.
    enum class Mode { Compressed, BehindTheUpgrade, Echo };

    // Port 0 lets the system pick a free port, which url() reads back. The acceptor listens as
    // soon as it is built, so a client may connect before the thread reaches accept().
    TlsPeer(const TestCertificate& cert, Mode mode, std::vector<std::string> messages)
        : tls_(boost::asio::ssl::context::tls_server),
          acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        tls_.use_certificate_chain(boost::asio::buffer(cert.certificate));
        tls_.use_private_key(boost::asio::buffer(cert.key), boost::asio::ssl::context::pem);
        // Started last, once the certificate and key are loaded, and given its own messages, so it
        // does not depend on the constructor's argument.
        thread_ = std::thread([this, mode, messages = std::move(messages)] { serve(mode, messages); });
    }
    ~TlsPeer() {
        // A blocked accept() only returns for a connection: one that never came is made here.
        if (!accepted_) {
            // The socket closes at the end of this block, before the join, so the handshake the
            // thread then tries with it fails and serve() returns.
            boost::system::error_code ignored;
            boost::asio::ip::tcp::socket poke(ioc_);
            poke.connect(acceptor_.local_endpoint(), ignored);
        }
        // serve() ends only when its connection does. The tests therefore declare the peer before
        // the client: the client goes first and its link with it, and the join can finish.
        thread_.join();
    }
    std::string url() const { return "wss://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/"; }
    bool handshakeFailed() const { return handshakeFailed_.load(); }

private:
    using Tls = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    void serve(Mode mode, const std::vector<std::string>& messages) {
        try {
            Tls tls(acceptor_.accept(), tls_);
            accepted_ = true;
            boost::system::error_code ec;
            tls.handshake(boost::asio::ssl::stream_base::server, ec);
            if (ec) {
                // Also the outcome when the client turns the certificate down. It is atomic
                // because the test polls it while this thread runs.
                handshakeFailed_ = true;
                return;
            }
            if (mode == Mode::Compressed)
                serveThroughBeast(tls, messages);
            else if (mode == Mode::Echo)
                echo(tls, messages.size());
            else
                serveInOneRecord(tls, messages);
        } catch (const std::exception&) {
            // The client went away; the test's own checks tell what it saw.
        }
    }

    // A Beast server over the TLS stream, deflate offered; once done it closes with 4002 "chao"
    // and reads until the client has closed too.
    template <class Serve>
    static void throughBeast(Tls& tls, Serve serve) {
        namespace websocket = boost::beast::websocket;
        // Holds the TLS stream by reference; serve() still owns it and keeps it alive throughout.
        websocket::stream<Tls&> ws(tls);
        websocket::permessage_deflate pmd;
        pmd.server_enable = true;
        // Must be set before accept(), which settles the extensions. Compression is used only if
        // the client asks for it as well, so one peer can serve both compressed and plain rounds.
        ws.set_option(pmd);
        ws.accept();
        serve(ws);
        websocket::close_reason reason;
        reason.code = 4002;
        reason.reason = "chao";
        ws.close(reason);
        boost::beast::flat_buffer buffer;
        boost::system::error_code ec;
        while (!ec)
            ws.read(buffer, ec);
    }

    static void serveThroughBeast(Tls& tls, const std::vector<std::string>& messages) {
        throughBeast(tls, [&](auto& ws) {
            // Beast writes text unless told otherwise, and the handler keeps texts in a separate
            // list.
            ws.binary(true);
            for (const auto& m : messages)
                ws.write(boost::asio::buffer(m));
        });
    }

    // Reads exactly count messages before closing, so the client has to send that many.
    static void echo(Tls& tls, std::size_t count) {
        throughBeast(tls, [&](auto& ws) {
            for (std::size_t i = 0; i < count; ++i) {
                // A new buffer for each message: read() appends, and a reused one would send
                // earlier messages back again.
                boost::beast::flat_buffer buffer;
                ws.read(buffer);
                // Keeps the kind of the message, so a binary comes back as a binary.
                ws.binary(ws.got_binary());
                ws.write(buffer.data());
            }
        });
    }

    static void serveInOneRecord(Tls& tls, const std::vector<std::string>& messages) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(tls, buffer, request);
        // The response names no extension, so compression is not agreed and the frames below go
        // out plain.
        std::string out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " +
                          acceptKey(std::string(request["Sec-WebSocket-Key"])) + "\r\n\r\n";
        for (const auto& m : messages)
            out += serverFrame(0x2, m);
        // A close frame (opcode 0x8) starts with its code, high byte first: 0x0FA2 is 15 * 256 +
        // 162 = 4002. The reason follows it.
        out += serverFrame(0x8, std::string("\x0F\xA2", 2) + "chao");
        boost::asio::write(tls, boost::asio::buffer(out));
        // The client's close answer, then its end of the connection.
        char sink[4096];
        boost::system::error_code ec;
        while (!ec)
            tls.read_some(boost::asio::buffer(sink), ec);
    }

    boost::asio::io_context ioc_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> accepted_{false};
    std::atomic<bool> handshakeFailed_{false};
    std::thread thread_;
};

// One message at each frame-length boundary and past the size of a TLS record, then `small`
// short ones.
std::vector<std::string> messagesOfEverySize(int small) {
    std::vector<std::string> messages;
    // Each size gets its own letter, so mixed-up messages show: 1 gives b, 126 w, 65,536 q and
    // 300,000 m.
    for (std::size_t size : {1u, 126u, 65'536u, 300'000u})
        messages.emplace_back(size, static_cast<char>('a' + size % 26));
    for (int i = 0; i < small; ++i)
        messages.push_back("m" + std::to_string(i));
    return messages;
}

}  // namespace

// A TLS link reads its frames like a plain one: compressed messages, and messages that came in
// the same record as the upgrade response, arrive whole and in order, then the server's close.
TEST(WsClientTls, ServerMessagesArriveWholeThroughTls) {
    const auto cert = makeCertificate();
    ASSERT_FALSE(cert.certificate.empty());
    const std::vector<std::string> sent = messagesOfEverySize(500);
    for (auto mode : {TlsPeer::Mode::Compressed, TlsPeer::Mode::BehindTheUpgrade}) {
        const bool deflate = mode == TlsPeer::Mode::Compressed;
        SCOPED_TRACE(deflate ? "compressed" : "in one record with the upgrade response");
        TlsPeer peer(cert, mode, sent);
        RecordingHandler handler;
        WsClient client;
        // The certificate is self-signed, so the client accepts it only after being told to, and
        // that has to happen before connect().
        client.trust(cert.certificate);
        auto request = goodRequest();
        request.permessageDeflate = deflate;
        auto session = client.connect(peer.url(), request, &handler, 5000ms);
        // The close is the last thing the peer sends, so waiting for it is enough: every message
        // should have been handed over before it.
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        std::lock_guard lock(handler.mutex);
        ASSERT_EQ(handler.binaries.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i)
            ASSERT_EQ(handler.binaries[i], sent[i]) << i;
        EXPECT_EQ(handler.closes[0], (std::pair<int, std::string>{4002, "chao"}));
    }
}

// What the terminal writes goes through TLS whole and in order, compressed or not: the peer
// sends each message back as it read it.
TEST(WsClientTls, ClientMessagesGoOutWholeThroughTls) {
    const auto cert = makeCertificate();
    ASSERT_FALSE(cert.certificate.empty());
    const std::vector<std::string> out = messagesOfEverySize(200);
    for (bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "compressed" : "plain frames");
        // An echoing peer uses only the number of messages, to know when to close; their content
        // has to come from the client.
        TlsPeer peer(cert, TlsPeer::Mode::Echo, out);
        RecordingHandler handler;
        WsClient client;
        client.trust(cert.certificate);
        auto request = goodRequest();
        request.permessageDeflate = deflate;
        auto session = client.connect(peer.url(), request, &handler, 5000ms);
        for (const auto& m : out)
            ASSERT_TRUE(session->sendBinary(m));
        ASSERT_TRUE(TradingServer::waitUntil([&] { return handler.closeCount() == 1; }));
        std::lock_guard lock(handler.mutex);
        ASSERT_EQ(handler.binaries.size(), out.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(handler.binaries[i], out[i]) << i;
        EXPECT_EQ(handler.closes[0], (std::pair<int, std::string>{4002, "chao"}));
    }
}

// Uses the same kind of certificate as the tests above but never calls trust(), so the refusal
// comes from that alone.
TEST(WsClientTls, AnUntrustedCertificateIsRefused) {
    const auto cert = makeCertificate();
    ASSERT_FALSE(cert.certificate.empty());
    TlsPeer peer(cert, TlsPeer::Mode::BehindTheUpgrade, {"nunca"});
    RecordingHandler handler;
    WsClient client;
    EXPECT_THROW(client.connect(peer.url(), goodRequest(), &handler, 5000ms), WsClient::ConnectError);
    EXPECT_EQ(handler.opens, 0);
    // The peer sees its handshake fail, which shows that the client turned back during the
    // handshake, before any upgrade request was sent.
    EXPECT_TRUE(TradingServer::waitUntil([&] { return peer.handshakeFailed(); }));
}
