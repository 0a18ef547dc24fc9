#include "blotter/ws/WsEndpoint.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace {

// Brackets only ever enclose an IPv6 literal; a control character in a host would reach the
// resolver, the "Host" header and the log lines as it is.
bool hostIsWellFormed(const std::string& host, bool bracketed) {
    if (std::any_of(host.begin(), host.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return false;
    if (host.find_first_of("[]") != std::string::npos)
        return false;
    if (!bracketed)
        return true;
    boost::system::error_code ec;
    (void)boost::asio::ip::make_address_v6(host, ec);
    return !ec;
}

}  // namespace

std::optional<WsEndpoint> WsEndpoint::parse(const std::string& url) {
    WsEndpoint e;
    std::string rest;
    auto lower = url.substr(0, 6);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("wss://", 0) == 0) {
        e.secure = true;
        rest = url.substr(6);
    } else if (lower.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else {
        return std::nullopt;
    }
    const auto slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    e.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (const auto hash = e.target.find('#'); hash != std::string::npos)
        e.target.erase(hash);
    if (e.target.empty() || e.target[0] != '/')
        e.target.insert(0, "/");
    if (authority.find('@') != std::string::npos || authority.empty())
        return std::nullopt;
    const bool bracketed = authority[0] == '[';
    if (bracketed) {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        e.host = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::nullopt;
            e.port = after.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        e.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            e.port = authority.substr(colon + 1);
    }
    if (e.host.empty() || !hostIsWellFormed(e.host, bracketed))
        return std::nullopt;
    if (e.port.empty()) {
        e.port = e.secure ? "443" : "80";
    } else {
        if (e.port.size() > 5 ||
            !std::all_of(e.port.begin(), e.port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        const int p = std::stoi(e.port);
        if (p < 1 || p > 65535)
            return std::nullopt;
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
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + port;
}
