#pragma once

#include "marketdata.pb.h"

#include <QtCore/QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The candles of each subscribed instrument, by market-data topic, as the statistics bring
// them (Statistic.ohlcv): one candle per candle time, the newest message's values winning for
// that time. A topic keeps its latest kCap candles.
//
// Each instrument's candles are a series of their own with its own lock, so statistics of
// different instruments never wait for each other; the books hold their series and apply to it
// without looking it up. Only a series that a chart follows (watch) tells the UI thread it
// changed, once per turn of the event loop however many statistics came meanwhile. Any thread
// may apply and read; the change signal goes out on the UI thread.
class CandleHistory : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kCap = 2000;

    struct Candle {
        std::int64_t nanos;  // the candle's time, nanoseconds since the epoch
        double open;
        double high;
        double low;
        double close;
        double volume;
    };

    // One instrument's candles. Any thread.
    class Series {
    public:
        // A statistic's candle, with its message's arrival number: a candle time already held
        // takes the values unless they came with an older message.
        void apply(const messages::Ohlcv& ohlcv, std::uint64_t seq);
        // Oldest first.
        std::vector<Candle> candles() const;

    private:
        friend class CandleHistory;
        Series(CandleHistory& owner, std::string topic) : owner_(owner), topic_(std::move(topic)) {}
        void clear();
        void notify();

        struct Held {
            Candle candle;
            std::uint64_t seq;
        };
        CandleHistory& owner_;
        const std::string topic_;
        mutable std::mutex mutex_;  // held_
        std::deque<Held> held_;     // by candle time, oldest first
        std::atomic<int> watchers_{0};
        std::atomic<bool> posted_{false};  // a change signal waits on the UI thread
    };

    static CandleHistory& instance();

    // The topic's series, made empty on first use; it lives as long as the process.
    std::shared_ptr<Series> series(const std::string& topic);
    // As the topic's series applies it.
    void apply(const std::string& topic, const messages::Ohlcv& ohlcv, std::uint64_t seq);
    // Oldest first.
    std::vector<Candle> candles(const std::string& topic) const;
    // A chart follows the topic's candles (counted: several may): while one does, a change to
    // them emits candlesChanged. unwatch undoes one watch.
    void watch(const std::string& topic);
    void unwatch(const std::string& topic);
    void clearForTests();

signals:
    void candlesChanged(const std::string& topic);

private:
    CandleHistory() = default;
    mutable std::mutex mutex_;  // byTopic_ (not the series' contents)
    std::unordered_map<std::string, std::shared_ptr<Series>> byTopic_;
};
