// The session a login opens is kept by the core's one owner, not by the login window.
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include <caf/all.hpp>

#include "module/protocolbuff/tcp/DecodedMessage.h"

#include "blotter/Repository.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Polls pred every 5 ms until it holds or limit has passed. An actor may stop on another thread
// some time after the call that ends it, so the tests wait for its flag instead of reading it
// once.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        // Checked only after pred has failed, so pred runs at least once even with a limit of
        // zero.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The session is static state of Repository, shared by every test in the process, so the fixture
// resets it on both sides of each test.
class SessionOwner : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    // Ends the session while the actor system still exists: the fixture's members are destroyed
    // only after TearDown. This also covers a test that stopped early with its session open.
    void TearDown() override {
        Repository::endSession();
        Repository::resetForTests();
    }

    // A client pool (as the login starts) that says when it is down.
    caf::actor watchedActor(std::shared_ptr<std::atomic<bool>> down) {
        // The pool calls this for its one worker, which accepts a DecodedMessage and does nothing
        // with it.
        auto worker = [this] {
            return system.spawn(
                [](HandoffOrderedActor*, int) -> caf::behavior { return {[](const DecodedMessage&) {}}; }, 0);
        };
        caf::actor pool =
            caf::actor_pool::make(system.dummy_execution_unit(), 1, worker, caf::actor_pool::round_robin());
        // Runs when the pool terminates. The functor holds its own reference to the flag, so a
        // late call still writes to live memory, and the flag is atomic because that call may come
        // from another thread.
        pool->attach_functor([down] { down->store(true); });
        return pool;
    }
    // A link that is never connected (nothing listens on the port).
    std::shared_ptr<SimpleWebSocketListener> link(const caf::actor& actor) {
        // Each call builds a new listener with a client of its own, so comparing addresses tells
        // two links apart.
        return std::make_shared<SimpleWebSocketListener>(std::make_shared<WsClient>(), actor, system,
                                                         messages::HALVANE_SERVICES, "ana", "ws://127.0.0.1:9",
                                                         UpgradeRequest{});
    }

    caf::actor_system_config config;
    // Declared after config because the system refers to it: config must be built first and
    // destroyed last.
    caf::actor_system system{config};
};

TEST_F(SessionOwner, TheLoginsLinkAndActorAreInUseUntilTheSessionEndsAndAnEarlierActorStops) {
    auto firstDown = std::make_shared<std::atomic<bool>>(false);
    auto secondDown = std::make_shared<std::atomic<bool>>(false);
    const caf::actor first = watchedActor(firstDown);
    const caf::actor second = watchedActor(secondDown);
    const auto firstLink = link(first);
    const auto secondLink = link(second);

    Repository::openSession(firstLink, first);
    EXPECT_EQ(Repository::clientService(), firstLink.get());
    EXPECT_EQ(Repository::clientActor(), first);
    EXPECT_EQ(Repository::sessionLink(), firstLink);

    // A second login of the run: its link and actor take over, the first login's actor stops.
    Repository::openSession(secondLink, second);
    EXPECT_EQ(Repository::clientService(), secondLink.get());
    EXPECT_EQ(Repository::clientActor(), second);
    EXPECT_EQ(Repository::sessionLink(), secondLink);
    EXPECT_TRUE(eventually([&] { return firstDown->load(); }));
    // Read once the first actor is known to be down, so the takeover has had its effect before the
    // second is found still running.
    EXPECT_FALSE(secondDown->load());

    Repository::endSession();
    EXPECT_EQ(Repository::clientService(), nullptr);
    EXPECT_FALSE(Repository::clientActor());
    EXPECT_FALSE(Repository::sessionLink());
    EXPECT_TRUE(eventually([&] { return secondDown->load(); }));
}

TEST_F(SessionOwner, TheEndLeavesALinkAndActorInUseThatAreNotTheSessions) {
    auto sessionDown = std::make_shared<std::atomic<bool>>(false);
    auto otherDown = std::make_shared<std::atomic<bool>>(false);
    const caf::actor sessionActor = watchedActor(sessionDown);
    const caf::actor other = watchedActor(otherDown);
    const auto sessionLink = link(sessionActor);
    const auto otherLink = link(other);

    Repository::openSession(sessionLink, sessionActor);
    // From here the link and actor in use differ from those the session was opened with, so
    // endSession must clear only what belongs to the session.
    Repository::setClientService(otherLink.get());
    Repository::setClientActor(other);
    Repository::endSession();

    EXPECT_EQ(Repository::clientService(), otherLink.get());
    EXPECT_EQ(Repository::clientActor(), other);
    EXPECT_FALSE(Repository::sessionLink());
    EXPECT_TRUE(eventually([&] { return sessionDown->load(); }));
    EXPECT_FALSE(otherDown->load());
    // The session did not own this actor, so endSession left it running. The test stops it itself,
    // since the actor system's destructor waits for actors that are still alive.
    caf::anon_send_exit(other, caf::exit_reason::user_shutdown);
}

}  // namespace
