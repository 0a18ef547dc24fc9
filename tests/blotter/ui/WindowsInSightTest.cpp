// A live view that no one can see (its window under another of the program's windows, its window
// minimised, its tab behind another) paints nothing while its model takes a feed, and once in
// sight again shows the newest rows with a single paint.
#include "blotter/Repository.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/model/market/TradeListModel.h"
#include "support/EventCount.h"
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
             cover = std::make_unique<QWidget>();
             cover->setGeometry(window->frameGeometry().adjusted(-10, -10, 10, 10));
             cover->show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(cover.get()));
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

}  // namespace
