// The local trading server's io thread: its start and stop, the listening socket and the
// accept loop, the periodic market, news and flood timers, and the fault modes that act on them.
#include "TradingServerNetwork.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <utility>
#include <vector>

// Runs the server on one io thread: start opens the loopback port and arms the accept loop and the
// market and news timers, and stop undoes this on that same thread before joining it. Public calls
// made while the thread runs post their work to it, so counters, timers and connection maps are
// touched there without locks. A repeating timer is one-shot and armed again by its own handler,
// with `stopping` ending the chain. A new socket goes through admit, which weighs it against the
// caps, then waits in `upgrading` until its handshake reports back through upgraded.
TradingServer::Impl::Impl(ServerOptions o) : options(std::move(o)), io(std::make_unique<Io>()) {}

TradingServer::Impl::~Impl() = default;

void TradingServer::Impl::post(std::function<void()> f) { net::post(io->ioc, std::move(f)); }

// `tokens` starts full, at the burst allowance. It reads the member `server` because the parameter
// `s` is already moved from, so `server` must stay declared before `tokens`.
Connection::Connection(std::shared_ptr<TradingServer::Impl> s, std::unique_ptr<Wire> w, std::uint64_t id)
    : server(std::move(s)), wire(std::move(w)), id(id), tokens(server->options.inboundBurst) {}

Connection::~Connection() = default;

// An interval of zero or less turns the market off. The timer is armed again after the step has
// run, so steps never overlap and the real period is the interval plus the time a step takes.
void TradingServer::Impl::scheduleMarket() {
    if (options.updateIntervalMs <= 0 || stopping)
        return;
    io->marketTimer.expires_after(std::chrono::milliseconds(options.updateIntervalMs));
    io->marketTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return;
        // An exception is stopped here because, past this point, it would skip the call that arms
        // the timer again and the market would stand still.
        try {
            self->marketTick();
        } catch (const std::exception& e) {
            BLOG_ERROR(serverLog(), "market step failed: {}", e.what());
        }
        self->scheduleMarket();
    });
}

// While the writers are behind, the step is skipped rather than queued: the market does not
// advance, so no backlog of steps builds up. The wait is logged at most once a second, with the
// number of steps skipped since the last line.
void TradingServer::Impl::marketTick() {
    if (!writingBehind())
        return marketStep();
    if (const auto n = marketWaits.due(logNow()))
        BLOG_WARN(serverLog(), "el servidor no alcanza a escribir lo que el mercado genera: {} pasos en espera", n);
}

