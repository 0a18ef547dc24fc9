// A flood of one kind of event writes one line per burst, with the count and the first event.
#include "module/protocolbuff/utils/BurstLog.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using codectest::LogCapture;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLogger = "test.BurstLog";

// Waits for a condition (a hang guard, not a timing check).
template <typename Condition>
bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(BurstLog, ABurstFromManyThreadsIsOneLineWithItsCountAndItsFirstEvent) {
    LogCapture log{{kLogger}};
    std::atomic<int> described{0};
    {
        // Bursts end only when flushed here.
        BurstLog burst(kLogger, spdlog::level::warn, "Reportes descartados",
                       {std::chrono::hours(1), std::chrono::hours(1)});
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 5000; ++i)
                    burst.note([&] {
                        ++described;
                        return std::string("orden X");
                    });
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(log.lines().size(), 0u);
        burst.flush();
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count(spdlog::level::warn, "Reportes descartados: 20000 en "), 1u) << log.lines()[0].text;
        EXPECT_EQ(log.count(spdlog::level::warn, "el primero: orden X"), 1u);
        EXPECT_EQ(described.load(), 1) << "only the first of a burst is described";

        // The next burst has a line of its own; one event alone is told as it is.
        burst.note([] { return std::string("orden Y"); });
        burst.flush();
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[1].text, "Reportes descartados: orden Y");
        burst.flush();
        EXPECT_EQ(log.lines().size(), 2u) << "nothing pending";

        burst.note([] { return std::string("orden Z"); });
        EXPECT_EQ(burst.total(), 20002u);
    }
    // What was pending is written when the log goes.
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[2].text, "Reportes descartados: orden Z");
}

TEST(BurstLog, ABurstIsWrittenOnceTheEventsStop) {
    LogCapture log{{kLogger}};
    BurstLog burst(kLogger, spdlog::level::err, "Mensajes cortados", {20ms, std::chrono::hours(1)});
    for (int i = 0; i < 100; ++i)
        burst.note([] { return std::string("Order.text"); });
    // However the bursts were split, every event is counted in a line of its own burst.
    ASSERT_TRUE(eventually([&] {
        std::uint64_t counted = 0;
        for (const auto& line : log.lines()) {
            const auto at = line.text.find(": ");
            const auto rest = line.text.substr(at + 2);
            counted += rest.rfind("Order.text", 0) == 0 ? 1 : std::stoull(rest);
        }
        return counted == 100;
    }));
    EXPECT_EQ(log.count(spdlog::level::err, "Mensajes cortados"), log.lines().size());
}
