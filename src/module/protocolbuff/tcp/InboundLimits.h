#pragma once

#include "module/protocolbuff/utils/StringBounds.h"

#include <cstddef>

// How large what the server sends may be. Nothing on the screens needs more, and a peer that
// sends more (a 90 MB report text, a 100 MB frame) is refused or cut before it reaches a model.
struct InboundLimits {
    // The largest binary message. The largest lists the server sends in one message, encoded:
    // the market-wide trade tape (about 95 bytes a print: the 50,000 prints the terminal keeps
    // take 4.8 MB, a busy day's whole tape of 150,000 takes 14 MB); a market-data source's
    // instrument list (about 80 bytes an instrument: 4 MB for 50,000); a basket snapshot or
    // the pre-typed orders (about 400 bytes an order, 1.4 kB with the longest text: 14 MB for
    // 10,000). Twice the largest of them; a larger message closes the link (1009) and the
    // listener reconnects.
    static constexpr std::size_t kMaxBinaryMessage = 32 * 1024 * 1024;
    // The server sends no text messages; one is only logged. Room for a long error page.
    static constexpr std::size_t kMaxTextMessage = 64 * 1024;

    // String fields, by what the screens do with them (see InboundStrings::kindOf). Each takes
    // at least what the trading server takes of the same field (StringBounds), in bytes.
    // Ids, symbols, accounts, names, dates and numbers written as text: a cell of a table, a
    // key the models match on. One above this is not cut (a cut key or amount is a false one):
    // its message, or its entry of a list, is dropped.
    static constexpr std::size_t kMaxShort = StringBounds::kFieldChars * StringBounds::kBytesPerChar;
    // One-line texts: a report's or a rejection's text, a title, a headline, a description.
    // Cut to this (a table cell or a pop-up line shows far less).
    static constexpr std::size_t kMaxLine = StringBounds::kTextChars * StringBounds::kBytesPerChar;
    // Bodies: a news item's text, a notification's message. Cut to this: some pages of text.
    static constexpr std::size_t kMaxBody = 16 * 1024;
    // Tokens and passwords: a signed token with many roles takes a few kilobytes. Not cut (a
    // cut one is useless): dropped as a key is.
    static constexpr std::size_t kMaxSecret = 16 * 1024;
};

// The fields the terminal reads as bodies and secrets are, on the server, free text and secrets.
static_assert(InboundLimits::kMaxBody >= StringBounds::kTextChars * StringBounds::kBytesPerChar &&
              InboundLimits::kMaxSecret >= StringBounds::kSecretChars * StringBounds::kBytesPerChar);
