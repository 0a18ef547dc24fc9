#pragma once

#include "blotter.pb.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The rules of the simultaneous operations tab that need no widget. Every field of a record is
// text; nine of them carry numbers.
namespace SimultaneasRows {

// The number a text carries: blanks around it allowed, "." before the decimals, optional sign
// and exponent; none for anything else ("1.234,5", "12 345", "n/a", "NaN", "Infinity").
std::optional<double> numberOf(const std::string& text);
// A number text as a whole number, "." between thousands, halves to the even neighbour
// ("1234567.5" -> "1.234.568", "2.5" -> "2"); a text that carries no number is shown as
// received, and an empty or blank one shows nothing.
std::string wholeNumber(const std::string& text);
// A rate or price text with every decimal it carries, the house way ("41250.5" -> "41.250,5",
// "0.52" -> "0,52"); otherwise as wholeNumber.
std::string everyDecimal(const std::string& text);

// An empty filter passes; otherwise the row's account contains the text, letter case ignored,
// blanks kept.
bool predicateByAccount(const messages::Simultaneas& row, const std::string& text);

// The rows of every kept snapshot: one account after another, each in message order.
std::vector<messages::Simultaneas> rowsOf(const std::vector<messages::SnapshotSimultaneas>& snapshots);

}  // namespace SimultaneasRows
