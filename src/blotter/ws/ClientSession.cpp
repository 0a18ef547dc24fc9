#include "blotter/ws/ClientSession.h"

#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "blotter/ws/WsHandler.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include <string_view>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace wslink {

std::shared_ptr<spdlog::logger> clientLog() {
    static auto log = LogConfig::get(LogConfig::kWebSocketClientLogger);
    return log;
}

Cause causeOf(const ErrorCode& ec, Cause otherwise) {
    if (ec == beast::error::timeout || ec == net::error::timed_out)
        return Cause::TimedOut;
    return otherwise;
}

Cause networkCauseOf(const ErrorCode& ec) {
    const auto cause = causeOf(ec);
    return cause == Cause::Other ? Cause::Unreachable : cause;
}

namespace {

std::atomic<std::uint64_t> nextSessionId{1};

// How long a close frame sent gets for its answer (or its own write) before the link is dropped.
constexpr std::chrono::seconds kCloseWait{5};

// The frames that came in behind the upgrade response (it ends at its first empty line).
std::string afterResponse(const std::string& captured) {
    const auto end = captured.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : captured.substr(end + 4);
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ClientSession::ClientSession(net::io_context& ioc, WsHandler* handler)
    : ioc_(ioc), resolver_(ioc), handler_(handler), id_(nextSessionId.fetch_add(1)), mask_(std::random_device{}()) {}

ClientSession::~ClientSession() = default;

bool ClientSession::sendBinary(std::string frame) {
    if (!open_.load())
        return false;
    net::post(ioc_, [self = shared_from_this(), f = std::move(frame)]() mutable {
        if (!self->open_.load() || self->closing_)
            return;
        const FrameLane lane = laneOf(f);
        self->send(Outgoing{std::move(f)}, lane);
    });
    return true;
}

void ClientSession::close(int code, const std::string& reason) {
    net::post(ioc_, [self = shared_from_this(), code, reason] {
        if (!self->open_.load() || self->closing_)
            return;
        self->closing_ = true;
        self->closeCode_ = code;
        self->sendClose(code, reason);
        self->closeTimer_.expires_after(kCloseWait);
        self->closeTimer_.async_wait([self](ErrorCode ec) {
            if (!ec)
                self->finish(beast::error::timeout);
        });
    });
}

void ClientSession::abort() {
    net::post(ioc_, [self = shared_from_this()] { self->dropSocket(); });
}

void ClientSession::dropSocket() {
    idleTimer_.cancel();
    closeTimer_.cancel();
    resolver_.cancel();
    closeSocket();
}

void ClientSession::resolve(ConnectPlan plan) {
    const std::string host = plan.endpoint.host;
    const std::string port = plan.endpoint.port;
    resolver_.async_resolve(
        host, port,
        [self = shared_from_this(), plan = std::move(plan)](ErrorCode ec, tcp::resolver::results_type results) {
            if (ec) {
                plan.attempt->fail("Cannot resolve " + plan.endpoint.host + ": " + ec.message(), networkCauseOf(ec));
                return;
            }
            if (!plan.endpoint.secure) {
                for (const auto& r : results) {
                    if (!r.endpoint().address().is_loopback()) {
                        plan.attempt->fail("Refusing unencrypted ws:// to a non-loopback address");
                        return;
                    }
                }
            }
            self->connectResolved(plan, results);
        });
}

void ClientSession::opened(const std::string* extensions, const std::string& captured) {
    FrameReader::Settings settings;
    settings.maxText = maxText_;
    settings.maxBinary = maxBinary_;
    if (extensions)
        FrameReader::applyExtensions(*extensions, settings);
    reader_.emplace(settings);
    reader_->append(afterResponse(captured));
    open_.store(true);
    lastReadNs_ = nowNs();
    armIdleTimer(idleTimeout_);
    logAndContinue(clientLog(), "open handler failed", [&] { handler_->onWebSocketConnect(shared_from_this()); });
    if (handleFrames() && !holdReading())
        readNext();
}

void ClientSession::readNext() {
    auto [at, room] = reader_->space();
    readSome(at, room);
}

bool ClientSession::holdReading() {
    bool held = false;
    logAndContinue(clientLog(), "read hold handler failed", [&] {
        held = handler_->holdReads([weak = weak_from_this()] {
            if (auto self = weak.lock())
                net::post(self->ioc_, [self] { self->resumeReading(); });
        });
    });
    held_ = held;
    return held;
}

void ClientSession::resumeReading() {
    if (!held_ || reported_)
        return;
    held_ = false;
    lastReadNs_ = nowNs();
    readNext();
    noteRead();
}

void ClientSession::onRead(const ErrorCode& ec, std::size_t n) {
    if (ec) {
        finish(ec);
        return;
    }
    lastReadNs_ = nowNs();
    reader_->commit(n);
    if (!handleFrames())
        return;
    if (!holdReading())
        readNext();
    noteRead();
}

// Hands on the messages of the frames read; false when the reading ends (a close or a fault).
bool ClientSession::handleFrames() {
    if (reported_)
        return false;
    messages_.clear();
    const bool ok = reader_->drain(messages_);
    bool closed = false;
    for (auto& m : messages_) {
        switch (m.kind) {
        case FrameReader::Kind::Binary:
            binaries_.push_back(std::move(m.payload));
            break;
        case FrameReader::Kind::Text:
            deliverBinaries();
            logAndContinue(clientLog(), "frame handler failed",
                           [&] { handler_->onWebSocketText(std::move(m.payload)); });
            break;
        case FrameReader::Kind::Ping:
            if (!closing_)
                send(Outgoing{controlFrame(0x0a, m.payload), true}, FrameLane::Control);
            break;
        case FrameReader::Kind::Pong:
            break;
        case FrameReader::Kind::Close:
            FrameReader::parseClose(m.payload, peerCode_, peerReason_);
            closed = true;
            break;
        }
    }
    deliverBinaries();
    if (!ok) {
        const auto& failure = reader_->failure();
        BLOG_ERROR(clientLog(), "WebSocket protocol fault from the server: {}", LogText::escaped(failure.reason));
        fail(failure.code, failure.reason);
        return false;
    }
    if (closed) {
        if (closing_) {
            finish(websocket::error::closed);
        } else {
            // The answer to the server's close; the session ends once it is written.
            closing_ = true;
            peerClosed_ = true;
            queue_.clear();
            sendClose(peerCode_ == 1005 ? 1000 : peerCode_, "");
            closeTimer_.expires_after(kCloseWait);
            closeTimer_.async_wait([self = shared_from_this()](ErrorCode ec) {
                if (!ec)
                    self->finish(websocket::error::closed);
            });
        }
        return false;
    }
    return true;
}

void ClientSession::deliverBinaries() {
    if (binaries_.empty())
        return;
    logAndContinue(clientLog(), "frame handler failed", [&] { handler_->onWebSocketBinaryBatch(binaries_); });
    // What the handler left are spare strings for the next payloads.
    for (auto& spare : binaries_)
        reader_->addSpare(std::move(spare));
    binaries_.clear();
}

// A fault of the peer: the handler hears of it at once, the server gets the close frame with
// the code, then the link is dropped.
void ClientSession::fail(int code, const std::string& reason) {
    if (reported_)
        return;
    closing_ = true;
    queue_.clear();
    sendClose(code, reason);
    logAndContinue(clientLog(), "error handler failed", [&] { handler_->onWebSocketError(reason); });
    report(code, reason, true);
    closeTimer_.expires_after(kCloseWait);
    closeTimer_.async_wait([self = shared_from_this()](ErrorCode ec) {
        if (!ec)
            self->dropSocket();
    });
}

// A control frame of this client: masked, as every client frame.
std::string ClientSession::controlFrame(std::uint8_t opcode, std::string_view payload) {
    payload = payload.substr(0, 125);
    std::string out;
    out.reserve(6 + payload.size());
    out.push_back(static_cast<char>(0x80 | opcode));
    out.push_back(static_cast<char>(0x80 | payload.size()));
    const std::uint32_t key = mask_();
    char mask[4];
    for (int i = 0; i < 4; ++i) {
        mask[i] = static_cast<char>((key >> (8 * i)) & 0xff);
        out.push_back(mask[i]);
    }
    for (std::size_t i = 0; i < payload.size(); ++i)
        out.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return out;
}

void ClientSession::sendClose(int code, const std::string& reason) {
    std::string payload;
    payload.push_back(static_cast<char>((code >> 8) & 0xff));
    payload.push_back(static_cast<char>(code & 0xff));
    payload += reason.substr(0, 123);
    send(Outgoing{controlFrame(0x08, payload), true, true}, FrameLane::Control);
}

// Tells the handler when the reads catch up with the socket. A read that finds its frame
// buffered completes through the io queue, so a check posted behind it sees it land and
// goes round again; the check that sees no read land ran with nothing left to read.
void ClientSession::noteRead() {
    ++reads_;
    if (idleCheckPosted_)
        return;
    idleCheckPosted_ = true;
    readsChecked_ = reads_;
    net::post(ioc_, [self = shared_from_this()] { self->checkReadIdle(); });
}

void ClientSession::checkReadIdle() {
    if (reads_ != readsChecked_ && !reported_) {
        readsChecked_ = reads_;
        net::post(ioc_, [self = shared_from_this()] { self->checkReadIdle(); });
        return;
    }
    idleCheckPosted_ = false;
    if (!reported_)
        logAndContinue(clientLog(), "read idle handler failed", [&] { handler_->onWebSocketReadIdle(); });
}

// One timer for the whole connection: it wakes when the timeout would end counted from the
// last read so far.
void ClientSession::armIdleTimer(std::chrono::nanoseconds wait) {
    if (idleTimeout_.count() <= 0)
        return;
    idleTimer_.expires_after(wait);
    idleTimer_.async_wait([self = shared_from_this()](ErrorCode ec) {
        if (ec || self->reported_)
            return;
        // A held reader reads nothing, however much the server sends meanwhile.
        if (self->held_)
            self->lastReadNs_ = nowNs();
        const auto idle = std::chrono::nanoseconds(nowNs() - self->lastReadNs_);
        if (idle >= self->idleTimeout_) {
            self->finish(beast::error::timeout);
            return;
        }
        self->armIdleTimer(self->idleTimeout_ - idle);
    });
}

void ClientSession::send(Outgoing frame, FrameLane lane) {
    if (queue_.push(std::move(frame), lane))
        writeNext();
}

void ClientSession::writeNext() {
    // The frame stays in the queue, owned, until this write completes.
    const Outgoing& out = queue_.current();
    if (out.raw)
        writeRaw(out.bytes);
    else
        writeMessage(out.bytes);
}

void ClientSession::onWritten(const ErrorCode& ec) {
    const bool wasClose = queue_.current().close;
    if (ec) {
        if (!reported_)
            BLOG_ERROR(clientLog(), "Failed to send message: {}", ec.message());
        queue_.complete();
        queue_.clear();
        if (wasClose && reported_)
            dropSocket();
        return;
    }
    if (wasClose) {
        queue_.complete();
        queue_.clear();
        if (peerClosed_)
            finish(websocket::error::closed);
        else if (reported_)
            dropSocket();
        return;
    }
    if (queue_.complete() && (open_.load() || closing_))
        writeNext();
}

// Tells the handler the link ended; `keepSocket` leaves the socket for a close frame still
// to be written.
void ClientSession::report(int code, const std::string& reason, bool keepSocket) {
    reported_ = true;
    open_.store(false);
    if (!keepSocket) {
        queue_.clear();  // a write in flight keeps its frame until it completes
        dropSocket();
    }
    // The frames read before the end go on before the close event.
    logAndContinue(clientLog(), "read idle handler failed", [&] { handler_->onWebSocketReadIdle(); });
    logAndContinue(clientLog(), "close handler failed", [&] { handler_->onWebSocketClose(code, reason); });
}

void ClientSession::finish(ErrorCode ec) {
    if (reported_) {
        dropSocket();
        return;
    }
    int code = 1006;
    std::string reason;
    if (ec == websocket::error::closed) {
        code = peerCode_ != 0 ? peerCode_ : 1005;
        reason = peerReason_;
        if (closing_ && closeCode_ != 0)
            code = closeCode_;
    } else if (closing_ && closeCode_ != 0) {
        code = closeCode_;
    } else {
        if (ec == beast::error::timeout) {
            code = 1001;
            reason = "Connection Idle Timeout";
        } else {
            reason = ec.message();
        }
        if (ec != net::error::operation_aborted && ec != net::error::eof && ec != websocket::error::closed) {
            logAndContinue(clientLog(), "error handler failed", [&] { handler_->onWebSocketError(ec.message()); });
        }
    }
    report(code, reason, false);
}

}  // namespace wslink
