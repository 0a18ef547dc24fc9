#pragma once

// Internal to the WebSocket client: the Beast stream of one transport. Included only by the
// translation unit of that transport, which instantiates it for its own stream alone.

#include "blotter/ws/ClientSession.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <string>
#include <utility>

namespace wslink {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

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

// The session over one transport: Beast's WebSocket stream upgrades and writes the messages;
// the reads go to the transport below it. connectResolved() is defined by the transport's own
// translation unit (TLS adds its handshake).
template <class Transport>
class StreamSession final : public ClientSession {
public:
    using Ws = websocket::stream<CapturingLayer<Transport>>;

    template <class... Args>
    StreamSession(net::io_context& ioc, WsHandler* handler, Args&&... args)
        : ClientSession(ioc, handler), ws_(std::forward<Args>(args)...) {}

    Ws& ws() { return ws_; }
    Transport& transport() { return ws_.next_layer().next_layer(); }

private:
    std::shared_ptr<StreamSession> self() { return std::static_pointer_cast<StreamSession>(shared_from_this()); }

    void connectResolved(ConnectPlan plan, const net::ip::tcp::resolver::results_type& results) override;

    // The TCP connection both transports start with; `connected(session)` runs once it stands,
    // a failure ends the attempt.
    template <class Connected>
    void connectTcp(ConnectPlan plan, const net::ip::tcp::resolver::results_type& results, Connected connected) {
        beast::get_lowest_layer(ws_).expires_after(plan.timeout);
        beast::get_lowest_layer(ws_).async_connect(
            results, [s = self(), plan, connected](beast::error_code ec, const net::ip::tcp::endpoint&) {
                if (ec) {
                    plan.attempt->fail("Cannot connect to " + plan.endpoint.hostHeader() + ": " + ec.message(),
                                       networkCauseOf(ec));
                    return;
                }
                connected(s);
            });
    }

    // The WebSocket upgrade over the connected (and for TLS secured) transport.
    void upgrade(const ConnectPlan& plan) {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = plan.timeout;
        // The session's own timer watches for idleness (see armIdleTimer).
        t.idle_timeout = websocket::stream_base::none();
        setIdleTimeout(plan.policy.idleTimeout);
        t.keep_alive_pings = false;
        ws_.set_option(t);
        if (plan.request.permessageDeflate) {
            websocket::permessage_deflate pmd;
            pmd.client_enable = true;
            ws_.set_option(pmd);
        }
        setLimits(plan.policy.maxTextMessageSize, plan.policy.maxBinaryMessageSize);
        ws_.set_option(
            websocket::stream_base::decorator([headers = plan.request.headers](websocket::request_type& req) {
                req.set(http::field::user_agent, "blotter");
                for (const auto& [name, value] : headers)
                    req.set(name, value);
            }));
        const bool deflate = plan.request.permessageDeflate;
        ws_.async_handshake(response_, plan.endpoint.hostHeader(), plan.endpoint.target,
                            [s = self(), attempt = plan.attempt, deflate](beast::error_code ec) {
                                if (ec) {
                                    const int status = static_cast<int>(s->response_.result_int());
                                    if (ec == websocket::error::upgrade_declined && status != 0) {
                                        // A body that only repeats the status line's English
                                        // phrase says nothing more than the status.
                                        std::string body = s->response_.body();
                                        if (body == std::string(s->response_.reason()))
                                            body.clear();
                                        attempt->fail("WebSocket upgrade refused: " + std::to_string(status) + " " +
                                                          std::string(s->response_.reason()),
                                                      Cause::Declined, status, body);
                                    } else
                                        attempt->fail("WebSocket handshake failed: " + ec.message(),
                                                      causeOf(ec, Cause::Handshake));
                                    s->dropSocket();
                                    return;
                                }
                                if (!attempt->claim()) {
                                    // The caller gave up waiting: this late connection is not wanted.
                                    s->dropSocket();
                                    return;
                                }
                                std::string extensions;
                                bool hasExtensions = false;
                                if (deflate) {
                                    const auto ext = s->response_.find(http::field::sec_websocket_extensions);
                                    if (ext != s->response_.end()) {
                                        extensions.assign(ext->value().data(), ext->value().size());
                                        hasExtensions = true;
                                    }
                                }
                                s->opened(hasExtensions ? &extensions : nullptr, s->ws_.next_layer().takeCaptured());
                                attempt->fulfil();
                            });
    }

    // The reads and writes once open, defined below; the TLS unit instantiates them apart from
    // its set-up.
    void readSome(void* at, std::size_t room) override;
    void writeRaw(const std::string& bytes) override;
    void writeMessage(const std::string& bytes) override;

    void closeSocket() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    Ws ws_;
    http::response<http::string_body> response_;
};

template <class Transport>
void StreamSession<Transport>::readSome(void* at, std::size_t room) {
    transport().async_read_some(net::buffer(at, room),
                                [s = self()](beast::error_code ec, std::size_t n) { s->onRead(ec, n); });
}

template <class Transport>
void StreamSession<Transport>::writeRaw(const std::string& bytes) {
    net::async_write(transport(), net::buffer(bytes),
                     [s = self()](beast::error_code ec, std::size_t) { s->onWritten(ec); });
}

template <class Transport>
void StreamSession<Transport>::writeMessage(const std::string& bytes) {
    ws_.binary(true);
    ws_.async_write(net::buffer(bytes), [s = self()](beast::error_code ec, std::size_t) { s->onWritten(ec); });
}

}  // namespace wslink
