// A session's outgoing frames, queued and written in their lanes, and the session's end: its
// close, its drop, and a slow reader cut off; the replay of the user's orders, paced by the
// queue.
#include "TradingServerNetwork.h"

#include "RequestBounds.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>

#ifdef __linux__
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

void Connection::end() {
    if (ended)
        return;
    ended = true;
    endFlood();
    if (replayHeld) {
        replayHeld = false;
        server->heldReplays.fetch_sub(1);
    }
    if (isOpen)
        server->open.fetch_sub(1);
    isOpen = false;
    wire->clearQueue();  // a write in flight keeps its frame until it completes
    wire->timer.cancel();
    server->connections.erase(id);
}

void Connection::send(std::shared_ptr<const std::string> frame, bool text) {
    if (!isOpen || !frame)
        return;
    const FrameLane lane = text ? FrameLane::Control : laneOf(*frame);
    wire->queuedBytes += frame->size();
    if (wire->queue.push(Wire::Outgoing{std::move(frame), text}, lane))
        writeNext();
    const auto& o = server->options;
    if (wire->queue.size() > o.maxQueuedFrames || wire->queuedBytes > o.maxQueuedBytes) {
        BLOG_WARN(serverLog(), "sesión de {} (conexión {}) no lee: {} mensajes y {} bytes en cola; se corta", user, id,
                  wire->queue.size(), wire->queuedBytes);
        server->slowReaders.fetch_add(1);
        drop();
    }
}

namespace {
// A reading peer on loopback takes each write at once (a few hundred bytes at most wait in the
// kernel); a slow one leaves the socket's buffer full, megabytes.
constexpr std::size_t kPeerBehindBytes = 64 * 1024;

// Bytes the kernel holds unsent (or unacknowledged) on the socket: on loopback, what the peer has
// not read yet beyond its receive buffer.
std::size_t unsentInSocket(Connection::Wire& w) {
#ifdef __linux__
    int n = 0;
    if (::ioctl(beast::get_lowest_layer(w.ws).socket().native_handle(), SIOCOUTQ, &n) == 0 && n > 0)
        return static_cast<std::size_t>(n);
#else
    (void)w;
#endif
    return 0;
}
}  // namespace

bool TradingServer::Impl::writingBehind() {
    if (options.paceAboveFrames == 0)
        return false;
    bool behind = false;
    forEachOpen([&](Connection& c) {
        if (behind || c.wire->queue.size() <= options.paceAboveFrames)
            return;
        // The peer takes what it is given when the socket holds little of it: then what waits in
        // the queue waits for the server.
        const auto unsent = unsentInSocket(*c.wire);
        behind = unsent < kPeerBehindBytes;
    });
    return behind;
}

void Connection::writeNext() {
    wire->ws.binary(!wire->queue.current().text);
    wire->ws.async_write(
        net::buffer(*wire->queue.current().bytes), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->wire->completeWrite();
                self->wire->clearQueue();
                return;
            }
            self->server->sent.fetch_add(1);
            if (self->wire->completeWrite() && self->isOpen)
                self->writeNext();
            try {
                self->continueReplay();
            } catch (const std::exception& e) {
                BLOG_WARN(serverLog(), "reenvío de órdenes a {} (conexión {}): {}", self->user, self->id, e.what());
            }
        });
}

void Connection::close(int code, const std::string& reason) {
    if (!isOpen)
        return;
    wire->ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                         [self = shared_from_this()](beast::error_code) {});
}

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

void Connection::continueReplay() {
    if (!replaying || !isOpen)
        return;
    // The fault mode: the replay waits for TradingServer::releaseReplays.
    if (server->holdReplays.load()) {
        if (!replayHeld) {
            replayHeld = true;
            server->heldReplays.fetch_add(1);
        }
        return;
    }
    const auto& o = server->options;
    const std::size_t pageBytes = std::max<std::size_t>(1, std::min(RequestBounds::kReplayBytes, o.maxQueuedBytes / 4));
    const std::size_t pageReports = std::max<std::size_t>(1, o.replayPageReports);
    // The next page once less than half a page waits: the queue never holds much more than a
    // page and a half of it, whatever else the session is sent meanwhile. A write in flight
    // calls again when it completes.
    if (wire->queue.size() > pageReports / 2 || wire->queuedBytes > pageBytes / 2)
        return;
    if (replayNext < replayIds.size()) {
        // Every order and every fill as its own report, but the last state of an order its
        // basket carries: that comes with the basket's snapshot, after the last page, so that
        // no fill replayed here arrives later than the state it led to. An order whose basket
        // id names no basket held, or a basket that does not carry it, has only its reports.
        for (const auto& report : server->broker.replayPage(user, replayIds, replayNext, pageReports, pageBytes))
            if (report.exectype() == messages::EXEC_TRADE || replayCarried.count({report.basketid(), report.id()}) == 0)
                send(report);
        if (replayNext < replayIds.size())
            return;
    }
    replaying = false;
    replayIds = {};
    replayCarried = {};
    for (const auto& basket : server->baskets.snapshots(user))
        send(basket);
    if (const auto preTyped = server->preselects.snapshot(user))
        send(*preTyped);
    send(server->news.snapshot());
}
