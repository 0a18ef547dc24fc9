#include "blotter/ws/WsClient.h"

#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/ws/FrameReader.h"
#include "blotter/ws/WsEndpoint.h"
#include "blotter/ws/WsHandler.h"
#include "blotter/ws/WsSession.h"
#include "module/protocolbuff/tcp/WriteQueue.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <deque>
#include <future>
#include <optional>
#include <random>
#include <string_view>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

std::shared_ptr<spdlog::logger> clientLog() {
    static auto log = LogConfig::get(LogConfig::kWebSocketClientLogger);
    return log;
}

std::atomic<std::uint64_t> nextSessionId{1};

// Passes everything through to the stream below. While the upgrade response is read it keeps a
// copy of the bytes read: frames the server sent right behind its answer arrive in the same
// read, and the session reads its frames itself from then on.
template <class Next>
class CapturingLayer {
public:
    using executor_type = typename Next::executor_type;
    using next_layer_type = Next;

    template <class... Args>
    explicit CapturingLayer(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() { return next_; }
    const Next& next_layer() const { return next_; }

    // The bytes read so far; nothing is kept from now on.
    std::string takeCaptured() {
        capturing_ = false;
        return std::move(captured_);
    }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return net::async_initiate<Handler, void(beast::error_code, std::size_t)>(
            [this](auto h, const Buffers& b) {
                auto ex = net::get_associated_executor(h, next_.get_executor());
                next_.async_read_some(
                    b, net::bind_executor(ex, [this, b, h = std::move(h)](beast::error_code ec, std::size_t n) mutable {
                        if (capturing_ && n > 0) {
                            const std::size_t at = captured_.size();
                            captured_.resize(at + n);
                            net::buffer_copy(net::buffer(captured_.data() + at, n), b);
                        }
                        std::move(h)(ec, n);
                    }));
            },
            handler, buffers);
    }

    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_write_some(buffers, std::forward<Handler>(handler));
    }

private:
    Next next_;
    std::string captured_;
    bool capturing_ = true;
};

template <class Next, class Handler>
void async_teardown(beast::role_type role, CapturingLayer<Next>& layer, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, layer.next_layer(), std::forward<Handler>(handler));
}

template <class Next>
void teardown(beast::role_type role, CapturingLayer<Next>& layer, beast::error_code& ec) {
    using beast::websocket::teardown;
    teardown(role, layer.next_layer(), ec);
}

// The frames that came in behind the upgrade response (it ends at its first empty line).
std::string afterResponse(const std::string& captured) {
    const auto end = captured.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : captured.substr(end + 4);
}

// One outgoing frame: a message Beast frames (masks, compresses), or a control frame built here
// and written as it is.
struct Outgoing {
    std::string bytes;
    bool raw = false;
    bool close = false;
};

// How long a close frame sent gets for its answer (or its own write) before the link is dropped.
constexpr std::chrono::seconds kCloseWait{5};

// One connection, plain or TLS. Beast connects, upgrades and writes the messages; after the
// upgrade the session reads the frames itself (FrameReader), large reads at a time. Every member
// below the stream is touched on the io thread only, except open_ (read anywhere).
template <class Transport>
class Session : public WsSession, public std::enable_shared_from_this<Session<Transport>> {
public:
    using Ws = websocket::stream<CapturingLayer<Transport>>;

    template <class... Args>
    Session(net::io_context& ioc, WsHandler* handler, Args&&... args)
        : ioc_(ioc),
          ws_(std::forward<Args>(args)...),
          resolver_(ioc),
          handler_(handler),
          mask_(std::random_device{}()) {}

    Ws& ws() { return ws_; }
    Transport& transport() { return ws_.next_layer().next_layer(); }
    tcp::resolver& resolver() { return resolver_; }
    http::response<http::string_body>& response() { return response_; }
    net::io_context& ioc() { return ioc_; }

    bool isOpen() const override { return open_.load(); }
    std::uint64_t id() const override { return id_; }

    bool sendBinary(std::string frame) override {
        if (!open_.load())
            return false;
        net::post(ioc_, [self = this->shared_from_this(), f = std::move(frame)]() mutable {
            if (!self->open_.load() || self->closing_)
                return;
            const FrameLane lane = laneOf(f);
            self->send(Outgoing{std::move(f)}, lane);
        });
        return true;
    }

