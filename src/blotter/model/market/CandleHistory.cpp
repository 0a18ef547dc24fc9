/*
 * Keeps a time-ordered run of candles per topic and tells the UI thread when a followed one
 * changes. A statistic's candle goes through Series::apply, which places it under the series' lock
 * and then calls notify once that lock is released. The map's lock covers finding or creating a
 * series, so work on one topic's candles does not hold up another's.
 */
#include "blotter/model/market/CandleHistory.h"

#include "blotter/base/UiThread.h"

#include <algorithm>

CandleHistory& CandleHistory::instance() {
    // Never destroyed: actors may still call it while static objects go away at exit.
    static CandleHistory* history = [] {
        auto* h = new CandleHistory();
        UiThread::adopt(h);
        return h;
    }();
    return *history;
}

void CandleHistory::Series::apply(const messages::Ohlcv& ohlcv, std::uint64_t seq) {
    const std::int64_t nanos = static_cast<std::int64_t>(ohlcv.t().seconds()) * 1000000000LL + ohlcv.t().nanos();
    const Held fresh{{nanos, ohlcv.open(), ohlcv.high(), ohlcv.low(), ohlcv.close(), ohlcv.volume()}, seq};
    {
        std::lock_guard lock(mutex_);
        // A feed stamps a candle by its period: almost every statistic updates the newest candle
        // or starts the next one.
        if (held_.empty() || nanos > held_.back().candle.nanos) {
            held_.push_back(fresh);
        } else {
            // Relies on held_ being sorted by time: with 10, 20 and 30 held, a candle for 20 lands
            // on the existing entry, while one for 25 goes in before 30.
            const auto it = std::lower_bound(held_.begin(), held_.end(), nanos,
                                             [](const Held& h, std::int64_t t) { return h.candle.nanos < t; });
            if (it != held_.end() && it->candle.nanos == nanos) {
                // An equal number still overwrites; just a strictly older message is ignored, and
                // then nothing is signalled.
                if (it->seq > seq)
                    return;
                *it = fresh;
            } else {
                held_.insert(it, fresh);
            }
        }
        // Drops from the oldest end, so a late candle older than all those in a full series is
        // removed again here.
        while (held_.size() > kCap)
            held_.pop_front();
    }
    notify();
}

void CandleHistory::Series::notify() {
    // The watcher test comes first: without a watcher posted_ must stay false, or no queued call
    // would ever reset it and later signals would be lost.
    if (watchers_.load(std::memory_order_acquire) <= 0 || posted_.exchange(true, std::memory_order_acq_rel))
        return;
    UiThread::post(&owner_, [this] {
        // Cleared first: a change after this point posts again.
        posted_.store(false, std::memory_order_release);
        emit owner_.candlesChanged(topic_);
    });
}

std::vector<CandleHistory::Candle> CandleHistory::Series::candles() const {
    std::lock_guard lock(mutex_);
    std::vector<Candle> out;
    out.reserve(held_.size());
    for (const auto& h : held_)
        out.push_back(h.candle);
    return out;
}

void CandleHistory::Series::clear() {
    std::lock_guard lock(mutex_);
    held_.clear();
}

std::shared_ptr<CandleHistory::Series> CandleHistory::series(const std::string& topic) {
    std::lock_guard lock(mutex_);
    auto& s = byTopic_[topic];
    if (!s)
        s = std::shared_ptr<Series>(new Series(*this, topic));
    return s;
}

void CandleHistory::apply(const std::string& topic, const messages::Ohlcv& ohlcv, std::uint64_t seq) {
    series(topic)->apply(ohlcv, seq);
}

// Uses find so that reading an unknown topic does not create a series.
std::vector<CandleHistory::Candle> CandleHistory::candles(const std::string& topic) const {
    std::shared_ptr<Series> s;
    {
        std::lock_guard lock(mutex_);
        const auto it = byTopic_.find(topic);
        if (it == byTopic_.end())
            return {};
        s = it->second;
    }
    return s->candles();
}

void CandleHistory::watch(const std::string& topic) {
    series(topic)->watchers_.fetch_add(1, std::memory_order_acq_rel);
}

void CandleHistory::unwatch(const std::string& topic) {
    auto s = series(topic);
    int n = s->watchers_.load(std::memory_order_acquire);
    // A failed exchange reloads n, so the zero test is repeated and surplus calls cannot take the
    // count negative.
    while (n > 0 && !s->watchers_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel))
        ;
}

void CandleHistory::clearForTests() {
    std::lock_guard lock(mutex_);
    // The books keep their series: emptied, not dropped.
    for (auto& [topic, s] : byTopic_)
        s->clear();
}
