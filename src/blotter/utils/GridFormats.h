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

    // The pattern of a quantity shown with every decimal it has: eight, beyond the smallest
    // quantity an order takes, and short of the noise a sum of doubles leaves (0,30000000000000004).
    static constexpr const char* kEveryDecimal = "#,##0.########";
    // A quantity as the user wrote it: the shortest decimal that reads back as the double,
    // grouped by `format` (of kEveryDecimal), never cut to two decimals ("0,004", "1.500"); a
    // figure that is not one, NumberGenerator::kNotAFigure.
    static std::string everyDecimal(const DecimalFormat& format, double value);
};
