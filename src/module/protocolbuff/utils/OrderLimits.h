#pragma once

#include "routing.pb.h"

#include <string>

// What an order may ask for, checked the same way by the terminal before it sends and by the
// trading server when it takes the order or a replace: finite values within sane bounds, and
// whole units where the instrument trades whole units. Each check answers the reason in Spanish,
// empty when the value can be traded. Stateless; callable from any thread.
class OrderLimits {
public:
    static constexpr double kMaxQuantity = 1e9;
    static constexpr double kMinQuantity = 1e-6;  // of an instrument that trades fractions
    static constexpr double kMaxPrice = 1e9;
    static constexpr double kMinPrice = 1e-6;  // of a priced (limit) order

    // Shares (other than a currency pair such as the dollar), futures and options trade whole
    // units; the dollar, money-market instruments, fund quotas and crypto assets trade fractions.
    static bool wholeUnits(messages::SecurityType type, const std::string& symbol);

    // Whether the order carries a price of its own: not a market order, nor one of the strategies
    // that price themselves (best price, trailing, OCO, VWAP).
    static bool priced(const messages::Order& order);

    static std::string quantityRefusal(double quantity, bool wholeUnits, const std::string& symbol);
    // `priced`: the order needs a price above zero (a limit order); otherwise zero means none.
    // A negative price, -0 included, is refused.
    static std::string priceRefusal(double price, bool priced);
    // The visible quantity of an iceberg; zero is none; a negative one, -0 included, is refused.
    static std::string visibleRefusal(double maxFloor);
    // A price must be a whole number of the destination's ticks at that price (an exchange
    // refuses any other). Zero (no price) and a destination without a tick table take any.
    static std::string tickRefusal(double price, messages::SecurityExchangeRouting destination);
};
