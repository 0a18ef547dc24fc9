// The market the terminal really meets, from a loopback socket into the books and models: the
// local trading server's simulator steps 500 local shares and each step's messages go out as
// the server sends them to a terminal subscribed to all of them (a book refill of five levels a
// side, the print when there was one and the statistic of every share, and one market-wide
// print), trade ids never repeating. The stream is built beforehand and written by the prebuilt
// sender, plain or with permessage-deflate, through the terminal's listener, parse pool and
// client actor pool until the UI thread has applied what the handlers handed it.
//
// Reported: frames sent, decoded (handed to the client actors), applied (handed on to a book or a
// model), overtaken (a refill or statistic that a newer one of the same batch, or one read since,
// replaced before it was applied; of them, skipped_unapplied are those read since), skipped
// undecoded (a refill or statistic a newer one read before its parse actor came to it overtook) and
// dropped undecoded (a refill or a statistic the full inbound queue let go for a newer one), the
// times the full queue held the reader, the most frames seen waiting in it, at a paced rate the
// time from the socket to the books and models (median, 99th percentile, most), the cores the
// terminal used, and in the same run the single-core decode of the same frames and the single-core
// rate of the link's frame reader alone on the same wire and of the reader's noting of what
// overtakes what. With deflate that frame reader is the ceiling of one compressed stream: the
// terminal's own inflate (system zlib, raw window, the tail joined, a reset per message), which no
// pipeline behind it can outrun; beside it the same frames inflated by zlib alone with those
// settings, and by Beast's inflate_stream (the ceiling once used here: another inflater than the
// terminal's). Each run ends with the machine's one-minute load average (load_1m): the machine is
// shared.

// CAF before Qt: Qt's keyword macros clash with CAF's names.
#include <caf/all.hpp>

#include "blotter/adaptor/ClientActor.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include "BenchMain.h"
#include "BenchLink.h"
#include "FrameSender.h"
#include "MarketCatalog.h"
#include "MarketSimulator.h"
#include "TradingServer.h"
#include "blotter/Repository.h"
#include "blotter/base/FrameTick.h"
#include "blotter/ws/FrameReader.h"
#include "blotter/ws/ListenerHooks.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "marketdata.pb.h"
#include "module/protocolbuff/tcp/InboundQueue.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/ParseMessageActor.h"
#include "module/protocolbuff/tcp/SupersedeMarks.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <benchmark/benchmark.h>
#include <boost/beast/zlib/inflate_stream.hpp>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kUser = "bench";
constexpr int kShares = 500;
// Steps of one run: about 1,300 frames a step.
constexpr int kStepsPerRun = 300;

using Clock = std::chrono::steady_clock;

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

// Where the terminal's cores go: each thread's time on a CPU (schedstat, in ns) and the times it
// went to sleep (voluntary context switches: a wait on a futex, a condition or the socket).
struct ThreadTimes {
    struct One {
        std::string name;
        std::int64_t ns = 0;
        std::uint64_t sleeps = 0;
    };
    std::map<long, One> byThread;

    static ThreadTimes now() {
        ThreadTimes out;
        DIR* dir = opendir("/proc/self/task");
        if (dir == nullptr)
            return out;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string at = std::string("/proc/self/task/") + entry->d_name;
            One one;
            std::ifstream(at + "/comm") >> one.name;
            std::ifstream(at + "/schedstat") >> one.ns;
            std::ifstream status(at + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    one.sleeps = std::stoull(line.substr(line.find(':') + 1));
            out.byThread[std::atol(entry->d_name)] = one;
        }
        closedir(dir);
        return out;
    }
};

// The terminal's threads by role, between two samples: the UI thread (this process's main
// thread), the actor system's workers (the parse and client actors), and the rest but the
// benchmark's own threads (the link's reader, mostly).
struct ThreadShares {
    double uiSeconds = 0;
    double actorSeconds = 0;
    double actorSleeps = 0;
    int actorThreads = 0;

