// Top-level windows sized to the screen they open on.
#include "blotter/controller/widgets/ScreenFit.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

namespace {

// The window's outer rectangle as the helper reserves it, title bar and borders included.
QRect frameOf(const QWidget& w) {
    // pos() is the frame's outer corner while size() leaves the frame out, so the borders are
    // added to the size alone: a side on the left and right, the title above and one side below.
    return QRect(w.pos(), w.size() + QSize(2 * ScreenFit::kFrameSide, ScreenFit::kFrameTitle + ScreenFit::kFrameSide));
}

TEST(ScreenFit, AWindowTakesAtMostTheScreensRoomAndLiesOnIt) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The largest inner size whose frameOf() still fits the area.
    const QSize room(area.width() - 2 * ScreenFit::kFrameSide,
                     area.height() - ScreenFit::kFrameTitle - ScreenFit::kFrameSide);
    const struct {
        QSize wanted, least, expected;
    } cases[] = {
        {{400, 300}, {0, 0}, {400, 300}},                            // fits as asked
        {{area.width() + 500, 300}, {0, 0}, {room.width(), 300}},    // too wide
        {{400, area.height() + 200}, {0, 0}, {400, room.height()}},  // too tall
        {{400, 300}, {area.width() * 2, area.height() * 2}, room},   // a minimum past the screen
        {{area.width() * 3, area.height() * 3}, {0, 0}, room},       // both
    };
    for (const auto& c : cases) {
        QWidget w;
        // Set before fit(), which has to lower it: Qt never makes a widget smaller than its
        // minimum. With a minimum twice the screen, the 400x300 asked for ends as exactly the
        // room, since the reduced minimum still outweighs it.
        w.setMinimumSize(c.least);
        ScreenFit::fit(&w, c.wanted);
        const std::string what = std::to_string(c.wanted.width()) + "x" + std::to_string(c.wanted.height());
        EXPECT_EQ(w.size(), c.expected) << what;
        // The window is never shown here, so it has no real frame yet and frameOf() stands for it.
        EXPECT_TRUE(area.contains(frameOf(w))) << what;
        EXPECT_LE(w.minimumWidth(), room.width()) << what;
        EXPECT_LE(w.minimumHeight(), room.height()) << what;
    }
}

TEST(ScreenFit, AShownWindowOnItsScreenStaysWhereItIsAndOneOffItComesBack) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget w;
    w.resize(300, 200);
    w.move(area.topLeft() + QPoint(50, 60));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Read back after showing, as the window system may have placed the window elsewhere than
    // asked.
    const QPoint placed = w.pos();
    ScreenFit::fit(&w, QSize(320, 220));
    EXPECT_EQ(w.pos(), placed);
    EXPECT_EQ(w.size(), QSize(320, 220));
    // With its corner 100 px from the right edge and 50 px from the bottom, a 320x220 window hangs
    // 219 px and 169 px past them, even before its borders count.
    w.move(area.right() - 100, area.bottom() - 50);
    ScreenFit::fit(&w, QSize(320, 220));
    EXPECT_TRUE(area.contains(frameOf(w)));
}

TEST(ScreenFit, AMaximisedWindowNeverNeedsMoreThanTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget w;
    // 300 px more than the screen each way: unless showMaximized() lowers this minimum, the window
    // cannot shrink to the area.
    w.setMinimumSize(area.size() + QSize(300, 300));
    ScreenFit::showMaximized(&w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_LE(w.minimumWidth(), area.width());
    EXPECT_LE(w.minimumHeight(), area.height());
    EXPECT_TRUE(area.contains(w.geometry()));
}

// The login window: once shown, its real frame (title bar included) is brought within the
// screen, smaller when it is taller than the screen, and one already there is left alone.
TEST(ScreenFit, AShownFrameOffTheScreenComesBackWholeAndOneOnItStays) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* what;
        QPoint at;
        QSize size;
    } cases[] = {
        {"above the top", area.topLeft() + QPoint(40, -30), {300, 200}},
        {"left of the screen", area.topLeft() + QPoint(-120, 40), {300, 200}},
        {"below the bottom", QPoint(area.left() + 40, area.bottom() - 80), {300, 200}},
        {"taller than the screen", area.topLeft() + QPoint(10, 10), {300, area.height() + 150}},
    };
    for (const auto& c : cases) {
        QWidget w;
        w.resize(c.size);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.what;
        // Moved only after it is exposed, because frameGeometry() includes the title bar and
        // borders only once the window system has added them.
        w.move(c.at);
        // True tells that the window had to be changed; the second call must return false, so one
        // pass is enough and repeating it shifts nothing.
        EXPECT_TRUE(ScreenFit::keepFrameOnScreen(&w)) << c.what;
        EXPECT_TRUE(area.contains(w.frameGeometry())) << c.what;
        EXPECT_FALSE(ScreenFit::keepFrameOnScreen(&w)) << c.what;
    }
    QWidget placed;
    placed.resize(300, 200);
    placed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&placed));
    placed.move(area.topLeft() + QPoint(50, 60));
    // Taken after the move, so the comparison is with where the window really lies.
    const QPoint at = placed.pos();
    EXPECT_FALSE(ScreenFit::keepFrameOnScreen(&placed));
    EXPECT_EQ(placed.pos(), at);
}

}  // namespace
