// The main window as drawn: its own background in every gap, and a size that fits a laptop screen.
#include "PrincipalFixture.h"
#include "blotter/controller/FooterController.h"

#include <QtGui/QImage>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QSplitter>

namespace {

class MainWindowLook : public PrincipalFixture {};

TEST_F(MainWindowLook, TheGapAboveTheFooterShowsTheRootColourInBothStyles) {
    // In its stage, as the login places it: the stage's own grey must not show through.
    QMainWindow stage;
    stage.setCentralWidget(open());
    stage.resize(1600, 1000);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    const struct {
        bool day;
        QColor root;
    } cases[] = {{false, QColor(0x16, 0x1a, 0x1f)}, {true, QColor(0xd3, 0xd5, 0xd9)}};
    for (const auto& c : cases) {
        c.day ? window->setDayMode() : window->setNightMode();
        drain();
        const QImage shot = stage.grab().toImage();
        // Midway through the layout's spacing between the split area and the footer.
        auto* splid = named<QSplitter>("splid");
        auto* footer = named("footerHost");
        const int y = (splid->geometry().bottom() + footer->geometry().top()) / 2;
        ASSERT_LT(splid->geometry().bottom(), footer->geometry().top());
        const QPoint gap = window->mapTo(&stage, QPoint(window->width() / 2, y));
        EXPECT_EQ(shot.pixelColor(gap).name().toStdString(), c.root.name().toStdString()) << (c.day ? "day" : "night");
    }
    stage.takeCentralWidget();  // the fixture keeps the window
}

TEST_F(MainWindowLook, FitsA1366By768ScreenInBothLayouts) {
    open();
    for (bool compact : {false, true}) {
        if (compact)
            window->isLight(true);
        drain();
        EXPECT_LE(window->minimumSizeHint().width(), 1366) << (compact ? "compact" : "full");
    }
    window->resize(1366, 768);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drain();
    EXPECT_EQ(window->width(), 1366);
    // Nothing of the footer runs past the window's edge.
    QWidget* reconnect = named("reconnect");
    EXPECT_LE(reconnect->mapTo(window.get(), QPoint(reconnect->width(), 0)).x(), window->width());
}

}  // namespace