    static ThreadShares between(const ThreadTimes& before, const ThreadTimes& after) {
        ThreadShares out;
        const long ui = static_cast<long>(getpid());
        for (const auto& [tid, one] : after.byThread) {
            const auto was = before.byThread.find(tid);
            const std::int64_t ns = one.ns - (was != before.byThread.end() ? was->second.ns : 0);
            const std::uint64_t sleeps = one.sleeps - (was != before.byThread.end() ? was->second.sleeps : 0);
            if (tid == ui) {
                out.uiSeconds += static_cast<double>(ns) / 1e9;
            } else if (one.name == "caf.multiplexer") {  // CAF's name for its scheduler's workers
                out.actorSeconds += static_cast<double>(ns) / 1e9;
                out.actorSleeps += static_cast<double>(sleeps);
                ++out.actorThreads;
            }
        }
        return out;
    }
};

// The simulated market over 500 local shares, stepping every 20 ms of its own clock. It lives
// for the whole process, so a later run continues the day: its prints never reuse an id.
class Market {
public:
    Market() : catalog_(shares(), "USD/CLP"), simulator_(catalog_, 7, [this] { return now(); }) {}

    const MarketCatalog& catalog() const { return catalog_; }

    // The frames of the next `steps` steps, in the order the server sends them.
    std::vector<std::string> frames(int steps) {
        std::vector<std::string> out;
        const auto& instruments = catalog_.instruments();
        out.reserve(static_cast<std::size_t>(steps) * instruments.size() * 3);
        auto add = [&out](const google::protobuf::Message& m) {
            if (auto frame = MessageUtilHV::serializeMessageByteBuffer(m))
                out.push_back(std::move(*frame));
        };
        for (int s = 0; s < steps; ++s) {
            ms_ += 20;
            simulator_.advance();
            for (std::size_t n = 0; n < instruments.size(); ++n) {
                if (instruments[n].source != messages::BCS)
                    continue;
                add(simulator_.book(n));
                if (simulator_.traded(n))
                    add(simulator_.trade(n));
                add(simulator_.statistic(n));
            }
            // One of the local prints a step goes to the market-wide tape, in turn.
            for (std::size_t k = 0; k < instruments.size(); ++k) {
                const std::size_t n = (cursor_ + k) % instruments.size();
                if (simulator_.traded(n) && instruments[n].source == messages::BCS) {
                    add(simulator_.tradeGeneral(n));
                    cursor_ = n + 1;
                    break;
                }
            }
        }
        return out;
    }

private:
    static std::vector<MarketCatalog::Instrument> shares() {
        std::string text;
        for (int i = 0; i < kShares; ++i)
            text += fmt::format("S{:03d};BCS;T2;CS;{}\n", i, 50 + (i * 137) % 9000);
        std::string error;
        auto list = MarketCatalog::parse(text, error);
        return list ? *list : std::vector<MarketCatalog::Instrument>{};
    }
    google::protobuf::Timestamp now() const {
        // A trading day from 10:00, in the simulator's own time.
        constexpr std::int64_t kOpen = 1'767'261'600;
        google::protobuf::Timestamp t;
        t.set_seconds(kOpen + ms_ / 1000);
        t.set_nanos(static_cast<std::int32_t>((ms_ % 1000) * 1'000'000));
        return t;
    }

    MarketCatalog catalog_;
    MarketSimulator simulator_;
    std::int64_t ms_ = 0;
    std::size_t cursor_ = 0;
};

Market& market() {
    static Market m;
    return m;
}

// Sender, listener, parse pool and client actor pool, with every share subscribed.
struct StreamLink : BenchSession<> {
    std::string error;
    bool deflate;

