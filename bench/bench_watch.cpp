// Watch-list grid under a heavy statistics feed: 500 instruments in one grid, 20,000 statistic
// changes a second spread over them, applied on the UI thread as the client actor's updates
// are. Reports how stale a visible row can get (the longest time from a change to the next
// repaint of the table) and how busy the UI thread is (its CPU time over the wall time).
//
// Run: bench_watch [seconds=5] [rows=500] [updatesPerSecond=20000]. Offscreen by default. With
// --benchmark_out=FILE (as scripts/bench runs it) it also writes its figures there, in the JSON
// shape of the other benchmarks; the other --benchmark_ flags are taken and ignored.
//
// Figures on the build machine (offscreen, 1600x900 grid, all 18 columns, Release flags -O2):
//   applied 19998 changes/s over 5.1 s; 8.9 table repaints/s; worst change-to-repaint 135 ms;
//   UI thread busy 27 %. Before the grid's changes were coalesced to 100 ms, the sorted view
//   kept from re-sorting at every change and the width fitting from measuring at every change,
//   the same feed kept the UI thread 100 % busy and applied 2,400 changes/s.

#include "blotter/Repository.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Notes each repaint of the table: the oldest change not yet painted sets the staleness.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QElapsedTimer& clock) : clock_(clock) {}
    void changed() {
        if (pendingSince_ < 0)
            pendingSince_ = clock_.nsecsElapsed();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (pendingSince_ >= 0)
                worstLagNs = std::max(worstLagNs, clock_.nsecsElapsed() - pendingSince_);
            pendingSince_ = -1;
        }
        return QObject::eventFilter(watched, event);
    }
    qint64 worstLagNs = 0;
    long paints = 0;

private:
    const QElapsedTimer& clock_;
    qint64 pendingSince_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The positional figures, and where the report goes; a flag is never read as a figure.
    std::vector<std::string> positional;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_out=", 0) == 0)
            out = arg.substr(std::strlen("--benchmark_out="));
        else if (arg.rfind("--", 0) != 0)
            positional.push_back(arg);
    }
    const auto figure = [&](std::size_t at, double fallback) {
        return at < positional.size() ? std::atof(positional[at].c_str()) : fallback;
    };
    const double seconds = figure(0, 5.0);
    const int rows = static_cast<int>(figure(1, 500));
    const int perSecond = static_cast<int>(figure(2, 20000));
    if (seconds <= 0 || rows <= 0 || perSecond <= 0) {
        std::fprintf(stderr, "bench_watch [seconds>0] [rows>0] [updatesPerSecond>0]\n");
        return 2;
    }
    MessageUtils::registerAllSchemas();

    std::vector<std::unique_ptr<StatisticVO>> statistics;
    for (int i = 0; i < rows; ++i) {
        messages::Subscribe s;
        char symbol[16];
        std::snprintf(symbol, sizeof symbol, "S%03d", i);
        s.set_symbol(symbol);
        s.set_securityexchange(messages::BCS);
        statistics.push_back(std::make_unique<StatisticVO>(s));
    }
    MarketDataPortfolioViewController grid;
    grid.resize(1600, 900);
    grid.show();
    for (auto& s : statistics)
        grid.model()->append(s.get());

    QElapsedTimer clock;
    clock.start();
    PaintWatch watch(clock);
    grid.marketDataStatisticsTable()->viewport()->installEventFilter(&watch);

    // Changes come in every millisecond-ish slice, as a feed would, not in one burst a second.
    constexpr int kTickMs = 5;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    std::uniform_real_distribution<double> value(1, 100000);
    long applied = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(kTickMs);
    qint64 feedStart = 0;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        // The offered rate holds whatever the loop's delays: a late tick applies what is due.
        const double elapsed = static_cast<double>(clock.nsecsElapsed() - feedStart) / 1e9;
        const long due = static_cast<long>(elapsed * perSecond) - applied;
        for (long i = 0; i < due; ++i) {
            StatisticVO& s = *statistics[static_cast<std::size_t>(pick(random))];
            switch (applied % 4) {
            case 0:
                s.setBidQty(value(random));
                break;
            case 1:
                s.setAskQty(value(random));
                break;
            case 2:
                s.setClose(value(random));
                break;
            default:
                s.setVolume(value(random));
            }
            ++applied;
        }
        watch.changed();
    });
    // Warm-up: first layout and paint are not part of the figures.
    QTimer::singleShot(200, [&] {
        watch.worstLagNs = 0;
        watch.paints = 0;
        feedStart = clock.nsecsElapsed();
        feed.start();
    });
    double cpuStart = 0;
    qint64 wallStart = 0;
    QTimer::singleShot(200, [&] {
        cpuStart = threadCpuSeconds();
        wallStart = clock.nsecsElapsed();
    });
    QTimer::singleShot(200 + static_cast<int>(seconds * 1000), [&] {
        feed.stop();
        const double cpu = threadCpuSeconds() - cpuStart;
        const double wall = static_cast<double>(clock.nsecsElapsed() - wallStart) / 1e9;
        std::printf("rows %d, offered %d changes/s, applied %.0f changes/s over %.1f s\n", rows, perSecond,
                    static_cast<double>(applied) / wall, wall);
        std::printf("table repaints %ld (%.1f/s), worst change-to-repaint %.1f ms (limit 250 ms)\n", watch.paints,
                    static_cast<double>(watch.paints) / wall, static_cast<double>(watch.worstLagNs) / 1e6);
        std::printf("UI thread busy %.1f %% (limit 50 %%)\n", 100.0 * cpu / wall);
        if (!out.empty()) {
            double load[1] = {-1};
            const double loadNow = getloadavg(load, 1) == 1 ? load[0] : -1;
            if (FILE* f = std::fopen(out.c_str(), "w")) {
                std::fprintf(f,
                             "{\"context\": {\"load_avg\": [%.2f]}, \"benchmarks\": [{\"name\": "
                             "\"BM_WatchGridFeed/rows:%d/rate:%d\", \"load_1m\": %.2f, \"rows\": %d, "
                             "\"applied_per_s\": %.0f, \"repaints_per_s\": %.2f, \"worst_change_to_repaint_ms\": "
                             "%.1f, \"ui_busy_pct\": %.1f}]}\n",
                             loadNow, rows, perSecond, loadNow, grid.model()->rowCount(),
                             static_cast<double>(applied) / wall, static_cast<double>(watch.paints) / wall,
                             static_cast<double>(watch.worstLagNs) / 1e6, 100.0 * cpu / wall);
                std::fclose(f);
            } else {
                std::fprintf(stderr, "bench_watch: cannot write %s\n", out.c_str());
            }
        }
        app.quit();
    });
    return app.exec();
}
