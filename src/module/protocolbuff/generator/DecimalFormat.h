#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "module/protocolbuff/generator/DecimalFormatSymbols.h"
#include "module/protocolbuff/utils/Decimal.h"

// Pattern-driven number formatter in the usual decimal-format notation: "#" an optional
// digit, "0" a digit always shown, "," the place of a grouping separator (the group size is
// the count of digits after the last one), "." the decimal separator. Examples:
// "#,###,###", "#,###,###,##0.00", "0.0###". Prefixes, suffixes, percent and exponent
// forms are not supported.
//
// A double is rounded on its exact binary value (0.125 is a tie, 1.005 is below one), so
// ties are decided the way the value really lies. A value that rounds to zero is written
// without a minus sign. format() is const and keeps no state: one object may serve
// several threads; the setters are for the owner only.
class DecimalFormat {
public:
    static constexpr int kMaxFractionDigits = 20;

    // Throws std::invalid_argument for a pattern outside the notation above.
    explicit DecimalFormat(std::string_view pattern, DecimalFormatSymbols symbols = {});

    std::string format(double value) const;
    std::string format(const Decimal& value) const;
    // Any integer type (int, qint64, std::size_t ...), without the double's rounding.
    template <std::integral T>
    requires(!std::same_as<T, bool>) std::string format(T value)
    const { return format(Decimal::ofUnscaled(static_cast<Decimal::Unscaled>(value), 0)); }

    // Reads a text written with these symbols ("1,234.50" with "," grouping): grouping
    // separators are skipped, the decimal separator and the minus sign are understood. No
    // value for anything else.
    std::optional<Decimal> parse(std::string_view text) const;

    void applyPattern(std::string_view pattern);
    std::string toPattern() const;

    const DecimalFormatSymbols& getDecimalFormatSymbols() const { return symbols_; }
    void setDecimalFormatSymbols(DecimalFormatSymbols symbols) { symbols_ = std::move(symbols); }
    RoundingMode getRoundingMode() const { return roundingMode_; }
    void setRoundingMode(RoundingMode mode) { roundingMode_ = mode; }

    int getMinimumIntegerDigits() const { return minInt_; }
    int getMinimumFractionDigits() const { return minFrac_; }
    int getMaximumFractionDigits() const { return maxFrac_; }
    int getGroupingSize() const { return groupingSize_; }
    bool isGroupingUsed() const { return groupingUsed_; }
    void setMinimumIntegerDigits(int digits);
    void setMinimumFractionDigits(int digits);
    void setMaximumFractionDigits(int digits);
    void setGroupingUsed(bool used) { groupingUsed_ = used; }

private:
    // Writes a value whose rounded magnitude is `digits` (an integer text) over 10^maxFrac_.
    std::string render(bool negative, const std::string& digits) const;

    int minInt_ = 1;
    int minFrac_ = 0;
    int maxFrac_ = 0;
    int groupingSize_ = 3;
    bool groupingUsed_ = false;
    RoundingMode roundingMode_ = RoundingMode::HALF_EVEN;
    DecimalFormatSymbols symbols_;
};
