#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEvent>
#include <QtCore/QObject>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "blotter/base/FrameTick.h"
#include "ModelTestSupport.h"

using modeltest::drain;
using modeltest::onWorker;

namespace {

class FrameTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameTick::setManualForTests(true);
        FrameTick::tick();
    }
    void TearDown() override {
        // A test's clock reads its own locals, gone by now: the steady clock again first.
        FrameTick::setNowForTests(nullptr);
        FrameTick::tick();
        FrameTick::setManualForTests(false);
        FrameTick::setInterval(std::chrono::microseconds(0));
    }
    std::vector<std::string> ran;
};

TEST_F(FrameTickTest, RequestsWaitForTheTickAndRunThereInOrder) {
    QObject first;
    auto gone = std::make_unique<QObject>();
    QObject last;
    onWorker([&] {
        FrameTick::request(&first, [&] { ran.push_back("first"); });
        FrameTick::request(gone.get(), [&] { ran.push_back("gone"); });
        FrameTick::request(&first, [&] { throw std::runtime_error("roto"); });
        FrameTick::request(&last, [&] {
            ran.push_back("last");
            // Asked for during the tick: the next one.
            FrameTick::request(&last, [&] { ran.push_back("next frame"); });
        });
    });
    gone.reset();
    drain();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(FrameTick::hasPendingForTests());

    // The request of a destroyed object is dropped; one that throws does not stop the others.
    EXPECT_EQ(FrameTick::tick(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(FrameTick::tick(), 1);
    EXPECT_EQ(ran.back(), "next frame");
    EXPECT_FALSE(FrameTick::hasPendingForTests());
}

// What is asked to run before the repaint runs in the tick once all of its requests ran, even
// one asked for by another such step; outside a tick, on the next turn of the event loop.
TEST_F(FrameTickTest, AStepBeforeThePaintRunsAfterTheTicksRequestsAndOutsideOneOnTheNextTurn) {
    QObject context;
    auto gone = std::make_unique<QObject>();
    onWorker([&] {
        FrameTick::request(&context, [&] {
            ran.push_back("first");
            FrameTick::beforePaint(&context, [&] {
                ran.push_back("before paint");
                FrameTick::beforePaint(&context, [&] { ran.push_back("asked by it"); });
            });
            FrameTick::beforePaint(gone.get(), [&] { ran.push_back("gone"); });
        });
        FrameTick::request(&context, [&] { ran.push_back("second"); });
    });
    drain();
    gone.reset();
    FrameTick::tick();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "before paint", "asked by it"}));

    ran.clear();
    FrameTick::beforePaint(&context, [&] { ran.push_back("outside"); });
    EXPECT_TRUE(ran.empty());
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"outside"}));
}

// A window's repaint, as the tick sends it: recorded where it falls.
class Repaints : public QObject {
public:
    explicit Repaints(std::vector<std::string>& ran) : ran_(ran) {}
    bool event(QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest)
            return QObject::event(event);
        ran_.push_back("repaint");
        return true;
    }

private:
    std::vector<std::string>& ran_;
};

// What goes between frames waits, while a tick is due, for that tick's repaint and runs right
// after it, so its own repaint never holds a tick back; with no tick due, on the next turn.
TEST_F(FrameTickTest, AStepBetweenFramesRunsAfterTheDueTicksRepaint) {
    QObject context;
    Repaints window(ran);
    auto gone = std::make_unique<QObject>();
    onWorker([&] {
        FrameTick::request(&context, [&] {
            ran.push_back("request");
            QCoreApplication::postEvent(&window, new QEvent(QEvent::UpdateRequest));
            FrameTick::beforePaint(&context, [&] { ran.push_back("before paint"); });
        });
    });
    drain();
    FrameTick::betweenFrames(&context, [&] { ran.push_back("between frames"); });
    FrameTick::betweenFrames(gone.get(), [&] { ran.push_back("gone"); });
    gone.reset();
    drain();
    EXPECT_TRUE(ran.empty());
    FrameTick::tick();
    EXPECT_EQ(ran, (std::vector<std::string>{"request", "before paint", "repaint", "between frames"}));

    // Asked for during a tick: after that tick's repaint.
    ran.clear();
    FrameTick::request(&context, [&] {
        FrameTick::betweenFrames(&context, [&] { ran.push_back("between frames"); });
        QCoreApplication::postEvent(&window, new QEvent(QEvent::UpdateRequest));
    });
    FrameTick::tick();
    EXPECT_EQ(ran, (std::vector<std::string>{"repaint", "between frames"}));

    ran.clear();
    FrameTick::betweenFrames(&context, [&] { ran.push_back("idle clock"); });
    EXPECT_TRUE(ran.empty());
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"idle clock"}));
}

