// The trading desktop under a market burst: 50,000 messages a second over 500 instruments
// (book refills, statistics, instrument trades and market-wide trades, handed over as the two
// client actors hand them: from two threads, each with its own instruments) while the ten-book
// window, both trade tapes and two watch lists of 100 rows are open, offscreen, every book and
// statistic showing a value from before the burst.
//
// Per kind of view: the most paints inside one 60 Hz display frame; how long a value takes to
// show (from its hand-over to the first paint of that view that shows it or a newer one; a
// value replaced before it showed counts until the newer one shows); for the watch lists only
// the rows on screen count. And the UI thread's CPU time over the wall time of the burst, and
// per display frame with paints.
//
// Run: bench_burst [--benchmark_...]; BURST_RATE and BURST_SECONDS change the burst,
// BENCH_BURST_UNPACED=1 runs the views without the 60 Hz frame clock. On a loaded machine the
// UI thread waits for a core (ui_waiting_for_a_core_pct) and every delay grows with that wait.

#include "PaintWatch.h"
#include "ViewBenchMain.h"

#include "blotter/Repository.h"
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/base/FrameTick.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/model/market/TradeListModel.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QAbstractProxyModel>
#include <QtCore/QHash>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::onUi;
using bench::PaintWatch;
constexpr int kInstruments = 500;
constexpr int kWatchRows = 100;
constexpr int kFeeders = 2;

int envInt(const char* name, int fallback) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : value.toInt();
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Calling thread: how long it waited, runnable, for a core (the machine's other load).
double threadRunQueueSeconds() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    unsigned long long run = 0, wait = 0;
    const int read = std::fscanf(f, "%llu %llu", &run, &wait);
    std::fclose(f);
    return read == 2 ? static_cast<double>(wait) / 1e9 : 0;
}

enum class Kind { Refill, Statistic, Trade, MarketTrade };

// The hand-overs of one stream (one instrument's refills, statistics or trades, or the
// market-wide trades), planned before the burst: slot i has its arrival number; its hand-over
// time is written before `handed` passes it.
struct Stream {
    std::vector<std::uint64_t> seq;
    std::vector<Clock::time_point> at;
    std::atomic<std::size_t> handed{0};
    std::size_t shown = 0;  // UI thread: slots seen painted
    void plan(std::uint64_t s) { seq.push_back(s); }
    void hand(std::size_t slot) {
        at[slot] = Clock::now();
        handed.store(slot + 1, std::memory_order_release);
    }
    // UI thread, at a paint: every slot up to `upTo` (an arrival number or a count) is shown.
    void showUpTo(std::uint64_t upTo, bool bySeq, Clock::time_point now, std::vector<double>& latency) {
        const std::size_t limit = handed.load(std::memory_order_acquire);
        while (shown < limit && (bySeq ? seq[shown] <= upTo : shown < upTo)) {
            latency.push_back(std::chrono::duration<double, std::milli>(now - at[shown]).count());
            ++shown;
        }
    }
};

struct Instrument {
    std::shared_ptr<BookVO> book;
    Stream refills, statistics, trades;
};

struct Planned {
    Kind kind;
    int instrument;
    std::size_t slot;
    std::uint64_t seq;
};

messages::Subscribe instrument(const std::string& symbol) {
    messages::Subscribe s;
    s.set_symbol(symbol);
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    s.set_id(TopicGenerator::getTopicMKD(s));
    return s;
}

std::string symbolOf(int i) {
    char symbol[16];
    std::snprintf(symbol, sizeof symbol, "S%03d", i);
    return symbol;
}

// Every refill and statistic of an instrument shows other values than the one before it.
messages::IncrementalBook refill(const std::string& id, std::uint64_t n) {
    messages::IncrementalBook b;
    b.set_id(id);
    for (int i = 0; i < 10; ++i) {
        auto* ask = b.add_asks();
        ask->set_price(1000 + i + static_cast<double>(n % 50));
        ask->set_size(100 * (i + 1) + static_cast<double>(n % 7));
        ask->set_securityexchange(messages::BCS);
        auto* bid = b.add_bids();
        bid->set_price(999 - i + static_cast<double>(n % 50));
        bid->set_size(100 * (i + 1) + static_cast<double>(n % 11));
        bid->set_securityexchange(messages::BCS);
    }
    return b;
}

