#pragma once

#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/DecimalFormatSymbols.h"
#include "marketdata.pb.h"
#include "module/protocolbuff/utils/Decimal.h"

#include <string>

// The number formats of quantities, amounts and prices. All of them write "," between
// thousands and "." before the decimals (1,234,567.89) and round half-even. Each call builds
// a new format that the caller owns and may change.
class NumberGenerator {
public:
    static constexpr const char* kPatternMil = "#,###,###";
    static constexpr const char* kPatternInteger = "#,###,###,##0";
    static constexpr const char* kPatternTwoDecimals = "#,###,###,##0.00";
    static constexpr const char* kPatternFourDecimals = "#,###,###,##0.0000";
    static constexpr const char* kPatternFiveDecimals = "#,###,###,##0.00000";
    static constexpr const char* kPatternSevenDecimals = "#,###,###,##0.0000000";

    // Spanish (Spain) symbols with "." as decimal and "," as grouping separator.
    static DecimalFormatSymbols formatoMilesDecimal();

    // "#,###,###": whole numbers only.
    static DecimalFormat getFormatNumberMil();
    // "#,###,###,##0.00000".
    static DecimalFormat getFormatNumberMilDec();
    // By market-data source: no decimals for the exchanges and the US feed, 7 for the
    // crypto sources, 5 for any other (an undeclared number included).
    static DecimalFormat getFormatNumberMilDec(messages::SecurityExchangeMarketData source);
    // Price format by tick (compared as a double, scale ignored): 1 or 10 -> no decimals,
    // 0.01 -> 2 decimals, anything else (0.1, 0.001, 0, negative ...) -> 4 decimals.
    static DecimalFormat formetByticks(const Decimal& tick);
    // The same pattern with the Chilean symbols every table of the terminal shows.
    static DecimalFormat shownByTicks(const Decimal& tick);

    static const char* patternByTick(const Decimal& tick);

    // What a screen shows for a figure that is not one: NaN, an infinity, or a magnitude beyond
    // any amount a report carries (kLargestShown, the terminal's report check's bound), which
    // would otherwise be written out as hundreds of digits.
    static constexpr const char* kNotAFigure = "(no válido)";
    static constexpr double kLargestShown = 1e15;
    // Whether a screen shows `value` as a figure (finite, within kLargestShown).
    static bool isFigure(double value);
    // The format's text of a figure a screen shows, or kNotAFigure for one that is not a figure;
    // each such figure is logged (one line a burst). Any thread.
    static std::string shown(const DecimalFormat& format, double value);

    // The shortest text that reads back as the same double, always with a decimal point
    // ("1500.0", "1234.55", "0.001"); from 1e7 up and below 0.001 in exponent form
    // ("1.0E7", "1.23E-4"); "NaN", "Infinity", "-Infinity", "-0.0".
    static std::string shortestText(double value);
    static const char* patternBySource(messages::SecurityExchangeMarketData source);
};
