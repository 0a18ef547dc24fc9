/*
 * Checks how protobuf timestamps are built from epoch milliseconds, from the system clock and from
 * a date with a time of day. Seconds carry the sign and nanos stay non-negative, which matters for
 * instants before 1970.
 */
#include "module/protocolbuff/generator/TimeGenerator.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

TEST(TimeGeneratorTest, MillisecondStamps) {
    // 2026-12-19T12:00:00.999Z
    const std::int64_t noon = sys_days{year{2026} / 12 / 19}.time_since_epoch() / seconds(1) + 12 * 3600;
    const auto stamp = TimeGenerator::fromEpochMillis(noon * 1000 + 999);
    EXPECT_EQ(stamp.seconds(), noon);
    EXPECT_EQ(stamp.nanos(), 999000000);
    // One millisecond before the epoch is -1 s plus 999000000 ns. Division that truncates toward
    // zero would give 0 s and a negative nanos part.
    const auto before = TimeGenerator::fromEpochMillis(-1);
    EXPECT_EQ(before.seconds(), -1);
    EXPECT_EQ(before.nanos(), 999000000);
}

TEST(TimeGeneratorTest, NowIsTheClockAtMillisecondPrecision) {
    // Clock readings on both sides bracket the stamp. All are cut to milliseconds, so equal values
    // are valid.
    const auto lower = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto stamp = TimeGenerator::getTimeProto();
    const auto upper = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t millis = stamp.seconds() * 1000 + stamp.nanos() / 1000000;
    EXPECT_EQ(stamp.nanos() % 1000000, 0);
    EXPECT_GE(millis, lower);
    EXPECT_LE(millis, upper);
}

TEST(TimeGeneratorTest, LocalDateTimeIsReadAsUtc) {
    // The local fields are taken as UTC with no zone shift, so the result doesn't depend on the
    // machine's time zone.
    const auto stamp = TimeGenerator::toProtoTimestampUTC(local_days{year{1970} / 1 / 1} + milliseconds(1500));
    EXPECT_EQ(stamp.seconds(), 1);
    EXPECT_EQ(stamp.nanos(), 500000000);
    const auto later =
        TimeGenerator::toProtoTimestampUTC(year{2024} / 2 / 29, hours(23) + minutes(59) + nanoseconds(123456789));
    EXPECT_EQ(later.seconds(), 1709251140);
    EXPECT_EQ(later.nanos(), 123456789);
}

}  // namespace