messages::Statistic statistic(const std::string& symbol, std::uint64_t n) {
    messages::Statistic s;
    s.set_symbol(symbol);
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    const double v = static_cast<double>(n % 1000);
    s.set_bidpx(990 + v / 100);
    s.set_askpx(1010 + v / 100);
    s.set_bidqty(100 + v);
    s.set_askqty(200 + v);
    s.set_last(1000 + v / 100);
    s.set_amount(1e6 + v);
    s.set_vwap(1000 + v / 1000);
    s.mutable_ohlcv()->set_close(1000 + v / 100);
    s.mutable_ohlcv()->set_open(995);
    s.mutable_ohlcv()->set_high(1020);
    s.mutable_ohlcv()->set_low(980);
    s.mutable_ohlcv()->set_volume(5e4 + v);
    return s;
}

template <typename T>
void fillTrade(T& t, const std::string& symbol, std::uint64_t n) {
    t.mutable_t()->set_seconds(1760000000 + static_cast<std::int64_t>(n / 1000));
    t.mutable_t()->set_nanos(static_cast<int>(n % 1000) * 1'000'000);
    t.set_price(1000 + static_cast<double>(n % 50));
    t.set_qty(static_cast<double>(100 + n % 900));
    t.set_buyer(n % 2 ? "035" : "040");
    t.set_seller(n % 3 ? "058" : "070");
    t.set_symbol(symbol);
    t.set_settltype(messages::T2);
    t.set_securityexchange(messages::BCS);
    t.set_securitytype(messages::CS);
    t.set_idgenerico("G" + std::to_string(n));
}

