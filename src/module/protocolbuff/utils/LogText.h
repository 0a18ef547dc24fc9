#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A text received from a peer (the broker, the update server, the identity server, a file) as
// a log line quotes it: every character that could end the line, rewrite what came before it on
// a console, or turn the line's reading order is written as an escape, so that no text forges or
// hides a line. C0 controls (newline, CR, ESC, NUL) and DEL become \xNN; C1 controls, the line
// and paragraph separators and the direction marks, embeddings, overrides and isolates (U+061C,
// U+200E-U+200F, U+2028-U+202E, U+2066-U+2069) become \uNNNN; a byte that is not part of valid
// UTF-8 becomes \xNN. The rest, backslashes included, is kept as it came, so an escaped text
// is left as it is by a second pass. Stateless; nothing here throws but std::bad_alloc.
class LogText {
public:
    static std::string escaped(std::string_view text);
    // Whether escaped(text) would be text itself.
    static bool clean(std::string_view text);
    // A peer's text as a window shows it: each character escaped() escapes, and each byte that is
    // not valid UTF-8, becomes a space; runs of spaces are one, the ends trimmed, and a text
    // longer than maxPoints code points is cut there with "…" added.
    static std::string plain(std::string_view text, std::size_t maxPoints);
};
