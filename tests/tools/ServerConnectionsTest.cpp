// The local trading server against connections that never finish their upgrade: it holds a
// bounded number of them, closes the oldest to make room and those that take too long, and a
// real login still succeeds while open sessions keep their feed, even at the file limit.

#include "ServerSession.h"
#include "TradingServer.h"
#include "module/protocolbuff/CodecTestSupport.h"

#include "notification.pb.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = {{"ana", "secreto"}};
    o.cipherKey = kSessionKey;
    return o;
}

// A raw connection from a loopback address that sends the start of an upgrade request and
// never its end.
class Unfinished {
public:
    Unfinished(std::uint16_t port, const char* from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (fd_ < 0)
            return;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        const std::string start = "GET /websocket/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
                     ::send(fd_, start.data(), start.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(start.size());
    }
    ~Unfinished() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;

    bool connected() const { return connected_; }
    // Whether the server closed it; waits up to `timeout` (a safety net, not a measure).
    bool closedByServer(std::chrono::milliseconds timeout = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[512];
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;  // end of stream or reset
        }
    }
    // Whether it is still open now (nothing to read, no end of stream).
    bool open() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

// A raw upgrade request from a loopback address, whole, with the user's credentials: the status
// of the server's answer (101 keeps the connection as a session), 0 when none came.
class Upgrade {
public:
    Upgrade(std::uint16_t port, const std::string& user, const std::string& password, const char* from = "127.0.0.1")
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        const std::string request =
            "GET /websocket/ HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nAuthorization: " +
            UpgradeRequest::authorizationValue(user, password, kSessionKey).value() + "\r\n\r\n";
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
            ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return;
        // The head, and for an error the body the server closes after (a safety net of 10 s).
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (answer_.find("\r\n\r\n") == std::string::npos || (answer_.rfind("HTTP/1.1 101", 0) != 0 && !ended_)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[512];
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ended_ = true;
                break;
            }
            answer_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ~Upgrade() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Upgrade(const Upgrade&) = delete;
    Upgrade& operator=(const Upgrade&) = delete;

    int status() const { return answer_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer_.c_str() + 9) : 0; }
    std::string body() const {
        const auto end = answer_.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer_.substr(end + 4);
    }

private:
    int fd_;
    std::string answer_;
    bool ended_ = false;
};

std::size_t openFiles() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The process's limit of open files lowered for a while.
class FileLimit {
public:
    explicit FileLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lower = saved_;
        lower.rlim_cur = std::min<rlim_t>(files, saved_.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

bool feedReaches(TradingServer& server, const ServerSession& s, const std::string& id) {
    messages::Notification n;
    n.set_title(id);
    server.sendMessage(n);
    return TradingServer::waitUntil([&] {
        for (const auto& got : s.of<messages::Notification>())
            if (got.title() == id)
                return true;
        return false;
    });
}

}  // namespace

// Hundreds of unfinished upgrades at a file limit they alone would exhaust: the server holds
// at most its bound of them, so there are files left for a real login, and the open session
// goes on being fed.
TEST(ServerConnectionsTest, UnfinishedUpgradesNeverHoldALoginOut) {
    auto o = options();
    o.maxUpgrading = 16;
    o.upgradeTimeoutMs = 60'000;  // only the bound closes them here
    TradingServer server(o);
    server.start();
    ServerSession open(server, "ana", "secreto");
    open.connect("ana");
    ASSERT_TRUE(open.waitFor<messages::Connect>(1));

    constexpr std::size_t kUnfinished = 300;
    std::vector<std::unique_ptr<Unfinished>> unfinished;
    {
        // Room for the unfinished ones, what the server may hold of them and a login; not for
        // the server to hold them all as well.
        const FileLimit limit(openFiles() + kUnfinished + o.maxUpgrading + 48);
        for (std::size_t i = 0; i < kUnfinished; ++i) {
            unfinished.push_back(std::make_unique<Unfinished>(server.port()));
            ASSERT_TRUE(unfinished.back()->connected()) << i;
        }
        ASSERT_TRUE(
            TradingServer::waitUntil([&] { return server.shedConnections() >= kUnfinished - o.maxUpgrading; }, 30s));
        EXPECT_LE(server.upgradingConnections(), static_cast<int>(o.maxUpgrading));

        ServerSession later(server, "ana", "secreto");
        later.connect("ana");
        EXPECT_TRUE(later.waitFor<messages::Connect>(1)) << "the login was held out";
        EXPECT_TRUE(feedReaches(server, open, "después"));
    }
    // The oldest were closed; the latest are still waiting.
    EXPECT_TRUE(unfinished.front()->closedByServer());
    EXPECT_TRUE(unfinished.back()->open());
}

// An upgrade not done within its deadline is closed.
TEST(ServerConnectionsTest, AnUpgradeNotDoneInTimeIsClosed) {
    auto o = options();
    o.upgradeTimeoutMs = 200;
    TradingServer server(o);
    server.start();
    Unfinished slow(server.port());
    ASSERT_TRUE(slow.connected());
    EXPECT_TRUE(slow.closedByServer(10s));
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.upgradingConnections() == 0; }));
}

