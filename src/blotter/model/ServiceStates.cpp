/*
 * Keeps the newest announcement of each component under one mutex and turns changes into signals
 * on the UI thread. Connection events pass through beginLocked(), which discards what is older
 * than the connection; single announcements are weighed against since_ and the component's own
 * number. A change then goes through changed(), which posts at most one waiting drain(), and
 * drain() reads the newest state and emits. Connects to be answered take a parallel path from
 * keepAnswer() to takeAnswers(), which consults the same states.
 */
#include "blotter/model/ServiceStates.h"

#include "blotter/base/UiThread.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include "notification.pb.h"

#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.ServiceStates");
    return logger;
}

}  // namespace

int ServiceStates::keyOf(int component) { return messages::Component_IsValid(component) ? component : kUnrecognized; }

std::string ServiceStates::nameOf(int key) {
    if (key == kUnrecognized || !messages::Component_IsValid(key))
        return "UNRECOGNIZED";
    return messages::Component_Name(static_cast<messages::Component>(key));
}

bool ServiceStates::carriesOrders(int key) { return key != messages::ALGO_MONITOR_PRICE; }

ServiceStates::ServiceStates(QObject* parent) : QObject(parent) {}

bool ServiceStates::beginLocked(std::uint64_t seq) {
    // With since_ at 20, an opening numbered 15 is refused; number 0 is always accepted, empties
    // both tables and leaves since_ as it is.
    if (seq != 0 && seq < since_)
        return false;
    if (seq != 0)
        since_ = seq;
    // What this connection read after its opening or drop may have been handled first: it stays.
    std::erase_if(states_, [&](const auto& s) { return seq == 0 || s.second.seq < seq; });
    std::erase_if(answers_, [&](const auto& a) { return seq == 0 || a.second.seq < seq; });
    return true;
}

void ServiceStates::applyConnectionOpened(int component, std::uint64_t seq) {
    std::unique_lock lock(mutex_);
    if (!beginLocked(seq))
        return;
    auto& opened = states_[keyOf(component)];
    // A newer entry survives: if this component's Disconnect 12 was handled before opening 10, it
    // stays down.
    if (opened.seq == 0 || opened.seq < seq)
        opened = Announced{true, seq};
    changed(lock);
}

void ServiceStates::applyLinkDropped(std::uint64_t seq) {
    std::unique_lock lock(mutex_);
    if (!beginLocked(seq))
        return;
    changed(lock);
}

bool ServiceStates::applyState(int component, bool up, std::uint64_t seq) {
    std::unique_lock lock(mutex_);
    if (seq != 0 && seq < since_)
        return false;
    auto& state = states_[keyOf(component)];
    if (seq != 0 && state.seq > seq)
        return false;
    // A first announcement counts as a change even when it is a Disconnect, since a fresh entry
    // already reads as down.
    const bool changed = state.up != up || state.seq == 0;
    // "Now" borrows the highest number known, so later numbered news can still replace it: with
    // since_ 10 and the entry at 14, it is stored as 14.
    state = Announced{up, seq == 0 ? std::max(state.seq, since_) : seq};
    if (changed)
        this->changed(lock);
    return changed;
}

bool ServiceStates::keepAnswer(const messages::Connect& connect, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    if (seq != 0 && seq < since_)
        return false;
    auto& kept = answers_[keyOf(connect.component())];
    if (seq == 0 || kept.seq <= seq)
        kept = Answer{connect, seq};
    // The flag stays set until takeAnswers() runs, so a caller that gets true must see that it
    // does, or no later Connect would be scheduled. A dropped link empties the answers but leaves
    // the flag, as the scheduled call is still to come.
    return !std::exchange(answering_, true);
}

std::vector<messages::Connect> ServiceStates::takeAnswers() {
    std::lock_guard lock(mutex_);
    std::vector<messages::Connect> out;
    for (auto& [key, answer] : answers_) {
        const auto state = states_.find(key);
        if (state != states_.end() && state->second.up)
            out.push_back(std::move(answer.connect));
    }
    // Answers of components that are down or have no state are dropped here too, not held for
    // later.
    answers_.clear();
    answering_ = false;
    return out;
}

std::vector<ServiceStates::State> ServiceStates::states() const {
    std::lock_guard lock(mutex_);
    std::vector<State> out;
    out.reserve(states_.size());
    for (const auto& [key, state] : states_)
        out.push_back(State{key, state.up});
    return out;
}

std::vector<int> ServiceStates::down() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& [key, state] : states_)
        if (!state.up)
            out.push_back(key);
    return out;
}

bool ServiceStates::orderServiceUp() const {
    std::lock_guard lock(mutex_);
    return orderServiceUpLocked();
}

bool ServiceStates::orderServiceUpLocked() const {
    for (const auto& [key, state] : states_)
        if (!state.up && carriesOrders(key))
            return false;
    // With nothing announced, as after a dropped link, the result is true.
    return true;
}

void ServiceStates::resetForTests() {
    std::lock_guard lock(mutex_);
    states_.clear();
    answers_.clear();
    since_ = 0;
    answering_ = false;
    signalledUp_ = true;
}

void ServiceStates::changed(std::unique_lock<std::mutex>& lock) {
    // On this early return the lock is still held and the caller's lock object releases it;
    // callers must not touch the tables after changed() in either case.
    if (std::exchange(posted_, true))
        return;
    // Posted with the lock let go: without an application the task runs at once.
    lock.unlock();
    UiThread::post(this, [this] { logAndContinue(log(), "ServiceStates", [&] { drain(); }); });
}

void ServiceStates::drain() {
    bool up = true;
    {
        std::lock_guard lock(mutex_);
        // Cleared under the same lock as the read: a change arriving later posts a new turn
        // instead of being missed.
        posted_ = false;
        up = orderServiceUpLocked();
    }
    // Emitted with the mutex released, because a slot that calls states() or down() locks it
    // again.
    emit statesChanged();
    // A service that fell and came back before this turn leaves the value equal, so only
    // statesChanged() goes out.
    if (up != std::exchange(signalledUp_, up))
        emit orderServiceUpChanged(up);
}
