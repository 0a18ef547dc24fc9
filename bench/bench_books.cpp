// The book views under a fast market: one vertical book refilled 2,000 times a second, and the
// ten panes of a ten-book window refilled 200 times a second each. Per view: how often it
// repaints (paints per second, the most paints inside one 60 Hz display frame) and how long a
// refill takes to be shown (from its hand-over to the book to the end of the first paint that
// shows it or a newer one; a refill coalesced away counts until the newer one shows).
//
// The views live on the UI thread (main runs the Qt event loop, offscreen); the market runs on
// the benchmark's worker thread, handing refills to the books as the client actors do.

#include "PaintWatch.h"
#include "ViewBenchMain.h"

#include "blotter/Repository.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/base/FrameTick.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::onUi;
constexpr auto kRun = std::chrono::seconds(3);

// One view's record: when each refill was handed over, and its paints.
struct Watched : bench::PaintWatch {
    explicit Watched(std::shared_ptr<BookVO> b)
        : PaintWatch([this](const QPaintEvent&, Clock::time_point now) { onPaint(now); }), book(std::move(b)) {}
    std::shared_ptr<BookVO> book;
    std::vector<Clock::time_point> offered;  // by refill number - 1, filled before it is handed over
    std::atomic<std::uint64_t> handed{0};
    std::vector<double> latencyMs;   // UI thread
    std::vector<double> framesLate;  // UI thread: display frames from hand-over to the paint that shows it
    std::uint64_t shown = 0;         // UI thread: newest refill painted
    int outsideTicks = 0;            // UI thread: paints not run by a display-frame tick

    void onPaint(Clock::time_point now) {
        outsideTicks += FrameTick::ticking() ? 0 : 1;
        const std::uint64_t applied = book->appliedBookSeq().value_or(0);
        const auto began = paints.back();
        for (std::uint64_t s = shown + 1; s <= applied && s <= handed.load(); ++s) {
            latencyMs.push_back(std::chrono::duration<double, std::milli>(now - offered[s - 1]).count());
            framesLate.push_back(
                static_cast<double>(bench::displayFrame(began, origin) - bench::displayFrame(offered[s - 1], origin)));
        }
        shown = std::max(shown, applied);
    }
};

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

