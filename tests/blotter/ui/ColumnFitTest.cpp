// Tables whose columns keep their headers and values whole.
#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/SortMarkHeader.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "support/Cover.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/style/StyleSheet.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <memory>

namespace {

TEST(ColumnFit, ShareGivesEachColumnItsNeedAndSpreadsTheRest) {
    const struct {
        QList<int> needed;
        int total;
        QList<int> widths;
    } cases[] = {
        {{50, 60, 70}, 180, {50, 60, 70}},  // exactly enough
        {{50, 60, 70}, 100, {50, 60, 70}},  // too little: the needs, and the table scrolls
        {{50, 60, 70}, 190, {53, 63, 74}},  // 10 over: 3 each, the last takes the remainder
        {{50, 0, 70}, 130, {55, 0, 75}},    // a hidden column takes nothing
        {{}, 500, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnFit::share(c.needed, c.total), c.widths) << c.total;
}

// Only the sorted column keeps room for the sort mark, in both sheets; the room moves with the
// mark when the user sorts by another column.
TEST(SortMark, OnlyTheSortedColumnKeepsRoomForTheMark) {
    initBlotterResources();
    for (bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        QStandardItemModel model(1, 2);
        model.setHorizontalHeaderLabels({QStringLiteral("Venta"), QStringLiteral("Venta")});
        QTableView table;
        table.setStyleSheet(day ? StyleSheet::day() : StyleSheet::night());
        auto* header = new SortMarkHeader(&table);
        table.setHorizontalHeader(header);
        table.setModel(&model);
        table.setSortingEnabled(true);
        table.sortByColumn(0, Qt::DescendingOrder);
        table.show();
        QCoreApplication::processEvents();
        const int sorted = header->sectionSizeHint(0), plain = header->sectionSizeHint(1);
        EXPECT_GT(sorted, plain);
        table.sortByColumn(1, Qt::AscendingOrder);
        EXPECT_EQ(header->sectionSizeHint(1), sorted);
        EXPECT_EQ(header->sectionSizeHint(0), plain);
    }
}

class ColumnFitTable : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        model.setHorizontalHeaderLabels(
            {QStringLiteral("Hora"), QStringLiteral("Precio"), QStringLiteral("Comprador")});
        addRow({QStringLiteral("09:51:43.045"), QStringLiteral("41,250"), QStringLiteral("NQC")});
        table.setModel(&model);
        // The day style draws its rows in bold: the widths must hold bold text.
        table.setStyleSheet(StyleSheet::day());
        fit = ColumnFit::install(&table);
    }
    void addRow(const QStringList& texts) {
        QList<QStandardItem*> row;
        for (const auto& t : texts)
            row << new QStandardItem(t);
        model.appendRow(row);
    }
    void showAt(int width) {
        table.resize(width, 200);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Every header and value of column c fits its width.
    void expectWhole(int c) const {
        const QFontMetrics values(table.font());
        QFont bold = table.horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics headers(bold);
        const int width = table.horizontalHeader()->sectionSize(c);
        EXPECT_GT(width, headers.horizontalAdvance(model.headerData(c, Qt::Horizontal).toString())) << c;
        for (int r = 0; r < model.rowCount(); ++r)
            EXPECT_GT(width, values.horizontalAdvance(model.item(r, c)->text())) << c << "," << r;
    }

    QStandardItemModel model;
    QTableView table;
    ColumnFit* fit = nullptr;
};

// Under another window the rows are not measured nor the columns resized; the table fits once,
// as its window comes back into sight, before it repaints.
TEST_F(ColumnFitTable, ATableUnderAnotherWindowFitsOnceBackInSight) {
    WindowsInSight sight;
    showAt(600);
    const int before = table.horizontalHeader()->sectionSize(2);
    const auto cover = coverWindow(table);
    ASSERT_TRUE(cover);
    settle();
    ASSERT_TRUE(sight.holds(&table));

    addRow({QStringLiteral("10:00:00.000"), QStringLiteral("1.234.567,25"), QStringLiteral("LARRAIN VIAL CORREDORES")});
    fit->refit();
    EXPECT_EQ(table.horizontalHeader()->sectionSize(2), before);

    cover->hide();
    settle();
    EXPECT_FALSE(sight.holds(&table));
    EXPECT_GT(table.horizontalHeader()->sectionSize(2), before);
    expectWhole(1);
    expectWhole(2);
}

TEST_F(ColumnFitTable, ANarrowTableScrollsRatherThanCutTexts) {
    showAt(160);
    ASSERT_TRUE(table.font().bold());
    for (int c = 0; c < model.columnCount(); ++c)
        expectWhole(c);
    EXPECT_GT(table.horizontalScrollBar()->maximum(), 0);

    // A longer value arriving later widens its column (a live table measures its new rows with
    // the next changes, not at each insert).
    const int before = table.horizontalHeader()->sectionSize(2);
    addRow({QStringLiteral("10:00:00.000"), QStringLiteral("1.234.567,25"), QStringLiteral("LARRAIN VIAL")});
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.horizontalHeader()->sectionSize(2) > before; }, 5000));
    expectWhole(1);
    expectWhole(2);
}

TEST_F(ColumnFitTable, AWideTableIsFilledWithoutScrolling) {
    showAt(900);
    int sum = 0;
    for (int c = 0; c < model.columnCount(); ++c) {
        expectWhole(c);
        sum += table.horizontalHeader()->sectionSize(c);
    }
    EXPECT_EQ(sum, table.viewport()->width());
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
