/*
 * Merges custody snapshots into the rows held and converts their figures between doubles and the
 * table's text. The functions keep no state between calls: they take rows and return new ones, and
 * the merge also reports indexes so that a caller can follow what moved. An edit runs from
 * editText through readNumber to corrected, which yields a changed copy, while indexOf finds the
 * row the edit began from.
 */
#include "blotter/model/account/CustodyRows.h"

#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>
#include <set>
#include <utility>

namespace CustodyRows {

namespace {

bool containsIgnoringCase(const std::string& field, const std::string& text) {
    if (text.empty())
        return true;
    return QString::fromStdString(field).toLower().contains(QString::fromStdString(text).toLower());
}

// Strips bytes up to 32 from both ends. The unsigned cast matters: UTF-8 bytes above 127 could
// otherwise compare as negative and be cut off.
std::string trimControl(const std::string& text) {
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && static_cast<unsigned char>(text[from]) <= 32)
        ++from;
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= 32)
        --to;
    return text.substr(from, to - from);
}

}  // namespace

std::string custodyNumber(double value) {
    static const DecimalFormat format("#,###,###,##0.0", DecimalFormatSymbols{});
    return NumberGenerator::shown(format, value);
}

Merge merge(std::vector<messages::PositionHistory> rows, const messages::SnapshotPositionHistory& snapshot) {
    Merge out;
    // The snapshot holds the whole custody of each account it names: a row of one of them that
    // it no longer lists (an instrument renamed, a holding gone) goes.
    std::set<std::string> accounts;
    std::set<std::pair<std::string, std::string>> listed;
    // A record without an instrument does not mark its account as covered, so an account named
    // only by such records loses no rows. Its key still enters the listed set, which keeps a held
    // row with that same empty instrument.
    for (const auto& record : snapshot.positionshistory()) {
        if (!record.instrument().empty())
            accounts.insert(record.account());
        listed.insert({record.account(), record.instrument()});
    }
    // Indexes in removed refer to the incoming order and come out ascending. A row is moved only
    // after its key has been checked.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (accounts.count(row.account()) && !listed.count({row.account(), row.instrument()}))
            out.removed.push_back(i);
        else
            out.rows.push_back(std::move(rows[i]));
    }
    // Marks where the surviving rows end: with five rows and one removed it is 4, so a match at
    // index 4 or later is a record this same snapshot appended.
    const std::size_t before = out.rows.size();
    for (const auto& record : snapshot.positionshistory()) {
        std::optional<std::size_t> match;
        // The search covers appended records too, so a key repeated in the snapshot overwrites its
        // earlier record and the last one wins. Two records with the same new key give one
        // appended row and no replaced entry; two for a held row list its index twice.
        for (std::size_t i = 0; i < out.rows.size(); ++i) {
            const auto& row = out.rows[i];
            if (row.instrument() == record.instrument() && row.account() == record.account()) {
                match = i;
                break;
            }
        }
        if (match) {
            out.rows[*match] = record;
            if (*match < before)
                out.replaced.push_back(*match);
        } else if (record.instrument().empty()) {
            out.dropped.push_back(record);
        } else {
            out.rows.push_back(record);
        }
    }
    out.appended = out.rows.size() - before;
    return out;
}

bool findByFilterAccount(const messages::PositionHistory& row, const std::string& text) {
    return containsIgnoringCase(row.account(), text);
}

bool findByFilterSymbol(const messages::PositionHistory& row, const std::string& text) {
    return containsIgnoringCase(row.instrument(), text);
}

Totals calculateTotals(const std::vector<messages::PositionHistory>& rows) {
    Totals t;
    for (const auto& r : rows) {
        t.available += r.availablequantity();
        t.ph += r.ph();
        t.pm += r.pm();
        t.operations += r.averagepurchaseprice();
        t.guarantees += r.guarantee();
    }
    return t;
}

bool hasAdminAccess(const messages::User& user) { return MessageUtils::hasAdminAccess(user); }

// The counterpart of the numeric corrected: both must map a field to the same member of the
// record. Instrument holds text, so it falls through to 0.
double numberOf(const messages::PositionHistory& row, Field field) {
    switch (field) {
    case Field::AvailableQuantity:
        return row.availablequantity();
    case Field::Ph:
        return row.ph();
    case Field::Pm:
        return row.pm();
    case Field::AveragePurchasePrice:
        return row.averagepurchaseprice();
    case Field::PurchaseAmount:
        return row.purchaseamount();
    case Field::MarketPrice:
        return row.marketprice();
    case Field::MarketValue:
        return row.marketvalue();
    case Field::PriceVariation:
        return row.pricevariation();
    case Field::CompraPlazo:
        return row.compraplazo();
    case Field::Instrument:
        break;
    }
    return 0.0;
}

