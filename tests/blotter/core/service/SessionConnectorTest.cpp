// The login's connect against the in-process trading server on a free loopback port.
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include <caf/all.hpp>

#include "blotter/service/SessionConnector.h"

#include "TradingServer.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kKey = "0123456789abcdef";

// Processes events until the condition holds (a safety net, not a measure).
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A loopback port that takes TCP connections (the kernel completes them) but never answers.
struct SilentPort {
    int fd = -1;
    std::uint16_t port = 0;
    explicit SilentPort(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (listening)
            ::listen(fd, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(fd); }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/websocket/").arg(port); }
};

class SessionConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageUtils::registerAllSchemas();
        ServerOptions o;
        o.port = 0;
        o.users = {{"ana", "Se cre:to"}};
        o.cipherKey = kKey;
        o.updateIntervalMs = 0;
        server = std::make_unique<TradingServer>(o);
        server->start();
    }
    void TearDown() override {
        connector.reset();
        outcomes.clear();
        server.reset();
        system.reset();
    }

    // A connector whose client actors are counted in and out.
    void make(std::chrono::milliseconds timeout = 3000ms) {
        connector = std::make_unique<SessionConnector>();
        connector->setActorSystem(system.get());
        connector->setConnectTimeout(timeout);
        connector->setListenerHooks(ListenerHooks{});
        auto live = liveActors;
        connector->setClientActorFactory([live](caf::actor_system& s) {
            auto a =
                s.spawn([](HandoffOrderedActor*, int) -> caf::behavior { return {[](const DecodedMessage&) {}}; }, 0);
            live->fetch_add(1);
            a->attach_functor([live] { live->fetch_sub(1); });
            return a;
        });
        QObject::connect(connector.get(), &SessionConnector::finished, [this](const SessionConnector::Outcome& o) {
            onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            outcomes.push_back(o);
        });
    }

    SessionConnector::Request request(const QString& password, const QString& endpoint = {}) const {
        SessionConnector::Request r;
        r.enviroment = messages::LOCALHOST;
        r.user = QStringLiteral("ana");
        r.password = password;
        r.endpoint = endpoint.isEmpty() ? QString::fromStdString(server->url()) : endpoint;
        r.cipherKey = kKey;
        return r;
    }

    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    std::unique_ptr<TradingServer> server;
    std::unique_ptr<SessionConnector> connector;
    std::shared_ptr<std::atomic<int>> liveActors = std::make_shared<std::atomic<int>>(0);
    std::vector<SessionConnector::Outcome> outcomes;
    bool onUiThread = true;
};

TEST_F(SessionConnectorTest, GoodCredentialsHandOverTheOpenLinkOnTheUiThread) {
    make();
    ASSERT_TRUE(connector->start(request(QStringLiteral("Se cre:to"))));
    // start() does not wait for the link: the outcome comes on a later turn of the loop.
    EXPECT_TRUE(connector->running());
    EXPECT_TRUE(outcomes.empty());
    ASSERT_TRUE(spinUntil([&] { return !outcomes.empty(); }));
    EXPECT_TRUE(onUiThread);
    EXPECT_FALSE(connector->running());
    ASSERT_EQ(outcomes.size(), 1u);
    const auto& o = outcomes[0];
    EXPECT_EQ(o.status, SessionConnector::Status::Connected);
    ASSERT_TRUE(o.listener);
    EXPECT_TRUE(o.listener->isConnected());
    EXPECT_EQ(o.listener->url(), server->url());
    EXPECT_TRUE(static_cast<bool>(o.clientActor));
    // The server counts the upgrade once its accept completes, which may be after the client
    // has read the answer.
    EXPECT_TRUE(spinUntil([&] { return server->acceptedUpgrades() >= 1; }));
    EXPECT_EQ(server->acceptedUpgrades(), 1);
    EXPECT_EQ(liveActors->load(), 1);  // the receiver owns it now
    caf::anon_send_exit(o.clientActor, caf::exit_reason::user_shutdown);
}

