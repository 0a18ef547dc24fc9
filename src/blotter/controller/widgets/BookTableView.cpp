#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/controller/widgets/GridLines.h"
#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/TableText.h"
#include "blotter/base/FrameTick.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtGui/QRegion>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtCore/QItemSelectionModel>

#include <algorithm>
#include <vector>

BookTableView::BookTableView(QWidget* parent) : QTableView(parent) {
    drawCellsWithoutShaping(this);
    // Its grid drawn once per paint, as the live tables draw theirs, by the table itself: in the
    // same paint as its cells, in the colour the style gave when last asked.
    if (drawsGridOnce(*this)) {
        setGridStyle(Qt::NoPen);
        ownGrid_ = true;
    }
    // The sheet leaves a table's background to the table itself, under its viewport: every
    // repaint of the rows would repaint the table, its pane and the window beneath them first.
    // The viewport fills its own background instead, and nothing under it is painted.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void BookTableView::setBottomAligned(bool on) {
    bottomAligned_ = on;
    updateGeometries();
}

void BookTableView::setFittedColumn(int column, const QString& text) {
    fittedColumn_ = column;
    fittedText_ = text;
    fitColumns();
}

int BookTableView::fittedWidth() const {
    QFont bold = font();
    bold.setBold(true);
    // The text with the view's own margins either side.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    return std::max(QFontMetrics(bold).horizontalAdvance(fittedText_) + margin,
                    horizontalHeader()->sectionSizeHint(fittedColumn_));
}

void BookTableView::fitColumns() {
    QHeaderView* header = horizontalHeader();
    if (!model() || fittedColumn_ < 0 || fittedColumn_ >= header->count())
        return;
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(fittedColumn_, QHeaderView::Fixed);
    header->resizeSection(fittedColumn_, fittedWidth());
    updateGeometry();
}

QSize BookTableView::minimumSizeHint() const {
    QSize least = QTableView::minimumSizeHint();
    const QHeaderView* header = horizontalHeader();
    if (!model() || fittedColumn_ < 0 || fittedColumn_ >= header->count())
        return least;
    int width = 2 * frameWidth() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0);
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            width += c == fittedColumn_ ? fittedWidth() : header->sectionSizeHint(c);
    least.setWidth(std::max(least.width(), width));
    return least;
}

void BookTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // A sheet's grid colour may follow the table's state as well as its style and palette.
    gridLook_.reset();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitColumns();
}

void BookTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    gridLook_.reset();
}

void BookTableView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    gridLook_.reset();
}

void BookTableView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    fitColumns();
}

void BookTableView::setModel(QAbstractItemModel* model) {
    for (const auto& c : modelConnections_)
        disconnect(c);
    modelConnections_.clear();
    QTableView::setModel(model);
    if (model) {
        modelConnections_ << connect(model, &QAbstractItemModel::rowsInserted, this, [this] { rowsMoved(); });
        modelConnections_ << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { rowsMoved(); });
        modelConnections_ << connect(model, &QAbstractItemModel::modelReset, this, [this] { rowsMoved(); });
    }
    rowsMoved();
}

void BookTableView::rowsMoved() {
    settle();
    if (!bottomAligned_)
        return;
    updateGeometries();
    scrollToBottom();
}

void BookTableView::settle() {
    // The layout first, in place of the delayed one: settling runs the rest.
    executeDelayedItemsLayout();
    settleTable(this);
}

const GridLook& BookTableView::gridLook() const {
    if (!gridLook_)
        gridLook_ = gridLookOf(*this);
    return *gridLook_;
}

bool BookTableView::cellsFillThemselves(bool grid) const {
    // Alternate rows take the style's own colour under the delegate.
    if (alternatingRowColors() || isRightToLeft() || !model())
        return false;
    // A book table takes a delegate for its columns, never one for a row.
    for (int column = 0; column < model()->columnCount(rootIndex()); ++column) {
        const QAbstractItemDelegate* delegate = itemDelegateForColumn(column);
        if (!dynamic_cast<const FillsCells*>(delegate ? delegate : itemDelegate()))
            return false;
    }
    // Between the cells lie the grid's lines, drawn over them after the cells.
    return !showGrid() || (grid && gridLook().color.alpha() == 255);
}

