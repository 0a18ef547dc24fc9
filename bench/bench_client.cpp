// Market data from a loopback socket into the books: frames per second through
// the terminal's listener, parse pool and client actor pool until the UI thread applies the
// refill to the BookVO, beside the raw decode rate of the same frames; and the time from a
// frame's arrival at the listener to its book's change at a paced offered rate.
//
// The refills are applied on the UI thread through queued calls, so main runs the Qt event
// loop and the benchmarks run on a worker thread. The application object watches the queued
// calls delivered to the measured book, counts them, and notes each refill the moment it is
// applied.

// CAF before Qt: Qt's keyword macros clash with CAF's names.
#include <caf/all.hpp>

#include "blotter/adaptor/ClientActor.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include "BenchMain.h"
#include "blotter/Repository.h"
#include "TradingServer.h"
#include "marketdata.pb.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/base/FrameTick.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/ws/ListenerHooks.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "MarketCatalog.h"
#include <unistd.h>
#include <cstdio>
#include "module/protocolbuff/tcp/InboundQueue.h"
#include "BenchLink.h"
#include "FrameSender.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kUser = "bench";

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Arrival time of each frame by its arrival number (a ring larger than any one run).
constexpr std::size_t kRing = std::size_t{1} << 19;
std::array<std::atomic<std::int64_t>, kRing> gArrivalNs{};

// The refills of the measured book as the UI thread applies them.
struct Applied {
    std::atomic<BookVO*> book{nullptr};
    std::atomic<std::uint64_t> lastSeq{0};
    std::mutex mutex;
    std::uint64_t recordFrom = 0;  // samples for arrival numbers above this
    std::vector<std::int64_t> latencyNs;
    std::uint64_t appliedCount = 0;
    std::atomic<std::uint64_t> uiCalls{0};  // queued calls the book received while recording
};
Applied gApplied;

// Notes each refill of the measured book right after the queued call that applied it ran.
class BenchApp : public QCoreApplication {
public:
    BenchApp(int& argc, char** argv) : QCoreApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        const bool metaCall = event->type() == QEvent::MetaCall;
        const bool handled = QCoreApplication::notify(receiver, event);
        BookVO* book = gApplied.book.load(std::memory_order_acquire);
        // Refills reach the book through the display-frame clock's queued tick.
        if (metaCall && book != nullptr && (receiver == book || receiver == &FrameTick::instance())) {
            gApplied.uiCalls.fetch_add(1, std::memory_order_relaxed);
            const auto seq = book->appliedBookSeq();
            if (seq && *seq > gApplied.lastSeq.load(std::memory_order_relaxed)) {
                const std::int64_t done = nowNs();
                {
                    std::lock_guard lock(gApplied.mutex);
                    if (*seq > gApplied.recordFrom) {
                        const auto arrived = gArrivalNs[*seq % kRing].load(std::memory_order_relaxed);
                        if (arrived > 0)
                            gApplied.latencyNs.push_back(done - arrived);
                        ++gApplied.appliedCount;
                    }
                }
                gApplied.lastSeq.store(*seq, std::memory_order_release);
            }
        }
        return handled;
    }
};

// The terminal's listener, stamping each binary frame as it is read (io thread): the frames of
// one read arrived together.
class TimedListener : public SimpleWebSocketListener {
public:
    using SimpleWebSocketListener::SimpleWebSocketListener;

    void onWebSocketBinaryBatch(std::vector<std::string>& payloads) override {
        // The io thread is the only one numbering frames in this process.
        const auto first = SimpleWebSocketListener::lastArrival() + 1;
        const auto now = nowNs();
        for (std::uint64_t i = 0; i < payloads.size(); ++i)
            gArrivalNs[(first + i) % kRing].store(now, std::memory_order_relaxed);
        SimpleWebSocketListener::onWebSocketBinaryBatch(payloads);
    }
};

// Sender, listener, parse pool and client actor pool, with one subscribed book; built once.
// The local trading server gives only the instrument and its frame; the frames come from the
// sender of prebuilt (and precompressed) frames.
struct ClientLink : BenchSession<TimedListener> {
    std::unique_ptr<TradingServer> server;
    std::shared_ptr<BookVO> book;
    messages::IncrementalBook frameMessage;
    std::string frame;
    std::string error;
    bool deflate;

