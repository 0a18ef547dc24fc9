#include "blotter/controller/widgets/LaidOutTexts.h"

#include <algorithm>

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
    // Cells pass copies of a few fonts (a row's bold cells beside its plain ones): sharing a
    // font's data settles it without comparing attributes or making its key.
    QHash<QString, QStaticText>* texts = nullptr;
    for (Recent& recent : recent_) {
        if (recent.texts && (font.isCopyOf(recent.font) || font == recent.font)) {
            texts = recent.texts;
            break;
        }
    }
    if (!texts) {
        const QString fontKey = font.key();
        auto fonts = byFont_.find(fontKey);
        if (fonts == byFont_.end()) {
            if (byFont_.size() >= kMaxFonts)
                byFont_.clear();
            // An insert may move the values the slots point at.
            recent_ = {};
            fonts = byFont_.insert(fontKey, {});
        }
        texts = &fonts.value();
        // The oldest slot makes room.
        std::move_backward(recent_.begin(), recent_.end() - 1, recent_.end());
        recent_.front() = {font, texts};
    }
    if (texts->size() >= kMaxPerFont)
        texts->clear();
    return *texts;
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
