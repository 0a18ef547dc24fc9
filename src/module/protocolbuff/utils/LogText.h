#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A text received from a peer (the broker, the update server, the identity server, a file) as
// a log line quotes it: every character that could end the line, rewrite what came before it on
// a console, turn the line's reading order or hide between two others is written as an escape,
// so that no text forges or hides a line, and no id reads as another. C0 controls (newline, CR,
// ESC, NUL) and DEL become \xNN; C1 controls, the line and paragraph separators, the direction
// marks, embeddings, overrides and isolates and the invisible spaces and joiners (U+061C,
// U+200B, U+200E-U+200F, U+2028-U+202E, U+2060, U+2066-U+2069, U+FEFF) become \uNNNN; a byte
// that is not part of valid UTF-8 becomes \xNN. The rest, backslashes included, is kept as it
// came, so an escaped text is left as it is by a second pass. The one rule of what is escaped:
// the server refuses what it would escape, and the terminal shows texts escaped. Stateless;
// nothing here throws but std::bad_alloc.
class LogText {
public:
    static std::string escaped(std::string_view text);
    // Whether escaped(text) would be text itself.
    static bool clean(std::string_view text);
    // The first character escaped() escapes: where it begins, its length in bytes and its code
    // point, or for a byte that is not valid UTF-8 that byte (length 1, `invalid`).
    struct Escape {
        std::size_t at = 0;
        std::size_t length = 0;
        std::uint32_t point = 0;
        bool invalid = false;
    };
    static std::optional<Escape> firstEscaped(std::string_view text);
    // Each character escaped() escapes, and each byte that is not valid UTF-8, replaced by `mark`.
    static std::string replaced(std::string_view text, std::string_view mark);
    // A peer's text as a window shows it: each character escaped() escapes, and each byte that is
    // not valid UTF-8, becomes a space; runs of spaces are one, the ends trimmed, and a text
    // longer than maxPoints code points is cut there with "…" added.
    static std::string plain(std::string_view text, std::size_t maxPoints);
};
