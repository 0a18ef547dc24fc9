// The footer's room and legibility: what fits a small screen, what stays still, what reads.
#include "blotter/controller/shell/NewsController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "FooterFixture.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

messages::Statistic quote(double bid, double ask, double close) {
    messages::Statistic s;
    s.set_symbol("USD/CLP");
    s.set_bidpx(bid);
    s.set_askpx(ask);
    s.mutable_ohlcv()->set_close(close);
    return s;
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor& c) {
    // Undoes the sRGB curve for one channel between 0 and 1: a straight line for the darkest
    // values, a power for the rest.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 21 for black on white (1.05 / 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class FooterLook : public FooterFixture {};

TEST_F(FooterLook, QuoteLabelsKeepTheirWidthSoReconectarStaysPut) {
    QAbstractButton* reconnect = button("reconnect");
    footer->updateDollarStatistics(quote(1.5, 2.5, 3.5));
    drain();
    // Taken after a first quote has been laid out, this is the place the button must keep through
    // all the others.
    const int x = reconnect->mapTo(footer.get(), QPoint()).x();
    // The texts range from "0,00" to "9.999.999,50". A label as wide as its text would push the
    // button along with each of them.
    for (const auto& q : {quote(945.31, 945.3, 1234567.8125), quote(0.001, 9999999.5, -0.0), quote(1, 2, 3)}) {
        footer->updateDollarStatistics(q);
        drain();
        EXPECT_EQ(reconnect->mapTo(footer.get(), QPoint()).x(), x);
    }
    // Room for the longest plain form, in the label's own font.
    for (const char* name : {"lblBid", "lblAsk", "lblLast"}) {
        QLabel* l = label(name);
        // Equal minimum and maximum fix the width, so the layout can neither stretch nor squeeze
        // the label.
        EXPECT_EQ(l->minimumWidth(), l->maximumWidth()) << name;
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(QStringLiteral("1234567.8125"))) << name;
    }
}

TEST_F(FooterLook, ButtonsDropTheirTextsOnlyWhenTheRowHasNoRoomForThem) {
    // A 1366-pixel screen holds the whole row, buttons as icons (their texts as tooltips).
    EXPECT_LE(footer->minimumWidth(), 1366 - 200);
    // The check above allows a minimum of 1166 at most (1366 less 200); a larger one would keep
    // the window from shrinking to such a screen with that much to spare.
    footer->resize(1366, footer->height());
    drain();
    EXPECT_FALSE(footer->showsButtonTexts());
    QAbstractButton* sound = button("sound");
    EXPECT_EQ(sound->toolTip(), QStringLiteral("Sonido"));
    EXPECT_EQ(qobject_cast<QToolButton*>(sound)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QAbstractButton* reconnect = button("reconnect");
    // The button's right edge in the footer's coordinates: the row must end inside the footer and
    // not be clipped.
    EXPECT_LE(reconnect->mapTo(footer.get(), QPoint(reconnect->width(), 0)).x(), footer->width());
    // This button keeps its text even in the narrow row.
    EXPECT_EQ(reconnect->text(), QStringLiteral("Reconectar"));

    footer->resize(1920, footer->height());
    drain();
    EXPECT_TRUE(footer->showsButtonTexts());
    EXPECT_EQ(qobject_cast<QToolButton*>(sound)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The button has room for icon and text together, so the text is not shown cut.
    EXPECT_GE(sound->width(), sound->fontMetrics().horizontalAdvance(sound->text()) + sound->iconSize().width());
}

TEST_F(FooterLook, TheDesktopOpenerSaysWhatItIsWhenItShowsItsIconOnly) {
    footer->resize(1366, footer->height());
    drain();
    auto* desktop = qobject_cast<QToolButton*>(button("btnEscritorio"));
    ASSERT_NE(desktop, nullptr);
    EXPECT_TRUE(desktop->isVisibleTo(footer.get()));
    EXPECT_EQ(desktop->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(desktop->icon().isNull());
    // Without a text beside the icon, the tooltip names the button to the mouse and the accessible
    // name to a screen reader.
    EXPECT_EQ(desktop->toolTip(), QStringLiteral("Escritorio"));
    EXPECT_EQ(desktop->accessibleName(), QStringLiteral("Escritorio"));
}

// "User:", "Entorno:" and the last quote read at 4.5:1 or better on the footer's own
// background, in both styles.
TEST_F(FooterLook, UserEnvironmentAndLastQuoteContrastWithTheStrip) {
    footer->showUser(QStringLiteral("ana"));
    footer->setEnvironment(messages::LOCALHOST);
    footer->updateDollarStatistics(quote(945.3, 945.31, 945.3));
    for (const QString& sheet : {StyleSheet::night(), StyleSheet::day()}) {
        // The sheet is set on a host around the footer, which inherits it, and the picture is
        // taken of the host, so what lies behind the labels is drawn as well.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        footer->setParent(&host);
        layout->addWidget(footer.get());
        host.setStyleSheet(sheet);
        host.resize(1920, 80);
        host.show();
        drain();
        const QImage shot = host.grab().toImage();
        for (QLabel* l : {footer->lbUser(), footer->lbEnviroment(), footer->lblLast()}) {
            // A corner of the label is the strip behind its text.
            const QPoint corner = l->mapTo(&host, QPoint(1, 1));
            const QColor background = shot.pixelColor(corner);
            // Taken from the palette and not from the picture, where smoothed letter edges mix the
            // text's colour with the background.
            const QColor text = l->palette().color(QPalette::WindowText);
            EXPECT_GE(contrast(text, background), 4.5)
                << l->objectName().toStdString() << " " << text.name().toStdString() << " on "
                << background.name().toStdString() << (sheet == StyleSheet::day() ? " (day)" : " (night)");
        }
        // The host deletes its children when the pass ends, but the fixture owns the footer. It
        // has to leave the host first, or it would be deleted twice.
        footer->setParent(nullptr);
    }
}

// The window that holds the console slot is brought forward, and back from the task bar, when
// its button is pressed again.
TEST_F(FooterLook, PressingTheButtonOfAnOpenWindowBringsItForward) {
    click("news");
    QPointer<QWidget> news = footer->viewconsole();
    ASSERT_TRUE(qobject_cast<NewsController*>(news));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(news.data()));
    // The footer is made active first, so that the news window can become active again only
    // through the click.
    footer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(footer.get()));

    for (const char* name : {"news", "btnNotification", "btnConnections"}) {
        footer->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(footer.get()));
        click(name);
        // The three buttons share one slot, so the two that belong to the console also bring the
        // news window forward.
        EXPECT_TRUE(QTest::qWaitForWindowActive(news.data())) << name;
        EXPECT_EQ(footer->viewconsole(), news.data());
    }
    news->showMinimized();
    click("news");
    drain();
    // Being active is not enough for a minimized window; the click has to restore it as well.
    EXPECT_FALSE(news->isMinimized());
}
