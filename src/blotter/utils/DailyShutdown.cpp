#include "blotter/utils/DailyShutdown.h"

QDateTime DailyShutdown::at(const QDate& date, const QTimeZone& zone) {
    QDateTime t(date, shutdownTime(), zone);
    if (!t.isValid())  // 07:00 fell into a daylight-saving gap: the first valid instant after it
        t = QDateTime(date, shutdownTime().addSecs(3600), zone);
    return t;
}

QDateTime DailyShutdown::nextTarget(const QDateTime& now, const QTimeZone& zone,
                                    const std::optional<QDateTime>& previousTarget) {
    const QDateTime local = now.toTimeZone(zone);
    QDate day = local.date();
    QDateTime target = at(day, zone);
    if (local > target)
        target = at(day.addDays(1), zone);
    if (previousTarget && target <= *previousTarget) {
        const QDate after = previousTarget->toTimeZone(zone).date().addDays(1);
        target = at(after, zone);
    }
    return target;
}

std::chrono::milliseconds DailyShutdown::delayUntil(const QDateTime& now, const QDateTime& target) {
    const qint64 ms = now.msecsTo(target);
    return std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

std::chrono::milliseconds DailyShutdown::delayUntilNext(const QDateTime& now, const QTimeZone& zone) {
    return delayUntil(now, nextTarget(now, zone));
}
