#include "blotter/ws/ScheduledExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace std::chrono_literals;

namespace {
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
}  // namespace

// What a task touches is declared before its executor: the executor joins its threads as it
// goes, and a repeating task runs until then.
TEST(ScheduledExecutorTest, RunsOfOneRepeatingTaskNeverOverlap) {
    std::atomic<int> running{0}, maxRunning{0}, runs{0};
    ScheduledExecutor executor(2);
    executor.scheduleWithFixedDelay(0ms, 1ms, [&] {
        const int now = ++running;
        maxRunning = std::max(maxRunning.load(), now);
        std::this_thread::sleep_for(3ms);
        --running;
        ++runs;
    });
    ASSERT_TRUE(eventually([&] { return runs >= 5; }));
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST(ScheduledExecutorTest, TaskMayCancelItselfOrShutTheExecutorDown) {
    std::atomic<int> runs{0};
    std::atomic<std::uint64_t> handle{0};
    std::promise<void> third;
    std::promise<void> done;
    ScheduledExecutor executor(2);
    handle = executor.scheduleWithFixedDelay(0ms, 1ms, [&] {
        if (++runs == 3) {
            executor.cancel(handle);
            third.set_value();
        }
    });
    third.get_future().wait();
    executor.schedule(5ms, [&] {
        executor.shutdown();
        done.set_value();
    });
    done.get_future().wait();
    EXPECT_EQ(runs.load(), 3) << "a cancelled task does not repeat";
    EXPECT_TRUE(executor.isShutdown());
    EXPECT_EQ(executor.schedule(0ms, [] {}), 0u) << "refused after shutdown";
}

TEST(ScheduledExecutorTest, ShutdownDropsPendingTasks) {
    std::atomic<bool> ran{false};
    {
        ScheduledExecutor executor(1);
        executor.schedule(10s, [&] { ran = true; });
        executor.shutdown();
    }  // joins at once: nothing waits for the pending task
    EXPECT_FALSE(ran.load());
}

TEST(ScheduledExecutorTest, LastOwnerMayBeItsOwnTask) {
    auto executor = std::make_shared<ScheduledExecutor>(1);
    std::promise<void> released;
    executor->schedule(0ms,
                       [&released, keep = std::make_shared<std::shared_ptr<ScheduledExecutor>>(executor)]() mutable {
                           keep->reset();  // may be the last reference: destroyed on its own thread
                           released.set_value();
                       });
    executor.reset();
    EXPECT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
}

// A pending task that is the last owner of its executor is dropped by cancel() or shutdown():
// the executor goes away with it, without re-entering its own lock.
TEST(ScheduledExecutorTest, ADroppedTaskMayOwnItsExecutor) {
    for (const bool viaCancel : {false, true}) {
        std::promise<bool> dropped;
        std::thread([&dropped, viaCancel] {
            auto executor = std::make_shared<ScheduledExecutor>(1);
            ScheduledExecutor* raw = executor.get();
            const std::weak_ptr<ScheduledExecutor> watch = executor;
            const auto handle = raw->schedule(10s, [keep = executor] {});
            executor.reset();
            if (viaCancel)
                raw->cancel(handle);
            else
                raw->shutdown();
            dropped.set_value(watch.expired());
        }).detach();  // left behind only if it hangs
        auto result = dropped.get_future();
        ASSERT_EQ(result.wait_for(5s), std::future_status::ready) << (viaCancel ? "cancel" : "shutdown");
        EXPECT_TRUE(result.get());
    }
}
