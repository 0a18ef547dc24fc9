/*
 * Keeps the extra headers of an upgrade request as an ordered list and builds the encrypted login
 * value for them. Names are matched without regard to case, both when a header is set and when it
 * is looked up.
 */
#include "blotter/ws/UpgradeRequest.h"

#include "module/protocolbuff/crypt/AESEncryption.h"

#include <boost/beast/core/string.hpp>

void UpgradeRequest::setHeader(const std::string& name, const std::string& value) {
    for (auto& [n, v] : headers) {
        if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size()))) {
            v = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::optional<std::string> UpgradeRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size())))
            return v;
    return std::nullopt;
}

// Each part is already Base64 text from encrypt(), which has no ":", so the separator stays
// unambiguous inside the outer Base64.
std::optional<std::string> UpgradeRequest::authorizationValue(std::string_view username, std::string_view password,
                                                              std::string_view key) {
    const auto eu = AESEncryption::encrypt(username, key);
    const auto ep = AESEncryption::encrypt(password, key);
    if (!eu || !ep)
        return std::nullopt;
    return "Basic " + AESEncryption::toBase64(*eu + ":" + *ep);
}
