#pragma once

#include "Broker.h"
#include "MarketSimulator.h"

#include "blotter.pb.h"
#include "routing.pb.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// What the account views of a user are sent: per account of the user's record, the intraday
// positions (one snapshot whose id is the account), the cash balance and the patrimony in CLP
// and in USD, computed from the broker's fills, cash and sums of orders and from the simulated market's
// last prices, so a fill moves the position, the cash and the patrimony; and the custody
// positions (a fixed demo holding of the first local instruments, valued at the last price,
// with the corrections an administrator sent), the simultaneous operations and the stock loans.
class AccountDesk {
public:
    struct Data {
        std::vector<messages::SnapshotPositions> positions;
        std::vector<messages::Balance> balances;
        std::vector<messages::Patrimonio> patrimonios;
        std::vector<messages::SnapshotPositionHistory> custody;
        std::vector<messages::SnapshotSimultaneas> simultaneas;
        std::vector<messages::SnapshotPrestamos> prestamos;
    };
    // Corrected custody records by account and the instrument the row was first held under
    // (a renamed row keeps its first key; its record carries the new name).
    using Corrections = std::map<std::pair<std::string, std::string>, messages::PositionHistory>;

    // A fixed credit line per account (the "Cupo" of the balance).
    static constexpr double kCupoClp = 50'000'000;

    // Keeps an administrator's correction against the account's custody as it stands (`held`).
    // A record of an instrument the account holds replaces that row. A record of one it does
    // not hold, whose holding figures (quantities, purchase price and amount, guarantee
    // quantity, term purchase, simultaneous) are those of exactly one held row, renames that
    // row: the figures are what the terminal sent unchanged, since it corrects one field at a
    // time and the market-valued ones are revalued here. Anything else is a new row.
    static void correct(Corrections& corrections, const messages::SnapshotPositionHistory& held,
                        const messages::PositionHistory& correction);
    // Why a correction is not taken: an instrument the catalog does not quote, a name that
    // differs only in letter case from one the account holds (one holding shown twice), or a
    // negative figure other than the price variation. None when it may be kept.
    static std::optional<std::string> whyRefused(const messages::SnapshotPositionHistory& held,
                                                 const messages::PositionHistory& correction,
                                                 const MarketCatalog& catalog);

    static Data of(const messages::User& record, const std::map<Broker::PositionKey, Broker::Position>& positions,
                   const std::map<Broker::CashKey, double>& cash,
                   const std::map<Broker::OrderedKey, Broker::Ordered>& ordered, const MarketSimulator& market,
                   const Corrections& corrections = {});
};
