/*
 * Paints a table cell by hand in a fixed order: fill, text, focus frame. paint() passes no look,
 * so selection and the model's roles decide the colours; a subclass calling paintCell() can hand
 * in a look that replaces some of them. laidOut_ is mutable because these const methods draw
 * through it.
 */
#include "blotter/controller/orders/OrderCellDelegate.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.ExecutionsController");
    return logger;
}

}  // namespace

OrderCellDelegate::OrderCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void OrderCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    paintCell(painter, option, index, nullptr);
}

// Selection and look split the precedence: a selected cell keeps the highlight fill even with a
// look, while the look's text colour wins over the highlighted one. A null look means the model's
// roles apply.
void OrderCellDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const Look* look) const {
    // An exception must not escape into Qt's event handling, so a failing cell is logged and stays
    // as far as it was drawn.
    try {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = cellstyle::group(option);
        if (selected) {
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        } else if (look) {
            painter->fillRect(option.rect, look->background);
        } else if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid()) {
            painter->fillRect(option.rect, background.value<QBrush>());
        }

        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            QColor colour;
            if (look) {
                colour = look->text;
            } else if (selected) {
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
            const QVariant fontRole = index.data(Qt::FontRole);
            // resolve() keeps what the model's font sets explicitly and takes the rest from the
            // view's, so a font that sets only bold keeps the view's family and size.
            const QFont font = fontRole.isValid() ? fontRole.value<QFont>().resolve(option.font) : option.font;
            painter->setPen(colour);
            QRect area = option.rect.adjusted(margin, 0, -margin, 0);
            // A cell the pane's edge cuts is drawn in its visible part, elided there: a number
            // reads "17.449.8…", never "17.449.82" for "17.449.820,00".
            if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
                // With a margin of 3, a cell from x 80 to 179 in a viewport from 0 to 149 gets the
                // area 83 to 146.
                const QRect port = view->viewport()->rect().adjusted(margin, 0, -margin, 0);
                area.setLeft(std::max(area.left(), port.left()));
                area.setRight(std::min(area.right(), port.right()));
            }
            // Nothing is left when the cell, or its visible part, is no wider than its two
            // margins.
            if (area.width() > 0)
                laidOut_.draw(painter, area, alignment, text, font);
        }
        // Comes last, over fill and text, and outside the text branch so that empty cells get it
        // too.
        cellstyle::drawFocus(painter, option);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "Error al dibujar celda: {}", e.what());
    }
}
