/*
 * Decides whether an order passes the five filters, which are joined by AND. There are two paths:
 * OrdersFilter::accepts() calls one static test per filter and converts the order's texts to
 * QString, while Prepared converts the filter once and then compares raw bytes and numbers. Status
 * and exchange share the same static tests on both paths, but account, symbol and side are written
 * twice. A change to one of those three rules must be made in both places, or the two paths give
 * different answers.
 */
#include "blotter/model/orders/OrdersFilter.h"

#include <initializer_list>

namespace {

bool oneOf(messages::OrderStatus status, std::initializer_list<messages::OrderStatus> set) {
    for (auto s : set)
        if (s == status)
            return true;
    return false;
}

}  // namespace

bool OrdersFilter::accepts(const messages::Order& order) const {
    // All five are computed: none of them has side effects, so this is only for clarity.
    const bool byStatus = statusFilter(order, status);
    const bool byAccount = filterAccount(order, account);
    const bool byExchange = filterExchange(order, exchange);
    const bool bySymbol = filterSymbol(order, symbol);
    const bool bySide = filterSideString(order, side);
    return byStatus && byAccount && byExchange && bySymbol && bySide;
}

OrdersFilter::Prepared::Prepared(const OrdersFilter& f)
    : status_(f.status),
      exchange_(f.exchange),
      anyAccount_(f.account.trimmed().isEmpty() || f.account.contains(QStringLiteral("Todas"))),
      account_(f.account.toStdString()),
      symbol_(f.symbol.toStdString()),
      anySide_(f.side.contains(QStringLiteral("Todos"))),
      side_(-1) {
    if (f.side == QStringLiteral("Compra"))
        side_ = messages::BUY;
    else if (f.side == QStringLiteral("Venta"))
        side_ = messages::SELL;
    else if (f.side == QStringLiteral("Venta Corta"))
        side_ = messages::SELL_SHORT;
}

bool OrdersFilter::Prepared::accepts(const messages::Order& order) const {
    if (!statusFilter(order, status_) || !filterExchange(order, exchange_))
        return false;
    // The blank test trims the account but the comparison does not, so an account typed with a
    // space at its end matches only an order account with that same space.
    if (!anyAccount_ && order.account() != account_)
        return false;
    // UTF-8 bytes: a part of the text is a part of its bytes, case counting.
    if (!symbol_.empty() && order.symbol().find(symbol_) == std::string::npos)
        return false;
    return anySide_ || (side_ >= 0 && order.side() == side_);
}

// The groups overlap: a PARTIALLY_FILLED order passes PENDING_LIVE, LIVE, LIVE_TRADE, TRADE and
// FILLED.
bool OrdersFilter::statusFilter(const messages::Order& order, messages::OrderStatus selection) {
    using namespace messages;
    const OrderStatus s = order.ordstatus();
    switch (selection) {
    case ALL_STATUS:
        return true;
    case PENDING_ONLY:
        return oneOf(s, {PENDING_NEW, PENDING_CANCEL});
    case PENDING_LIVE:
        return oneOf(s, {PENDING_NEW, PENDING_CANCEL, NEW, REPLACED, PARTIALLY_FILLED});
    case LIVE:
        return oneOf(s, {NEW, REPLACED, PARTIALLY_FILLED});
    case LIVE_TRADE:
        return oneOf(s, {NEW, REPLACED, PARTIALLY_FILLED, FILLED});
    case TRADE:
    // Choosing FILLED is the same as choosing TRADE, so it also shows partial fills and is not an
    // exact match.
    case FILLED:
        return oneOf(s, {FILLED, PARTIALLY_FILLED});
    case ABORTED:
        return oneOf(s, {CANCELED, REJECTED, SUSPENDED});
    default:
        // A plain status shows the orders of exactly that status.
        return s == selection;
    }
}

bool OrdersFilter::filterAccount(const messages::Order& order, const QString& account) {
    if (account.trimmed().isEmpty() || account.contains(QStringLiteral("Todas")))
        return true;
    return account == QString::fromStdString(order.account());
}

bool OrdersFilter::filterExchange(const messages::Order& order, messages::SecurityExchangeRouting exchange) {
    return exchange == messages::ALL_SECURITY_EXCHANGE || exchange == order.securityexchange();
}

bool OrdersFilter::filterSymbol(const messages::Order& order, const QString& text) {
    return text.isEmpty() || QString::fromStdString(order.symbol()).contains(text, Qt::CaseSensitive);
}

bool OrdersFilter::filterSideString(const messages::Order& order, const QString& text) {
    if (text.contains(QStringLiteral("Todos")))
        return true;
    switch (order.side()) {
    case messages::BUY:
        return text == QStringLiteral("Compra");
    case messages::SELL:
        return text == QStringLiteral("Venta");
    case messages::SELL_SHORT:
        return text == QStringLiteral("Venta Corta");
    default:
        return false;
    }
}
