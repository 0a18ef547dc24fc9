// Arbitrary bytes as a configuration resource: the deployment settings the login reads (its
// environments become WebSocket addresses) and the cipher key setting. The key setting has
// its own small reader; on text both readers understand the same way (ASCII without
// escapes or continuation lines) they must find the same key.
#include "FuzzSupport.h"

#include "blotter/base/Properties.h"
#include "blotter/ws/WsEndpoint.h"
#include "module/protocolbuff/crypt/CipherKey.h"

#include <algorithm>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::bytes(data, size);
    const auto key = CipherKey::fromProperties(text);
    if (key)
        (void)CipherKey::resolve(*key);

    Properties settings;
    try {
        settings.load(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    for (const auto& name : settings.environmentKeys()) {
        const auto url = settings.getProperty(name);
        fuzz::check(url.has_value(), "an environment without a value");
        if (const auto endpoint = WsEndpoint::parse(*url))
            (void)endpoint->hostHeader();
    }

    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return c != '\\' && static_cast<unsigned char>(c) < 0x80; });
    if (plain)
        fuzz::check(settings.getProperty(CipherKey::kPropertyName) == key, "the two readers disagree on the key");
    return 0;
}
