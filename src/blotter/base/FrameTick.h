#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

class QSocketNotifier;

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The display-frame clock of the UI thread. Live models do not hand each change to the UI
// thread on its own: they keep what is pending and ask for the next tick, and at the tick every
// model applies its pending changes together, so a burst costs one apply and one repaint per
// view and frame instead of one per change.
//
// The clock runs only while something waits for it. A request after a quiet spell is served on
// the next turn of the event loop; later ones wait for the end of the frame that started with
// the last tick. With no interval set (the default) every tick is the next turn of the loop.
// Tests may drive the clock by hand: with manual ticking on, nothing runs until tick().
class FrameTick : public QObject {
    Q_OBJECT
public:
    // The process's clock, on the UI thread.
    static FrameTick& instance();

    // Any thread. The length of a display frame; zero: no pacing.
    static void setInterval(std::chrono::microseconds interval);
    static std::chrono::microseconds interval();

    // Any thread. Runs fn on the UI thread at the next tick, unless `context` is destroyed by
    // then. Requests run in the order they were made; what fn throws is logged. Callers keep
    // one request pending at a time and gather their changes meanwhile.
    static void request(QObject* context, std::function<void()> fn);

    // Any thread. As request, for a model that no view shows or follows: fn runs at the first
    // tick kUnseenFrames display frames or more after the tick before the request (at every tick
    // with no interval set), so hundreds of hidden models cost one apply each per such span
    // instead of one per frame, spread over the frames as their requests came. tick() runs them
    // too.
    static void requestUnseen(QObject* context, std::function<void()> fn);
    static constexpr int kUnseenFrames = 6;
    // Any thread. The unseen requests of `context` run at the next tick: something began to
    // show the model.
    static void promote(QObject* context);
    // UI thread. Runs the unseen requests of `context` now: something reads the model at once.
    static void hurry(QObject* context);
    // Any thread. request() while seen() holds, otherwise hiding() and then requestUnseen();
    // promoted when seen() holds once the hidden request is made (a view that took the model
    // meanwhile found no request to promote).
    template <typename Seen, typename Hiding>
    static void requestBySight(QObject* context, std::function<void()> fn, const Seen& seen, const Hiding& hiding) {
        if (seen()) {
            request(context, std::move(fn));
            return;
        }
        hiding();
        requestUnseen(context, std::move(fn));
        if (seen())
            promote(context);
    }

    // UI thread. During a tick: runs fn in this tick, once its requests have run and before its
    // repaint (what the requests' changes call for as a whole, such as a title counting the rows
    // they added, is then painted in the tick's repaint). Otherwise: on the next turn of the
    // event loop. Unless `context` is destroyed by then; callers keep one pending at a time.
    static void beforePaint(QObject* context, std::function<void()> fn);

    // UI thread. Runs fn where the repaint it calls for delays no tick: right after the next
    // tick's repaint while ticks are due (a frame's idle time follows it), otherwise on the next
    // turn of the event loop. For changes on a clock of their own, such as a list's coalesced
    // updates: a repaint started just before a tick would hold that tick's views back. Unless
    // `context` is destroyed by then; callers keep one pending at a time.
    static void betweenFrames(QObject* context, std::function<void()> fn);

    // UI thread. Runs every pending request now (the unseen ones too, due or not), as a tick
    // does, and has the windows repaint at once; requests made while they run wait for the next
    // tick. How many ran.
    static int tick();
    // Tests, UI thread: runs a tick as the clock runs one by itself (the unseen requests only
    // when due).
    static int tickAsFrameForTests();

    // UI thread. Whether the pending requests of a tick are running now: a change made then is
    // painted by the tick's own repaint.
    static bool ticking();

    // UI thread. The place on the frame grid of the tick under way, or of the last one (time
    // since the steady clock's epoch): a display in step with the clock refreshes there.
    static std::chrono::nanoseconds place();

    // UI thread. A live view starts painting. Ticks keep their places on the frame grid, as a
    // display's refresh does; a tick whose paints ran past its frame gives up the next place,
    // so that no view paints twice in one frame.
    static void painted();

    // UI thread. Where the next tick falls on the frame grid: a request made now waits until
    // then (with no interval set, or after a quiet spell, it runs at once).
    static std::chrono::nanoseconds nextPlace();

    // Tests: while on, the clock never ticks by itself (only tick() runs the requests).
    static void setManualForTests(bool manual);
    // Tests, UI thread: the time the clock reads instead of the steady clock (null: the steady
    // clock again). Meant with manual ticking: the system timer still waits in real time.
    static void setNowForTests(std::function<std::chrono::nanoseconds()> now);
    // Tests: whether a request waits for the next tick.
    static bool hasPendingForTests();
    // Tests: the place on the clock the armed tick waits for; none while no tick waits.
    static std::optional<std::chrono::nanoseconds> armedPlaceForTests();

private:
    FrameTick();
    ~FrameTick() override;
    void arm();
    // Starts the tick at the steady clock's `dueNs`, to the microsecond where the system can.
    void startTimer(std::int64_t dueNs, std::int64_t waitNs);
    void stopTimer();
    // `all`: the unseen requests too, due or not.
    int runPending(bool all);
    // Whether a tick at `nowNs` runs an unseen request made after the tick at `placeNs`.
    static bool unseenDue(std::int64_t placeNs, std::int64_t nowNs, std::int64_t frameNs);

    struct Request {
        QPointer<QObject> context;
        std::function<void()> fn;
        std::int64_t place = 0;  // unseen: the last tick's place when it was made
    };
    // Under mutex_: arms a tick unless one is armed (for the next frame when `next`, though one
    // is armed for the hidden models alone); whether postArm() is to follow.
    bool armLocked(bool next);
    void postArm();
    // Under mutex_: takes the unseen requests of `context` out of their lane.
    std::vector<Request> takeUnseenLocked(const QObject* context);

    std::mutex mutex_;  // pending_, unseen_, armed_, armedForUnseen_, armedDueNs_, lastTickNs_
    std::vector<Request> pending_;
    std::vector<Request> unseen_;  // in the order made, so by place
    bool armed_ = false;           // a tick is scheduled for pending_
    bool armedForUnseen_ = false;  // ... at the time unseen_ is due, none being pending
    std::int64_t armedDueNs_ = 0;  // where the armed timer falls
    std::int64_t lastTickNs_ = 0;  // the last tick's place on the grid
    QTimer timer_;                 // whole milliseconds: where no finer timer is to be had
    int timerFd_ = -1;
    QSocketNotifier* precise_ = nullptr;
    // UI thread: while the pending requests and their repaint run, and when the tick's last
    // paint began.
    bool ticking_ = false;
    std::int64_t lastPaintNs_ = 0;
    std::vector<Request> beforePaint_;  // UI thread: to run before the tick's repaint
    std::vector<Request> afterPaint_;   // UI thread: to run after the next tick's repaint
};
