#pragma once

#include <array>
#include <cstdint>

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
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

    // A whole cell on a solid, opaque background.
    struct Cell {
        QColor background;
        QColor border;  // invalid: none
        QColor foreground;
        int padding = 0;  // left and right of the text, in pixels
        Qt::Alignment alignment;
    };
    // Draws the cell in `rect` as fillRect, a one-pixel border and draw() would: from an image
    // made at its first drawing and copied afterwards. A live table's cells show the same few
    // prices and sizes over and over, and copying opaque pixels costs a fraction of filling the
    // cell and blending each glyph onto it.
    void drawCell(QPainter* painter, const QRect& rect, const Cell& cell, const QString& text, const QFont& font);
    // Bytes of cell images kept, over every table of the process (UI thread): past them the ones
    // drawn least lately make room. A pane's cells take about 6 KB each; the ten-book window
    // and the main window's books show about 2,300 distinct ones over a busy session.
    static constexpr qsizetype kMaxCellBytes = 16 * 1024 * 1024;
    static qsizetype cellBytes();
    // Cell images made so far (UI thread; for measuring how often a cell is drawn anew).
    static std::uint64_t cellImagesMade();

private:
    struct FontTexts {
        int id = 0;  // never reused in the process, not even after a record starts again
        QHash<QString, QStaticText> texts;
    };
    FontTexts& textsFor(const QFont& font);

    QHash<QString, FontTexts> byFont_;  // QFont::key() -> text -> laid out
    // The fonts asked for last and their texts, newest first; emptied when a font is added.
    struct Recent {
        QFont font;
        FontTexts* texts = nullptr;
    };
    std::array<Recent, 4> recent_;

    struct CellKey {
        QString text;
        int font = 0;
        QRgb background = 0;
        QRgb border = 0;
        QRgb foreground = 0;
        int width = 0;
        int height = 0;
        int padding = 0;
        int alignment = 0;
        qreal ratio = 1;
        int dpi = 0;  // the screen's, for point sizes
        bool operator==(const CellKey&) const = default;
        friend size_t qHash(const CellKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.font, key.background, key.border, key.foreground, key.width,
                              key.height, key.padding, key.alignment);
        }
    };
    static QCache<CellKey, QImage>& cellImages();
};

// What the cell delegates drawing from cached texts share with the item style.
namespace cellstyle {
// The palette group of an item in this state.
QPalette::ColorGroup group(const QStyleOptionViewItem& option);
// The focus frame of a focused item, as the item style draws it.
void drawFocus(QPainter* painter, const QStyleOptionViewItem& option);
}  // namespace cellstyle
