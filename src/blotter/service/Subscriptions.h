#pragma once

#include "marketdata.pb.h"
#include "routing.pb.h"

#include <optional>
#include <string>

class TicketModel;

// The market-data subscriptions the main window and its watch lists ask for: one full-book
// request per instrument (book, statistics and trades), sent through
// MarketModel::createSuscripcion so every instrument has one book and one recorded request.
class Subscriptions {
public:
    // The request for an instrument as the market-data source names it; its id is the topic.
    static messages::Subscribe request(const std::string& symbol, messages::SecurityExchangeMarketData exchange,
                                       messages::SettlType settlType, messages::SecurityType securityType);
    // The ticket's instrument: the routing destination becomes its market-data source and CFI is
    // quoted as CS. None (logged) when the destination has no market-data source or that source's
    // security list does not hold the symbol.
    static std::optional<messages::Subscribe> forTicket(const std::string& symbol,
                                                        messages::SecurityExchangeRouting destination,
                                                        messages::SettlType settlType,
                                                        messages::SecurityType securityType);
    // The same, of what a ticket holds (its symbol, destination, settlement and class); none while
    // any of them is missing.
    static std::optional<messages::Subscribe> forTicket(const TicketModel& ticket);
    // The instrument of an order chosen in the blotter, as the order names it. None (logged) when
    // its destination has no market-data source.
    static std::optional<messages::Subscribe> forOrder(const messages::Order& order);

    // Sends the request unless already recorded with a filled book; the topic of its book, none
    // when the repository failed.
    static std::optional<std::string> subscribe(const messages::Subscribe& request);
    // A watch-list instrument, as its statistic names it.
    static std::optional<std::string> subscribe(const messages::Statistic& statistic);
};