// The caps in all and per address make room by closing unfinished upgrades, the oldest first
// (of the full address when that is what is full), and never an open session: a connection
// beyond the open sessions is closed instead.
TEST(ServerConnectionsTest, TheCapsCloseUnfinishedUpgradesAndNeverAnOpenSession) {
    auto o = options();
    o.users["bea"] = "clave";
    o.maxConnections = 4;
    o.maxConnectionsPerAddress = 3;
    TradingServer server(o);
    server.start();
    ServerSession a(server, "ana", "secreto"), b(server, "ana", "secreto");
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 2; }));

    Unfinished first(server.port());  // 127.0.0.1 now holds three
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.upgradingConnections() == 1; }));
    Unfinished second(server.port());  // its address is full: the oldest of it makes room
    EXPECT_TRUE(first.closedByServer());
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.upgradingConnections() == 1; }));
    Unfinished other(server.port(), "127.0.0.2");  // four in all
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.upgradingConnections() == 2; }));
    Unfinished another(server.port(), "127.0.0.2");  // all are full: the oldest of any address goes
    EXPECT_TRUE(second.closedByServer());
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.upgradingConnections() == 2; }));
    EXPECT_TRUE(other.open());
    EXPECT_TRUE(another.open());
    EXPECT_EQ(server.shedConnections(), 2u);

    // Two sessions and two unfinished: a third session takes the place of one (another user's:
    // ana holds her share, half the room).
    ServerSession c(server, "bea", "clave");
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 3; }));
    EXPECT_TRUE(other.closedByServer());
    // Full of sessions from 127.0.0.1: a connection from there is closed, the sessions stay.
    Unfinished beyond(server.port());
    EXPECT_TRUE(beyond.closedByServer());
    EXPECT_EQ(server.openConnections(), 3);
    for (const auto* s : {&a, &b, &c})
        EXPECT_TRUE(feedReaches(server, *s, "sigue"));
}

