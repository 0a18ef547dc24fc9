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

#include <QtTest/QTest>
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

}  // namespace