// Called for an edit to pass on; calls made while the timer is armed add nothing, so the edits of
// one interval leave in a single pass. Unlike the market's timer, it is not armed again by its
// handler.
void TradingServer::Impl::scheduleRelay() {
    if (relayArmed || stopping)
        return;
    relayArmed = true;
    io->relayTimer.expires_after(std::chrono::milliseconds(RequestBounds::kListRelayMs));
    io->relayTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        // Cleared before the error check, so that a cancelled wait does not leave the relay marked
        // as armed and block later ones.
        self->relayArmed = false;
        if (ec)
            return;
        try {
            self->forEachOpen([](Connection& c) {
                // The pending list is emptied before its changes are sent, so none goes out twice.
                for (const auto& change : std::exchange(c.relayPending, {}))
                    c.send(change);
            });
        } catch (const std::exception& e) {
            BLOG_ERROR(serverLog(), "relay failed: {}", e.what());
        }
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
            // The frame is built once and shared by the sessions; a connection that is open but
            // has no session yet is passed over.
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

// Binds the loopback address, so other machines cannot connect. Failures come out as exceptions,
// which start rewords and setListening hands to its caller.
void TradingServer::Impl::listen(std::uint16_t port) {
    auto& acceptor = io->acceptor;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    // Lets the port be bound again soon after a stop, while closed connections may still linger on
    // it.
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    // With port 0 the system picks one; the real number is kept here, and setListening reopens on
    // it.
    boundPort.store(acceptor.local_endpoint().port());
}

// Counts an event and answers how many to log now, or 0 to stay quiet. After a line at 0 s, events
// at 0.2, 0.5 and 1.1 s answer 0, 0 and 3: the quiet ones are included in the next line. Events
// after the last line stay uncounted in the log until another one comes.
std::uint64_t TradingServer::Impl::Spell::due(std::chrono::steady_clock::time_point now) {
    ++since;
    if (now - logged < std::chrono::seconds(1))
        return 0;
    logged = now;
    return std::exchange(since, 0);
}

// Answers a value only for the first event of a burst: the size of the burst before. Events at 0,
// 0.4, 0.8 and 2.0 s answer 0, nothing, nothing and 3. `last` moves with every event, so a steady
// stream with gaps under a second is one burst however long it lasts. The first answer is an
// optional holding 0, which still tests as true.
std::optional<std::uint64_t> TradingServer::Impl::Burst::begins(std::chrono::steady_clock::time_point now) {
    const bool begun = count == 0 || now - last >= std::chrono::seconds(1);
    last = now;
    const auto before = std::exchange(count, begun ? 0 : count);
    ++count;
    if (!begun)
        return std::nullopt;
    return before;
}

void TradingServer::Impl::refusedForCaps(const std::string& why, const std::string& from) {
    shed.fetch_add(1);
    if (const auto before = refusals.begins(logNow()))
        BLOG_WARN(serverLog(), "conexiones rechazadas: {} (la primera de {}; {} en la racha anterior)", why, from,
                  *before);
}

// Called when a handshake ends, well or badly. An id is in one of the two maps, and erasing it
// from the other does nothing.
void TradingServer::Impl::upgraded(std::uint64_t id) {
    upgrading.erase(id);
    refusing.erase(id);
    upgradingNow.store(static_cast<int>(upgrading.size()));
}

void TradingServer::Impl::shedOne(Connection& c) {
    shed.fetch_add(1);
    if (const auto n = shedding.due(logNow()))
        BLOG_WARN(serverLog(),
                  "{} conexiones sin completar su solicitud cerradas para dar lugar a otras (última de {})", n,
                  c.address);
    c.drop();
}

// Finds room for a new socket under three caps: connections per address, connections in all, and
// handshakes under way. Handshakes not yet complete give way, oldest first; established sessions
// are not closed for a newcomer. With a cap of 4 per address, 3 sessions and 1 waiting, the
// waiting one is closed and the socket admitted; with 4 sessions it is refused.
template <typename Socket>
void TradingServer::Impl::admit(Socket socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec)
        return;  // gone already
    const auto address = peer.address().to_string();
    const auto& o = options;
    std::vector<std::shared_ptr<Connection>> waiting;  // oldest first
    // The map holds weak pointers, so connections that ended meanwhile are swept out here and do
    // not count against the caps.
    for (auto it = upgrading.begin(); it != upgrading.end();) {
        if (auto c = it->second.lock()) {
            waiting.push_back(std::move(c));
            ++it;
        } else {
            it = upgrading.erase(it);
        }
    }
    std::size_t sessions = 0, sessionsFrom = 0;
    for (const auto& [id, weak] : connections)
        if (const auto c = weak.lock()) {
            ++sessions;
            sessionsFrom += c->address == address;
        }
    // Each turn either ends the search or removes one waiting connection, so the loop finishes.
    for (;;) {
        const auto from = sessionsFrom +
                          static_cast<std::size_t>(std::count_if(waiting.begin(), waiting.end(),
                                                                 [&](const auto& c) { return c->address == address; }));
        const bool addressFull = from >= o.maxConnectionsPerAddress;
        if (!addressFull && sessions + waiting.size() < o.maxConnections && waiting.size() < o.maxUpgrading)
            break;
        // When the address is at its cap, closing another address's connection would not help, so
        // the victim must share the address; otherwise the oldest of all goes.
        const auto victim = std::find_if(waiting.begin(), waiting.end(),
                                         [&](const auto& c) { return !addressFull || c->address == address; });
        if (victim == waiting.end()) {
            const std::string why =
                addressFull ? "no caben más sesiones desde esta dirección" : "no caben más sesiones";
            refusedForCaps(why, address);
            for (auto it = refusing.begin(); it != refusing.end();)
                it = it->second.expired() ? refusing.erase(it) : std::next(it);
            // Connections kept just to be told the reason have a limit of their own and stay out
            // of `upgrading`, so refusals do not use up places for new handshakes.
            if (refusing.size() >= o.maxUpgrading) {
                socket.close(ec);  // too many answers at once already
                return;
            }
            auto wire = std::make_unique<Connection::Wire>(std::move(socket), io->ioc);
            auto c = std::make_shared<Connection>(shared_from_this(), std::move(wire), nextConnection++);
            c->address = address;
            c->refusal = why;
            refusing[c->id] = c;
            c->start();
            return;
        }
        // A copy of the pointer, since the erase below invalidates `victim` and the connection
        // must live until it is dropped.
        auto c = *victim;
        waiting.erase(victim);
        upgrading.erase(c->id);
        shedOne(*c);
    }
    auto wire = std::make_unique<Connection::Wire>(std::move(socket), io->ioc);
    auto c = std::make_shared<Connection>(shared_from_this(), std::move(wire), nextConnection++);
    c->address = address;
    upgrading[c->id] = c;
    upgradingNow.store(static_cast<int>(upgrading.size()));
    c->start();
}

