// A basket tab's totals row: the cell texts of amounts, percentages and quantities, the one row
// that each new basket replaces, and the figures of the progress pies.
#include "blotter/model/orders/BasketTotalsModel.h"
#include "module/protocolbuff/generator/NumberGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using M = BasketTotalsModel;

// Scales the figures together, so the same id can be sent twice with different numbers: at scale 2
// the buy count goes from 2 to 4 and the done percentage from 45.5 to 91.
messages::Basket basket(const std::string& id, double scale = 1) {
    messages::Basket b;
    b.set_basketid(id);
    b.set_nbuy(2 * scale);
    b.set_nsell(1 * scale);
    b.set_totalamount(1234567.891 * scale);
    b.set_totalamountdone(1500 * scale);
    b.set_totalamountleft(-2500.5 * scale);
    b.set_amountpercdone(45.5 * scale);
    b.set_amountpercleft(54.5 * scale);
    b.set_totalqty(12500000 * scale);
    b.set_totalqtydone(10.5 * scale);
    // Zero at whatever scale, which gives the "0" quantity cell and a pie whose second part is
    // empty.
    b.set_totalqtyleft(0);
    // Without an order in the input, the later check that the model's basket has none would pass
    // trivially.
    b.add_orders()->set_id("not shown");
    return b;
}

// Points group thousands and a comma marks decimals. Amounts have at most two decimals and drop
// trailing zeros, while percentages have exactly two and no grouping.
TEST(BasketCells, AmountsPercentagesAndQuantitiesInTheTerminalsConvention) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* const mark = NumberGenerator::kNotAFigure;
    struct Case {
        double value;
        const char* amount;
        const char* percent;
        const char* quantity;
    };
    // 0.125 is an exact tie in binary, so half-even gives 0,12 and half-up 0,13. 2.675 is stored
    // slightly below its written value, so the amount falls to 2,67, while the percentage rounds
    // the digits 2.675 up to 2,68. 0.1 + 0.2 is stored as 0.30000000000000004, yet the quantity
    // must read 0,3.
    const Case cases[] = {
        {1234567.891, "$1.234.567,89", "1234567,89%", "1.234.567,891"},
        {1500, "$1.500", "1500,00%", "1.500"},
        {0.5, "$0,5", "0,50%", "0,5"},
        {0, "$0", "0,00%", "0"},
        {-2500.5, "$-2.500,5", "-2500,50%", "-2.500,5"},
        // Amounts round half-even on the exact value, percentages half-up on the shortest digits;
        // quantities keep every decimal.
        {0.125, "$0,12", "0,13%", "0,125"},
        {2.675, "$2,67", "2,68%", "2,675"},
        {0.455, "$0,46", "0,46%", "0,455"},
        {0.004, "$0", "0,00%", "0,004"},
        {0.1 + 0.2, "$0,3", "0,30%", "0,3"},
        {45.5, "$45,5", "45,50%", "45,5"},
        {12345.678, "$12.345,68", "12345,68%", "12.345,678"},
        {12500000, "$12.500.000", "12500000,00%", "12.500.000"},
        // Not a figure: the mark alone, with no "$" or "%" that would read as one.
        {nan, mark, mark, mark},
        {inf, mark, mark, mark},
        {-inf, mark, mark, mark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(M::amountText(c.value), QString::fromUtf8(c.amount));
        EXPECT_EQ(M::percentText(c.value), QString::fromUtf8(c.percent));
        EXPECT_EQ(M::quantityText(c.value), QString::fromUtf8(c.quantity));
    }
}

TEST(BasketTotals, OneRowThatEachBasketReplaces) {
    M model;
    EXPECT_EQ(model.rowCount(), 0);
    const QStringList headers = {
        "Basket",        "Qty Buy",       "Qty Sell",  "Total Amount (PxQ)", "Total Amount Done", "Total Amount Left",
        "Amount % Done", "Amount % Left", "Total Qty", "Total Qty Done",     "Total Qty Left"};
    // Stops the test on a mismatch, because the loops below index the expected lists by the
    // model's column count.
    ASSERT_EQ(model.columnCount(), headers.size());
    for (int c = 0; c < model.columnCount(); ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);

    model.setBasket(basket("B1"));
    ASSERT_EQ(model.rowCount(), 1);
    // Listed in the same column order as the headers above.
    const QStringList first = {"B1",     "2",      "1",          "$1.234.567,89", "$1.500", "$-2.500,5",
                               "45,50%", "54,50%", "12.500.000", "10,5",          "0"};
    for (int c = 0; c < model.columnCount(); ++c)
        EXPECT_EQ(model.index(0, c).data().toString(), first[c]) << c;
    EXPECT_FALSE(model.basket()->orders_size()) << "the totals row keeps no orders";
    // Sorting reads raw numbers, not texts.
    EXPECT_EQ(model.index(0, M::TotalAmount).data(M::SortRole).toDouble(), 1234567.891);

    // Counting starts after the first basket, so its row insertion is left out and only the
    // replacement is measured.
    int inserted = 0, changed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    model.setBasket(basket("B1", 2));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(inserted, 0);
    // One signal covers the whole row, although several cells changed.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(model.index(0, M::NBuy).data().toString(), QStringLiteral("4"));
    EXPECT_EQ(model.index(0, M::AmountPercDone).data().toString(), QStringLiteral("91,00%"));

    // A basket without figures: an empty name and zeros.
    model.setBasket(messages::Basket());
    EXPECT_EQ(model.index(0, M::BasketName).data().toString(), QString());
    EXPECT_EQ(model.index(0, M::TotalAmount).data().toString(), QStringLiteral("$0"));
}

TEST(BasketTotals, PiesTakeSidesAmountPercentagesAndQuantities) {
    // Static call: the pies are computed from the message without a model.
    const auto pies = M::pies(basket("B1"));
    struct Expected {
        const char* first;
        double a;
        const char* second;
        double b;
    };
    // The second pie takes the percentages 45.5 and 54.5, not the amounts 1500 and -2500.5. The
    // loop runs to the number of pies, so this table needs an entry for each, in the same order.
    const Expected expected[] = {
        {"Buy", 2, "Sell", 1}, {"Total Amount Done", 45.5, "Amount Left", 54.5}, {"Qty Done", 10.5, "Qty Left", 0}};
    for (std::size_t i = 0; i < pies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(pies[i].title.isEmpty());
        EXPECT_EQ(pies[i].firstName, QString::fromUtf8(expected[i].first));
        // Exact comparison works because 45.5 and 10.5 have exact binary forms and scale 1 leaves
        // them unchanged.
        EXPECT_EQ(pies[i].first, expected[i].a);
        EXPECT_EQ(pies[i].secondName, QString::fromUtf8(expected[i].second));
        EXPECT_EQ(pies[i].second, expected[i].b);
    }
}

}  // namespace
