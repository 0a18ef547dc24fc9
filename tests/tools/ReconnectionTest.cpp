// How the server link comes back after each kind of drop.

#include "LinkFixture.h"

#include "support/LogSinks.h"

#include "module/protocolbuff/utils/LogConfig.h"
#include "notification.pb.h"
#include "sessions.pb.h"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <sstream>

using namespace std::chrono_literals;

namespace {
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    return TradingServer::waitUntil(condition, timeout);
}
}  // namespace

class ReconnectionTest : public LinkFixture {
protected:
    // After an immediate reconnection: a second upgrade, Connect with the user name and the
    // dollar quote subscribed again, sounds off then on, no retry loop, nothing reported but
    // the close itself, told before the new link was made current, after every frame read.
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
            EXPECT_EQ(s.lost.size(), 1u);
            for (const auto& lost : s.lost) {
                EXPECT_EQ(lost.listenerSetBefore, 0) << "told after the new link was made current";
                EXPECT_GE(lost.lastRead, lost.decodedBefore);
            }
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
    // The test holds the loop's waits and runs each try itself.
    retryWaits = std::make_shared<RetryWaits>();
    connectListener();
    server->setListening(false);
    server->dropAll();
    // The immediate attempt fails, then the loop tries once per wait.
    constexpr std::size_t kTries = 3;
    for (std::size_t i = 0; i < kTries; ++i)
        ASSERT_TRUE(retryWaits->runNext()) << "wait " << i << " never asked";
    ASSERT_TRUE(retryWaits->waitForAsked(kTries + 1));
    EXPECT_TRUE(waitFor([&] { return seen->warningCount() == kTries; })) << "one warning per try";
    EXPECT_FALSE(listener->isConnected());
    EXPECT_TRUE(listener->retryLoopRunning());
    server->setListening(true);
    ASSERT_TRUE(retryWaits->runNext());
    ASSERT_TRUE(waitFor([&] { return serverGot<messages::Connect>() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !listener->retryLoopRunning(); }));
    // No further try once connected: the stopped loop asked for no wait after the one that
    // connected.
    EXPECT_EQ(retryWaits->asked().size(), kTries + 1);
    EXPECT_EQ(retryWaits->pending(), 0u);
    EXPECT_TRUE(waitFor([&] { return seen->warningCount() == kTries + 1; })) << "the try that connected";
    EXPECT_EQ(serverGot<messages::Connect>(), 1u);
    // The link stayed down: reported once, however many tries the loop made.
    EXPECT_EQ(seen->disconnectCount(), 1u);
    EXPECT_EQ(seen->notificationCount(), 1u);
}

// The server refuses the user on reconnecting (password changed elsewhere, user disabled):
// whether the immediate attempt or a try of the loop meets the 401, nothing is tried again and
// the terminal hears why, once, after the drop was reported.
class RefusedReconnectionTest : public ReconnectionTest {
protected:
    void expectRefusedForGood(std::size_t waitsAsked) {
        ASSERT_TRUE(waitFor([&] { return !seen->refusalsSeen().empty(); }));
        EXPECT_EQ(seen->refusalsSeen(), std::vector<int>{401});
        EXPECT_EQ(server->refusedUpgrades(), 1);
        EXPECT_FALSE(listener->retryLoopRunning());
        EXPECT_TRUE(listener->reconnectDisabled());
        EXPECT_EQ(retryWaits->asked().size(), waitsAsked) << "a refused session was tried again";
        EXPECT_EQ(retryWaits->pending(), 0u);
        EXPECT_EQ(seen->disconnectCount(), 1u);
        EXPECT_FALSE(listener->isConnected());
    }
};

TEST_F(RefusedReconnectionTest, ByTheImmediateAttempt) {
    retryWaits = std::make_shared<RetryWaits>();
    connectListener();
    server->setRefuseUpgrade(401);
    server->dropAll();
    expectRefusedForGood(0);
}

