#include "module/protocolbuff/generator/TimeGenerator.h"

#include <algorithm>

namespace {

google::protobuf::Timestamp fromNanosSinceEpoch(std::chrono::nanoseconds sinceEpoch) {
    using namespace std::chrono;
    // Floor division keeps nanos in [0, 1e9) before 1970 as well.
    const auto secs = floor<seconds>(sinceEpoch);
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(secs.count());
    stamp.set_nanos(static_cast<std::int32_t>((sinceEpoch - secs).count()));
    return stamp;
}

}  // namespace

google::protobuf::Timestamp TimeGenerator::fromEpochMillis(std::int64_t millis) {
    return fromNanosSinceEpoch(std::chrono::milliseconds(millis));
}

std::int64_t TimeGenerator::toEpochMillis(const google::protobuf::Timestamp& stamp) {
    constexpr std::int64_t kLimit = 100'000'000'000'000LL;  // about three million years
    const std::int64_t seconds = std::clamp<std::int64_t>(stamp.seconds(), -kLimit, kLimit);
    const std::int64_t nanos = stamp.nanos();
    std::int64_t ms = nanos / 1'000'000;
    if (nanos % 1'000'000 < 0)
        --ms;
    return seconds * 1000 + ms;
}

google::protobuf::Timestamp TimeGenerator::getTimeProto() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    return fromEpochMillis(now.time_since_epoch().count());
}

google::protobuf::Timestamp TimeGenerator::toProtoTimestampUTC(
    std::chrono::local_time<std::chrono::nanoseconds> dateTime) {
    return fromNanosSinceEpoch(dateTime.time_since_epoch());
}

google::protobuf::Timestamp TimeGenerator::toProtoTimestampUTC(std::chrono::year_month_day date,
                                                               std::chrono::nanoseconds timeOfDay) {
    return toProtoTimestampUTC(std::chrono::local_days(date) + timeOfDay);
}
