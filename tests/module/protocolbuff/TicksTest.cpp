/*
 * Checks the price-step tables, the lookups that pick a table by order destination or by market
 * data source, rounding to a step, and the refusal text for prices off the grid. Prices and ticks
 * are written as decimal text and results compared through toPlainString, so scale counts as well
 * as value: 0.010 and 0.01 are different answers. The refusal cases at the end take doubles
 * instead and follow the same Santiago bands as the table test.
 */
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/OrderLimits.h"

#include <gtest/gtest.h>

namespace {

// Dereferences the parse result unchecked, so the text must be a valid decimal. Text keeps the
// digits and the scale as written, which a double would lose.
Decimal d(const char* text) { return *Decimal::parse(text); }

struct TickCase {
    const char* price;
    const char* tick;  // plain text: value and scale
};

// Takes the table as a function pointer, so one loop serves every market. The streamed name and
// price tell which row failed.
void expectTable(Decimal (*table)(const Decimal&), std::initializer_list<TickCase> cases, const char* name) {
    for (const auto& c : cases) {
        EXPECT_EQ(table(d(c.price)).toPlainString(), c.tick) << name << " at " << c.price;
    }
}

// A price on a boundary belongs to the band it opens: 9.999 still steps by 0.001, while 10 steps
// by 0.01. Both 10 and 10.00 give the same tick, so the scale of the price has no effect on the
// result. Zero and negative prices get tick 0.
TEST(TicksTest, SantiagoTableLowerBoundInclusive) {
    expectTable(&Ticks::xsgo,
                {{"-5", "0"},
                 {"0", "0"},
                 {"0.0001", "0.001"},
                 {"9.999", "0.001"},
                 {"10", "0.01"},
                 {"10.00", "0.01"},
                 {"999.99", "0.01"},
                 {"1000", "0.1"},
                 {"9999.9", "0.1"},
                 {"10000", "1"},
                 {"99999", "1"},
                 {"100000", "10"},
                 {"5000000", "10"}},
                "xsgo");
}

// Here a boundary price stays in the band below it: 1500 still gets 0, and 1500.01 is the first
// row with 0.01. Tick 0 marks prices outside the bands, including the gaps between them, such as
// 0.00011 up to 0.1 and 1.5 up to 1500.
TEST(TicksTest, CryptoTableLowerBoundExclusive) {
    for (auto table : {&Ticks::binance, &Ticks::cryptomarket, &Ticks::mexc}) {
        expectTable(table,
                    {{"0.00001", "0"},
                     {"0.00005", "0.000001"},
                     {"0.0001", "0.000001"},
                     {"0.00011", "0"},
                     {"0.1", "0"},
                     {"0.1000001", "0.0001"},
                     {"1", "0.0001"},
                     {"1.5", "0"},
                     {"1500", "0"},
                     {"1500.01", "0.01"},
                     {"80000", "0.01"},
                     {"80000.01", "0"},
                     {"-3", "0"}},
                    "crypto");
    }
}

TEST(TicksTest, TickByDestinationAndSource) {
    EXPECT_EQ(Ticks::getTick(messages::XSGO, d("9.999")).toPlainString(), "0.001");
    EXPECT_EQ(Ticks::getTick(messages::XSGO_OFS, d("1000")).toPlainString(), "0.1");
    // The step is the same for a negative price and for 12345, so it does not depend on bands. Its
    // text keeps the third decimal.
    EXPECT_EQ(Ticks::getTick(messages::IB_SMART, d("-1")).toPlainString(), "0.010");
    EXPECT_EQ(Ticks::getTick(messages::RT_XP, d("12345")).toPlainString(), "0.010");
    EXPECT_EQ(Ticks::getTick(messages::BINANCE, d("2000")).toPlainString(), "0.01");
    EXPECT_EQ(Ticks::getTick(messages::CRYPTO_MARKET, d("0.5")).toPlainString(), "0.0001");
    EXPECT_EQ(Ticks::getTick(messages::MEXC, d("0.00005")).toPlainString(), "0.000001");
    // No table: the price itself comes back.
    EXPECT_TRUE(Ticks::getTick(messages::XLIM, d("123.45")).sameRepresentation(d("123.45")));
    EXPECT_TRUE(
        Ticks::getTick(static_cast<messages::SecurityExchangeRouting>(55), d("7.0")).sameRepresentation(d("7.0")));

    // The same tables reached from the market data source: 57.3 on BCS falls in Santiago's band
    // from 10 to under 1000, and 0.5 on MEXC_MKD in the crypto band above 0.1 up to 1.
    EXPECT_EQ(Ticks::conversorExdestination(messages::BCS, d("57.3")).toPlainString(), "0.01");
    EXPECT_EQ(Ticks::conversorExdestination(messages::FH_IBKR, d("3")).toPlainString(), "0.010");
    EXPECT_EQ(Ticks::conversorExdestination(messages::MEXC_MKD, d("0.5")).toPlainString(), "0.0001");
    EXPECT_TRUE(Ticks::conversorExdestination(messages::BVC, d("57.3")).sameRepresentation(d("57.3")));
    EXPECT_TRUE(Ticks::conversorExdestination(static_cast<messages::SecurityExchangeMarketData>(7), d("2"))
                    .sameRepresentation(d("2")));
}

// Where getTick falls back to the price itself or yields 0, priceStep returns empty, so a caller
// that adds the step to a price must handle that case first.
TEST(TicksTest, PriceStepRefusesMarketsWithoutTable) {
    EXPECT_FALSE(Ticks::hasTickTable(messages::XLIM));
    EXPECT_FALSE(Ticks::priceStep(messages::XLIM, d("123.45")).has_value());  // would double the price
    EXPECT_FALSE(Ticks::priceStep(messages::BINANCE, d("1.5")).has_value());  // tick 0 there
    EXPECT_FALSE(Ticks::priceStep(messages::XSGO, d("0")).has_value());
    EXPECT_EQ(Ticks::priceStep(messages::XSGO, d("123.45"))->toPlainString(), "0.01");
    EXPECT_EQ(Ticks::priceStep(messages::NUAM, d("123.45"))->toPlainString(), "0.01");
    // hasTickTable takes both enums: RT_XP is an order destination, FH_IBKR a market data source.
    EXPECT_TRUE(Ticks::hasTickTable(messages::RT_XP));
    EXPECT_TRUE(Ticks::hasTickTable(messages::FH_IBKR));
    EXPECT_FALSE(Ticks::hasTickTable(messages::NASDAQ));
}

// The result is a multiple of the tick, written with the tick's scale: 150.123 at 0.010 gives
// 150.120. Ties move away from zero, so 10.005 gives 10.01 and -10.005 gives -10.01. With a tick
// above 1, 1235 at 10 is 123.5 steps and becomes 1240.
TEST(TicksTest, RoundToTick) {
    struct Case {
        const char* price;
        // Empty means no tick is known, which is a separate input from a tick of 0; both must
        // leave the price as it was.
        std::optional<const char*> tick;
        const char* expected;
    };
    // The three rows for 0.1234567 pin the smallest tick that still rounds: 0.00001 leaves the
    // price alone, while 0.0001 turns 1234.567 steps into 1235, giving 0.1235.
    const Case cases[] = {
        {"1234.56", "0.1", "1234.6"},
        {"150.123", "0.010", "150.120"},
        {"3.2", "0.001", "3.200"},
        {"0.123456", "0.0001", "0.1235"},
        {"10.005", "0.01", "10.01"},
        {"10.0049", "0.01", "10.00"},
        {"-10.005", "0.01", "-10.01"},
        {"0.1234567", "0.000001", "0.1234567"},  // too small a tick: unchanged
        {"0.1234567", "0.00001", "0.1234567"},
        {"0.1234567", "0.0001", "0.1235"},
        {"7.77", "0", "7.77"},
        {"7.77", std::nullopt, "7.77"},
        {"123.45", "123.45", "123.45"},
        {"1234", "10", "1230"},
        {"1235", "10", "1240"},
    };
    for (const auto& c : cases) {
        std::optional<Decimal> tick;
        if (c.tick)
            tick = d(*c.tick);
        EXPECT_EQ(Ticks::roundToTick(d(c.price), tick, Ticks::kRoundingMode).toPlainString(), c.expected)
            << c.price << " / " << c.tick.value_or("none");
    }
}

}  // namespace

