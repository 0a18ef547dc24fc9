#include "blotter/desk/OrderDesk.h"

#include "blotter/order/IcebergRules.h"
#include "blotter/order/TicketNumbers.h"
#include "blotter/order/TicketRules.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QLocale>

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

// The bar's quantity and price, as it shows them ("1.500", "251,5"): the ticket's convention.
std::optional<double> shownNumber(const QString& text) {
    const auto value = TicketNumbers::readShown(text);
    if (!value)
        return std::nullopt;
    const double d = value->toDouble();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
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

OrderDesk::OrderDesk(const OutGate& gate, UserName username, OrderBuilder::Clock clock)
    : gate_(gate), username_(std::move(username)), clock_(std::move(clock)) {}

namespace {

Sending outcomeOf(const GateResult& result) {
    switch (result.status) {
    case GateResult::Status::Sent:
        return Sending::Sent;
    case GateResult::Status::Refused:
        return Sending::Refused;
    case GateResult::Status::NotSent:
        break;
    }
    return Sending::NotSent;
}

}  // namespace

Sending OrderDesk::send(const google::protobuf::Message& request, const char* what, QString* why) const {
    const GateResult result = gate_.pass(request, what);
    if (why)
        *why = result.reason;
    return outcomeOf(result);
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
    if (const QString why = gate_.orderRefusal(*built.order); !why.isEmpty()) {
        BLOG_ERROR(log(), "formToOrder: {}", why.toStdString());
        result.error = why;
        return result;
    }
    result.order = built.order;
    return result;
}

PlaceResult OrderDesk::place(const TicketForm& form, const ConfirmOrder& confirm) {
    PlaceResult result = build(form);
    if (!result.order)
        return result;
    // Nobody is asked to confirm what cannot leave.
    if (QString down = gate_.linkRefusal(); !down.isEmpty()) {
        result.error = std::move(down);
        return result;
    }
    if (confirm && !confirm(*result.order)) {
        result.outcome = Sending::Declined;
        return result;
    }
    messages::NewOrderRequest request;
    *request.mutable_order() = *result.order;
    result.outcome = send(request, "NewOrderRequest", &result.error);
    return result;
}

PlaceResult OrderDesk::storePreTyped(const TicketForm& form) {
    PlaceResult result = build(form);
    if (result.order)
        result.outcome = sendPreselect(messages::ADD_PRESELECT, &*result.order, &result.error);
    return result;
}

Sending OrderDesk::removePreTyped(const messages::Order& order) {
    return sendPreselect(messages::REMOVE_PRESELECT, &order);
}

Sending OrderDesk::requestPreTyped() { return sendPreselect(messages::SNAPSHOT_PRESELECT, nullptr); }

Sending OrderDesk::sendPreselect(messages::StatusPreselect status, const messages::Order* order, QString* why) const {
    messages::PreselectRequest request;
    request.set_username((username_ ? username_() : QString()).toStdString());
    request.set_statuspreselect(status);
    if (order)
        *request.mutable_orders() = *order;
    const Sending sent = send(request, "PreselectRequest", why);
    if (sent != Sending::Sent)
        BLOG_INFO(log(), "PreselectRequest no enviado: {}", MessageUtils::enumName(status));
    return sent;
}

namespace {

// How a refusal names one order of several: by side, quantity and instrument, as the user
// entered it, never by its internal id.
QString ofOrder(const messages::Order& order, const QString& why) {
    static const QLocale esCL(QLocale::Spanish, QLocale::Chile);
    const QString side = order.side() == messages::BUY ? QStringLiteral("Compra")
                         : order.side() == messages::SELL
                             ? QStringLiteral("Venta")
                             : QString::fromStdString(MessageUtils::enumName(order.side()));
    const double q = order.orderqty();
    const QString quantity = q == std::floor(q) ? esCL.toString(q, 'f', 0) : esCL.toString(q, 'f', 6);
    return QStringLiteral("%1 %2 %3: %4").arg(side, quantity, QString::fromStdString(order.symbol()), why);
}

}  // namespace

QString OrderDesk::basketRefusal(const messages::Basket& basket) const {
    for (int k = 0; k < basket.orders_size(); ++k)
        if (const QString why = gate_.orderRefusal(basket.orders(k)); !why.isEmpty())
            return QStringLiteral("Orden %1, %2").arg(k + 1).arg(ofOrder(basket.orders(k), why));
    return gate_.linkRefusal();
}

BatchResult OrderDesk::sendOrders(const messages::Basket& basket) {
    BatchResult result;
    for (const auto& order : basket.orders()) {
        messages::NewOrderRequest request;
        *request.mutable_order() = order;
        QString why;
        if (send(request, "NewOrderRequest", &why) == Sending::Sent)
            ++result.sent;
        else
            result.refused << ofOrder(order, why);
    }
    return result;
}

Sending OrderDesk::sendBasket(const messages::Basket& basket, QString* why) { return send(basket, "Basket", why); }

// ---- the blotter -----------------------------------------------------------------------------

ReplaceResult OrderDesk::checkReplace(const messages::Order& working, const ReplaceForm& form) {
    ReplaceResult result;
    messages::OrderReplaceRequest& request = result.request;
    request.set_id(working.id());

    // Each value read is checked; the first empty or unreadable one is reported, not sent.
    bool readable = true;
    auto readAs = [&](const QString& text, const QString& name, bool shown) -> double {
        if (!readable)
            return 0;
        const auto value = shown ? shownNumber(text) : replaceNumber(text);
        if (!value) {
            readable = false;
            BLOG_ERROR(log(), "replace: {} '{}' no es un número", name.toStdString(), text.toStdString());
            result.error = QString::fromUtf8("El campo %1 está vacío o no es un número.").arg(name);
        }
        return value.value_or(0);
    };
    // The ticket's values and the bar's limit and spread are plain numbers.
    auto read = [&](const QString& text, const QString& name) { return readAs(text, name, false); };
    auto readShown = [&](const QString& text, const QString& name) { return readAs(text, name, true); };
    const QString cantidad = QStringLiteral("Cantidad");
    const QString precio = QStringLiteral("Precio");
    const QString limite = QString::fromUtf8("Límite");
    const QString spread = QStringLiteral("Spread");
    const auto strategy = working.strategyorder();
    // What the action bar lets the user edit is what the replace carries: one rule for both.
    const ReplaceFields fields = TicketRules::replaceFields(strategy);
    const bool carriesPrice = fields.price;
    const bool carriesLimit = fields.limit;
    if (fields.spread && fields.limit) {
        // OCO: its own spread and limit as the action bar shows them, with the bar's quantity.
        request.set_spread(read(form.spread, spread));
        request.set_limit(read(form.limit, limite));
        request.set_quantity(readShown(form.quantity, cantidad));
        result.summary =
            QString::fromUtf8("Cantidad: %1 - Spread: %2 - Límite: %3").arg(form.quantity, form.spread, form.limit);
    } else if (fields.limit) {
        request.set_limit(read(form.limit, limite));
        request.set_quantity(readShown(form.quantity, cantidad));
        result.summary = QString::fromUtf8("Cantidad: %1 - Límite: %2").arg(form.quantity, form.limit);
    } else if (fields.spread) {
        request.set_price(readShown(form.price, precio));
        request.set_spread(read(form.spread, spread));
        request.set_quantity(readShown(form.quantity, cantidad));
        result.summary =
            QStringLiteral("Cantidad: %1 - Precio: %2 - Spread: %3").arg(form.quantity, form.price, form.spread);
    } else {
        request.set_price(readShown(form.price, precio));
        request.set_quantity(readShown(form.quantity, cantidad));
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
    if (!form.visible.isEmpty()) {
        // The visible part is worked out on the action bar's quantity, whatever the strategy.
        const double q = readShown(form.quantity, cantidad);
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
    // What the broker would refuse, and what cannot leave, is refused before the question.
    QString why = gate_.replaceRefusal(result.request, working);
    if (why.isEmpty())
        why = gate_.linkRefusal();
    if (!why.isEmpty()) {
        result.error = std::move(why);
        result.outcome = Sending::Refused;
        return result;
    }
    if (confirm && !confirm(result.summary)) {
        result.outcome = Sending::Declined;
        return result;
    }
    const GateResult passed = gate_.passReplace(result.request, working);
    result.error = passed.reason;
    result.outcome = outcomeOf(passed);
    return result;
}

Sending OrderDesk::cancel(const messages::Order& order, QString* why) {
    if (!isLive(order.ordstatus())) {
        if (why)
            *why = QString::fromUtf8("La orden ya no está activa: no hay nada que cancelar.");
        return Sending::Refused;
    }
    return cancelOrder(order, why);
}

BatchResult OrderDesk::panic(const std::vector<messages::Order>& orders) {
    BatchResult result;
    for (const auto& order : orders) {
        if (!BasketActions::isCancellable(order.ordstatus()))
            continue;
        QString why;
        if (cancelOrder(order, &why) == Sending::Sent)
            ++result.sent;
        else
            result.refused << ofOrder(order, why);
    }
    return result;
}

// ---- a basket tab ----------------------------------------------------------------------------

BatchResult OrderDesk::execAll(BasketActions& tab, const std::vector<messages::Order>& orders) {
    BatchResult result;
    for (const auto& order : tab.toSend(orders)) {
        messages::NewOrderRequest request;
        *request.mutable_order() = order;
        QString why;
        if (send(request, "NewOrderRequest", &why) == Sending::Sent) {
            tab.taken(order.id());
            ++result.sent;
        } else {
            result.refused << ofOrder(order, why);
        }
    }
    return result;
}

BatchResult OrderDesk::cancelAll(const std::vector<messages::Order>& orders) { return panic(orders); }

Sending OrderDesk::cancelOrder(const messages::Order& order, QString* why) {
    messages::OrderCancelRequest request;
    request.set_id(order.id());
    return send(request, "OrderCancelRequest", why);
}
