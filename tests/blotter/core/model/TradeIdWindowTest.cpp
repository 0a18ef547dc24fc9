#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "blotter/model/market/TradeIdWindow.h"

namespace {

// Against a plain list of the same rule, over ids of every length around the in-entry size
// and far more ids than the window: the same ids kept, with the same numbers, at every step.
TEST(TradeIdWindowTest, KeepsTheNewestIdsAsAPlainListWould) {
    constexpr std::size_t kCapacity = 40;
    constexpr std::size_t kSlack = 7;
    TradeIdWindow window(kCapacity, kSlack);
    std::deque<std::pair<std::string, std::uint64_t>> expected;
    const auto idOf = [](int i) { return std::string(static_cast<std::size_t>(i % 70), 'k') + std::to_string(i); };
    for (int i = 0; i < 2000; ++i) {
        const std::string id = idOf(i);
        ASSERT_EQ(window.find(id), nullptr) << i;
        window.add(id, static_cast<std::uint64_t>(i + 1));
        expected.emplace_back(id, i + 1);
        if (expected.size() > kCapacity + kSlack)
            expected.erase(expected.begin(), expected.end() - static_cast<std::ptrdiff_t>(kCapacity));
        ASSERT_EQ(window.size(), expected.size()) << i;
        // Lowering a kept number sticks.
        if (i % 5 == 0)
            *window.find(id) = 0;
        if (i % 5 == 0)
            expected.back().second = 0;
    }
    for (const auto& [id, seq] : expected) {
        const std::uint64_t* kept = window.find(id);
        ASSERT_NE(kept, nullptr) << id;
        EXPECT_EQ(*kept, seq) << id;
    }
    EXPECT_FALSE(window.contains(idOf(static_cast<int>(2000 - kCapacity - kSlack - 1))));
    EXPECT_FALSE(window.contains("never"));
    // An empty id is an id like any other.
    window.add("", 7);
    EXPECT_TRUE(window.contains(""));
}

}  // namespace