std::optional<double> readNumber(const std::string& typed) {
    // The table's own convention: "." only between groups of three digits, "," before the
    // decimals. A "." anywhere else ("1.5", "1000.0", "0.500") could be a decimal mark typed
    // out of habit, so it is refused rather than guessed at.
    static const std::regex custody(R"(([+-]?)([1-9]\d{0,2}(?:\.\d{3})+|\d*)(?:,(\d+))?)");
    // Trimming comes first because the pattern must match the entire text, and it has no place for
    // blanks.
    const std::string text = trimControl(typed);
    std::smatch m;
    if (!std::regex_match(text, m, custody))
        return std::nullopt;
    // For "1.234,5" the whole part becomes "1234" and the decimals "5", which join as "1234.5" for
    // the parser.
    std::string whole = m[2].str();
    whole.erase(std::remove(whole.begin(), whole.end(), '.'), whole.end());
    const std::string decimals = m[3].str();
    // The pattern accepts an empty text or a lone sign, since both parts are optional; this check
    // refuses them. ",5" passes and is read as 0.5.
    if (whole.empty() && decimals.empty())
        return std::nullopt;
    const std::string digits = (whole.empty() ? "0" : whole) + (decimals.empty() ? "" : "." + decimals);
    double value = 0;
    // from_chars ignores the locale and takes no leading plus, so the sign is left out of the
    // digits and applied at the end. That also lets "-0" come back as negative zero.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    // A number too large for a double is refused here, not turned into infinity.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return m[1].str() == "-" ? -value : value;
}

std::string editText(double value) {
    // Infinity and NaN open as an empty text, which readNumber refuses.
    if (!std::isfinite(value))
        return {};
    // Every digit the double needs, so an Enter on the text as it opens changes nothing.
    char buf[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // Fixed notation can need 309 digits before the point, or over 320 after it for tiny values,
    // hence the large buffer.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    const std::string plain(buf, res.ptr);
    const auto point = plain.find('.');
    const std::string whole = plain.substr(0, point);
    // A whole number has no point in its plain form, so it is given one zero: 1000 becomes
    // "1.000,0".
    const std::string decimals = point == std::string::npos ? "0" : plain.substr(point + 1);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains: in 1234567 that is
        // before the 2 and the 5, giving "1.234.567". The first digit never gets one.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += '.';
        grouped += whole[i];
    }
    // signbit sees the minus of negative zero, which a comparison with 0 would miss.
    return (std::signbit(value) ? "-" : "") + grouped + "," + decimals;
}

std::optional<std::string> readInstrument(const std::string& typed) {
    // Only the ends are trimmed; blanks inside the name stay, and merge compares instruments
    // exactly.
    const auto text = QString::fromStdString(typed).trimmed().toStdString();
    if (text.empty())
        return std::nullopt;
    return text;
}

// The given row is left untouched, so it can still be looked up with indexOf afterwards.
// Field::Instrument returns a plain copy, since a number cannot set it.
messages::PositionHistory corrected(const messages::PositionHistory& row, Field field, double value) {
    messages::PositionHistory out = row;
    switch (field) {
    case Field::AvailableQuantity:
        out.set_availablequantity(value);
        break;
    case Field::Ph:
        out.set_ph(value);
        break;
    case Field::Pm:
        out.set_pm(value);
        break;
    case Field::AveragePurchasePrice:
        out.set_averagepurchaseprice(value);
        break;
    case Field::PurchaseAmount:
        out.set_purchaseamount(value);
        break;
    case Field::MarketPrice:
        out.set_marketprice(value);
        break;
    case Field::MarketValue:
        out.set_marketvalue(value);
        break;
    case Field::PriceVariation:
        out.set_pricevariation(value);
        break;
    case Field::CompraPlazo:
        out.set_compraplazo(value);
        break;
    case Field::Instrument:
        break;
    }
    return out;
}

messages::PositionHistory corrected(const messages::PositionHistory& row, const std::string& instrument) {
    messages::PositionHistory out = row;
    out.set_instrument(instrument);
    return out;
}

// Among identical rows the first is returned. The index holds only until the rows change, as a
// merge can shift them.
std::optional<std::size_t> indexOf(const std::vector<messages::PositionHistory>& rows,
                                   const messages::PositionHistory& row) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (MessageUtils::equals(rows[i], row))
            return i;
    return std::nullopt;
}

std::string logKey(const messages::PositionHistory& row) {
    return "PositionHistory (cuenta '" + LogText::escaped(row.account()) + "', instrumento '" +
           LogText::escaped(row.instrument()) + "')";
}

}  // namespace CustodyRows
