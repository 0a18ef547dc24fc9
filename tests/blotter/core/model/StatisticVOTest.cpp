#include <gtest/gtest.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QObject>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "module/protocolbuff/generator/TopicGenerator.h"
#include "ModelTestSupport.h"
#include "blotter/base/FrameTick.h"
#include "blotter/model/market/StatisticVO.h"

using modeltest::drain;
using modeltest::onWorker;

namespace {

// Counts the notify signals of every property of an object, by property name.
class PropertySignals : public QObject {
    Q_OBJECT
public:
    explicit PropertySignals(QObject* source) {
        const QMetaObject* meta = source->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal())
                continue;
            names_[property.notifySignalIndex()] = property.name();
            QObject::connect(source, property.notifySignal(), this, slot);
        }
    }
    int total() const {
        int n = 0;
        for (const auto& [name, count] : counts)
            n += count;
        return n;
    }
    int of(const std::string& name) const {
        const auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }
    void clear() { counts.clear(); }

    std::map<std::string, int> counts;

public slots:
    void hit() { ++counts[names_[senderSignalIndex()]]; }

private:
    std::map<int, std::string> names_;
};
messages::Statistic statistic() {
    messages::Statistic s;
    s.set_symbol("SQM-B");
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    s.set_bidpx(500.5);
    s.set_askpx(501);
    s.set_bidqty(1000);
    s.set_askqty(2000);
    s.set_last(500.75);
    s.set_tradevolume(123456.5);
    s.set_amount(99);
    s.set_vwap(500.6);
    s.set_imbalance(-3);
    s.set_ratio("1:2");
    s.set_totaldeamnd(10);
    s.set_totaldemand(77);
    s.mutable_ohlcv()->set_close(500.25);
    s.mutable_ohlcv()->set_open(498);
    s.mutable_ohlcv()->set_low(497);
    s.mutable_ohlcv()->set_high(502);
    return s;
}

class StatisticVOTest : public ::testing::Test {
protected:
    void SetUp() override { drain(); }
    void TearDown() override { drain(); }
};

TEST_F(StatisticVOTest, RefreshFormatsTextsAndKeepsNumbersRaw) {
    const StatisticVO vo(statistic(), 1);
    EXPECT_EQ(vo.getId(), TopicGenerator::getTopicMKD(statistic()));
    EXPECT_EQ(vo.getSymbol(), "SQM-B");
    EXPECT_EQ(vo.getSettlType(), "T2");
    EXPECT_EQ(vo.getSecurityExchange(), "BCS");
    EXPECT_EQ(vo.getSecurityType(), "CS");
    EXPECT_EQ(vo.getTick(), Decimal(1, 2));  // from bidPx 500.5 on BCS
    EXPECT_EQ(vo.getBidPx(), "500,50");
    EXPECT_EQ(vo.getAskPx(), "501,00");
    EXPECT_EQ(vo.getMid(), "500,75");
    EXPECT_EQ(vo.getLast(), "500,75");
    EXPECT_EQ(vo.getTradeVolume(), "123.456,50");
    EXPECT_EQ(vo.getTotalDeamnd(), "10,00");  // the misspelt field, not totalDemand
    EXPECT_EQ(vo.getDelta(), "0,00");         // unset reads as zero in the format
    EXPECT_EQ(vo.getRatio(), "1:2");
    EXPECT_EQ(vo.getBidQty(), 1000);
    EXPECT_EQ(vo.getAskQty(), 2000);
    EXPECT_EQ(vo.getVolume(), 123456.5);  // tradeVolume, not volume
    EXPECT_EQ(vo.getImbalance(), -3);
    EXPECT_EQ(vo.getClose(), 500.25);
    EXPECT_EQ(vo.getOpen(), 498);
    EXPECT_EQ(vo.getLow(), 497);
    EXPECT_EQ(vo.getHigh(), 502);
    ASSERT_TRUE(vo.getStatistic());
    EXPECT_EQ(vo.appliedSeq(), 1u);
}

TEST_F(StatisticVOTest, LiteralZeroAndCandleRules) {
    messages::Statistic s = statistic();
    s.set_askpx(0);
    s.set_tradevolume(-4);
    s.mutable_ohlcv()->set_close(-1);
    const StatisticVO vo(s, 1);
    EXPECT_EQ(vo.getMid(), "0");
    EXPECT_EQ(vo.getTradeVolume(), "0");
    EXPECT_EQ(vo.getVolume(), -4);
    EXPECT_EQ(vo.getClose(), 0);
    EXPECT_EQ(vo.getOpen(), 498);

    s.clear_ohlcv();
    StatisticVO none(s, 1);
    EXPECT_EQ(none.getOpen(), 0);
    EXPECT_EQ(none.getHigh(), 0);
}