TEST_F(RefusedReconnectionTest, ByATryOfTheLoop) {
    retryWaits = std::make_shared<RetryWaits>();
    connectListener();
    server->setListening(false);
    server->dropAll();
    ASSERT_TRUE(retryWaits->waitForAsked(1));
    server->setListening(true);
    server->setRefuseUpgrade(401);
    ASSERT_TRUE(retryWaits->runNext());
    expectRefusedForGood(1);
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
    retryWaits = std::make_shared<RetryWaits>();
    connectListener();
    listener->setReconnectDisabled(true);
    server->closeAll(1001, "fin");
    ASSERT_TRUE(waitFor([&] { return seen->disconnectCount() == 1; }));
    // No try was scheduled: the loop never asked for a wait.
    EXPECT_TRUE(retryWaits->asked().empty());
    EXPECT_EQ(seen->notificationCount(), 0u);
    EXPECT_EQ(seen->warningCount(), 0u);
    EXPECT_FALSE(listener->retryLoopRunning());
    EXPECT_FALSE(listener->isConnected());
    EXPECT_EQ(server->acceptedUpgrades(), 1);

    // The toolbar still connects it.
    listener->stopServiceForce();
    EXPECT_TRUE(listener->isConnected());
    EXPECT_TRUE(retryWaits->asked().empty());
}

// The shipped waits: the first attempt of an outage at once, then 7 s doubling up to a minute,
// each shortened by at most a quarter.
TEST(ReconnectionWaits, GrowFromThePeriodToTheCeilingShortenedByTheJitter) {
    const ListenerTimings t;
    struct Row {
        std::uint32_t failed;
        double unit;
        long long ms;
    };
    const Row rows[] = {
        {0, 0.0, 0},       {0, 0.99, 0},     {1, 0.0, 7'000},   {1, 0.5, 6'125},
        {1, 1.0, 5'250},   {2, 0.0, 14'000}, {3, 0.0, 28'000},  {4, 0.0, 56'000},
        {5, 0.0, 60'000},  {5, 1.0, 45'000}, {64, 0.0, 60'000}, {4'000'000'000u, 0.3, 55'500},
        {2, -3.0, 14'000}, {2, 7.0, 10'500},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.failed) + " failed, draw " + std::to_string(r.unit));
        EXPECT_EQ(t.retryDelay(r.failed, r.unit).count(), r.ms);
    }
}

class ReconnectionBackOffTest : public LinkFixture {
protected:
    static constexpr auto kPeriod = 1000ms;
    static constexpr auto kCeiling = 3000ms;
    // The waits with every draw at 0.5: an eighth off each step.
    static constexpr std::chrono::milliseconds kWaits[] = {0ms, 875ms, 1750ms, 2625ms, 2625ms, 2625ms, 2625ms};

    void SetUp() override { open(); }
    // A fresh server and a listener connected to it, with waits of its own.
    void open() {
        retryWaits = std::make_shared<RetryWaits>();
        auto t = fastTimings();
        t.retryPeriod = kPeriod;
        t.retryCeiling = kCeiling;
        t.retryJitter = 0.25;
        connectListener("ana", "secreto", t);
        establish();
    }
    // The session as the terminal opens it: its Connect answered by the server.
    void establish() {
        const auto answered = serverConnectsSeen();
        messages::Connect connect;
        connect.set_username("ana");
        ASSERT_TRUE(ListenerTestAccess::send(*listener, connect));
        ASSERT_TRUE(waitFor([&] { return serverConnectsSeen() > answered; }));
    }
    std::size_t serverConnectsSeen() const {
        return seen->with([](const Seen& s) {
            return static_cast<std::size_t>(
                std::count_if(s.decoded.begin(), s.decoded.end(),
                              [](const DecodedMessage& d) { return d.as<messages::Connect>() != nullptr; }));
        });
    }
};

