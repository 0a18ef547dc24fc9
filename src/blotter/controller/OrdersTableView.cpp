#include "blotter/controller/OrdersTableView.h"

#include <QtWidgets/QHeaderView>

OrdersTableView::OrdersTableView(QWidget* parent) : QTableView(parent) {}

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

void OrdersTableView::updateGeometries() {
    // Rows of other heights than the default would change the scroll range unseen here.
    if (verticalHeader()->count() > 0 && verticalHeader()->sectionResizeMode(0) != QHeaderView::Fixed) {
        QTableView::updateGeometries();
        return;
    }
    Placement now = placement();
    if (now == placed_)
        return;
    QTableView::updateGeometries();
    // What the placing itself changed (the viewport after the scroll bars) counts as placed.
    placed_ = placement();
}