    void close(int code, const std::string& reason) override {
        net::post(ioc_, [self = this->shared_from_this(), code, reason] {
            if (!self->open_.load() || self->closing_)
                return;
            self->closing_ = true;
            self->closeCode_ = code;
            self->sendClose(code, reason);
            self->closeTimer_.expires_after(kCloseWait);
            self->closeTimer_.async_wait([self](beast::error_code ec) {
                if (!ec)
                    self->finish(beast::error::timeout);
            });
        });
    }

    void abort() override {
        net::post(ioc_, [self = this->shared_from_this()] { self->dropSocket(); });
    }

    void dropSocket() {
        beast::error_code ignored;
        idleTimer_.cancel();
        closeTimer_.cancel();
        resolver_.cancel();
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    // The link is dropped after this long without a frame; zero: never.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    void setLimits(std::size_t maxText, std::size_t maxBinary) {
        maxText_ = maxText;
        maxBinary_ = maxBinary;
    }

    // Called once the upgrade succeeded and the caller still waits.
    void opened(bool deflateOffered) {
        FrameReader::Settings settings;
        settings.maxText = maxText_;
        settings.maxBinary = maxBinary_;
        if (deflateOffered) {
            const auto ext = response_.find(http::field::sec_websocket_extensions);
            if (ext != response_.end())
                FrameReader::applyExtensions(std::string_view(ext->value().data(), ext->value().size()), settings);
        }
        reader_.emplace(settings);
        reader_->append(afterResponse(ws_.next_layer().takeCaptured()));
        open_.store(true);
        lastReadNs_ = nowNs();
        armIdleTimer(idleTimeout_);
        logAndContinue(clientLog(), "open handler failed",
                       [&] { handler_->onWebSocketConnect(this->shared_from_this()); });
        if (handleFrames())
            readNext();
    }

private:
    void readNext() {
        auto [at, room] = reader_->space();
        transport().async_read_some(net::buffer(at, room),
                                    [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                                        if (ec) {
                                            self->finish(ec);
                                            return;
                                        }
                                        self->lastReadNs_ = nowNs();
                                        self->reader_->commit(n);
                                        if (!self->handleFrames())
                                            return;
                                        self->readNext();
                                        self->noteRead();
                                    });
    }