// A server that keeps hanging up, each way it can: the first attempt of the outage is made at
// once, every later one after a wait that doubles up to the ceiling; exactly one attempt per
// wait; the outage reported once. Once the server answers again the link is established and the
// next outage starts afresh.
TEST_F(ReconnectionBackOffTest, EveryWayOfHangingUpBacksOff) {
    struct Path {
        const char* name;
        std::function<void(TradingServer&)> fault;
        std::function<void(TradingServer&)> trigger;
        std::function<void(TradingServer&)> heal;
        bool firstAtOnce;  // a normal close or a drop reconnects at once, outside the loop
        bool upgrades;     // each attempt reaches the upgrade (else: each is refused)
    };
    const Path paths[] = {
        {"refused", [](TradingServer& s) { s.setListening(false); }, [](TradingServer& s) { s.dropAll(); },
         [](TradingServer& s) { s.setListening(true); }, true, false},
        {"dropped after the upgrade", [](TradingServer& s) { s.setHangUp(TradingServer::HangUp::AfterUpgrade); },
         [](TradingServer& s) { s.dropAll(); }, [](TradingServer& s) { s.setHangUp(TradingServer::HangUp::Never); },
         true, true},
        {"closed with 1011 after the upgrade",
         [](TradingServer& s) { s.setHangUp(TradingServer::HangUp::AfterUpgrade, 1011); },
         [](TradingServer& s) { s.closeAll(1011, "x"); },
         [](TradingServer& s) { s.setHangUp(TradingServer::HangUp::Never); }, false, true},
        {"closed before the Connect answer",
         [](TradingServer& s) { s.setHangUp(TradingServer::HangUp::OnConnect, 1011); },
         [](TradingServer& s) { s.closeAll(1011, "x"); },
         [](TradingServer& s) { s.setHangUp(TradingServer::HangUp::Never); }, false, true},
    };
    constexpr std::size_t kRuns = 5;
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        listener.reset();
        server = std::make_unique<TradingServer>(serverOptions());
        server->start();
        open();
        const int upgradesBefore = server->acceptedUpgrades();
        const auto warnings = seen->warningCount();
        const auto disconnects = seen->disconnectCount();
        const auto notifications = seen->notificationCount();
        const auto answers = serverConnectsSeen();
        path.fault(*server);
        path.trigger(*server);
        // An immediate attempt asks for no wait; the loop's first try after it waits a period.
        const std::size_t skip = path.firstAtOnce ? 1 : 0;
        for (std::size_t i = 0; i < kRuns; ++i)
            ASSERT_TRUE(retryWaits->runNext()) << "wait " << i << " never asked";
        // The last attempt failed too: it asked for the next wait, and nothing else is running.
        ASSERT_TRUE(retryWaits->waitForAsked(kRuns + 1));
        const auto asked = retryWaits->asked();
        ASSERT_EQ(asked.size(), kRuns + 1) << "more than one loop";
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(asked[i], kWaits[i + skip]) << "wait " << i;
        const int attempts = static_cast<int>(kRuns + skip);
        if (path.upgrades) {
            EXPECT_TRUE(waitFor([&] { return server->acceptedUpgrades() - upgradesBefore == attempts; }))
                << server->acceptedUpgrades() - upgradesBefore << " upgrades for " << attempts << " attempts";
        }
        EXPECT_EQ(seen->warningCount() - warnings, kRuns) << "one warning per try of the loop";
        EXPECT_EQ(seen->disconnectCount() - disconnects, 1u) << "one outage";
        EXPECT_EQ(seen->notificationCount() - notifications, 1u);
        EXPECT_EQ(retryWaits->pending(), 1u);

        // The server answers again: the held try connects and the Connect is answered.
        path.heal(*server);
        ASSERT_TRUE(retryWaits->runNext());
        ASSERT_TRUE(waitFor([&] { return serverConnectsSeen() == answers + 1; }));
        EXPECT_TRUE(listener->isConnected());
        EXPECT_FALSE(listener->retryLoopRunning());
        // A new outage starts from the quick first attempt and is reported again.
        server->closeAll(4000, "otra");
        ASSERT_TRUE(retryWaits->waitForAsked(kRuns + 2));
        EXPECT_EQ(retryWaits->asked()[kRuns + 1], 0ms);
        EXPECT_EQ(seen->disconnectCount() - disconnects, 2u);
    }
}

// The close of each hang-up is logged at the 1st, 2nd and 4th of a row, not each time.
TEST_F(ReconnectionBackOffTest, ARepeatedCloseIsLoggedAtGrowingIntervals) {
    auto logger = LogConfig::get(SimpleWebSocketListener::kLoggerName);
    auto out = std::make_shared<std::ostringstream>();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*out);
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
    server->setHangUp(TradingServer::HangUp::AfterUpgrade, 1011);
    server->closeAll(1011, "x");
    constexpr std::size_t kRuns = 6;
    for (std::size_t i = 0; i < kRuns; ++i)
        ASSERT_TRUE(retryWaits->runNext());
    ASSERT_TRUE(retryWaits->waitForAsked(kRuns + 1));
    // The first close ("x"), then six hang-ups in a row: logged at the 1st, 2nd and 4th.
    auto count = [&](const std::string& what) {
        logger->flush();
        const std::string text = out->str();
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return server->acceptedUpgrades() == 1 + static_cast<int>(kRuns); }));
    EXPECT_TRUE(waitFor([&] { return count("######## DESCONEXION") == 4; })) << out->str();
    EXPECT_EQ(count("DESCONEXION reason x 1011"), 1u);
    EXPECT_EQ(count("(2 veces seguidas)"), 1u);
    EXPECT_EQ(count("(4 veces seguidas)"), 1u);
}
