#pragma once

#include "blotter.pb.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The rules of the custody positions tab that need no widget: the custody number text, the
// merge of a snapshot into the rows, the two filters, the totals, the administrator test and
// the corrections an administrator types.
namespace CustodyRows {

// "#,###,###,##0.0": "." between thousands, "," before the one decimal, half-even on the
// exact value the double holds (0.15 -> "0,1", 0.25 -> "0,2", 0.75 -> "0,8"); a figure that is
// not one, NumberGenerator::kNotAFigure.
std::string custodyNumber(double value);

// The merge of one snapshot. It holds the whole custody of every account it names, so first
// the rows of those accounts it does not list go; then, in message order, a record whose
// instrument and account (exact text) equal a row's replaces that row in place, and any other
// record is appended, unless its instrument is empty, when it is dropped. Rows of other
// accounts stay as they were.
struct Merge {
    std::vector<messages::PositionHistory> rows;
    std::vector<std::size_t> removed;   // indexes, in the rows before the merge, of rows gone
    std::vector<std::size_t> replaced;  // indexes, once those are gone, of rows replaced
    std::size_t appended = 0;           // records appended at the end
    std::vector<messages::PositionHistory> dropped;
};
Merge merge(std::vector<messages::PositionHistory> rows, const messages::SnapshotPositionHistory& snapshot);

// An empty text passes; otherwise the field contains the text, letter case ignored (Unicode
// rules), blanks kept.
bool findByFilterAccount(const messages::PositionHistory& row, const std::string& text);
bool findByFilterSymbol(const messages::PositionHistory& row, const std::string& text);

// Sums over every row, whatever the filters show. "Total Operaciones" adds the average purchase
// prices; nothing feeds "Total Simultaneas", which stays 0.
struct Totals {
    double available = 0, ph = 0, pm = 0, operations = 0, simultaneous = 0, guarantees = 0;
};
Totals calculateTotals(const std::vector<messages::PositionHistory>& rows);

// True when the roles' access list holds the exact text "admin" (the record's own flag is not
// what decides).
bool hasAdminAccess(const messages::User& user);

// The fields an administrator corrects.
enum class Field {
    Instrument,
    AvailableQuantity,
    Ph,
    Pm,
    AveragePurchasePrice,
    PurchaseAmount,
    MarketPrice,
    MarketValue,
    PriceVariation,
    CompraPlazo
};
double numberOf(const messages::PositionHistory& row, Field field);

// A typed number in the convention the table shows: blanks and control characters around it
// are dropped; then an optional sign, the whole part with or without "." between groups of
// three ("1.500", "1500"), and an optional "," with the decimals ("1,5", "1.234,5"). Text that
// does not read one way only is refused: empty, a "." that does not group thousands ("1.5",
// "1000.0", "0.500"), exponents, "NaN" and anything else.
std::optional<double> readNumber(const std::string& text);
// The text an editor opens with: the same convention, with every digit the value holds
// ("1.000,0", "13,93", "-0,0"), so it reads back as the same number.
std::string editText(double value);
// A typed instrument, trimmed; an empty one is refused.
std::optional<std::string> readInstrument(const std::string& text);

// The row with one field corrected (the value of a number field, the text of the instrument).
messages::PositionHistory corrected(const messages::PositionHistory& row, Field field, double value);
messages::PositionHistory corrected(const messages::PositionHistory& row, const std::string& instrument);

// The first row equal in every field to this one (value equality); none when a merge has
// replaced it since.
std::optional<std::size_t> indexOf(const std::vector<messages::PositionHistory>& rows,
                                   const messages::PositionHistory& row);

// What a log line may say of a record: its type and key (escaped), never its figures.
std::string logKey(const messages::PositionHistory& row);

}  // namespace CustodyRows
