// A live view that no one can see (its window under another of the program's windows, its window
// minimised, its tab behind another) paints nothing while its model takes a feed, and once in
// sight again shows the newest rows with a single paint.
#include "blotter/Repository.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/TradeListModel.h"
#include "blotter/model/market/TradeSortProxy.h"
#include "support/EventCount.h"
#include "support/Cover.h"
#include "support/PaintedRegions.h"
#include "support/UiSettle.h"

#include <gtest/gtest.h>

#include <QtGui/QExposeEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void feed(TradeListModel& list, int from, int count) {
    std::vector<TradeListModel::TradePtr> trades;
    for (int i = 0; i < count; ++i) {
        auto t = std::make_shared<messages::Trade>();
        const int n = from + i;
        t->set_idgenerico("G" + std::to_string(n));
        t->mutable_t()->set_seconds(1700000000 + n);
        t->set_symbol("LTM");
        t->set_price(13.9 + n);
        t->set_qty(1500 + n);
        t->set_buyer("035");
        t->set_seller("040");
        t->set_securityexchange(messages::BCS);
        t->set_settltype(messages::T2);
        trades.push_back(std::move(t));
    }
    list.insert(static_cast<std::uint64_t>(from), std::move(trades));
}

// The market-wide tape takes `count` trades numbered from `from`, as the main window hands them.
void feedMarket(int from, int count) {
    std::vector<messages::TradeGeneral> trades(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        messages::TradeGeneral& t = trades[static_cast<std::size_t>(i)];
        const int n = from + i;
        t.set_idgenerico("M" + std::to_string(n));
        t.mutable_t()->set_seconds(1700000000 + n);
        t.set_symbol("SQM-B");
        t.set_price(50.5 + n);
        t.set_qty(100 + n);
        t.set_buyer("035");
        t.set_seller("040");
        t.set_securityexchange(messages::BCS);
        t.set_settltype(messages::T2);
    }
    TradeGeneralesController::appended(Repository::addTradeGenerales(static_cast<std::uint64_t>(from), trades),
                                       trades.size());
}

// A window of the program with one figure on it, as a basket's totals or a book's price.
struct FigureWindow {
    FigureWindow() : window(std::make_unique<QWidget>()), figure(new QLabel(QStringLiteral("2 filas"), window.get())) {
        figure->setGeometry(20, 20, 300, 60);
        QFont font = figure->font();
        font.setPixelSize(30);
        figure->setFont(font);
        window->setGeometry(200, 150, 400, 300);
    }
    // Shows the window; what the screen then shows of the figure (null when it never showed).
    QImage showAndRead() {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return {};
        settleUi();
        return shownOnScreen(window.get(), figure);
    }
    std::unique_ptr<QWidget> window;
    QLabel* figure;
};

class WindowsInSightTest : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    void TearDown() override {
        FrameTick::setManualForTests(false);
        Repository::resetForTests();
    }
};

