/*
 * Paints a table's solid grid as one-pixel fills laid over the cells once the view has painted
 * them. drawGridOnce hangs a filter on the viewport of an eligible table; the filter turns off the
 * view's own grid pen, hands each paint event to the table, then fills the lines. Line positions
 * come from the two headers and the colour from the style at paint time, so no state has to follow
 * moved sections or a changed style.
 */
#include "blotter/controller/widgets/GridLines.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace {

// The table's own handling of its viewport's events, which the scroll area reaches through a
// filter of its own on the viewport.
struct ViewportEvents : QTableView {
    // Naming the protected member through the derived struct is what gives access to it. The call
    // stays virtual, so a table subclass's own viewportEvent still runs.
    static bool send(QTableView& table, QEvent* event) { return (table.*(&ViewportEvents::viewportEvent))(event); }
};

// Owned by the table: paints the viewport through the table, with the view's grid switched
// off, then the grid over the painted area.
class GridOnce : public QObject {
public:
    explicit GridOnce(QTableView* table) : QObject(table), table_(table) {
        // The pen goes but showGrid() stays on: the view then still leaves the last pixel of a row
        // and column free for the line, and eventFilter can read it as the grid's switch.
        table->setGridStyle(Qt::NoPen);
        table->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !table_ || watched != table_->viewport())
            return QObject::eventFilter(watched, event);
        // The cells come first, or they would cover the lines. The painter below opens only after
        // this returns, since the view's own painter must have left the viewport by then.
        const bool handled = ViewportEvents::send(*table_, event);
        if (table_->showGrid()) {
            QPainter painter(table_->viewport());
            paintGridLines(*table_, painter, static_cast<QPaintEvent*>(event)->rect());
        }
        return handled;
    }

private:
    QPointer<QTableView> table_;
};

}  // namespace

bool drawsGridOnce(const QTableView& table) {
    return table.showGrid() && table.gridStyle() == Qt::SolidLine && !table.isRightToLeft();
}

void drawGridOnce(QTableView* table) {
    // A second call for the same table does nothing: the first has set the grid style to NoPen,
    // which fails this test.
    if (table && drawsGridOnce(*table))
        new GridOnce(table);
}

GridLook gridLookOf(const QTableView& table) {
    QStyleOptionViewItem option;
    option.initFrom(&table);
    const QStyle* style = table.style();
    // The hint comes back as an int; the cast to QRgb keeps its bits, alpha included.
    return {QColor::fromRgba(static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, &table))),
            style->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, &table) != 0};
}

void paintGridLines(const QTableView& table, QPainter& painter, const QRect& area) {
    const QHeaderView* rows = table.verticalHeader();
    const QHeaderView* columns = table.horizontalHeader();
    if (rows->count() == 0 || columns->count() == 0)
        return;
    paintGridLines(table, painter, area, gridLookOf(table));
}

void paintGridLines(const QTableView& table, QPainter& painter, const QRect& area, const GridLook& look) {
    const QHeaderView* rows = table.verticalHeader();
    const QHeaderView* columns = table.horizontalHeader();
    if (rows->count() == 0 || columns->count() == 0)
        return;
    const QColor& color = look.color;
    // Up to the last row's and column's edges, as the view clips its lines.
    QRect clipped = area;
    // Example: 10 rows of 20 pixels scrolled by 50 end at 200 - 50 - 1 = 149, so an area reaching
    // down to 300 is cut there and no line runs into the empty space below.
    clipped.setBottom(std::min(clipped.bottom(), rows->length() - rows->offset() - 1));
    clipped.setRight(std::min(clipped.right(), columns->length() - columns->offset() - 1));
    if (!clipped.isValid())
        return;
    int top = rows->visualIndexAt(clipped.top());
    int bottom = rows->visualIndexAt(clipped.bottom());
    if (bottom == -1)
        bottom = rows->count() - 1;
    if (top == -1 || top > bottom)
        return;
    int left = columns->visualIndexAt(clipped.left());
    int right = columns->visualIndexAt(clipped.right());
    if (left == -1)
        left = 0;
    if (right == -1)
        right = columns->count() - 1;
    // The walk is in visual order because sections may have been moved; positions and hidden flags
    // are asked for by logical index.
    for (int visual = top; visual <= bottom; ++visual) {
        const int row = rows->logicalIndex(visual);
        if (rows->isSectionHidden(row))
            continue;
        // The line takes the row's last pixel: a row at 40 with height 20 gets it at 59.
        const int y = table.rowViewportPosition(row) + table.rowHeight(row) - 1;
        painter.fillRect(QRect(clipped.left(), y, clipped.width(), 1), color);
    }
    for (int visual = left; visual <= right; ++visual) {
        const int column = columns->logicalIndex(visual);
        if (columns->isSectionHidden(column))
            continue;
        const int x = table.columnViewportPosition(column) + table.columnWidth(column) - 1;
        painter.fillRect(QRect(x, clipped.top(), 1, clipped.height()), color);
    }
    // The top and left edges some styles draw on a table without headers.
    if (!look.edges)
        return;
    // Only a row starting exactly at the area's top takes the edge; one scrolled partly out, at -5
    // with the area from 0, gets none.
    if (columns->isHidden()) {
        const int row = rows->logicalIndex(top);
        if (!rows->isSectionHidden(row) && table.rowViewportPosition(row) == clipped.top())
            painter.fillRect(QRect(clipped.left(), clipped.top(), clipped.width(), 1), color);
    }
    if (rows->isHidden()) {
        const int column = columns->logicalIndex(left);
        if (!columns->isSectionHidden(column) && table.columnViewportPosition(column) == clipped.left())
            painter.fillRect(QRect(clipped.left(), clipped.top(), 1, clipped.height()), color);
    }
}
