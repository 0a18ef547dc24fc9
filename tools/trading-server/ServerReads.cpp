// A session's incoming frames: each read within the session's token bucket, recorded and
// answered.
#include "TradingServerNetwork.h"

#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"
#include "routing.pb.h"
#include "module/protocolbuff/utils/LogConfig.h"

void Connection::read() {
    wire->buffer.clear();
    wire->ws.async_read(wire->buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            // The stream has sent its close (1009) already.
            if (ec == websocket::error::message_too_big)
                BLOG_WARN(serverLog(), "sesión de {} (conexión {}): un mensaje de más de {} bytes; se cierra",
                          self->user, self->id, RequestBounds::kLargestFrame);
            return self->end();
        }
        if (!self->admit()) {
            if (!self->cancelsWorkingOrder())
                return self->read();
            // Taken after all: not one of the flood's dropped frames.
            self->server->limited.fetch_sub(1);
            --self->limitedNow;
        }
        std::string bytes = beast::buffers_to_string(self->wire->buffer.data());
        MessagePtr message;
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

bool Connection::cancelsWorkingOrder() {
    // "Pánico" over more orders than the bucket holds is a cancel a frame: each one that finds
    // a working order changes something and is taken; the others are dropped as any frame.
    static const auto topic = TopicIdentifierHV::findByName("OrderCancelRequest");
    const auto data = wire->buffer.data();
    if (!topic || !wire->ws.got_binary() || data.size() < 1 ||
        static_cast<std::int8_t>(*static_cast<const char*>(data.data())) != topic->id())
        return false;
    const auto message = MessageUtilHV::onDeserializeMessage(beast::buffers_to_string(data));
    const auto* cancel = dynamic_cast<const messages::OrderCancelRequest*>(message.get());
    return cancel && server->broker.working(user, cancel->id());
}

bool Connection::admit() {
    const auto& o = server->options;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - refilled).count();
    refilled = now;
    tokens = std::min(o.inboundBurst, tokens + elapsed * o.inboundPerSecond);
    if (tokens >= 1) {
        tokens -= 1;
        // A token refilled mid-flood lets a frame through without ending the flood: it ends once
        // nothing was dropped for a while.
        if (limitedNow > 0 && now - lastLimited >= kFloodQuiet)
            endFlood();
        return true;
    }
    if (limitedNow++ == 0)
        BLOG_WARN(serverLog(), "sesión de {} (conexión {}) envía más de {} mensajes por segundo: se descartan", user,
                  id, o.inboundPerSecond);
    lastLimited = now;
    server->limited.fetch_add(1);
    return false;
}

void Connection::endFlood() {
    if (limitedNow == 0)
        return;
    BLOG_WARN(serverLog(), "sesión de {} (conexión {}): {} mensajes descartados por exceso", user, id, limitedNow);
    limitedNow = 0;
}
