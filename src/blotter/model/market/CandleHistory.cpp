#include "blotter/model/market/CandleHistory.h"

#include "blotter/base/UiThread.h"

CandleHistory& CandleHistory::instance() {
    // Never destroyed: actors may still call it while static objects go away at exit.
    static CandleHistory* history = [] {
        auto* h = new CandleHistory();
        UiThread::adopt(h);
        return h;
    }();
    return *history;
}

void CandleHistory::apply(const std::string& topic, const messages::Ohlcv& ohlcv, std::uint64_t seq) {
    const std::int64_t nanos = static_cast<std::int64_t>(ohlcv.t().seconds()) * 1000000000LL + ohlcv.t().nanos();
    {
        std::lock_guard lock(mutex_);
        auto& held = byTopic_[topic];
        const auto it = held.find(nanos);
        if (it != held.end() && it->second.seq > seq)
            return;
        held[nanos] = Held{{nanos, ohlcv.open(), ohlcv.high(), ohlcv.low(), ohlcv.close(), ohlcv.volume()}, seq};
        while (held.size() > kCap)
            held.erase(held.begin());
    }
    UiThread::post(this, [this, topic] { emit candlesChanged(topic); });
}

std::vector<CandleHistory::Candle> CandleHistory::candles(const std::string& topic) const {
    std::lock_guard lock(mutex_);
    std::vector<Candle> out;
    const auto it = byTopic_.find(topic);
    if (it == byTopic_.end())
        return out;
    out.reserve(it->second.size());
    for (const auto& [time, held] : it->second)
        out.push_back(held.candle);
    return out;
}

void CandleHistory::clearForTests() {
    std::lock_guard lock(mutex_);
    byTopic_.clear();
}
