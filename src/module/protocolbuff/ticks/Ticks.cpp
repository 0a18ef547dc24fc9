/*
 * Picks a tick size from the market and the price, and rounds prices to whole ticks. getTick and
 * conversorExdestination choose a table by market, and the table chooses the tick by price band.
 * hasTickTable repeats the market choice so that priceStep can tell a real tick from the price
 * handed back as a fallback.
 */
#include "module/protocolbuff/ticks/Ticks.h"

namespace {

// Decimal takes the digits and then the scale, so Decimal(1, 4) is 0.0001. A price of 0.5 gets
// 0.0001, 0.00005 gets 0.000001 and 2000 gets 0.01; a price between bands, such as 5, gets 0.
Decimal cryptoTable(const Decimal& price) {
    static const Decimal tenth(1, 1);
    static const Decimal one(1, 0);
    static const Decimal fromSmall(1, 5);  // 0.00001
    static const Decimal toSmall(1, 4);    // 0.0001
    static const Decimal fromLarge(1500, 0);
    static const Decimal toLarge(80000, 0);
    if (price > tenth && price <= one)
        return Decimal(1, 4);
    if (price > fromSmall && price <= toSmall)
        return Decimal(1, 6);
    if (price > fromLarge && price <= toLarge)
        return Decimal(1, 2);
    return Decimal(0, 0);
}

}  // namespace

// The tests run upwards, so each needs only its upper bound: 999.99 gets 0.01, while 1000 falls
// through to 0.1.
Decimal Ticks::xsgo(const Decimal& price) {
    if (price.signum() <= 0)
        return Decimal(0, 0);
    if (price < Decimal(10, 0))
        return Decimal(1, 3);
    if (price < Decimal(1000, 0))
        return Decimal(1, 2);
    if (price < Decimal(10000, 0))
        return Decimal(1, 1);
    if (price < Decimal(100000, 0))
        return Decimal(1, 0);
    return Decimal(10, 0);
}

// Ten thousandths rather than one hundredth: roundToTick copies the tick's scale, so US prices
// come out with three decimals.
Decimal Ticks::eeuu(const Decimal& /*price*/) { return Decimal(10, 3); }

Decimal Ticks::binance(const Decimal& price) { return cryptoTable(price); }

Decimal Ticks::cryptomarket(const Decimal& price) { return cryptoTable(price); }

Decimal Ticks::mexc(const Decimal& price) { return cryptoTable(price); }

Decimal Ticks::getTick(messages::SecurityExchangeRouting routing, const Decimal& price) {
    // Switching on the int lets a number the enum does not declare reach the default as well.
    switch (static_cast<int>(routing)) {
    case messages::XSGO:
    case messages::XSGO_OFS:
    case messages::NUAM:
        return xsgo(price);
    case messages::IB_SMART:
    case messages::RT_XP:
        return eeuu(price);
    case messages::CRYPTO_MARKET:
        return cryptomarket(price);
    case messages::BINANCE:
        return binance(price);
    case messages::MEXC:
        return mexc(price);
    default:
        return price;
    }
}

Decimal Ticks::conversorExdestination(messages::SecurityExchangeMarketData source, const Decimal& price) {
    switch (static_cast<int>(source)) {
    case messages::BCS:
        return xsgo(price);
    case messages::FH_IBKR:
        return eeuu(price);
    case messages::BINANCE_MKD:
        return binance(price);
    case messages::CRYPTO_MARKET_MKD:
        return cryptomarket(price);
    case messages::MEXC_MKD:
        return mexc(price);
    default:
        return price;
    }
}

bool Ticks::hasTickTable(messages::SecurityExchangeRouting routing) {
    // These cases must match those of getTick: a market listed here but not there would have its
    // price taken for a step by priceStep.
    switch (static_cast<int>(routing)) {
    case messages::XSGO:
    case messages::XSGO_OFS:
    case messages::NUAM:
    case messages::IB_SMART:
    case messages::RT_XP:
    case messages::CRYPTO_MARKET:
    case messages::BINANCE:
    case messages::MEXC:
        return true;
    default:
        return false;
    }
}

bool Ticks::hasTickTable(messages::SecurityExchangeMarketData source) {
    switch (static_cast<int>(source)) {
    case messages::BCS:
    case messages::FH_IBKR:
    case messages::BINANCE_MKD:
    case messages::CRYPTO_MARKET_MKD:
    case messages::MEXC_MKD:
        return true;
    default:
        return false;
    }
}

std::optional<Decimal> Ticks::priceStep(messages::SecurityExchangeRouting routing, const Decimal& price) {
    if (!hasTickTable(routing))
        return std::nullopt;
    Decimal tick = getTick(routing, price);
    // Reached with a table whose tick is zero, such as a crypto price of 5 or a Santiago price of
    // 0.
    if (tick.signum() <= 0)
        return std::nullopt;
    return tick;
}

Decimal Ticks::roundToTick(const Decimal& price, const std::optional<Decimal>& tick, RoundingMode mode) {
    if (!tick)
        return price;
    // Also keeps a zero tick away from the division below. The crypto tick 0.000001 falls under
    // this limit too, so prices in that band come back unrounded.
    if (tick->abs() <= minimumTick())
        return price;
    // For 1234.56 and a tick of 0.1 with HALF_UP: 12345.6 becomes 12346 ticks, which gives 1234.6.
    const Decimal ticks = price.divideToIntegral(*tick, mode);
    return ticks.multiply(*tick).setScale(tick->scale(), RoundingMode::HALF_UP);
}
