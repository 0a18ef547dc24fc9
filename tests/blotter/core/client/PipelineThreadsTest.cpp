// CAF before Qt: Qt's keyword macros clash with CAF's names.
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include <caf/all.hpp>

#include "blotter/Repository.h"
#include "module/protocolbuff/utils/ThreadLatency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using std::chrono::microseconds;

// On a thread of its own, so that the test's thread keeps what it had.
template <typename F>
auto onNewThread(F&& f) {
    std::packaged_task<decltype(f())()> task(std::forward<F>(f));
    auto result = task.get_future();
    std::thread(std::move(task)).join();
    return result.get();
}

// Whether this kernel takes a slice request at all (not every one does).
bool slicesSupported() {
    return onNewThread([] { return ThreadLatency::requestShortSlice(); });
}

}  // namespace

TEST(PipelineThreadsTest, ShortSliceKeepsNicenessAndOnlyTheAskingThreadGetsIt) {
    if (!slicesSupported())
        GTEST_SKIP() << "this kernel takes no slice request";
    struct Seen {
        std::optional<microseconds> before;
        bool asked = false;
        std::optional<microseconds> after;
        int nice = 0;
    };
    const Seen seen = onNewThread([] {
        Seen s;
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        setpriority(PRIO_PROCESS, tid, 5);
        s.before = ThreadLatency::slice();
        s.asked = ThreadLatency::requestShortSlice();
        s.after = ThreadLatency::slice();
        s.nice = getpriority(PRIO_PROCESS, tid);
        return s;
    });
    EXPECT_NE(seen.before, ThreadLatency::kPipelineSlice);
    EXPECT_TRUE(seen.asked);
    EXPECT_EQ(seen.after, ThreadLatency::kPipelineSlice);
    // A short slice is no higher priority: the thread's niceness stays what it was.
    EXPECT_EQ(seen.nice, 5);
    // A thread that did not ask keeps the default.
    EXPECT_NE(onNewThread([] { return ThreadLatency::slice(); }), ThreadLatency::kPipelineSlice);
    EXPECT_FALSE(onNewThread([] { return ThreadLatency::requestShortSlice(microseconds{0}); }));
}

TEST(PipelineThreadsTest, ActorWorkersRunOnShortSlices) {
    if (!slicesSupported())
        GTEST_SKIP() << "this kernel takes no slice request";
    auto& system = Repository::actorSystem();
    // Several actors, so that more than one worker is likely to be seen.
    constexpr int kActors = 8;
    std::promise<void> go;
    auto start = go.get_future().share();
    std::vector<std::future<std::optional<microseconds>>> slices;
    for (int i = 0; i < kActors; ++i) {
        auto seen = std::make_shared<std::promise<std::optional<microseconds>>>();
        slices.push_back(seen->get_future());
        // What it needs as arguments: spawning a function of none binds a reference to an
        // empty argument tuple, which the undefined-behaviour sanitizer refuses.
        system.spawn(
            [](HandoffOrderedActor*, std::shared_ptr<std::promise<std::optional<microseconds>>> seen,
               std::shared_future<void> start) {
                start.wait();
                seen->set_value(ThreadLatency::slice());
            },
            seen, start);
    }
    go.set_value();
    for (auto& s : slices) {
        ASSERT_EQ(s.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(s.get(), ThreadLatency::kPipelineSlice);
    }
}
