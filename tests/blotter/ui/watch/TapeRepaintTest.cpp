// Both trade tapes under a live feed: rows that come in a display-frame tick are on the tape when
// the tick ends and are painted by the tick's own repaint, with no second paint on the following
// turns of the loop (the view's layout, scroll bars and column widths settle in the tick too).
// Their cells keep the model's looks: the house's broker on blue.
#include "blotter/Repository.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/market/TradeListModel.h"
#include "support/PaintedRegions.h"
#include "support/EventCount.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T>
void fillTrade(T& t, int n, const char* buyer) {
    t.set_idgenerico("G" + std::to_string(n));
    t.mutable_t()->set_seconds(1700000000 + n);
    t.set_symbol("LTM");
    t.set_price(13.9 + n);
    t.set_qty(1500 + n);
    t.set_buyer(buyer);
    t.set_seller("035");
    t.set_securityexchange(messages::BCS);
    t.set_settltype(messages::T2);
}

// Whatever the windows left for later: queued calls, idle timers, repaints.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// One open tape and how the feed hands it `count` trades numbered from `from`.
struct Tape {
    std::unique_ptr<QWidget> window;
    QTableView* table = nullptr;
    std::function<void(int from, int count, const char* buyer)> feed;
};

Tape marketTape() {
    Tape t;
    auto* tape = new TradeGeneralesController;
    t.window.reset(tape);
    t.table = tape->marketDataTradeTable();
    t.feed = [](int from, int count, const char* buyer) {
        std::vector<messages::TradeGeneral> trades(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            fillTrade(trades[static_cast<std::size_t>(i)], from + i, buyer);
        const std::size_t first = Repository::addTradeGenerales(static_cast<std::uint64_t>(from), trades);
        TradeGeneralesController::appended(first, trades.size());
    };
    return t;
}

Tape instrumentTape(std::shared_ptr<TradeListModel> list) {
    Tape t;
    auto* tape = new TradeMKDController;
    tape->setItems(list.get());
    t.window.reset(tape);
    t.table = tape->marketDataTradeTable();
    t.feed = [list](int from, int count, const char* buyer) {
        std::vector<TradeListModel::TradePtr> trades;
        for (int i = 0; i < count; ++i) {
            auto trade = std::make_shared<messages::Trade>();
            fillTrade(*trade, from + i, buyer);
            trades.push_back(trade);
        }
        list->insert(static_cast<std::uint64_t>(from), std::move(trades));
    };
    return t;
}

class TapeRepaint : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        TradeListModel::setOwnBrokerCode("041");
    }
    void TearDown() override {
        FrameTick::setManualForTests(false);
        TradeListModel::setOwnBrokerCode(QString());
        Repository::resetForTests();
    }
};

TEST_F(TapeRepaint, RowsOfATickAreShownAtOnceWithOnePaint) {
    struct Case {
        const char* name;
        bool market;
        int before;  // rows the tape shows already
    };
    const std::vector<Case> cases{
        {"market tape, first rows", true, 0},
        {"market tape, more rows", true, 30},
        {"instrument tape, first rows", false, 0},
        {"instrument tape, more rows", false, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Repository::resetForTests();
        auto list = std::make_shared<TradeListModel>();
        Tape tape = c.market ? marketTape() : instrumentTape(list);
        tape.window->resize(600, 400);
        tape.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tape.window.get()));
        if (c.before > 0)
            tape.feed(1, c.before, "035");
        settle();
        ASSERT_EQ(tape.table->model()->rowCount(), c.before);

        FrameTick::setManualForTests(true);
        EventCount paints(QEvent::Paint);
        tape.table->viewport()->installEventFilter(&paints);
        FrameTick::request(tape.window.get(), [&] { tape.feed(1000, 25, "041"); });
        FrameTick::tick();
        EXPECT_EQ(tape.table->model()->rowCount(), c.before + 25);
        EXPECT_EQ(paints.count, 1);
        settle();
        EXPECT_EQ(paints.count, 1);
        FrameTick::setManualForTests(false);

        // The newest row on top, the house's buyer cell in its colours.
        const QModelIndex buyer = tape.table->model()->index(0, TradeListModel::BuyerColumn);
        tape.table->viewport()->repaint();
        const QImage image = tape.table->viewport()->grab().toImage();
        const QRect cell = tape.table->visualRect(buyer);
        EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.top() + 1).name(),
                  TradeListModel::kOwnBrokerBackground.name());
    }
}

