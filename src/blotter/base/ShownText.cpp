/*
 * Converts outside text to a QString, directly when nothing needs escaping, otherwise by copying
 * the plain stretches with backslashes doubled and writing each escaped stretch between them.
 */
#include "blotter/base/ShownText.h"

#include "module/protocolbuff/utils/LogText.h"

#include <string>

namespace ShownText {

namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void appendDoublingBackslashes(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
}

}  // namespace

QString of(std::string_view text) {
    if (text.find('\\') == std::string_view::npos && LogText::clean(text))
        return fromUtf8(text);
    std::string out;
    out.reserve(text.size() + 16);
    // Each position is relative to what remains of text, so the prefix is removed only after both
    // pieces are written. Backslashes added by the escape itself are not doubled.
    for (auto e = LogText::firstEscaped(text); e; e = LogText::firstEscaped(text)) {
        appendDoublingBackslashes(out, text.substr(0, e->at));
        out += LogText::escaped(text.substr(e->at, e->length));
        text.remove_prefix(e->at + e->length);
    }
    appendDoublingBackslashes(out, text);
    return fromUtf8(out);
}

}  // namespace ShownText
