#pragma once

// What the view benchmarks share: waiting for a condition and running code on the UI thread from
// the benchmark's thread, a record of one view's paints (how many fall in one display frame), and
// percentiles.
//
// The display frames are those of a 60 Hz display refreshing in step with the terminal's
// display-frame clock (no vertical sync reaches a widget here, so the clock's grid is where the
// terminal's frames are). Within any 16.7 ms counts them for a display of any phase.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtGui/QPaintEvent>

#include "blotter/base/FrameTick.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
// One frame of a 60 Hz display.
inline constexpr auto kFrame = std::chrono::microseconds(16'667);

// The display frame that `t` falls in, counted from a refresh at `origin`.
inline long displayFrame(Clock::time_point t, Clock::time_point origin) {
    const auto since = t - origin;
    const long frame = static_cast<long>(since / kFrame);
    return since < Clock::duration::zero() && since % kFrame != Clock::duration::zero() ? frame - 1 : frame;
}

// Polls pred from the benchmark's thread until it holds or the timeout passes; whether it held.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs f on the UI thread and waits for it.
template <typename F>
void onUi(F f) {
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

// The paints of one widget (install it on a view's viewport): from restart() on, their times
// and, at each one, the check the benchmark gives it. UI thread.
class PaintWatch : public QObject {
public:
    using OnPaint = std::function<void(const QPaintEvent&, Clock::time_point)>;
    explicit PaintWatch(OnPaint onPaint = {}) : onPaint_(std::move(onPaint)) {}

    std::vector<Clock::time_point> paints;  // when each paint began
    std::vector<double> paintMs;            // how long each paint took
    Clock::time_point origin;               // a refresh of the display: the clock's place at the first paint
    bool recording = false;

    void restart() {
        paints.clear();
        paintMs.clear();
        recording = true;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!recording || event->type() != QEvent::Paint || painting_)
            return QObject::eventFilter(watched, event);
        // The paint runs inside the filter: what it draws counts as shown once it is drawn.
        const auto start = Clock::now();
        if (paints.empty())
            origin = Clock::time_point(FrameTick::place());
        painting_ = true;
        QCoreApplication::sendEvent(watched, event);
        painting_ = false;
        const auto end = Clock::now();
        paints.push_back(start);
        paintMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        if (onPaint_)
            onPaint_(*static_cast<QPaintEvent*>(event), end);
        return true;
    }

    int mostInADisplayFrame() const {
        std::map<long, int> perFrame;
        int most = 0;
        for (const auto& p : paints)
            most = std::max(most, ++perFrame[displayFrame(p, origin)]);
        return most;
    }
    // Within any 16.7 ms: a paint a little late after one tick and the next one on time count twice.
    int mostInAFrame() const {
        int most = 0;
        for (std::size_t i = 0, j = 0; i < paints.size(); ++i) {
            j = std::max(j, i);
            while (j < paints.size() && paints[j] - paints[i] < kFrame)
                ++j;
            most = std::max(most, static_cast<int>(j - i));
        }
        return most;
    }

private:
    OnPaint onPaint_;
    bool painting_ = false;
};

// The q-quantile (0..1) of the values; sorts them. Zero when there are none.
inline double quantile(std::vector<double>& values, double q) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

}  // namespace bench
