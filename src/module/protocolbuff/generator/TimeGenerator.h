#pragma once

#include <chrono>
#include <cstdint>

#include <google/protobuf/timestamp.pb.h>

// Protocol timestamps (whole seconds since 1970-01-01T00:00:00 UTC plus nanoseconds).
class TimeGenerator {
public:
    // Now, at millisecond precision (nanos a multiple of 1,000,000). Any thread.
    static google::protobuf::Timestamp getTimeProto();
    // The stamp of a millisecond count since the epoch.
    static google::protobuf::Timestamp fromEpochMillis(std::int64_t millis);
    // Milliseconds since the epoch, cut toward the past; seconds far outside any calendar are
    // clamped so the product cannot overflow.
    static std::int64_t toEpochMillis(const google::protobuf::Timestamp& stamp);

    // A date-time without zone read as UTC, whatever zone it was meant in; nanoseconds kept.
    static google::protobuf::Timestamp toProtoTimestampUTC(std::chrono::local_time<std::chrono::nanoseconds> dateTime);
    static google::protobuf::Timestamp toProtoTimestampUTC(std::chrono::year_month_day date,
                                                           std::chrono::nanoseconds timeOfDay);
};
