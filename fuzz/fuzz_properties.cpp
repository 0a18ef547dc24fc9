// Arbitrary bytes as a properties resource (ISO-8859-1, key=value). The parser and the loader
// must agree: every parsed key is present with its last value, in first-seen order, and the
// login's environment list holds exactly the keys whose value is a ws/wss address.
#include "FuzzSupport.h"

#include "blotter/base/Properties.h"

#include <map>
#include <set>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::bytes(data, size);
    std::vector<std::pair<std::string, std::string>> pairs;
    bool malformed = false;
    try {
        pairs = Properties::parse(text);
    } catch (const std::invalid_argument&) {
        malformed = true;
    }
    Properties loaded;
    try {
        loaded.load(text);
        fuzz::check(!malformed, "load accepts what parse refuses");
    } catch (const std::invalid_argument&) {
        fuzz::check(malformed, "load refuses what parse accepts");
        fuzz::check(loaded.empty(), "a refused resource left keys behind");
        return 0;
    }

    std::map<std::string, std::string> last;
    std::vector<std::string> order;
    for (const auto& [key, value] : pairs) {
        if (!last.count(key))
            order.push_back(key);
        last[key] = value;
    }
    fuzz::check(loaded.keys() == order, "keys out of first-seen order");
    std::vector<std::string> environments;
    for (const auto& key : order) {
        fuzz::check(loaded.getProperty(key) == last[key], "a key lost its last value");
        const std::string& v = last[key];
        if (v.rfind("ws://", 0) == 0 || v.rfind("wss://", 0) == 0)
            environments.push_back(key);
    }
    fuzz::check(loaded.environmentKeys() == environments, "environment list differs from the values");

    // A copy reads the same.
    Properties copy(loaded);
    fuzz::check(copy.keys() == order, "a copy lost keys");
    return 0;
}