// Running by itself: without an interval a request runs on the next turn of the event loop; with
// one, a request right after a tick waits for the frame's end.
TEST_F(FrameTickTest, TheClockTicksByItselfOncePerFrame) {
    // The clock stands still: the paced request's frame cannot end while the test runs.
    const std::chrono::nanoseconds now = std::chrono::hours(100);
    FrameTick::setNowForTests([&] { return now; });
    FrameTick::setManualForTests(false);
    QObject context;
    onWorker([&] { FrameTick::request(&context, [&] { ran.push_back("unpaced"); }); });
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"unpaced"}));

    FrameTick::setInterval(std::chrono::seconds(10));
    onWorker([&] { FrameTick::request(&context, [&] { ran.push_back("paced"); }); });
    drain();
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_TRUE(FrameTick::hasPendingForTests());
    FrameTick::tick();
    EXPECT_EQ(ran.back(), "paced");
}

// The frame's end comes by itself: a request right after a tick runs once its timer fires, and
// the clock goes on for the next ones.
TEST_F(FrameTickTest, APacedRequestRunsWhenItsFrameEnds) {
    FrameTick::setManualForTests(false);
    FrameTick::setInterval(std::chrono::milliseconds(2));
    QObject context;
    const std::vector<std::string> names{"first", "second", "third"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        onWorker([&] { FrameTick::request(&context, [&, i] { ran.push_back(names[i]); }); });
        const QDeadlineTimer patience(std::chrono::seconds(10));
        while (ran.size() <= i && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(ran, names);
    EXPECT_FALSE(FrameTick::hasPendingForTests());
}

// A paint that began after its frame was over showed in the next one: the clock gives up that
// place instead of painting into it again. The clock reads a time the test sets.
TEST_F(FrameTickTest, ATickPaintedPastItsFrameGivesUpTheNextPlace) {
    const auto frame = std::chrono::milliseconds(20);
    FrameTick::setInterval(frame);
    std::chrono::nanoseconds now = std::chrono::hours(100);
    FrameTick::setNowForTests([&] { return now; });
    struct Case {
        std::chrono::milliseconds paintedAfter;  // from the tick's start
        int framesToNext;
    };
    const std::vector<Case> cases{{std::chrono::milliseconds(5), 1},
                                  {std::chrono::milliseconds(19), 1},
                                  {std::chrono::milliseconds(20), 2},
                                  {std::chrono::milliseconds(30), 2},
                                  {std::chrono::milliseconds(45), 3}};
    QObject context;
    for (const auto& c : cases) {
        // After a quiet spell the tick is due when it starts.
        now += std::chrono::seconds(1);
        const auto start = now;
        FrameTick::request(&context, [&] {
            now += c.paintedAfter;
            FrameTick::painted();
        });
        ASSERT_EQ(FrameTick::tick(), 1);
        EXPECT_EQ(FrameTick::nextPlace() - start, c.framesToNext * std::chrono::nanoseconds(frame))
            << "painted " << c.paintedAfter.count() << " ms in";
    }
    // A tick that is not painted keeps the grid whatever its requests cost.
    now += std::chrono::seconds(1);
    const auto start = now;
    FrameTick::request(&context, [&] { now += frame * 3; });
    FrameTick::tick();
    EXPECT_EQ(FrameTick::nextPlace() - start, std::chrono::nanoseconds(frame));
    FrameTick::setNowForTests(nullptr);
}

// A model nothing shows asks for the hidden models' tick: its request waits until that many
// frames have passed since it was made, unless it is promoted (a view took the model: the next
// tick) or hurried (read now). Requests made at different frames run at different frames. The
// clock reads a time the test sets.
TEST_F(FrameTickTest, AHiddenModelsRequestRunsEveryFewFramesUnlessPromotedOrHurried) {
    const auto frame = std::chrono::milliseconds(20);
    FrameTick::setInterval(frame);
    std::chrono::nanoseconds now = std::chrono::hours(1000);
    FrameTick::setNowForTests([&] { return now; });
    QObject shown;
    QObject hidden;
    int hiddenRuns = 0;
    const auto askHidden = [&] { FrameTick::requestUnseen(&hidden, [&] { ++hiddenRuns; }); };
    askHidden();
    ASSERT_EQ(FrameTick::tick(), 1) << "tick() runs them due or not";

    std::vector<int> ranAt;
    bool waiting = false;
    for (int k = 1; k <= 3 * FrameTick::kUnseenFrames; ++k) {
        now += frame;
        FrameTick::request(&shown, [] {});
        if (!waiting)
            askHidden();
        waiting = true;
        const int before = hiddenRuns;
        FrameTick::tickAsFrameForTests();
        if (hiddenRuns > before) {
            ranAt.push_back(k);
            waiting = false;
        }
    }
    const int n = FrameTick::kUnseenFrames;
    EXPECT_EQ(ranAt, (std::vector<int>{n, 2 * n, 3 * n}));

    // Promoted: the next tick, though the lane is not due.
    now += frame;
    askHidden();
    FrameTick::promote(&hidden);
    FrameTick::tickAsFrameForTests();
    EXPECT_EQ(hiddenRuns, 5);
    // Hurried: at once, and nothing is left for the tick.
    askHidden();
    FrameTick::hurry(&shown);
    EXPECT_EQ(hiddenRuns, 5) << "another model's hurry";
    FrameTick::hurry(&hidden);
    EXPECT_EQ(hiddenRuns, 6);
    EXPECT_FALSE(FrameTick::hasPendingForTests());

    QObject other;
    int firstAt = 0;
    int secondAt = 0;
    int k = 0;
    FrameTick::requestUnseen(&hidden, [&] { firstAt = k; });
    for (k = 1; k <= 2 * n && secondAt == 0; ++k) {
        now += frame;
        if (k == 2)
            FrameTick::requestUnseen(&other, [&] { secondAt = k; });
        FrameTick::tickAsFrameForTests();
    }
    EXPECT_EQ(firstAt, n);
    EXPECT_EQ(secondAt, n + 1);
}

// Running by itself, a clock with only hidden models waiting still ticks for them.
TEST_F(FrameTickTest, AHiddenModelsRequestAloneBringsItsTick) {
    FrameTick::setManualForTests(false);
    FrameTick::setInterval(std::chrono::milliseconds(2));
    QObject hidden;
    for (int round = 0; round < 3; ++round) {
        onWorker([&] { FrameTick::requestUnseen(&hidden, [&] { ran.push_back("hidden"); }); });
        const QDeadlineTimer patience(std::chrono::seconds(10));
        while (ran.size() <= static_cast<std::size_t>(round) && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_FALSE(FrameTick::hasPendingForTests());
}

// While only hidden models wait, the clock is armed for their tick; a request then, or a
// promoted one, brings the tick back to the next frame, and one hurried away leaves the clock
// free for the next request. The clock stands still at a time the test sets.
TEST_F(FrameTickTest, ARequestWhileOnlyHiddenModelsWaitTicksAtTheNextFrame) {
    const auto frame = std::chrono::milliseconds(20);
    FrameTick::setInterval(frame);
    const std::chrono::nanoseconds start = std::chrono::hours(3000);
    FrameTick::setNowForTests([&] { return start; });
    QObject shown;
    QObject hidden;
    FrameTick::requestUnseen(&hidden, [] {});
    ASSERT_EQ(FrameTick::tick(), 1);  // the next hidden request counts its frames from here
    FrameTick::setManualForTests(false);

    FrameTick::requestUnseen(&hidden, [] {});
    drain();
    EXPECT_EQ(FrameTick::armedPlaceForTests(), start + FrameTick::kUnseenFrames * frame);
    FrameTick::request(&shown, [] {});
    drain();
    EXPECT_EQ(FrameTick::armedPlaceForTests(), start + frame);
    ASSERT_EQ(FrameTick::tick(), 2);

    FrameTick::requestUnseen(&hidden, [] {});
    drain();
    ASSERT_TRUE(FrameTick::armedPlaceForTests().has_value());
    EXPECT_GT(*FrameTick::armedPlaceForTests(), start + frame);
    FrameTick::promote(&hidden);
    drain();
    EXPECT_EQ(FrameTick::armedPlaceForTests(), start + frame);
    ASSERT_EQ(FrameTick::tick(), 1);

    // Hurried before its arming ran: the clock is not left armed with nothing to run.
    FrameTick::requestUnseen(&hidden, [] {});
    FrameTick::hurry(&hidden);
    drain();
    EXPECT_FALSE(FrameTick::armedPlaceForTests().has_value());
    FrameTick::request(&shown, [] {});
    drain();
    EXPECT_EQ(FrameTick::armedPlaceForTests(), start + frame);
}

}  // namespace
