// The vertical book's offers go through a row-reversing proxy: whatever the side's refills do
// (grow, shrink, change in place), the proxy is a consistent model whose row i is the side's row
// n-1-i. The desktop's book sides go through a proxy with titles of its own.
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/HeaderTextProxy.h"
#include "blotter/model/ReversedRowsProxy.h"

#include <gtest/gtest.h>

#include <QtTest/QAbstractItemModelTester>

#include <memory>
#include <vector>

namespace {

// What the model tester reported.
std::vector<QString>& reports() {
    static std::vector<QString> r;
    return r;
}

BookSideModel::Row level(double price) {
    return std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "", "", messages::BCS, price, 100);
}

std::vector<BookSideModel::Row> levels(std::initializer_list<double> prices) {
    std::vector<BookSideModel::Row> rows;
    for (double p : prices)
        rows.push_back(level(p));
    return rows;
}

TEST(ReversedRowsProxy, FollowsEveryRefillInReverse) {
    BookSideModel asks(BookSideModel::Side::Ask);
    ReversedRowsProxy proxy;
    proxy.setSourceModel(&asks);
    // Reports any inconsistent signal or mapping as a warning, collected here.
    reports().clear();
    const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            reports().push_back(text);
    });
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);

    const std::vector<std::vector<BookSideModel::Row>> refills{
        levels({10, 11, 12}),          // first rows
        levels({10, 11, 12, 13, 14}),  // grows
        levels({9, 11, 12, 13, 14}),   // best level changes in place
        levels({20}),                  // shrinks
        {},                            // empties
        levels({30, 31}),
    };
    for (std::size_t step = 0; step < refills.size(); ++step) {
        SCOPED_TRACE(step);
        asks.replaceAll(refills[step]);
        const int n = asks.rowCount();
        ASSERT_EQ(proxy.rowCount(), n);
        for (int row = 0; row < n; ++row) {
            const QModelIndex shown = proxy.index(row, BookSideModel::PriceColumn);
            EXPECT_EQ(proxy.mapToSource(shown).row(), n - 1 - row);
            EXPECT_EQ(shown.data().toString(), asks.index(n - 1 - row, BookSideModel::PriceColumn).data().toString());
            EXPECT_EQ(proxy.mapFromSource(asks.index(row, 0)).row(), n - 1 - row);
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(reports().empty()) << reports().front().toStdString();
    // Headers pass through; a side that goes away leaves an empty model.
    EXPECT_EQ(proxy.headerData(BookSideModel::SizeColumn, Qt::Horizontal).toString(), QStringLiteral("Cantidad"));
    {
        BookSideModel temporary(BookSideModel::Side::Ask);
        temporary.replaceAll(levels({1, 2}));
        proxy.setSourceModel(&temporary);
        EXPECT_EQ(proxy.rowCount(), 2);
    }
    EXPECT_EQ(proxy.rowCount(), 0);
}

// A change of one side's row reaches the proxy's mirrored row only.
TEST(ReversedRowsProxy, DataChangesLandOnTheMirroredRows) {
    BookSideModel asks(BookSideModel::Side::Ask);
    asks.replaceAll(levels({10, 11, 12, 13}));
    ReversedRowsProxy proxy;
    proxy.setSourceModel(&asks);
    std::vector<std::pair<int, int>> changed;
    QObject::connect(&proxy, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        changed.emplace_back(from.row(), to.row());
    });
    asks.replaceAll(levels({10, 15, 12, 13}));  // source row 1 only
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], std::make_pair(2, 2));
}

// Only the titles named change; cells and the other titles are the side's.
TEST(HeaderTextProxy, GivesItsOwnTitlesAndPassesEverythingElse) {
    BookSideModel bids(BookSideModel::Side::Bid);
    bids.replaceAll(levels({10, 11}));
    HeaderTextProxy titled({{BookSideModel::PriceColumn, QStringLiteral("Compra")}});
    titled.setSourceModel(&bids);
    EXPECT_EQ(titled.headerData(BookSideModel::PriceColumn, Qt::Horizontal).toString(), QStringLiteral("Compra"));
    EXPECT_EQ(titled.headerData(BookSideModel::SizeColumn, Qt::Horizontal).toString(),
              bids.headerData(BookSideModel::SizeColumn, Qt::Horizontal).toString());
    EXPECT_EQ(titled.headerData(BookSideModel::PriceColumn, Qt::Horizontal, Qt::ToolTipRole),
              bids.headerData(BookSideModel::PriceColumn, Qt::Horizontal, Qt::ToolTipRole));
    ASSERT_EQ(titled.rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(titled.index(r, BookSideModel::PriceColumn).data().toString(),
                  bids.index(r, BookSideModel::PriceColumn).data().toString());
}

}  // namespace
