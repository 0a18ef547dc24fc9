#pragma once

#include "routing.pb.h"

#include <QtCore/QString>

#include <optional>
#include <string>

// What "Mejor" and "Agredir" read: the side, the destination, the book's first levels.
struct PricingInput {
    // A selected blotter order's side name ("BUY", "SELL", "SELL_SHORT", ...) or, without
    // one, the label of the side selector ("Compra", "Venta"); empty when nothing is selected.
    QString side;
    // The selected order's destination, else the ticket's; none when neither.
    std::optional<messages::SecurityExchangeRouting> destination;
    // The price texts of the first bid and offer levels as shown ("1,234.50"); none when
    // that side of the book is empty (or the pop-up ticket's book is gone).
    std::optional<QString> bid;
    std::optional<QString> offer;
    // A pop-up ticket opened from a book pane, and its book's market name (BookVO's
    // securityExchange, e.g. "BCS").
    bool popup = false;
    QString popupMarket;
};

// The price text to write, or the message to show under "Error" (detail: what to log).
struct PriceResult {
    std::optional<QString> price;
    QString error;
    std::string detail;

    bool ok() const { return price.has_value(); }
};

// Best ("Mejor"): one tick better than the best level of the order's own side (a buy one
// tick above the best bid, a sell one tick below the best offer), rounded to the
// destination's tick. Hit ("Agredir"): the best level of the other side; a pop-up ticket
// rounds it to its book's market tick, the main ticket takes it as shown. SELL_SHORT is
// priced as a sell. A destination without a tick table has no step to add: best refuses it.
class BestHitPricing {
public:
    static constexpr const char* kErrorTitle = "Error";
    static constexpr const char* kNoLevels = "No hay posturas para calcular precio";
    static constexpr const char* kZeroPrice = "El campo de precio está en cero.";
    static constexpr const char* kBadNumber = "Formato de precio o cantidad no válido.";
    static constexpr const char* kGeneralError = "Ocurrió un error al procesar la orden.";

    static PriceResult bestActions(const PricingInput& input);
    static PriceResult hitActions(const PricingInput& input);
};
