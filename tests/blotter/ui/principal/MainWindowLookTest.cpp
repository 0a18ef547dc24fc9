// The main window as drawn: its own background in every gap, and a size that fits a laptop screen.
#include "PrincipalFixture.h"
#include "blotter/controller/shell/FooterController.h"

#include "support/EventCount.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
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

// The tapes' tab titles count their rows many times a second: a new count repaints the tab bar
// alone, not the panes and the window under it, and the screen shows the bar as a whole repaint
// of the window draws it, in both styles.
TEST_F(MainWindowLook, ALiveTabTitleRepaintsItsBarAlone) {
    open();
    window->resize(1600, 1000);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* pane = named<QTabWidget>("tabPaneTradeGeneral");
    ASSERT_TRUE(pane);
    QTabBar* bar = pane->tabBar();
    for (const bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        day ? window->setDayMode() : window->setNightMode();
        window->setTradesGeneralesText(QStringLiteral("Trades Generales (10)"));
        // Until the window has nothing more to paint of the switch (its layouts settle on later turns).
        for (int turn = 0; turn < 50; ++turn) {
            EventCount paints(QEvent::Paint);
            window->installEventFilter(&paints);
            drain();
            window->removeEventFilter(&paints);
            if (paints.count == 0)
                break;
        }

        EventCount beneath(QEvent::Paint);
        for (QWidget* w : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(pane), named("tapesColumn")})
            w->installEventFilter(&beneath);
        EventCount bars(QEvent::Paint);
        bar->installEventFilter(&bars);
        window->setTradesGeneralesText(QStringLiteral("Trades Generales (11)"));
        drain();
        for (QWidget* w : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(pane), named("tapesColumn")})
            w->removeEventFilter(&beneath);
        bar->removeEventFilter(&bars);
        EXPECT_EQ(pane->tabText(0), QStringLiteral("Trades Generales (11)"));
        EXPECT_GE(bars.count, 1);
        EXPECT_EQ(beneath.count, 0);

        const QRect area(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(window->winId())
                                  .toImage()
                                  .copy(area)
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), fresh.size());
        EXPECT_TRUE(screen == fresh);
    }
}

TEST_F(MainWindowLook, FitsA1366By768ScreenInBothLayouts) {
    // What a laptop screen leaves a window: its task bar and the window's own title bar.
    constexpr int kTaskBar = 40, kTitleBar = 30;
    open();
    for (bool compact : {false, true}) {
        if (compact)
            window->isLight(true);
        drain();
        const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
        EXPECT_LE(least.width(), 1366) << (compact ? "compact" : "full");
        EXPECT_LE(least.height(), 768 - kTaskBar - kTitleBar) << (compact ? "compact" : "full");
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

TEST_F(MainWindowLook, TheTradeGeneralTabTitlesShowWholeBesideTheBasketsButton) {
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* pane = named<QTabWidget>("tabPaneTradeGeneral");
    auto* baskets = named<QPushButton>("openBaskets");
    ASSERT_TRUE(pane && baskets);
    const struct {
        QSize size;
        bool day;
    } cases[] = {{{1366, 768 - 70}, false}, {{1366, 768 - 70}, true}, {{1920, 1080 - 70}, false}};
    for (const auto& c : cases) {
        c.day ? window->setDayMode() : window->setNightMode();
        window->resize(c.size);
        drain();
        const std::string what = std::to_string(c.size.width()) + (c.day ? " day" : " night");
        QTabBar* bar = pane->tabBar();
        ASSERT_EQ(bar->count(), 2);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            // Neither shortened nor scrolled out of the bar.
            const QWidget* button = bar->tabButton(i, QTabBar::RightSide);
            const int needed = bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + (button ? button->width() : 0);
            EXPECT_GE(tab.width(), needed) << what << " " << bar->tabText(i).toStdString();
            EXPECT_GE(tab.left(), 0) << what;
            EXPECT_LE(tab.right(), bar->width() - 1) << what;
            EXPECT_LE(bar->mapTo(window.get(), tab.topRight()).x(),
                      pane->mapTo(window.get(), QPoint(pane->width(), 0)).x())
                << what;
        }
        // The button shows, clear of both panes' tabs.
        EXPECT_TRUE(baskets->isVisible()) << what;
        const QRect button(baskets->mapTo(window.get(), QPoint(0, 0)), baskets->size());
        const QRect titles(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
        EXPECT_FALSE(button.intersects(titles)) << what;
        QTabBar* lower = named<QTabWidget>("tabPrincipa")->tabBar();
        const QRect lowerTabs(lower->mapTo(window.get(), lower->tabRect(lower->count() - 1).topLeft()),
                              lower->tabRect(lower->count() - 1).size());
        EXPECT_FALSE(button.intersects(lowerTabs)) << what;
        EXPECT_LE(button.right(), window->width() - 1) << what;
    }
}

}  // namespace
