#pragma once

#include <QtCore/QTimeZone>

// The exchange's time zone: "today" for an order's times, and the zone of every time column.
inline const QTimeZone& exchangeZone() {
    static const QTimeZone zone(QByteArrayLiteral("America/Santiago"));
    return zone;
}
