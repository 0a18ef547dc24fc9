// Market data from the local trading server's socket into the books: frames per second through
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

#include "blotter/Repository.h"
#include "TradingServer.h"
#include "marketdata.pb.h"
#include "blotter/model/BookVO.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/ws/ListenerHooks.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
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
        if (metaCall && book != nullptr && receiver == book) {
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

// The terminal's listener, stamping each binary frame as it is read (io thread).
class TimedListener : public SimpleWebSocketListener {
public:
    using SimpleWebSocketListener::SimpleWebSocketListener;

    void onWebSocketBinary(std::string&& payload) override {
        // The io thread is the only one numbering frames in this process.
        const auto seq = SimpleWebSocketListener::lastArrival() + 1;
        gArrivalNs[seq % kRing].store(nowNs(), std::memory_order_relaxed);
        SimpleWebSocketListener::onWebSocketBinary(std::move(payload));
    }
};

// Server, listener, parse pool and client actor pool, with one subscribed book; built once.
struct ClientLink {
    std::unique_ptr<TradingServer> server;
    caf::actor clientPool;
    std::unique_ptr<TimedListener> listener;
    std::shared_ptr<BookVO> book;
    messages::IncrementalBook frameMessage;
    std::string error;
    bool deflate;

    explicit ClientLink(bool deflate) : deflate(deflate) {
        ServerOptions options;
        options.port = 0;
        options.users = {{kUser, kUser}};
        options.cipherKey = kKey;
        options.updateIntervalMs = 0;  // only what the benchmark floods
        options.permessageDeflate = deflate;
        server = std::make_unique<TradingServer>(options);
        server->start();

        Repository::setUsername(QString::fromLatin1(kUser));
        clientPool = ClientActor::createPool(Repository::actorSystem());
        Repository::setClientActor(clientPool);

        UpgradeRequest request;
        request.setHeader("Authorization", UpgradeRequest::authorizationValue(kUser, kUser, kKey).value());
        request.permessageDeflate = deflate;
        ListenerHooks hooks = Repository::listenerHooks();
        hooks.dolarSymbol = {};
        hooks.notifyWarning = [](const std::string& title, const std::string& message) {
            BLOG_WARN(LogConfig::get("cl.nq.blotter.bench.ClientLink"), "{}: {}", title, message);
        };
        listener = std::make_unique<TimedListener>(std::make_shared<WsClient>(), clientPool, Repository::actorSystem(),
                                                   messages::HALVANE_SERVICES, kUser, server->url(), request, hooks);
        listener->connect();
        Repository::setClientService(listener.get());
        if (!TradingServer::waitUntil([&] { return server->openConnections() == 1; })) {
            error = "the link did not open";
            return;
        }

        const auto& instrument = server->catalog().instruments().front();
        const auto topic = Repository::createSuscripcion(instrument.symbol, instrument.source, instrument.settlType,
                                                         instrument.securityType);
        frameMessage = server->catalog().incrementalBook(instrument, 3);
        book = topic ? Repository::book(*topic) : nullptr;
        if (!book || frameMessage.id() != *topic) {
            error = "no book for the flooded topic";
            return;
        }
        gApplied.book.store(book.get(), std::memory_order_release);
        // The subscription's answer fills the book first.
        if (!TradingServer::waitUntil([&] { return gApplied.lastSeq.load() > 0; }))
            error = "the subscription's book never arrived";
    }

    ~ClientLink() {
        gApplied.book.store(nullptr, std::memory_order_release);
        server->stopFlood();
        Repository::setClientService(nullptr);
        listener.reset();
        ClientActor::stopPool(clientPool);
        Repository::setClientActor(caf::actor());
        clientPool = nullptr;
        server->stop();
    }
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
    const auto frame = MessageUtilHV::serializeMessageByteBuffer(l->frameMessage);
    if (!frame) {
        state.SkipWithError("frame did not encode");
        return;
    }
    for (auto _ : state) {
        auto message = MessageUtilHV::onDeserializeMessage(*frame);
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame->size()));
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
    for (auto _ : state) {
        const auto from = startRecording();
        l->server->flood(l->frameMessage, 0, batch);
        if (!waitApplied(from + static_cast<std::uint64_t>(batch))) {
            l->server->stopFlood();
            state.SkipWithError("frames did not reach the book");
            break;
        }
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
        l->server->flood(l->frameMessage, rate, count);
        if (!waitApplied(from + static_cast<std::uint64_t>(count))) {
            l->server->stopFlood();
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

}  // namespace

BENCHMARK(BM_DecodeFrames)->MinTime(0.5);
BENCHMARK(BM_SocketToBook)
    ->ArgsProduct({{20000}, {1, 0}})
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

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    MessageUtils::registerAllSchemas();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The benchmarks on a worker; main runs the event loop that applies the books.
    std::thread worker([&app] {
        benchmark::RunSpecifiedBenchmarks();
        gLink.reset();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    benchmark::Shutdown();
    Repository::resetForTests();
    return 0;
}
