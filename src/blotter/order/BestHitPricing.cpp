/*
 * Works out a ticket's price from the first levels of the book, either one step better than its
 * own side or level with the opposite one. Both actions run inside guarded, and the helpers give
 * up by throwing Refusal, so a refused input ends as a PriceResult with a message rather than as
 * an exception in the caller. Numbers travel from shown text to double, to Decimal for the tick
 * rounding, and back to text in written.
 */
#include "blotter/order/BestHitPricing.h"

#include "blotter/order/OrderBuilder.h"
#include "blotter/order/TicketNumbers.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include "marketdata.pb.h"

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.LanzadorController");
    return logger;
}

enum class Way { Buy, Sell };

// The side of a side name or label. SELL_SHORT is a sale like any other.
std::optional<Way> wayOf(const QString& side) {
    if (side == u"BUY" || side == u"Compra")
        return Way::Buy;
    if (side == u"SELL" || side == u"Venta" || side == u"SELL_SHORT" || side == u"Venta corta")
        return Way::Sell;
    return std::nullopt;
}

// A failure the action reports: the message shown and, for the general one, what to log.
struct Refusal {
    // Held by pointer, so the text must outlive the throw; the callers pass the class's constants.
    const char* message;
    std::string detail;
};

// Being noreturn, it lets callers read an optional right after the check that refuses an empty
// one.
[[noreturn]] void refuse(const char* message, std::string detail = {}) { throw Refusal{message, std::move(detail)}; }

double levelPrice(const QString& text) {
    const auto value = OrderBuilder::readNumber(TicketNumbers::formatearNumeroBestHit(text));
    if (!value)
        refuse(BestHitPricing::kBadNumber, "precio de postura no numérico: " + text.toStdString());
    return *value;
}

Decimal decimalOf(double value) {
    const auto d = Decimal::fromDouble(value);
    if (!d)
        refuse(BestHitPricing::kBadNumber, "precio fuera de rango");
    return *d;
}

PriceResult written(double result) {
    // Written as a negation so that NaN is refused along with zero and negatives. An offer of 1
    // less a step of 1 ends here.
    if (!(result > 0))
        return PriceResult{std::nullopt, QString::fromUtf8(BestHitPricing::kZeroPrice), {}};
    return PriceResult{TicketNumbers::shortestText(result), {}, {}};
}

template <typename Fn>
PriceResult guarded(const char* action, Fn&& fn) {
    // Refusal does not derive from std::exception, so it needs a handler of its own.
    try {
        return fn();
    } catch (const Refusal& r) {
        // A refusal without detail, such as the main ticket's kNoLevels, is shown but not logged.
        if (!r.detail.empty())
            BLOG_ERROR(log(), "{}: {}", action, LogText::escaped(r.detail));
        return PriceResult{std::nullopt, QString::fromUtf8(r.message), r.detail};
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}: {}", action, e.what());
        return PriceResult{std::nullopt, QString::fromUtf8(BestHitPricing::kGeneralError), e.what()};
    }
}

}  // namespace

PriceResult BestHitPricing::bestActions(const PricingInput& input) {
    return guarded("bestActions", [&] {
        if (input.side.isEmpty())
            refuse(kGeneralError, "sin lado");
        // A side that is neither a purchase nor a sale: the main ticket prices it as a
        // purchase, a pop-up ticket as a sale.
        const auto way = wayOf(input.side);
        const bool buy = way ? *way == Way::Buy : !input.popup;
        if (!input.destination)
            refuse(kGeneralError, "sin destino");
        const auto& level = buy ? input.bid : input.offer;
        if (!level)
            refuse(input.popup ? kGeneralError : kNoLevels, input.popup ? "libro sin posturas" : "");
        const double p = levelPrice(*level);
        // A destination without a tick table has no step to move the price by.
        const auto step = Ticks::priceStep(*input.destination, decimalOf(p));
        if (!step)
            refuse(kGeneralError,
                   "sin tabla de ticks para el destino " + messages::SecurityExchangeRouting_Name(*input.destination));
        // With a step of 1, a bid of 100 gives a purchase at 101 and an offer of 105 gives a sale
        // at 104.
        const double moved = buy ? p + step->toDouble() : p - step->toDouble();
        return written(Ticks::roundToTick(decimalOf(moved), step, Ticks::kRoundingMode).toDouble());
    });
}

PriceResult BestHitPricing::hitActions(const PricingInput& input) {
    return guarded("hitActions", [&] {
        const auto way = wayOf(input.side);
        // Unlike in bestActions, an unknown side has no fallback here and is refused.
        if (!way)
            refuse(kGeneralError, "lado no válido: " + input.side.toStdString());
        const auto& level = *way == Way::Buy ? input.offer : input.bid;
        if (!level)
            refuse(kGeneralError, "libro sin posturas");
        const double p = levelPrice(*level);
        // The main ticket needs no destination for this action, as no tick is looked up.
        if (!input.popup)
            return written(p);
        messages::SecurityExchangeMarketData market{};
        // The market comes as text and must match a declared enum name exactly.
        if (!messages::SecurityExchangeMarketData_Parse(input.popupMarket.toStdString(), &market))
            refuse(kGeneralError, "mercado desconocido: " + input.popupMarket.toStdString());
        const Decimal price = decimalOf(p);
        return written(
            Ticks::roundToTick(price, Ticks::conversorExdestination(market, price), Ticks::kRoundingMode).toDouble());
    });
}
