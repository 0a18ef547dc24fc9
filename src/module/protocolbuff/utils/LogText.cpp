/*
 * Walks a text one UTF-8 sequence at a time and escapes, replaces or blanks what must not reach a
 * log line or a window raw. decode() and escapedPoint() settle every such decision, so clean(),
 * replaced(), escaped() and plain() agree on which characters those are. A byte that starts no
 * valid sequence is stepped over alone, and decoding resumes at the byte after it.
 */
#include "module/protocolbuff/utils/LogText.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the well-formed UTF-8 sequence at `at` and its length in bytes; length 0
// when the byte there does not start one (overlong forms and surrogates included).
struct Decoded {
    std::uint32_t point = 0;
    std::size_t length = 0;
};

// `at` must be below text.size(), since the first byte is read unchecked; `left` then keeps the
// later reads inside the text. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, length 2.
Decoded decode(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    const std::size_t left = text.size() - at;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (b0 < 0x80)
        return {b0, 1};
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && continuation(byte(1)))
        return {static_cast<std::uint32_t>(((b0 & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3 && continuation(byte(1)) && continuation(byte(2))) {
        const auto point = static_cast<std::uint32_t>(((b0 & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
        // E0 80 80 has the right bit pattern but comes to 0, so only this check on the value
        // rejects it.
        if (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))
            return {};
        return {point, 3};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4 && left >= 4 && continuation(byte(1)) && continuation(byte(2)) &&
        continuation(byte(3))) {
        const auto point = static_cast<std::uint32_t>(((b0 & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                                                      ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F));
        if (point < 0x10000 || point > 0x10FFFF)
            return {};
        return {point, 4};
    }
    return {};
}

// Every point listed fits in 16 bits, which is why the four digits of appendPoint() are enough; a
// point above U+FFFF added here would lose its high bits there.
bool escapedPoint(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

void appendByte(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

void appendPoint(std::string& out, std::uint32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(c >> shift) & 0x0F];
}

}  // namespace

bool LogText::clean(std::string_view text) { return !firstEscaped(text); }

std::optional<LogText::Escape> LogText::firstEscaped(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto d = decode(text, at);
        if (d.length == 0)
            return Escape{at, 1, static_cast<unsigned char>(text[at]), true};
        if (escapedPoint(d.point))
            return Escape{at, d.length, d.point, false};
        at += d.length;
    }
    return std::nullopt;
}

std::string LogText::replaced(std::string_view text, std::string_view mark) {
    std::string out;
    // `at` counts from the start of what is left of the text. The mark goes to `out` and is not
    // scanned again, so a mark that itself holds an escaped character cannot loop. E2 80 cut short
    // at the end gives two marks, one for each byte.
    for (auto e = firstEscaped(text); e; e = firstEscaped(text)) {
        out.append(text.substr(0, e->at));
        out.append(mark);
        text.remove_prefix(e->at + e->length);
    }
    out.append(text);
    return out;
}

std::string LogText::escaped(std::string_view text) {
    if (clean(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        const auto d = decode(text, at);
        if (d.length == 0) {
            appendByte(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        if (!escapedPoint(d.point))
            out.append(text.substr(at, d.length));
        else if (d.point < 0x80)
            appendByte(out, static_cast<unsigned char>(d.point));
        else
            appendPoint(out, d.point);
        at += d.length;
    }
    return out;
}

std::string LogText::plain(std::string_view text, std::size_t maxPoints) {
    std::string out;
    // A code point takes at most 4 bytes, and the closing "…" takes 3.
    out.reserve(std::min(text.size(), maxPoints * 4 + 3));
    std::size_t points = 0;
    bool space = false;  // a space is owed before the next character kept
    for (std::size_t at = 0; at < text.size();) {
        const auto d = decode(text, at);
        const std::size_t length = d.length == 0 ? 1 : d.length;
        const bool blank = d.length == 0 || escapedPoint(d.point) || d.point == ' ';
        if (blank) {
            // A blank is only remembered here. None is owed while `out` is empty, and one at the
            // end is never written, which trims both ends.
            space = !out.empty();
        } else {
            // The owed space counts as a point. "ab  cd" with maxPoints 3 stops at c (2 + 1 >= 3)
            // and gives "ab…"; with 4 it gives "ab c…".
            if (points + (space ? 1 : 0) >= maxPoints) {
                out += "\xE2\x80\xA6";  // …
                return out;
            }
            if (space) {
                out += ' ';
                ++points;
                space = false;
            }
            out.append(text.substr(at, length));
            ++points;
        }
        at += length;
    }
    return out;
}
