#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QTime>
#include <QtCore/QTimeZone>

#include <chrono>
#include <optional>

// When the daily shutdown alert is due: 07:00:00.000 in the given zone (America/Santiago),
// whatever zone the machine uses. Pure functions; the caller supplies "now".
class DailyShutdown {
public:
    static QTime shutdownTime() { return QTime(7, 0, 0, 0); }

    // The next 07:00 in zone: today's when now is at or before it, else tomorrow's. When a
    // previous target is given, the result is always a later day than it, so an alert that
    // fires a little early (clock adjustment) does not arm the same morning again.
    static QDateTime nextTarget(const QDateTime& now, const QTimeZone& zone,
                                const std::optional<QDateTime>& previousTarget = std::nullopt);

    // Whole milliseconds from now to target (never negative).
    static std::chrono::milliseconds delayUntil(const QDateTime& now, const QDateTime& target);

    // delayUntil(now, nextTarget(now, zone)).
    static std::chrono::milliseconds delayUntilNext(const QDateTime& now, const QTimeZone& zone);

private:
    // 07:00 on a calendar date of the zone; on a day where 07:00 does not exist, the first
    // valid instant after it.
    static QDateTime at(const QDate& date, const QTimeZone& zone);
};
