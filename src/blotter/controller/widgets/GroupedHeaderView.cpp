/*
 * Paints a horizontal header on two levels, with group titles above the titles of their columns.
 * paintSection looks up the section's group and draws either one cell of full height or a slice of
 * the group's cell over the column's own; both go through paintCell to the style. sizeHint asks
 * for twice the usual height to make room.
 */
#include "blotter/controller/widgets/GroupedHeaderView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionHeader>

GroupedHeaderView::GroupedHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // A header made by hand is not clickable by default, unlike the one a QTableView makes for
    // itself.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GroupedHeaderView::setGroups(QVector<Group> groups) {
    groups_ = std::move(groups);
    updateGeometry();
    viewport()->update();
}

// Both ends of a range count, and the first match wins where ranges overlap. The pointer leads
// into groups_, so it holds only until the next setGroups.
const GroupedHeaderView::Group* GroupedHeaderView::groupOf(int logicalIndex) const {
    for (const auto& g : groups_)
        if (logicalIndex >= g.first && logicalIndex <= g.last)
            return &g;
    return nullptr;
}

QSize GroupedHeaderView::sizeHint() const {
    auto size = QHeaderView::sizeHint();
    size.setHeight(size.height() * 2);
    return size;
}

void GroupedHeaderView::paintCell(QPainter* painter, const QRect& rect, const QString& text, int logicalIndex,
                                  bool sortMark) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text = text;
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::Middle;
    if (sortMark && isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        option.sortIndicator =
            sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

void GroupedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid() || model() == nullptr)
        return;
    const QString title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const Group* group = groupOf(logicalIndex);
    if (group == nullptr) {
        paintCell(painter, rect, title, logicalIndex, true);
        return;
    }
    // An odd height gives its spare pixel to the lower cell: 45 splits into 22 and 23.
    const int half = rect.height() / 2;
    // The group's cell spans its visible columns; each section paints its own slice of it.
    int left = -1;
    int right = -1;
    for (int c = group->first; c <= group->last; ++c) {
        if (isSectionHidden(c))
            continue;
        const int x = sectionViewportPosition(c);
        if (left < 0 || x < left)
            left = x;
        right = std::max(right, x + sectionSize(c));
    }
    painter->save();
    // Without the clip each section would paint over its neighbours. For columns at 100 and 160,
    // each 60 wide, the title is centred at 160 and each section shows its half.
    painter->setClipRect(rect);
    paintCell(painter, QRect(left, rect.top(), right - left, half), group->title, logicalIndex, false);
    painter->restore();
    paintCell(painter, QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half), title, logicalIndex,
              true);
}