    explicit ClientLink(bool deflate)
        : BenchSession(kUser, kKey, deflate, "cl.nq.blotter.bench.ClientLink"), deflate(deflate) {
        ServerOptions options;
        options.port = 0;
        options.users = {{kUser, kUser}};
        options.cipherKey = kKey;
        options.updateIntervalMs = 0;
        server = std::make_unique<TradingServer>(options);
        if (!TradingServer::waitUntil([&] { return opened(); })) {
            error = "the link did not open";
            return;
        }

        const auto& instrument = server->catalog().instruments().front();
        const auto topic = Repository::createSuscripcion(instrument.symbol, instrument.source, instrument.settlType,
                                                         instrument.securityType);
        frameMessage = server->catalog().incrementalBook(instrument, 3);
        book = topic ? Repository::book(*topic) : nullptr;
        auto encoded = MessageUtilHV::serializeMessageByteBuffer(frameMessage);
        if (!book || frameMessage.id() != *topic || !encoded) {
            error = "no book for the flooded topic";
            return;
        }
        frame = std::move(*encoded);
        gApplied.book.store(book.get(), std::memory_order_release);
        // One frame fills the book first.
        sender->flood(frame, 0, 1);
        if (!TradingServer::waitUntil([&] { return gApplied.lastSeq.load() > 0; }))
            error = "the first book never arrived";
    }

    ~ClientLink() { gApplied.book.store(nullptr, std::memory_order_release); }
};

std::unique_ptr<ClientLink> gLink;

// The link with or without permessage-deflate (the terminal offers it, the server accepts it).
ClientLink* link(benchmark::State& state, bool deflate) {
    if (gLink && gLink->deflate != deflate)
        gLink.reset();
    if (!gLink)
        gLink = std::make_unique<ClientLink>(deflate);
    if (!gLink->error.empty()) {
        state.SkipWithError(gLink->error.c_str());
        return nullptr;
    }
    return gLink.get();
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Single-core decodes per second of the benchmark's own frame: BM_DecodeFrames's figure when
// it ran in this process, else measured here.
double gRawDecodeRate = 0;
double rawDecodeRate(const std::string& frame) {
    double& rate = gRawDecodeRate;
    if (rate > 0)
        return rate;
    const auto start = Clock::now();
    std::int64_t n = 0;
    while (Clock::now() - start < std::chrono::milliseconds(300)) {
        for (int i = 0; i < 1000; ++i) {
            auto message = MessageUtilHV::onDeserializeMessage(frame);
            benchmark::DoNotOptimize(message);
        }
        n += 1000;
    }
    rate = static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - start).count();
    return rate;
}

// Starts recording the frames numbered after now; returns that number.
std::uint64_t startRecording() {
    const auto from = SimpleWebSocketListener::lastArrival();
    std::lock_guard lock(gApplied.mutex);
    gApplied.recordFrom = from;
    gApplied.latencyNs.clear();
    gApplied.appliedCount = 0;
    gApplied.uiCalls.store(0, std::memory_order_relaxed);
    return from;
}

// Waits until the UI thread applied a refill numbered at least `seq`.
bool waitApplied(std::uint64_t seq, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + timeout;
    while (gApplied.lastSeq.load(std::memory_order_acquire) < seq) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// The raw codec: the same incremental book frames decoded in a loop.
void BM_DecodeFrames(benchmark::State& state) {
    ClientLink* l = link(state, true);
    if (l == nullptr)
        return;
    const auto start = Clock::now();
    for (auto _ : state) {
        auto message = MessageUtilHV::onDeserializeMessage(l->frame);
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * l->frame.size()));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds > 0)
        gRawDecodeRate = static_cast<double>(state.iterations()) / seconds;
}

