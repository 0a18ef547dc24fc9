// How the server link comes back after each kind of drop.

#include "LinkFixture.h"

#include "notification.pb.h"
#include "sessions.pb.h"

using namespace std::chrono_literals;

namespace {
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    return TradingServer::waitUntil(condition, timeout);
}
}  // namespace

class ReconnectionTest : public LinkFixture {
protected:
    // After an immediate reconnection: a second upgrade, Connect with the user name and the
    // dollar quote subscribed again, sounds off then on, no retry loop, nothing reported.
    void expectImmediateReconnection() {
        ASSERT_TRUE(waitFor([&] { return server->acceptedUpgrades() == 2 && serverGot<messages::Connect>() == 1; }));
        ASSERT_TRUE(waitFor([&] { return dollarSubscribesReceived() == 1; }));
        EXPECT_EQ(server->receivedOf<messages::Connect>()[0].username(), "ana");
        EXPECT_TRUE(listener->isConnected());
        ASSERT_TRUE(waitFor([&] { return seen->lastSound(); }));
        seen->with([](const Seen& s) {
            EXPECT_FALSE(s.sound.empty());
            EXPECT_EQ(s.listenerSet, 1);
            EXPECT_TRUE(s.warnings.empty()) << "no retry loop";
            EXPECT_TRUE(s.disconnects.empty());
            EXPECT_TRUE(s.notifications.empty());
            return 0;
        });
        EXPECT_FALSE(listener->retryLoopRunning());
    }
};

TEST_F(ReconnectionTest, NormalCloseReconnectsAtOnce) {
    connectListener();
    server->closeAll(1000, "cierre");
    expectImmediateReconnection();
}

TEST_F(ReconnectionTest, DroppedTcpReconnectsAtOnce) {
    connectListener();
    server->dropAll();  // no close frame: the link sees 1006
    expectImmediateReconnection();
}

TEST_F(ReconnectionTest, ToolbarReconnectClosesAndComesBack) {
    connectListener();
    listener->stopServiceForce();
    expectImmediateReconnection();
}

TEST_F(ReconnectionTest, UnexpectedCloseIsReportedAndRetriedUntilConnected) {
    connectListener();
    server->closeAll(1001, "servidor reiniciando");
    ASSERT_TRUE(waitFor([&] { return server->acceptedUpgrades() == 2 && serverGot<messages::Connect>() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !listener->retryLoopRunning(); }));
    seen->with([](const Seen& s) {
        ASSERT_EQ(s.disconnects.size(), 1u);
        const auto* d = dynamic_cast<const messages::Disconnect*>(s.disconnects[0].get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->tokenkeycloak(), "ana");
        EXPECT_EQ(d->text(), "servidor reiniciando");
        EXPECT_EQ(d->component(), messages::HALVANE_SERVICES);
        ASSERT_EQ(s.notifications.size(), 1u);
        const auto* n = dynamic_cast<const messages::Notification*>(s.notifications[0].message().get());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->title(), "Error Services");
        EXPECT_EQ(n->comments(), "servidor reiniciando");
        EXPECT_EQ(n->level(), messages::FATAL);
        EXPECT_EQ(n->typestate(), messages::DISCONNECTION);
        EXPECT_GT(n->time().seconds(), 0);
        ASSERT_GE(s.warnings.size(), 1u);
        EXPECT_EQ(s.warnings[0].first, "Desconexión");
        EXPECT_EQ(s.warnings[0].second, "Intentando reconectar");
    });
    EXPECT_EQ(dollarSubscribesReceived(), 0u) << "the retry loop sends Connect only";
    EXPECT_TRUE(listener->retryArmed());

    // The loop is armed again: a second such close reconnects too.
    server->closeAll(4000, "otra vez");
    ASSERT_TRUE(waitFor([&] { return server->acceptedUpgrades() == 3 && serverGot<messages::Connect>() == 2; }));
    EXPECT_EQ(seen->disconnectCount(), 2u);
    EXPECT_EQ(seen->notificationCount(), 2u);
}

TEST_F(ReconnectionTest, RefusedConnectsStartTheLoopWhichStopsOnSuccess) {
    connectListener();
    server->setListening(false);
    server->dropAll();
    // The immediate attempt fails, then the loop tries every period.
    ASSERT_TRUE(waitFor([&] { return seen->warningCount() >= 3; }));
    EXPECT_FALSE(listener->isConnected());
    EXPECT_TRUE(listener->retryLoopRunning());
    server->setListening(true);
    ASSERT_TRUE(waitFor([&] { return serverGot<messages::Connect>() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !listener->retryLoopRunning(); }));
    const auto triesAtSuccess = seen->warningCount();
    // No further tries once connected (several periods pass).
    std::this_thread::sleep_for(fastTimings().retryPeriod * 4);
    EXPECT_EQ(seen->warningCount(), triesAtSuccess);
    EXPECT_EQ(serverGot<messages::Connect>(), 1u);
    // The link stayed down: reported once, however many tries the loop made.
    EXPECT_EQ(seen->disconnectCount(), 1u);
    EXPECT_EQ(seen->notificationCount(), 1u);
}

TEST_F(ReconnectionTest, SlowUpgradeTimesOutThenRetries) {
    auto timings = fastTimings();
    timings.connectTimeout = 200ms;
    connectListener("ana", "secreto", timings);
    server->setUpgradeDelay(600ms);
    server->dropAll();
    ASSERT_TRUE(waitFor([&] { return seen->warningCount() >= 1; }));
    EXPECT_FALSE(listener->isConnected());
    server->setUpgradeDelay(0ms);
    ASSERT_TRUE(waitFor([&] { return serverGot<messages::Connect>() == 1; }));
    EXPECT_TRUE(listener->isConnected());
    // Late upgrades the client gave up on were dropped: one connection only.
    ASSERT_TRUE(waitFor([&] { return server->openConnections() == 1; }));
}

TEST_F(ReconnectionTest, FlaggedListenerDoesNotReconnect) {
    connectListener();
    listener->setReconnectDisabled(true);
    server->closeAll(1001, "fin");
    ASSERT_TRUE(waitFor([&] { return seen->disconnectCount() == 1; }));
    std::this_thread::sleep_for(fastTimings().retryPeriod * 4);
    EXPECT_EQ(seen->notificationCount(), 0u);
    EXPECT_EQ(seen->warningCount(), 0u);
    EXPECT_FALSE(listener->retryLoopRunning());
    EXPECT_FALSE(listener->isConnected());
    EXPECT_EQ(server->acceptedUpgrades(), 1);

    // The toolbar still connects it.
    listener->stopServiceForce();
    EXPECT_TRUE(listener->isConnected());
}

// The one real-time case: the retry period as shipped (7 s between tries).
TEST_F(ReconnectionTest, RealTimeRetryPeriod) {
    auto timings = ListenerTimings{};
    timings.connectTimeout = 1000ms;
    connectListener("ana", "secreto", timings);
    server->setRefuseUpgrade(503);
    server->dropAll();
    // The immediate attempt and the loop's first try are both refused.
    ASSERT_TRUE(waitFor([&] { return server->refusedUpgrades() == 2; }));
    EXPECT_EQ(seen->warningCount(), 1u);
    server->setRefuseUpgrade(0);
    // The next try comes a whole period later: it succeeds on the second try.
    ASSERT_TRUE(waitFor([&] { return serverGot<messages::Connect>() == 1; }, 12000ms));
    EXPECT_EQ(seen->warningCount(), 2u);
}
