/*
 * Paints a push button over each cell and turns a left press and release on the same one into
 * clicked(). The pressed cell is kept between the two events in pressed_, which paint() also reads
 * to draw that button sunken.
 */
#include "blotter/controller/widgets/ButtonCellDelegate.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

ButtonCellDelegate::ButtonCellDelegate(QString text, QObject* parent)
    : QStyledItemDelegate(parent), text_(std::move(text)) {}

namespace {

// Shared by painting and hit testing, so the area that reacts is the one drawn: an 80 by 20 cell
// holds a 76 by 18 button.
QRect buttonRect(const QRect& cell) { return cell.adjusted(2, 1, -2, -1); }

}  // namespace

void ButtonCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Has to follow initStyleOption(), which fills in the index's text; the style then draws just
    // the cell's background and selection under the button.
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QStyleOptionButton button;
    button.rect = buttonRect(option.rect);
    button.text = text_;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (pressed_.isValid() && pressed_ == index)
        button.state |= QStyle::State_Sunken;
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

QSize ButtonCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // A text 40 wide and 14 high asks for 56 by 20, of which buttonRect() leaves the button 52 by
    // 18.
    return QSize(option.fontMetrics.horizontalAdvance(text_) + 16, option.fontMetrics.height() + 6);
}

bool ButtonCellDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool inside = buttonRect(option.rect).contains(mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // A press beside the button forgets any earlier one. The persistent index follows its row
        // when rows move and turns invalid when the row is removed, so no click is reported for a
        // removed row.
        pressed_ = inside ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return inside;
    }
    const bool click = inside && pressed_.isValid() && pressed_ == index;
    // Cleared before the signal, so a slot that changes the model or causes a repaint finds no
    // button held down.
    pressed_ = QPersistentModelIndex();
    if (click)
        emit clicked(index);
    return click;
}
