#include "blotter/controller/LiveValueField.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <algorithm>

LiveValueField::LiveValueField(QWidget* parent) : QFrame(parent) {}

QFont LiveValueField::drawnFont() const {
    QFont f = font();
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

int LiveValueField::widthOf(const QString& text) const { return QFontMetrics(drawnFont()).horizontalAdvance(text); }

void LiveValueField::setText(const QString& text) {
    if (text == text_ && text.isNull() == text_.isNull())
        return;
    text_ = text;
    // The room of the digits a field starts with counts as shown: a narrower text changes nothing.
    if (const int width = widthOf(text_); width > std::max(room_, widthOf(QString(kShownDigits, QLatin1Char('0'))))) {
        room_ = width;
        updateGeometry();
    }
    update();
}

void LiveValueField::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        room_ = widthOf(text_);
        updateGeometry();
    }
}

QSize LiveValueField::sizeHint() const {
    const QFontMetrics metrics(drawnFont());
    const QMargins margins = contentsMargins();
    const int width = std::max(room_, metrics.horizontalAdvance(QString(kShownDigits, QLatin1Char('0'))));
    return {width + margins.left() + margins.right(), metrics.height() + margins.top() + margins.bottom()};
}

QSize LiveValueField::minimumSizeHint() const { return sizeHint(); }

void LiveValueField::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    const QFont f = drawnFont();
    painter.setFont(f);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QFontMetrics metrics(f);
    const int width = metrics.horizontalAdvance(text_);
    // Wider than the field (a window too narrow for it): cut as a label would be.
    painter.setClipRect(area);
    const int x = area.left() + std::max(0, (area.width() - width) / 2);
    const int y = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(x, y), text_);
}
