#pragma once

#include "marketdata.pb.h"

#include <QtCore/QObject>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The candles of each subscribed instrument, by market-data topic, as the statistics bring
// them (Statistic.ohlcv): one candle per candle time, the newest message's values winning for
// that time. A topic keeps its latest kCap candles. Any thread may apply and read; the change
// signal goes out on the UI thread.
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

    static CandleHistory& instance();

    // A statistic's candle for the topic, with its message's arrival number: a candle time
    // already held takes the values unless they came with an older message.
    void apply(const std::string& topic, const messages::Ohlcv& ohlcv, std::uint64_t seq);
    // Oldest first.
    std::vector<Candle> candles(const std::string& topic) const;
    void clearForTests();

signals:
    void candlesChanged(const std::string& topic);

private:
    CandleHistory() = default;
    struct Held {
        Candle candle;
        std::uint64_t seq;
    };
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::int64_t, Held>> byTopic_;
};
