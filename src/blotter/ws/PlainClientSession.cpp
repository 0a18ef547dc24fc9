// The plain "ws://" session: its Beast stream is instantiated here alone.

#include "blotter/ws/ClientStream.h"

namespace wslink {

using PlainSession = StreamSession<beast::tcp_stream>;

template <>
void PlainSession::connectResolved(ConnectPlan plan, const net::ip::tcp::resolver::results_type& results) {
    connectTcp(plan, results, [plan](const std::shared_ptr<PlainSession>& s) { s->upgrade(plan); });
}

std::shared_ptr<ClientSession> makePlainSession(net::io_context& ioc, WsHandler* handler) {
    return std::make_shared<PlainSession>(ioc, handler, ioc);
}

}  // namespace wslink
