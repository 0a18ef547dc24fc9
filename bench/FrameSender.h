#pragma once

// A loopback WebSocket peer that only sends: it accepts one connection (any credentials),
// answers the upgrade with or without permessage-deflate, and then writes the same frame again
// and again from prebuilt bytes, compressed once beforehand, or a whole prebuilt stream. The local trading server
// spends a core per 80 k compressed frames; this sender spends almost nothing, so a benchmark measures the terminal and
// not its peer. What the terminal sends is read and thrown away.

#include "module/protocolbuff/utils/ThreadLatency.h"
#include "support/WsFrames.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/zlib/deflate_stream.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class FrameSender {
public:
    explicit FrameSender(bool deflate) : deflate_(deflate), acceptor_(ioc_) {
        namespace net = boost::asio;
        const net::ip::tcp::endpoint at(net::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(at.protocol());
        acceptor_.set_option(net::socket_base::reuse_address(true));
        acceptor_.bind(at);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { run(); });
    }

    ~FrameSender() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        boost::system::error_code ignored;
        if (!connected_.load()) {
            // Wakes the accept still waiting.
            boost::asio::ip::tcp::socket poke(ioc_);
            poke.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ignored);
        }
        acceptor_.close(ignored);
        if (ws_)
            boost::beast::get_lowest_layer(*ws_).socket().shutdown(boost::asio::socket_base::shutdown_both, ignored);
        thread_.join();
        if (reader_.joinable())
            reader_.join();
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }
    bool connected() const { return connected_.load(); }

    // Sends `count` copies of the frame: at once (perSecond 0) or paced in 1 ms steps. Returns
    // at once; done() tells when the last one was written.
    void flood(const std::string& frame, int perSecond, int count) {
        std::lock_guard lock(mutex_);
        wire_ = encode(frame);
        perSecond_ = perSecond;
        left_ = count;
        cv_.notify_all();
    }
    // The frames of a whole stream, one after another, as they go on the wire, and where each
    // one ends. Built beforehand, so the sending costs only the writes.
    struct Wire {
        std::string bytes;
        std::vector<std::size_t> ends;
    };
    // The payloads as they are, or compressed each on its own when deflate is on (`compressed`:
    // they are already, by deflated()).
    Wire wireOf(const std::vector<std::string>& payloads, bool compressed = false) const {
        Wire out;
        std::size_t bytes = 0;
        for (const auto& p : payloads)
            bytes += p.size() + 10;
        out.bytes.reserve(bytes);
        out.ends.reserve(payloads.size());
        boost::beast::zlib::deflate_stream zo;
        for (const auto& p : payloads) {
            out.bytes += serverFrame(0x2, deflate_ && !compressed ? compress(zo, p) : p, true, deflate_);
            out.ends.push_back(out.bytes.size());
        }
        return out;
    }
    // Writes a prebuilt stream (wireOf) as fast as the terminal reads it (perSecond 0) or paced
    // in 1 ms steps. Returns at once; done() tells when the last byte was written.
    void stream(std::shared_ptr<const Wire> wire, int perSecond = 0) {
        std::lock_guard lock(mutex_);
        stream_ = std::move(wire);
        streamPerSecond_ = perSecond;
        done_ = false;
        cv_.notify_all();
    }
    bool done() const { return done_.load(); }
    // When the last paced stream started, on the steady clock: its frame k left at
    // floor(k * 1000 / perSecond) ms from then.
    std::int64_t pacedStartNs() const { return pacedStartNs_.load(); }
    // A payload as this sender compresses it (raw deflate, no context carried over).
    static std::string deflated(boost::beast::zlib::deflate_stream& zo, const std::string& payload) {
        return compress(zo, payload);
    }
    // Bytes one copy of the frame takes on the wire (header and, when on, compression).
    std::size_t wireSize(const std::string& frame) const { return encode(frame).size(); }
    // CPU time of the sending thread, to leave it out of the terminal's cores.
    double cpuSeconds() const { return cpuNs_.load() / 1e9; }