TEST_F(StatisticVOTest, FormatFallsBackUntilAPositivePriceThenStaysFixed) {
    messages::Statistic empty;
    empty.set_last(2.5);
    StatisticVO vo(empty, 1);
    EXPECT_FALSE(vo.getDecimalFormat());
    EXPECT_TRUE(vo.getTick().isZero());
    EXPECT_EQ(vo.getLast(), "2,5000");  // fallback

    messages::Statistic fromClose;  // only the candle close is positive: 12.5 on BCS, tick 0.01
    fromClose.mutable_ohlcv()->set_close(12.5);
    fromClose.set_last(12.5);
    vo.update(fromClose, 2);
    EXPECT_EQ(vo.getTick(), Decimal(1, 2));
    EXPECT_EQ(vo.getLast(), "12,50");

    messages::Statistic otherBand;  // 5 would be a 0.001 tick; the first format stays
    otherBand.set_bidpx(5);
    otherBand.set_last(5);
    vo.update(otherBand, 3);
    EXPECT_EQ(vo.getTick(), Decimal(1, 2));
    EXPECT_EQ(vo.getLast(), "5,00");

    messages::Statistic askOnly;
    askOnly.set_askpx(50000);
    const StatisticVO fromAsk(askOnly, 1);
    EXPECT_EQ(fromAsk.getTick(), Decimal(1, 0));

    messages::Statistic noTable;  // no tick table: the price is the tick
    noTable.set_securityexchange(messages::BVC);
    noTable.set_bidpx(10);
    noTable.set_last(1234.56);
    const StatisticVO tenIsTick(noTable, 1);
    EXPECT_EQ(tenIsTick.getTick(), Decimal(10, 0));
    EXPECT_EQ(tenIsTick.getLast(), "1.235");
}

// Texts are kept per number between statistics: a number that did not change is shown in the
// format in use now, and one that changed gets its own text.
TEST_F(StatisticVOTest, UnchangedNumbersFollowANewFormat) {
    messages::Statistic first;  // no positive price: the fallback format
    first.set_last(2.5);
    first.set_delta(0.25);
    StatisticVO vo(first, 1);
    ASSERT_EQ(vo.getLast(), "2,5000");
    ASSERT_EQ(vo.getDelta(), "0,2500");

    messages::Statistic priced = first;  // the candle close sets a format of two decimals
    priced.mutable_ohlcv()->set_close(12.5);
    vo.update(priced, 2);
    EXPECT_EQ(vo.getLast(), "2,50");
    EXPECT_EQ(vo.getDelta(), "0,25");
    EXPECT_EQ(vo.getPriceTheoric(), "0,00");

    messages::Statistic moved = priced;
    moved.set_delta(-1);
    vo.update(moved, 3);
    EXPECT_EQ(vo.getLast(), "2,50");
    EXPECT_EQ(vo.getDelta(), "-1,00");
}

TEST_F(StatisticVOTest, OnlyChangedPropertiesSignal) {
    StatisticVO vo(statistic(), 1);
    PropertySignals changes(&vo);
    vo.update(statistic(), 2);  // the same figures again
    EXPECT_EQ(changes.total(), 0);

    messages::Statistic next = statistic();
    next.set_bidqty(1100);
    next.set_last(500.8);
    vo.update(next, 3);
    EXPECT_EQ(changes.total(), 2);
    EXPECT_EQ(changes.of("bidQty"), 1);
    EXPECT_EQ(changes.of("last"), 1);
}

// A statistic keeps its numbers; a text is formatted once when read, unless its signal is
// followed, and then at once, for the follower to get the new text. The row is told once.
TEST_F(StatisticVOTest, TextsAreFormattedWhenReadOrFollowedNotForEveryStatistic) {
    StatisticVO vo(statistic(), 1);
    int rowChanges = 0;
    QObject::connect(&vo, &StatisticVO::valuesChanged, [&] { ++rowChanges; });
    const auto formatted = [] { return StatisticVO::textsFormatted(); };
    std::uint64_t before = formatted();
    for (int i = 0; i < 5; ++i) {
        messages::Statistic next = statistic();
        next.set_last(510 + i);
        next.set_bidpx(505 + i);
        next.set_pricetheoric(520 + i);
        vo.update(next, static_cast<std::uint64_t>(2 + i));
    }
    EXPECT_EQ(formatted(), before) << "nothing read, nothing formatted";
    EXPECT_EQ(rowChanges, 5);
    EXPECT_EQ(vo.getLast(), "514,00");
    EXPECT_EQ(vo.getBidPx(), "509,00");
    EXPECT_EQ(vo.getLast(), "514,00");
    EXPECT_EQ(formatted(), before + 2) << "each text read once is made once";

    QString followed;
    QObject::connect(&vo, &StatisticVO::priceTheoricChanged, [&](const QString& text) { followed = text; });
    before = formatted();
    messages::Statistic next = statistic();
    next.set_last(514);
    next.set_bidpx(509);
    next.set_pricetheoric(600.5);
    vo.update(next, 10);
    EXPECT_EQ(followed, "600,50");
    // The old text of the followed field (never read) and its new one.
    EXPECT_EQ(formatted(), before + 2);
    EXPECT_EQ(rowChanges, 6);
}

