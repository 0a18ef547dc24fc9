// Arbitrary bytes as a WebSocket address from the settings. An address that parses is
// well formed: written back from its parts it parses to the same parts.
#include "FuzzSupport.h"

#include "blotter/ws/WsEndpoint.h"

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

    // A bracketed host keeps no brackets of its own to be written back with.
    if (endpoint->host.find_first_of("[]") != std::string::npos)
        return 0;
    const std::string rebuilt = (endpoint->secure ? "wss://" : "ws://") + endpoint->hostHeader() + endpoint->target;
    const auto again = WsEndpoint::parse(rebuilt);
    fuzz::check(again.has_value(), "a rebuilt address does not parse");
    fuzz::check(again->secure == endpoint->secure && again->host == endpoint->host && again->port == endpoint->port &&
                    again->target == endpoint->target,
                "a rebuilt address parses to other parts");
    return 0;
}
