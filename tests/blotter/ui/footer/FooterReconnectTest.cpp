// "Reconectar" against the in-process trading server on a free loopback port.
// CAF before Qt: Qt's keyword macros clash with CAF's stream headers.
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/all.hpp>

#include "FooterFixture.h"
#include "TradingServer.h"
#include "blotter/model/market/BookVO.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

namespace {

using namespace std::chrono_literals;

// Drives the footer's reconnect button against a running server and checks both ends of the link.
// SetUp starts the server, builds the listener from its URL and hands it to the footer, but does
// not connect it. The first test opens the session itself and expects the button to replace it
// with a second one; the other leaves it unopened and expects a single first connection. The
// server's counters tell the two paths apart.
class FooterLink : public FooterFixture {
protected:
    static constexpr const char* kKey = "0123456789abcdef";

    void SetUp() override {
        FooterFixture::SetUp();
        // Spawned with an argument: CAF's spawn of a function without arguments binds a null
        // reference internally (flagged by the UB sanitizer).
        clientActor =
            system->spawn([](HandoffOrderedActor*, int) -> caf::behavior { return {[](const DecodedMessage&) {}}; }, 0);
        ServerOptions o;
        o.port = 0;
        o.users = {{"ana", "secreto"}};
        o.cipherKey = kKey;
        o.updateIntervalMs = 0;
        server = std::make_unique<TradingServer>(o);
        // Has to come before the listener is built: with port 0 the real port is known only once
        // the server has bound, and server->url() must carry it.
        server->start();
        UpgradeRequest request;
        request.setHeader("Authorization", UpgradeRequest::authorizationValue("ana", "secreto", kKey).value());
        ListenerHooks hooks;
        hooks.username = [] { return std::string("ana"); };
        ListenerTimings t;
        // The longest of these timings is 1000 ms, well inside the 5000 ms the tests and TearDown
        // allow for reconnectRunning() to turn false.
        t.connectTimeout = 1000ms;
        t.retryPeriod = 40ms;
        t.soundDelay = 30ms;
        t.soundAfterReconnect = 60ms;
        t.soundFallback = 30ms;
        listener = std::make_shared<SimpleWebSocketListener>(std::make_shared<WsClient>(), clientActor, *system,
                                                             messages::HALVANE_SERVICES, "ana", server->url(), request,
                                                             hooks, t);
        // The lambda reads the member through this at each call, so TearDown withdraws it before
        // resetting the listener.
        footer->setListenerSource([this] { return listener; });
    }
    void TearDown() override {
        // Nothing is dismantled under a reconnection in progress. EXPECT instead of ASSERT lets
        // the cleanup below run even when the 5000 ms pass.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !footer->reconnectRunning(); }, 5000));
        footer->setListenerSource(nullptr);
        listener.reset();
        server.reset();
        // By default the actor_system destructor waits for its actors, and this one never quits by
        // itself, so it is told to exit before system.reset().
        caf::anon_send_exit(clientActor, caf::exit_reason::user_shutdown);
        clientActor = nullptr;
        system.reset();
        FooterFixture::TearDown();
    }

    // Declared ahead of system, which is constructed from it and must be destroyed first.
    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    caf::actor clientActor;
    std::unique_ptr<TradingServer> server;
    std::shared_ptr<SimpleWebSocketListener> listener;
};

TEST_F(FooterLink, ClearsTheBooksClosesTheSessionAndConnectsAgain) {
    listener->connect();
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));

    const auto topic = Repository::createSuscripcion("CHILE", messages::BCS, messages::T2, messages::CS);
    ASSERT_TRUE(topic);
    auto book = Repository::book(*topic);
    ASSERT_TRUE(book);
    messages::IncrementalBook levels;
    levels.add_bids()->set_price(100);
    levels.add_asks()->set_price(101);
    book->update(levels, 1);
    // Without levels in the book beforehand, the isBookEmpty() check after the click would pass
    // even if nothing had been cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !book->isBookEmpty(); }, 2000));

    click("reconnect");
    ASSERT_EQ(popups->shown.size(), 1u);
    EXPECT_EQ(popups->shown[0].title, QString::fromUtf8("Reconexión"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !footer->reconnectRunning(); }, 5000));
    EXPECT_TRUE(button("reconnect")->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return book->isBookEmpty(); }, 2000));
    // The close with 1000 is answered by an immediate reconnection that sends Connect.
    EXPECT_TRUE(TradingServer::waitUntil([&] { return server->receivedOf<messages::Connect>().size() == 1; }));
    // One upgrade from listener->connect() and one from the button; a third would mean an extra
    // attempt.
    EXPECT_EQ(server->acceptedUpgrades(), 2);
    EXPECT_TRUE(TradingServer::waitUntil([&] { return listener->isConnected(); }));
}

TEST_F(FooterLink, WithoutSessionConnectsAnewWithoutHoldingTheWindow) {
    click("reconnect");
    // Read right after the click with no wait in between: the click has already returned while the
    // reconnection is still under way.
    EXPECT_FALSE(button("reconnect")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !footer->reconnectRunning(); }, 5000));
    EXPECT_TRUE(button("reconnect")->isEnabled());
    EXPECT_TRUE(listener->isConnected());
    // Counted once the server's accept completes, which may be after the client read the answer.
    EXPECT_TRUE(TradingServer::waitUntil([&] { return server->acceptedUpgrades() >= 1; }));
    // The wait above accepts 1 or more, so this exact comparison is what catches a duplicate
    // connection.
    EXPECT_EQ(server->acceptedUpgrades(), 1);
}

}  // namespace
