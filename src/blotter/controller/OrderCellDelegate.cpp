/*
 * Paints one table cell in layers: background, then text, then focus frame, each taken from the
 * style option or from the model's roles. Selection overrides the model's own colours. The text
 * comes from the laid-out cache, which is asked for a shortened layout when the whole one is wider
 * than the cell.
 */
#include "blotter/controller/OrderCellDelegate.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace {

// The logger is looked up once, on first use, and carries the ExecutionsController name, so
// drawing errors appear under that name in the log.
const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.ExecutionsController");
    return logger;
}

}  // namespace

OrderCellDelegate::OrderCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void OrderCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    try {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = option.state & QStyle::State_Enabled;
        // Disabled is tested first, so a disabled cell in an active window still gets the disabled
        // palette.
        const QPalette::ColorGroup group = !enabled                                ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        if (selected) {
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        } else if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid()) {
            painter->fillRect(option.rect, background.value<QBrush>());
        }

        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            QColor colour;
            if (selected) {
                colour = option.palette.color(group, QPalette::HighlightedText);
            } else {
                const QVariant foreground = index.data(Qt::ForegroundRole);
                colour =
                    foreground.isValid() ? foreground.value<QColor>() : option.palette.color(group, QPalette::Text);
            }
            const QVariant aligned = index.data(Qt::TextAlignmentRole);
            const Qt::Alignment alignment =
                aligned.isValid() ? Qt::Alignment(aligned.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The item style's text margins.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
            const QVariant fontRole = index.data(Qt::FontRole);
            // Attributes set in the model's font win; those it leaves unset come from the view's
            // font.
            const QFont font = fontRole.isValid() ? fontRole.value<QFont>().resolve(option.font) : option.font;
            // Wider than its column: cut with an ellipsis, as the item style does.
            const QStaticText& whole = laidOut_.of(text, font);
            const QStaticText& shown =
                whole.size().width() <= area.width() ? whole : laidOut_.elided(text, font, area.width());
            const QSizeF size = shown.size();
            painter->setPen(colour);
            if (painter->font() != font)
                painter->setFont(font);
            // QRect::right() is left + width - 1, hence the + 1 when aligning right. With left 3,
            // width 94 and text 40 wide, right() is 96 and x is 57, so the text ends at 97;
            // centred, x is 30.
            qreal x = area.left();
            if (alignment & Qt::AlignRight)
                x = area.right() + 1 - size.width();
            else if (alignment & Qt::AlignHCenter)
                x = area.left() + (area.width() - size.width()) / 2;
            painter->drawStaticText(QPointF(x, area.top() + (area.height() - size.height()) / 2), shown);
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // The base-class assignment copies the shared part, such as state, rectangle and
            // palette. It must come before the state flags are added, or it would overwrite them.
            focus.QStyleOption::operator=(option);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    } catch (const std::exception& e) {
        // An exception ends the drawing of this cell only and doesn't reach the view.
        BLOG_ERROR(log(), "Error al dibujar celda: {}", e.what());
    }
}
