#pragma once

#include <array>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtGui/QStaticText>

class QPainter;
class QRect;
class QStyleOptionViewItem;

// Cell texts laid out once and drawn from their cached glyph positions afterwards: live tables
// repaint the same prices, quantities and brokers many times a second, and laying a text out
// costs far more than drawing it. Per font (a table draws its cells in one or two). UI thread.
class LaidOutTexts {
public:
    // Texts kept laid out per font; more than this and that font's record starts again. A view
    // the height of a 1080-line screen shows about 60 rows of at most 15 columns, under 1,000
    // texts: twice that keeps what it shows and what it changed to, where more only fills with
    // prices long gone as a session's market moves (each kept text costs its glyph layout).
    static constexpr int kMaxPerFont = 2048;
    // Fonts kept; a new one past this starts the whole record again.
    static constexpr int kMaxFonts = 8;

    const QStaticText& of(const QString& text, const QFont& font);
    // The text cut with an ellipsis to `width` pixels, as the item style cuts it, laid out.
    const QStaticText& elided(const QString& text, const QFont& font, int width);
    int size() const;

    // Draws the text in `area` with the painter's pen, as the item style places it: aligned,
    // centred in height, cut with an ellipsis when wider. Sets the painter's font to `font`.
    void draw(QPainter* painter, const QRect& area, Qt::Alignment alignment, const QString& text, const QFont& font);

private:
    QHash<QString, QStaticText>& textsFor(const QFont& font);

    QHash<QString, QHash<QString, QStaticText>> byFont_;  // QFont::key() -> text -> laid out
    // The fonts asked for last and their texts, newest first; emptied when a font is added.
    struct Recent {
        QFont font;
        QHash<QString, QStaticText>* texts = nullptr;
    };
    std::array<Recent, 4> recent_;
};

// What the cell delegates drawing from cached texts share with the item style.
namespace cellstyle {
// The palette group of an item in this state.
QPalette::ColorGroup group(const QStyleOptionViewItem& option);
// The focus frame of a focused item, as the item style draws it.
void drawFocus(QPainter* painter, const QStyleOptionViewItem& option);
}  // namespace cellstyle