// With no single figure followed, a statistic only tells the row, and its figures are set when
// one is read: a setter called after it still wins, a statistic bringing the figures already
// shown tells nothing, and a figure followed later hears the newest statistic.
TEST_F(StatisticVOTest, ARowFollowedAsAWholeTakesItsFiguresWhenRead) {
    StatisticVO vo(statistic(), 1);
    int rowChanges = 0;
    QObject::connect(&vo, &StatisticVO::valuesChanged, [&] { ++rowChanges; });
    messages::Statistic next = statistic();
    next.set_last(510);
    vo.update(next, 2);
    vo.update(next, 3);
    EXPECT_EQ(rowChanges, 1);
    vo.setLast(QStringLiteral("a mano"));
    EXPECT_EQ(vo.getLast(), "a mano");
    EXPECT_EQ(vo.getBidPx(), "500,50");

    next.set_last(520);
    vo.update(next, 4);
    QString followed;
    QObject::connect(&vo, &StatisticVO::lastChanged, [&](const QString& text) { followed = text; });
    next.set_last(530);
    vo.update(next, 5);
    EXPECT_EQ(followed, "530,00");
    EXPECT_EQ(vo.getLast(), "530,00");
    EXPECT_EQ(vo.appliedSeq(), 5u);
}

// A statistic that nothing follows refreshes at the hidden models' tick, a few frames apart. A
// reader has the newest at once; a follower that connects has it at the next frame, and every
// frame after while it follows.
TEST_F(StatisticVOTest, AStatisticNothingFollowsWaitsForTheHiddenModelsTick) {
    modeltest::PacedClock clock(std::chrono::milliseconds(20), std::chrono::hours(5000));
    const auto frame = [&] { clock.nextFrame(); };
    StatisticVO vo(statistic(), 1);
    messages::Statistic next = statistic();
    const auto feed = [&](double last, std::uint64_t seq) {
        next.set_last(last);
        onWorker([&] { vo.update(next, seq); });
    };
    FrameTick::tick();
    feed(511, 2);
    frame();
    EXPECT_EQ(vo.appliedSeq(), 1u) << "nothing follows it: it waits";
    EXPECT_EQ(vo.getLast(), "511,00") << "a reader has the newest at once";
    EXPECT_EQ(vo.appliedSeq(), 2u);
    EXPECT_FALSE(FrameTick::hasPendingForTests());

    feed(512, 3);
    {
        QObject row;
        int rowChanges = 0;
        QObject::connect(&vo, &StatisticVO::valuesChanged, &row, [&] { ++rowChanges; });
        frame();
        EXPECT_EQ(vo.appliedSeq(), 3u) << "a follower has it at the next frame";
        EXPECT_EQ(rowChanges, 1);
        feed(513, 4);
        frame();
        EXPECT_EQ(rowChanges, 2) << "followed: every frame";
    }
    // The first refresh after the follower went finds it gone.
    feed(514, 5);
    frame();
    EXPECT_EQ(vo.appliedSeq(), 5u);
    feed(515, 6);
    for (int k = 1; k < FrameTick::kUnseenFrames; ++k)
        frame();
    EXPECT_EQ(vo.appliedSeq(), 5u);
    frame();
    EXPECT_EQ(vo.appliedSeq(), 6u) << "the hidden models' tick comes round";
}

TEST_F(StatisticVOTest, OlderStatisticNeverOverwritesANewerOne) {
    StatisticVO vo(statistic(), 10);
    messages::Statistic newer = statistic();
    newer.set_last(600);
    messages::Statistic older = statistic();
    older.set_last(400);
    // Newer posted first, older posted after it from another thread.
    onWorker([&] { vo.update(newer, 12); });
    onWorker([&] { vo.update(older, 11); });
    EXPECT_EQ(vo.appliedSeq(), 10u);  // not refreshed off the UI thread
    drain();
    EXPECT_EQ(vo.getLast(), "600,00");
    EXPECT_EQ(vo.getStatistic()->last(), 600);
    EXPECT_EQ(vo.appliedSeq(), 12u);

    // A repeated message (same arrival number) is not applied twice.
    messages::Statistic again = statistic();
    again.set_last(1);
    vo.update(again, 12);
    EXPECT_EQ(vo.getLast(), "600,00");
}

