#include "blotter/controller/orders/OrdersTableView.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

#include <algorithm>

OrdersTableView::OrdersTableView(QWidget* parent) : QTableView(parent) {}

// The base handles each of these at once: the selection they change changes inside them.
void OrdersTableView::mousePressEvent(QMouseEvent* event) {
    ++choosing_;
    QTableView::mousePressEvent(event);
    --choosing_;
}

void OrdersTableView::keyPressEvent(QKeyEvent* event) {
    ++choosing_;
    QTableView::keyPressEvent(event);
    --choosing_;
}

OrdersTableView::Placement OrdersTableView::placement() const {
    Placement p;
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    p.rows = rows->count();
    p.rowLength = rows->length();
    p.hiddenRows = rows->hiddenSectionCount();
    p.rowSize = rows->defaultSectionSize();
    p.columnWidths.reserve(static_cast<std::size_t>(columns->count()));
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int logical = columns->logicalIndex(visual);
        p.columnWidths.push_back(columns->isSectionHidden(logical) ? 0 : columns->sectionSize(logical));
    }
    p.size = size();
    p.viewport = viewport()->size();
    p.headerHeight = columns->isHidden() ? 0 : columns->sizeHint().height();
    p.headerWidth = rows->isHidden() ? 0 : rows->sizeHint().width();
    return p;
}

bool OrdersTableView::onlyRowCountChanged(const Placement& now) const {
    if (verticalScrollMode() != QAbstractItemView::ScrollPerItem || placed_.rows < 0 || now.rowSize <= 0)
        return false;
    Placement rowsAside = now;
    rowsAside.rows = placed_.rows;
    rowsAside.rowLength = placed_.rowLength;
    rowsAside.hiddenRows = placed_.hiddenRows;
    return rowsAside == placed_;
}

void OrdersTableView::placeRows(const Placement& now) {
    // What the table's own placing does for the rows when only their number changed: the
    // vertical range in whole rows and the rows' offset. Scroll bars that must appear or go
    // resize the viewport, and that change is placed in full.
    const int rows = now.rows - now.hiddenRows;
    const int fit = std::clamp(now.viewport.height() / now.rowSize, 1, std::max(1, rows));
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, rows - fit);
    bar->setPageStep(fit);
    bar->setSingleStep(1);
    QHeaderView* header = verticalHeader();
    if (fit >= rows)
        header->setOffset(0);
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        header->setOffsetToLastSection();
    else
        header->setOffsetToSectionPosition(bar->value());
    QAbstractItemView::updateGeometries();
}

void OrdersTableView::updateGeometries() {
    // Rows of other heights than the default would change the scroll range unseen here.
    if (verticalHeader()->count() > 0 && verticalHeader()->sectionResizeMode(0) != QHeaderView::Fixed) {
        QTableView::updateGeometries();
        return;
    }
    Placement now = placement();
    if (now == placed_)
        return;
    if (onlyRowCountChanged(now)) {
        placeRows(now);
        placed_ = std::move(now);
        return;
    }
    QTableView::updateGeometries();
    // What the placing itself changed (the viewport after the scroll bars) counts as placed.
    placed_ = placement();
}
