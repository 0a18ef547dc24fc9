// The local trading server's network: the io thread, the acceptor, the upgrade of each
// connection, its frames in and out, the periodic timers and the fault modes that act on them.
#include "TradingServerImpl.h"

#include "module/protocolbuff/tcp/WriteQueue.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <future>
#include <stdexcept>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Accepts WebSocket clients on the loopback address and moves their frames from handlers that run
// on one io thread. A connection passes from acceptNext through start and upgrade to read, whose
// handler starts the next read; outgoing frames go through send into a queue that writeNext drains
// one at a time. Pending handlers hold a shared_ptr to their connection or to the server state,
// which keeps it alive until they finish. Connection state has no lock of its own, so calls from
// other threads post their work to the io_context. start() must have run before setListening(),
// which waits for that thread.
struct TradingServer::Impl::Io {
    // Declared first because the acceptor and the timers are built from it and must be destroyed
    // before it.
    net::io_context ioc;
    // Keeps run() from returning while no operation is pending; stop() resets it so that the
    // thread can finish.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::thread thread;
    tcp::acceptor acceptor{ioc};
    net::steady_timer floodTimer{ioc};
    net::steady_timer marketTimer{ioc};
    net::steady_timer newsTimer{ioc};
};

struct Connection::Wire {
    Wire(tcp::socket socket, net::io_context& ioc) : ws(std::move(socket)), timer(ioc) {}

    websocket::stream<beast::tcp_stream> ws;
    net::steady_timer timer;
    beast::flat_buffer buffer;
    // A member because the asynchronous read fills it and upgrade() still needs it after a
    // possible delay.
    http::request<http::string_body> request;
    struct Outgoing {
        std::shared_ptr<const std::string> bytes;
        bool text = false;
    };
    WriteQueue<Outgoing> queue;
    std::size_t queuedBytes = 0;  // of the frames in queue, the one being written included

    // The frame being written stays because async_write still points into its bytes. With 100, 200
    // and 300 bytes queued and the first being written, queuedBytes falls from 600 to 100.
    void clearQueue() {
        queue.clear();
        queuedBytes = queue.writing() ? queue.current().bytes->size() : 0;
    }
    // The frame being written is done with (written or failed): the next one, if any.
    bool completeWrite() {
        // Subtracted before complete(), after which current() may no longer be the frame that was
        // written.
        queuedBytes -= queue.current().bytes->size();
        return queue.complete();
    }
};

TradingServer::Impl::Impl(ServerOptions o) : options(std::move(o)), io(std::make_unique<Io>()) {}

// Defined here, where Io is a complete type, as the unique_ptr to it requires.
TradingServer::Impl::~Impl() = default;

// Never runs f inside the call, so the caller gets control back without waiting for its effect.
void TradingServer::Impl::post(std::function<void()> f) { net::post(io->ioc, std::move(f)); }

// The token bucket starts full, so a new session may send a whole burst at once.
Connection::Connection(std::shared_ptr<TradingServer::Impl> s, std::unique_ptr<Wire> w, std::uint64_t id)
    : server(std::move(s)), wire(std::move(w)), id(id), tokens(server->options.inboundBurst) {}

Connection::~Connection() = default;

namespace {
// Answers in plain HTTP on the layer under the WebSocket stream, since no handshake has taken
// place. The handler captures the response because async_write needs it alive until it completes.
void refuseUpgrade(Connection& c, http::status status) {
    c.server->refused.fetch_add(1);
    auto& w = *c.wire;
    auto res = std::make_shared<http::response<http::string_body>>(status, w.request.version());
    res->set(http::field::server, "trading-server");
    res->set(http::field::content_type, "text/plain");
    res->body() = std::string(http::obsolete_reason(status));
    res->keep_alive(false);
    res->prepare_payload();
    http::async_write(w.ws.next_layer(), *res, [self = c.shared_from_this(), res](beast::error_code, std::size_t) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->wire->ws).socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}
}  // namespace

void Connection::start() {
    // This deadline ends a request that never finishes arriving; it stays set until upgrade()
    // lifts it.
    beast::get_lowest_layer(wire->ws).expires_after(std::chrono::seconds(30));
    http::async_read(wire->ws.next_layer(), wire->buffer, wire->request,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec)
                             return;
                         const int delay = self->server->upgradeDelayMs.load();
                         if (delay > 0) {
                             // A timer rather than a sleep: the other connections share this
                             // thread and must go on meanwhile.
                             self->wire->timer.expires_after(std::chrono::milliseconds(delay));
                             self->wire->timer.async_wait([self](beast::error_code tec) {
                                 if (!tec)
                                     self->upgrade();
                             });
                         } else {
                             self->upgrade();
                         }
                     });
}

