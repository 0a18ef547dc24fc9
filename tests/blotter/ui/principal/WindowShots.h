#pragma once
// What the window tests shoot for a person to look at: WINDOW_SHOTS=folder turns the pictures
// on, WINDOW_SHOTS_ONLY=name,name keeps to the ones named and WINDOW_SHOTS_STYLE=night or day
// to one style (scripts/screenshot -w sets them).
#include <QtCore/QString>
#include <QtCore/QStringList>
#include "support/UiSettle.h"

#include <QtTest/QTest>

#include <cstdlib>
#include <string>

namespace windowshots {

// Whether the window or state called `name` is to be opened in this run.
inline bool wanted(const std::string& name) {
    const char* only = std::getenv("WINDOW_SHOTS_ONLY");
    if (!only || !std::getenv("WINDOW_SHOTS"))
        return true;
    for (const QString& n : QString::fromLocal8Bit(only).split(QLatin1Char(',')))
        if (n.trimmed().toStdString() == name)
            return true;
    return false;
}

// Whether the style is left out of this run ("night" or "day").
inline bool skipped(const char* style) {
    const char* only = std::getenv("WINDOW_SHOTS_STYLE");
    return only && std::string(only) != style;
}

// Lets a window that was just opened, resized or restyled finish laying itself out: the layout
// requests, polishes and repaints it posted to itself, not a time.
inline void settle() { settleUi(); }

}  // namespace windowshots
