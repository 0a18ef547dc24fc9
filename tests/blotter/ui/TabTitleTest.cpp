// A live count in a tab's title: a new title of the same size repaints the tab bar alone, not
// the page under the tabs; a longer one still lays the tabs out again, so it shows whole.
#include "blotter/controller/widgets/TabTitle.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "support/Cover.h"
#include "support/EventCount.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST(TabTitle, ASameSizeTitleRepaintsTheBarAloneAndALongerOneIsLaidOut) {
    QTabWidget pane;
    auto* page = new QWidget;
    pane.addTab(page, QStringLiteral("Trades Generales (10)"));
    pane.addTab(new QWidget, QStringLiteral("Otra"));
    pane.resize(600, 300);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    settle();

    EventCount pagePaints(QEvent::Paint);
    page->installEventFilter(&pagePaints);
    EventCount barPaints(QEvent::Paint);
    pane.tabBar()->installEventFilter(&barPaints);

    retitleTab(&pane, 0, QStringLiteral("Trades Generales (11)"));
    settle();
    EXPECT_EQ(pane.tabText(0), QStringLiteral("Trades Generales (11)"));
    EXPECT_GE(barPaints.count, 1);
    EXPECT_EQ(pagePaints.count, 0);

    // The same title again changes nothing.
    const int barBefore = barPaints.count;
    retitleTab(&pane, 0, QStringLiteral("Trades Generales (11)"));
    settle();
    EXPECT_EQ(barPaints.count, barBefore);

    const QString longer = QStringLiteral("Trades Generales (1234567890)");
    retitleTab(&pane, 0, longer);
    settle();
    EXPECT_EQ(pane.tabText(0), longer);
    const QRect tab = pane.tabBar()->tabRect(0);
    EXPECT_GE(tab.width(), pane.tabBar()->fontMetrics().horizontalAdvance(longer));
    EXPECT_GE(pane.tabBar()->width(), tab.right());

    // Out of range: nothing happens.
    retitleTab(&pane, 5, QStringLiteral("x"));
    retitleTab(nullptr, 0, QStringLiteral("x"));
    EXPECT_EQ(pane.count(), 2);
}

// Out of sight (under another of the program's windows) the bar is not laid out for each new
// title: it takes the newest one as it paints again, once back in sight.
TEST(TabTitle, ABarOutOfSightTakesTheNewestTitleAsItComesBackInSight) {
    WindowsInSight sight;
    QTabWidget pane;
    pane.addTab(new QWidget, QStringLiteral("Trades Generales (10)"));
    auto* other = new QWidget;
    pane.addTab(other, QStringLiteral("Otra"));
    pane.resize(600, 300);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    settle();
    std::unique_ptr<QWidget> cover;
    const auto coverIt = [&] {
        cover = coverWindow(pane);
        ASSERT_TRUE(cover);
        settle();
        ASSERT_TRUE(sight.holds(&pane));
    };
    const QString longer = QStringLiteral("Trades Generales (1234567890)");

    coverIt();
    const QRect before = pane.tabBar()->tabRect(0);
    retitleTab(&pane, 0, QStringLiteral("Trades Generales (11)"));
    retitleTab(&pane, 0, longer);
    retitleTab(&pane, 1, QStringLiteral("Otra (2)"));
    settle();
    EXPECT_EQ(pane.tabText(0), QStringLiteral("Trades Generales (10)"));
    EXPECT_EQ(pane.tabBar()->tabRect(0), before);
    cover->hide();
    settle();
    EXPECT_EQ(pane.tabText(0), longer);
    EXPECT_EQ(pane.tabText(1), QStringLiteral("Otra (2)"));
    EXPECT_GE(pane.tabBar()->tabRect(0).width(), pane.tabBar()->fontMetrics().horizontalAdvance(longer));

    // Back to the title it shows: the one asked for in between does not come after it.
    coverIt();
    retitleTab(&pane, 0, QStringLiteral("Trades Generales (12)"));
    retitleTab(&pane, 0, longer);
    cover->hide();
    settle();
    EXPECT_EQ(pane.tabText(0), longer);

    // A tab closed while its title waits: the others keep theirs.
    coverIt();
    retitleTab(&pane, 1, QStringLiteral("Otra (3)"));
    delete other;
    cover->hide();
    settle();
    ASSERT_EQ(pane.count(), 1);
    EXPECT_EQ(pane.tabText(0), longer);
}

}  // namespace