TEST_F(WindowsInSightTest, AViewOutOfSightPaintsNothingAndShowsTheNewestRowsOnceBackInSight) {
    struct Case {
        const char* name;
        std::function<void(QWidget* window, QTabWidget* tabs)> hide;
        std::function<void(QWidget* window, QTabWidget* tabs)> show;
        // A page brought to the front is laid out and painted as Qt shows any widget.
        bool once = true;
    };
    std::unique_ptr<QWidget> cover;
    const std::vector<Case> cases{
        {"under another window",
         [&](QWidget* window, QTabWidget*) {
             cover = coverWindow(*window);
             ASSERT_TRUE(cover);
         },
         [&](QWidget*, QTabWidget*) { cover->hide(); }},
        {"minimised", [](QWidget* window, QTabWidget*) { window->showMinimized(); },
         [](QWidget* window, QTabWidget*) { window->showNormal(); }},
        {"behind another tab", [](QWidget*, QTabWidget* tabs) { tabs->setCurrentIndex(0); },
         [](QWidget*, QTabWidget* tabs) { tabs->setCurrentIndex(1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsInSight sight;
        auto list = std::make_shared<TradeListModel>();
        auto window = std::make_unique<QTabWidget>();
        window->addTab(new QWidget, QStringLiteral("otro"));
        auto* tape = new TradeMKDController;
        tape->setItems(list.get());
        window->addTab(tape, QStringLiteral("trades"));
        window->setCurrentIndex(1);
        window->resize(600, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        feed(*list, 1, 3);
        settleUi();
        QTableView* table = tape->marketDataTradeTable();

        c.hide(window.get(), window.get());
        settleUi();
        EventCount paints(QEvent::Paint);
        table->viewport()->installEventFilter(&paints);
        FrameTick::setManualForTests(true);
        for (int step = 0; step < 3; ++step) {
            FrameTick::request(window.get(), [&, step] { feed(*list, 10 + 5 * step, 5); });
            FrameTick::tick();
            settleUi();
        }
        FrameTick::setManualForTests(false);
        EXPECT_EQ(paints.count, 0);
        ASSERT_EQ(table->model()->rowCount(), 18);

        c.show(window.get(), window.get());
        settleUi();
        if (c.once)
            EXPECT_EQ(paints.count, 1);
        else
            EXPECT_GE(paints.count, 1);
        EXPECT_FALSE(sight.holds(window.get()));
        // The screen shows the newest trade on top, as a fresh paint of the rows does.
        expectScreenMatchesAFreshPaint(window.get(), table->viewport());
        cover.reset();
    }
}

// Out of sight the market-wide tape does not sort in and lay out each frame's rows: it takes
// them in one go as its window comes back into sight, and then lists what the shared list holds,
// also after the shared list dropped its oldest rows meanwhile.
TEST_F(WindowsInSightTest, AMarketTapeOutOfSightTakesItsRowsOnceBackInSight) {
    struct Case {
        const char* name;
        std::size_t trimTo;  // what the shared list keeps while the tape is out of sight; 0: all
    };
    for (const Case& c : {Case{"rows added", 0}, Case{"rows added and the oldest dropped", 6}}) {
        SCOPED_TRACE(c.name);
        Repository::resetForTests();
        WindowsInSight sight;
        auto window = std::make_unique<QTabWidget>();
        auto* tape = new TradeGeneralesController;
        window->addTab(tape, QStringLiteral("Trades Generales"));
        window->resize(600, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        feedMarket(1, 3);
        settleUi();
        QTableView* table = tape->marketDataTradeTable();
        ASSERT_EQ(table->model()->rowCount(), 3);

        auto cover = coverWindow(*window);
        ASSERT_TRUE(cover);
        settleUi();
        ASSERT_TRUE(sight.holds(window.get()));
        int inserts = 0;
        const auto counting =
            QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, [&inserts] { ++inserts; });
        EventCount paints(QEvent::Paint);
        table->viewport()->installEventFilter(&paints);
        for (int step = 0; step < 3; ++step) {
            feedMarket(10 + 5 * step, 5);
            settleUi();
        }
        if (c.trimTo)
            MarketModel::instance().trimTradeGenerales(c.trimTo, 0);
        settleUi();
        EXPECT_EQ(paints.count, 0);
        EXPECT_EQ(inserts, 0);
        QObject::disconnect(counting);

        cover->hide();
        settleUi();
        EXPECT_FALSE(sight.holds(window.get()));
        const int listed = static_cast<int>(MarketModel::instance().tradeGeneralesCount());
        ASSERT_EQ(listed, c.trimTo ? static_cast<int>(c.trimTo) : 18);
        EXPECT_EQ(table->model()->rowCount(), listed);
        // Newest first, as the tape sorts it: the shared list's last row.
        EXPECT_EQ(tape->sortedTrades()->mapToSource(table->model()->index(0, 0)).row(), listed - 1);
        EXPECT_GE(paints.count, 1);
        expectScreenMatchesAFreshPaint(window.get(), table->viewport());
    }
}

// A window held under another shows what is true now as soon as it comes back into sight, by
// whatever road: the window system's expose when a window manager raises it without activating
// it, an activation, the program's raise, the pointer reaching it, being mapped again, or the
// window over it lowered. The figure changed while it was held.
TEST_F(WindowsInSightTest, AHeldWindowBackInSightByAnyRoadPaintsWhatIsTrueNow) {
    struct Case {
        const char* name;
        std::function<void(QWidget* window, QWidget* cover)> back;
        // The window system's own request to draw: answered within it, before the loop turns.
        bool withinTheEvent = false;
    };
    const std::vector<Case> cases{
        {"exposed by the window system",
         [](QWidget* window, QWidget*) {
             QExposeEvent expose(QRegion(QRect(QPoint(0, 0), window->size())));
             QCoreApplication::sendEvent(window->windowHandle(), &expose);
         },
         true},
        {"activated", [](QWidget* window, QWidget*) { window->activateWindow(); }},
        {"raised by the program", [](QWidget* window, QWidget*) { window->raise(); }},
        {"reached by the pointer",
         [](QWidget* window, QWidget*) { QTest::mouseMove(window, window->rect().center()); }},
        {"mapped again",
         [](QWidget* window, QWidget*) {
             window->hide();
             window->show();
         }},
        {"the window over it lowered", [](QWidget*, QWidget* cover) { cover->lower(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsInSight sight;
        FigureWindow shown;
        QWidget* window = shown.window.get();
        const QImage before = shown.showAndRead();
        ASSERT_FALSE(before.isNull());

        const auto cover = coverWindow(*window);
        ASSERT_TRUE(cover);
        settleUi();
        ASSERT_TRUE(sight.holds(window));
        EventCount paints(QEvent::Paint);
        shown.figure->installEventFilter(&paints);
        shown.figure->setText(QStringLiteral("3 filas"));
        settleUi();
        EXPECT_EQ(paints.count, 0);

        c.back(window, cover.get());
        if (c.withinTheEvent) {
            EXPECT_FALSE(sight.holds(window));
            expectScreenMatchesAFreshPaint(window, shown.figure);
        }
        settleUi();
        EXPECT_FALSE(sight.holds(window));
        EXPECT_NE(shownOnScreen(window, shown.figure), before);
        expectScreenMatchesAFreshPaint(window, shown.figure);
    }
}

// The ten-book window over the main window: the main window activated (exposed first, as a
// window manager raising it does) paints; the ten-book window activated again lies over it again
// (raised too, or neither moved), and the main window is held again with what it showed last.
// Unless the main window came over it by another road meanwhile: then it goes on painting.
TEST_F(WindowsInSightTest, AWindowActivatedFromUnderAnotherIsHeldAgainOnceTheOtherIsActivated) {
    struct Case {
        const char* name;
        std::function<void(QWidget* window)> back;
        std::function<void(QWidget* window)> between;
        bool heldAgain;
    };
    const auto activate = [](QWidget* window) { window->activateWindow(); };
    // A window manager raising it: the expose of what was covered comes first, then the activation.
    const auto raisedByTheWindowManager = [](QWidget* window) {
        QExposeEvent exposed(QRegion(QRect(QPoint(0, 0), window->size())));
        QCoreApplication::sendEvent(window->windowHandle(), &exposed);
        window->activateWindow();
    };
    const auto nothing = [](QWidget*) {};
    const std::vector<Case> cases{
        {"activated, nothing between", activate, nothing, true},
        {"exposed and activated, nothing between", raisedByTheWindowManager, nothing, true},
        {"activated, raised by the program between", activate, [](QWidget* window) { window->raise(); }, false},
        {"activated, mapped again between", activate,
         [](QWidget* window) {
             window->hide();
             window->show();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsInSight sight;
        FigureWindow shown;
        QWidget* window = shown.window.get();
        ASSERT_FALSE(shown.showAndRead().isNull());
        const auto cover = coverWindow(*window);
        ASSERT_TRUE(cover);
        settleUi();
        ASSERT_TRUE(sight.holds(window));

        c.back(window);
        settleUi();
        EXPECT_FALSE(sight.holds(window));
        shown.figure->setText(QStringLiteral("3 filas"));
        settleUi();
        expectScreenMatchesAFreshPaint(window, shown.figure);
        c.between(window);
        settleUi();

        cover->activateWindow();
        settleUi();
        EXPECT_EQ(sight.holds(window), c.heldAgain);
        EventCount paints(QEvent::Paint);
        shown.figure->installEventFilter(&paints);
        shown.figure->setText(QStringLiteral("4 filas"));
        settleUi();
        EXPECT_EQ(paints.count == 0, c.heldAgain);
    }
}

// Only a cover that cannot be otherwise holds a window: one the program showed after it. A window
// that was activated (a window manager may raise it, none may be running), raised by the program
// (the window manager may refuse) or restored from minimised may or may not lie over another; the
// window under it goes on painting, and shows a change at once.
TEST_F(WindowsInSightTest, AWindowThatMayOrMayNotHaveComeOverAnotherHoldsNothing) {
    struct Case {
        const char* name;
        std::function<void(QWidget* big)> over;
    };
    const std::vector<Case> cases{
        {"activated", [](QWidget* big) { big->activateWindow(); }},
        {"raised by the program", [](QWidget* big) { big->raise(); }},
        {"restored from minimised",
         [](QWidget* big) {
             big->showMinimized();
             settleUi();
             big->showNormal();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsInSight sight;
        // A big window first, then a small one in front of it, as the basket window before the
        // main window.
        QWidget big;
        big.setGeometry(100, 100, 800, 600);
        big.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
        FigureWindow shown;
        QWidget* window = shown.window.get();
        const QImage before = shown.showAndRead();
        ASSERT_FALSE(before.isNull());

        c.over(&big);
        settleUi();
        EXPECT_FALSE(sight.holds(window));
        shown.figure->setText(QStringLiteral("3 filas"));
        settleUi();
        EXPECT_NE(shownOnScreen(window, shown.figure), before);
        expectScreenMatchesAFreshPaint(window, shown.figure);
    }
}

}  // namespace
