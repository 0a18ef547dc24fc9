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

BookLevelDelegate::Look BookLevelDelegate::lookFor(const QModelIndex& index) const {
    return lookFor(index, Repository::dayMode());
}

BookLevelDelegate::Look BookLevelDelegate::lookFor(const QModelIndex& index, bool day) const {
    const auto side = static_cast<BookSideModel::Side>(index.data(BookSideModel::SideRole).toInt());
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
    if (layout_ == Layout::Vertical && !day) {
        look.font = Theme::bookNumberFont(day);
        look.padding = 4;
    }
    return look;
}

void BookLevelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    try {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const Look look = lookFor(index);
        const QString text = opt.text;
        // The panel (selection, focus) from the style; the text and the owner colours drawn
        // here, so no sheet rule for table items can cover them.
        opt.text.clear();
        opt.backgroundBrush = Qt::NoBrush;
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        painter->save();
        if (look.background.isValid())
            painter->fillRect(opt.rect, look.background);
        if (look.border.isValid()) {
            painter->setPen(QPen(look.border, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        }
        if (look.font)
            painter->setFont(*look.font);
        else
            painter->setFont(opt.font);
        painter->setPen(look.foreground);
        const QRect area = opt.rect.adjusted(look.padding, 0, -look.padding, 0);
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, static_cast<int>(look.alignment), shown);
        painter->restore();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}
