/*
 * Parses and formats the number texts of simultaneas records, filters records by account and
 * flattens snapshots into one list. wholeNumber and everyDecimal take the same path: a blank text
 * gives an empty string, a text numberOf rejects comes back untouched, and the rest goes through a
 * format built once, on first use.
 */
#include "blotter/model/account/SimultaneasRows.h"

#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/generator/DecimalFormat.h"

#include <QtCore/QString>

#include <charconv>
#include <cmath>
#include <regex>

namespace SimultaneasRows {

std::optional<double> numberOf(const std::string& text) {
    static const std::regex literal(R"(\s*([+-]?)((?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*)");
    std::smatch m;
    if (!std::regex_match(text, m, literal))
        return std::nullopt;
    const std::string digits = m[2].str();
    double value = 0;
    // from_chars accepts no leading blanks or plus sign and ignores the locale, so the pattern
    // splits the sign off first: "-1.5e3" is read as "1.5e3" and negated at the return. A literal
    // beyond the range of double, such as "1e999", matches the pattern but sets error and counts
    // as no number.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return m[1].str() == "-" ? -value : value;
}

std::string wholeNumber(const std::string& text) {
    if (QString::fromStdString(text).trimmed().isEmpty())
        return {};
    const auto value = numberOf(text);
    if (!value)
        return text;
    static const DecimalFormat format("#,##0", DecimalFormatSymbols{});
    return format.format(*value);
}

std::string everyDecimal(const std::string& text) {
    if (QString::fromStdString(text).trimmed().isEmpty())
        return {};
    const auto value = numberOf(text);
    if (!value)
        return text;
    static const DecimalFormat format(GridFormats::kEveryDecimal, DecimalFormatSymbols{});
    return GridFormats::everyDecimal(format, *value);
}

bool predicateByAccount(const messages::Simultaneas& row, const std::string& text) {
    if (text.empty())
        return true;
    return QString::fromStdString(row.num_cuenta()).toLower().contains(QString::fromStdString(text).toLower());
}

std::vector<messages::Simultaneas> rowsOf(const std::vector<messages::SnapshotSimultaneas>& snapshots) {
    std::vector<messages::Simultaneas> rows;
    for (const auto& s : snapshots)
        rows.insert(rows.end(), s.simultaneas().begin(), s.simultaneas().end());
    return rows;
}

}  // namespace SimultaneasRows