// Socket -> listener -> parse pool -> client actor pool -> BookVO on the UI thread, unpaced.
void BM_SocketToBook(benchmark::State& state) {
    ClientLink* l = link(state, state.range(1) != 0);
    if (l == nullptr)
        return;
    const int batch = static_cast<int>(state.range(0));
    std::uint64_t frames = 0;
    std::uint64_t applied = 0;
    std::uint64_t uiCalls = 0;
    const double raw = rawDecodeRate(l->frame);
    double cpu = 0;
    double wall = 0;
    const auto batches0 = l->listener->inboundQueue().batchesOut();
    const auto framesOut0 = l->listener->inboundQueue().framesOut();
    for (auto _ : state) {
        const auto from = startRecording();
        // The terminal's CPU: the process less the sender's thread and this waiting one.
        const double cpu0 = processCpuSeconds() - l->sender->cpuSeconds() - threadCpuSeconds();
        const auto start = Clock::now();
        l->sender->flood(l->frame, 0, batch);
        if (!waitApplied(from + static_cast<std::uint64_t>(batch))) {
            state.SkipWithError("frames did not reach the book");
            break;
        }
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += processCpuSeconds() - l->sender->cpuSeconds() - threadCpuSeconds() - cpu0;
        frames += static_cast<std::uint64_t>(batch);
        std::lock_guard lock(gApplied.mutex);
        applied += gApplied.appliedCount;
        uiCalls += gApplied.uiCalls.load(std::memory_order_relaxed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    // Refills overtaken by a newer one (in the pools or while a UI call was pending) are
    // skipped, not applied; the book posts one UI call per pending batch, not per frame.
    state.counters["applied_ratio"] = frames == 0 ? 0.0 : static_cast<double>(applied) / static_cast<double>(frames);
    state.counters["ui_calls_ratio"] = frames == 0 ? 0.0 : static_cast<double>(uiCalls) / static_cast<double>(frames);
    // Cores the terminal used (its process less the sender's and the waiting thread) and its rate per core
    // beside the single-core raw decode rate of the same frame.
    const double cores = wall > 0 ? cpu / wall : 0.0;
    const double rate = wall > 0 ? static_cast<double>(frames) / wall : 0.0;
    state.counters["cores"] = cores;
    const auto batches = l->listener->inboundQueue().batchesOut() - batches0;
    state.counters["frames_per_batch"] =
        batches > 0 ? static_cast<double>(l->listener->inboundQueue().framesOut() - framesOut0) / batches : 0.0;
    state.counters["raw_decode_per_s"] = raw;
    state.counters["per_core_per_s"] = cores > 0 ? rate / cores : 0.0;
    state.counters["per_core_vs_raw"] = cores > 0 && raw > 0 ? rate / cores / raw : 0.0;
}

double percentile(std::vector<std::int64_t>& v, double p) {
    if (v.empty())
        return 0.0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return static_cast<double>(v[k]);
}

// Arrival at the listener to the book's change on the UI thread, at a paced offered rate.
void BM_ArrivalToBookLatency(benchmark::State& state) {
    ClientLink* l = link(state, state.range(1) != 0);
    if (l == nullptr)
        return;
    const int rate = static_cast<int>(state.range(0));
    const int count = rate;  // about a second of frames
    std::vector<std::int64_t> samples;
    std::uint64_t applied = 0;
    std::uint64_t uiCalls = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto from = startRecording();
        const auto start = Clock::now();
        l->sender->flood(l->frame, rate, count);
        if (!waitApplied(from + static_cast<std::uint64_t>(count))) {
            state.SkipWithError("frames did not reach the book");
            break;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard lock(gApplied.mutex);
        samples.insert(samples.end(), gApplied.latencyNs.begin(), gApplied.latencyNs.end());
        applied += gApplied.appliedCount;
        uiCalls += gApplied.uiCalls.load(std::memory_order_relaxed);
    }
    const double frames = static_cast<double>(count) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["offered_per_s"] = rate;
    state.counters["achieved_per_s"] = seconds > 0 ? frames / seconds : 0.0;
    state.counters["applied_ratio"] = frames > 0 ? static_cast<double>(applied) / frames : 0.0;
    state.counters["ui_calls_ratio"] = frames > 0 ? static_cast<double>(uiCalls) / frames : 0.0;
    state.counters["p50_us"] = percentile(samples, 0.50) / 1000.0;
    state.counters["p99_us"] = percentile(samples, 0.99) / 1000.0;
}

double residentMb() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Waits until the UI thread ran everything posted to it before now.
void drainUiThread() {
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&done] { done.store(true); }, Qt::QueuedConnection);
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// A trading day's market data straight into the client actor's handlers (the socket and the
// pools are measured above): books, trades with new ids, statistics and market-wide trades
// across 500 instruments. The resident size after the first million messages and at the end.
void BM_TradingDayMemory(benchmark::State& state) {
    ClientLink* l = link(state, false);
    if (l == nullptr)
        return;
    constexpr int kInstruments = 500;
    const std::int64_t total = state.range(0);
    const auto& catalog = l->server->catalog();
    auto templateInstrument = catalog.instruments().front();
    struct Feed {
        std::shared_ptr<const messages::IncrementalBook> book;
        messages::Trade trade;
        std::shared_ptr<const messages::Statistic> statistic;
        messages::TradeGeneral general;
    };
    std::vector<Feed> feeds;
    for (int i = 0; i < kInstruments; ++i) {
        auto instrument = templateInstrument;
        instrument.symbol = fmt::format("DIA{:03d}", i);
        Repository::createSuscripcion(instrument.symbol, instrument.source, instrument.settlType,
                                      instrument.securityType);
        const auto quote = MarketCatalog::fixedQuote(instrument, 1);
        const auto now = TimeGenerator::getTimeProto();
        feeds.push_back({std::make_shared<const messages::IncrementalBook>(catalog.incrementalBook(instrument, 1)),
                         catalog.trade(instrument, 1),
                         std::make_shared<const messages::Statistic>(catalog.statistic(instrument, 1)),
                         MarketCatalog::tradeGeneralOf(instrument, quote, now)});
    }
    double at1m = 0;
    double atEnd = 0;
    for (auto _ : state) {
        std::uint64_t seq = SimpleWebSocketListener::lastArrival() + 1'000'000'000ULL;
        for (std::int64_t n = 0; n < total; ++n) {
            Feed& feed = feeds[static_cast<std::size_t>(n % kInstruments)];
            const int kind = static_cast<int>((n / kInstruments) % 10);
            MessagePtr message;
            if (kind < 4) {
                message = feed.book;
            } else if (kind < 7) {
                auto trade = std::make_shared<messages::Trade>(feed.trade);
                trade->set_idgenerico(fmt::format("T{}", n));
                message = std::move(trade);
            } else if (kind < 9) {
                message = feed.statistic;
            } else {
                auto general = std::make_shared<messages::TradeGeneral>(feed.general);
                general->set_idgenerico(fmt::format("G{}", n));
                message = std::move(general);
            }
            ClientActor::dispatch(DecodedMessage{++seq, std::move(message)});
            // The UI thread applies what the handlers hand it; keep it within reach.
            if ((n + 1) % 20'000 == 0)
                drainUiThread();
            if (n + 1 == 1'000'000)
                at1m = residentMb();
        }
        drainUiThread();
        atEnd = residentMb();
    }
    state.SetItemsProcessed(total * static_cast<std::int64_t>(state.iterations()));
    state.counters["rss_1m_mb"] = at1m;
    state.counters["rss_end_mb"] = atEnd;
    state.counters["growth_ratio"] = at1m > 0 ? atEnd / at1m - 1.0 : 0.0;
}

}  // namespace

BENCHMARK(BM_DecodeFrames)->MinTime(0.5);
BENCHMARK(BM_SocketToBook)
    ->ArgsProduct({{100000}, {1, 0}})
    ->ArgNames({"batch", "deflate"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);
BENCHMARK(BM_ArrivalToBookLatency)
    ->ArgsProduct({{10000, 100000}, {1, 0}})
    ->ArgNames({"rate", "deflate"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_TradingDayMemory)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    // The benchmarks on a worker; main runs the event loop that applies the books.
    return bench::runBesideEventLoop(app, argc, argv, [] { gLink.reset(); });
}
