/*
 * Checks how text from outside is made fit for a log line and for a window. For the log,
 * characters that could break, turn or hide a line become visible codes, and other valid UTF-8
 * stays as it is. For a window they become spaces instead, and the length is bounded. Both tables
 * also ask clean() about the text, so that all these functions agree on which characters are
 * unwanted.
 */
#include "module/protocolbuff/utils/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogTextTest, EscapesWhatCouldBreakTurnOrHideALineAndKeepsTheRest) {
    struct Case {
        const char* what;
        // Some literals are split in two because a hex escape in C++ takes in every hex digit that
        // follows: "\x9B2J" would not be read as 9B and then 2J. The text with a NUL is given its
        // length, or it would end at the zero.
        std::string text;
        std::string logged;
    } cases[] = {
        {"plain text", "CTA-104 orden 7", "CTA-104 orden 7"},
        {"Spanish letters and a euro sign", "Señal €ñandú", "Señal €ñandú"},
        {"a backslash stays", R"(C:\x1B\n)", R"(C:\x1B\n)"},
        {"newline and a forged header", "A\n[2099-01-01 00:00:00,000] [ERROR] x",
         "A\\x0A[2099-01-01 00:00:00,000] [ERROR] x"},
        {"carriage return", "A\rB", "A\\x0DB"},
        {"tab", "A\tB", "A\\x09B"},
        {"escape sequence", "\x1B[31mrojo", "\\x1B[31mrojo"},
        {"NUL inside", std::string("A\0B", 3), "A\\x00B"},
        {"DEL", "A\x7F", "A\\x7F"},
        {"C1 CSI as UTF-8",
         "A\xC2\x9B"
         "2J",
         "A\\u009B2J"},
        {"C1 next line",
         "A\xC2\x85"
         "B",
         "A\\u0085B"},
        {"a lone C1 byte",
         "A\x9B"
         "2J",
         "A\\x9B2J"},
        {"right-to-left override",
         "abc\xE2\x80\xAE"
         "fdp.exe",
         "abc\\u202Efdp.exe"},
        {"left-to-right embedding and pop",
         "\xE2\x80\xAA"
         "x\xE2\x80\xAC",
         "\\u202Ax\\u202C"},
        {"isolates",
         "\xE2\x81\xA6"
         "a\xE2\x81\xA9",
         "\\u2066a\\u2069"},
        {"first strong isolate", "\xE2\x81\xA8", "\\u2068"},
        {"direction marks", "\xE2\x80\x8E\xE2\x80\x8F", "\\u200E\\u200F"},
        {"Arabic letter mark", "\xD8\x9C", "\\u061C"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u2028b\\u2029"},
        {"zero width no-break space",
         "A\xEF\xBB\xBF"
         "B",
         "A\\uFEFFB"},
        {"zero width space and word joiner",
         "a\xE2\x80\x8B"
         "b\xE2\x81\xA0",
         "a\\u200Bb\\u2060"},
        {"a character next to the overrides stays", "\xE2\x80\xA7\xE2\x80\xAF", "\xE2\x80\xA7\xE2\x80\xAF"},
        {"overlong newline", "A\xC0\x8A", "A\\xC0\\x8A"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"a sequence cut short", "ab\xE2\x80", "ab\\xE2\\x80"},
        {"a four-byte character stays", "\xF0\x9F\x93\x88", "\xF0\x9F\x93\x88"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LogText::escaped(c.text), c.logged);
        // clean() has to be true exactly where escaping changes nothing.
        EXPECT_EQ(LogText::clean(c.text), c.text == c.logged);
        // A second pass leaves an escaped text as it is.
        EXPECT_EQ(LogText::escaped(c.logged), c.logged);
    }
}

// What the server refuses and the terminal marks is what the log escapes: the first such
// character found, and each replaced by a mark.
TEST(LogTextTest, FindsAndReplacesWhatItEscapes) {
    const std::string text = "Q1\xE2\x80\xAE"
                             "ABC\xC0!";
    const auto first = LogText::firstEscaped(text);
    ASSERT_TRUE(first.has_value());
    // Position and length count bytes, not characters: the override starts after the two bytes of
    // "Q1" and takes three.
    EXPECT_EQ(first->at, 2u);
    EXPECT_EQ(first->length, 3u);
    EXPECT_EQ(first->point, 0x202Eu);
    EXPECT_FALSE(first->invalid);
    const auto invalid = LogText::firstEscaped("ABC\xC0!");
    ASSERT_TRUE(invalid.has_value());
    EXPECT_EQ(invalid->at, 3u);
    // For an invalid byte, point holds the byte's own value. Only the invalid flag tells it from
    // U+00C0, which is an ordinary letter.
    EXPECT_EQ(invalid->point, 0xC0u);
    EXPECT_TRUE(invalid->invalid);
    EXPECT_FALSE(LogText::firstEscaped("Señal €").has_value());
    // The three bytes of the override become one mark, and so does the single invalid byte.
    EXPECT_EQ(LogText::replaced(text, "?"), "Q1?ABC?!");
    EXPECT_EQ(LogText::replaced("limpio", "?"), "limpio");
}

// A peer's text for a window: no control or direction character survives (each is a space),
// spaces collapse, the ends are trimmed and a long text is cut at a bound of code points.
TEST(LogTextTest, APeersTextForAWindowLosesItsControlsAndDirectionCharactersAndIsBounded) {
    struct Case {
        const char* what;
        std::string text;
        // Counted in code points: "ñandú" fits a bound of 5 although it takes 7 bytes. The
        // ellipsis added to a cut text comes on top of the bound.
        std::size_t bound;
        std::string shown;
    } cases[] = {
        {"plain text", "no caben más sesiones", 200, "no caben más sesiones"},
        {"a forged line", "A\r\n[ERROR] falsa\x1B[2J", 200, "A [ERROR] falsa [2J"},
        {"an override turning the text",
         "abc\xE2\x80\xAE"
         "fed",
         200, "abc fed"},
        {"isolates and marks at the ends", "\xE2\x81\xA6\xE2\x80\x8F  x  \xE2\x81\xA9\t", 200, "x"},
        {"NUL and DEL",
         std::string("a\0b\x7F"
                     "c",
                     5),
         200, "a b c"},
        {"a byte that is not UTF-8",
         "a\xFF"
         "b",
         200, "a b"},
        {"nothing but controls", "\n\r\x1B", 200, ""},
        {"cut at the bound", "ñandú ñandú", 5, "ñandú\xE2\x80\xA6"},
        {"at the bound, whole", "ñandú", 5, "ñandú"},
        {"a long flood", std::string(100000, 'x'), 3, "xxx\xE2\x80\xA6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = LogText::plain(c.text, c.bound);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(LogText::clean(shown));
    }
}

}  // namespace
