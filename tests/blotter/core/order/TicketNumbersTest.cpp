// Number texts of the ticket: the typed-number display, the book level's plain text, the
// amount and the price text written by best and hit.
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

TEST(TicketNumbers, FormatearNumero) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234", "1,234"},
        {"1234.5", "1,234.5"},
        {"1234,5", "1,234.5"},
        {"-1500", "-1,500"},
        {"", "0"},
        {"1,234", "1.234"},  // the comma is a decimal comma
        {"12.5.7", "12.5"},
        {"1.0E7", "10,000,000"},
        {"abc", "abc"},
        {"0.5", "0.5"},
        {"1000000", "1,000,000"},
        {"0,25", "0.25"},
        {"0.1", "0.1"},  // shortest digits, not the binary expansion
        {"1234.5678", "1,234.5678"},
        {"1000.", "1,000"},
        {"12a", "12"},
        {".5", "0.5"},
        {".", "."},
        {" 12", " 12"},  // leading blanks are not skipped
        {"12E", "12"},
        {"1.23456789012345678", "1.2345678901234567"},
        {"12345678901234567", "12,345,678,901,234,567"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TicketNumbers::formatearNumero(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST(TicketNumbers, FormatearNumeroBestHit) {
    const std::pair<const char*, const char*> cases[] = {
        {"1,234.5", "1234.5"}, {"", "0"}, {",", "0"}, {"12", "12"}, {"1,234,567.50", "1234567.50"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TicketNumbers::formatearNumeroBestHit(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST(TicketNumbers, ShortestText) {
    const std::pair<double, const char*> cases[] = {
        {1500.0, "1500.0"},   {1234.55, "1234.55"}, {1e7, "1.0E7"},
        {1.23e-4, "1.23E-4"}, {0.001, "0.001"},     {9999999.5, "9999999.5"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TicketNumbers::shortestText(value).toStdString(), text) << value;
}

// The ticket's one convention: what the user types is regrouped as typed, and what any writer
// hands is shown as the terminal's books and grids show it, reading back as the same number.
TEST(TicketNumbers, TheShownConventionReadsWhatItWritesAndWhatIsTyped) {
    const std::pair<const char*, const char*> typed[] = {
        {"1500", "1.500"}, {"1.5000", "15.000"}, {"0,", "0,"}, {"1500,25", "1.500,25"}, {"05", "5"}, {"", "0"},
        {"12a", "12"},     {",", ","},           {"-", "-"},   {"1,2,3", "1,2"},
    };
    for (const auto& [text, shown] : typed)
        EXPECT_EQ(TicketNumbers::typedShown(QString::fromUtf8(text)).toStdString(), shown) << text;

    struct Price {
        double value;
        std::optional<messages::SecurityExchangeMarketData> market;
        const char* shown;
    };
    for (const Price& p :
         {Price{1745.5, messages::BCS, "1.745,5000"}, Price{112.49, messages::BCS, "112,49"},
          Price{41250.5, messages::BCS, "41.250,5"}, Price{0.00012345, messages::BINANCE_MKD, "0,00012345"},
          Price{6543.1, std::nullopt, "6.543,1"}, Price{2, std::nullopt, "2"}}) {
        const auto value = Decimal::fromDouble(p.value);
        ASSERT_TRUE(value);
        EXPECT_EQ(TicketNumbers::shownPrice(*value, p.market).toStdString(), p.shown) << p.value;
        // What is shown reads back as the same price.
        EXPECT_EQ(NumberText::typed(TicketNumbers::shownPrice(*value, p.market)), value) << p.value;
    }
    EXPECT_EQ(TicketNumbers::shownQuantity(Decimal(3400, 0)).toStdString(), "3.400");
    EXPECT_EQ(TicketNumbers::shownQuantity(Decimal(5, 1)).toStdString(), "0,5");
    EXPECT_EQ(TicketNumbers::money(3490400, messages::CLP).toStdString(), "$3.490.400");
    EXPECT_EQ(TicketNumbers::money(1952.5, messages::USD).toStdString(), "US$1.952,50");
    EXPECT_EQ(TicketNumbers::readProgram(QStringLiteral("1,745.5000")), Decimal::parse("1745.5"));
    EXPECT_EQ(TicketNumbers::readProgram(QStringLiteral("1.0E7")), Decimal(10000000, 0));
}

}  // namespace
