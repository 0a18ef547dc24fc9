#pragma once

#include <cstddef>

// The lengths of string fields that both ends check, in one place. The local trading server
// refuses a request whose string is longer than its bound in characters (RequestBounds); the
// terminal takes a string from the server up to the bytes that many characters may take in
// UTF-8 (InboundLimits), so that whatever the server takes and sends back, the terminal shows.
struct StringBounds {
    // An id, account, symbol, folio or user name: one grid cell, and the longest the terminal makes.
    static constexpr std::size_t kIdChars = 64;
    // Another short field (codes, dates, names, e-mail addresses, percentages as text).
    static constexpr std::size_t kFieldChars = 128;
    // Free text (a report's text, a notification's line, a description): two lines of a dialog.
    static constexpr std::size_t kTextChars = 256;
    // A password's or a token's cipher text, never shown: room for a long password encrypted.
    static constexpr std::size_t kSecretChars = 1024;
    // The most bytes one character takes in UTF-8.
    static constexpr std::size_t kBytesPerChar = 4;
};
