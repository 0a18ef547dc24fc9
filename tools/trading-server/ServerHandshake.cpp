// The WebSocket handshake that opens a session once its upgrade request passed: the stream's
// options, the accept and the session's first read.
#include "TradingServerNetwork.h"

void Connection::handshake() {
    auto& ws = wire->ws;
    beast::get_lowest_layer(ws).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.handshake_timeout = std::chrono::milliseconds(server->options.upgradeTimeoutMs);
    ws.set_option(timeouts);
    websocket::permessage_deflate pmd;
    pmd.server_enable = server->options.permessageDeflate;
    ws.set_option(pmd);
    ws.read_message_max(RequestBounds::kLargestFrame);
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "trading-server"); }));
    ws.async_accept(wire->request, [self = shared_from_this()](beast::error_code ec) {
        self->server->upgraded(self->id);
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
        if (self->server->hangUp.load() == static_cast<int>(TradingServer::HangUp::AfterUpgrade))
            self->hangUp();
        self->read();  // takes the answer to a close as well
    });
}
