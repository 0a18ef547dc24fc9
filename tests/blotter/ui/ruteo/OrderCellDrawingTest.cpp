// The orders table's cells as painted: the model's side and status colours, the selection's
// colours over them, the row's present texts after a replacement, and long texts kept inside
// their cells; and the scroll bars following the shown rows and columns.
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/model/orders/OrdersFilter.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <initializer_list>
#include <set>

namespace {

using namespace messages;
using M = OrdersTableModel;

Order order(const std::string& id, OrderStatus status, Side side, int seconds) {
    Order o;
    o.set_id(id);
    o.set_ordstatus(status);
    o.set_side(side);
    o.set_symbol("COPEC");
    o.set_account("CTA1");
    o.mutable_time()->set_seconds(seconds);
    return o;
}

// Only the columns a case looks at, so they all fit on screen.
void showOnly(ExecutionsController& table, std::initializer_list<int> columns) {
    for (int c = 0; c < M::ColumnCount; ++c)
        table.tableExecutionReports()->setColumnHidden(c,
                                                       std::find(columns.begin(), columns.end(), c) == columns.end());
}

struct Painted {
    explicit Painted(ExecutionsController& table) : view(table.tableExecutionReports()) {
        view->viewport()->repaint();
        image = view->viewport()->grab().toImage();
    }
    // The colours painted in the cell of the shown row and column.
    std::set<QRgb> colours(int row, int column) const {
        const QRect cell = view->visualRect(view->model()->index(row, column)).intersected(image.rect());
        std::set<QRgb> out;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                out.insert(image.pixel(x, y) & 0xFFFFFF);
        return out;
    }
    bool has(int row, int column, const QColor& colour) const {
        return colours(row, column).count(colour.rgb() & 0xFFFFFF) > 0;
    }
    QTableView* view;
    QImage image;
};

TEST(OrderCellDrawing, CellsShowTheRowsColoursAndTexts) {
    ExecutionsController table;
    table.resize(1200, 300);
    table.show();
    // Latest first: the sell shows on row 0, the buy on row 1.
    table.rows()->setOrders({order("1", NEW, BUY, 100), order("2", PARTIALLY_FILLED, SELL, 200)});
    showOnly(table, {M::Time, M::Side, M::Symbol, M::Status});
    QApplication::processEvents();
    const QColor green(0x4c, 0xd9, 0x64), red(0xff, 0x70, 0x70), newBlue(0x00, 0xBF, 0xFF), partial(0xe7, 0xcb, 0x0d);
    {
        const Painted p(table);
        struct Case {
            int row;
            int column;
            QColor colour;
            bool painted;
        };
        for (const Case& c : std::vector<Case>{{0, M::Side, red, true},
                                               {0, M::Side, green, false},
                                               {1, M::Side, green, true},
                                               {0, M::Status, partial, true},
                                               {1, M::Status, newBlue, true},
                                               {1, M::Status, partial, false}})
            EXPECT_EQ(p.has(c.row, c.column, c.colour), c.painted)
                << "row " << c.row << " column " << c.column << " " << c.colour.name().toStdString();
    }
    // A replacement repaints the row's present status, not the one drawn before.
    table.rows()->upsert(order("2", NEW, SELL, 200));
    {
        const Painted p(table);
        EXPECT_TRUE(p.has(0, M::Status, newBlue));
        EXPECT_FALSE(p.has(0, M::Status, partial));
    }
    // A selected row is drawn in the selection's colours over the side colour.
    table.tableExecutionReports()->selectRow(1);
    {
        const Painted p(table);
        const QPalette palette = table.tableExecutionReports()->palette();
        const QColor highlight = palette.color(QPalette::Inactive, QPalette::Highlight);
        const QColor active = palette.color(QPalette::Active, QPalette::Highlight);
        EXPECT_TRUE(p.has(1, M::Symbol, highlight) || p.has(1, M::Symbol, active));
        EXPECT_FALSE(p.has(1, M::Side, green));
    }
}

TEST(OrderCellDrawing, LongTextsStayInsideTheirCells) {
    ExecutionsController table;
    table.resize(1200, 300);
    table.show();
    // No side: the table's own text colour.
    Order o = order("1", REJECTED, NONE_SIDE, 100);
    o.set_text(std::string(300, 'W'));
    table.rows()->setOrders({o});
    showOnly(table, {M::Time, M::Text, M::Account});
    QApplication::processEvents();
    auto* view = table.tableExecutionReports();
    view->setColumnWidth(M::Text, 60);
    view->setColumnWidth(M::Account, 80);
    o.set_account("");
    table.rows()->upsert(o);  // the next cell empty: any text there would be the long one's
    const Painted p(table);
    const QColor base = view->palette().color(QPalette::Base);
    const QColor ink = view->palette().color(QPalette::Text);
    EXPECT_TRUE(p.has(0, M::Text, ink));
    const auto next = p.colours(0, M::Account);
    EXPECT_FALSE(next.count(ink.rgb() & 0xFFFFFF)) << "text drawn past its cell";
    EXPECT_TRUE(next.count(base.rgb() & 0xFFFFFF));
}

// Sorting leaves the headers and scroll bars where they are; a change of the shown rows or
// columns still moves them.
TEST(OrderCellDrawing, ScrollBarsFollowTheShownRowsAndColumns) {
    ExecutionsController table;
    table.resize(900, 300);
    table.show();
    std::vector<Order> orders;
    for (int i = 0; i < 200; ++i)
        orders.push_back(order(std::to_string(i), i < 3 ? FILLED : NEW, BUY, i));
    table.rows()->setOrders(orders);
    QApplication::processEvents();
    auto* view = table.tableExecutionReports();
    const int rowsRange = view->verticalScrollBar()->maximum();
    EXPECT_GT(rowsRange, 150);
    view->sortByColumn(M::Id, Qt::AscendingOrder);
    QApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), rowsRange);
    OrdersFilter filled;
    filled.status = FILLED;
    table.shown()->setFilter(filled);
    QApplication::processEvents();
    EXPECT_EQ(table.shown()->rowCount(), 3);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    table.shown()->setFilter(OrdersFilter{});
    QApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), rowsRange);
    // At the bottom, three rows fewer: the range shrinks by three and the last row stays shown
    // at the bottom.
    view->scrollToBottom();
    QApplication::processEvents();
    OrdersFilter live;
    live.status = NEW;
    table.shown()->setFilter(live);
    QApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), rowsRange - 3);
    const QModelIndex last = view->model()->index(table.shown()->rowCount() - 1, M::Id);
    const QRect lastRow = view->visualRect(last);
    EXPECT_GE(lastRow.top(), 0);
    EXPECT_LE(lastRow.bottom(), view->viewport()->height() - 1);
    EXPECT_EQ(view->rowAt(view->viewport()->height() - 8), last.row());
    table.shown()->setFilter(OrdersFilter{});
    QApplication::processEvents();
    // Wider columns than the view: it scrolls sideways; most of them hidden, it no longer does.
    for (int c = 0; c < M::ColumnCount; ++c)
        view->setColumnWidth(c, 200);
    QApplication::processEvents();
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    for (int c = 2; c < M::ColumnCount; ++c)
        view->setColumnHidden(c, true);
    QApplication::processEvents();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
