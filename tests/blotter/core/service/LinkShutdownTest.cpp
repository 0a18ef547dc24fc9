// The ordered end of a session waits for the client pool in the pool's own actor system.
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include <caf/all.hpp>

#include "blotter/service/LinkShutdown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Polls until pred holds or the deadline passes; whether it held.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LinkShutdown, EndsAClientPoolOfAnotherActorSystemAndItsWorkers) {
    caf::actor_system_config config;
    caf::actor_system system(config);
    auto live = std::make_shared<std::atomic<int>>(0);
    auto factory = [&system, live] {
        // An argument to the actor's function: spawning a function of none binds a reference to
        // an empty argument tuple, which the undefined-behaviour sanitizer refuses.
        auto a = system.spawn([](HandoffOrderedActor*, int) -> caf::behavior { return {[](int) {}}; }, 0);
        live->fetch_add(1);
        a->attach_functor([live] { live->fetch_sub(1); });
        return a;
    };
    caf::actor pool = caf::actor_pool::make(system.dummy_execution_unit(), 3, factory, caf::actor_pool::round_robin());
    ASSERT_EQ(live->load(), 3);
    auto poolDown = std::make_shared<std::atomic<bool>>(false);
    pool->attach_functor([poolDown] { poolDown->store(true); });

    LinkShutdown::stop(nullptr, pool, 5s);

    // stop returns once the pool and its workers reported down; the counters' own clean-up runs
    // right behind that report.
    EXPECT_TRUE(eventually([&] { return poolDown->load(); }));
    EXPECT_TRUE(eventually([&] { return live->load() == 0; }));
}

}  // namespace
