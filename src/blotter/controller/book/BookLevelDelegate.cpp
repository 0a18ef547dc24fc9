#include "blotter/controller/book/BookLevelDelegate.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/model/Theme.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QAbstractProxyModel>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.BookLevelDelegate");
    return l;
}

}  // namespace

BookLevelDelegate::BookLevelDelegate(Layout layout, QObject* parent) : QStyledItemDelegate(parent), layout_(layout) {}

BookSideModel::Row BookLevelDelegate::paintedLevel(const QAbstractItemView* table, const QPoint& at) const {
    if (!table || table != paintedTable_.data() || !table->model() || table->model() != paintedModel_.data())
        return nullptr;
    for (const Drawn& row : painted_)
        if (at.y() >= row.top && at.y() < row.bottom)
            return row.level;
    return nullptr;
}

void BookLevelDelegate::remember(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (option.widget != paintedTable_.data())
        watch(option.widget);
    if (index.model() != paintedModel_.data()) {
        // Another model's rows: nothing drawn before is of it.
        forgetPainted();
        paintedModel_ = index.model();
    }
    QModelIndex source = index;
    for (auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    const auto* side = qobject_cast<const BookSideModel*>(source.model());
    BookSideModel::Row level = side ? side->entryAt(source.row()) : nullptr;
    const int top = option.rect.top();
    const int bottom = option.rect.top() + option.rect.height();
    // A row is drawn cell by cell, each at the row's place: the first replaces what lay there.
    for (Drawn& row : painted_)
        if (row.top == top && row.bottom == bottom) {
            row.level = std::move(level);
            return;
        }
    std::erase_if(painted_, [&](const Drawn& row) { return row.top < bottom && top < row.bottom; });
    painted_.push_back({top, bottom, std::move(level)});
}

void BookLevelDelegate::watch(const QWidget* table) const {
    forgetPainted();
    QObject::disconnect(scrolled_);
    if (paintedViewport_)
        paintedViewport_->removeEventFilter(const_cast<BookLevelDelegate*>(this));
    paintedTable_ = table;
    paintedViewport_ = nullptr;
    const auto* view = qobject_cast<const QAbstractItemView*>(table);
    if (!view)
        return;
    // A scroll moves the pixels drawn without drawing them again; a moved or resized rows' area
    // is drawn anew. Either way the places known go.
    auto* self = const_cast<BookLevelDelegate*>(this);
    scrolled_ = connect(view->verticalScrollBar(), &QScrollBar::valueChanged, self, [this] { forgetPainted(); });
    paintedViewport_ = view->viewport();
    paintedViewport_->installEventFilter(self);
}

bool BookLevelDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The rows' area is no editor of this delegate's: only its place and size matter here.
    if (watched == paintedViewport_.data()) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            forgetPainted();
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void BookLevelDelegate::forgetPainted() const { painted_.clear(); }

BookLevelDelegate::Look BookLevelDelegate::lookFor(const QModelIndex& index) const {
    return lookFor(index, keptDay_.value_or(Repository::dayMode()));
}

BookLevelDelegate::Look BookLevelDelegate::lookFor(const QModelIndex& index, bool day) const {
    const auto side = static_cast<BookSideModel::Side>(index.data(BookSideModel::SideRole).toInt());
    const bool pane = layout_ == Layout::Pane;
    const auto owner = static_cast<BookSideModel::Owner>(
        index.data(pane ? BookSideModel::PaneOwnerRole : BookSideModel::OwnerRole).toInt());
    const auto level = pane ? Theme::paneLevel(side, owner, day) : Theme::bookLevel(side, index.column(), owner, day);
    Look look;
    look.background = level.background;
    look.border = level.border;
    look.foreground = level.foreground;
    look.alignment = Qt::AlignVCenter | (layout_ == Layout::Vertical     ? Qt::AlignRight
                                         : layout_ == Layout::Horizontal ? Qt::AlignHCenter
                                                                         : Qt::AlignLeft);
    if (layout_ == Layout::Vertical && !day) {
        look.font = Theme::bookNumberFont(day);
        look.padding = 4;
    }
    return look;
}

QColor BookLevelDelegate::solidBackground(const Look& look, const QStyleOptionViewItem& option) {
    if (look.background.isValid())
        return look.background.alpha() == 255 ? look.background : QColor();
    // What the book table filled its rows' area with.
    const auto* table = qobject_cast<const BookTableView*>(option.widget);
    if (!table)
        return {};
    const QBrush& brush = table->rowsBackground();
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 ? brush.color() : QColor();
}

void BookLevelDelegate::fillUnder(QPainter* painter, const QStyleOptionViewItem& option) {
    if (option.features & QStyleOptionViewItem::Alternate)
        return;
    if (const auto* table = qobject_cast<const BookTableView*>(option.widget))
        painter->fillRect(option.rect, table->rowsBackground());
}

void BookLevelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    try {
        remember(option, index);
        const Look look = lookFor(index);
        // The selection, the owner colours and the text drawn here, so no sheet rule for table
        // items can cover them; the text from its cached layout, as books repaint many times a
        // second with the same prices and sizes. The painter is left with this cell's pen and
        // font: the table sets its own before it draws the grid, and every cell sets its own.
        const bool selected = option.state & QStyle::State_Selected;
        const QFont& font = look.font ? *look.font : option.font;
        // A plain cell of a book table: the whole of it, from its image.
        if (!selected && !(option.state & QStyle::State_HasFocus) &&
            !(option.features & QStyleOptionViewItem::Alternate)) {
            if (const QColor background = solidBackground(look, option); background.isValid()) {
                laidOut_.drawCell(painter, option.rect,
                                  {background, look.border, look.foreground, look.padding, look.alignment},
                                  index.data(Qt::DisplayRole).toString(), font);
                return;
            }
        }
        // Under the cell, what the book table leaves to its cells (an alternate row has its own).
        fillUnder(painter, option);
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(cellstyle::group(option), QPalette::Highlight));
        if (look.background.isValid())
            painter->fillRect(option.rect, look.background);
        if (look.border.isValid()) {
            painter->setPen(QPen(look.border, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        // Over the owner's colours, which would otherwise hide it.
        cellstyle::drawFocus(painter, option);
        // A plain level keeps its side's hue on the selection, light enough to read there.
        painter->setPen(selected && !look.background.isValid()
                            ? Theme::selectedLevelText(
                                  static_cast<BookSideModel::Side>(index.data(BookSideModel::SideRole).toInt()))
                            : look.foreground);
        laidOut_.draw(painter, option.rect.adjusted(look.padding, 0, -look.padding, 0), look.alignment,
                      index.data(Qt::DisplayRole).toString(), font);
    } catch (const std::exception& e) {
        // A blank cell rather than the last value drawn there; nothing of it to take.
        fillUnder(painter, option);
        std::erase_if(painted_, [&](const Drawn& row) { return row.top == option.rect.top(); });
        BLOG_ERROR(log(), "{}", e.what());
    }
}
