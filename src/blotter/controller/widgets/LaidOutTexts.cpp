/*
 * Keeps two caches for drawing cells: laid-out texts per font in each LaidOutTexts, and finished
 * cell images shared by the whole process. draw() takes a text from the first, cut if too wide,
 * and places it. drawCell() copies an image from the second and, when there is none, makes it
 * through draw(). Font ids tie the two together: they are counted across the process, so image
 * keys from different instances never confuse two fonts.
 */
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
    // Plain text keeps a value that looks like markup from being read as rich text.
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), font);
    return text;
}

// UI thread, as every record here.
int fontsSeen = 0;
std::uint64_t imagesMade = 0;

// The cost of an image in the cache: its size in KB, rounded up.
qsizetype costOf(const QImage& image) { return (image.sizeInBytes() + 1023) / 1024; }

}  // namespace

QCache<LaidOutTexts::CellKey, QImage>& LaidOutTexts::cellImages() {
    // Limit and costs are both in KB: a 100 by 20 image at ratio 1 takes 8,000 bytes and costs 8.
    static QCache<CellKey, QImage> images(kMaxCellBytes / 1024);
    return images;
}

qsizetype LaidOutTexts::cellBytes() { return cellImages().totalCost() * 1024; }

std::uint64_t LaidOutTexts::cellImagesMade() { return imagesMade; }

// The reference holds until a new font is added, which may move or clear the records.
LaidOutTexts::FontTexts& LaidOutTexts::textsFor(const QFont& font) {
    // Cells pass copies of a few fonts (a row's bold cells beside its plain ones): sharing a
    // font's data settles it without comparing attributes or making its key.
    FontTexts* texts = nullptr;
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
            // A font that comes back after a clear gets a new id, so its earlier images are no
            // longer found and age out of the cache.
            fonts = byFont_.insert(fontKey, {++fontsSeen, {}});
        }
        texts = &fonts.value();
        // The oldest slot makes room.
        std::move_backward(recent_.begin(), recent_.end() - 1, recent_.end());
        recent_.front() = {font, texts};
    }
    // Only the texts go; the id stays, so cell images made with this font are still found.
    if (texts->texts.size() >= kMaxPerFont)
        texts->texts.clear();
    return *texts;
}

const QStaticText& LaidOutTexts::of(const QString& text, const QFont& font) {
    QHash<QString, QStaticText>& texts = textsFor(font).texts;
    auto it = texts.find(text);
    if (it == texts.end())
        it = texts.insert(text, laidOutText(text, font));
    // The reference leads into the hash, and a later lookup may rehash or clear it: use it before
    // the next call.
    return it.value();
}

const QStaticText& LaidOutTexts::elided(const QString& text, const QFont& font, int width) {
    // Kept apart from the whole texts: a NUL never shows in a cell.
    QString key = text;
    key += QChar(u'\0');
    // The width belongs to the key because each width cuts the text differently: "Banco" at 80 is
    // kept under "Banco", a NUL and "80". The eliding itself runs only on a miss.
    key += QString::number(width);
    QHash<QString, QStaticText>& texts = textsFor(font).texts;
    auto it = texts.find(key);
    if (it == texts.end())
        it = texts.insert(key, laidOutText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width), font));
    return it.value();
}

int LaidOutTexts::size() const {
    int n = 0;
    for (const auto& texts : byFont_)
        n += static_cast<int>(texts.texts.size());
    return n;
}

void LaidOutTexts::draw(QPainter* painter, const QRect& area, Qt::Alignment alignment, const QString& text,
                        const QFont& font) {
    // A static text drawn with another font than it was prepared for is laid out again, which
    // would undo the caching.
    if (painter->font() != font)
        painter->setFont(font);
    const QStaticText& whole = of(text, font);
    // The second lookup may invalidate `whole`, which is not used after this line.
    const QStaticText& shown = whole.size().width() <= area.width() ? whole : elided(text, font, area.width());
    const QSizeF size = shown.size();
    qreal x = area.left();
    // QRect::right() is the last pixel inside, hence the 1: an area from 10, 100 wide, has right()
    // 109, and a text 30 wide starts at 80 and ends at the edge.
    if (alignment & Qt::AlignRight)
        x = area.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - size.width()) / 2;
    painter->drawStaticText(QPointF(x, area.top() + (area.height() - size.height()) / 2), shown);
}

void LaidOutTexts::drawCell(QPainter* painter, const QRect& rect, const Cell& cell, const QString& text,
                            const QFont& font) {
    const QPaintDevice* device = painter->device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    // Whatever changes the pixels has to be in the key, or a cell would be shown with another's
    // look. The position is left out, so equal cells in different rows share an image.
    CellKey key{text,
                textsFor(font).id,
                cell.background.rgba(),
                cell.border.isValid() ? cell.border.rgba() : 0,
                cell.foreground.rgba(),
                rect.width(),
                rect.height(),
                cell.padding,
                static_cast<int>(cell.alignment),
                ratio,
                device ? device->logicalDpiY() : 0};
    const QImage* kept = cellImages().object(key);
    if (!kept) {
        ++imagesMade;
        // Sized in device pixels: 80 by 20 at ratio 1.5 makes 120 by 30. The format has no alpha,
        // in keeping with the opaque background.
        QImage image(QSize(rect.width(), rect.height()) * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        // Point sizes turn into the same pixels as on the screen the view is on.
        if (device) {
            // Dots per inch to dots per metre: 96 / 0.0254 rounds to 3780.
            image.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
            image.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
        }
        {
            // Drawn as the cell would be drawn in place: the same offsets from the cell's corner
            // give the same pixels.
            QPainter onImage(&image);
            const QRect local(QPoint(0, 0), rect.size());
            onImage.fillRect(local, cell.background);
            if (cell.border.isValid()) {
                onImage.setPen(QPen(cell.border, 1));
                onImage.setBrush(Qt::NoBrush);
                // A one-pixel pen draws the right and bottom sides one pixel past the rectangle,
                // so it is shrunk to keep them inside the image.
                onImage.drawRect(local.adjusted(0, 0, -1, -1));
            }
            onImage.setPen(cell.foreground);
            draw(&onImage, local.adjusted(cell.padding, 0, -cell.padding, 0), cell.alignment, text, font);
        }
        const qsizetype cost = costOf(image);
        // QCache deletes at once an object costing more than its limit, so such an image is drawn
        // directly and never handed over.
        if (cost > cellImages().maxCost()) {
            painter->drawImage(rect.topLeft(), image);
            return;
        }
        auto* made = new QImage(std::move(image));
        // The cache owns the image from here. Making room may drop older ones but not this one,
        // whose cost fits, so `kept` stays valid for the drawing below.
        cellImages().insert(key, made, cost);
        kept = made;
    }
    painter->drawImage(rect.topLeft(), *kept);
}

namespace cellstyle {

QPalette::ColorGroup group(const QStyleOptionViewItem& option) {
    // Disabled wins over the window's state: a disabled item in an active window still gets the
    // Disabled colours.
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
    // Some styles draw the frame only with State_KeyboardFocusChange set; without it, focus gained
    // by a click could show nothing.
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    const bool selected = option.state & QStyle::State_Selected;
    focus.backgroundColor = option.palette.color(group(option), selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
}

}  // namespace cellstyle
