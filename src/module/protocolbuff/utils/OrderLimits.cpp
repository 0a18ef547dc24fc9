/*
 * Checks quantities and prices against fixed bounds and tick sizes, and answers a Spanish reason
 * or an empty string. The checks are independent: a caller gets wholeUnits() or priced() first and
 * passes the result to quantityRefusal() or priceRefusal(). Within each, the first test that fails
 * gives the reason, so their order decides what the user reads.
 */
#include "module/protocolbuff/utils/OrderLimits.h"

#include "module/protocolbuff/ticks/Ticks.h"

#include <cmath>

namespace {
// Absolute tolerance for a whole quantity: 3.0000000001 passes as 3, while 3.5 does not.
constexpr double kEpsilon = 1e-9;
}

// A CS symbol with a slash, such as "USD/CLP", is taken as a currency pair and may trade
// fractions.
bool OrderLimits::wholeUnits(messages::SecurityType type, const std::string& symbol) {
    switch (type) {
    case messages::CS:
        return symbol.find('/') == std::string::npos;
    case messages::FUT:
    case messages::OPT:
        return true;
    default:
        return false;
    }
}

bool OrderLimits::priced(const messages::Order& o) {
    const auto s = o.strategyorder();
    return o.ordtype() != messages::MARKET && s != messages::BEST && s != messages::TRAILING && s != messages::OCO &&
           s != messages::VWAP;
}

std::string OrderLimits::quantityRefusal(double quantity, bool wholeUnits, const std::string& symbol) {
    // Must come first: every comparison with NaN is false, so the maximum and minimum tests would
    // let it through.
    if (!std::isfinite(quantity))
        return "Cantidad inválida: no es un número";
    if (!(quantity > 0))
        return "La cantidad debe ser mayor que cero";
    if (quantity > kMaxQuantity)
        return "Cantidad inválida: supera el máximo de 1.000.000.000";
    // The test against 1 is needed because 0.0000000001 lies within kEpsilon of 0 and would
    // otherwise pass as whole.
    if (wholeUnits && (quantity < 1 || std::abs(quantity - std::round(quantity)) > kEpsilon))
        return "Cantidad inválida: " + symbol + " se negocia en unidades enteras";
    if (quantity < kMinQuantity)
        return "Cantidad inválida: menor que el mínimo de 0,000001";
    return {};
}

std::string OrderLimits::priceRefusal(double price, bool priced) {
    if (!std::isfinite(price))
        return "Precio inválido: no es un número";
    if (price > kMaxPrice)
        return "Precio inválido: supera el máximo de 1.000.000.000";
    if (priced && !(price > 0))
        return "El precio debe ser mayor que cero para una orden no de mercado.";
    // Reached with a negative only when `priced` is false. signbit() catches -0.0, which is not
    // below zero.
    if (price < 0 || std::signbit(price))
        return "Precio inválido: negativo";
    if (priced && price < kMinPrice)
        return "Precio inválido: menor que el mínimo de 0,000001";
    return {};
}

std::string OrderLimits::visibleRefusal(double maxFloor) {
    if (!std::isfinite(maxFloor) || maxFloor < 0 || std::signbit(maxFloor) || maxFloor > kMaxQuantity)
        return "Cantidad visible inválida";
    return {};
}

// Answers empty for a price that is not positive or not finite, so it does not replace
// priceRefusal().
std::string OrderLimits::tickRefusal(double price, messages::SecurityExchangeRouting destination) {
    if (!(price > 0) || !std::isfinite(price) || !Ticks::hasTickTable(destination))
        return {};
    const auto exact = Decimal::fromDouble(price);
    if (!exact)
        return {};
    const Decimal tick = Ticks::getTick(destination, *exact);
    // A price already on a tick is unchanged by rounding, so any difference means it lies between
    // two ticks.
    if (tick.signum() <= 0 || Ticks::roundToTick(*exact, tick, Ticks::kRoundingMode) == *exact)
        return {};
    // Shown as the user reads it: 0,1 rather than 0.100.
    std::string step = tick.toPlainString();
    // Without this test "10" would lose its zero and read "1". "0.100" becomes "0,1", and "5.00"
    // becomes "5." and then "5".
    if (step.find('.') != std::string::npos) {
        step.erase(step.find_last_not_of('0') + 1);
        if (step.back() == '.')
            step.pop_back();
    }
    for (char& c : step)
        if (c == '.')
            c = ',';
    return "Precio inválido: a ese precio se negocia en pasos de " + step;
}
