/*
 * Holds the filtering, summing and number formatting of positions as free functions without state,
 * so they can be called without a model or a widget. accepts joins the three filters into one
 * verdict for a row. calculateTotal yields optional sums, and totalsRow turns these into a message
 * of the kind a totals table can show. The amount and percentage texts share one rounding routine.
 */
#include "blotter/model/account/PositionRows.h"

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QString>

#include <cmath>

namespace PositionRows {

namespace {

bool containsIgnoringCase(const std::string& field, const std::string& text) {
    if (text.empty())
        return true;
    // QString's case mapping is Unicode's, whatever the user's locale.
    return QString::fromStdString(field).toLower().contains(QString::fromStdString(text).toLower());
}

// Takes the getter as a member pointer, so one loop serves the bought, sold and net amounts.
std::optional<double> sum(const std::vector<messages::Position>& rows, double (messages::Position::*field)() const) {
    double total = 0.0;
    for (const auto& row : rows) {
        const double v = (row.*field)();
        if (!std::isfinite(v))
            return std::nullopt;
        total += v;
    }
    // Finite amounts can still overflow when added: 1e308 taken twice is already infinite, and
    // that sum has no value either.
    if (!std::isfinite(total))
        return std::nullopt;
    return total;
}

// The es-CL whole-number and two-decimal forms, from the shortest decimal of the double.
std::string exactRounded(double value, const char* pattern) {
    if (!std::isfinite(value))
        return {};
    // Rounding works on the decimal text rather than the binary value. The double nearest 1.005
    // lies slightly below it, but as the decimal 1.005 it rounds half up to 1,01.
    const auto exact = Decimal::fromDouble(value);
    if (!exact)
        return {};
    DecimalFormat format(pattern, DecimalFormatSymbols{});
    format.setRoundingMode(RoundingMode::HALF_UP);
    // A value that rounds to zero reads without a sign: -0.4 reads "0", as the formatter writes it.
    return format.format(*exact);
}

}  // namespace

bool findByFilterSE(const messages::Position& position, std::optional<int> destination) {
    if (!destination || *destination == messages::ALL_SECURITY_EXCHANGE)
        return true;
    // Checked before the comparison, so an undeclared number fails even when the same number is
    // asked for.
    if (!messages::SecurityExchangeRouting_IsValid(position.securityexchange()))
        return false;
    return position.securityexchange() == *destination;
}

bool findByFilterAccountText(const messages::Position& position, const std::string& text) {
    return containsIgnoringCase(position.account(), text);
}

bool findByFilterSymbol(const messages::Position& position, const std::string& text) {
    return containsIgnoringCase(position.symbol(), text);
}

bool accepts(const messages::Position& position, std::optional<int> destination, const std::string& account,
             const std::string& symbol) {
    const bool se = findByFilterSE(position, destination);
    const bool acc = findByFilterAccountText(position, account);
    const bool sym = findByFilterSymbol(position, symbol);
    return se && acc && sym;
}

std::string destinationName(int number) {
    return MessageUtils::enumName(messages::SecurityExchangeRouting_descriptor(), number);
}

int destinationOrder(int number) {
    const auto* type = messages::SecurityExchangeRouting_descriptor();
    const auto* value = type->FindValueByNumber(number);
    // Declared values have indexes from 0 to value_count() - 1, so value_count() places an unknown
    // number after them all. With 5 declared values, an unknown one gets 5.
    return value ? value->index() : type->value_count();
}

Totals calculateTotal(const std::vector<messages::Position>& rows) {
    // The order of the three sums has to match the members buy, sell and net of Totals, since they
    // are filled by position.
    return {sum(rows, &messages::Position::cashboughtbuy), sum(rows, &messages::Position::cashsell),
            sum(rows, &messages::Position::amountnet)};
}

messages::PositionsTotals totalsRow(const Totals& totals) {
    messages::PositionsTotals row;
    row.set_total("Totales");
    // A sum without a value is written as 0.0, which the record alone can't tell from a real zero;
    // Totals still holds the difference.
    row.set_buy(totals.buy.value_or(0.0));
    row.set_sell(totals.sell.value_or(0.0));
    row.set_net(totals.net.value_or(0.0));
    return row;
}

std::string positionNumber(double value) {
    // auto makes a copy here, so changing the symbols below affects this local format only.
    auto format = NumberGenerator::getFormatNumberMilDec();
    // These screens write numbers the Spanish way: 1.234.567,50000.
    format.setDecimalFormatSymbols(DecimalFormatSymbols{});
    return NumberGenerator::shown(format, value);
}

std::string formatAmount(double value) { return exactRounded(value, "#,##0"); }

std::string formatPercentage(double value) {
    const auto text = exactRounded(value, "#,##0.00");
    // The empty text of a non-finite value stays empty rather than becoming a lone "%". 1234.5
    // gives "1.234,50%".
    return text.empty() ? text : text + "%";
}

std::vector<std::string> accountsOf(const messages::User& user) {
    std::vector<std::string> out(user.account().begin(), user.account().end());
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (*it == "Todas") {
            out.erase(it);
            // erase invalidates the iterator, so the loop has to stop here. "Todas", "A", "Todas"
            // becomes "A", "Todas".
            break;
        }
    }
    return out;
}

}  // namespace PositionRows
