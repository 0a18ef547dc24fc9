// Frames per second from the local trading server into the terminal's WebSocket client over
// loopback, with and without permessage-deflate; and from the sender of prebuilt frames, which
// costs almost nothing, so the figure is the client's io thread alone (the ceiling of the
// pipeline behind it).

#include "FrameSender.h"
#include "TradingServer.h"
#include "marketdata.pb.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "blotter/ws/WsHandler.h"
#include "blotter/ws/WsSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// CPU time of all threads of the process together, so it can grow faster than the wall clock. Only
// the difference between two readings is useful; 2 s and 500000000 ns read as 2.5.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The server's options and the client's authorization value both take this key, and they have to
// agree for the login to succeed.
constexpr const char* kKey = "0123456789abcdef";

// Totals the binary frames as the client delivers them and lets the benchmark thread sleep until a
// given total is reached. The mutex guards both totals and the awaited number, which the two
// threads share.
struct CountingHandler : WsHandler {
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;

    void onWebSocketConnect(std::shared_ptr<WsSession>) override {}
    void onWebSocketBinary(std::string&& payload) override {
        std::lock_guard lock(mutex);
        ++frames;
        bytes += payload.size();
        // Only the frame waited for wakes the waiter: a wake-up per frame would be measured too.
        if (frames == awaited)
            arrived.notify_all();
    }
    void onWebSocketText(std::string&&) override {}
    void onWebSocketError(const std::string&) override {}
    void onWebSocketClose(int, const std::string&) override {}
    // Zero until the first wait. The frame count is raised before it is compared, so it is at
    // least 1 by then and zero wakes nobody.
    std::uint64_t awaited = 0;
    // Takes a total since the handler was created, not a batch size. If the frames are already in,
    // the predicate returns at once. Otherwise the count rises by one under the lock and cannot
    // jump over the awaited number: with 1990 in and 2000 awaited, the tenth further frame wakes
    // the waiter. Returns false after 30 seconds without reaching it.
    bool waitFor(std::uint64_t n) {
        std::unique_lock lock(mutex);
        awaited = n;
        return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return frames >= n; });
    }
};

