/*
 * Pins the behaviour of a decimal number that remembers how many digits it has after the point.
 * Parsing sets that scale, arithmetic derives a new one, and `setScale` and `divideToIntegral`
 * round with a mode the caller names. Malformed text and NaN give an empty optional, whereas
 * overflow and division by zero throw.
 */
#include "module/protocolbuff/utils/Decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Throws on bad text, so a typo in a test value fails with that text instead of dereferencing an
// empty optional.
Decimal d(const char* text) {
    auto v = Decimal::parse(text);
    if (!v)
        throw std::invalid_argument(text);
    return *v;
}

TEST(DecimalTest, ParsesKeepingScale) {
    struct Case {
        const char* text;
        const char* plain;
        int scale;
    };
    // The scale is the count of decimals less the exponent, never below 0. "1E-5" gives 0 + 5 = 5;
    // "1.5e3" would give 1 - 3 = -2, so it is written out as 1500 with scale 0.
    const Case cases[] = {
        {"0.010", "0.010", 3},    {"-3.200", "-3.200", 3},
        {"+7", "7", 0},           {".5", "0.5", 1},
        {"1.", "1", 0},           {"1E-5", "0.00001", 5},
        {"1.5e3", "1500", 0},     {"-0.000001", "-0.000001", 6},
        {"00012.30", "12.30", 2}, {"1e37", "10000000000000000000000000000000000000", 0},
    };
    for (const auto& c : cases) {
        const auto v = Decimal::parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->toPlainString(), c.plain) << c.text;
        EXPECT_EQ(v->scale(), c.scale) << c.text;
    }
    // Besides malformed text, this covers the limit of 38 digits: 1e37 above has 38 and parses,
    // while 1e38 and -12.5e37 need 39. Spaces are not trimmed.
    for (const char* bad : {"", "-", ".", "1.2.3", "1,5", " 1", "1 ", "1e", "1e+", "abc", "1e-40",
                            "123456789012345678901234567890123456789", "1e38", "1.e38", "-12.5e37"}) {
        EXPECT_FALSE(Decimal::parse(bad).has_value()) << bad;
    }
}

TEST(DecimalTest, ComparesValuesNotScales) {
    EXPECT_EQ(d("0.01"), d("0.010"));
    // Equality ignores trailing zeros; `sameRepresentation` also demands the same scale, 2 against
    // 3 here.
    EXPECT_FALSE(d("0.01").sameRepresentation(d("0.010")));
    EXPECT_LT(d("9.999"), d("10"));
    EXPECT_GT(d("-1.5"), d("-1.51"));
    EXPECT_LT(d("-0.1"), d("0"));
    EXPECT_GT(d("100000.0001"), d("100000"));
    // Zero has no sign of its own, whatever its scale.
    EXPECT_EQ(d("0"), d("-0.000"));
}

TEST(DecimalTest, ArithmeticCarriesScale) {
    EXPECT_EQ((d("123.45") + d("123.45")).toPlainString(), "246.90");
    // Sums and differences take the larger scale, here 3. The product below adds the scales: 1 + 2
    // = 3, so 0.15 is written "0.150".
    EXPECT_EQ((d("10.5") - d("0.010")).toPlainString(), "10.490");
    EXPECT_EQ((d("1.5") * d("0.10")).toPlainString(), "0.150");
    EXPECT_EQ(d("-2.50").abs().toPlainString(), "2.50");
}

TEST(DecimalTest, RoundingModesOnTiesAndNonTies) {
    struct Case {
        const char* value;
        RoundingMode mode;
        const char* expected;  // at scale 0
    };
    // Negative values tell the modes apart: UP and DOWN go by distance from zero, CEILING and
    // FLOOR by direction, so -2.1 becomes -3 under UP but -2 under CEILING. The HALF modes differ
    // only on exact ties, which is why 2.51 goes to 3 even under HALF_DOWN.
    const Case cases[] = {
        {"2.5", RoundingMode::HALF_EVEN, "2"},   {"3.5", RoundingMode::HALF_EVEN, "4"},
        {"-2.5", RoundingMode::HALF_EVEN, "-2"}, {"2.5", RoundingMode::HALF_UP, "3"},
        {"-2.5", RoundingMode::HALF_UP, "-3"},   {"2.5", RoundingMode::HALF_DOWN, "2"},
        {"2.51", RoundingMode::HALF_DOWN, "3"},  {"2.1", RoundingMode::UP, "3"},
        {"-2.1", RoundingMode::UP, "-3"},        {"2.9", RoundingMode::DOWN, "2"},
        {"-2.1", RoundingMode::CEILING, "-2"},   {"-2.1", RoundingMode::FLOOR, "-3"},
        {"2.1", RoundingMode::CEILING, "3"},     {"2.49", RoundingMode::HALF_UP, "2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d(c.value).setScale(0, c.mode).toPlainString(), c.expected) << c.value;
    }
    EXPECT_EQ(d("10.005").setScale(2, RoundingMode::HALF_UP).toPlainString(), "10.01");
    // Raising the scale only appends zeros; the mode plays no part.
    EXPECT_EQ(d("3.2").setScale(3, RoundingMode::HALF_UP).toPlainString(), "3.200");
}

TEST(DecimalTest, IntegralDivisionIsExact) {
    EXPECT_EQ(d("10.005").divideToIntegral(d("0.01"), RoundingMode::HALF_UP).toPlainString(), "1001");
    // The quotient is 1000.49 and must be rounded once: going through 1000.5 first would end at
    // 1001. The case above is a true tie, 1000.5.
    EXPECT_EQ(d("10.0049").divideToIntegral(d("0.01"), RoundingMode::HALF_UP).toPlainString(), "1000");
    EXPECT_EQ(d("-7").divideToIntegral(d("2"), RoundingMode::HALF_UP).toPlainString(), "-4");
    // The divisor is tested by value, so a zero written with decimals is caught as well.
    EXPECT_THROW(d("1").divideToIntegral(d("0.00"), RoundingMode::HALF_UP), std::domain_error);
}

TEST(DecimalTest, FromDoubleTakesShortestText) {
    // The double nearest 0.1 is not exactly 0.1; the shortest text that reads back as the same
    // double is used, not the long binary expansion.
    EXPECT_EQ(Decimal::fromDouble(0.1)->toPlainString(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(123.45)->toPlainString(), "123.45");
    EXPECT_EQ(Decimal::fromDouble(1500.0)->toPlainString(), "1500");
    EXPECT_EQ(Decimal::fromDouble(-1e-5)->toPlainString(), "-0.00001");
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_DOUBLE_EQ(d("1234.56").toDouble(), 1234.56);
}

TEST(DecimalTest, OverflowIsReportedNotWrapped) {
    // The operand itself is valid, with 38 nines; doubling it needs a 39th digit.
    const Decimal big = d("99999999999999999999999999999999999999");
    EXPECT_THROW(big + big, std::overflow_error);
    EXPECT_THROW(big * big, std::overflow_error);
}

}  // namespace
