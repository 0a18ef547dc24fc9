// A burst of the user's own order reports as the terminal receives them: a loopback sender writes
// them as frames into the terminal's listener, parse pool and client actor pool, which hand them to
// the UI thread, where the orders model files them into a shown working-orders table. A zero
// timer on the UI thread notes each return to the event loop: the longest gap between two is the
// longest the UI went without answering the user.

// CAF before Qt: Qt's keyword macros clash with CAF's names.
#include <caf/all.hpp>

#include "blotter/adaptor/ClientActor.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include "ViewBenchMain.h"
#include "BenchLink.h"
#include "FrameSender.h"
#include "OrderReports.h"
#include "PaintWatch.h"
#include "blotter/Repository.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/ws/ListenerHooks.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "routing.pb.h"
#include "blotter.pb.h"

#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kUser = "ana";
constexpr const char* kAccount = "CTA104";

using Clock = std::chrono::steady_clock;
using bench::onUi;
using bench::waitUntil;

// Sender, listener, parse pool and client actor pool.
struct ReportLink : BenchSession<> {
    std::string error;

    ReportLink() : BenchSession(kUser, kKey, false, "cl.nq.blotter.bench.ReportLink") {
        if (!waitUntil([&] { return opened(); }, std::chrono::seconds(60)))
            error = "the link did not open";
    }
};

// New orders of the user's account, each its own id, as the broker reports them.
std::vector<std::string> reportFrames(std::size_t count) {
    std::vector<std::string> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const messages::Order o =
            newOrderReport("B" + std::to_string(i), i, kAccount, i % 2 == 0 ? messages::BUY : messages::SELL,
                           1000 + static_cast<double>(i % 100));
        if (auto frame = MessageUtilHV::serializeMessageByteBuffer(o))
            frames.push_back(std::move(*frame));
    }
    return frames;
}

// The UI thread's returns to its event loop, noted by a zero timer, and when the table first
// listed every row. UI thread only while it runs.
struct LoopWatch {
    std::vector<std::int64_t> ticksNs;
    std::atomic<std::int64_t> allListedNs{0};
    std::unique_ptr<QTimer> timer;

    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    void start(ExecutionsController& table, int rows) {
        ticksNs.clear();
        ticksNs.reserve(1 << 20);
        allListedNs.store(0);
        timer = std::make_unique<QTimer>();
        timer->setInterval(0);
        QObject::connect(timer.get(), &QTimer::timeout, [this, &table, rows] {
            const auto t = now();
            ticksNs.push_back(t);
            if (allListedNs.load(std::memory_order_relaxed) == 0 && table.rows()->rowCount() >= rows)
                allListedNs.store(t, std::memory_order_release);
        });
        timer->start();
        ticksNs.push_back(now());
    }

    // The gaps between successive returns, in ms.
    std::vector<double> stop() {
        timer.reset();
        std::vector<double> gaps;
        for (std::size_t i = 1; i < ticksNs.size(); ++i)
            gaps.push_back(static_cast<double>(ticksNs[i] - ticksNs[i - 1]) / 1e6);
        return gaps;
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

void BM_OwnOrderReportsBurst(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ReportLink link;
    if (!link.error.empty()) {
        state.SkipWithError(link.error.c_str());
        return;
    }
    const auto frames = reportFrames(static_cast<std::size_t>(count));
    const auto wire = std::make_shared<const FrameSender::Wire>(link.sender->wireOf(frames));

    std::unique_ptr<ExecutionsController> table;
    QMetaObject::Connection filed;
    LoopWatch watch;
    onUi([&] {
        messages::User user;
        user.set_username(kUser);
        user.add_account(kAccount);
        UserModel::instance().setUser(user);
        table = std::make_unique<ExecutionsController>();
        table->resize(1600, 700);
        table->show();
        // As the Ruteo working table follows the orders model.
        filed =
            QObject::connect(&OrdersModel::instance(), &OrdersModel::workingOrdersApplied, table.get(),
                             [&table](const std::vector<messages::Order>& rows) { table->rows()->upsertAll(rows); });
    });

    std::vector<double> stalls;
    std::vector<double> p99s;
    std::vector<double> listedMs;
    bool missed = false;
    for (auto _ : state) {
        onUi([&] {
            OrdersModel::instance().resetForTests();
            table->rows()->clear();
        });
        onUi([&] { watch.start(*table, count); });
        const auto startNs = LoopWatch::now();
        link.sender->stream(wire);
        missed = !waitUntil([&] { return watch.allListedNs.load(std::memory_order_acquire) != 0; },
                            std::chrono::seconds(60));
        std::vector<double> gaps;
        onUi([&] { gaps = watch.stop(); });
        if (missed) {
            state.SkipWithError("not every order was listed");
            break;
        }
        stalls.push_back(gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
        p99s.push_back(percentile(gaps, 0.99));
        listedMs.push_back(static_cast<double>(watch.allListedNs.load() - startNs) / 1e6);
    }
    onUi([&] {
        QObject::disconnect(filed);
        table.reset();
        OrdersModel::instance().resetForTests();
        UserModel::instance().resetForTests();
    });
    if (missed || stalls.empty())
        return;
    // The worst iteration of each figure.
    state.counters["longest_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["stall_p99_ms"] = *std::max_element(p99s.begin(), p99s.end());
    state.counters["all_listed_ms"] = *std::max_element(listedMs.begin(), listedMs.end());
    state.counters["reports"] = count;
    state.counters["load_1m"] = bench::loadAverage();
}
BENCHMARK(BM_OwnOrderReportsBurst)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::offscreenBenchMain(argc, argv); }
