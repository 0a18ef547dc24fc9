#include "blotter/controller/widgets/LaidOutTexts.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>

namespace {

QStaticText laidOutText(const QString& shown, const QFont& font) {
    QStaticText text(shown);
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), font);
    return text;
}

}  // namespace

QHash<QString, QStaticText>& LaidOutTexts::textsFor(const QFont& font) {
    // Cells pass copies of one font: sharing its data settles it without comparing attributes.
    if (!lastTexts_ || !(font.isCopyOf(lastFont_) || font == lastFont_)) {
        const QString fontKey = font.key();
        auto fonts = byFont_.find(fontKey);
        if (fonts == byFont_.end()) {
            if (byFont_.size() >= kMaxFonts)
                byFont_.clear();
            fonts = byFont_.insert(fontKey, {});
        }
        lastFont_ = font;
        lastTexts_ = &fonts.value();
    }
    if (lastTexts_->size() >= kMaxPerFont)
        lastTexts_->clear();
    return *lastTexts_;
}

const QStaticText& LaidOutTexts::of(const QString& text, const QFont& font) {
    QHash<QString, QStaticText>& texts = textsFor(font);
    auto it = texts.find(text);
    if (it == texts.end())
        it = texts.insert(text, laidOutText(text, font));
    return it.value();
}

const QStaticText& LaidOutTexts::elided(const QString& text, const QFont& font, int width) {
    // Kept apart from the whole texts: a NUL never shows in a cell.
    QString key = text;
    key += QChar(u'\0');
    key += QString::number(width);
    QHash<QString, QStaticText>& texts = textsFor(font);
    auto it = texts.find(key);
    if (it == texts.end())
        it = texts.insert(key, laidOutText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width), font));
    return it.value();
}

int LaidOutTexts::size() const {
    int n = 0;
    for (const auto& texts : byFont_)
        n += static_cast<int>(texts.size());
    return n;
}

void LaidOutTexts::draw(QPainter* painter, const QRect& area, Qt::Alignment alignment, const QString& text,
                        const QFont& font) {
    if (painter->font() != font)
        painter->setFont(font);
    const QStaticText& whole = of(text, font);
    const QStaticText& shown = whole.size().width() <= area.width() ? whole : elided(text, font, area.width());
    const QSizeF size = shown.size();
    qreal x = area.left();
    if (alignment & Qt::AlignRight)
        x = area.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - size.width()) / 2;
    painter->drawStaticText(QPointF(x, area.top() + (area.height() - size.height()) / 2), shown);
}

namespace cellstyle {

QPalette::ColorGroup group(const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

void drawFocus(QPainter* painter, const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_HasFocus))
        return;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    const bool selected = option.state & QStyle::State_Selected;
    focus.backgroundColor = option.palette.color(group(option), selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
}

}  // namespace cellstyle
