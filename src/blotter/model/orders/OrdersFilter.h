#pragma once

#include "routing.pb.h"

#include <QtCore/QString>

#include <string>

// The five filters of the blotter's bar as one value, and the row test every orders table
// applies with them.
struct OrdersFilter {
    messages::OrderStatus status = messages::ALL_STATUS;
    QString side = QStringLiteral("Todos");
    QString account = QStringLiteral("Todas");
    messages::SecurityExchangeRouting exchange = messages::ALL_SECURITY_EXCHANGE;
    QString symbol;  // trimmed

    bool operator==(const OrdersFilter&) const = default;

    bool accepts(const messages::Order& order) const;

    // The filter read once for testing many rows: the same answers as accepts(), without
    // converting each row's texts.
    class Prepared {
    public:
        explicit Prepared(const OrdersFilter& filter);
        bool accepts(const messages::Order& order) const;

    private:
        messages::OrderStatus status_;
        messages::SecurityExchangeRouting exchange_;
        bool anyAccount_;
        std::string account_;
        std::string symbol_;
        bool anySide_;
        int side_;  // -1: no side passes
    };

    // The status choice: a group (ALL_STATUS, PENDING_ONLY, PENDING_LIVE, LIVE, LIVE_TRADE,
    // TRADE, FILLED, ABORTED) lets its set through; any other status exactly itself.
    static bool statusFilter(const messages::Order& order, messages::OrderStatus selection);
    // "Todas" anywhere (or blank) lets every account through; otherwise the exact account.
    static bool filterAccount(const messages::Order& order, const QString& account);
    static bool filterExchange(const messages::Order& order, messages::SecurityExchangeRouting exchange);
    // Empty, or a part of the symbol (case counts).
    static bool filterSymbol(const messages::Order& order, const QString& text);
    // "Todos" anywhere, or the side's label ("Compra", "Venta", "Venta Corta").
    static bool filterSideString(const messages::Order& order, const QString& text);
};