void BookTableView::paintEvent(QPaintEvent* event) {
    FrameTick::painted();
    const bool grid = ownGrid_ && showGrid() && gridStyle() == Qt::NoPen;
    if (!cellsFillThemselves(grid)) {
        {
            QPainter background(viewport());
            background.fillRect(event->rect(), rowsBackground());
        }
        QTableView::paintEvent(event);
        if (grid) {
            QPainter lines(viewport());
            paintGridLines(*this, lines, event->rect(), gridLook());
        }
        return;
    }
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    const QRect cells(-columns->offset(), -rows->offset(), columns->length(), rows->length());
    QPainter painter(viewport());
    if (!cells.contains(event->rect()))
        for (const QRect& area : event->region().subtracted(cells))
            painter.fillRect(area, rowsBackground());
    // The cells leave the painter with their own pen, font and clip.
    painter.save();
    paintCells(painter, event->region(), cells);
    painter.restore();
    if (grid)
        paintGridLines(*this, painter, event->rect(), gridLook());
}

void BookTableView::paintCells(QPainter& painter, const QRegion& region, const QRect& cells) {
    // The view's own paint copies its whole style option for every cell and asks the style for
    // a row panel the delegate paints over; a book repaints a few cells of many tables at every
    // display frame. Each cell is drawn once, however many rectangles of the region it meets.
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    if (rows->count() == 0 || columns->count() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = current.isValid() && (hasFocus() || viewport()->hasFocus());
    const QItemSelectionModel* selection = selectionModel();
    const bool anySelected = selection && selection->hasSelection();
    const int gap = showGrid() ? 1 : 0;
    const int columnCount = columns->count();
    std::vector<bool> drawn(static_cast<std::size_t>(rows->count()) * static_cast<std::size_t>(columnCount));
    for (const QRect& dirty : region) {
        const QRect area = dirty & cells;
        if (area.isEmpty())
            continue;
        const int top = std::max(0, rows->visualIndexAt(area.top()));
        int bottom = rows->visualIndexAt(area.bottom());
        if (bottom < 0)
            bottom = rows->count() - 1;
        const int left = std::max(0, columns->visualIndexAt(area.left()));
        int right = columns->visualIndexAt(area.right());
        if (right < 0)
            right = columnCount - 1;
        for (int visualRow = top; visualRow <= bottom; ++visualRow) {
            const int row = rows->logicalIndex(visualRow);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row);
            const int height = rowHeight(row) - gap;
            for (int visualColumn = left; visualColumn <= right; ++visualColumn) {
                const auto bit = static_cast<std::size_t>(visualRow) * static_cast<std::size_t>(columnCount) +
                                 static_cast<std::size_t>(visualColumn);
                if (drawn[bit])
                    continue;
                drawn[bit] = true;
                const int column = columns->logicalIndex(visualColumn);
                if (columns->isSectionHidden(column))
                    continue;
                const QModelIndex index = model()->index(row, column, rootIndex());
                if (!index.isValid())
                    continue;
                option.rect = QRect(columnViewportPosition(column), y, columnWidth(column) - gap, height);
                option.state = state;
                if (anySelected && selection->isSelected(index))
                    option.state |= QStyle::State_Selected;
                if (focused && index == current)
                    option.state |= QStyle::State_HasFocus;
                const bool enabled = model()->flags(index) & Qt::ItemIsEnabled;
                if (!enabled)
                    option.state &= ~QStyle::State_Enabled;
                if (state & QStyle::State_Enabled)
                    option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
                itemDelegateForIndex(index)->paint(&painter, option, index);
            }
        }
    }
}

void BookTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    if (bottomAligned_)
        updateGeometries();
}

void BookTableView::updateGeometries() {
    QTableView::updateGeometries();
    if (!bottomAligned_)
        return;
    // The base places the headers through the viewport margins; a bottom-aligned table shows no
    // column header, so the blank space above the rows is the only top margin.
    const int left = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    const int scrollBar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
    const int available = contentsRect().height() - scrollBar;
    const int blank = std::max(0, available - verticalHeader()->length());
    if (viewportMargins() != QMargins(left, blank, 0, 0))
        setViewportMargins(left, blank, 0, 0);
}
