#include "blotter/desk/OrderDesk.h"

#include "blotter/order/IcebergRules.h"
#include "blotter/order/OrdersHelper.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/OrderLimits.h"

#include <cmath>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.desk.OrderDesk");
    return logger;
}

// A number as the replace reads it: "," is a thousands separator, "." the decimal point.
std::optional<double> replaceNumber(const QString& text) {
    QString plain = text;
    plain.remove(QLatin1Char(','));
    plain = plain.trimmed();
    if (plain.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isLive(messages::OrderStatus s) {
    switch (s) {
    case messages::NEW:
    case messages::PARTIALLY_FILLED:
    case messages::PENDING_NEW:
    case messages::PENDING_REPLACE:
    case messages::REPLACED:
        return true;
    default:
        return false;
    }
}

}  // namespace

OrderDesk::OrderDesk(RequestSender send, UserName username, UserRecord user, OrderBuilder::Clock clock)
    : send_(std::move(send)), username_(std::move(username)), user_(std::move(user)), clock_(std::move(clock)) {}

Sending OrderDesk::send(const google::protobuf::Message& request, const char* what) const {
    bool sent = false;
    logAndContinue(log(), what, [&] { sent = send_ && send_(request); });
    if (!sent)
        BLOG_WARN(log(), "{} no enviado: sin conexión", what);
    return sent ? Sending::Sent : Sending::NotSent;
}

// ---- the ticket ------------------------------------------------------------------------------

PlaceResult OrderDesk::build(const TicketForm& form) const {
    PlaceResult result;
    const FormResult built = OrderBuilder::formToOrder(form, username_ ? username_() : QString(),
                                                       clock_ ? clock_ : OrderBuilder::systemClock);
    if (!built.ok()) {
        result.error = built.error;
        return result;
    }
    // What the ticket shows may come from an order or a row (an account, a destination of
    // theirs): only what the user's record allows is sent.
    if (const auto why = OrdersHelper::unauthorisedReason(*built.order, user_ ? user_() : std::nullopt)) {
        BLOG_ERROR(log(), "formToOrder: {}", why->toStdString());
        result.error = *why;
        return result;
    }
    result.order = built.order;
    return result;
}

PlaceResult OrderDesk::place(const TicketForm& form, const ConfirmOrder& confirm) {
    PlaceResult result = build(form);
    if (!result.order)
        return result;
    if (confirm && !confirm(*result.order)) {
        result.outcome = Sending::Declined;
        return result;
    }
    messages::NewOrderRequest request;
    *request.mutable_order() = *result.order;
    result.outcome = send(request, "NewOrderRequest");
    return result;
}

PlaceResult OrderDesk::storePreTyped(const TicketForm& form) {
    PlaceResult result = build(form);
    if (result.order)
        result.outcome = sendPreselect(messages::ADD_PRESELECT, &*result.order);
    return result;
}

Sending OrderDesk::removePreTyped(const messages::Order& order) {
    return sendPreselect(messages::REMOVE_PRESELECT, &order);
}

Sending OrderDesk::requestPreTyped() { return sendPreselect(messages::SNAPSHOT_PRESELECT, nullptr); }

Sending OrderDesk::sendPreselect(messages::StatusPreselect status, const messages::Order* order) const {
    messages::PreselectRequest request;
    request.set_username((username_ ? username_() : QString()).toStdString());
    request.set_statuspreselect(status);
    if (order)
        *request.mutable_orders() = *order;
    const Sending sent = send(request, "PreselectRequest");
    if (sent != Sending::Sent)
        BLOG_INFO(log(), "PreselectRequest no enviado: {}", MessageUtils::enumName(status));
    return sent;
}

int OrderDesk::sendOrders(const messages::Basket& basket) {
    int sent = 0;
    for (const auto& order : basket.orders()) {
        messages::NewOrderRequest request;
        *request.mutable_order() = order;
        if (send(request, "NewOrderRequest") == Sending::Sent)
            ++sent;
    }
    return sent;
}

Sending OrderDesk::sendBasket(const messages::Basket& basket) { return send(basket, "Basket"); }

// ---- the blotter -----------------------------------------------------------------------------

ReplaceResult OrderDesk::checkReplace(const messages::Order& working, const ReplaceForm& form) {
    ReplaceResult result;
    messages::OrderReplaceRequest& request = result.request;
    request.set_id(working.id());

    // Each value read is checked; the first empty or unreadable one is reported, not sent.
    bool readable = true;
    auto read = [&](const QString& text, const QString& name) -> double {
        if (!readable)
            return 0;
        const auto value = replaceNumber(text);
        if (!value) {
            readable = false;
            BLOG_ERROR(log(), "replace: {} '{}' no es un número", name.toStdString(), text.toStdString());
            result.error = QString::fromUtf8("El campo %1 está vacío o no es un número.").arg(name);
        }
        return value.value_or(0);
    };
    const QString cantidad = QStringLiteral("Cantidad");
    const QString precio = QStringLiteral("Precio");
    const QString limite = QString::fromUtf8("Límite");
    const QString spread = QStringLiteral("Spread");
    bool carriesPrice = false;
    bool carriesLimit = false;
    const auto strategy = working.strategyorder();
    if (strategy == messages::BEST || strategy == messages::BASKET_PASSIVE || strategy == messages::BASKET_AGGRESSIVE ||
        strategy == messages::BASKET_LAST) {
        request.set_limit(read(form.limit, limite));
        request.set_quantity(read(form.quantity, cantidad));
        carriesLimit = true;
        result.summary = QString::fromUtf8("Cantidad: %1 - Límite: %2").arg(form.quantity, form.limit);
    } else if (strategy == messages::HOLGURA) {
        request.set_price(read(form.price, precio));
        request.set_spread(read(form.spread, spread));
        request.set_quantity(read(form.quantity, cantidad));
        carriesPrice = true;
        result.summary =
            QStringLiteral("Cantidad: %1 - Precio: %2 - Spread: %3").arg(form.quantity, form.price, form.spread);
    } else if (strategy == messages::TRAILING || strategy == messages::OCO) {
        if (!form.ticket) {
            result.error = QString::fromUtf8("La vista principal aún no está lista.");
            return result;
        }
        const ReplaceForm::Ticket& ticket = *form.ticket;
        if (strategy == messages::OCO)
            request.set_spread(read(ticket.spread, spread));
        request.set_limit(read(ticket.limit, limite));
        request.set_quantity(read(ticket.quantity, cantidad));
        carriesLimit = true;
        result.summary = strategy == messages::OCO
                             ? QString::fromUtf8("Cantidad: %1 - Spread: %2 - Límite: %3")
                                   .arg(ticket.quantity, ticket.spread, ticket.limit)
                             : QString::fromUtf8("Cantidad: %1 - Límite: %2").arg(ticket.quantity, ticket.limit);
    } else {
        request.set_price(read(form.price, precio));
        request.set_quantity(read(form.quantity, cantidad));
        carriesPrice = true;
        result.summary = QStringLiteral("Cantidad: %1 - Precio: %2").arg(form.quantity, form.price);
    }
    if (!readable)
        return result;

    // The values sent must make sense, whatever the order held before.
    if (working.orderqty() <= 0 || request.quantity() <= 0) {
        result.error = QStringLiteral("La cantidad debe ser mayor que cero");
        return result;
    }
    const bool needsPrice = working.ordtype() != messages::MARKET && strategy != messages::OCO;
    if (needsPrice && (working.price() <= 0 || (carriesPrice && request.price() <= 0))) {
        result.error = QStringLiteral("El precio debe ser mayor que cero para una orden no de mercado.");
        return result;
    }
    if (carriesLimit && request.limit() <= 0) {
        result.error = QString::fromUtf8("El límite debe ser mayor que cero.");
        return result;
    }
    // What the broker would refuse is refused here, as for a new order.
    for (const auto& refusal :
         {OrderLimits::quantityRefusal(
              request.quantity(), OrderLimits::wholeUnits(working.securitytype(), working.symbol()), working.symbol()),
          carriesPrice ? OrderLimits::priceRefusal(request.price(), needsPrice) : std::string(),
          carriesLimit ? OrderLimits::priceRefusal(request.limit(), true) : std::string()})
        if (!refusal.empty()) {
            result.error = QString::fromStdString(refusal);
            return result;
        }

    if (!form.visible.isEmpty()) {
        // The visible part is worked out on the action bar's quantity, whatever the strategy.
        const double q = read(form.quantity, cantidad);
        QString pctText = form.visible;
        pctText.remove(QLatin1Char('%'));
        pctText.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double pct = pctText.trimmed().toDouble(&ok);
        if (!readable || !ok || !std::isfinite(pct)) {
            if (readable) {
                BLOG_ERROR(log(), "replace: Visible % '{}' no es un número", form.visible.toStdString());
                result.error = QString::fromUtf8("El campo Visible % está vacío o no es un número.");
            }
            return result;
        }
        request.set_maxfloor(IcebergRules::replaceVisible(q, pct));
        if (const auto refusal = OrderLimits::visibleRefusal(request.maxfloor()); !refusal.empty()) {
            result.error = QString::fromStdString(refusal);
            return result;
        }
        request.set_icebergpercentage(form.visible.toStdString());
    }
    return result;
}

ReplaceResult OrderDesk::replace(const messages::Order& working, const ReplaceForm& form, const ConfirmText& confirm) {
    ReplaceResult result = checkReplace(working, form);
    if (!result.error.isEmpty()) {
        result.outcome = Sending::Refused;
        return result;
    }
    if (confirm && !confirm(result.summary)) {
        result.outcome = Sending::Declined;
        return result;
    }
    result.outcome = send(result.request, "OrderReplaceRequest");
    return result;
}

Sending OrderDesk::cancel(const messages::Order& order) {
    if (!isLive(order.ordstatus()))
        return Sending::Refused;
    return cancelOrder(order);
}

int OrderDesk::panic(const std::vector<messages::Order>& orders) {
    int sent = 0;
    for (const auto& order : orders)
        if (BasketActions::isCancellable(order.ordstatus()) && cancelOrder(order) == Sending::Sent)
            ++sent;
    return sent;
}

// ---- a basket tab ----------------------------------------------------------------------------

int OrderDesk::execAll(BasketActions& tab, const std::vector<messages::Order>& orders) {
    int sent = 0;
    for (const auto& order : tab.toSend(orders)) {
        messages::NewOrderRequest request;
        *request.mutable_order() = order;
        if (send(request, "NewOrderRequest") == Sending::Sent) {
            tab.taken(order.id());
            ++sent;
        }
    }
    return sent;
}

int OrderDesk::cancelAll(const std::vector<messages::Order>& orders) { return panic(orders); }

Sending OrderDesk::cancelOrder(const messages::Order& order) {
    messages::OrderCancelRequest request;
    request.set_id(order.id());
    return send(request, "OrderCancelRequest");
}