// Hands `perSecond` refills a second to every fed view's book for kRun, paced on the clock;
// mirrors[i] (when given) watches the same book as views[i] and shares its hand-over times.
void runMarket(std::vector<Watched*>& views, int perSecond, std::vector<Watched*> mirrors = {}) {
    const auto period = std::chrono::nanoseconds(1'000'000'000 / perSecond);
    const auto total =
        static_cast<std::uint64_t>(perSecond * std::chrono::duration_cast<std::chrono::seconds>(kRun).count());
    for (auto* v : views)
        v->offered.assign(total, Clock::time_point{});
    for (auto* m : mirrors)
        m->offered.assign(total, Clock::time_point{});
    // Only the paints of the market count, not those of showing the window: it settles first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    onUi([&] {
        for (auto* v : views)
            v->restart();
        for (auto* m : mirrors)
            m->restart();
    });
    const auto start = Clock::now();
    for (std::uint64_t n = 1; n <= total; ++n) {
        std::this_thread::sleep_until(start + period * static_cast<long>(n));
        for (std::size_t i = 0; i < views.size(); ++i) {
            Watched* v = views[i];
            const auto message = refill(v->book->getId(), n);
            v->offered[n - 1] = Clock::now();
            v->handed = n;
            if (i < mirrors.size()) {
                mirrors[i]->offered[n - 1] = v->offered[n - 1];
                mirrors[i]->handed = n;
            }
            v->book->update(message, n);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last refills show
}

void report(benchmark::State& state, std::vector<Watched*>& views) {
    double paintsPerSecond = 0;
    int mostInAFrame = 0;
    int mostInADisplayFrame = 0;
    std::vector<double> latency;
    std::vector<double> framesLate;
    std::vector<double> paintMs;
    std::vector<double> tickGapsMs;
    int outsideTicks = 0;
    onUi([&] {
        for (auto* v : views) {
            paintsPerSecond = std::max(paintsPerSecond, static_cast<double>(v->paints.size()) /
                                                            std::chrono::duration<double>(kRun).count());
            mostInAFrame = std::max(mostInAFrame, v->mostInAFrame());
            mostInADisplayFrame = std::max(mostInADisplayFrame, v->mostInADisplayFrame());
            latency.insert(latency.end(), v->latencyMs.begin(), v->latencyMs.end());
            framesLate.insert(framesLate.end(), v->framesLate.begin(), v->framesLate.end());
            outsideTicks += v->outsideTicks;
            for (std::size_t i = 1; i < v->paints.size(); ++i)
                tickGapsMs.push_back(
                    std::chrono::duration<double, std::milli>(v->paints[i] - v->paints[i - 1]).count());
            paintMs.insert(paintMs.end(), v->paintMs.begin(), v->paintMs.end());
        }
    });
    std::sort(latency.begin(), latency.end());
    std::sort(paintMs.begin(), paintMs.end());
    auto quantile = [](const std::vector<double>& sorted, double q) {
        return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    auto at = [&](double q) { return quantile(latency, q); };
    state.counters["paints_per_s_max_table"] = paintsPerSecond;
    // Within any 16.7 ms (a paint a little late after one frame's tick and the next one on time
    // count twice), and within one frame of a 60 Hz display.
    state.counters["paints_in_one_frame_max"] = mostInAFrame;
    state.counters["paints_in_one_display_frame_max"] = mostInADisplayFrame;
    state.counters["shown_after_ms_p50"] = at(0.5);
    state.counters["shown_after_ms_p99"] = at(0.99);
    state.counters["shown_after_ms_max"] = latency.empty() ? 0.0 : latency.back();
    state.counters["refills_shown"] = static_cast<double>(latency.size());
    // One table's paint; "within one frame" is one display frame plus this.
    state.counters["paint_ms_p99"] = quantile(paintMs, 0.99);
    // Within one frame: the paint that shows a refill begins in the display frame it came in or
    // the next one. Two or more: a whole frame went by without it.
    std::sort(framesLate.begin(), framesLate.end());
    const auto late = std::count_if(framesLate.begin(), framesLate.end(), [](double f) { return f > 1; });
    state.counters["shown_within_one_frame_pct"] =
        framesLate.empty() ? 0.0 : 100.0 * (1.0 - static_cast<double>(late) / static_cast<double>(framesLate.size()));
    state.counters["frames_waited_p99"] = quantile(framesLate, 0.99);
    state.counters["frames_waited_max"] = framesLate.empty() ? 0.0 : framesLate.back();
    std::sort(tickGapsMs.begin(), tickGapsMs.end());
    state.counters["paint_gap_ms_p50"] = quantile(tickGapsMs, 0.5);
    state.counters["paint_gap_ms_p99"] = quantile(tickGapsMs, 0.99);
    state.counters["paints_outside_ticks"] = outsideTicks;
    state.counters["paint_gap_ms_min"] = tickGapsMs.empty() ? 0.0 : tickGapsMs.front();
}

messages::Subscribe instrument(const std::string& symbol) {
    messages::Subscribe s;
    s.set_symbol(symbol);
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    s.set_id(TopicGenerator::getTopicMKD(s));
    return s;
}

void BM_VerticalBookAt2000RefillsPerSecond(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<BookVerticalController> view;
        std::vector<std::unique_ptr<Watched>> watched;
        onUi([&] {
            auto book = Repository::createBook(instrument("BENCH"));
            view = std::make_unique<BookVerticalController>();
            view->bind(*book);
            view->resize(300, 400);
            view->show();
            for (QTableView* t : {view->offerViewTable(), view->bidViewTable()}) {
                watched.push_back(std::make_unique<Watched>(book));
                t->viewport()->installEventFilter(watched.back().get());
            }
        });
        // Both tables watch the same book; the market feeds it once.
        std::vector<Watched*> views{watched[0].get()};
        runMarket(views, 2000, {watched[1].get()});
        std::vector<Watched*> all{watched[0].get(), watched[1].get()};
        report(state, all);
        onUi([&] {
            view.reset();
            watched.clear();
        });
    }
}
BENCHMARK(BM_VerticalBookAt2000RefillsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TenPanesAt200RefillsPerSecondEach(benchmark::State& state) {
    for (auto _ : state) {
        LibroEmergentePrincipalController* window = nullptr;
        std::vector<std::unique_ptr<Watched>> watched;
        onUi([&] {
            Repository::setSenderForTests([](const google::protobuf::Message&) { return true; });
            window = LibroEmergentePrincipalController::addBook();
            for (int i = 0; i < LibroEmergentePrincipalController::kPanes; ++i) {
                auto* pane = window->pane(i);
                pane->ticket()->setText(QStringLiteral("PANE%1").arg(i));
                pane->subscribeSymbol();
                for (QTableView* t : {pane->offerViewTable(), pane->bidViewTable()}) {
                    watched.push_back(std::make_unique<Watched>(Repository::book(pane->idSubscribeBook())));
                    t->viewport()->installEventFilter(watched.back().get());
                }
            }
        });
        std::vector<Watched*> fed, mirrors, all;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            (i % 2 == 0 ? fed : mirrors).push_back(watched[i].get());
            all.push_back(watched[i].get());
        }
        runMarket(fed, 200, mirrors);
        report(state, all);
        onUi([&] {
            LibroEmergentePrincipalController::resetForTests();
            watched.clear();
        });
    }
}
BENCHMARK(BM_TenPanesAt200RefillsPerSecondEach)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCH_BOOKS_UNPACED=1 measures without the display-frame pacing.
int main(int argc, char** argv) { return bench::viewBenchMain(argc, argv, "BENCH_BOOKS_UNPACED"); }
