#pragma once

#include <QtCore/QString>

#include <string_view>

// Outside text (the broker's ids, names and notices) as the terminal shows it: each character the
// log escapes (controls, line separators, direction and invisible characters, bytes that are not
// UTF-8) is written as the log writes it ("Q1\u202EABC"), never applied, so a text cannot turn,
// break or hide what a cell or a notice shows. A backslash of the text itself shows doubled, so
// that no id reads as another: "Q1\u202EABC" typed as plain text shows "Q1\\u202EABC". One rule
// with the log and the server's refusals (LogText). The terminal's own texts do not pass here.
namespace ShownText {
QString of(std::string_view text);
}  // namespace ShownText