void BM_ServerToClientFrames(benchmark::State& state) {
    const bool deflate = state.range(0) != 0;
    const int batch = static_cast<int>(state.range(1));
    // Keeps log lines below warning level out of the measured path.
    spdlog::set_level(spdlog::level::warn);
    MessageUtils::registerAllSchemas();
    ServerOptions options;
    // Port 0 lets the system pick a free port, which is why the client asks the server for its url
    // below.
    options.port = 0;
    options.users = {{"bench", "bench"}};
    options.cipherKey = kKey;
    options.permessageDeflate = deflate;
    TradingServer server(options);
    server.start();
    WsClient client;
    CountingHandler handler;
    UpgradeRequest request;
    request.setHeader("Authorization", UpgradeRequest::authorizationValue("bench", "bench", kKey).value());
    // Compression is used only when the client offers it and the server accepts it, so both sides
    // get the same flag.
    request.permessageDeflate = deflate;
    auto session = client.connect(server.url(), request, &handler, std::chrono::seconds(5));
    // The client's connect can return before the server has counted the connection, and the flood
    // needs a connection to go to.
    TradingServer::waitUntil([&] { return server.openConnections() == 1; });

    // A typical market-data frame: a statistic of one instrument.
    const auto& instrument = server.catalog().instruments().front();
    const auto statistic = server.catalog().statistic(instrument, 3);
    std::uint64_t expected = 0;
    for (auto _ : state) {
        server.flood(statistic, 0, batch);
        // The handler's count is not reset between runs, so the awaited total accumulates: 1000,
        // 2000, 3000.
        expected += static_cast<std::uint64_t>(batch);
        if (!handler.waitFor(expected)) {
            state.SkipWithError("frames did not arrive");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(expected));
    {
        // The link is still open here, so the total is read under the lock its callback uses.
        std::lock_guard lock(handler.mutex);
        state.SetBytesProcessed(static_cast<std::int64_t>(handler.bytes));
    }
    session->close(1000, "");
}

// The same statistic frames from the prebuilt sender; cores is the client's process CPU (less
// the sender's thread) per wall second.
void BM_PrebuiltFramesToClient(benchmark::State& state) {
    const bool deflate = state.range(0) != 0;
    const int batch = static_cast<int>(state.range(1));
    spdlog::set_level(spdlog::level::warn);
    MessageUtils::registerAllSchemas();
    ServerOptions options;
    options.port = 0;
    // This server is not started; it only supplies the catalog from which the statistic is built.
    TradingServer catalogOnly(options);
    const auto& instrument = catalogOnly.catalog().instruments().front();
    const auto frame = MessageUtilHV::serializeMessageByteBuffer(catalogOnly.catalog().statistic(instrument, 3));
    FrameSender sender(deflate);
    WsClient client;
    CountingHandler handler;
    UpgradeRequest request;
    request.permessageDeflate = deflate;
    auto session = client.connect(sender.url(), request, &handler, std::chrono::seconds(5));
    // The frame is tested first, so the dereference in the loop is reached only with an encoded
    // frame.
    if (!frame || !TradingServer::waitUntil([&] { return sender.connected(); })) {
        state.SkipWithError("the sender did not connect");
        return;
    }
    std::uint64_t expected = 0;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        // Baseline for this run. If the process goes from 5.0 to 6.2 CPU seconds and the sender's
        // thread from 1.0 to 1.3, the run adds 6.2 - 1.3 - 4.0 = 0.9; over 0.6 s of wall time that
        // is 1.5 cores.
        const double cpu0 = processCpuSeconds() - sender.cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        sender.flood(*frame, 0, batch);
        expected += static_cast<std::uint64_t>(batch);
        if (!handler.waitFor(expected)) {
            state.SkipWithError("frames did not arrive");
            break;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += processCpuSeconds() - sender.cpuSeconds() - cpu0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(expected));
    state.counters["cores"] = wall > 0 ? cpu / wall : 0.0;
    session->close(1000, "");
}

// The prebuilt sender alone: after the upgrade its bytes are read off the socket in large
// pieces and only counted, so the figure is the pace the sender can set.
void BM_PrebuiltSenderAlone(benchmark::State& state) {
    namespace net = boost::asio;
    namespace websocket = boost::beast::websocket;
    const bool deflate = state.range(0) != 0;
    const int batch = static_cast<int>(state.range(1));
    spdlog::set_level(spdlog::level::warn);
    MessageUtils::registerAllSchemas();
    ServerOptions options;
    options.port = 0;
    TradingServer catalogOnly(options);
    const auto& instrument = catalogOnly.catalog().instruments().front();
    const auto frame = MessageUtilHV::serializeMessageByteBuffer(catalogOnly.catalog().statistic(instrument, 3));
    FrameSender sender(deflate);
    net::io_context ioc;
    websocket::stream<net::ip::tcp::socket> ws(ioc);
    boost::system::error_code ec;
    // The port is the text after the url's last colon, so the colon of the scheme does not matter:
    // a url ending in :9001 gives 9001.
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"),
                             static_cast<std::uint16_t>(std::stoi(sender.url().substr(sender.url().rfind(':') + 1)))},
                            ec);
    websocket::permessage_deflate pmd;
    pmd.client_enable = deflate;
    // Must be set before the handshake, because that is where the extension is negotiated.
    ws.set_option(pmd);
    if (!ec)
        ws.handshake("127.0.0.1", "/", ec);
    if (ec || !frame || !TradingServer::waitUntil([&] { return sender.connected(); })) {
        state.SkipWithError("the sender did not connect");
        return;
    }
    // Size of one frame as sent on the link. No frames are decoded here, so the end of a batch is
    // known only from this number: at 150 bytes, 100000 frames are 15000000 bytes to read.
    const std::size_t wire = sender.wireSize(*frame);
    std::vector<char> sink(256 * 1024);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        // Reading starts only after this call returns, so it relies on the sender writing from its
        // own thread; a batch can be far larger than the socket buffers.
        sender.flood(*frame, 0, batch);
        std::size_t left = wire * static_cast<std::size_t>(batch);
        // A read may end in the middle of a frame, so bytes are counted rather than frames. The
        // min keeps the unsigned remainder from wrapping, and an error ends the loop early.
        while (left > 0 && !ec)
            left -= std::min(left, ws.next_layer().read_some(net::buffer(sink), ec));
        if (ec) {
            state.SkipWithError("the sender's link dropped");
            break;
        }
        frames += static_cast<std::uint64_t>(batch);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    // Closes the TCP socket beneath the WebSocket stream, without a closing handshake.
    ws.next_layer().close(ec);
}

// Over a plain and a compressed link, `batch` frames a run, timed by the wall clock.
benchmark::internal::Benchmark* overBothLinks(benchmark::internal::Benchmark* b, int batch) {
    // The order of the lists fixes the meaning of the arguments: range(0) is deflate and range(1)
    // is the batch, as the benchmarks read them. One batch size gives two runs, plain and
    // compressed.
    return b->ArgsProduct({{0, 1}, {batch}})
        ->ArgNames({"deflate", "batch"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

BENCHMARK(BM_PrebuiltSenderAlone)->Apply([](benchmark::internal::Benchmark* b) {
    overBothLinks(b, 100000)->MinTime(0.5);
});
BENCHMARK(BM_PrebuiltFramesToClient)->Apply([](benchmark::internal::Benchmark* b) {
    overBothLinks(b, 100000)->MinTime(0.5);
});
BENCHMARK(BM_ServerToClientFrames)->Apply([](benchmark::internal::Benchmark* b) { overBothLinks(b, 1000); });

BENCHMARK_MAIN();
