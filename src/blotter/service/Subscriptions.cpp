/*
 * Turns an order or a ticket's fields into a market-data subscription request, and passes requests
 * on to MarketModel. forTicket() and forOrder() share one path: the routing destination is
 * converted to its market-data exchange, the symbol is looked up there, and only then is the
 * request built; an empty optional means a step stopped it. Building and subscribing are separate,
 * so the caller passes the result to subscribe().
 */
#include "blotter/service/Subscriptions.h"

#include "blotter/order/TicketModel.h"

#include "blotter/model/MarketModel.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.service.Subscriptions");
    return l;
}

// Empty when the destination has no market-data counterpart; the error is logged here, so callers
// just give up.
std::optional<messages::SecurityExchangeMarketData> source(messages::SecurityExchangeRouting destination) {
    const auto exchange = IDGenerator::conversorExdestination(destination);
    if (!exchange)
        BLOG_ERROR(log(), "Security Exchange conversion failed for: {}", MessageUtils::enumName(destination));
    return exchange;
}

// A market is asked only for what it lists: anything else would come back refused.
bool listed(const std::string& symbol, messages::SecurityExchangeMarketData exchange) {
    // Asks with both the symbol and the exchange's enum name, so one symbol can pass for one
    // market and fail for another.
    if (MarketModel::instance().security(symbol, MessageUtils::enumName(exchange)))
        return true;
    BLOG_DEBUG(log(), "{} no figura en {}: sin suscripción", LogText::escaped(symbol),
               MessageUtils::enumName(exchange));
    return false;
}

}  // namespace

// Builds without the conversion and listing checks of forTicket() and forOrder(); the caller gives
// a market-data exchange directly.
messages::Subscribe Subscriptions::request(const std::string& symbol, messages::SecurityExchangeMarketData exchange,
                                           messages::SettlType settlType, messages::SecurityType securityType) {
    return MarketModel::subscribeRequest(symbol, exchange, settlType, securityType);
}

std::optional<messages::Subscribe> Subscriptions::forTicket(const std::string& symbol,
                                                            messages::SecurityExchangeRouting destination,
                                                            messages::SettlType settlType,
                                                            messages::SecurityType securityType) {
    const auto exchange = source(destination);
    if (!exchange || !listed(symbol, *exchange))
        return std::nullopt;
    // The market-data source quotes CFI instruments under CS.
    if (securityType == messages::CFI)
        securityType = messages::CS;
    // A CFI ticket thus yields a CS request; the listing check above does not look at the type.
    return request(symbol, *exchange, settlType, securityType);
}

std::optional<messages::Subscribe> Subscriptions::forOrder(const messages::Order& order) {
    const auto exchange = source(order.securityexchange());
    if (!exchange || !listed(order.symbol(), *exchange))
        return std::nullopt;
    return request(order.symbol(), *exchange, order.settltype(), order.securitytype());
}

std::optional<std::string> Subscriptions::subscribe(const messages::Subscribe& request) {
    return MarketModel::instance().createSuscripcion(request.symbol(), request.securityexchange(), request.settltype(),
                                                     request.securitytype());
}

// A statistic already names a market-data exchange, so nothing is converted or looked up here
// before the call.
std::optional<std::string> Subscriptions::subscribe(const messages::Statistic& statistic) {
    return MarketModel::instance().createSuscripcion(statistic.symbol(), statistic.securityexchange(),
                                                     statistic.settltype(), statistic.securitytype());
}

std::optional<messages::Subscribe> Subscriptions::forTicket(const TicketModel& ticket) {
    const std::string symbol = ticket.symbol().trimmed().toStdString();
    const auto destination = ticket.destination();
    const auto settlType = ticket.settlType();
    const auto securityType = ticket.securityType();
    // A half-filled ticket gives no request. The symbol was trimmed first, so " ABC " is looked up
    // as "ABC" and one of blanks alone counts as empty.
    if (symbol.empty() || !destination || !settlType || !securityType)
        return std::nullopt;
    return forTicket(symbol, *destination, *settlType, *securityType);
}