    // Hands on the messages of the frames read; false when the reading ends (a close or a fault).
    bool handleFrames() {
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
            BLOG_ERROR(clientLog(), "WebSocket protocol fault from the server: {}", failure.reason);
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
                closeTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
                    if (!ec)
                        self->finish(websocket::error::closed);
                });
            }
            return false;
        }
        return true;
    }

    void deliverBinaries() {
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
    void fail(int code, const std::string& reason) {
        if (reported_)
            return;
        closing_ = true;
        queue_.clear();
        sendClose(code, reason);
        logAndContinue(clientLog(), "error handler failed", [&] { handler_->onWebSocketError(reason); });
        report(code, reason, true);
        closeTimer_.expires_after(kCloseWait);
        closeTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->dropSocket();
        });
    }

    // A control frame of this client: masked, as every client frame.
    std::string controlFrame(std::uint8_t opcode, std::string_view payload) {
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

    void sendClose(int code, const std::string& reason) {
        std::string payload;
        payload.push_back(static_cast<char>((code >> 8) & 0xff));
        payload.push_back(static_cast<char>(code & 0xff));
        payload += reason.substr(0, 123);
        send(Outgoing{controlFrame(0x08, payload), true, true}, FrameLane::Control);
    }

    // Tells the handler when the reads catch up with the socket. A read that finds its frame
    // buffered completes through the io queue, so a check posted behind it sees it land and
    // goes round again; the check that sees no read land ran with nothing left to read.
    void noteRead() {
        ++reads_;
        if (idleCheckPosted_)
            return;
        idleCheckPosted_ = true;
        readsChecked_ = reads_;
        net::post(ioc_, [self = this->shared_from_this()] { self->checkReadIdle(); });
    }

    void checkReadIdle() {
        if (reads_ != readsChecked_ && !reported_) {
            readsChecked_ = reads_;
            net::post(ioc_, [self = this->shared_from_this()] { self->checkReadIdle(); });
            return;
        }
        idleCheckPosted_ = false;
        if (!reported_)
            logAndContinue(clientLog(), "read idle handler failed", [&] { handler_->onWebSocketReadIdle(); });
    }

    static std::int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // One timer for the whole connection: it wakes when the timeout would end counted from the
    // last read so far.
    void armIdleTimer(std::chrono::nanoseconds wait) {
        if (idleTimeout_.count() <= 0)
            return;
        idleTimer_.expires_after(wait);
        idleTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->reported_)
                return;
            const auto idle = std::chrono::nanoseconds(nowNs() - self->lastReadNs_);
            if (idle >= self->idleTimeout_) {
                self->finish(beast::error::timeout);
                return;
            }
            self->armIdleTimer(self->idleTimeout_ - idle);
        });
    }

    void send(Outgoing frame, FrameLane lane) {
        if (queue_.push(std::move(frame), lane))
            writeNext();
    }

    void writeNext() {
        const Outgoing& out = queue_.current();
        // The frame stays in the queue, owned, until this write completes.
        auto done = [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            const bool wasClose = self->queue_.current().close;
            if (ec) {
                if (!self->reported_)
                    BLOG_ERROR(clientLog(), "Failed to send message: {}", ec.message());
                self->queue_.complete();
                self->queue_.clear();
                if (wasClose && self->reported_)
                    self->dropSocket();
                return;
            }
            if (wasClose) {
                self->queue_.complete();
                self->queue_.clear();
                if (self->peerClosed_)
                    self->finish(websocket::error::closed);
                else if (self->reported_)
                    self->dropSocket();
                return;
            }
            if (self->queue_.complete() && (self->open_.load() || self->closing_))
                self->writeNext();
        };
        if (out.raw) {
            net::async_write(transport(), net::buffer(out.bytes), std::move(done));
        } else {
            ws_.binary(true);
            ws_.async_write(net::buffer(out.bytes), std::move(done));
        }
    }

    // Tells the handler the link ended; `keepSocket` leaves the socket for a close frame still
    // to be written.
    void report(int code, const std::string& reason, bool keepSocket) {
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

    void finish(beast::error_code ec) {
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

    net::io_context& ioc_;
    Ws ws_;
    tcp::resolver resolver_;
    WsHandler* handler_;
    const std::uint64_t id_ = nextSessionId.fetch_add(1);
    std::atomic<bool> open_{false};
    http::response<http::string_body> response_;
    std::optional<FrameReader> reader_;
    std::vector<FrameReader::Message> messages_;
    std::vector<std::string> binaries_;
    WriteQueue<Outgoing> queue_;
    std::minstd_rand mask_;
    net::steady_timer idleTimer_{ioc_};
    net::steady_timer closeTimer_{ioc_};
    std::chrono::milliseconds idleTimeout_{0};
    std::size_t maxText_ = WsClient::Policy{}.maxTextMessageSize;
    std::size_t maxBinary_ = WsClient::Policy{}.maxBinaryMessageSize;
    std::int64_t lastReadNs_ = 0;
    std::uint64_t reads_ = 0;
    std::uint64_t readsChecked_ = 0;
    bool idleCheckPosted_ = false;
    bool closing_ = false;
    bool peerClosed_ = false;
    int closeCode_ = 0;
    int peerCode_ = 0;
    std::string peerReason_;
    bool reported_ = false;
};

// The pending upgrade: settled once, either by the io thread or by the waiting caller's timeout.
// A failure travels as text and status (the caller builds the exception on its own thread).
struct Attempt {
    using Cause = WsClient::ConnectError::Cause;
    std::promise<void> promise;
    std::atomic<bool> settled{false};
    std::string error;
    Cause cause = Cause::Other;
    int status = 0;

    bool fail(const std::string& what, Cause why = Cause::Other, int httpStatus = 0) {
        if (settled.exchange(true))
            return false;
        error = what;
        cause = why;
        status = httpStatus;
        promise.set_value();
        return true;
    }
    // Claims the attempt for success; the value is set by fulfil() once the handler has the session.
    bool claim() { return !settled.exchange(true); }
    void fulfil() { promise.set_value(); }
};

// A time limit that ran out is a time-out; any other failure is `otherwise`.
WsClient::ConnectError::Cause causeOf(const beast::error_code& ec,
                                      WsClient::ConnectError::Cause otherwise = WsClient::ConnectError::Cause::Other) {
    using Cause = WsClient::ConnectError::Cause;
    if (ec == beast::error::timeout || ec == net::error::timed_out)
        return Cause::TimedOut;
    return otherwise;
}

WsClient::ConnectError::Cause networkCauseOf(const beast::error_code& ec) {
    const auto cause = causeOf(ec);
    return cause == WsClient::ConnectError::Cause::Other ? WsClient::ConnectError::Cause::Unreachable : cause;
}

template <class S>
void configureAndHandshake(const std::shared_ptr<S>& s, const std::shared_ptr<Attempt>& attempt,
                           const WsEndpoint& endpoint, const UpgradeRequest& request, const WsClient::Policy& policy,
                           std::chrono::milliseconds timeout) {
    auto& ws = s->ws();
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = timeout;
    // The session's own timer watches for idleness (see armIdleTimer).
    t.idle_timeout = websocket::stream_base::none();
    s->setIdleTimeout(policy.idleTimeout);
    t.keep_alive_pings = false;
    ws.set_option(t);
    if (request.permessageDeflate) {
        websocket::permessage_deflate pmd;
        pmd.client_enable = true;
        ws.set_option(pmd);
    }
    s->setLimits(policy.maxTextMessageSize, policy.maxBinaryMessageSize);
    ws.set_option(websocket::stream_base::decorator([headers = request.headers](websocket::request_type& req) {
        req.set(http::field::user_agent, "blotter");
        for (const auto& [name, value] : headers)
            req.set(name, value);
    }));
    const bool deflate = request.permessageDeflate;
    ws.async_handshake(s->response(), endpoint.hostHeader(), endpoint.target,
                       [s, attempt, deflate](beast::error_code ec) {
                           if (ec) {
                               const int status = static_cast<int>(s->response().result_int());
                               if (ec == websocket::error::upgrade_declined && status != 0)
                                   attempt->fail("WebSocket upgrade refused: " + std::to_string(status) + " " +
                                                     std::string(s->response().reason()),
                                                 Attempt::Cause::Declined, status);
                               else
                                   attempt->fail("WebSocket handshake failed: " + ec.message(),
                                                 causeOf(ec, Attempt::Cause::Handshake));
                               s->dropSocket();
                               return;
                           }
                           if (!attempt->claim()) {
                               // The caller gave up waiting: this late connection is not wanted.
                               s->dropSocket();
                               return;
                           }
                           s->opened(deflate);
                           attempt->fulfil();
                       });
}

}  // namespace

