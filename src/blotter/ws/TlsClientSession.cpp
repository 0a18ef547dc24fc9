// The "wss://" session's set-up: connection, TLS handshake and upgrade. Its reads and writes
// are instantiated in TlsClientIo.cpp, so neither unit carries all of the TLS stream.

#include "blotter/ws/TlsClientStream.h"

#include <openssl/ssl.h>

namespace wslink {

// The three members are compiled in TlsClientIo.cpp, and these declarations keep this unit from
// instantiating them again. A member listed here needs its matching definition there, or the link
// fails.
extern template void TlsSession::readSome(void*, std::size_t);
extern template void TlsSession::writeRaw(const std::string&);
extern template void TlsSession::writeMessage(const std::string&);

template <>
void TlsSession::connectResolved(ConnectPlan plan, const net::ip::tcp::resolver::results_type& results) {
    connectTcp(plan, results, [plan](const std::shared_ptr<TlsSession>& s) {
        const std::string& host = plan.endpoint.host;
        auto* native = s->transport().native_handle();
        // The server name travels in the first handshake message, so it has to be set before
        // async_handshake.
        if (!SSL_set_tlsext_host_name(native, host.c_str())) {
            plan.attempt->fail("TLS: cannot set the server name", Cause::Tls);
            return;
        }
        // Verifying the chain alone would accept a valid certificate issued for another host; this
        // callback ties it to the host that was asked for.
        s->transport().set_verify_callback(ssl::host_name_verification(host));
        s->transport().async_handshake(ssl::stream_base::client, [s, plan](beast::error_code hec) {
            if (hec) {
                plan.attempt->fail("TLS handshake with " + plan.endpoint.host + " failed: " + hec.message(),
                                   causeOf(hec, Cause::Tls));
                s->dropSocket();
                return;
            }
            s->upgrade(plan);
        });
    });
}

// The session comes back unconnected; WsClient::connect posts its resolve().
std::shared_ptr<ClientSession> makeTlsSession(net::io_context& ioc, ssl::context& tls, WsHandler* handler) {
    return std::make_shared<TlsSession>(ioc, handler, ioc, tls);
}

}  // namespace wslink
