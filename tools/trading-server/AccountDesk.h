#pragma once

#include "Broker.h"
#include "MarketSimulator.h"

#include "blotter.pb.h"
#include "routing.pb.h"

#include <map>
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
    // Corrected custody records by account and instrument.
    using Corrections = std::map<std::pair<std::string, std::string>, messages::PositionHistory>;

    // A fixed credit line per account (the "Cupo" of the balance).
    static constexpr double kCupoClp = 50'000'000;

    static Data of(const messages::User& record, const std::map<Broker::PositionKey, Broker::Position>& positions,
                   const std::map<Broker::CashKey, double>& cash,
                   const std::map<Broker::OrderedKey, Broker::Ordered>& ordered, const MarketSimulator& market,
                   const Corrections& corrections = {});
};