WsClient::WsClient() : tls_(ssl::context::tls_client) {
    tls_.set_default_verify_paths();
    tls_.set_verify_mode(ssl::verify_peer);
    tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    start();
}

WsClient::~WsClient() { stop(); }

void WsClient::setPolicy(const Policy& policy) {
    std::lock_guard lock(mutex_);
    policy_ = policy;
}

WsClient::Policy WsClient::policy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

void WsClient::trust(const std::string& pemCertificate) { tls_.add_certificate_authority(net::buffer(pemCertificate)); }

void WsClient::start() {
    std::lock_guard life(lifecycle_);
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return;
    ioc_.restart();
    work_.emplace(net::make_work_guard(ioc_));
    thread_ = std::thread([this] {
        ioThreadId_.store(std::this_thread::get_id());
        for (;;) {
            try {
                ioc_.run();
                break;
            } catch (const std::exception& e) {
                BLOG_ERROR(clientLog(), "io thread: {}", e.what());
            }
        }
    });
}

void WsClient::stop() {
    // The io thread stopping itself only detaches; it must not wait for a start elsewhere.
    std::unique_lock life(lifecycle_, std::defer_lock);
    if (!onIoThread())
        life.lock();
    std::thread t;
    std::map<std::uint64_t, std::function<void()>> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(pending_);
        if (!thread_.joinable())
            return;
        work_.reset();
        ioc_.stop();
        t = std::move(thread_);
    }
    // A caller still waiting for its upgrade gets its answer now, not at its timeout.
    for (auto& [id, abort] : pending)
        abort();
    if (t.get_id() == std::this_thread::get_id())
        t.detach();
    else
        t.join();
    ioThreadId_.store(std::thread::id{});
}

bool WsClient::isRunning() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

bool WsClient::onIoThread() const { return ioThreadId_.load() == std::this_thread::get_id(); }

