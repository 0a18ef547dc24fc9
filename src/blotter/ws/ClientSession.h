#pragma once

// Internal to the WebSocket client: the parts of one connection that do not depend on its
// transport. The Beast streams (plain and TLS) live in their own translation units behind this
// header, so no single unit instantiates all of Beast for both transports.

#include "blotter/ws/FrameReader.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "blotter/ws/WsEndpoint.h"
#include "blotter/ws/WsSession.h"
#include "module/protocolbuff/tcp/WriteQueue.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

class WsHandler;

namespace spdlog {
class logger;
}

namespace wslink {

using ErrorCode = boost::system::error_code;
using Cause = WsClient::ConnectError::Cause;

std::shared_ptr<spdlog::logger> clientLog();

// The pending upgrade: settled once, either by the io thread or by the waiting caller's timeout.
// A failure travels as text and status (the caller builds the exception on its own thread).
struct Attempt {
    std::promise<void> promise;
    std::atomic<bool> settled{false};
    std::string error;
    Cause cause = Cause::Other;
    int status = 0;
    std::string peerReason;  // a refused upgrade's answer: its body, or else its reason phrase

    bool fail(const std::string& what, Cause why = Cause::Other, int httpStatus = 0, std::string reason = {}) {
        if (settled.exchange(true))
            return false;
        error = what;
        cause = why;
        status = httpStatus;
        peerReason = std::move(reason);
        promise.set_value();
        return true;
    }
    // Claims the attempt for success; the value is set by fulfil() once the handler has the session.
    bool claim() { return !settled.exchange(true); }
    void fulfil() { promise.set_value(); }
};

// A time limit that ran out is a time-out; any other failure is `otherwise`.
Cause causeOf(const ErrorCode& ec, Cause otherwise = Cause::Other);
// As causeOf, with an unreachable peer for anything but a time-out.
Cause networkCauseOf(const ErrorCode& ec);

// What one connect() asked for, carried through resolution, connection and upgrade.
struct ConnectPlan {
    std::shared_ptr<Attempt> attempt;
    WsEndpoint endpoint;
    UpgradeRequest request;
    WsClient::Policy policy;
    std::chrono::milliseconds timeout{0};
};

// One connection, plain or TLS. Beast connects, upgrades and writes the messages (in the
// transport's subclass); after the upgrade the session reads the frames itself (FrameReader),
// large reads at a time. Every member is touched on the io thread only, except open_ (read
// anywhere).
class ClientSession : public WsSession, public std::enable_shared_from_this<ClientSession> {
public:
    ClientSession(boost::asio::io_context& ioc, WsHandler* handler);
    ~ClientSession() override;

    bool isOpen() const override { return open_.load(); }
    std::uint64_t id() const override { return id_; }
    bool sendBinary(std::string frame) override;
    void close(int code, const std::string& reason) override;
    void abort() override;

    boost::asio::io_context& ioc() { return ioc_; }
    void dropSocket();
    // Resolves the host, then connects the transport (io thread).
    void resolve(ConnectPlan plan);

protected:
    // The link is dropped after this long without a frame; zero: never.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    void setLimits(std::size_t maxText, std::size_t maxBinary) {
        maxText_ = maxText;
        maxBinary_ = maxBinary;
    }
    // Called once the upgrade succeeded and the caller still waits. `extensions`: the answer's
    // extension header when deflate was offered and the server sent one; `captured`: the bytes
    // read with the upgrade answer.
    void opened(const std::string* extensions, const std::string& captured);

    // The transport's part. Each read completes in onRead, each write in onWritten.
    virtual void connectResolved(ConnectPlan plan, const boost::asio::ip::tcp::resolver::results_type& results) = 0;
    virtual void readSome(void* at, std::size_t room) = 0;
    // `bytes` stays owned by the write queue until the write completes.
    virtual void writeRaw(const std::string& bytes) = 0;
    virtual void writeMessage(const std::string& bytes) = 0;
    virtual void closeSocket() = 0;

    void onRead(const ErrorCode& ec, std::size_t n);
    void onWritten(const ErrorCode& ec);

private:
    // One outgoing frame: a message Beast frames (masks, compresses), or a control frame built
    // here and written as it is.
    struct Outgoing {
        std::string bytes;
        bool raw = false;
        bool close = false;
    };

    void readNext();
    // Whether the handler holds the reading; its resume reads again through the io thread.
    bool holdReading();
    void resumeReading();
    bool handleFrames();
    void deliverBinaries();
    void fail(int code, const std::string& reason);
    std::string controlFrame(std::uint8_t opcode, std::string_view payload);
    void sendClose(int code, const std::string& reason);
    void noteRead();
    void checkReadIdle();
    void armIdleTimer(std::chrono::nanoseconds wait);
    void send(Outgoing frame, FrameLane lane);
    void writeNext();
    void report(int code, const std::string& reason, bool keepSocket);
    void finish(ErrorCode ec);

    boost::asio::io_context& ioc_;
    boost::asio::ip::tcp::resolver resolver_;
    WsHandler* handler_;
    const std::uint64_t id_;
    std::atomic<bool> open_{false};
    std::optional<FrameReader> reader_;
    std::vector<FrameReader::Message> messages_;
    std::vector<std::string> binaries_;
    WriteQueue<Outgoing> queue_;
    std::minstd_rand mask_;
    boost::asio::steady_timer idleTimer_{ioc_};
    boost::asio::steady_timer closeTimer_{ioc_};
    std::chrono::milliseconds idleTimeout_{0};
    std::size_t maxText_ = WsClient::Policy{}.maxTextMessageSize;
    std::size_t maxBinary_ = WsClient::Policy{}.maxBinaryMessageSize;
    std::int64_t lastReadNs_ = 0;
    std::uint64_t reads_ = 0;
    std::uint64_t readsChecked_ = 0;
    bool idleCheckPosted_ = false;
    bool held_ = false;  // the handler holds the reading: no read is out
    bool closing_ = false;
    bool peerClosed_ = false;
    int closeCode_ = 0;
    int peerCode_ = 0;
    std::string peerReason_;
    bool reported_ = false;
};

// The sessions of each transport, made in their own translation units.
std::shared_ptr<ClientSession> makePlainSession(boost::asio::io_context& ioc, WsHandler* handler);
std::shared_ptr<ClientSession> makeTlsSession(boost::asio::io_context& ioc, boost::asio::ssl::context& tls,
                                              WsHandler* handler);

}  // namespace wslink