void BM_BurstOnTheDesktop(benchmark::State& state) {
    const int rate = envInt("BURST_RATE", 50000);
    const int seconds = envInt("BURST_SECONDS", 3);
    for (auto _ : state) {
        std::vector<Instrument> instruments(kInstruments);
        Stream marketTrades;
        LibroEmergentePrincipalController* window = nullptr;
        std::unique_ptr<TradeMKDController> tape;
        std::unique_ptr<TradeGeneralesController> marketTape;
        std::vector<std::unique_ptr<MarketDataPortfolioViewController>> grids;
        std::vector<std::unique_ptr<PaintWatch>> bookWatches, tapeWatches, gridWatches;
        std::vector<double> bookLatency, tapeLatency, gridLatency;
        QMetaObject::Connection appended;
        QHash<const StatisticVO*, Instrument*> byStatistic;

        onUi([&] {
            Repository::setSenderForTests([](const google::protobuf::Message&) { return true; });
            window = LibroEmergentePrincipalController::addBook();
            window->resize(1600, 900);
            window->show();
            for (int i = 0; i < kInstruments; ++i) {
                if (i < LibroEmergentePrincipalController::kPanes) {
                    auto* pane = window->pane(i);
                    pane->ticket()->setText(QString::fromStdString(symbolOf(i)));
                    pane->subscribeSymbol();
                    instruments[static_cast<std::size_t>(i)].book = Repository::book(pane->idSubscribeBook());
                    Instrument* in = &instruments[static_cast<std::size_t>(i)];
                    for (QTableView* t : {pane->offerViewTable(), pane->bidViewTable()}) {
                        bookWatches.push_back(
                            std::make_unique<PaintWatch>([in, &bookLatency](const QPaintEvent&, Clock::time_point now) {
                                in->refills.showUpTo(in->book->appliedBookSeq().value_or(0), true, now, bookLatency);
                            }));
                        t->viewport()->installEventFilter(bookWatches.back().get());
                    }
                } else {
                    instruments[static_cast<std::size_t>(i)].book = Repository::createBook(instrument(symbolOf(i)));
                }
            }
            // The instrument tape of the first pane's instrument.
            tape = std::make_unique<TradeMKDController>();
            Instrument* first = &instruments[0];
            tape->setItems(first->book->getTradesVO());
            tape->resize(500, 400);
            tape->show();
            tapeWatches.push_back(
                std::make_unique<PaintWatch>([first, &tapeLatency](const QPaintEvent&, Clock::time_point now) {
                    first->trades.showUpTo(static_cast<std::uint64_t>(first->book->getTradesVO()->size()), false, now,
                                           tapeLatency);
                }));
            tape->marketDataTradeTable()->viewport()->installEventFilter(tapeWatches.back().get());
            // The market-wide tape follows the shared list as the main window has it follow.
            marketTape = std::make_unique<TradeGeneralesController>();
            marketTape->resize(700, 400);
            marketTape->show();
            appended = QObject::connect(&MarketModel::instance(), &MarketModel::tradeGeneralesAppended,
                                        [](std::size_t f, std::size_t c) { TradeGeneralesController::appended(f, c); });
            TradeGeneralTableModel* marketRows = marketTape->model();
            tapeWatches.push_back(std::make_unique<PaintWatch>(
                [&marketTrades, marketRows, &tapeLatency](const QPaintEvent&, Clock::time_point now) {
                    marketTrades.showUpTo(static_cast<std::uint64_t>(marketRows->rowCount()), false, now, tapeLatency);
                }));
            marketTape->marketDataTradeTable()->viewport()->installEventFilter(tapeWatches.back().get());
            for (auto& in : instruments)
                byStatistic.insert(in.book->getStatisticVO(), &in);
            // Two watch lists of 100 instruments each.
            for (int g = 0; g < 2; ++g) {
                grids.push_back(std::make_unique<MarketDataPortfolioViewController>());
                auto* grid = grids.back().get();
                grid->resize(1600, 600);
                grid->show();
                for (int r = 0; r < kWatchRows; ++r)
                    grid->model()->append(
                        instruments[static_cast<std::size_t>(g * kWatchRows + r)].book->getStatisticVO());
                QTableView* table = grid->marketDataStatisticsTable();
                gridWatches.push_back(std::make_unique<PaintWatch>(
                    [table, grid, &byStatistic, &gridLatency](const QPaintEvent& paint, Clock::time_point now) {
                        // The rows on screen that this paint covers show their statistic now.
                        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(table->model());
                        const int top = std::max(0, table->rowAt(paint.rect().top()));
                        int bottom = table->rowAt(paint.rect().bottom());
                        if (bottom < 0)
                            bottom = table->model()->rowCount() - 1;
                        for (int row = top; row <= bottom; ++row) {
                            QModelIndex at = table->model()->index(row, 0);
                            if (proxy)
                                at = proxy->mapToSource(at);
                            const StatisticVO* vo = grid->model()->rowAt(at.row());
                            if (!vo)
                                continue;
                            if (Instrument* in = byStatistic.value(vo))
                                in->statistics.showUpTo(vo->appliedSeq().value_or(0), true, now, gridLatency);
                        }
                    }));
                table->viewport()->installEventFilter(gridWatches.back().get());
            }
        });
        // The market before the burst: every book and statistic shows a value (other than the
        // burst's first), as in a running session, so the rows' first layouts and texts are
        // not part of the burst. Then the windows settle.
        const std::uint64_t before = 2 * kInstruments;
        for (int i = 0; i < kInstruments; ++i) {
            Instrument& in = instruments[static_cast<std::size_t>(i)];
            const auto n = static_cast<std::uint64_t>(i);
            in.book->update(refill(in.book->getId(), 49), 1 + 2 * n);
            in.book->updateStatistic(statistic(symbolOf(i), 999), 2 + 2 * n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        // The plan: message k goes to instrument k % 500 in a shuffled order, the kinds mixed
        // 4 refills, 4 statistics, 1 trade, 1 market-wide trade in ten.
        const std::size_t total = static_cast<std::size_t>(rate) * static_cast<std::size_t>(seconds);
        std::vector<int> order(kInstruments);
        for (int i = 0; i < kInstruments; ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(5));
        std::vector<Planned> plan;
        plan.reserve(total);
        for (std::size_t k = 0; k < total; ++k) {
            const int i = order[k % kInstruments];
            Instrument& in = instruments[static_cast<std::size_t>(i)];
            const std::uint64_t seq = before + k + 1;
            switch ((k / kInstruments) % 10) {
            case 0:
            case 2:
            case 4:
            case 6:
                plan.push_back({Kind::Refill, i, in.refills.seq.size(), seq});
                in.refills.plan(seq);
                break;
            case 1:
            case 3:
            case 5:
            case 7:
                plan.push_back({Kind::Statistic, i, in.statistics.seq.size(), seq});
                in.statistics.plan(seq);
                break;
            case 8:
                plan.push_back({Kind::Trade, i, in.trades.seq.size(), seq});
                in.trades.plan(seq);
                break;
            default:
                plan.push_back({Kind::MarketTrade, i, marketTrades.seq.size(), seq});
                marketTrades.plan(seq);
            }
        }
        for (auto& in : instruments)
            for (Stream* s : {&in.refills, &in.statistics, &in.trades})
                s->at.assign(s->seq.size(), Clock::time_point{});
        marketTrades.at.assign(marketTrades.seq.size(), Clock::time_point{});

        double cpuStart = 0;
        double waitStart = 0;
        onUi([&] {
            for (auto* list : {&bookWatches, &tapeWatches, &gridWatches})
                for (auto& w : *list)
                    w->restart();
            cpuStart = threadCpuSeconds();
            waitStart = threadRunQueueSeconds();
        });
        const auto start = Clock::now();
        // Feeder f hands over the instruments i % kFeeders == f and, the first, the market-wide
        // trades, in plan order, paced in 1 ms slices.
        auto feed = [&](int f) {
            const auto slice = std::chrono::milliseconds(1);
            const std::size_t perSlice = static_cast<std::size_t>(rate) / 1000;
            for (std::size_t k = 0; k < plan.size(); ++k) {
                if (k % perSlice == 0)
                    std::this_thread::sleep_until(start + slice * static_cast<long>(k / perSlice));
                const Planned& p = plan[k];
                const bool mine = p.kind == Kind::MarketTrade ? f == 0 : p.instrument % kFeeders == f;
                if (!mine)
                    continue;
                Instrument& in = instruments[static_cast<std::size_t>(p.instrument)];
                switch (p.kind) {
                case Kind::Refill: {
                    const auto message = refill(in.book->getId(), p.slot);
                    in.refills.hand(p.slot);
                    in.book->update(message, p.seq);
                    break;
                }
                case Kind::Statistic: {
                    const auto message = statistic(symbolOf(p.instrument), p.slot);
                    in.statistics.hand(p.slot);
                    in.book->updateStatistic(message, p.seq);
                    break;
                }
                case Kind::Trade: {
                    messages::Trade t;
                    fillTrade(t, symbolOf(p.instrument), p.seq);
                    in.trades.hand(p.slot);
                    in.book->addtrade(t, p.seq);
                    break;
                }
                case Kind::MarketTrade: {
                    messages::TradeGeneral t;
                    fillTrade(t, symbolOf(p.instrument), p.seq);
                    marketTrades.hand(p.slot);
                    if (Repository::takeTradeGeneralId(t.idgenerico(), p.seq))
                        MarketModel::instance().applyTradeGenerales(p.seq, {t}, true);
                    break;
                }
                }
            }
        };
        std::vector<std::thread> feeders;
        for (int f = 0; f < kFeeders; ++f)
            feeders.emplace_back(feed, f);
        for (auto& t : feeders)
            t.join();
        const double fed = std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last values show

        double busy = 0;
        double waited = 0;
        double wall = 0;
        int bookMost = 0, tapeMost = 0, gridMost = 0, bookDisplay = 0, tapeDisplay = 0;
        double bookPaints = 0;
        double framesPainted = 0;
        onUi([&] {
            busy = threadCpuSeconds() - cpuStart;
            waited = threadRunQueueSeconds() - waitStart;
            wall = std::chrono::duration<double>(Clock::now() - start).count();
            for (auto* list : {&bookWatches, &tapeWatches, &gridWatches})
                for (auto& w : *list)
                    w->recording = false;
            for (auto& w : bookWatches) {
                bookMost = std::max(bookMost, w->mostInAFrame());
                bookDisplay = std::max(bookDisplay, w->mostInADisplayFrame());
                bookPaints += static_cast<double>(w->paints.size());
            }
            for (auto& w : tapeWatches) {
                tapeMost = std::max(tapeMost, w->mostInAFrame());
                tapeDisplay = std::max(tapeDisplay, w->mostInADisplayFrame());
            }
            for (auto& w : gridWatches)
                gridMost = std::max(gridMost, w->mostInAFrame());
            std::set<long> painted;
            for (auto* list : {&bookWatches, &tapeWatches, &gridWatches})
                for (auto& w : *list)
                    for (const auto& p : w->paints)
                        painted.insert((p - start) / bench::kFrame);
            framesPainted = static_cast<double>(painted.size());
        });
        const auto at = bench::quantile;
        state.counters["offered_msgs_per_s"] = static_cast<double>(total) / fed;
        state.counters["ui_busy_pct"] = 100.0 * busy / wall;
        // Time the UI thread was ready but had no core: high on a loaded machine, where the
        // delays above grow with it.
        state.counters["ui_waiting_for_a_core_pct"] = 100.0 * waited / wall;
        // The UI thread's time per display frame in which some view painted, and what that
        // makes at 60 frames a second: on a loaded machine fewer frames come, each with more
        // changes coalesced into it, so this compares runs better than the busy share does.
        const double perFrameMs = framesPainted > 0 ? 1000.0 * busy / framesPainted : 0.0;
        state.counters["ui_cpu_ms_per_frame"] = perFrameMs;
        state.counters["ui_busy_at_60hz_pct"] = 100.0 * perFrameMs / 16.667;
        state.counters["frames_painted_per_s"] = framesPainted / wall;
        state.counters["book_paints_in_one_frame_max"] = bookMost;
        state.counters["book_paints_in_one_display_frame_max"] = bookDisplay;
        state.counters["tape_paints_in_one_display_frame_max"] = tapeDisplay;
        state.counters["book_paints_per_s"] = bookPaints / static_cast<double>(bookWatches.size()) / wall;
        state.counters["book_shown_after_ms_p50"] = at(bookLatency, 0.5);
        state.counters["book_shown_after_ms_p99"] = at(bookLatency, 0.99);
        state.counters["book_shown_after_ms_max"] = at(bookLatency, 1.0);
        state.counters["tape_paints_in_one_frame_max"] = tapeMost;
        state.counters["tape_shown_after_ms_p99"] = at(tapeLatency, 0.99);
        state.counters["tape_shown_after_ms_max"] = at(tapeLatency, 1.0);
        state.counters["watch_paints_in_one_frame_max"] = gridMost;
        state.counters["watch_row_shown_after_ms_p99"] = at(gridLatency, 0.99);
        state.counters["watch_row_shown_after_ms_max"] = at(gridLatency, 1.0);
        state.counters["values_shown"] =
            static_cast<double>(bookLatency.size() + tapeLatency.size() + gridLatency.size());
        state.counters["load_1m"] = bench::loadAverage();

        onUi([&] {
            QObject::disconnect(appended);
            grids.clear();
            tape.reset();
            marketTape.reset();
            LibroEmergentePrincipalController::resetForTests();
            bookWatches.clear();
            tapeWatches.clear();
            gridWatches.clear();
        });
    }
}
BENCHMARK(BM_BurstOnTheDesktop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCH_BURST_UNPACED=1 measures without the display-frame pacing.
int main(int argc, char** argv) { return bench::viewBenchMain(argc, argv, "BENCH_BURST_UNPACED"); }