// The order of the checks decides the answer: a wrong path gets 404 even while a refusal status is
// set, and that status comes before the login, so valid credentials are refused with it too.
void Connection::upgrade() {
    auto& request = wire->request;
    auto& ws = wire->ws;
    if (!websocket::is_upgrade(request))
        return refuseUpgrade(*this, http::status::bad_request);
    // The query is cut off before comparing, so "/ws?x=1" matches a configured path of "/ws".
    std::string target(request.target());
    if (const auto q = target.find('?'); q != std::string::npos)
        target.erase(q);
    if (target != server->options.path)
        return refuseUpgrade(*this, http::status::not_found);
    if (const int status = server->refuseStatus.load(); status != 0)
        return refuseUpgrade(*this, static_cast<http::status>(status));
    const auto auth = request.find(http::field::authorization);
    // A missing header and rejected credentials both leave login empty and get the same 401.
    auto login = auth == request.end() ? std::nullopt : server->authorized(std::string(auth->value()));
    if (!login)
        return refuseUpgrade(*this, http::status::unauthorized);
    user = std::move(*login);

    // The WebSocket stream keeps its own timeouts from here on; the deadline of the TCP layer
    // would otherwise cut a session that is working.
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    websocket::permessage_deflate pmd;
    pmd.server_enable = server->options.permessageDeflate;
    ws.set_option(pmd);
    // 100 MiB (100 * 1024 * 1024); a larger message fails the read, which ends the session.
    ws.read_message_max(104'857'600);
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "trading-server"); }));
    ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) {
            self->server->answered.fetch_add(1);
            return;
        }
        self->isOpen = true;
        self->server->open.fetch_add(1);
        self->server->accepted.fetch_add(1);
        self->server->connections[self->id] = self;
        // Counted last: whoever sees it also sees the connection open.
        self->server->answered.fetch_add(1);
        // With close code 0 this drops the session at once; the read below then fails, and its
        // call to end() returns early because ended is already set.
        if (self->server->hangUp.load() == static_cast<int>(TradingServer::HangUp::AfterUpgrade))
            self->hangUp();
        self->read();  // takes the answer to a close as well
    });
}

// One read is pending at a time and the next starts after the answer, so messages are handled in
// the order they arrive. The buffer is cleared first because async_read appends to it.
void Connection::read() {
    wire->buffer.clear();
    wire->ws.async_read(wire->buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec)
            return self->end();
        // A message over the rate is discarded before it is parsed or recorded, yet reading goes
        // on, so the session survives and a close is still noticed.
        if (!self->admit())
            return self->read();
        std::string bytes = beast::buffers_to_string(self->wire->buffer.data());
        MessagePtr message;
        // A text frame leaves message null: it is recorded but gets no answer.
        if (self->wire->ws.got_binary())
            message = MessageUtilHV::onDeserializeMessage(bytes);
        self->server->record(self->id, bytes, message);
        if (message) {
            try {
                self->answer(*message);
            } catch (const std::exception& e) {
                BLOG_ERROR(serverLog(), "answer failed: {}", e.what());
            }
        }
        self->read();
    });
}

// Token bucket: time refills it up to inboundBurst and each admitted message takes one token. At 2
// per second, an empty bucket holds 1 token after 0.5 s and admits one message.
bool Connection::admit() {
    const auto& o = server->options;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - refilled).count();
    refilled = now;
    tokens = std::min(o.inboundBurst, tokens + elapsed * o.inboundPerSecond);
    if (tokens >= 1) {
        tokens -= 1;
        if (limitedNow > 0)
            BLOG_WARN(serverLog(), "sesión de {} (conexión {}): {} mensajes descartados por exceso", user, id,
                      limitedNow);
        limitedNow = 0;
        return true;
    }
    // Only the first discarded message of a run is logged here; the run's total is logged when a
    // message is next admitted, so an excess does not flood the log.
    if (limitedNow++ == 0)
        BLOG_WARN(serverLog(), "sesión de {} (conexión {}) envía más de {} mensajes por segundo: se descartan", user,
                  id, o.inboundPerSecond);
    server->limited.fetch_add(1);
    return false;
}

