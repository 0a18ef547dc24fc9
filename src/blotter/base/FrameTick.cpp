#include "blotter/base/FrameTick.h"

#include "blotter/base/UiThread.h"
#include "module/protocolbuff/utils/LogAndContinue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QSocketNotifier>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <iterator>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.FrameTick");
    return logger;
}

std::atomic<std::int64_t>& intervalMicros() {
    static std::atomic<std::int64_t> micros{0};
    return micros;
}

std::atomic<bool>& manual() {
    static std::atomic<bool> on{false};
    return on;
}

// UI thread, as every reading of the clock.
std::function<std::chrono::nanoseconds()>& testNow() {
    static std::function<std::chrono::nanoseconds()> now;
    return now;
}

std::int64_t steadyNs() {
    if (const auto& now = testNow())
        return now().count();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FrameTick& FrameTick::instance() {
    static FrameTick* clock = [] {
        auto* made = new FrameTick;
        UiThread::adopt(made);
        return made;
    }();
    return *clock;
}

// The timer is a child so that it moves to the UI thread with the clock.
FrameTick::FrameTick() : timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { runPending(false); });
}

FrameTick::~FrameTick() {
#ifdef __linux__
    if (timerFd_ >= 0)
        ::close(timerFd_);
#endif
}

// A millisecond timer rounds every wait up: ticks would come up to a millisecond late, and a
// view's paint would drift that much within its frame from one frame to the next.
void FrameTick::startTimer(std::int64_t dueNs, std::int64_t waitNs) {
#ifdef __linux__
    // steady_clock is CLOCK_MONOTONIC here. Made on first use, on the UI thread, where the
    // notifier must live.
    if (timerFd_ == -1) {
        timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (timerFd_ < 0) {
            timerFd_ = -2;
            log()->warn("no precise timer ({}): display frames keep whole milliseconds", errno);
        } else {
            precise_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
            connect(precise_, &QSocketNotifier::activated, this, [this] {
                std::uint64_t expirations = 0;
                // Nothing to read: the tick already ran (tick(), or a request after a pause).
                if (::read(timerFd_, &expirations, sizeof expirations) == sizeof expirations)
                    runPending(false);
            });
        }
    }
    if (timerFd_ >= 0) {
        itimerspec due{};
        due.it_value.tv_sec = static_cast<time_t>(dueNs / 1'000'000'000);
        due.it_value.tv_nsec = static_cast<long>(dueNs % 1'000'000'000);
        if (::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &due, nullptr) == 0)
            return;
    }
#else
    (void)dueNs;
#endif
    // Rounded up: two ticks never fall inside one frame.
    timer_.start(static_cast<int>((waitNs + 999'999) / 1'000'000));
}

void FrameTick::stopTimer() {
    timer_.stop();
#ifdef __linux__
    if (timerFd_ >= 0) {
        const itimerspec off{};
        ::timerfd_settime(timerFd_, 0, &off, nullptr);
        std::uint64_t expirations = 0;
        (void)!::read(timerFd_, &expirations, sizeof expirations);
    }
#endif
}

void FrameTick::setInterval(std::chrono::microseconds interval) { intervalMicros() = interval.count(); }

std::chrono::microseconds FrameTick::interval() { return std::chrono::microseconds(intervalMicros().load()); }

void FrameTick::setManualForTests(bool on) { manual() = on; }

void FrameTick::setNowForTests(std::function<std::chrono::nanoseconds()> now) { testNow() = std::move(now); }

std::chrono::nanoseconds FrameTick::nextPlace() {
    FrameTick& self = instance();
    std::lock_guard lock(self.mutex_);
    return std::chrono::nanoseconds(self.lastTickNs_ + intervalMicros().load() * 1000);
}

std::optional<std::chrono::nanoseconds> FrameTick::armedPlaceForTests() {
    FrameTick& self = instance();
    std::lock_guard lock(self.mutex_);
    if (!self.armed_)
        return std::nullopt;
    return std::chrono::nanoseconds(self.armedDueNs_);
}

bool FrameTick::hasPendingForTests() {
    FrameTick& self = instance();
    std::lock_guard lock(self.mutex_);
    return !self.pending_.empty() || !self.unseen_.empty();
}

void FrameTick::beforePaint(QObject* context, std::function<void()> fn) {
    FrameTick& self = instance();
    if (self.ticking_) {
        self.beforePaint_.push_back({QPointer<QObject>(context), std::move(fn)});
        return;
    }
    QMetaObject::invokeMethod(
        context, [fn = std::move(fn)] { logAndContinue(log(), "frame tick", fn); }, Qt::QueuedConnection);
}

void FrameTick::betweenFrames(QObject* context, std::function<void()> fn) {
    FrameTick& self = instance();
    bool due = self.ticking_;
    if (!due) {
        std::lock_guard lock(self.mutex_);
        due = !self.pending_.empty();
    }
    if (due) {
        self.afterPaint_.push_back({QPointer<QObject>(context), std::move(fn)});
        return;
    }
    QMetaObject::invokeMethod(
        context, [fn = std::move(fn)] { logAndContinue(log(), "frame tick", fn); }, Qt::QueuedConnection);
}

bool FrameTick::armLocked(bool next) {
    if (manual().load())
        return false;
    // A tick armed for the hidden models alone comes too late for a request of the next frame.
    if (armed_ && !(next && armedForUnseen_))
        return false;
    armed_ = true;
    armedForUnseen_ = false;
    return true;
}

void FrameTick::postArm() {
    // One hand-off per frame, however many models ask.
    UiThread::post(this, [this] { arm(); });
}

std::vector<FrameTick::Request> FrameTick::takeUnseenLocked(const QObject* context) {
    // Rare (a view binding a model, a reader of a hidden one): the search over every hidden
    // model is cheap then. The others keep their order, which is their places'.
    const auto moved = std::stable_partition(unseen_.begin(), unseen_.end(),
                                             [context](const Request& r) { return r.context != context; });
    std::vector<Request> taken(std::make_move_iterator(moved), std::make_move_iterator(unseen_.end()));
    unseen_.erase(moved, unseen_.end());
    return taken;
}

void FrameTick::request(QObject* context, std::function<void()> fn) {
    FrameTick& self = instance();
    bool arm = false;
    {
        std::lock_guard lock(self.mutex_);
        self.pending_.push_back({QPointer<QObject>(context), std::move(fn)});
        arm = self.armLocked(true);
    }
    if (arm)
        self.postArm();
}

void FrameTick::requestUnseen(QObject* context, std::function<void()> fn) {
    FrameTick& self = instance();
    bool arm = false;
    {
        std::lock_guard lock(self.mutex_);
        self.unseen_.push_back({QPointer<QObject>(context), std::move(fn), self.lastTickNs_});
        arm = self.armLocked(false);
    }
    if (arm)
        self.postArm();
}

void FrameTick::promote(QObject* context) {
    FrameTick& self = instance();
    bool arm = false;
    {
        std::lock_guard lock(self.mutex_);
        std::vector<Request> taken = self.takeUnseenLocked(context);
        if (taken.empty())
            return;
        std::move(taken.begin(), taken.end(), std::back_inserter(self.pending_));
        arm = self.armLocked(true);
    }
    if (arm)
        self.postArm();
}

void FrameTick::hurry(QObject* context) {
    FrameTick& self = instance();
    std::vector<Request> taken;
    {
        std::lock_guard lock(self.mutex_);
        taken = self.takeUnseenLocked(context);
    }
    for (Request& r : taken)
        if (r.context)
            logAndContinue(log(), "frame tick", r.fn);
}

bool FrameTick::unseenDue(std::int64_t placeNs, std::int64_t nowNs, std::int64_t frameNs) {
    // Half a frame early still counts: ticks keep their places on the grid, give or take. A
    // place ahead of now is another clock's (tests').
    return frameNs <= 0 || nowNs < placeNs || nowNs - placeNs >= kUnseenFrames * frameNs - frameNs / 2;
}

void FrameTick::arm() {
    if (manual().load())
        return;
    std::int64_t dueNs = 0;
    std::int64_t waitNs = 0;
    {
        std::lock_guard lock(mutex_);
        const std::int64_t frameNs = intervalMicros().load() * 1000;
        dueNs = lastTickNs_ + frameNs;
        if (pending_.empty()) {
            // Run already, or hurried: the next request arms again.
            if (unseen_.empty()) {
                armed_ = false;
                return;
            }
            // Only hidden models wait: no tick before theirs is due.
            const std::int64_t oldest = unseen_.front().place;
            if (!unseenDue(oldest, steadyNs(), frameNs)) {
                dueNs = std::max(dueNs, oldest + kUnseenFrames * frameNs);
                armedForUnseen_ = true;
            }
        }
        waitNs = dueNs - steadyNs();
        armedDueNs_ = dueNs;
    }
    if (intervalMicros().load() <= 0 || waitNs <= 0) {
        runPending(false);
        return;
    }
    startTimer(dueNs, waitNs);
}

int FrameTick::tick() { return instance().runPending(true); }

int FrameTick::tickAsFrameForTests() { return instance().runPending(false); }

bool FrameTick::ticking() { return instance().ticking_; }

std::chrono::nanoseconds FrameTick::place() {
    FrameTick& self = instance();
    std::lock_guard lock(self.mutex_);
    return std::chrono::nanoseconds(self.lastTickNs_);
}

void FrameTick::painted() {
    FrameTick& self = instance();
    if (self.ticking_)
        self.lastPaintNs_ = steadyNs();
}

int FrameTick::runPending(bool all) {
    std::vector<Request> taken;
    const std::int64_t started = steadyNs();
    const std::int64_t frameNs = intervalMicros().load() * 1000;
    std::int64_t due = started;
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
        armed_ = false;
        armedForUnseen_ = false;
        // While ticks follow one another, each keeps its place on the frame grid: the timer's
        // whole milliseconds and the loop's delays would otherwise add up to a slower clock,
        // and a clock that moves its places sweeps the paints across the display's frames.
        if (frameNs > 0 && lastTickNs_ > 0 && started - (lastTickNs_ + frameNs) < frameNs)
            due = std::min(started, lastTickNs_ + frameNs);
        lastTickNs_ = due;
        // The unseen requests that waited their span: the oldest, in front.
        auto waited = unseen_.begin();
        while (waited != unseen_.end() && (all || unseenDue(waited->place, due, frameNs)))
            ++waited;
        std::move(unseen_.begin(), waited, std::back_inserter(taken));
        unseen_.erase(unseen_.begin(), waited);
    }
    stopTimer();
    ticking_ = true;
    lastPaintNs_ = 0;
    int ran = 0;
    for (Request& r : taken) {
        if (!r.context)
            continue;
        ++ran;
        logAndContinue(log(), "frame tick", r.fn);
    }
    while (!beforePaint_.empty()) {
        std::vector<Request> last;
        last.swap(beforePaint_);
        for (Request& r : last)
            if (r.context)
                logAndContinue(log(), "frame tick", r.fn);
    }
    // The windows repaint now, in the tick's own event: a repaint left queued behind other
    // events may run late enough to fall beside the next frame's.
    if (ran > 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    ticking_ = false;
    // Asked for by a paint: the next turn, as outside a tick.
    for (Request& r : std::exchange(beforePaint_, {}))
        if (r.context)
            beforePaint(r.context, std::move(r.fn));
    // Their repaints follow on the next turn of the loop, in the frame's idle time.
    for (Request& r : std::exchange(afterPaint_, {}))
        if (r.context)
            logAndContinue(log(), "frame tick", r.fn);
    // A paint that began past the tick's frame showed in the next one: the next tick takes the
    // first place after it, as a display drops a frame, instead of painting into it again.
    bool arm = false;
    {
        std::lock_guard lock(mutex_);
        if (frameNs > 0 && lastPaintNs_ >= due + frameNs)
            lastTickNs_ = due + (lastPaintNs_ - due) / frameNs * frameNs;
        // Hidden models still waiting, with no request to bring the next tick: theirs is armed.
        if (!unseen_.empty())
            arm = armLocked(false);
    }
    if (arm)
        postArm();
    return ran;
}
