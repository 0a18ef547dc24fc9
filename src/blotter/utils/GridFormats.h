#pragma once

#include "module/protocolbuff/generator/DecimalFormat.h"

#include <QtCore/QLocale>

// The three number formats the grids share ("#,##0", "#,##0.00", "#,##0.0000"): half-even,
// with the grouping and decimal symbols of the default locale as it stood at first use.
// Not for several threads at once: UI thread only.
class GridFormats {
public:
    GridFormats() = delete;

    static const DecimalFormat& formatter0dec();
    static const DecimalFormat& formatter2dec();
    static const DecimalFormat& formatter4dec();

    // One of the shared patterns with a locale's symbols (the shared ones use QLocale()).
    static DecimalFormat make(const char* pattern, const QLocale& locale);
};