// Reached from a failed read and from drop(), often both for one session; ended makes the second
// call do nothing, so the open count falls once.
void Connection::end() {
    if (ended)
        return;
    ended = true;
    if (isOpen)
        server->open.fetch_sub(1);
    isOpen = false;
    wire->clearQueue();  // a write in flight keeps its frame until it completes
    wire->timer.cancel();
    server->connections.erase(id);
}

// The frame's bytes are shared, not copied, so one frame can wait in many sessions' queues. The
// session may already be ended when this returns, if the frame took it over a limit.
void Connection::send(std::shared_ptr<const std::string> frame, bool text) {
    if (!isOpen || !frame)
        return;
    const FrameLane lane = text ? FrameLane::Control : laneOf(*frame);
    // Read before the move below, which empties frame.
    wire->queuedBytes += frame->size();
    // push() tells whether a write has to be started; otherwise the handler of the write in
    // progress takes the next frame.
    if (wire->queue.push(Wire::Outgoing{std::move(frame), text}, lane))
        writeNext();
    const auto& o = server->options;
    // Checked after queueing, so the frame that passes a limit triggers the cut; a queue exactly
    // at the limit is kept.
    if (wire->queue.size() > o.maxQueuedFrames || wire->queuedBytes > o.maxQueuedBytes) {
        BLOG_WARN(serverLog(), "sesión de {} (conexión {}) no lee: {} mensajes y {} bytes en cola; se corta", user, id,
                  wire->queue.size(), wire->queuedBytes);
        server->slowReaders.fetch_add(1);
        drop();
    }
}

// The stream allows one write at a time, hence the chain through the handler. Text and binary
// frames share the queue, so the mode is set anew for each.
void Connection::writeNext() {
    wire->ws.binary(!wire->queue.current().text);
    wire->ws.async_write(net::buffer(*wire->queue.current().bytes),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 self->wire->completeWrite();
                                 self->wire->clearQueue();
                                 return;
                             }
                             self->server->sent.fetch_add(1);
                             // completeWrite() comes first so that the byte count is settled even
                             // when the session has ended and nothing more is to be written.
                             if (self->wire->completeWrite() && self->isOpen)
                                 self->writeNext();
                         });
}

// Only begins the closing handshake: the session counts as open until its pending read fails and
// calls end().
void Connection::close(int code, const std::string& reason) {
    if (!isOpen)
        return;
    wire->ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                         [self = shared_from_this()](beast::error_code) {});
}

// Closes the socket without a close frame. Pending operations complete later with errors, but
// end() has already updated the counts when this returns.
void Connection::drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(wire->ws).socket().close(ignored);
    end();
}

void Connection::hangUp() {
    const int code = server->hangUpCode.load();
    if (code == 0)
        return drop();
    close(code, "");
}

// The timer is set again after each step, so the interval runs from the end of one step to the
// start of the next and slow steps do not pile up. An interval of 0 or less turns the updates off.
void TradingServer::Impl::scheduleMarket() {
    if (options.updateIntervalMs <= 0 || stopping)
        return;
    io->marketTimer.expires_after(std::chrono::milliseconds(options.updateIntervalMs));
    io->marketTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return;
        try {
            self->marketStep();
        } catch (const std::exception& e) {
            BLOG_ERROR(serverLog(), "market step failed: {}", e.what());
        }
        self->scheduleMarket();
    });
}

void TradingServer::Impl::scheduleNews() {
    if (options.newsIntervalMs <= 0 || stopping)
        return;
    io->newsTimer.expires_after(std::chrono::milliseconds(options.newsIntervalMs));
    io->newsTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return;
        try {
            // Serialized once, then shared by the sessions it goes to.
            const auto frame = frameOf(self->news.next());
            self->forEachOpen([&](Connection& c) {
                if (c.session)
                    c.send(frame);
            });
        } catch (const std::exception& e) {
            BLOG_ERROR(serverLog(), "news failed: {}", e.what());
        }
        self->scheduleNews();
    });
}

void TradingServer::Impl::listen(std::uint16_t port) {
    auto& acceptor = io->acceptor;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    // Set before bind, so that the port can be taken again while earlier connections on it are
    // still winding down.
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    // Read back from the socket because port 0 lets the system choose one.
    boundPort.store(acceptor.local_endpoint().port());
}

void TradingServer::Impl::acceptNext() {
    io->acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            // A closed acceptor ends the chain; after another error, accepting goes on.
            if (ec == net::error::operation_aborted || !self->io->acceptor.is_open())
                return;
        } else {
            auto wire = std::make_unique<Connection::Wire>(std::move(socket), self->io->ioc);
            std::make_shared<Connection>(self, std::move(wire), self->nextConnection++)->start();
        }
        self->acceptNext();
    });
}

