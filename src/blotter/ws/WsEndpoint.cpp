/*
 * Splits a WebSocket address into scheme, host, port and target, and answers whether a host is
 * this machine. parse() rejects bad characters first, then cuts off the scheme, the target and the
 * port in turn, leaving at the first fault with a reason. No name is looked up here, so the result
 * rests on the text alone.
 */
#include "blotter/ws/WsEndpoint.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace {

// Lets each check in parse() refuse in a single return, whether or not the caller asked for a
// reason.
std::optional<WsEndpoint> refuse(std::string* why, std::string reason) {
    if (why)
        *why = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<WsEndpoint> WsEndpoint::parse(const std::string& url, std::string* why) {
    // A space or a control character would reach the resolver, the request line, the "Host"
    // header and the log lines as it is.
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == ' ')
            return refuse(why, "a space at position " + std::to_string(i));
        if (c < 0x20 || c == 0x7F)
            return refuse(why, "a control character at position " + std::to_string(i));
    }
    WsEndpoint e;
    std::string rest;
    // Six characters cover the longer scheme. Only this copy is lowered, so host and target keep
    // their case.
    auto lower = url.substr(0, 6);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("wss://", 0) == 0) {
        e.secure = true;
        rest = url.substr(6);
    } else if (lower.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else {
        return refuse(why, "not a ws:// or wss:// address");
    }
    const auto slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    e.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (const auto hash = e.target.find('#'); hash != std::string::npos)
        e.target.erase(hash);
    if (e.target.empty() || e.target[0] != '/')
        e.target.insert(0, "/");
    if (authority.find('@') != std::string::npos)
        return refuse(why, "credentials in the address");
    if (authority.empty())
        return refuse(why, "no host");
    if (authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return refuse(why, "an IPv6 address without its closing bracket");
        // For "[::1]:9000" the closing bracket is at 4, so the host is "::1" and the rest,
        // ":9000", gives the port.
        e.host = authority.substr(1, close - 1);
        boost::system::error_code ec;
        (void)boost::asio::ip::make_address_v6(e.host, ec);
        // Brackets only ever enclose an IPv6 literal.
        if (ec || e.host.find_first_of("[]") != std::string::npos)
            return refuse(why, "brackets around something other than an IPv6 address");
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return refuse(why, "text after the IPv6 address");
            e.port = after.substr(1);
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets is refused: "fe80::1"
        // would give the port ":1", which is not a number.
        const auto colon = authority.find(':');
        e.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            e.port = authority.substr(colon + 1);
        if (e.host.find_first_of("[]") != std::string::npos)
            return refuse(why, "a bracket outside an IPv6 address");
    }
    if (e.host.empty())
        return refuse(why, "no host");
    // A colon with nothing after it also lands here and gets the scheme's default port.
    if (e.port.empty()) {
        e.port = e.secure ? "443" : "80";
    } else {
        // At most five digits reach stoi, so the value cannot exceed 99999 and the conversion
        // cannot overflow.
        if (e.port.size() > 5 ||
            !std::all_of(e.port.begin(), e.port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return refuse(why, "a port that is not a number");
        const int p = std::stoi(e.port);
        if (p < 1 || p > 65535)
            return refuse(why, "a port outside 1-65535");
    }
    return e;
}

bool WsEndpoint::isLoopbackName(const std::string& host) {
    std::string h = host;
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    if (h == "localhost")
        return true;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(h, ec);
    return !ec && address.is_loopback();
}

std::string WsEndpoint::hostHeader() const {
    // A colon in the host can only come from an IPv6 address. Host "::1" with port "9000" gives
    // "[::1]:9000"; the port is written even when it is the default.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + port;
}
