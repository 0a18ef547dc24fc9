// The candles each instrument keeps from its statistics, and the change signal only a followed
// instrument sends.
#include "blotter/model/market/CandleHistory.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using modeltest::drain;
using modeltest::onWorker;

namespace {

messages::Ohlcv ohlcv(std::int64_t minute, double close) {
    messages::Ohlcv c;
    c.set_open(close - 1);
    c.set_high(close + 2);
    c.set_low(close - 2);
    c.set_close(close);
    c.set_volume(100);
    c.mutable_t()->set_seconds(1768482000 + 60 * minute);
    return c;
}

std::vector<double> closes(const std::vector<CandleHistory::Candle>& candles) {
    std::vector<double> out;
    for (const auto& c : candles)
        out.push_back(c.close);
    return out;
}

class CandleHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { CandleHistory::instance().clearForTests(); }
    void TearDown() override { CandleHistory::instance().clearForTests(); }
};

TEST_F(CandleHistoryTest, KeepsOneCandlePerTimeInTimeOrderTheNewestMessageWinning) {
    auto& history = CandleHistory::instance();
    auto series = history.series("candles-a");
    series->apply(ohlcv(2, 20), 10);
    series->apply(ohlcv(2, 21), 12);  // the same minute, newer
    series->apply(ohlcv(2, 5), 11);   // the same minute, an older message handled late
    series->apply(ohlcv(0, 1), 13);   // an earlier minute, late
    series->apply(ohlcv(1, 10), 14);  // between the two
    series->apply(ohlcv(3, 30), 15);
    EXPECT_EQ(closes(history.candles("candles-a")), (std::vector<double>{1, 10, 21, 30}));
    // The topic's series is the one the books apply to; another topic keeps its own.
    EXPECT_EQ(history.series("candles-a"), series);
    EXPECT_TRUE(history.candles("candles-b").empty());

    // Only the latest kCap candles stay.
    for (std::size_t m = 0; m < CandleHistory::kCap + 5; ++m)
        series->apply(ohlcv(static_cast<std::int64_t>(100 + m), static_cast<double>(m)), 100 + m);
    const auto kept = history.candles("candles-a");
    ASSERT_EQ(kept.size(), CandleHistory::kCap);
    EXPECT_EQ(kept.front().close, 5.0);
    EXPECT_EQ(kept.back().close, static_cast<double>(CandleHistory::kCap + 4));
}

TEST_F(CandleHistoryTest, OnlyAFollowedTopicSignalsAndOncePerTurnOfTheEventLoop) {
    auto& history = CandleHistory::instance();
    std::vector<std::string> signalled;
    const auto connection = QObject::connect(&history, &CandleHistory::candlesChanged, &history,
                                             [&](const std::string& topic) { signalled.push_back(topic); });
    history.watch("followed");
    onWorker([&] {
        for (int m = 0; m < 5; ++m) {
            history.series("followed")->apply(ohlcv(m, m), static_cast<std::uint64_t>(m + 1));
            history.series("unfollowed")->apply(ohlcv(m, m), static_cast<std::uint64_t>(m + 1));
        }
    });
    drain();
    EXPECT_EQ(signalled, (std::vector<std::string>{"followed"}));
    EXPECT_EQ(history.candles("unfollowed").size(), 5u);

    // A change after the signal went out signals again; none once the chart stops following.
    history.apply("followed", ohlcv(9, 9), 20);
    drain();
    EXPECT_EQ(signalled.size(), 2u);
    history.unwatch("followed");
    history.unwatch("followed");  // one too many is harmless
    history.apply("followed", ohlcv(10, 10), 21);
    drain();
    EXPECT_EQ(signalled.size(), 2u);
    QObject::disconnect(connection);
}

}  // namespace
