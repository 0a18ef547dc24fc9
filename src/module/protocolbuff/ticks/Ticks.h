#pragma once

#include <optional>

#include "marketdata.pb.h"
#include "routing.pb.h"
#include "module/protocolbuff/utils/Decimal.h"

// Tick size (smallest price step) per market as a function of the price, and rounding of a
// price to a whole number of ticks. Ticks keep their scale (the US tick is 0.010), and that
// scale carries into rounded prices.
//
// A destination or source without a tick table answers with the price itself. That answer
// is what the number-format choice relies on, so it stays; but it is not a price step:
// screens that move a price by one tick must check hasTickTable first and must not add
// such a "tick" (it would double the price).
//
// Stateless; callable from any thread.
class Ticks {
public:
    // Rounding mode that callers pass to roundToTick.
    static constexpr RoundingMode kRoundingMode = RoundingMode::HALF_UP;
    // Ticks whose magnitude is not above this leave the price unchanged in roundToTick.
    static Decimal minimumTick() { return Decimal(1, 5); }

    // XSGO, XSGO_OFS and NUAM (the same local shares): Santiago; IB_SMART, RT_XP: US; CRYPTO_MARKET, BINANCE, MEXC:
    // crypto; any other destination: the price itself.
    static Decimal getTick(messages::SecurityExchangeRouting routing, const Decimal& price);
    // BCS: Santiago; FH_IBKR: US; BINANCE_MKD, CRYPTO_MARKET_MKD, MEXC_MKD: crypto; any other
    // source (an undeclared number included): the price itself.
    static Decimal conversorExdestination(messages::SecurityExchangeMarketData source, const Decimal& price);

    // Whether getTick / conversorExdestination use a real table for this market.
    static bool hasTickTable(messages::SecurityExchangeRouting routing);
    static bool hasTickTable(messages::SecurityExchangeMarketData source);
    // The step for moving a price by one tick: the table's tick when the destination has a
    // table and the tick there is above zero; none otherwise (the step must then be refused).
    static std::optional<Decimal> priceStep(messages::SecurityExchangeRouting routing, const Decimal& price);

    // price / tick rounded to a whole number with mode, times tick, at the tick's scale.
    // No tick, or |tick| <= 0.00001: the price unchanged.
    static Decimal roundToTick(const Decimal& price, const std::optional<Decimal>& tick, RoundingMode mode);

    // The tables. Santiago: lower bound inclusive; crypto: lower bound exclusive, upper
    // inclusive, 0 outside its three bands.
    static Decimal xsgo(const Decimal& price);
    static Decimal eeuu(const Decimal& price);
    static Decimal binance(const Decimal& price);
    static Decimal cryptomarket(const Decimal& price);
    static Decimal mexc(const Decimal& price);
};
