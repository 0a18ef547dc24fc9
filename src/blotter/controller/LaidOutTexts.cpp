/*
 * Caches texts already laid out, first by font and then by text, so that repeated painting skips
 * the layout work. Both levels are bounded by being emptied when full. A returned reference holds
 * only until the next of() or elided() call, which may clear or rearrange the cache.
 */
#include "blotter/controller/LaidOutTexts.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QTransform>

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
    // Neighbouring cells often share a font, so the last one skips building its key. Only this
    // branch changes byFont_, and it sets lastTexts_ anew afterwards, so the pointer stays valid.
    if (!lastTexts_ || !(font == lastFont_)) {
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
    // The separator also keeps text and width apart: without it "10" at 140 and "101" at 40 would
    // both give "10140".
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
