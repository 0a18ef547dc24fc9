/*
 * Draws the cells of a book table itself: selection, focus frame, level colours and text, in that
 * order. For each cell, paint() asks lookFor() for colours, font, alignment and padding, which
 * come from the model's side and owner roles, the layout given at construction and the day mode.
 * Texts then come from the laidOut_ cache, so unchanged prices and sizes are not laid out again.
 */
#include "blotter/controller/BookLevelDelegate.h"

#include "blotter/Repository.h"
#include "blotter/controller/Theme.h"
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

// Reads the day mode on each call, so a change of mode shows at the next repaint.
BookLevelDelegate::Look BookLevelDelegate::lookFor(const QModelIndex& index) const {
    return lookFor(index, Repository::dayMode());
}

BookLevelDelegate::Look BookLevelDelegate::lookFor(const QModelIndex& index, bool day) const {
    const auto side = static_cast<BookSideModel::Side>(index.data(BookSideModel::SideRole).toInt());
    // The pane layout reads its own owner role and takes one colour set for the whole row; the
    // other two layouts also choose by column.
    const bool pane = layout_ == Layout::Pane;
    const auto owner = static_cast<BookSideModel::Owner>(
        index.data(pane ? BookSideModel::PaneOwnerRole : BookSideModel::OwnerRole).toInt());
    const auto level = pane ? Theme::paneLevel(side, owner) : Theme::bookLevel(side, index.column(), owner);
    Look look;
    look.background = level.background;
    look.border = level.border;
    look.foreground = level.foreground;
    look.alignment = Qt::AlignVCenter | (layout_ == Layout::Vertical     ? Qt::AlignRight
                                         : layout_ == Layout::Horizontal ? Qt::AlignHCenter
                                                                         : Qt::AlignLeft);
    // Without this branch look.font stays unset, and paint() falls back to the font of the style
    // option.
    if (layout_ == Layout::Vertical && !day) {
        look.font = Theme::bookNumberFont(day);
        look.padding = 4;
    }
    return look;
}

void BookLevelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Qt calls this from its event handling, which an exception must not cross, so a failure is
    // logged and the cell stays as far as it was drawn.
    try {
        const Look look = lookFor(index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        // The selection, the owner colours and the text drawn here, so no sheet rule for table
        // items can cover them; the text from its cached layout, as books repaint many times a
        // second with the same prices and sizes. The painter is left with this cell's pen and
        // font: the table sets its own before it draws the grid, and every cell sets its own.
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies only the base part of the option, such as rectangle, state and palette; the
            // background colour of the focus option is set below.
            focus.QStyleOption::operator=(option);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        // Comes after the selection fill, so an opaque level background hides the selection in
        // that cell.
        if (look.background.isValid())
            painter->fillRect(option.rect, look.background);
        if (look.border.isValid()) {
            painter->setPen(QPen(look.border, 1));
            painter->setBrush(Qt::NoBrush);
            // A one pixel pen draws a rectangle one pixel wider and higher than its size, so it is
            // shrunk by one to keep the border inside the cell.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        const QFont& font = look.font ? *look.font : option.font;
        if (painter->font() != font)
            painter->setFont(font);
        painter->setPen(look.foreground);
        const QRect area = option.rect.adjusted(look.padding, 0, -look.padding, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        // Wider than its column: cut with an ellipsis, as the item style does.
        const QStaticText& whole = laidOut_.of(text, font);
        // whole refers into the cache, and elided() may insert there and invalidate it. This holds
        // because whole is not read again once elided() has been called.
        const QStaticText& shown =
            whole.size().width() <= area.width() ? whole : laidOut_.elided(text, font, area.width());
        const QSizeF size = shown.size();
        qreal x = area.left();
        // QRect::right() is the last pixel inside, hence the +1. A cell 100 wide at 0 with padding
        // 4 has an area from 4 to 95, so a text 30 wide starts at 96 - 30 = 66.
        if (look.alignment & Qt::AlignRight)
            x = area.right() + 1 - size.width();
        else if (look.alignment & Qt::AlignHCenter)
            x = area.left() + (area.width() - size.width()) / 2;
        painter->drawStaticText(QPointF(x, area.top() + (area.height() - size.height()) / 2), shown);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}