void TradingServer::Impl::floodTick() {
    if (floodLeft <= 0 || !floodFrame || stopping)
        return;
    // The last tick sends what is left: 25 frames at 10 per tick go out as 10, 10 and 5.
    const int n = std::min(floodLeft, floodPerTick);
    for (int i = 0; i < n; ++i)
        forEachOpen([&](Connection& c) { c.send(floodFrame); });
    floodLeft -= n;
    if (floodLeft <= 0)
        return;
    io->floodTimer.expires_after(floodInterval);
    io->floodTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec)
            self->floodTick();
    });
}

// ---- public API: the io thread and the fault modes that act on the network ------------------

void TradingServer::start() {
    auto& io = *impl_->io;
    if (io.thread.joinable())
        return;
    // After an earlier stop() the context is in its stopped state, and run() would return at once
    // without this.
    io.ioc.restart();
    try {
        impl_->listen(impl_->options.port);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port) + ": " + e.what());
    }
    impl_->acceptNext();
    // Must precede the two schedule calls, which do nothing while stopping is set.
    impl_->stopping = false;
    impl_->scheduleMarket();
    impl_->scheduleNews();
    io.work.emplace(net::make_work_guard(io.ioc));
    io.thread = std::thread([impl = impl_.get()] {
        for (;;) {
            try {
                // An exception from a handler leaves run() without stopping the context, so
                // calling it again resumes with the remaining handlers.
                impl->io->ioc.run();
                return;
            } catch (const std::exception& e) {
                BLOG_ERROR(serverLog(), "io thread: {}", e.what());
            }
        }
    });
}

// Must not be called from the io thread, which it joins. The sockets and timers are closed in a
// posted handler because they belong to that thread.
void TradingServer::stop() {
    auto& io = *impl_->io;
    if (!io.thread.joinable())
        return;
    net::post(io.ioc, [impl = impl_] {
        beast::error_code ignored;
        impl->io->acceptor.close(ignored);
        impl->io->floodTimer.cancel();
        impl->stopping = true;
        impl->io->marketTimer.cancel();
        impl->io->newsTimer.cancel();
        impl->forEachOpen([](Connection& c) { c.drop(); });
        impl->io->work.reset();
    });
    io.thread.join();
    // Handlers still queued hold connections, which hold the server state: drop them now.
    io.ioc.restart();
    // Runs what is left on the calling thread, which is possible because the io thread has already
    // been joined.
    io.ioc.poll();
    impl_->connections.clear();
}

void TradingServer::setListening(bool listening) {
    std::promise<void> done;
    auto result = done.get_future();
    // Capturing done by reference works because result.get() keeps this frame alive until the
    // handler has set it; a failure to bind reaches the caller the same way.
    net::post(impl_->io->ioc, [impl = impl_, listening, &done] {
        try {
            beast::error_code ignored;
            if (!listening) {
                impl->io->acceptor.close(ignored);
            } else if (!impl->io->acceptor.is_open()) {
                // Uses the port bound before, not the configured one, so url() stays the same when
                // the system chose it.
                impl->listen(impl->boundPort.load());
                impl->acceptNext();
            }
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

void TradingServer::flood(const google::protobuf::Message& message, int perSecond, int count) {
    auto frame = frameOf(message);
    if (!frame)
        throw std::invalid_argument("message type without a topic: " + message.GetDescriptor()->name());
    net::post(impl_->io->ioc, [impl = impl_, frame, perSecond, count] {
        impl->floodFrame = frame;
        impl->floodLeft = count;
        if (perSecond <= 0) {
            impl->floodPerTick = count;
            impl->floodInterval = std::chrono::microseconds(0);
        } else {
            // Ticks of at least a millisecond, several frames per tick above 1000 a second.
            impl->floodPerTick = std::max(1, perSecond / 1000);
            // 5000 per second gives 5 frames every 1000 microseconds, and 200 per second gives 1
            // every 5000. The LL makes the product 64-bit.
            impl->floodInterval = std::chrono::microseconds(1'000'000LL * impl->floodPerTick / perSecond);
        }
        impl->io->floodTimer.cancel();
        impl->floodTick();
    });
}

void TradingServer::stopFlood() {
    net::post(impl_->io->ioc, [impl = impl_] {
        // Zeroed as well as cancelling, because a timer handler that is already due escapes
        // cancel(); floodTick() then finds nothing left.
        impl->floodLeft = 0;
        impl->io->floodTimer.cancel();
    });
}
