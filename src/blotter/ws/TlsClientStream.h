#pragma once

// Internal to the WebSocket client: the session type over TLS, shared by its set-up unit and
// its read/write unit.

#include "blotter/ws/ClientStream.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace wslink {

namespace ssl = net::ssl;

using TlsSession = StreamSession<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace wslink
