#pragma once

#include "routing.pb.h"

#include <QtCore/QString>

#include <optional>

// What the order ticket's controls hold when an order is built from it, one member per
// control under the control's name. Texts are as shown (quantity "1,000", price "1,234.5");
// a selector or spinner without a value is none. TicketModel::toForm fills it; OrderBuilder
// reads it.
struct TicketForm {
    // ---- text fields
    QString ticket;    // the symbol ("Buscar Instrumento")
    QString quantity;  // "Cantidad"
    QString priceOrder;
    QString spread;
    QString limit;
    QString iceberg;  // "Visible %"

    // ---- selectors
    std::optional<QString> cOperador;  // operator code
    std::optional<QString> acAccount;
    std::optional<QString> sideOrder;  // side label, "Compra" or "Venta"
    std::optional<messages::Tif> tifOrder;
    std::optional<messages::OrdType> typeOrder;
    std::optional<messages::SettlType> settltypeOrder;
    std::optional<messages::HandlInst> handInstOrder;
    std::optional<messages::SecurityExchangeRouting> secExchOrder;
    std::optional<messages::SecurityType> securityType;
    std::optional<messages::ExecBroker> brokerOrder;      // none: NQ
    std::optional<messages::Currency> currency;           // none: NO_CURRENCY
    std::optional<messages::StrategyOrder> strategOrder;  // none: NONE_STRATEGY

    // ---- spinners
    std::optional<int> slice;
    std::optional<int> hourSpinnerEffective;
    std::optional<int> minuteSpinnerEffective;
    std::optional<int> hourSpinnerExpire;
    std::optional<int> minuteSpinnerExpire;
};
