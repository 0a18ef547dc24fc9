/*
 * Checks how prices and amounts become text: the fixed formats, the pattern chosen by market data
 * source, and the pattern chosen by tick size. The last test joins two components, taking the tick
 * for a source and price from Ticks and handing it to NumberGenerator. Expected strings are
 * spelled out in full, so a change in grouping, rounding or number of decimals shows up at once.
 */
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/ticks/Ticks.h"

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so pass only well-formed number literals.
Decimal d(const char* text) { return *Decimal::parse(text); }

TEST(NumberGeneratorTest, FixedFormats) {
    EXPECT_EQ(NumberGenerator::getFormatNumberMil().format(1234567.891), "1,234,568");
    // 2.5 lies exactly between 2 and 3 and goes to 2, so a tie is not simply rounded up.
    EXPECT_EQ(NumberGenerator::getFormatNumberMil().format(2.5), "2");
    EXPECT_EQ(NumberGenerator::getFormatNumberMilDec().format(1234567.891), "1,234,567.89100");
    // The five decimals are fixed: 0.4 is padded with zeros, and the zero before the point is
    // kept.
    EXPECT_EQ(NumberGenerator::getFormatNumberMilDec().format(0.4), "0.40000");
    const auto symbols = NumberGenerator::formatoMilesDecimal();
    EXPECT_EQ(symbols.decimalSeparator, ".");
    EXPECT_EQ(symbols.groupingSeparator, ",");
    EXPECT_EQ(symbols.minusSign, "-");
}

// Three outcomes: no decimals, seven decimals, and five for the remaining sources listed,
// including a number the enum does not declare.
TEST(NumberGeneratorTest, DecimalsBySource) {
    struct Case {
        int source;
        const char* pattern;
    };
    const Case cases[] = {
        {messages::BCS, "#,###,###,##0"},
        {messages::BVC, "#,###,###,##0"},
        {messages::BVL, "#,###,###,##0"},
        {messages::FH_IBKR, "#,###,###,##0"},
        {messages::BINANCE_MKD, "#,###,###,##0.0000000"},
        {messages::CRYPTO_MARKET_MKD, "#,###,###,##0.0000000"},
        {messages::MEXC_MKD, "#,###,###,##0.0000000"},
        {messages::NASDAQ, "#,###,###,##0.00000"},
        {messages::DATATEC_XBCL, "#,###,###,##0.00000"},
        {7, "#,###,###,##0.00000"},  // undeclared number
    };
    for (const auto& c : cases) {
        const auto source = static_cast<messages::SecurityExchangeMarketData>(c.source);
        EXPECT_STREQ(NumberGenerator::patternBySource(source), c.pattern) << c.source;
        // Compares the formatter with one built directly from the expected pattern, so the pattern
        // reported for a source and the format really applied cannot drift apart.
        EXPECT_EQ(NumberGenerator::getFormatNumberMilDec(source).format(1.5),
                  DecimalFormat(c.pattern, NumberGenerator::formatoMilesDecimal()).format(1.5));
    }
    // The eighth decimal, 8, rounds the seventh up from 7 to 8.
    EXPECT_EQ(NumberGenerator::getFormatNumberMilDec(messages::MEXC_MKD).format(0.12345678), "0.1234568");
}

// The tick is matched by value, not by its text or size: 0.010 acts like 0.01 and gives two
// decimals, 1 and 10 give none. The other ticks here fall back to four, including 0, a negative
// one and 123.45, although that is larger than 10.
TEST(NumberGeneratorTest, DecimalsByTick) {
    struct Case {
        const char* tick;
        const char* formatted;  // 1234.5678 with the chosen pattern
    };
    const Case cases[] = {
        {"1", "1,235"},        {"10", "1,235"},         {"0.01", "1,234.57"},     {"0.010", "1,234.57"},
        {"0.1", "1,234.5678"}, {"0.001", "1,234.5678"}, {"0.0001", "1,234.5678"}, {"0.000001", "1,234.5678"},
        {"0", "1,234.5678"},   {"-1", "1,234.5678"},    {"123.45", "1,234.5678"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberGenerator::formetByticks(d(c.tick)).format(1234.5678), c.formatted) << c.tick;
    }
}

TEST(NumberGeneratorTest, PriceFormatFollowsSourceTick) {
    // Santiago: 4 decimals below 10, 2 from 10, 4 from 1000 (tick 0.1), none from 10000.
    struct Case {
        int source;
        const char* price;
        const char* shown;
    };
    const Case cases[] = {
        {messages::BCS, "9.5", "9.5000"},
        {messages::BCS, "10", "10.00"},
        {messages::BCS, "1500.25", "1,500.2500"},
        {messages::BCS, "15000", "15,000"},
        {messages::FH_IBKR, "150.1", "150.10"},
        {messages::BINANCE_MKD, "2000.5", "2,000.50"},
        {messages::NASDAQ, "1", "1"},
        {messages::NASDAQ, "57.3", "57.3000"},
    };
    for (const auto& c : cases) {
        const auto price = d(c.price);
        // The tick depends on the price as well as the source. For example, 1500.25 in Santiago
        // has tick 0.1, which is neither a whole-number tick nor 0.01, so it is shown with four
        // decimals as 1,500.2500.
        const auto tick =
            Ticks::conversorExdestination(static_cast<messages::SecurityExchangeMarketData>(c.source), price);
        EXPECT_EQ(NumberGenerator::formetByticks(tick).format(price), c.shown) << c.source << " " << c.price;
    }
}

}  // namespace
