/*
 * Checks how a pattern and a set of symbols turn doubles, exact decimals and integers into text,
 * and how that text is read back. Most cases go through `houseFormat`, which groups with commas
 * and marks decimals with a point. Rounding is half-even unless a test changes it, and a double is
 * rounded by its exact binary value.
 */
#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/NumberGenerator.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

DecimalFormat houseFormat(const char* pattern) {
    return DecimalFormat(pattern, NumberGenerator::formatoMilesDecimal());
}

TEST(DecimalFormatTest, FormatsDoublesByPattern) {
    struct Case {
        const char* pattern;
        double value;
        const char* expected;
    };
    // The last group's size applies throughout, so "#,####" groups by four. A `0` is a digit
    // always written and a `#` one written only if needed: "0.0###" gives one to four decimals.
    // Ties go to the even digit, hence 2.5 to "2" but 3.5 to "4". A carry can add a group, as
    // 999.5 does.
    const Case cases[] = {
        {"#,###,###,##0.00", 1234567.891, "1,234,567.89"},
        {"#,###,###,##0.0000", 1234567.891, "1,234,567.8910"},
        {"#,###,###,##0.00000", 1234567.891, "1,234,567.89100"},
        {"#,###,###,##0", 1234567.891, "1,234,568"},
        {"#,###,###", 0.4, "0"},
        {"#,###,###", 0.0, "0"},
        {"#,###,###,##0.00000", 0.4, "0.40000"},
        {"#,###,###,##0", 2.5, "2"},
        {"#,###,###,##0", 3.5, "4"},
        {"#,###,###,##0.00", 0.125, "0.12"},  // exact binary tie
        {"#,###,###,##0.00", 0.375, "0.38"},
        {"#,###,###,##0.00", 1.005, "1.00"},  // 1.005 is just below in binary
        {"#,###,###", 1234567.5, "1,234,568"},
        {"#,###,###,##0.00", -1234.5, "-1,234.50"},
        {"#,###,###,##0.00", -0.001, "0.00"},  // no "-0.00"
        {"#,###,###,##0", 999.5, "1,000"},
        {"#,###,###,##0", 1e21, "1,000,000,000,000,000,000,000"},
        {"#,###,###,##0.0000", 5e-324, "0.0000"},
        {"0.0###", 1.5, "1.5"},
        {"0.0###", 1.23456, "1.2346"},
        {"0.0###", 2.0, "2.0"},
        {"#,##0", 123.0, "123"},
        {"#,##0", 1234.0, "1,234"},
        {"#,####", 123456789.0, "1,2345,6789"},
        {"00000", 42.0, "00042"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(houseFormat(c.pattern).format(c.value), c.expected) << c.pattern << " " << c.value;
    }
}

TEST(DecimalFormatTest, FormatsExactDecimalsAndIntegers) {
    const auto two = houseFormat("#,###,###,##0.00");
    EXPECT_EQ(two.format(*Decimal::parse("1234.565")), "1,234.56");  // exact tie, half-even
    // Also an exact tie, but here the digit before it is odd: 7 goes up to 8, whereas the 6 above
    // stayed.
    EXPECT_EQ(two.format(*Decimal::parse("1234.575")), "1,234.58");
    EXPECT_EQ(two.format(*Decimal::parse("0.010")), "0.01");
    EXPECT_EQ(two.format(*Decimal::parse("7")), "7.00");
    EXPECT_EQ(two.format(*Decimal::parse("-0.004")), "0.00");
    const auto mil = houseFormat("#,###,###");
    EXPECT_EQ(mil.format(-9876543), "-9,876,543");
    // The largest 64-bit unsigned value; passed through a signed 64-bit type it would print as -1.
    EXPECT_EQ(mil.format(18446744073709551615ULL), "18,446,744,073,709,551,615");
    EXPECT_EQ(mil.format(std::int64_t{0}), "0");
}

TEST(DecimalFormatTest, SpecialValuesAndSymbols) {
    const auto f = houseFormat("#,##0.00");
    EXPECT_EQ(f.format(std::numeric_limits<double>::quiet_NaN()), "NaN");
    // The three bytes are the infinity sign in UTF-8; the minus sign is kept, while NaN has none.
    EXPECT_EQ(f.format(-std::numeric_limits<double>::infinity()), "-\xE2\x88\x9E");
    DecimalFormat spanish("#,##0.00");  // plain es-ES symbols
    EXPECT_EQ(spanish.format(1234.5), "1.234,50");
    // `setRoundingMode` changes the object it is called on, so the test alters a copy and then
    // checks that `f` still rounds 0.125 down.
    auto changed = f;
    changed.setRoundingMode(RoundingMode::HALF_UP);
    EXPECT_EQ(changed.format(0.125), "0.13");
    EXPECT_EQ(f.format(0.125), "0.12");  // the copy did not change the original
}

TEST(DecimalFormatTest, ParsesWhatItWrites) {
    const auto f = houseFormat("#,###,###,##0.00");
    EXPECT_EQ(f.parse("1,234,567.89")->toPlainString(), "1234567.89");
    // The scale survives parsing: the trailing zero is kept, not reduced to -0.5.
    EXPECT_EQ(f.parse("-0.50")->toPlainString(), "-0.50");
    // Text that does not fit to its end is refused whole: "12a" gives an empty result, not 12.
    EXPECT_FALSE(f.parse("1.234,5").has_value());
    EXPECT_FALSE(f.parse("12a").has_value());
    EXPECT_FALSE(f.parse("").has_value());
}

TEST(DecimalFormatTest, RejectsUnsupportedPatterns) {
    // Refused are, among others, an optional digit after a required one before the point, the
    // reverse after it, empty groups, and percent or currency signs.
    for (const char* bad : {"", "#0#", "0.#0", "#,", "#,,#", "0.00%", "$#,##0", "0.000000000000000000000"}) {
        EXPECT_THROW(DecimalFormat{bad}, std::invalid_argument) << bad;
    }
    // Comes back in a short normal form, so the text may differ from the constructor's argument
    // while the format is the same.
    EXPECT_EQ(houseFormat("#,###,###,##0.00").toPattern(), "#,##0.00");
}

}  // namespace