// Under the night sheet a table's background is drawn on the table, beneath its viewport: a
// tick's repaint of the rows (and of the scroll bar whose handle moved) must not repaint the
// table and the window under them, and the space below the rows keeps the sheet's colour.
TEST_F(TapeRepaint, ATickRepaintsTheRowsAloneAndKeepsTheSheetsBackground) {
    for (const bool market : {true, false}) {
        SCOPED_TRACE(market ? "market tape" : "instrument tape");
        Repository::resetForTests();
        auto list = std::make_shared<TradeListModel>();
        Tape tape = market ? marketTape() : instrumentTape(list);
        tape.window->setStyleSheet(StyleSheet::night());
        tape.window->resize(600, 400);
        tape.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tape.window.get()));
        tape.feed(1, 3, "035");
        settle();

        // A blank line of the viewport, below the rows, as the screen shows it.
        const int blankY = tape.table->viewport()->height() - 5;
        const QPoint blank = tape.table->viewport()->mapTo(tape.window.get(), QPoint(20, blankY));
        ASSERT_GT(blankY, tape.table->visualRect(tape.table->model()->index(2, 0)).bottom());
        EXPECT_EQ(tape.window->grab().toImage().pixelColor(blank).name(), QStringLiteral("#2a2929"));

        FrameTick::setManualForTests(true);
        // The first rows that overflow the tape bring its scroll bar: the table is laid out
        // again and repainted whole, once.
        FrameTick::request(tape.window.get(), [&] { tape.feed(10, 30, "035"); });
        FrameTick::tick();
        settle();
        ASSERT_TRUE(tape.table->verticalScrollBar()->isVisible());
        EventCount beneath(QEvent::Paint);
        tape.window->installEventFilter(&beneath);
        tape.table->installEventFilter(&beneath);

        EventCount rows(QEvent::Paint);
        tape.table->viewport()->installEventFilter(&rows);
        EventCount bar(QEvent::Paint);
        tape.table->verticalScrollBar()->installEventFilter(&bar);
        // Each tick's rows move the handle.
        for (int tick = 0; tick < 3; ++tick) {
            FrameTick::request(tape.window.get(), [&, tick] { tape.feed(100 + 30 * tick, 30, "035"); });
            FrameTick::tick();
            settle();
        }
        FrameTick::setManualForTests(false);
        EXPECT_EQ(rows.count, 3);
        EXPECT_GE(bar.count, 1);
        EXPECT_EQ(beneath.count, 0);
    }
}

}  // namespace

// What the screen shows of a tape's rows (its window's backing store), beside what a fresh paint
// of them draws.
void expectScreenShowsTheRows(const Tape& tape) {
    expectScreenMatchesAFreshPaint(tape.window.get(), tape.table->viewport());
}

// Rows that come on top of a tape scrolled to its top move the rows shown down: the tick paints
// the new rows alone, and the screen shows every row as a whole repaint would. Scrolled away,
// or with another change to show in the same tick, the tick repaints the whole viewport.
TEST_F(TapeRepaint, RowsComingOnTopPaintOnlyThemselves) {
    struct Case {
        const char* name;
        bool market;
        std::function<void(const Tape&)> alsoInTheTick;  // before the rows come
        bool scrolled;
        bool onlyNewRows;
        bool full = false;  // the instrument's list holds its whole window: its oldest go as rows come
    };
    const auto nothing = [](const Tape&) {};
    const auto selectRow = [](const Tape& t) { t.table->selectRow(3); };
    const std::vector<Case> cases{
        {"market tape at its top", true, nothing, false, true},
        {"instrument tape at its top", false, nothing, false, true},
        {"instrument tape scrolled down", false, nothing, true, false},
        {"a row selected in the same tick", false, selectRow, false, false},
        {"instrument tape whose list is full", false, nothing, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Repository::resetForTests();
        auto list = std::make_shared<TradeListModel>();
        if (c.full)
            list->setCapacity(39, 1);
        Tape tape = c.market ? marketTape() : instrumentTape(list);
        tape.window->resize(600, 400);
        tape.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tape.window.get()));
        tape.feed(1, 40, "035");
        settle();
        if (c.scrolled) {
            tape.table->verticalScrollBar()->setValue(3);
            settle();
        }
        tape.table->viewport()->repaint();

        FrameTick::setManualForTests(true);
        PaintedRegions paints;
        tape.table->viewport()->installEventFilter(&paints);
        FrameTick::request(tape.window.get(), [&] {
            c.alsoInTheTick(tape);
            tape.feed(100, 2, "041");
        });
        FrameTick::tick();
        settle();
        FrameTick::setManualForTests(false);
        tape.table->viewport()->removeEventFilter(&paints);

        if (c.full) {
            EXPECT_EQ(list->size(), 39);
        }
        EXPECT_EQ(paints.count, 1);
        const QRect whole = tape.table->viewport()->rect();
        const int rowsHeight = tape.table->rowViewportPosition(2);
        if (c.onlyNewRows)
            EXPECT_EQ(paints.painted.boundingRect(), QRect(0, 0, whole.width(), rowsHeight));
        else
            EXPECT_EQ(paints.painted.boundingRect(), whole);
        expectScreenShowsTheRows(tape);
    }
}