// Each failure is reported as what it is, and leaves no link and no client actor behind.
TEST_F(SessionConnectorTest, FailuresAreClassifiedAndLeaveNothingRunning) {
    SilentPort silent(true);
    SilentPort closed(false);
    struct Case {
        const char* name;
        QString password;
        std::function<QString()> endpoint;
        std::chrono::milliseconds timeout;
        SessionConnector::Status status;
    };
    const std::vector<Case> cases{
        {"wrong password", QStringLiteral("malo"), [] { return QString(); }, 3000ms, SessionConnector::Status::Refused},
        {"upgrade never answered", QStringLiteral("Se cre:to"), [&] { return silent.url(); }, 200ms,
         SessionConnector::Status::TimedOut},
        {"port refuses", QStringLiteral("Se cre:to"), [&] { return closed.url(); }, 3000ms,
         SessionConnector::Status::Unreachable},
        {"not an address", QStringLiteral("Se cre:to"), [] { return QStringLiteral("no es una dirección"); }, 3000ms,
         SessionConnector::Status::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        make(c.timeout);
        ASSERT_TRUE(connector->start(request(c.password, c.endpoint())));
        ASSERT_TRUE(spinUntil([&] { return !outcomes.empty(); }));
        EXPECT_EQ(outcomes[0].status, c.status);
        EXPECT_FALSE(outcomes[0].listener);
        EXPECT_FALSE(outcomes[0].reason.isEmpty());
        EXPECT_TRUE(spinUntil([&] { return liveActors->load() == 0; }));
        EXPECT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
    }
    EXPECT_EQ(server->refusedUpgrades(), 1);
    EXPECT_EQ(server->acceptedUpgrades(), 0);
}

TEST_F(SessionConnectorTest, ASecondStartWhileOneRunsStartsNoSecondLink) {
    server->setUpgradeDelay(300ms);
    make();
    ASSERT_TRUE(connector->start(request(QStringLiteral("Se cre:to"))));
    EXPECT_FALSE(connector->start(request(QStringLiteral("Se cre:to"))));
    ASSERT_TRUE(spinUntil([&] { return !outcomes.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, SessionConnector::Status::Connected);
    // The server counts its accept after the answer went out: the client may see it first.
    EXPECT_TRUE(TradingServer::waitUntil([&] { return server->answeredUpgrades() >= 1; }));
    EXPECT_EQ(server->acceptedUpgrades(), 1);
    EXPECT_EQ(liveActors->load(), 1);
    caf::anon_send_exit(outcomes[0].clientActor, caf::exit_reason::user_shutdown);
}

// Dropping an attempt (cancel, or the connector going away) delivers nothing and stops its link:
// while the connect still waits for the upgrade, and once its result is already on the way to
// the UI thread. The link must close without the UI thread's help.
TEST_F(SessionConnectorTest, ADroppedAttemptDeliversNothingAndStopsItsLink) {
    for (bool answered : {false, true}) {
        for (bool destroy : {false, true}) {
            SCOPED_TRACE(std::string(answered ? "result on its way" : "connect waiting") +
                         (destroy ? ", connector destroyed" : ", cancelled"));
            outcomes.clear();
            SilentPort silent(true);
            make(10000ms);
            const int accepted = server->acceptedUpgrades();
            ASSERT_TRUE(connector->start(request(QStringLiteral("Se cre:to"), answered ? QString() : silent.url())));
            int peer = -1;
            if (answered) {
                ASSERT_TRUE(TradingServer::waitUntil([&] { return server->acceptedUpgrades() == accepted + 1; }));
            } else {
                peer = ::accept(silent.fd, nullptr, nullptr);  // the upgrade request is on its way
                ASSERT_GE(peer, 0);
                timeval wait{5, 0};  // a safety net: a link left open fails instead of hanging
                ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            }
            if (destroy)
                connector.reset();
            else
                connector->cancel();
            if (connector) {
                EXPECT_FALSE(connector->running());
            }

            // No event processing here: nothing may wait for the UI thread to close the link.
            EXPECT_TRUE(TradingServer::waitUntil([&] { return liveActors->load() == 0; }));
            if (answered) {
                EXPECT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
            } else {
                char buffer[4096];
                ssize_t n = 0;
                // The peer reads the upgrade request, then the end of the stream.
                while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0) {
                }
                EXPECT_EQ(n, 0);
                ::close(peer);
            }
            QCoreApplication::processEvents();
            EXPECT_TRUE(outcomes.empty());

            // The connector is usable again.
            if (connector) {
                ASSERT_TRUE(connector->start(request(QStringLiteral("Se cre:to"))));
                ASSERT_TRUE(spinUntil([&] { return !outcomes.empty(); }));
                EXPECT_EQ(outcomes[0].status, SessionConnector::Status::Connected);
                caf::anon_send_exit(outcomes[0].clientActor, caf::exit_reason::user_shutdown);
                outcomes[0].listener.reset();
                outcomes.clear();
                EXPECT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 0; }));
            }
        }
    }
}

}  // namespace

// The link's texts carry addresses and ports: only the server's answer makes a refusal, and
// only the cause set where the connect failed says what else it was.
TEST(SessionConnectorClassify, OutcomeComesFromCauseAndAnswerNeverFromText) {
    using S = SessionConnector::Status;
    using C = WsClient::ConnectError::Cause;
    using E = WsClient::ConnectError;
    struct Case {
        std::shared_ptr<std::exception> error;
        S status;
    };
    const std::vector<Case> cases{
        {std::make_shared<E>("Connection to 127.0.0.1:44401 not open after 200 ms", C::TimedOut), S::TimedOut},
        {std::make_shared<E>("Cannot connect to 127.0.0.1:40100: Connection refused", C::Unreachable), S::Unreachable},
        {std::make_shared<E>("Cannot connect to 127.0.0.1:34017: 401 timeout", C::Unreachable), S::Unreachable},
        {std::make_shared<E>("TLS handshake with h failed: certificate verify failed"), S::Failed},
        {std::make_shared<E>("WebSocket upgrade refused: 401 Unauthorized", C::Declined, 401), S::Refused},
        {std::make_shared<E>("WebSocket upgrade refused: 403 Forbidden", C::Declined, 403), S::Forbidden},
        {std::make_shared<E>("WebSocket upgrade refused: 401 Unauthorized", C::Other, 401), S::Failed},
        {std::make_shared<std::runtime_error>("HTTP 401"), S::Failed},
        {std::make_shared<std::runtime_error>("read timed out"), S::Failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionConnector::classify(*c.error), c.status) << c.error->what();
}
