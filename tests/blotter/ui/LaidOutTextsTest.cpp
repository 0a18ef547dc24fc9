// Cell texts laid out once: the record stays bounded over a long session and keeps a screen's.
#include "blotter/controller/widgets/LaidOutTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

QString price(int i) { return QString::number(1000.0 + i * 0.01, 'f', 2); }

TEST(LaidOutTexts, AScreensTextsStayLaidOutAcrossRepaints) {
    // A full-screen table's worth of distinct texts, painted again and again, is all kept.
    LaidOutTexts texts;
    const QFont font;
    constexpr int kScreen = 60 * 15;
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < kScreen; ++i)
            texts.of(price(i), font);
    EXPECT_EQ(texts.size(), kScreen);
    // Each shown text beside the one it changed to still fits.
    for (int i = kScreen; i < 2 * kScreen; ++i)
        texts.of(price(i), font);
    EXPECT_EQ(texts.size(), 2 * kScreen);
}

TEST(LaidOutTexts, AMovingMarketsPricesKeepTheRecordBoundedAndTheTextsTheSame) {
    LaidOutTexts texts;
    QFont bold;
    bold.setBold(true);
    const QFont fonts[] = {QFont(), bold};
    const QString first = price(0);
    const QSizeF firstSize = texts.of(first, fonts[0]).size();
    int most = 0;
    for (int i = 1; i < 5 * LaidOutTexts::kMaxPerFont; ++i) {
        for (const QFont& font : fonts)
            texts.of(price(i), font);
        most = std::max(most, texts.size());
    }
    EXPECT_LE(most, 2 * LaidOutTexts::kMaxPerFont);
    EXPECT_GT(most, LaidOutTexts::kMaxPerFont);  // both fonts' records were in use
    // A text laid out again after its record started over is the same text, the same size.
    const QStaticText& again = texts.of(first, fonts[0]);
    EXPECT_EQ(again.text(), first);
    EXPECT_EQ(again.size(), firstSize);
    const QStaticText& cut = texts.elided(QStringLiteral("Banco de Chile, acciones serie A"), fonts[0], 40);
    EXPECT_LE(QFontMetrics(fonts[0]).horizontalAdvance(cut.text()), 40);
}

// A cell from its kept image shows the very pixels that drawing it in place shows, with or
// without a border, on whichever background, aligned either way and cut when too narrow.
TEST(LaidOutTexts, ACellFromItsImageShowsThePixelsOfDrawingItInPlace) {
    const QFont font;
    const struct {
        LaidOutTexts::Cell cell;
        QRect rect;
        QString text;
    } cases[] = {
        {{QColor(0x26, 0x26, 0x26), {}, QColor(0x4c, 0xd9, 0x64), 2, Qt::AlignVCenter | Qt::AlignLeft},
         QRect(11, 33, 77, 21),
         QStringLiteral("6.539,9000")},
        {{QColor(0x2a, 0x2e, 0x6b), QColor(Qt::yellow), Qt::white, 4, Qt::AlignVCenter | Qt::AlignRight},
         QRect(90, 33, 64, 21),
         QStringLiteral("1.600")},
        {{QColor(Qt::white), {}, Qt::black, 2, Qt::AlignVCenter | Qt::AlignHCenter},
         QRect(3, 60, 30, 21),
         QStringLiteral("Banco de Chile, acciones serie A")},
    };
    LaidOutTexts texts;
    LaidOutTexts inPlace;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QImage expected(200, 100, QImage::Format_RGB32);
        expected.fill(Qt::darkGray);
        QImage copied = expected;
        {
            QPainter p(&expected);
            p.fillRect(c.rect, c.cell.background);
            if (c.cell.border.isValid()) {
                p.setPen(QPen(c.cell.border, 1));
                p.drawRect(c.rect.adjusted(0, 0, -1, -1));
            }
            p.setPen(c.cell.foreground);
            inPlace.draw(&p, c.rect.adjusted(c.cell.padding, 0, -c.cell.padding, 0), c.cell.alignment, c.text, font);
        }
        for (int pass = 0; pass < 2; ++pass) {
            QPainter p(&copied);
            texts.drawCell(&p, c.rect, c.cell, c.text, font);
        }
        EXPECT_EQ(copied, expected);
    }
}

// Each drawn cell's image is kept, once, for every table of the process; a market's moving
// prices keep their bytes bounded, and the cells drawn lately stay while older ones make room.
TEST(LaidOutTexts, CellImagesAreKeptOnceAndStayBounded) {
    LaidOutTexts texts;
    LaidOutTexts otherTable;
    QImage screen(400, 100, QImage::Format_RGB32);
    QPainter p(&screen);
    const LaidOutTexts::Cell cell{Qt::black, {}, Qt::green, 2, Qt::AlignVCenter | Qt::AlignLeft};
    const QRect rect(0, 0, 80, 20);
    const qsizetype none = LaidOutTexts::cellBytes();
    texts.drawCell(&p, rect, cell, price(0), QFont());
    const qsizetype one = LaidOutTexts::cellBytes() - none;
    EXPECT_GE(one, 80 * 20 * 4);
    const std::uint64_t first = LaidOutTexts::cellImagesMade();
    texts.drawCell(&p, rect, cell, price(0), QFont());
    EXPECT_EQ(LaidOutTexts::cellBytes(), none + one);
    EXPECT_EQ(LaidOutTexts::cellImagesMade(), first);
    texts.drawCell(&p, rect, {Qt::black, {}, Qt::red, 2, Qt::AlignVCenter | Qt::AlignLeft}, price(0), QFont());
    EXPECT_EQ(LaidOutTexts::cellBytes(), none + 2 * one);  // another colour is another image
    qsizetype most = 0;
    const int many = static_cast<int>(3 * LaidOutTexts::kMaxCellBytes / one);
    for (int i = 1; i < many; ++i) {
        (i % 2 ? texts : otherTable).drawCell(&p, rect, cell, price(i), QFont());
        // The first cell, drawn again and again, is never the one to make room.
        texts.drawCell(&p, rect, cell, price(0), QFont());
        most = std::max(most, LaidOutTexts::cellBytes());
    }
    EXPECT_LE(most, LaidOutTexts::kMaxCellBytes);
    EXPECT_GT(most, LaidOutTexts::kMaxCellBytes - 2 * one);
    const std::uint64_t made = LaidOutTexts::cellImagesMade();
    texts.drawCell(&p, rect, cell, price(0), QFont());
    EXPECT_EQ(LaidOutTexts::cellImagesMade(), made);
    texts.drawCell(&p, rect, cell, price(1), QFont());  // drawn long ago: made room
    EXPECT_EQ(LaidOutTexts::cellImagesMade(), made + 1);
}

}  // namespace
