// A live count in a tab's title: a new title of the same size repaints the tab bar alone, not
// the page under the tabs; a longer one still lays the tabs out again, so it shows whole.
#include "blotter/controller/widgets/TabTitle.h"
#include "support/EventCount.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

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

}  // namespace