private:
    // One server frame: FIN, binary, RSV1 when compressed.
    std::string encode(const std::string& payload) const {
        return serverFrame(0x2, deflate_ ? compress(payload) : payload, true, deflate_);
    }

    // Raw deflate with a sync flush, less the final empty block's 00 00 ff ff (RFC 7692); no
    // context carries over, as negotiated.
    static std::string compress(const std::string& payload) {
        boost::beast::zlib::deflate_stream zo;
        return compress(zo, payload);
    }
    static std::string compress(boost::beast::zlib::deflate_stream& zo, const std::string& payload) {
        namespace zlib = boost::beast::zlib;
        zo.reset(6, 15, 8, zlib::Strategy::normal);
        std::string out(payload.size() + 64, '\0');
        zlib::z_params zs;
        zs.next_in = payload.data();
        zs.avail_in = payload.size();
        zs.next_out = out.data();
        zs.avail_out = out.size();
        boost::system::error_code ec;
        zo.write(zs, zlib::Flush::sync, ec);
        out.resize(zs.total_out);
        if (out.size() >= 4 && out.compare(out.size() - 4, 4, std::string("\x00\x00\xff\xff", 4)) == 0)
            out.resize(out.size() - 4);
        return out;
    }

    void run() {
        // The sender stands for the server across the network: on this loaded machine it asks
        // for the short slices the terminal's pipeline threads ask for, so that its own late
        // wake-ups do not read as the terminal's wait.
        ThreadLatency::requestShortSlice();
        namespace net = boost::asio;
        namespace websocket = boost::beast::websocket;
        boost::system::error_code ec;
        net::ip::tcp::socket socket(ioc_);
        acceptor_.accept(socket, ec);
        if (ec)
            return;
        socket.set_option(net::ip::tcp::no_delay(true), ec);
        ws_.emplace(std::move(socket));
        websocket::permessage_deflate pmd;
        pmd.server_enable = deflate_;
        pmd.server_no_context_takeover = true;
        ws_->set_option(pmd);
        ws_->accept(ec);
        if (ec)
            return;
        connected_ = true;
        auto& raw = boost::beast::get_lowest_layer(*ws_).socket();
        // What the terminal sends (its connect and subscriptions) goes nowhere.
        reader_ = std::thread([&raw] {
            char sink[4096];
            boost::system::error_code rec;
            while (!rec)
                raw.read_some(net::buffer(sink), rec);
        });
        for (;;) {
            std::string wire;
            int perSecond = 0;
            int count = 0;
            std::shared_ptr<const Wire> stream;
            int streamPerSecond = 0;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return stop_ || left_ > 0 || stream_; });
                if (stop_)
                    return;
                wire = wire_;
                perSecond = perSecond_;
                count = left_;
                left_ = 0;
                stream.swap(stream_);
                streamPerSecond = streamPerSecond_;
            }
            const auto cpu0 = threadCpuNs();
            if (count > 0 && !send(raw, wire, perSecond, count))
                return;
            if (stream) {
                if (!sendStream(raw, *stream, streamPerSecond))
                    return;
                done_ = true;
            }
            cpuNs_.fetch_add(threadCpuNs() - cpu0);
        }
    }

    bool send(boost::asio::ip::tcp::socket& raw, const std::string& wire, int perSecond, int count) {
        namespace net = boost::asio;
        constexpr int kBlock = 512;
        std::string block;
        block.reserve(wire.size() * kBlock);
        for (int i = 0; i < kBlock; ++i)
            block += wire;
        const int perStep = perSecond > 0 ? std::max(1, perSecond / 1000) : kBlock;
        const auto step = perSecond > 0 ? std::chrono::nanoseconds(1'000'000'000LL * perStep / perSecond)
                                        : std::chrono::nanoseconds(0);
        auto next = std::chrono::steady_clock::now();
        boost::system::error_code ec;
        while (count > 0) {
            int n = std::min(count, perStep);
            count -= n;
            while (n > 0) {
                const int now = std::min(n, kBlock);
                net::write(raw, net::buffer(block.data(), wire.size() * static_cast<std::size_t>(now)), ec);
                if (ec)
                    return false;
                n -= now;
            }
            if (perSecond > 0) {
                next += step;
                std::this_thread::sleep_until(next);
            }
        }
        return true;
    }

    bool sendStream(boost::asio::ip::tcp::socket& raw, const Wire& wire, int perSecond) {
        namespace net = boost::asio;
        boost::system::error_code ec;
        if (perSecond <= 0) {
            constexpr std::size_t kChunk = 256 * 1024;
            for (std::size_t at = 0; at < wire.bytes.size() && !ec; at += kChunk)
                net::write(raw, net::buffer(wire.bytes.data() + at, std::min(kChunk, wire.bytes.size() - at)), ec);
            return !ec;
        }
        // Each millisecond the frames due by then, in one write.
        const auto start = std::chrono::steady_clock::now();
        pacedStartNs_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
        std::size_t sent = 0;
        std::size_t at = 0;
        for (int ms = 1; sent < wire.ends.size(); ++ms) {
            const std::size_t due =
                std::min(wire.ends.size(), static_cast<std::size_t>(static_cast<std::int64_t>(perSecond) * ms / 1000));
            if (due > sent) {
                const std::size_t end = wire.ends[due - 1];
                net::write(raw, net::buffer(wire.bytes.data() + at, end - at), ec);
                if (ec)
                    return false;
                at = end;
                sent = due;
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
        return true;
    }

    static std::int64_t threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    const bool deflate_;
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::optional<boost::beast::websocket::stream<boost::beast::tcp_stream>> ws_;
    std::thread thread_;
    std::thread reader_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> done_{false};
    std::shared_ptr<const Wire> stream_;
    std::atomic<std::int64_t> pacedStartNs_{0};
    int streamPerSecond_ = 0;
    std::atomic<std::int64_t> cpuNs_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::string wire_;
    int perSecond_ = 0;
    int left_ = 0;
};
