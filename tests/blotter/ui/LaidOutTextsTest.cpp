// Cell texts laid out once: the record stays bounded over a long session and keeps a screen's.
#include "blotter/controller/widgets/LaidOutTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>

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

}  // namespace
