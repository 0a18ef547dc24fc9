/*
 * Checks how one row of an order book turns its raw price, size and source market into the texts
 * and the routing destination that are read from it. The row() helper builds an entry from a
 * price, a size, a market and perhaps a format, and the tests read the results back through the
 * getters. Price texts come in two forms, Chilean symbols for the book and US symbols for the
 * ticket, with decimals that depend on the market and the price. Texts and destination are
 * optional, so tests check that they are there or compare them whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "blotter/model/market/OrderBookEntry.h"
#include "module/protocolbuff/generator/IDGenerator.h"

namespace {

// The owner and the id are fixed, so a test names just what it varies. The format is the one a
// book may pass in; by default there is none.
OrderBookEntry row(double price, double size = 100, messages::SecurityExchangeMarketData exchange = messages::BCS,
                   std::optional<DecimalFormat> format = std::nullopt) {
    return OrderBookEntry("SQM-BBCST2CS", std::move(format), "SQM-B", "ACC1", "OP1", exchange, price, size);
}

// The same price is expected twice: text with Chilean symbols, ticket with US ones.
struct PriceCase {
    messages::SecurityExchangeMarketData exchange;
    double price;
    const char* text;
    const char* ticket;
};

TEST(OrderBookEntryTest, PriceTextFollowsTheTickOfThePriceWithChileanSymbolsAndTheTicketsInUs) {
    const PriceCase cases[] = {
        {messages::BCS, 5, "5,0000", "5.0000"},               // tick 0.001
        {messages::BCS, 500.5, "500,50", "500.50"},           // tick 0.01
        {messages::BCS, 1234.5, "1.234,5000", "1,234.5000"},  // tick 0.1
        {messages::BCS, 50000, "50.000", "50,000"},           // tick 1
        {messages::BCS, 250000, "250.000", "250,000"},        // tick 10
        {messages::BVC, 10, "10", "10"},                      // no table: the price is the tick
        {messages::BVC, 1234.5, "1.234,5000", "1,234.5000"},
        {messages::BVC, 0.01, "0,01", "0.01"},
        {messages::BCS, 0, "0,0000", "0.0000"},  // fallback format
        {messages::BCS, -5, "-5,0000", "-5.0000"},
        {messages::BCS, 500.125, "500,12", "500.12"},  // a tie goes to the even neighbour
    };
    // The text is asserted to be there before it is dereferenced. The raw value is compared
    // exactly because it must stay unrounded: 500.125 remains 500.125 although its text reads
    // 500,12.
    for (const auto& c : cases) {
        const OrderBookEntry e = row(c.price, 1, c.exchange);
        ASSERT_TRUE(e.getPrice()) << c.price;
        EXPECT_EQ(e.getPrice()->toStdString(), c.text) << c.price;
        EXPECT_EQ(e.getTicketPrice()->toStdString(), c.ticket) << c.price;
        EXPECT_EQ(e.getPriceValue(), c.price);
    }
}

// A positive price takes its format from its tick (500.5 gives two decimals). At zero or below the
// getter returns what the book passed, or nothing, while the text uses the four-decimal fallback.
TEST(OrderBookEntryTest, NonPositivePriceKeepsTheFormatTheBookPassed) {
    const OrderBookEntry none = row(0);
    EXPECT_FALSE(none.getDecimalFormat());
    const OrderBookEntry given = row(-1, 1, messages::BCS, DecimalFormat("#,##0.00"));
    ASSERT_TRUE(given.getDecimalFormat());
    EXPECT_EQ(given.getDecimalFormat()->toPattern(), "#,##0.00");
    EXPECT_EQ(given.getPrice()->toStdString(), "-1,0000");  // the passed format never formats
    const OrderBookEntry positive = row(500.5);
    ASSERT_TRUE(positive.getDecimalFormat());
    EXPECT_EQ(positive.getDecimalFormat()->getMaximumFractionDigits(), 2);
    const OrderBookEntry nan = row(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.getPrice()->toStdString(), "NaN");
}

// The halves 2.5 and 3.5 are exact in binary and so are real ties: they go to the even neighbours
// 2 and 4, where rounding half up would give 3 and 4.
TEST(OrderBookEntryTest, SizeUsesChileanGroupingAndRoundsHalfEven) {
    EXPECT_EQ(row(1, 1234567).getSize()->toStdString(), "1.234.567");
    EXPECT_EQ(row(1, 2.5).getSize()->toStdString(), "2");
    EXPECT_EQ(row(1, 3.5).getSize()->toStdString(), "4");
}

// A market without a destination, such as NYSE, gives an empty optional and not some default one.
TEST(OrderBookEntryTest, RoutingDestinationComesFromTheSource) {
    EXPECT_EQ(row(1, 1, messages::BCS).getSecurityExchangeRouting(), messages::XSGO);
    EXPECT_EQ(row(1, 1, messages::ALPACA_MKD).getSecurityExchangeRouting(), messages::ALPACA);
    EXPECT_EQ(row(1, 1, messages::BVC).getSecurityExchangeRouting(), messages::XBOG);
    EXPECT_EQ(row(1, 1, messages::BVL).getSecurityExchangeRouting(), messages::XLIM);
    EXPECT_EQ(row(1, 1, messages::FH_IBKR).getSecurityExchangeRouting(), messages::IB_SMART);
    EXPECT_EQ(row(1, 1, messages::MEXC_MKD).getSecurityExchangeRouting(), messages::MEXC);
    EXPECT_EQ(row(1, 1, messages::BINANCE_MKD).getSecurityExchangeRouting(), messages::BINANCE);
    EXPECT_EQ(row(1, 1, messages::CRYPTO_MARKET_MKD).getSecurityExchangeRouting(), messages::CRYPTO_MARKET);
    EXPECT_EQ(row(1, 1, messages::DATATEC_XBCL).getSecurityExchangeRouting(), messages::XBCL);
    EXPECT_FALSE(row(1, 1, messages::NYSE).getSecurityExchangeRouting());
}

// Destination and market, both ways: every market an order can be routed to gives a destination
// whose market is that market again (the dollar's and the US market's included).
TEST(OrderBookEntryTest, TheDestinationOfAMarketTradesOnThatMarket) {
    // Walks the enumeration's descriptor instead of a written list, so a market added to the
    // schema is tested without a change here. Markets without a destination are passed over.
    const auto* sources = messages::SecurityExchangeMarketData_descriptor();
    int routed = 0;
    for (int i = 0; i < sources->value_count(); ++i) {
        const auto source = static_cast<messages::SecurityExchangeMarketData>(sources->value(i)->number());
        if (const auto destination = OrderBookEntry::routingOf(source)) {
            ++routed;
            EXPECT_EQ(IDGenerator::conversorExdestination(*destination), source) << sources->value(i)->name();
        }
    }
    // Without a lower bound the loop would also pass if nothing could be routed. Nine is the
    // number of routed markets in the test above.
    EXPECT_GE(routed, 9);
    for (auto source : {messages::BCS, messages::FH_IBKR, messages::DATATEC_XBCL})
        EXPECT_TRUE(OrderBookEntry::routingOf(source)) << source;
}

// The size of 10 is finite, yet its text is unset too: an infinite price leaves the row without
// either text.
TEST(OrderBookEntryTest, InfinitePriceLeavesBothTextsUnsetButKeepsTheOwner) {
    const OrderBookEntry e = row(std::numeric_limits<double>::infinity(), 10);
    EXPECT_FALSE(e.getPrice());
    EXPECT_FALSE(e.getSize());
    EXPECT_EQ(e.getSymbol(), "SQM-B");
    EXPECT_EQ(e.getAccount(), "ACC1");
    EXPECT_EQ(e.getOperator(), "OP1");
    EXPECT_EQ(e.getId(), "SQM-BBCST2CS");
}

}  // namespace
