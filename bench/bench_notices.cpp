// A broker's burst of what makes a notice or a row, as the terminal receives it: a loopback
// sender writes 100,000 frames of one kind back to back into the terminal's listener, parse pool
// and client actor pool, which hand them to the UI thread, where the notices show in a shown
// window's strip and the news rows are kept. (Console rows come only with the link's own Connect
// and Disconnect: no frame carries a NotificationResponse.) A zero timer on the UI thread notes
// each return to the event loop: the longest gap between two is the longest the UI went without
// answering. The resident size is read before the write, at its peak and once the burst is in.

// CAF before Qt: Qt's keyword macros clash with CAF's names.
#include <caf/all.hpp>

#include "BenchLink.h"
#include "ViewBenchMain.h"
#include "FrameSender.h"
#include "PaintWatch.h"
#include "blotter/Repository.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/model/UserModel.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "blotter.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kUser = "ana";
constexpr int kBurst = 100000;

using Clock = std::chrono::steady_clock;
using bench::onUi;
using bench::waitUntil;

// Resident and peak resident of this process, in MB (/proc/self/status).
double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    return -1;
}
// Starts the peak resident over from now (Linux: "5" to clear_refs).
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One kind of the broker's messages: the n-th of a burst, and whether the UI thread has taken
// the last one (read from the benchmark's thread).
struct Kind {
    const char* name;
    std::function<std::string(int)> frame;
    std::function<bool()> lastTaken;
};

template <typename T>
std::string encoded(const T& m) {
    auto frame = MessageUtilHV::serializeMessageByteBuffer(m);
    return frame ? std::move(*frame) : std::string();
}

bool noticeShown(const QString& text) {
    return Notifier::INSTANCE().pendingForUi() == 0 && Notifier::INSTANCE().recentMessages().contains(text);
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all{
        {"notification",
         [](int i) {
             // About twenty bytes, as the broker's "Aviso 0…6" warnings.
             messages::Notification n;
             n.set_title("Aviso " + std::to_string(i % 7));
             n.set_message("n" + std::to_string(i));
             n.set_level(messages::WARN);
             return encoded(n);
         },
         [] { return noticeShown(QStringLiteral("n%1").arg(kBurst - 1)); }},
        {"news",
         [](int i) {
             messages::News n;
             n.set_lineoftext("titular " + std::to_string(i));
             n.set_texto("t");
             return encoded(n);
         },
         [] {
             // The list is copied under the model's lock: only once nothing waits for the UI.
             if (UserModel::instance().pendingForUi() != 0)
                 return false;
             const auto news = UserModel::instance().newsList();
             return !news.empty() && news.back().lineoftext() == "titular " + std::to_string(kBurst - 1) &&
                    noticeShown(QStringLiteral("titular %1\nt").arg(kBurst - 1));
         }},
        {"market_data_rejection",
         [](int i) {
             messages::Rejected r;
             r.set_text("r" + std::to_string(i));
             return encoded(r);
         },
         [] { return noticeShown(QStringLiteral("r%1").arg(kBurst - 1)); }},
        {"cancel_rejection",
         [](int i) {
             messages::OrderCancelReject r;
             r.set_text("c" + std::to_string(i));
             return encoded(r);
         },
         [] { return noticeShown(QStringLiteral("c%1").arg(kBurst - 1)); }},
    };
    return all;
}

// The UI thread's returns to its event loop, noted by a zero timer. UI thread only while it runs.
struct LoopWatch {
    std::vector<std::int64_t> ticksNs;
    std::unique_ptr<QTimer> timer;

    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    void start() {
        ticksNs.clear();
        ticksNs.reserve(1 << 20);
        timer = std::make_unique<QTimer>();
        timer->setInterval(0);
        QObject::connect(timer.get(), &QTimer::timeout, [this] { ticksNs.push_back(now()); });
        timer->start();
        ticksNs.push_back(now());
    }
    // The longest gap between successive returns, in ms.
    double stop() {
        timer.reset();
        std::int64_t longest = 0;
        for (std::size_t i = 1; i < ticksNs.size(); ++i)
            longest = std::max(longest, ticksNs[i] - ticksNs[i - 1]);
        return static_cast<double>(longest) / 1e6;
    }
};

void BM_BrokerBurst(benchmark::State& state) {
    const Kind& kind = kinds().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(kind.name);
    BenchSession<> link(kUser, kKey, false, "cl.nq.blotter.bench.BrokerBurst");
    if (!waitUntil([&] { return link.opened(); }, std::chrono::seconds(60))) {
        state.SkipWithError("the link did not open");
        return;
    }
    std::vector<std::string> frames;
    frames.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i)
        frames.push_back(kind.frame(i));
    const auto wire = std::make_shared<const FrameSender::Wire>(link.sender->wireOf(frames));
    frames.clear();
    frames.shrink_to_fit();

    // The main window's strip, shown, as the notices reach it in the terminal.
    std::unique_ptr<QMainWindow> stage;
    std::shared_ptr<PopupNotifier> presenter;
    onUi([&] {
        Notifier::INSTANCE().resetForTests();
        presenter = PopupNotifier::install();
        stage = std::make_unique<QMainWindow>();
        stage->setCentralWidget(new QLabel(QStringLiteral("escritorio")));
        stage->resize(1200, 700);
        stage->show();
        Notifier::INSTANCE().setStage(stage.get());
    });

    double longest = 0, before = 0, peak = 0, after = 0, takenMs = 0;
    int notices = 0;
    bool missed = false;
    LoopWatch watch;
    for (auto _ : state) {
        onUi([&] {
            presenter->clear();
            Notifier::INSTANCE().resetForTests();
            UserModel::instance().resetForTests();
        });
        before = std::max(before, statusMb("VmRSS"));
        resetPeak();
        onUi([&] { watch.start(); });
        const auto startNs = LoopWatch::now();
        link.sender->stream(wire);
        missed = !waitUntil([&] { return link.sender->done() && kind.lastTaken(); }, std::chrono::seconds(120));
        takenMs = std::max(takenMs, static_cast<double>(LoopWatch::now() - startNs) / 1e6);
        // A little longer, for the fades and paints the burst set going.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double gap = 0;
        onUi([&] {
            gap = watch.stop();
            notices = presenter->noticeCount();
        });
        if (missed) {
            state.SkipWithError("the burst's last message was not taken");
            break;
        }
        longest = std::max(longest, gap);
        peak = std::max(peak, statusMb("VmHWM"));
        after = std::max(after, statusMb("VmRSS"));
    }
    // The presenter and the window are the UI thread's objects: they go there.
    onUi([&] {
        presenter->clear();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        UserModel::instance().resetForTests();
        presenter.reset();
        stage.reset();
    });
    if (missed)
        return;
    // The worst iteration of each figure.
    state.counters["longest_stall_ms"] = longest;
    state.counters["all_taken_ms"] = takenMs;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_after_mb"] = after;
    state.counters["notices_kept"] = notices;
    state.counters["messages"] = kBurst;
    state.counters["load_1m"] = bench::loadAverage();
}
BENCHMARK(BM_BrokerBurst)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::offscreenBenchMain(argc, argv); }
