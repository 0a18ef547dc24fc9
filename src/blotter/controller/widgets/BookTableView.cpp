#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/controller/widgets/GridLines.h"
#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/TableText.h"
#include "blotter/base/FrameTick.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QFontMetrics>
#include <QtGui/QHoverEvent>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>

#include <algorithm>
#include <vector>

BookTableView::BookTableView(QWidget* parent) : QTableView(parent) {
    drawCellsWithoutShaping(this);
    // As drawGridOnce() does, with the painter of the cells: one painter a paint, not three.
    if (showGrid() && gridStyle() == Qt::SolidLine && !isRightToLeft()) {
        ownGrid_ = true;
        setGridStyle(Qt::NoPen);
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitColumns();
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

// Books repaint their changed cells at every display frame, ten panes at once: the background,
// the cells and the grid are drawn with one painter.
void BookTableView::paintEvent(QPaintEvent* event) {
    FrameTick::painted();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Active, backgroundRole()));
    if (!paintCells(painter, event->region())) {
        painter.end();
        QTableView::paintEvent(event);
        painter.begin(viewport());
    }
    if (ownGrid_ && showGrid())
        paintGridLines(*this, painter, event->rect());
}

namespace {
bool& throughTheBase() {
    static bool on = false;
    return on;
}
}  // namespace

void BookTableView::drawCellsThroughTheBaseForTests(bool on) { throughTheBase() = on; }

bool BookTableView::paintCells(QPainter& painter, const QRegion& region) {
    QAbstractItemModel* rowsModel = model();
    if (!rowsModel || alternatingRowColors() || isRightToLeft() || throughTheBase())
        return false;
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    if (rows->count() == 0 || columns->count() == 0)
        return true;
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const int gridSize = showGrid() ? 1 : 0;
    const int lastX = columns->length() - columns->offset() - 1;
    const int lastY = rows->length() - rows->offset() - 1;
    const QItemSelectionModel* selection = selectionModel();
    const bool anySelected = selection && selection->hasSelection();
    const QModelIndex current = currentIndex();
    const bool focused = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QModelIndex root = rootIndex();

    // A cell under two of the region's rectangles is drawn once: its text drawn again would
    // blend over itself.
    const int firstRow = std::max(rows->visualIndexAt(0), 0);
    int lastRow = rows->visualIndexAt(rows->height());
    if (lastRow == -1)
        lastRow = rowsModel->rowCount(root) - 1;
    const int columnCount = columns->count();
    if (lastRow < firstRow)
        return true;
    std::vector<bool> drawn(static_cast<std::size_t>(lastRow - firstRow + 1) * static_cast<std::size_t>(columnCount));

    QStyleOptionViewItem cell = base;
    for (QRect area : region) {
        area.setBottom(std::min(area.bottom(), lastY));
        area.setRight(std::min(area.right(), lastX));
        if (!area.isValid())
            continue;
        const std::optional<VisualCells> cells = visualCellsUnder(*this, area);
        if (!cells)
            continue;
        const auto [top, bottom, left, right] = *cells;
        for (int visualRow = top; visualRow <= bottom; ++visualRow) {
            const int row = rows->logicalIndex(visualRow);
            if (rows->isSectionHidden(row) || visualRow < firstRow || visualRow > lastRow)
                continue;
            const int y = rowViewportPosition(row);
            const int height = rowHeight(row) - gridSize;
            for (int visualColumn = left; visualColumn <= right; ++visualColumn) {
                const std::size_t bit = static_cast<std::size_t>(visualRow - firstRow) * columnCount + visualColumn;
                if (drawn[bit])
                    continue;
                drawn[bit] = true;
                const int column = columns->logicalIndex(visualColumn);
                if (columns->isSectionHidden(column))
                    continue;
                const QModelIndex index = rowsModel->index(row, column, root);
                QAbstractItemDelegate* delegate = index.isValid() ? itemDelegateForIndex(index) : nullptr;
                if (!delegate)
                    continue;
                cell.rect = QRect(columnViewportPosition(column), y, columnWidth(column) - gridSize, height);
                // The states the base class gives a cell.
                cell.state = base.state;
                if (anySelected && selection->isSelected(index))
                    cell.state |= QStyle::State_Selected;
                if (index == hover_)
                    cell.state |= QStyle::State_MouseOver;
                if (base.state & QStyle::State_Enabled) {
                    if (rowsModel->flags(index) & Qt::ItemIsEnabled) {
                        cell.palette.setCurrentColorGroup(QPalette::Normal);
                    } else {
                        cell.state &= ~QStyle::State_Enabled;
                        cell.palette.setCurrentColorGroup(QPalette::Disabled);
                    }
                }
                if (focused && index == current)
                    cell.state |= QStyle::State_HasFocus;
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
                delegate->paint(&painter, cell, index);
            }
        }
    }
    return true;
}

bool BookTableView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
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
