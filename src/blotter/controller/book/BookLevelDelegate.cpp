#include "blotter/controller/book/BookLevelDelegate.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/model/Theme.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.BookLevelDelegate");
    return l;
}

}  // namespace

BookLevelDelegate::BookLevelDelegate(Layout layout, QObject* parent) : QStyledItemDelegate(parent), layout_(layout) {}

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
        // A blank cell rather than the last value drawn there.
        fillUnder(painter, option);
        BLOG_ERROR(log(), "{}", e.what());
    }
}
