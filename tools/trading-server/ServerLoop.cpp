// The local trading server's io thread: its start and stop, the listening socket and the
// accept loop, the periodic market, news and flood timers, and the fault modes that act on them.
#include "TradingServerNetwork.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <boost/asio/post.hpp>

#include <future>
#include <stdexcept>

TradingServer::Impl::Impl(ServerOptions o) : options(std::move(o)), io(std::make_unique<Io>()) {}

TradingServer::Impl::~Impl() = default;

void TradingServer::Impl::post(std::function<void()> f) { net::post(io->ioc, std::move(f)); }

Connection::Connection(std::shared_ptr<TradingServer::Impl> s, std::unique_ptr<Wire> w, std::uint64_t id)
    : server(std::move(s)), wire(std::move(w)), id(id), tokens(server->options.inboundBurst) {}

Connection::~Connection() = default;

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
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    boundPort.store(acceptor.local_endpoint().port());
}

void TradingServer::Impl::acceptNext() {
    io->acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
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
    io.ioc.restart();
    try {
        impl_->listen(impl_->options.port);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port) + ": " + e.what());
    }
    impl_->acceptNext();
    impl_->stopping = false;
    impl_->scheduleMarket();
    impl_->scheduleNews();
    io.work.emplace(net::make_work_guard(io.ioc));
    io.thread = std::thread([impl = impl_.get()] {
        for (;;) {
            try {
                impl->io->ioc.run();
                return;
            } catch (const std::exception& e) {
                BLOG_ERROR(serverLog(), "io thread: {}", e.what());
            }
        }
    });
}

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
    io.ioc.poll();
    impl_->connections.clear();
}

void TradingServer::setListening(bool listening) {
    std::promise<void> done;
    auto result = done.get_future();
    net::post(impl_->io->ioc, [impl = impl_, listening, &done] {
        try {
            beast::error_code ignored;
            if (!listening) {
                impl->io->acceptor.close(ignored);
            } else if (!impl->io->acceptor.is_open()) {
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
            impl->floodInterval = std::chrono::microseconds(1'000'000LL * impl->floodPerTick / perSecond);
        }
        impl->io->floodTimer.cancel();
        impl->floodTick();
    });
}

void TradingServer::stopFlood() {
    net::post(impl_->io->ioc, [impl = impl_] {
        impl->floodLeft = 0;
        impl->io->floodTimer.cancel();
    });
}
