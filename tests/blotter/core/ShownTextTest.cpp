// A broker's text as the terminal shows it: what the log escapes is written as the log writes
// it, a backslash of the text shows doubled, and everything else stays as it came.
#include "blotter/base/ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, ControlAndDirectionCharactersAreShownNeverApplied) {
    struct Case {
        const char* what;
        std::string text;
        QString shown;
    } cases[] = {
        {"plain text", "CTA-104 orden 7", QStringLiteral("CTA-104 orden 7")},
        {"Spanish letters", "Señal ñandú €", QString::fromUtf8("Señal ñandú €")},
        {"right-to-left override in an id",
         "Q1\xE2\x80\xAE"
         "ABC",
         QStringLiteral("Q1\\u202EABC")},
        {"line separator",
         "uno\xE2\x80\xA8"
         "dos",
         QStringLiteral("uno\\u2028dos")},
        {"newline and ESC", "a\nb\x1B[2J", QStringLiteral("a\\x0Ab\\x1B[2J")},
        {"zero width no-break space",
         "\xEF\xBB\xBF"
         "ID",
         QStringLiteral("\\uFEFFID")},
        {"a byte that is not UTF-8", "ab\xC0", QStringLiteral("ab\\xC0")},
        // Typed as plain text, it must not read as the override above.
        {"an escape typed as plain text", "Q1\\u202EABC", QStringLiteral("Q1\\\\u202EABC")},
        {"a backslash beside an override", "\\\xE2\x80\xAE", QStringLiteral("\\\\\\u202E")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownText::of(c.text), c.shown);
    }
    EXPECT_NE(ShownText::of("Q1\xE2\x80\xAE"
                            "ABC"),
              ShownText::of("Q1\\u202EABC"))
        << "no id reads as another";
}

}  // namespace
