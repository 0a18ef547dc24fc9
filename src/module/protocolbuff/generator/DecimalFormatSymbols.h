#pragma once

#include <string>

// The symbols a DecimalFormat writes. The defaults are those of the Spanish (Spain) locale;
// callers replace separators as they need (the house formats use "." and ",", see
// NumberGenerator::formatoMilesDecimal).
struct DecimalFormatSymbols {
    std::string decimalSeparator = ",";
    std::string groupingSeparator = ".";
    std::string minusSign = "-";
    std::string infinity = "\xE2\x88\x9E";  // U+221E
    std::string nan = "NaN";

    bool operator==(const DecimalFormatSymbols&) const = default;
};
