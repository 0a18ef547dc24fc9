#pragma once

#include <optional>
#include <string>

// A parsed "ws://" or "wss://" address: scheme, host, port and target.
struct WsEndpoint {
    bool secure = false;
    std::string host;    // without IPv6 brackets
    std::string port;    // "80"/"443" when the address names none
    std::string target;  // path and query, "/" when empty

    // No value for anything but a well-formed ws/wss address; `why` (when given) then says what
    // is wrong with it. Refused: another scheme, credentials, spaces or control characters
    // anywhere, brackets around anything but an IPv6 literal, a missing host, a bad port.
    static std::optional<WsEndpoint> parse(const std::string& url, std::string* why = nullptr);
    // Literal loopback address or "localhost".
    static bool isLoopbackName(const std::string& host);
    // Host with brackets for IPv6 and ":port" (the "Host" header value).
    std::string hostHeader() const;
};
