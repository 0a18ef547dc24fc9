/*
 * Each paint records the handle's rectangle and end flags, and later range or value changes are
 * compared with that record before the base class may repaint.
 */
#include "blotter/controller/widgets/LiveScrollBar.h"

#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

LiveScrollBar::LiveScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

LiveScrollBar::Look LiveScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.atMinimum = value() == minimum();
    look.atMaximum = value() == maximum();
    return look;
}

void LiveScrollBar::sliderChange(SliderChange change) {
    const bool moved = change == SliderRangeChange || change == SliderValueChange;
    // With no paint recorded yet, or for a step or orientation change, the base class handles it.
    if (moved && painted_ && isVisible() && *painted_ == look())
        return;
    QScrollBar::sliderChange(change);
}

void LiveScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    // Recorded only here, so skipped changes are still measured against the last painted look and
    // small moves add up.
    painted_ = look();
}