// One user filling their share, or one address filling its own, keeps nobody else out: a login
// beyond a share is answered 503 with the reason, and a burst of refusals is logged once; the
// test's clock says when the burst ends, however slow the machine.
TEST(ServerConnectionsTest, AUserOrAnAddressThatFillsItsShareKeepsNoOtherUserOut) {
    codectest::LogCapture log({"cl.nq.tools.TradingServer"});
    const auto refused = [&] { return log.count(spdlog::level::warn, "conexiones rechazadas"); };
    auto seconds = std::make_shared<std::atomic<int>>(0);
    {
        auto o = options();
        o.logClock = [seconds, start = std::chrono::steady_clock::now()] {
            return start + std::chrono::seconds(seconds->load());
        };
        o.users = {{"demo", "demo"}, {"admin", "clave"}, {"bea", "clave"}};
        o.maxConnections = 6;
        o.maxConnectionsPerAddress = 5;
        o.maxSessionsPerUser = 3;
        TradingServer server(o);
        server.start();
        std::vector<std::unique_ptr<Upgrade>> demo;
        for (int i = 0; i < 3; ++i) {
            demo.push_back(std::make_unique<Upgrade>(server.port(), "demo", "demo"));
            ASSERT_EQ(demo.back()->status(), 101) << i;
        }
        // demo's share is full; its next logins are refused, one line for the burst.
        for (int i = 0; i < 3; ++i) {
            const Upgrade beyond(server.port(), "demo", "demo");
            EXPECT_EQ(beyond.status(), 503) << i;
            EXPECT_EQ(beyond.body(), "demasiadas sesiones de demo");
        }
        ServerSession admin(server, "admin", "clave");
        ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 4; }));
        EXPECT_TRUE(feedReaches(server, admin, "entra"));

        // 127.0.0.1 fills its share; another address still logs in.
        const Upgrade bea(server.port(), "bea", "clave");
        ASSERT_EQ(bea.status(), 101);
        const Upgrade fromFull(server.port(), "bea", "clave");
        EXPECT_EQ(fromFull.status(), 503);
        EXPECT_EQ(fromFull.body(), "no caben más sesiones desde esta dirección");
        const Upgrade other(server.port(), "bea", "clave", "127.0.0.2");
        EXPECT_EQ(other.status(), 101);
        EXPECT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 6; }));
        EXPECT_EQ(refused(), 1u) << "one burst, one line";

        // A refusal after a quiet second begins a burst of its own, counting the one before.
        seconds->store(2);
        const Upgrade later(server.port(), "demo", "demo", "127.0.0.3");
        EXPECT_EQ(later.status(), 503);
        ASSERT_TRUE(TradingServer::waitUntil([&] { return refused() == 2; }));
        EXPECT_EQ(log.count(spdlog::level::warn, "4 en la racha anterior"), 1u);
        server.stop();
    }
    EXPECT_EQ(refused(), 2u);
}

// Users that each open all the sessions they may, from addresses of their own, never fill the
// server: each one's share is half of what the others leave, so after the heaviest two, and a
// third, another user still logs in and hears the feed. Beyond a share the answer is 503 with
// the reason.
TEST(ServerConnectionsTest, TheHeaviestUsersLeaveRoomForTheNextUser) {
    auto o = options();
    o.users = {{"demo", "demo"}, {"bea", "clave"}, {"cruz", "clave"}, {"ana", "secreto"}};
    o.maxConnections = 16;
    o.maxConnectionsPerAddress = 12;
    o.maxSessionsPerUser = 8;
    TradingServer server(o);
    server.start();
    struct Heavy {
        const char* user;
        const char* password;
        const char* from;
        std::size_t share;
    };
    std::vector<std::unique_ptr<Upgrade>> held;
    for (const Heavy& h : {Heavy{"demo", "demo", "127.0.0.1", 8}, Heavy{"bea", "clave", "127.0.0.2", 4},
                           Heavy{"cruz", "clave", "127.0.0.3", 2}}) {
        SCOPED_TRACE(h.user);
        std::size_t opened = 0;
        for (int i = 0; i < 20; ++i) {
            auto u = std::make_unique<Upgrade>(server.port(), h.user, h.password, h.from);
            if (u->status() != 101) {
                EXPECT_EQ(u->status(), 503);
                EXPECT_EQ(u->body(), std::string("demasiadas sesiones de ") + h.user);
                break;
            }
            held.push_back(std::move(u));
            ++opened;
        }
        EXPECT_EQ(opened, h.share);
    }
    ServerSession ana(server, "ana", "secreto");
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 15; }));
    EXPECT_TRUE(feedReaches(server, ana, "entra"));
}
