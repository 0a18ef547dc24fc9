// The chart page draws the candles that the statistics of a subscribed instrument bring,
// locally: the candles of a test instrument are handed to the client actor as the server
// sends them, and the page shows one candle per candle time.
#include "DesktopFixture.h"

#include "blotter/controller/desktop/GraficoController.h"
#include "blotter/model/market/CandleHistory.h"

#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QChartView>

#include <cstdlib>
#include <memory>

namespace {

using ChartPage = DesktopFixture;

// A statistic of SQM-B on BCS, T2, CS carrying the candle of the minute at `minute`.
std::shared_ptr<messages::Statistic> candle(int minute, double open, double high, double low, double close) {
    auto s = std::make_shared<messages::Statistic>();
    s->set_symbol("SQM-B");
    s->set_securityexchange(messages::BCS);
    s->set_settltype(messages::T2);
    s->set_securitytype(messages::CS);
    auto* c = s->mutable_ohlcv();
    c->set_open(open);
    c->set_high(high);
    c->set_low(low);
    c->set_close(close);
    c->set_volume(1000);
    c->mutable_t()->set_seconds(1768482000 + 60 * minute);
    return s;
}

struct Shown {
    double open, high, low, close;
};

std::vector<Shown> shown(const GraficoController& page) {
    std::vector<Shown> out;
    for (const auto* set : page.candles()->sets())
        out.push_back({set->open(), set->high(), set->low(), set->close()});
    return out;
}

TEST_F(ChartPage, ShowsTheCandlesTheClientActorReceivedForItsInstrument) {
    const auto book = bookOf("SQM-B", {41200}, {41300});
    GraficoController page;
    ASSERT_NE(page.chartView(), nullptr);
    EXPECT_EQ(page.webViewContainer()->findChildren<QChartView*>().size(), 1);
    page.showInstrument(book->getId(), QStringLiteral("SQM-B"));
    EXPECT_TRUE(shown(page).empty());

    std::uint64_t seq = 10;
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{++seq, candle(0, 41000, 41500, 40900, 41200)}));
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{++seq, candle(1, 41200, 41300, 41100, 41250)}));
    // The same minute again, newer: it replaces the candle; an older copy arriving late does not.
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{++seq, candle(1, 41200, 41400, 41100, 41350)}));
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{seq - 1, candle(1, 1, 1, 1, 1)}));
    // Another instrument's candles stay off this page.
    auto other = candle(2, 5, 6, 4, 5);
    other->set_symbol("LTM");
    bookOf("LTM", {13}, {14});
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{++seq, other}));
    drain();

    const auto candles = shown(page);
    ASSERT_EQ(candles.size(), 2u);
    EXPECT_EQ(candles[0].open, 41000);
    EXPECT_EQ(candles[0].high, 41500);
    EXPECT_EQ(candles[0].low, 40900);
    EXPECT_EQ(candles[0].close, 41200);
    EXPECT_EQ(candles[1].high, 41400);
    EXPECT_EQ(candles[1].close, 41350);
    EXPECT_EQ(page.chartView()->chart()->title(), QStringLiteral("SQM-B"));

    // For a person to look at: CHART_SCREENSHOT=file.png saves the page.
    if (const char* path = std::getenv("CHART_SCREENSHOT")) {
        for (int m = 2; m < 40; ++m) {
            const double base = 41250 + 40 * ((m * 7) % 11) - 150;
            ASSERT_TRUE(ClientActor::dispatch(
                DecodedMessage{++seq, candle(m, base, base + 90, base - 70, base + (m % 3 - 1) * 50)}));
        }
        drain();
        page.resize(1000, 630);
        page.show();
        QTest::qWait(300);
        EXPECT_TRUE(page.grab().save(QString::fromLocal8Bit(path)));
    }
}

}  // namespace