namespace {

// The grid the terminal checks before sending and the trading server checks on arrival.
TEST(TicksTest, TickRefusalTakesOnlyPricesOnTheDestinationsGrid) {
    struct Case {
        double price;
        messages::SecurityExchangeRouting destination;
        const char* refusal;  // empty: on the grid
    };
    // The step depends on the price's own band: 6400.15 lies between 1000 and 10000, where the
    // step is 0.1, so it is refused. A double such as 6400.1 has no exact binary form and must
    // still pass, so the check can't rest on an exact binary remainder. The text uses a decimal
    // comma and drops trailing zeros: IB_SMART's 0.010 reads 0,01.
    const Case cases[] = {
        {6400.1, messages::XSGO, ""},
        {6400.15, messages::XSGO, "Precio inválido: a ese precio se negocia en pasos de 0,1"},
        {40000, messages::XSGO, ""},
        {40000.5, messages::XSGO, "Precio inválido: a ese precio se negocia en pasos de 1"},
        {112.53, messages::XSGO, ""},
        {112.537, messages::XSGO, "Precio inválido: a ese precio se negocia en pasos de 0,01"},
        {150000, messages::XSGO, ""},
        {150005, messages::XSGO, "Precio inválido: a ese precio se negocia en pasos de 10"},
        {195.27, messages::IB_SMART, ""},
        {195.275, messages::IB_SMART, "Precio inválido: a ese precio se negocia en pasos de 0,01"},
        // NUAM trades the local shares: Santiago's bands.
        {6400.1, messages::NUAM, ""},
        {6400.15, messages::NUAM, "Precio inválido: a ese precio se negocia en pasos de 0,1"},
        {9.9995, messages::NUAM, "Precio inválido: a ese precio se negocia en pasos de 0,001"},
        {150005, messages::NUAM, "Precio inválido: a ese precio se negocia en pasos de 10"},
        {0, messages::XSGO, ""},        // a market order carries no price
        {951.237, messages::XBCL, ""},  // no tick table: any price
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderLimits::tickRefusal(c.price, c.destination), c.refusal) << c.price;
}

}  // namespace
