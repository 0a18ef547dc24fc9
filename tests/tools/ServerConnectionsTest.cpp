// The local trading server against connections that never finish their upgrade: it holds a
// bounded number of them, closes the oldest to make room and those that take too long, and a
// real login still succeeds while open sessions keep their feed, even at the file limit.

#include "ServerSession.h"
#include "TradingServer.h"

#include "notification.pb.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

    // Two sessions and two unfinished: a third session takes the place of one.
    ServerSession c(server, "ana", "secreto");
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server.openConnections() == 3; }));
    EXPECT_TRUE(other.closedByServer());
    // Full of sessions from 127.0.0.1: a connection from there is closed, the sessions stay.
    Unfinished beyond(server.port());
    EXPECT_TRUE(beyond.closedByServer());
    EXPECT_EQ(server.openConnections(), 3);
    for (const auto* s : {&a, &b, &c})
        EXPECT_TRUE(feedReaches(server, *s, "sigue"));
}