// A statistic taken earlier keeps what it said while newer ones come (the UI thread formats its
// copy outside the lock), and what is kept is the newest whole: a field it lacks is gone.
TEST_F(StatisticVOTest, AStatisticHeldElsewhereNeverChangesUnderItsHolder) {
    StatisticVO vo(statistic(), 1);
    messages::Statistic second = statistic();
    second.set_last(510);
    vo.update(second, 2);
    const StatisticVO::StatisticPtr held = vo.getStatistic();

    messages::Statistic third = statistic();
    third.set_last(520);
    third.clear_ratio();
    onWorker([&] { vo.update(third, 3); });
    EXPECT_EQ(held->last(), 510);
    EXPECT_NE(vo.getStatistic(), held);

    messages::Statistic fourth = statistic();
    fourth.set_last(530);
    fourth.clear_ohlcv();
    onWorker([&] { vo.update(fourth, 4); });
    onWorker([&] { vo.update(third, 5); });
    EXPECT_EQ(held->last(), 510);
    EXPECT_EQ(held->ratio(), "1:2");
    const auto kept = vo.getStatistic();
    EXPECT_EQ(kept->last(), 520);
    EXPECT_EQ(kept->ratio(), "");
    EXPECT_TRUE(kept->has_ohlcv());
    onWorker([&] { vo.update(fourth, 6); });
    EXPECT_FALSE(vo.getStatistic()->has_ohlcv());
    EXPECT_EQ(kept->last(), 520);
    drain();
    EXPECT_EQ(vo.getLast(), "530,00");
}

// The first priced statistic sets the format whichever order they come in: an older one that
// arrives after a newer unpriced one still does, and the newest is shown in it.
TEST_F(StatisticVOTest, AnOlderPricedStatisticSetsTheFormatOfTheNewestShown) {
    messages::Statistic unpriced;
    unpriced.set_securityexchange(messages::BCS);
    unpriced.set_last(283);
    StatisticVO vo(unpriced, 20);
    ASSERT_EQ(vo.getLast(), "283,0000");

    messages::Statistic priced = unpriced;
    priced.set_bidpx(12.5);
    priced.set_last(12.5);
    vo.update(priced, 5);
    EXPECT_EQ(vo.getTick(), Decimal(1, 2));
    EXPECT_EQ(vo.getLast(), "283,00");
    EXPECT_EQ(vo.getStatistic()->last(), 283);
}

TEST_F(StatisticVOTest, BuiltOffTheUiThreadShowsNothingUntilTheUiThreadRuns) {
    std::unique_ptr<StatisticVO> vo;
    onWorker([&] { vo = std::make_unique<StatisticVO>(statistic(), 1); });
    EXPECT_FALSE(vo->getId().empty());
    EXPECT_TRUE(vo->getSymbol().isNull());
    EXPECT_TRUE(vo->getBidPx().isNull());
    drain();
    EXPECT_EQ(vo->getSymbol(), "SQM-B");
    EXPECT_EQ(vo->getBidPx(), "500,50");
}

TEST_F(StatisticVOTest, FromASubscribeOnlyTheIdentity) {
    messages::Subscribe sub;
    sub.set_symbol("SQM-B");
    sub.set_settltype(static_cast<messages::SettlType>(99));
    const StatisticVO vo(sub);
    EXPECT_EQ(vo.getId(), TopicGenerator::getTopicMKD(sub));
    EXPECT_FALSE(vo.getStatistic());
    EXPECT_TRUE(vo.getBidPx().isNull());
    EXPECT_EQ(vo.getBidQty(), 0);
    EXPECT_EQ(vo.getSettlType(), "UNRECOGNIZED");
    EXPECT_EQ(vo.getSymbol(), "SQM-B");
}

TEST_F(StatisticVOTest, EqualityAndHashFollowTheValues) {
    const StatisticVO a(statistic(), 1);
    const StatisticVO b(statistic(), 1);
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.hashCode(), b.hashCode());

    StatisticVO c(statistic(), 1);
    c.setAmount(1);
    EXPECT_FALSE(a.equals(c));
    c.setAmount(std::nan(""));
    StatisticVO d(statistic(), 1);
    d.setAmount(std::nan("1"));
    EXPECT_TRUE(c.equals(d));  // every NaN equals every other
    EXPECT_EQ(c.hashCode(), d.hashCode());

    const QString text = a.toString();
    EXPECT_TRUE(text.startsWith("StatisticVO(statistic=")) << text.toStdString();
    EXPECT_TRUE(text.contains(", bidPx=500,50, ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(", id=" + QString::fromStdString(a.getId()) + ")")) << text.toStdString();
}

}  // namespace

#include "StatisticVOTest.moc"
