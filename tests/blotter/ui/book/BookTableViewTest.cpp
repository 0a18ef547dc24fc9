// A book table under live refills: a repaint of its rows paints its viewport only, which shows
// the sheet's table background where no row is, so nothing beneath it (the table's frame, the
// pane, the window) is painted again with it; its cells look as the base class draws them.
#include "blotter/controller/book/BookLevelDelegate.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/model/market/BookSideModel.h"
#include "support/EventCount.h"
#include "support/PaintedRegions.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <utility>
#include <vector>

TEST(BookTable, ARowsRepaintPaintsTheViewportAloneOverTheSheetsBackground) {
    QWidget pane;
    pane.setStyleSheet(QStringLiteral("QWidget { background-color: #101010; } "
                                      "QTableView { background-color: #123456; border: 1px solid #ff0000; }"));
    auto* layout = new QVBoxLayout(&pane);
    auto* table = new BookTableView(&pane);
    layout->addWidget(table);
    BookSideModel side(BookSideModel::Side::Bid);
    table->setModel(&side);
    pane.resize(300, 300);
    pane.show();
    QCoreApplication::processEvents();

    EventCount underneath(QEvent::Paint);
    EventCount viewport(QEvent::Paint);
    pane.installEventFilter(&underneath);
    table->installEventFilter(&underneath);
    table->viewport()->installEventFilter(&viewport);
    table->viewport()->update();
    QCoreApplication::processEvents();
    EXPECT_GT(viewport.count, 0);
    EXPECT_EQ(underneath.count, 0);

    // No rows: the viewport shows the table's background all over.
    const QImage shown = table->viewport()->grab().toImage();
    for (const QPoint at :
         {QPoint(2, 2), QPoint(shown.width() / 2, shown.height() / 2), QPoint(shown.width() - 3, shown.height() - 3)})
        EXPECT_EQ(QColor(shown.pixel(at)), QColor(0x12, 0x34, 0x56)) << at.x() << "," << at.y();
}

namespace {

// Counts the cells it draws.
class CountingDelegate : public BookLevelDelegate {
public:
    using BookLevelDelegate::BookLevelDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++drawn[{index.row(), index.column()}];
        BookLevelDelegate::paint(painter, option, index);
    }
    mutable std::map<std::pair<int, int>, int> drawn;
};

}  // namespace

// The table draws its cells with one painter of its own; what it draws is what the base class
// draws, pixel for pixel, in both sheets: the selected row, the current cell, hidden and moved
// columns, and a repaint whose region splits a cell between two of its rectangles.
TEST(BookTable, ItsCellsLookAsTheBaseClassDrawsThem) {
    initBlotterResources();
    BookSideModel side(BookSideModel::Side::Bid);
    std::vector<BookSideModel::Row> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "7777", "X", messages::BCS,
                                                              6540.0 - 0.1 * i, 1000.0 + 700 * i));
    side.replaceAll(std::move(rows));
    for (const bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        QWidget pane;
        pane.setStyleSheet(day ? StyleSheet::nightOrEmpty() + QLatin1Char('\n') + StyleSheet::day()
                               : StyleSheet::nightOrEmpty());
        auto* layout = new QVBoxLayout(&pane);
        auto* table = new BookTableView(&pane);
        layout->addWidget(table);
        auto* delegate = new CountingDelegate(BookLevelDelegate::Layout::Pane, table);
        table->setItemDelegate(delegate);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setModel(&side);
        for (int column = 0; column < BookSideModel::ColumnCount; ++column)
            table->setColumnHidden(column, column != BookSideModel::PriceColumn && column != BookSideModel::SizeColumn);
        QHeaderView* header = table->horizontalHeader();
        header->moveSection(header->visualIndex(BookSideModel::SizeColumn), 0);
        table->selectRow(3);
        table->setCurrentIndex(side.index(1, BookSideModel::PriceColumn));
        pane.resize(260, 240);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        table->setFocus();
        QCoreApplication::processEvents();

        const auto whole = [&](bool throughTheBase) {
            BookTableView::drawCellsThroughTheBaseForTests(throughTheBase);
            QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            BookTableView::drawCellsThroughTheBaseForTests(false);
            return image;
        };
        const QImage ours = whole(false);
        EXPECT_TRUE(ours == whole(true));

        // Two rectangles inside the current cell (a column apart, or the region would join
        // them): the cell is drawn once, its text blending over the background, not over itself.
        const QRect cell = table->visualRect(side.index(1, BookSideModel::PriceColumn));
        const int middle = cell.left() + cell.width() / 2;
        QRegion split(QRect(QPoint(0, cell.top()), QPoint(middle, cell.bottom())));
        split += QRect(QPoint(middle + 2, cell.top() - 3), QPoint(table->viewport()->width() - 1, cell.bottom()));
        ASSERT_EQ(split.rectCount(), 3);
        delegate->drawn.clear();
        table->viewport()->repaint(split);
        EXPECT_TRUE(shownOnScreen(&pane, table->viewport()) == ours);
        const std::map<std::pair<int, int>, int> once{{{0, BookSideModel::PriceColumn}, 1},
                                                      {{1, BookSideModel::PriceColumn}, 1},
                                                      {{1, BookSideModel::SizeColumn}, 1}};
        EXPECT_EQ(delegate->drawn, once);
    }
}
