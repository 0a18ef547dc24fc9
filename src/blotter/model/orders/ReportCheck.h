#pragma once

#include "routing.pb.h"

#include <optional>
#include <string>
#include <vector>

// What the terminal checks in an execution report before it lists it. The server is trusted
// with the order's state, not with arithmetic the tables cannot show: a report whose numbers
// are not finite, whose quantities or prices are negative, or whose values are beyond any real
// order, is refused whole.
namespace report_check {

// Larger than any quantity, price or amount of a real order; a report above it is corrupt.
inline constexpr double kLargestValue = 1e15;

// Why the report's numbers are refused (field and value), or nothing when they are sound.
std::optional<std::string> badNumber(const messages::Order& order);

// Why a report is listed but not as plain truth: a status number the protocol does not
// declare, more executed than ordered, or, against the most the order's row has shown executed
// (`executedBefore`), less executed than before. The reasons are the user's, in Spanish, joined
// by "; "; nothing when the report is sound.
std::optional<std::string> doubt(const messages::Order& order, std::optional<double> executedBefore = std::nullopt);

// Whether the account is one the user trades on (accounts and margin accounts of the record).
bool isUsersAccount(const std::string& account, const std::vector<std::string>& userAccounts);

}  // namespace report_check
