// Arbitrary bytes as a WebSocket address from the settings. An address that parses is
// well formed (brackets only around an IPv6 literal, no control character in the host): written
// back from its parts it parses to the same parts.
#include "FuzzSupport.h"

#include "blotter/ws/WsEndpoint.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(fuzz::bytes(data, size));
    const auto endpoint = WsEndpoint::parse(url);
    (void)WsEndpoint::isLoopbackName(url);
    if (!endpoint)
        return 0;
    fuzz::check(!endpoint->host.empty() && !endpoint->port.empty(), "an address without host or port");
    fuzz::check(!endpoint->target.empty() && endpoint->target.front() == '/', "a target that is not a path");
    (void)WsEndpoint::isLoopbackName(endpoint->host);

    fuzz::check(endpoint->host.find_first_of("[]") == std::string::npos, "a host holding brackets");
    fuzz::check(std::none_of(endpoint->host.begin(), endpoint->host.end(),
                             [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
                "a host holding a control character");
    const std::string rebuilt = (endpoint->secure ? "wss://" : "ws://") + endpoint->hostHeader() + endpoint->target;
    const auto again = WsEndpoint::parse(rebuilt);
    fuzz::check(again.has_value(), "a rebuilt address does not parse");
    fuzz::check(again->secure == endpoint->secure && again->host == endpoint->host && again->port == endpoint->port &&
                    again->target == endpoint->target,
                "a rebuilt address parses to other parts");
    return 0;
}
