#include "blotter/model/FrameTick.h"

#include "blotter/model/UiThread.h"
#include "module/protocolbuff/utils/LogAndContinue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include <algorithm>
#include <atomic>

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

std::int64_t steadyNs() {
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
    connect(&timer_, &QTimer::timeout, this, [this] { runPending(); });
}

void FrameTick::setInterval(std::chrono::microseconds interval) { intervalMicros() = interval.count(); }

std::chrono::microseconds FrameTick::interval() { return std::chrono::microseconds(intervalMicros().load()); }

void FrameTick::setManualForTests(bool on) { manual() = on; }

bool FrameTick::hasPendingForTests() {
    FrameTick& self = instance();
    std::lock_guard lock(self.mutex_);
    return !self.pending_.empty();
}

void FrameTick::request(QObject* context, std::function<void()> fn) {
    FrameTick& self = instance();
    bool arm = false;
    {
        std::lock_guard lock(self.mutex_);
        self.pending_.push_back({QPointer<QObject>(context), std::move(fn)});
        if (!self.armed_ && !manual().load()) {
            self.armed_ = true;
            arm = true;
        }
    }
    // One hand-off per frame, however many models ask.
    if (arm)
        UiThread::post(&self, [&self] { self.arm(); });
}

void FrameTick::arm() {
    if (manual().load())
        return;
    std::int64_t waitNs = 0;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
            return;
        waitNs = lastTickNs_ + intervalMicros().load() * 1000 - steadyNs();
    }
    if (intervalMicros().load() <= 0 || waitNs <= 0) {
        runPending();
        return;
    }
    // Rounded up: two ticks never fall inside one frame.
    timer_.start(static_cast<int>((waitNs + 999'999) / 1'000'000));
}

int FrameTick::tick() { return instance().runPending(); }

bool FrameTick::ticking() { return instance().ticking_; }

void FrameTick::painted(const void* view) {
    FrameTick& self = instance();
    if (!self.ticking_)
        return;
    const std::int64_t offset = steadyNs() - self.tickStartNs_;
    // A view not seen before counts as late by all of its offset: its first paints are slow.
    auto [at, added] = self.usualOffsets_.try_emplace(view, 0);
    self.lateNs_ = std::max(self.lateNs_, offset - at->second);
    // The earliest place seen lately, drifting back up slowly should the views become slower.
    at->second = added ? offset : std::min(offset, at->second + kOffsetDriftNs);
}

void FrameTick::forget(const void* view) { instance().usualOffsets_.erase(view); }

int FrameTick::runPending() {
    std::vector<Request> taken;
    const std::int64_t started = steadyNs();
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
        armed_ = false;
        lastTickNs_ = started;
    }
    timer_.stop();
    ticking_ = true;
    tickStartNs_ = started;
    lateNs_ = 0;
    int ran = 0;
    for (Request& r : taken) {
        if (!r.context)
            continue;
        ++ran;
        logAndContinue(log(), "frame tick", r.fn);
    }
    // The windows repaint now, in the tick's own event: a repaint left queued behind other
    // events may run late enough to fall beside the next frame's.
    if (ran > 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    ticking_ = false;
    // A view paints at the same place into every tick: one that painted later than its place
    // ran late, and the next tick waits by as much, so its next paint is still a frame away.
    {
        std::lock_guard lock(mutex_);
        lastTickNs_ = started + lateNs_;
    }
    return ran;
}