void TradingServer::Impl::acceptNext() {
    io->acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            // A closed acceptor ends the chain here; start or setListening begins a new one.
            if (ec == net::error::operation_aborted || !self->io->acceptor.is_open() || self->stopping)
                return;
            // At the file limit the next accept fails at once as well: wait a little, longer
            // each time, before the next.
            self->acceptBackoff =
                std::clamp(self->acceptBackoff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
            if (const auto n = self->acceptErrors.due(self->logNow()))
                BLOG_WARN(serverLog(), "{} conexiones no aceptadas: {}; se reintenta en {} ms", n, ec.message(),
                          self->acceptBackoff.count());
            self->io->acceptTimer.expires_after(self->acceptBackoff);
            self->io->acceptTimer.async_wait([self](beast::error_code tec) {
                if (!tec && !self->stopping && self->io->acceptor.is_open())
                    self->acceptNext();
            });
            return;
        }
        self->acceptBackoff = std::chrono::milliseconds(0);
        // A failure with one socket costs that socket alone: the next accept is still armed below.
        try {
            self->admit(std::move(socket));
        } catch (const std::exception& e) {
            BLOG_ERROR(serverLog(), "accept: {}", e.what());
        }
        self->acceptNext();
    });
}

// Sends up to `floodPerTick` copies to the open connections, then arms the timer if any are left.
// `floodLeft` counts copies per connection, not frames in total.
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
    // After an earlier stop the context is in its stopped state, and run would return at once
    // without this.
    io.ioc.restart();
    try {
        // Done on the caller's thread before the io thread exists, so a port in use is reported to
        // whoever calls start.
        impl_->listen(impl_->options.port);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port) + ": " + e.what());
    }
    impl_->acceptNext();
    // Must come before the two schedule calls, which do nothing while the flag from an earlier
    // stop is set.
    impl_->stopping = false;
    impl_->scheduleMarket();
    impl_->scheduleNews();
    // Keeps run from returning when nothing is pending, as when the listener is closed and both
    // timers are off.
    io.work.emplace(net::make_work_guard(io.ioc));
    io.thread = std::thread([impl = impl_.get()] {
        for (;;) {
            try {
                // An exception from a handler leaves the context able to go on, so run is simply
                // called again; a normal return ends the thread.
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
        impl->io->acceptTimer.cancel();
        impl->io->floodTimer.cancel();
        // Cancelling cannot recall a timer handler that is already queued; this flag keeps such a
        // handler from arming its timer again.
        impl->stopping = true;
        impl->io->marketTimer.cancel();
        impl->io->newsTimer.cancel();
        impl->io->relayTimer.cancel();
        impl->io->settleTimer.cancel();
        impl->forEachOpen([](Connection& c) { c.drop(); });
        for (auto* held : {&impl->upgrading, &impl->refusing}) {
            for (const auto& [id, weak] : *held)
                if (const auto c = weak.lock())
                    c->drop();
            held->clear();
        }
        // With the guard gone, run returns once the cancelled operations have delivered their
        // handlers.
        impl->io->work.reset();
    });
    io.thread.join();
    // Handlers still queued hold connections, which hold the server state: drop them now.
    io.ioc.restart();
    io.ioc.poll();
    impl_->connections.clear();
}

// Waits for the io thread to finish the change and rethrows its error, so it must be called from
// another thread while the server runs. Sessions already open are left alone.
void TradingServer::setListening(bool listening) {
    std::promise<void> done;
    auto result = done.get_future();
    net::post(impl_->io->ioc, [impl = impl_, listening, &done] {
        try {
            beast::error_code ignored;
            if (!listening) {
                impl->io->acceptor.close(ignored);
                impl->io->acceptTimer.cancel();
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

// Replaces any flood under way. The frame is built on the caller's thread, so a message without a
// topic throws here and nothing is posted.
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
            // 250 a second gives 1 frame every 4000 µs, and 3000 a second gives 3 every 1000 µs.
            // The LL keeps the product in 64 bits, as a large `floodPerTick` would overflow an
            // int.
            impl->floodInterval = std::chrono::microseconds(1'000'000LL * impl->floodPerTick / perSecond);
        }
        impl->io->floodTimer.cancel();
        impl->floodTick();
    });
}

void TradingServer::stopFlood() {
    net::post(impl_->io->ioc, [impl = impl_] {
        // Zeroed as well as cancelled: a tick already queued still runs, and finds nothing left to
        // send.
        impl->floodLeft = 0;
        impl->io->floodTimer.cancel();
    });
}
