#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The request of every WebSocket upgrade of the server link: the extra headers (the login
// puts "Authorization" there) and whether permessage-deflate is asked for.
struct UpgradeRequest {
    std::vector<std::pair<std::string, std::string>> headers;
    bool permessageDeflate = true;

    void setHeader(const std::string& name, const std::string& value);
    std::optional<std::string> header(std::string_view name) const;

    // "Basic " + Base64(encrypt(user) ":" encrypt(password)); no value when the cipher fails.
    static std::optional<std::string> authorizationValue(std::string_view username, std::string_view password,
                                                         std::string_view key);
};
