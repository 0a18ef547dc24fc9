#include "blotter/controller/widgets/LiveValueField.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <vector>

LiveValueField::LiveValueField(QWidget* parent) : QFrame(parent), metrics_(font()), smallerMetrics_(font()) {
    // A new text repaints the field alone: it draws what lies beneath it itself, so the pane
    // and the window under it are not painted again at every value.
    setAttribute(Qt::WA_OpaquePaintEvent);
    fontChanged();
}

// What the window would paint under the field before its paint event (each background from
// the window down: the window's colour, a filled background, a style sheet's, the field's own
// last) and the field's frame, kept as one picture until the field moves, resizes or is styled
// anew: a new value then costs one copy and its text.
const QPixmap& LiveValueField::backdrop() {
    const qreal ratio = devicePixelRatioF();
    if (!backdrop_.isNull() && backdrop_.size() == size() * ratio && backdrop_.devicePixelRatio() == ratio)
        return backdrop_;
    backdrop_ = QPixmap(size() * ratio);
    backdrop_.setDevicePixelRatio(ratio);
    backdrop_.fill(Qt::transparent);
    std::vector<QWidget*> chain;
    for (QWidget* w = this; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.push_back(w);
    QPainter painter(&backdrop_);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QWidget* w = *it;
        painter.save();
        painter.translate(w->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)));
        const QRect area = w->rect();
        if (w->isWindow() && !(w->autoFillBackground() && w->palette().brush(w->backgroundRole()).isOpaque()))
            painter.fillRect(area, w->palette().brush(QPalette::Window));
        if (w->autoFillBackground())
            painter.fillRect(area, w->palette().brush(w->backgroundRole()));
        if (w->testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption option;
            option.initFrom(w);
            w->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, w);
        }
        painter.restore();
    }
    drawFrame(&painter);
    return backdrop_;
}

bool LiveValueField::event(QEvent* event) {
    const bool handled = QFrame::event(event);
    switch (event->type()) {
    case QEvent::Polish:
        // A style sheet with round corners takes the mark off when it polishes the field.
        setAttribute(Qt::WA_OpaquePaintEvent);
        backdrop_ = QPixmap();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::ParentChange:
        backdrop_ = QPixmap();
        break;
    default:
        break;
    }
    return handled;
}

void LiveValueField::fontChanged() {
    drawn_ = font();
    drawn_.setStyleStrategy(QFont::PreferNoShaping);
    metrics_ = QFontMetrics(drawn_);
    digitsWidth_ = widthOf(QString(kShownDigits, QLatin1Char('0')));
    leastWidth_ = widthOf(QString(kLeastDigits, QLatin1Char('0')));
    textWidth_ = widthOf(text_);
    room_ = textWidth_;
    smallerStep_ = 0;
    shownArea_ = -1;
}

void LiveValueField::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    textWidth_ = widthOf(text_);
    shownArea_ = -1;
    // The room of the digits a field starts with counts as shown: a narrower text changes nothing.
    if (textWidth_ > std::max(room_, digitsWidth_)) {
        room_ = textWidth_;
        updateGeometry();
    }
    update();
}

void LiveValueField::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        backdrop_ = QPixmap();
    }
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

void LiveValueField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.drawPixmap(0, 0, backdrop());
    else
        drawFrame(&painter);
    if (text_.isEmpty())
        return;
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.setClipRect(area);
    if (textWidth_ <= area.width()) {
        painter.setFont(drawn_);
        const int x = area.left() + (area.width() - textWidth_) / 2;
        const int y = area.top() + (area.height() - metrics_.height()) / 2 + metrics_.ascent();
        painter.drawText(QPoint(x, y), text_);
        return;
    }
    if (area.width() != shownArea_)
        fitInto(area.width());
    const int x = area.left() + std::max(0, (area.width() - shownWidth_) / 2);
    const int y = area.top() + (area.height() - smallerMetrics_.height()) / 2 + smallerMetrics_.ascent();
    painter.setFont(smaller_);
    painter.drawText(QPoint(x, y), shown_);
}

void LiveValueField::fitInto(int width) {
    // Smaller type first, then "…" (only when the window is narrow). The smaller font is kept
    // while the scale, in steps of 5 %, stays the same.
    shownArea_ = width;
    const int step = std::max(static_cast<int>(kLeastScale * 20), width * 20 / std::max(1, textWidth_));
    if (step != smallerStep_) {
        smallerStep_ = step;
        smaller_ = drawn_;
        if (smaller_.pixelSize() > 0)
            smaller_.setPixelSize(std::max(1, smaller_.pixelSize() * step / 20));
        else
            smaller_.setPointSizeF(smaller_.pointSizeF() * step / 20);
        smallerMetrics_ = QFontMetrics(smaller_);
    }
    // Glyph by glyph: the text is drawn without shaping, so its width is the sum of its glyphs'
    // (and a whole text layout per new value would cost more than the paint).
    const QChar ellipsis(0x2026);
    const int ellipsisWidth = smallerMetrics_.horizontalAdvance(ellipsis);
    int fitted = 0;  // the glyphs that fit beside an ellipsis
    int fittedWidth = 0;
    shownWidth_ = 0;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        shownWidth_ += smallerMetrics_.horizontalAdvance(text_[i]);
        if (shownWidth_ + ellipsisWidth <= width) {
            fitted = static_cast<int>(i) + 1;
            fittedWidth = shownWidth_;
        }
    }
    shown_ = text_;
    if (shownWidth_ > width) {
        shown_ = text_.left(fitted) + ellipsis;
        shownWidth_ = fittedWidth + ellipsisWidth;
    }
}
