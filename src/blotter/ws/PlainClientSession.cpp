// The plain "ws://" session: its Beast stream is instantiated here alone.

#include "blotter/ws/ClientStream.h"

namespace wslink {

using PlainSession = StreamSession<beast::tcp_stream>;

template <>
void PlainSession::connectResolved(ConnectPlan plan, const net::ip::tcp::resolver::results_type& results) {
    beast::get_lowest_layer(ws_).expires_after(plan.timeout);
    beast::get_lowest_layer(ws_).async_connect(
        results, [s = self(), plan](beast::error_code ec, const net::ip::tcp::endpoint&) {
            if (ec) {
                plan.attempt->fail("Cannot connect to " + plan.endpoint.hostHeader() + ": " + ec.message(),
                                   networkCauseOf(ec));
                return;
            }
            s->upgrade(plan);
        });
}

std::shared_ptr<ClientSession> makePlainSession(net::io_context& ioc, WsHandler* handler) {
    return std::make_shared<PlainSession>(ioc, handler, ioc);
}

}  // namespace wslink