    explicit StreamLink(bool deflate)
        : BenchSession(kUser, kKey, deflate, "cl.nq.blotter.bench.StreamLink"), deflate(deflate) {
        if (!TradingServer::waitUntil([&] { return opened(); })) {
            error = "the link did not open";
            return;
        }
        for (const auto& i : market().catalog().instruments())
            if (i.source == messages::BCS &&
                !Repository::createSuscripcion(i.symbol, i.source, i.settlType, i.securityType)) {
                error = "no book for " + i.symbol;
                return;
            }
    }
};

// Waits until the UI thread ran everything posted to it before now, and what that posted.
void drainUiThread() {
    for (int round = 0; round < 2; ++round) {
        std::atomic<bool> done{false};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&done] { done.store(true); }, Qt::QueuedConnection);
        while (!done.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// When each frame of the run being timed was handed on to its book or model, by arrival number:
// the client actors write it once their batch is done.
struct Applied {
    std::uint64_t firstSeq = 0;
    std::vector<std::atomic<std::int64_t>> ns;
};
Applied gApplied;

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void noteApplied(const std::vector<DecodedMessage>& batch) noexcept {
    const std::int64_t now = steadyNs();
    for (const auto& m : batch) {
        const std::uint64_t at = m.seq - gApplied.firstSeq;
        if (m.seq >= gApplied.firstSeq && at < gApplied.ns.size())
            gApplied.ns[at].store(now, std::memory_order_relaxed);
    }
}

// Socket to model, for a paced run: the sender writes, each millisecond from `startNs` (its
// own start), the frames due by then, so frame k leaves at floor(k * 1000 / rate) ms. Percentiles (0..1) in
// microseconds, of the frames that were handed on (not those dropped undecoded).
std::vector<double> latencyMicros(std::int64_t startNs, int rate, const std::vector<double>& at) {
    std::vector<double> waits;
    waits.reserve(gApplied.ns.size());
    for (std::size_t k = 0; k < gApplied.ns.size(); ++k) {
        const std::int64_t done = gApplied.ns[k].load(std::memory_order_relaxed);
        if (done == 0)
            continue;
        const std::int64_t sent = startNs + static_cast<std::int64_t>(k) * 1000 / rate * 1'000'000;
        waits.push_back(static_cast<double>(done - sent) / 1000.0);
    }
    std::vector<double> out;
    if (waits.empty())
        return out;
    std::sort(waits.begin(), waits.end());
    for (double q : at)
        out.push_back(
            waits[std::min(waits.size() - 1, static_cast<std::size_t>(q * static_cast<double>(waits.size())))]);
    return out;
}

// Items per second on this core of `pass` (which returns how many it handled), run again and
// again for at least 300 ms.
template <typename Pass>
double perSecond(Pass pass) {
    const auto start = Clock::now();
    std::size_t n = 0;
    do {
        n += pass();
    } while (Clock::now() - start < std::chrono::milliseconds(300));
    return static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Single-core decodes per second of these frames, each to a message of its own.
double decodeRate(const std::vector<std::string>& frames) {
    return perSecond([&] {
        for (const auto& f : frames) {
            auto message = MessageUtilHV::onDeserializeMessage(f);
            benchmark::DoNotOptimize(message);
        }
        return frames.size();
    });
}

// Single-core frames per second the reader notes for what overtakes what (SupersedeMarks), as
// the link's thread does for every bulk frame.
double noteRate(const std::vector<std::string>& frames) {
    SupersedeMarks marks;
    std::uint64_t seq = 0;
    return perSecond([&] {
        for (const auto& f : frames)
            benchmark::DoNotOptimize(marks.note(f, ++seq));
        return frames.size();
    });
}

// Single-core inflates per second of these compressed payloads by the system's zlib with the
// settings of the terminal's frame reader: a raw 15-bit window, each payload with its tail in
// one call, Z_SYNC_FLUSH into a kept buffer, a reset after each (no context carried).
double zlibInflateRate(const std::vector<std::string>& compressed) {
    static const char tail[4] = {0x00, 0x00, static_cast<char>(0xff), static_cast<char>(0xff)};
    std::vector<std::string> joined;
    joined.reserve(compressed.size());
    for (const auto& c : compressed)
        joined.push_back(c + std::string(tail, sizeof tail));
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return 0;
    std::string out(64 * 1024, '\0');
    const double rate = perSecond([&] {
        for (auto& c : joined) {
            zs.next_in = reinterpret_cast<Bytef*>(c.data());
            zs.avail_in = static_cast<uInt>(c.size());
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            inflate(&zs, Z_SYNC_FLUSH);
            benchmark::DoNotOptimize(zs.total_out);
            inflateReset(&zs);
        }
        return joined.size();
    });
    inflateEnd(&zs);
    return rate;
}

// The same by Beast's inflate_stream: not the terminal's inflater, kept beside it.
double beastInflateRate(const std::vector<std::string>& compressed) {
    namespace zlib = boost::beast::zlib;
    zlib::inflate_stream zi;
    std::string out(64 * 1024, '\0');
    static const std::string tail("\x00\x00\xff\xff", 4);
    return perSecond([&] {
        for (const auto& c : compressed) {
            zi.reset(15);
            boost::system::error_code ec;
            zlib::z_params zs;
            zs.next_out = out.data();
            zs.avail_out = out.size();
            zs.next_in = c.data();
            zs.avail_in = c.size();
            zi.write(zs, zlib::Flush::none, ec);
            zs.next_in = tail.data();
            zs.avail_in = tail.size();
            zi.write(zs, zlib::Flush::sync, ec);
            benchmark::DoNotOptimize(zs.total_out);
        }
        return compressed.size();
    });
}

// Single-core frames per second of the link's frame reader alone on this wire: split, inflated
// when compressed, the payloads handed back for reuse as the link does once they are used.
double readerRate(const FrameSender::Wire& wire, bool deflate) {
    FrameReader::Settings settings;
    settings.deflate = deflate;
    settings.noContextTakeover = true;
    std::vector<FrameReader::Message> out;
    return perSecond([&] {
        std::size_t n = 0;
        FrameReader reader(settings);
        std::string_view rest = wire.bytes;
        while (!rest.empty()) {
            auto [at, room] = reader.space();
            const std::size_t take = std::min(room, rest.size());
            std::memcpy(at, rest.data(), take);
            reader.commit(take);
            rest.remove_prefix(take);
            out.clear();
            reader.drain(out);
            n += out.size();
            for (auto& m : out)
                reader.addSpare(std::move(m.payload));
        }
        return n;
    });
}

// Socket -> listener -> parse pool -> client actor pool -> books and models: the sender writes
// the whole stream as fast as the terminal reads it (rate 0) or at an offered rate.
void BM_RealisticStream(benchmark::State& state) {
    const int offered = static_cast<int>(state.range(0));
    const bool deflate = state.range(1) != 0;
    StreamLink link(deflate);
    if (!link.error.empty()) {
        state.SkipWithError(link.error.c_str());
        return;
    }
    drainUiThread();
    std::uint64_t sent = 0;
    std::uint64_t bytes = 0;
    std::uint64_t decoded = 0;
    std::uint64_t overtaken = 0;
    std::uint64_t dropped = 0;
    std::uint64_t skipped = 0;
    std::uint64_t unapplied = 0;
    std::uint64_t holds = 0;
    double wall = 0;
    double cpu = 0;
    double raw = 0;
    double zlibInflate = 0;
    double beastInflate = 0;
    double noting = 0;
    double reader = 0;
    // The most frames seen waiting in the inbound queue: near its bound, the decoding behind it
    // and not the reader sets the pace.
    std::size_t peakWaiting = 0;
    std::vector<double> latency;
    double uiCpu = 0;
    double actorCpu = 0;
    double actorSleeps = 0;
    std::uint64_t batches = 0;
    ClientActor::setBatchProbe(&noteApplied);
    for (auto _ : state) {
        state.PauseTiming();
        const auto payloads = market().frames(kStepsPerRun);
        raw = decodeRate(payloads);
        noting = noteRate(payloads);
        std::shared_ptr<const FrameSender::Wire> wire;
        if (deflate) {
            boost::beast::zlib::deflate_stream zo;
            std::vector<std::string> compressed;
            compressed.reserve(payloads.size());
            for (const auto& p : payloads)
                compressed.push_back(FrameSender::deflated(zo, p));
            zlibInflate = zlibInflateRate(compressed);
            beastInflate = beastInflateRate(compressed);
            wire = std::make_shared<const FrameSender::Wire>(link.sender->wireOf(compressed, true));
        } else {
            wire = std::make_shared<const FrameSender::Wire>(link.sender->wireOf(payloads));
        }
        reader = readerRate(*wire, deflate);
        for (const auto& p : payloads)
            bytes += p.size();
        const auto& queue = link.listener->inboundQueue();
        const auto arrived0 = link.listener->framesRead();
        const auto batched0 = ClientActor::batchedMessages();
        const auto overtaken0 = ClientActor::overtakenInBatches();
        const auto dropped0 = queue.droppedUndecoded();
        const auto skipped0 = queue.skippedUndecoded();
        const auto unapplied0 = queue.skippedUnapplied();
        const auto holds0 = queue.readerHolds();
        const auto batches0 = queue.batchesOut();
        const std::uint64_t count = payloads.size();
        gApplied.firstSeq = SimpleWebSocketListener::lastArrival() + 1;
        gApplied.ns = std::vector<std::atomic<std::int64_t>>(count);
        state.ResumeTiming();

        // The terminal's CPU: the process less the sender's thread and this waiting one.
        const auto threads0 = ThreadTimes::now();
        const double cpu0 = processCpuSeconds() - link.sender->cpuSeconds() - threadCpuSeconds();
        const auto start = Clock::now();
        link.sender->stream(wire, offered);
        const auto deadline = start + std::chrono::seconds(60);
        // Every frame read, and each one decoded and handled, skipped undecoded for a newer one, or
        // dropped undecoded.
        while (link.listener->framesRead() - arrived0 < count ||
               (ClientActor::batchedMessages() - batched0) + (queue.skippedUndecoded() - skipped0) +
                       (queue.droppedUndecoded() - dropped0) <
                   count ||
               queue.inFlight() > 0) {
            if (Clock::now() > deadline)
                break;
            peakWaiting = std::max(peakWaiting, queue.waiting());
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        drainUiThread();
        if (Clock::now() > deadline) {
            state.SkipWithError("the stream did not get through");
            break;
        }
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        if (offered > 0)
            latency = latencyMicros(link.sender->pacedStartNs(), offered, {0.5, 0.99, 1.0});
        cpu += processCpuSeconds() - link.sender->cpuSeconds() - threadCpuSeconds() - cpu0;
        const auto shares = ThreadShares::between(threads0, ThreadTimes::now());
        uiCpu += shares.uiSeconds;
        actorCpu += shares.actorSeconds;
        actorSleeps += shares.actorSleeps;
        batches += queue.batchesOut() - batches0;
        sent += count;
        decoded += ClientActor::batchedMessages() - batched0;
        overtaken += ClientActor::overtakenInBatches() - overtaken0;
        dropped += queue.droppedUndecoded() - dropped0;
        skipped += queue.skippedUndecoded() - skipped0;
        unapplied += queue.skippedUnapplied() - unapplied0;
        holds += queue.readerHolds() - holds0;
    }
    ClientActor::setBatchProbe(nullptr);
    if (latency.size() == 3) {
        state.counters["to_model_p50_us"] = latency[0];
        state.counters["to_model_p99_us"] = latency[1];
        state.counters["to_model_max_us"] = latency[2];
    }
    const double rate = wall > 0 ? static_cast<double>(sent) / wall : 0.0;
    const double cores = wall > 0 ? cpu / wall : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.counters["frames_per_s"] = rate;
    state.counters["offered_per_s"] = offered;
    state.counters["frames_sent"] = static_cast<double>(sent);
    state.counters["frames_decoded"] = static_cast<double>(decoded);
    state.counters["frames_applied"] = static_cast<double>(decoded - overtaken);
    state.counters["frames_overtaken"] = static_cast<double>(overtaken);
    state.counters["frames_dropped"] = static_cast<double>(dropped);
    state.counters["frames_skipped_undecoded"] = static_cast<double>(skipped);
    state.counters["frames_skipped_unapplied"] = static_cast<double>(unapplied);
    state.counters["reader_holds"] = static_cast<double>(holds);
    state.counters["queue_peak_waiting"] = static_cast<double>(peakWaiting);
    state.counters["mean_frame_bytes"] = sent > 0 ? static_cast<double>(bytes) / static_cast<double>(sent) : 0.0;
    state.counters["cores"] = cores;
    // Of them: the UI thread, the actor workers (parse and client actors) and the rest (the
    // link's reader); and how often a worker went to sleep per batch handed out.
    state.counters["cores_ui"] = wall > 0 ? uiCpu / wall : 0.0;
    state.counters["cores_actors"] = wall > 0 ? actorCpu / wall : 0.0;
    state.counters["cores_rest"] = wall > 0 ? (cpu - uiCpu - actorCpu) / wall : 0.0;
    state.counters["actor_sleeps_per_batch"] = batches > 0 ? actorSleeps / static_cast<double>(batches) : 0.0;
    state.counters["actor_ns_per_frame"] = sent > 0 ? actorCpu * 1e9 / static_cast<double>(sent) : 0.0;
    state.counters["raw_decode_per_s"] = raw;
    state.counters["frame_reader_per_s"] = reader;
    state.counters["marks_noted_per_s"] = noting;
    state.counters["per_core_vs_raw"] = cores > 0 && raw > 0 ? rate / cores / raw : 0.0;
    if (deflate) {
        // The ceiling: the terminal's frame reader inflating this wire on one core.
        state.counters["inflate_ceiling_per_s"] = reader;
        state.counters["vs_inflate_ceiling"] = reader > 0 ? rate / reader : 0.0;
        state.counters["zlib_inflate_per_s"] = zlibInflate;
        state.counters["vs_zlib_inflate"] = zlibInflate > 0 ? rate / zlibInflate : 0.0;
        state.counters["beast_inflate_per_s"] = beastInflate;
    }
    state.counters["load_1m"] = bench::loadAverage();
}

// The work every frame costs, on one core: the same frames as the stream's, in batches of the
// link's size, through a parse actor and a client actor of their own on an actor system with one
// worker, fed everything at once so that the worker never sleeps; no socket, reader or wake-up.
// Reported: frames a second of that worker's time (pipeline_per_core_s) beside the single-core
// decode of the same frames (raw_decode_per_s): their ratio (one_core_vs_raw) bounds what
// per_core_vs_raw can reach, before the reader's and the UI thread's share. The UI thread applies
// what the books and models hand it as in the stream (ui_ns_per_frame). Run last: its frames take
// arrival numbers past the stream's.
void BM_PipelineOnOneCore(benchmark::State& state) {
    StreamLink link(false);
    if (!link.error.empty()) {
        state.SkipWithError(link.error.c_str());
        return;
    }
    caf::actor_system_config config;
    config.set("scheduler.policy", caf::atom("sharing"));
    config.set("scheduler.max-threads", 1);
    caf::actor_system system(config);
    auto clients = ClientActor::createPool(system, 1);
    auto parser = ParseMessageActor::createPool(system, clients, 1, ParseMessageActor::Refills::Held);
    drainUiThread();
    double raw = 0;
    double workerSeconds = 0;
    double uiSeconds = 0;
    std::uint64_t frames = 0;
    std::uint64_t seq = SimpleWebSocketListener::lastArrival() + 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        const auto payloads = market().frames(kStepsPerRun);
        raw = decodeRate(payloads);
        std::vector<FrameBatch> batches;
        constexpr std::size_t kBatch = 256;
        for (std::size_t at = 0; at < payloads.size(); at += kBatch) {
            FrameBatch batch;
            for (std::size_t k = at; k < std::min(payloads.size(), at + kBatch); ++k)
                batch.frames.push_back(Frame{++seq, std::make_shared<const std::string>(payloads[k])});
            batches.push_back(std::move(batch));
        }
        const auto batched0 = ClientActor::batchedMessages();
        state.ResumeTiming();
        const auto threads0 = ThreadTimes::now();
        // Eight out at a time, as the link lets them out: each batch's credit, returned on the
        // worker once its messages are handed on, sends the next one from there.
        struct Feed {
            std::vector<FrameBatch> batches;
            std::atomic<std::size_t> next{0};
            caf::actor to;
            static void send(const std::shared_ptr<Feed>& feed) {
                const std::size_t at = feed->next.fetch_add(1);
                if (at >= feed->batches.size())
                    return;
                FrameBatch batch = std::move(feed->batches[at]);
                batch.credit = std::shared_ptr<void>(nullptr, [feed](void*) { send(feed); });
                caf::anon_send(feed->to, std::move(batch));
            }
        };
        auto feed = std::make_shared<Feed>();
        feed->batches = std::move(batches);
        feed->to = parser;
        for (int k = 0; k < 8; ++k)
            Feed::send(feed);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (ClientActor::batchedMessages() - batched0 < payloads.size() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        drainUiThread();
        const auto shares = ThreadShares::between(threads0, ThreadTimes::now());
        workerSeconds += shares.actorSeconds;
        uiSeconds += shares.uiSeconds;
        frames += payloads.size();
    }
    ParseMessageActor::stopPool(parser);
    ClientActor::stopPool(clients);
    parser = nullptr;
    clients = nullptr;
    const double rate = workerSeconds > 0 ? static_cast<double>(frames) / workerSeconds : 0.0;
    state.counters["pipeline_per_core_s"] = rate;
    state.counters["raw_decode_per_s"] = raw;
    state.counters["one_core_vs_raw"] = raw > 0 ? rate / raw : 0.0;
    state.counters["worker_ns_per_frame"] = frames > 0 ? workerSeconds * 1e9 / static_cast<double>(frames) : 0.0;
    state.counters["ui_ns_per_frame"] = frames > 0 ? uiSeconds * 1e9 / static_cast<double>(frames) : 0.0;
    state.counters["load_1m"] = bench::loadAverage();
}

// The raw decode of the stream's frames alone, on one core: the yardstick that other
// programs (real_terminal.py) set their per-message figures beside, without the stream's run.
// The best of its passes: on a shared machine a pass that lost its core to another reads slow.
void BM_RawDecode(benchmark::State& state) {
    double raw = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto payloads = market().frames(kStepsPerRun);
        state.ResumeTiming();
        raw = std::max(raw, decodeRate(payloads));
    }
    state.counters["raw_decode_per_s"] = raw;
    state.counters["raw_decode_ns_per_msg"] = raw > 0 ? 1e9 / raw : 0.0;
    state.counters["load_1m"] = bench::loadAverage();
}

}  // namespace

// As fast as the terminal reads, three runs; then paced, once at each rate: the highest rate
// with no frame dropped is what the terminal sustains.
BENCHMARK(BM_RealisticStream)
    ->ArgNames({"rate", "deflate"})
    ->ArgsProduct({{0}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RealisticStream)
    ->ArgNames({"rate", "deflate"})
    ->ArgsProduct({{100000, 200000, 400000, 800000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PipelineOnOneCore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawDecode)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The terminal's display frame: the models hand the UI thread their changes once a frame.
    FrameTick::setInterval(std::chrono::microseconds(16'667));
    // The benchmarks on a worker; main runs the event loop that applies the books.
    return bench::runBesideEventLoop(app, argc, argv);
}
