#pragma once

#include "blotter.pb.h"

#include <optional>
#include <string>
#include <vector>

// The rules of the positions and balance views that need no widget: the three row filters,
// the totals row, the destination's name and order, and the number texts.
namespace PositionRows {

// Destination criterion: none selected or ALL_SECURITY_EXCHANGE passes everything; otherwise
// the position's destination must be that one (an undeclared number never is).
bool findByFilterSE(const messages::Position& position, std::optional<int> destination);
// Account and instrument criteria: an empty text passes; otherwise the field contains the text,
// letter case ignored (locale-independent), blanks kept.
bool findByFilterAccountText(const messages::Position& position, const std::string& text);
bool findByFilterSymbol(const messages::Position& position, const std::string& text);
bool accepts(const messages::Position& position, std::optional<int> destination, const std::string& account,
             const std::string& symbol);

// The destination's name ("UNRECOGNIZED" for an undeclared number) and its place in the
// declaration order (undeclared numbers last), by which the "Mercado" column sorts.
std::string destinationName(int number);
int destinationOrder(int number);

// The totals row over these rows: "Totales" and the sums of the bought, sold and net amounts,
// added in row order. A sum over a non-finite amount has no value (the cell stays empty); the
// other sums are still given.
struct Totals {
    std::optional<double> buy, sell, net;
    bool allFinite() const { return buy && sell && net; }
};
Totals calculateTotal(const std::vector<messages::Position>& rows);
messages::PositionsTotals totalsRow(const Totals& totals);

// "#,###,###,##0.00000" with "." between thousands and "," before the decimals, half-even; a
// figure that is not one, NumberGenerator::kNotAFigure.
std::string positionNumber(double value);

// Whole amounts with "." between thousands, halves away from zero, taken from the shortest
// decimal text of the double, the sign kept ("-0"); empty for NaN and infinities.
std::string formatAmount(double value);
// Two decimals, "," before them, "." between thousands, then "%"; empty for NaN and infinities.
std::string formatPercentage(double value);

// The user's accounts for the suggestions: the record's accounts without the first "Todas".
std::vector<std::string> accountsOf(const messages::User& user);

}  // namespace PositionRows