std::shared_ptr<WsSession> WsClient::connect(const std::string& url, const UpgradeRequest& request, WsHandler* handler,
                                             std::chrono::milliseconds timeout) {
    if (onIoThread())
        throw ConnectError("connect called on the link's own io thread");
    if (!isRunning())
        throw ConnectError("WebSocket client is not started");
    std::string why;
    const auto endpoint = WsEndpoint::parse(url, &why);
    if (!endpoint)
        throw ConnectError("Invalid WebSocket address (" + why + ")");
    if (!endpoint->secure && !WsEndpoint::isLoopbackName(endpoint->host))
        throw ConnectError("Refusing unencrypted ws:// to a non-loopback host (" + endpoint->host + "); use wss://");
    const auto policy = this->policy();
    auto attempt = std::make_shared<Attempt>();
    auto result = attempt->promise.get_future();
    std::shared_ptr<WsSession> session;
    std::function<void()> abortAttempt;

    auto onResolved = [attempt, endpoint = *endpoint](auto s, auto next) {
        s->resolver().async_resolve(
            endpoint.host, endpoint.port,
            [s, attempt, endpoint, next](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) {
                    attempt->fail("Cannot resolve " + endpoint.host + ": " + ec.message(), networkCauseOf(ec));
                    return;
                }
                if (!endpoint.secure) {
                    for (const auto& r : results) {
                        if (!r.endpoint().address().is_loopback()) {
                            attempt->fail("Refusing unencrypted ws:// to a non-loopback address");
                            return;
                        }
                    }
                }
                next(s, results);
            });
    };

    if (endpoint->secure) {
        using S = Session<beast::ssl_stream<beast::tcp_stream>>;
        auto s = std::make_shared<S>(ioc_, handler, ioc_, tls_);
        session = s;
        abortAttempt = [s] { net::post(s->ioc(), [s] { s->dropSocket(); }); };
        net::post(ioc_, [=, ep = *endpoint, req = request] {
            onResolved(s, [=](std::shared_ptr<S> s2, tcp::resolver::results_type results) {
                beast::get_lowest_layer(s2->ws()).expires_after(timeout);
                beast::get_lowest_layer(s2->ws()).async_connect(results, [=](beast::error_code ec,
                                                                             const tcp::endpoint&) {
                    if (ec) {
                        attempt->fail("Cannot connect to " + ep.hostHeader() + ": " + ec.message(), networkCauseOf(ec));
                        return;
                    }
                    auto* native = s2->transport().native_handle();
                    if (!SSL_set_tlsext_host_name(native, ep.host.c_str())) {
                        attempt->fail("TLS: cannot set the server name", Attempt::Cause::Tls);
                        return;
                    }
                    s2->transport().set_verify_callback(ssl::host_name_verification(ep.host));
                    s2->transport().async_handshake(ssl::stream_base::client, [=](beast::error_code hec) {
                        if (hec) {
                            attempt->fail("TLS handshake with " + ep.host + " failed: " + hec.message(),
                                          causeOf(hec, Attempt::Cause::Tls));
                            s2->dropSocket();
                            return;
                        }
                        configureAndHandshake(s2, attempt, ep, req, policy, timeout);
                    });
                });
            });
        });
    } else {
        using S = Session<beast::tcp_stream>;
        auto s = std::make_shared<S>(ioc_, handler, ioc_);
        session = s;
        abortAttempt = [s] { net::post(s->ioc(), [s] { s->dropSocket(); }); };
        net::post(ioc_, [=, ep = *endpoint, req = request] {
            onResolved(s, [=](std::shared_ptr<S> s2, tcp::resolver::results_type results) {
                beast::get_lowest_layer(s2->ws()).expires_after(timeout);
                beast::get_lowest_layer(s2->ws()).async_connect(results, [=](beast::error_code ec,
                                                                             const tcp::endpoint&) {
                    if (ec) {
                        attempt->fail("Cannot connect to " + ep.hostHeader() + ": " + ec.message(), networkCauseOf(ec));
                        return;
                    }
                    configureAndHandshake(s2, attempt, ep, req, policy, timeout);
                });
            });
        });
    }

    std::uint64_t pendingId = 0;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            throw ConnectError("WebSocket client is not started");
        pendingId = nextPending_++;
        pending_.emplace(pendingId, [attempt] { attempt->fail("WebSocket client stopped"); });
    }
    struct Unregister {
        WsClient* self;
        std::uint64_t id;
        ~Unregister() {
            std::lock_guard lock(self->mutex_);
            self->pending_.erase(id);
        }
    } unregister{this, pendingId};

    if (result.wait_for(timeout) != std::future_status::ready) {
        if (attempt->fail("Connection to " + endpoint->hostHeader() + " not open after " +
                              std::to_string(timeout.count()) + " ms",
                          Attempt::Cause::TimedOut))
            abortAttempt();
    }
    result.wait();
    if (!attempt->error.empty())
        throw ConnectError(attempt->error, attempt->cause, attempt->status);
    return session;
}
