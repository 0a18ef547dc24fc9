#include "blotter/Repository.h"
#include "blotter/utils/DailyShutdown.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace {

const QTimeZone& santiago() { return Repository::zoneID(); }

QDateTime local(int y, int m, int d, int h, int min, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), santiago());
}

constexpr qint64 kHour = 3600 * 1000;

}  // namespace

TEST(DailyShutdown, DelayToTheNextSevenOClockInSantiago) {
    ASSERT_TRUE(santiago().isValid());
    struct Case {
        QDateTime now;
        qint64 delayMs;
        const char* what;
    };
    const Case cases[] = {
        {local(2025, 6, 10, 6, 59, 59), 1000, "just before: the same morning"},
        {local(2025, 6, 10, 7, 0, 0, 0), 0, "exactly at 07:00: at once"},
        {local(2025, 6, 10, 7, 0, 0, 1), 24 * kHour - 1, "just after: the next morning"},
        {local(2025, 6, 10, 23, 30), 7 * kHour + 30 * 60 * 1000, "late evening"},
        // Clocks go forward at 24:00 on 2024-09-07 (UTC-4 -> UTC-3): the night is an hour shorter.
        {local(2024, 9, 7, 8, 0), 22 * kHour, "across the start of summer time"},
        // Clocks go back at 24:00 on 2024-04-06 (UTC-3 -> UTC-4): the night is an hour longer.
        {local(2024, 4, 6, 8, 0), 24 * kHour, "across the end of summer time"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DailyShutdown::delayUntilNext(c.now, santiago()).count(), c.delayMs) << c.what;
        // The machine's own zone plays no part: the same instant seen from UTC or Tokyo.
        EXPECT_EQ(DailyShutdown::delayUntilNext(c.now.toUTC(), santiago()).count(), c.delayMs) << c.what;
        EXPECT_EQ(DailyShutdown::delayUntilNext(c.now.toTimeZone(QTimeZone("Asia/Tokyo")), santiago()).count(),
                  c.delayMs)
            << c.what;
    }
}

TEST(DailyShutdown, TargetIsSevenOClockLocalOnBothSidesOfAChange) {
    const QDateTime spring = DailyShutdown::nextTarget(local(2024, 9, 7, 8, 0), santiago());
    EXPECT_EQ(spring.toTimeZone(santiago()).time(), QTime(7, 0));
    EXPECT_EQ(spring.toTimeZone(santiago()).date(), QDate(2024, 9, 8));
    EXPECT_EQ(spring.toUTC().time(), QTime(10, 0));  // UTC-3 after the change
    const QDateTime autumn = DailyShutdown::nextTarget(local(2024, 4, 6, 8, 0), santiago());
    EXPECT_EQ(autumn.toUTC().time(), QTime(11, 0));  // UTC-4 after the change
}

TEST(DailyShutdown, AnEarlyRunArmsTheNextDayNotTheSameMorning) {
    const QDateTime today = local(2025, 6, 10, 7, 0);
    // The timer fired half a second early (clock adjustment): without the previous target the
    // same morning would be armed again and a second alert would follow at once.
    const QDateTime early = local(2025, 6, 10, 6, 59, 59, 500);
    EXPECT_EQ(DailyShutdown::nextTarget(early, santiago()), today);
    const QDateTime next = DailyShutdown::nextTarget(early, santiago(), today);
    EXPECT_EQ(next, local(2025, 6, 11, 7, 0));
    // On time, the previous target changes nothing.
    EXPECT_EQ(DailyShutdown::nextTarget(today, santiago(), today), local(2025, 6, 11, 7, 0));
}
