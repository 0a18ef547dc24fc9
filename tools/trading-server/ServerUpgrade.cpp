// The upgrade of a connection to a session: its HTTP request read and checked against the path,
// the fault modes and the users; an HTTP error answers it when it does not pass.
#include "TradingServerNetwork.h"

#include <algorithm>

namespace {
void refuseUpgrade(Connection& c, http::status status, const std::string& why = {}) {
    c.server->refused.fetch_add(1);
    c.server->upgraded(c.id);
    auto& w = *c.wire;
    auto res = std::make_shared<http::response<http::string_body>>(status, w.request.version());
    res->set(http::field::server, "trading-server");
    res->set(http::field::content_type, "text/plain");
    res->body() = why;
    res->keep_alive(false);
    res->prepare_payload();
    http::async_write(w.ws.next_layer(), *res, [self = c.shared_from_this(), res](beast::error_code, std::size_t) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->wire->ws).socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}
}  // namespace

// A user's share: half the room the other users leave (at most maxSessionsPerUser), and never
// less than kLeastShare while there is room. A user adds a session only while as many places
// as it then holds stay free, so the heaviest users, however many, leave room for the next one.
std::size_t Connection::sessionShare(const ServerOptions& o, std::size_t others) {
    const std::size_t room = o.maxConnections > others ? o.maxConnections - others : 0;
    return std::min(o.maxSessionsPerUser, std::max(kLeastShare, room / 2));
}

void Connection::start() {
    // Short: a peer that keeps its request unfinished holds a place an honest login needs.
    beast::get_lowest_layer(wire->ws).expires_after(std::chrono::milliseconds(server->options.upgradeTimeoutMs));
    http::async_read(wire->ws.next_layer(), wire->buffer, wire->request,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec)
                             return self->server->upgraded(self->id);  // late, or gone
                         const int delay = self->server->upgradeDelayMs.load();
                         if (delay > 0) {
                             self->wire->timer.expires_after(std::chrono::milliseconds(delay));
                             self->wire->timer.async_wait([self](beast::error_code tec) {
                                 if (!tec)
                                     self->upgrade();
                                 else
                                     self->server->upgraded(self->id);
                             });
                         } else {
                             self->upgrade();
                         }
                     });
}

void Connection::upgrade() {
    if (!refusal.empty())
        return refuseUpgrade(*this, http::status::service_unavailable, refusal);
    auto& request = wire->request;
    if (!websocket::is_upgrade(request))
        return refuseUpgrade(*this, http::status::bad_request);
    std::string target(request.target());
    if (const auto q = target.find('?'); q != std::string::npos)
        target.erase(q);
    if (target != server->options.path)
        return refuseUpgrade(*this, http::status::not_found);
    if (const int status = server->refuseStatus.load(); status != 0)
        return refuseUpgrade(*this, static_cast<http::status>(status));
    const auto auth = request.find(http::field::authorization);
    bool disabled = false;
    auto login = auth == request.end() ? std::nullopt : server->authorized(std::string(auth->value()), &disabled);
    if (!login)
        return refuseUpgrade(*this, disabled ? http::status::forbidden : http::status::unauthorized);
    // Sessions of the user and of the others, open or in their handshake.
    std::size_t sessions = 0, others = 0;
    for (const auto* held : {&server->connections, &server->upgrading})
        for (const auto& [other, weak] : *held)
            if (const auto c = weak.lock(); c && other != id && !c->user.empty())
                ++(c->user == *login ? sessions : others);
    if (sessions >= sessionShare(server->options, others)) {
        const std::string why = "demasiadas sesiones de " + *login;
        server->refusedForCaps(why, address);
        return refuseUpgrade(*this, http::status::service_unavailable, why);
    }
    user = std::move(*login);

    handshake();
}
