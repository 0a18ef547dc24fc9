#include "blotter/controller/LiveValueField.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

#include <algorithm>

LiveValueField::LiveValueField(QWidget* parent) : QFrame(parent), metrics_(font()), smallerMetrics_(font()) {
    fontChanged();
}

void LiveValueField::fontChanged() {
    drawn_ = font();
    drawn_.setStyleStrategy(QFont::PreferNoShaping);
    metrics_ = QFontMetrics(drawn_);
    digitsWidth_ = widthOf(QString(kShownDigits, QLatin1Char('0')));
    leastWidth_ = widthOf(QString(kLeastDigits, QLatin1Char('0')));
    room_ = widthOf(text_);
    smallerStep_ = 0;
}

void LiveValueField::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // The room of the digits a field starts with counts as shown: a narrower text changes nothing.
    if (const int width = widthOf(text_); width > std::max(room_, digitsWidth_)) {
        room_ = width;
        updateGeometry();
    }
    update();
}

void LiveValueField::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fontChanged();
        updateGeometry();
    }
}

QSize LiveValueField::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {std::max(room_, digitsWidth_) + margins.left() + margins.right(),
            metrics_.height() + margins.top() + margins.bottom()};
}

QSize LiveValueField::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {leastWidth_ + margins.left() + margins.right(), sizeHint().height()};
}

void LiveValueField::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.setClipRect(area);
    const int width = widthOf(text_);
    if (width <= area.width()) {
        painter.setFont(drawn_);
        const int x = area.left() + (area.width() - width) / 2;
        const int y = area.top() + (area.height() - metrics_.height()) / 2 + metrics_.ascent();
        painter.drawText(QPoint(x, y), text_);
        return;
    }
    // Narrower than the text: smaller type first, then "…" (only when the window is narrow).
    // The smaller font is kept while the scale, in steps of 5 %, stays the same.
    const int step = std::max(static_cast<int>(kLeastScale * 20), area.width() * 20 / width);
    if (step != smallerStep_) {
        smallerStep_ = step;
        smaller_ = drawn_;
        if (smaller_.pixelSize() > 0)
            smaller_.setPixelSize(std::max(1, smaller_.pixelSize() * step / 20));
        else
            smaller_.setPointSizeF(smaller_.pointSizeF() * step / 20);
        smallerMetrics_ = QFontMetrics(smaller_);
    }
    painter.setFont(smaller_);
    const bool fits = smallerMetrics_.horizontalAdvance(text_) <= area.width();
    painter.drawText(area, Qt::AlignCenter,
                     fits ? text_ : smallerMetrics_.elidedText(text_, Qt::ElideRight, area.width()));
}
