#include "module/protocolbuff/utils/OrderLimits.h"

#include <cmath>

namespace {
constexpr double kEpsilon = 1e-9;
}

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

std::string OrderLimits::quantityRefusal(double quantity, bool wholeUnits, const std::string& symbol) {
    if (!std::isfinite(quantity))
        return "Cantidad inválida: no es un número";
    if (!(quantity > 0))
        return "La cantidad debe ser mayor que cero";
    if (quantity > kMaxQuantity)
        return "Cantidad inválida: supera el máximo de 1.000.000.000";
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
    if (price < 0)
        return "Precio inválido: negativo";
    if (priced && price < kMinPrice)
        return "Precio inválido: menor que el mínimo de 0,000001";
    return {};
}

std::string OrderLimits::visibleRefusal(double maxFloor) {
    if (!std::isfinite(maxFloor) || maxFloor < 0 || maxFloor > kMaxQuantity)
        return "Cantidad visible inválida";
    return {};
}
