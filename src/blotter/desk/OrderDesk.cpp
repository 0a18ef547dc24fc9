#include "blotter/desk/OrderDesk.h"

#include "blotter/order/Confirmations.h"
#include "blotter/order/DefaultRouting.h"
#include "blotter/order/IcebergRules.h"
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketRules.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <cmath>
#include <type_traits>
#include <variant>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.desk.OrderDesk");
    return logger;
}

// The bar's numbers, as it shows them ("1.500", "251,5"), read as every typed field reads them.
std::optional<double> shownNumber(const QString& text) {
    const auto value = NumberText::typed(text);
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

OrderDesk::OrderDesk(const OutGate& gate, UserName username, OrderBuilder::Clock clock, OrderNow orderNow,
                     Unreported unreported, Confirmations::ClassOf classOf)
    : gate_(gate),
      username_(std::move(username)),
      clock_(std::move(clock)),
      orderNow_(std::move(orderNow)),
      unreported_(std::move(unreported)),
      classOf_(std::move(classOf)) {}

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

Sending OrderDesk::sendOne(const google::protobuf::Message& request, const char* what, QString* why) const {
    const GateResult result = gate_.pass(request, what);
    if (why)
        *why = result.reason;
    return outcomeOf(result);
}

// ---- the ticket ------------------------------------------------------------------------------

Confirmations::RoutingOf OrderDesk::routing() const {
    const std::optional<messages::User> user = gate_.user();
    if (!user || user->roles().defaultrouting_size() == 0)
        return {};
    // Taken once: every line of the question reads the same record.
    auto entries = std::make_shared<std::vector<QStringList>>();
    for (const std::string& raw : user->roles().defaultrouting())
        if (QStringList positions = DefaultRouting::split(QString::fromStdString(raw));
            positions.size() >= DefaultRouting::kPositions)
            entries->push_back(std::move(positions));
    return [entries](messages::SecurityExchangeRouting destination) -> std::optional<RoutingDefaults> {
        const QString key = QString::fromStdString(MessageUtils::enumName(destination));
        // A later entry for a destination replaces an earlier one, as on the ticket.
        for (auto it = entries->rbegin(); it != entries->rend(); ++it)
            if (it->front() == key)
                return DefaultRouting::read(*it);
        return std::nullopt;
    };
}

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

Proposal OrderDesk::proposeOrder(const TicketForm& form) const {
    PlaceResult built = build(form);
    if (!built.order)
        return {nullptr, built.error};
    // Nobody is asked to confirm what cannot leave.
    if (QString down = gate_.sendRefusal(OutGate::Acts::NewOrder); !down.isEmpty())
        return {nullptr, std::move(down)};
    messages::NewOrderRequest request;
    *request.mutable_order() = *built.order;
    std::vector<OutgoingRequest> list{{request, *built.order}};
    return {std::make_shared<const Outgoing>(Outgoing::Kind::NewOrder, std::move(list),
                                             Confirmations::newOrder(*built.order, routing(), classOf_)),
            {}};
}

PlaceResult OrderDesk::place(const TicketForm& form, const Confirm& confirm) {
    PlaceResult result;
    const Proposal proposal = proposeOrder(form);
    if (!proposal.ok()) {
        result.error = proposal.refusal;
        return result;
    }
    result.order = proposal.outgoing->requests().front().order;
    const BatchResult sent = run(proposal, confirm);
    result.outcome = sent.outcome;
    result.error = sent.refused.join(QLatin1Char('\n'));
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
    const Sending sent = sendOne(request, "PreselectRequest", why);
    if (sent != Sending::Sent)
        BLOG_INFO(log(), "PreselectRequest no enviado: {}", MessageUtils::enumName(status));
    return sent;
}

namespace {

// How a refusal names one order of several: by side, quantity and instrument, as the user
// entered it, never by its internal id.
QString ofOrder(const messages::Order& order, const QString& why) {
    return QStringLiteral("%1 %2 %3: %4")
        .arg(Confirmations::sideText(order.side()), Confirmations::quantityText(order.orderqty()),
             QString::fromStdString(order.symbol()), why);
}

}  // namespace

Proposal OrderDesk::proposePasted(const messages::Basket& basket) const {
    std::vector<OutgoingRequest> list;
    std::vector<messages::Order> orders;
    for (int k = 0; k < basket.orders_size(); ++k) {
        const messages::Order& order = basket.orders(k);
        if (const QString why = gate_.orderRefusal(order); !why.isEmpty())
            return {nullptr, QStringLiteral("Orden %1, %2").arg(k + 1).arg(ofOrder(order, why))};
        messages::NewOrderRequest request;
        *request.mutable_order() = order;
        list.push_back({request, order});
        orders.push_back(order);
    }
    if (QString down = gate_.sendRefusal(OutGate::Acts::NewOrder); !down.isEmpty())
        return {nullptr, std::move(down)};
    return {std::make_shared<const Outgoing>(Outgoing::Kind::NewOrders, std::move(list),
                                             Confirmations::pastedOrders(orders, routing(), classOf_)),
            {}};
}

Proposal OrderDesk::proposeBasket(const messages::Basket& basket, std::size_t held) const {
    if (QString why = gate_.check(basket); !why.isEmpty())
        return {nullptr, std::move(why)};
    std::vector<OutgoingRequest> list{{basket, messages::Order()}};
    return {std::make_shared<const Outgoing>(Outgoing::Kind::Basket, std::move(list),
                                             Confirmations::basket(basket, routing(), classOf_, held)),
            {}};
}

namespace {

// The order's state as the tables name it ("CALZADA").
QString statusName(const messages::Order& order) {
    const std::string name = MessageUtils::enumName(order.ordstatus());
    const std::string label = ProtoConverter::routingDecryptStatus(name);
    return QString::fromStdString(label.empty() ? name : label);
}

// What of an order's terms differs between the report a question was drawn from and the newest
// one ("Cantidad: 1.500 → 10"); empty when the order is still as asked. The report's own marks
// (time, ids, text) and its state within one liveness are not terms.
QStringList changesOf(const messages::Order& was, const messages::Order& now) {
    QStringList out;
    const auto number = [&](const char* name, double a, double b, bool price) {
        if (a == b)
            return;
        const auto shown = [&](double v) {
            return price ? Confirmations::priceText(was, v) : Confirmations::quantityText(v);
        };
        out << QString::fromUtf8("%1: %2 → %3").arg(QString::fromUtf8(name), shown(a), shown(b));
    };
    const auto named = [&](const char* name, const std::string& a, const std::string& b) {
        if (a != b)
            out << QString::fromUtf8("%1: %2 → %3")
                       .arg(QString::fromUtf8(name), QString::fromStdString(a), QString::fromStdString(b));
    };
    const auto term = [&](const char* name, auto a, auto b) {
        if (a != b)
            named(name, MessageUtils::enumName(a), MessageUtils::enumName(b));
    };
    number("Cantidad", was.orderqty(), now.orderqty(), false);
    number("Precio", was.price(), now.price(), true);
    number("Ejecutada", was.cumqty(), now.cumqty(), false);
    number("Pendiente", was.leaves(), now.leaves(), false);
    number("Spread", was.spread(), now.spread(), false);
    number("Límite", was.limit(), now.limit(), true);
    number("Visible", was.maxfloor(), now.maxfloor(), false);
    named("Visible %", was.icebergpercentage(), now.icebergpercentage());
    term("Tipo", was.ordtype(), now.ordtype());
    term("Estrategia", was.strategyorder(), now.strategyorder());
    term("Estrategia de ejecución", was.exstrategy(), now.exstrategy());
    term("Lado", was.side(), now.side());
    term("Liquidación", was.settltype(), now.settltype());
    term("Destino", was.securityexchange(), now.securityexchange());
    term("Moneda", was.currency(), now.currency());
    term("TIF", was.tif(), now.tif());
    term("Broker", was.broker(), now.broker());
    named("Instrumento", was.symbol(), now.symbol());
    named("Cuenta", was.account(), now.account());
    return out;
}

}  // namespace

QString OrderDesk::stale(const Outgoing& outgoing, const OutgoingRequest& request) const {
    if (!orderNow_ || outgoing.kind() == Outgoing::Kind::Basket)
        return {};
    const auto now = orderNow_(request.order);
    if (!now)
        return {};
    switch (outgoing.kind()) {
    case Outgoing::Kind::NewOrder:
    case Outgoing::Kind::NewOrders:
    case Outgoing::Kind::BasketOrders:
        // A basket order that left meanwhile (another session, an earlier press) goes once.
        if (!BasketActions::isPending(now->ordstatus()))
            return QString::fromUtf8("ya se envió mientras se preguntaba (%1): no se envió de nuevo.")
                .arg(statusName(*now));
        // The order listed is the order that goes: one edited meanwhile waits for a new question.
        if (const QStringList changed = changesOf(request.order, *now); !changed.isEmpty())
            return QString::fromUtf8("cambió mientras se preguntaba (%1): no se envió nada.")
                .arg(changed.join(QStringLiteral(", ")));
        return {};
    case Outgoing::Kind::Replace:
        if (!isLive(now->ordstatus()))
            return QString::fromUtf8("La orden terminó mientras se preguntaba (%1): no se envió nada.")
                .arg(statusName(*now));
        // Sent over another session's replace or a fill, the request would undo what the
        // trader never saw.
        if (const QStringList changed = changesOf(request.order, *now); !changed.isEmpty())
            return QString::fromUtf8("La orden cambió mientras se preguntaba (%1): no se envió nada.")
                .arg(changed.join(QStringLiteral(", ")));
        return {};
    case Outgoing::Kind::Cancels:
        if (isLive(now->ordstatus()))
            return {};
        return QString::fromUtf8("terminó mientras se preguntaba (%1): no se envió nada.").arg(statusName(*now));
    case Outgoing::Kind::Basket:
        break;
    }
    return {};
}

namespace {

OutGate::Acts actsOf(Outgoing::Kind kind) {
    switch (kind) {
    case Outgoing::Kind::NewOrder:
    case Outgoing::Kind::NewOrders:
        return OutGate::Acts::NewOrder;
    case Outgoing::Kind::BasketOrders:
    case Outgoing::Kind::Replace:
    case Outgoing::Kind::Cancels:
    case Outgoing::Kind::Basket:
        break;
    }
    return OutGate::Acts::OnOrders;
}

}  // namespace

BatchResult OrderDesk::send(const Outgoing& outgoing) const {
    BatchResult result;
    result.total = static_cast<int>(outgoing.size());
    // Answered while the terminal does not know the orders as the broker has them now (a
    // replay after a drop, the order service down): the list was drawn from what it knew
    // before, so none of it goes, and the trader is told once. With the link down each
    // request says so as it always has.
    if (gate_.linkRefusal().isEmpty()) {
        if (QString why = gate_.ordersRefusal(actsOf(outgoing.kind())); !why.isEmpty()) {
            BLOG_WARN(log(), "{} solicitudes no enviadas: {}", outgoing.size(), why.toStdString());
            result.refused << why;
            return result;
        }
    }
    for (const OutgoingRequest& request : outgoing.requests()) {
        QString why = stale(outgoing, request);
        bool sent = false;
        if (why.isEmpty()) {
            sent = std::visit(
                [&](const auto& message) {
                    using T = std::decay_t<decltype(message)>;
                    if constexpr (std::is_same_v<T, messages::OrderReplaceRequest>) {
                        const GateResult passed = gate_.passReplace(message, request.order);
                        why = passed.reason;
                        return passed.sent();
                    } else {
                        return sendOne(message, T::descriptor()->name().c_str(), &why) == Sending::Sent;
                    }
                },
                request.message);
        }
        if (sent) {
            ++result.sent;
            result.sentIds.push_back(request.order.id());
        } else if (outgoing.kind() == Outgoing::Kind::Basket || outgoing.kind() == Outgoing::Kind::Replace) {
            result.refused << why;
        } else {
            result.refused << ofOrder(request.order, why);
        }
    }
    result.outcome = result.sent == result.total ? Sending::Sent : Sending::NotSent;
    return result;
}

BatchResult OrderDesk::run(const Proposal& proposal, const Confirm& confirm) const {
    BatchResult result;
    if (!proposal.ok()) {
        result.refused << proposal.refusal;
        return result;
    }
    result.total = static_cast<int>(proposal.outgoing->size());
    if (confirm && !confirm(*proposal.outgoing)) {
        result.outcome = Sending::Declined;
        return result;
    }
    return send(*proposal.outgoing);
}

// ---- the blotter -----------------------------------------------------------------------------

ReplaceResult OrderDesk::checkReplace(const messages::Order& working, const ReplaceForm& form) {
    ReplaceResult result;
    messages::OrderReplaceRequest& request = result.request;
    request.set_id(working.id());

    // Each value read is checked; the first empty or unreadable one is reported, not sent.
    bool readable = true;
    auto fail = [&](QString error) {
        readable = false;
        result.error = std::move(error);
        return 0.0;
    };
    // The bar's numbers read as every typed field reads them (NumberText), a sign included: what
    // the values must be is checked below, with its own reasons.
    auto readShown = [&](const QString& text, const QString& name) -> double {
        if (!readable)
            return 0;
        const auto value = shownNumber(text);
        if (!value) {
            BLOG_ERROR(log(), "replace: {} '{}' no es un número", name.toStdString(), text.toStdString());
            return fail(QString::fromUtf8("El campo %1 está vacío o no es un número.").arg(name));
        }
        return *value;
    };
    // Spread and limit refused with the ticket's reason for them.
    auto readAsTicket = [&](const QString& text, const QString& name, const char* what) -> double {
        if (!readable)
            return 0;
        if (text.trimmed().isEmpty())
            return fail(QString::fromUtf8("El campo %1 está vacío o no es un número.").arg(name));
        const auto value = shownNumber(text);
        if (!value)
            return fail(QString::fromUtf8("%1 \"%2\" no se lee: los miles van con punto y los decimales con coma "
                                          "(1.745,5 o 1745,5). La orden no se modificó.")
                            .arg(QString::fromUtf8(what), text));
        return *value;
    };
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
        request.set_spread(readAsTicket(form.spread, spread, "El spread"));
        request.set_limit(readAsTicket(form.limit, limite, "El límite"));
        request.set_quantity(readShown(form.quantity, cantidad));
    } else if (fields.limit) {
        request.set_limit(readAsTicket(form.limit, limite, "El límite"));
        request.set_quantity(readShown(form.quantity, cantidad));
    } else if (fields.spread) {
        request.set_price(readShown(form.price, precio));
        request.set_spread(readAsTicket(form.spread, spread, "El spread"));
        request.set_quantity(readShown(form.quantity, cantidad));
    } else {
        request.set_price(readShown(form.price, precio));
        request.set_quantity(readShown(form.quantity, cantidad));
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
        QString pctText = form.visible;
        pctText.remove(QLatin1Char('%'));
        const auto pct = shownNumber(pctText);
        if (!pct) {
            BLOG_ERROR(log(), "replace: Visible % '{}' no es un número", form.visible.toStdString());
            result.error = QString::fromUtf8("El campo Visible % está vacío o no es un número.");
            return result;
        }
        request.set_maxfloor(IcebergRules::replaceVisible(request.quantity(), *pct));
        request.set_icebergpercentage(form.visible.toStdString());
    }
    return result;
}

Proposal OrderDesk::proposeReplace(const messages::Order& working, const ReplaceForm& form) const {
    ReplaceResult checked = checkReplace(working, form);
    if (!checked.error.isEmpty())
        return {nullptr, checked.error};
    // What the broker would refuse, and what cannot leave, is refused before the question.
    QString why = gate_.replaceRefusal(checked.request, working);
    if (why.isEmpty())
        why = gate_.sendRefusal(OutGate::Acts::OnOrders);
    if (!why.isEmpty())
        return {nullptr, std::move(why)};
    std::vector<OutgoingRequest> list{{checked.request, working}};
    return {std::make_shared<const Outgoing>(Outgoing::Kind::Replace, std::move(list),
                                             Confirmations::replace(checked.request, working)),
            {}};
}

ReplaceResult OrderDesk::replace(const messages::Order& working, const ReplaceForm& form, const Confirm& confirm) {
    ReplaceResult result;
    const Proposal proposal = proposeReplace(working, form);
    if (!proposal.ok()) {
        result.error = proposal.refusal;
        return result;
    }
    result.request = std::get<messages::OrderReplaceRequest>(proposal.outgoing->requests().front().message);
    const BatchResult sent = run(proposal, confirm);
    result.outcome = sent.outcome;
    result.error = sent.refused.join(QLatin1Char('\n'));
    return result;
}

Proposal OrderDesk::cancels(Outgoing::Kind kind, std::vector<messages::Order> orders, Confirmation question) const {
    if (QString down = gate_.sendRefusal(OutGate::Acts::OnOrders); !down.isEmpty())
        return {nullptr, std::move(down)};
    std::vector<OutgoingRequest> list;
    for (auto& order : orders) {
        messages::OrderCancelRequest request;
        request.set_id(order.id());
        list.push_back({request, std::move(order)});
    }
    return {std::make_shared<const Outgoing>(kind, std::move(list), std::move(question)), {}};
}

Proposal OrderDesk::proposeCancel(const messages::Order& order) const {
    if (!isLive(order.ordstatus()))
        return {nullptr, QString::fromUtf8("La orden ya no está activa: no hay nada que cancelar.")};
    return cancels(Outgoing::Kind::Cancels, {order}, Confirmations::panic({order}));
}

namespace {

// The cancellable orders; those the broker no longer reports are counted in `leftOut` instead:
// a cancel for one is answered "Orden no encontrada".
std::vector<messages::Order> cancellable(const std::vector<messages::Order>& orders,
                                         const OrderDesk::Unreported& unreported, std::size_t& leftOut) {
    std::vector<messages::Order> out;
    leftOut = 0;
    for (const auto& o : orders) {
        if (!BasketActions::isCancellable(o.ordstatus()))
            continue;
        if (unreported && unreported(o))
            ++leftOut;
        else
            out.push_back(o);
    }
    return out;
}

QString withLeftOut(QString refusal, std::size_t leftOut) {
    return leftOut == 0 ? refusal : refusal + u' ' + Confirmations::unreportedLine(leftOut);
}

}  // namespace

Proposal OrderDesk::proposePanic(const std::vector<messages::Order>& orders) const {
    std::size_t leftOut = 0;
    auto working = cancellable(orders, unreported_, leftOut);
    if (working.empty())
        return {nullptr,
                withLeftOut(QString::fromUtf8("No hay órdenes trabajando que cancelar entre las que se muestran."),
                            leftOut)};
    Confirmation question = Confirmations::panic(working, leftOut);
    return cancels(Outgoing::Kind::Cancels, std::move(working), std::move(question));
}

// ---- a basket tab ----------------------------------------------------------------------------

Proposal OrderDesk::proposeExecAll(const BasketActions& tab, const std::string& basketID,
                                   const std::vector<messages::Order>& orders) const {
    const auto pending = tab.toSend(orders);
    if (pending.empty())
        return {nullptr, QString::fromUtf8("No hay órdenes pendientes que enviar en el basket \"%1\".")
                             .arg(QString::fromStdString(basketID))};
    if (QString down = gate_.sendRefusal(OutGate::Acts::OnOrders); !down.isEmpty())
        return {nullptr, std::move(down)};
    std::vector<OutgoingRequest> list;
    for (const auto& order : pending) {
        messages::NewOrderRequest request;
        *request.mutable_order() = order;
        list.push_back({request, order});
    }
    return {std::make_shared<const Outgoing>(Outgoing::Kind::BasketOrders, std::move(list),
                                             Confirmations::basketOrders(basketID, pending, routing(), classOf_)),
            {}};
}

BatchResult OrderDesk::execAll(BasketActions& tab, const std::string& basketID,
                               const std::vector<messages::Order>& orders, const Confirm& confirm) const {
    BatchResult result = run(proposeExecAll(tab, basketID, orders), confirm);
    for (const auto& id : result.sentIds)
        tab.taken(id);
    if (roadTaken_)
        roadTaken_(InterruptedRoads::Road::ExecAll, result.sentIds);
    return result;
}

BatchResult OrderDesk::panic(const std::vector<messages::Order>& orders, const Confirm& confirm) const {
    BatchResult result = run(proposePanic(orders), confirm);
    if (roadTaken_)
        roadTaken_(InterruptedRoads::Road::Panic, result.sentIds);
    return result;
}

BatchResult OrderDesk::cancelAll(const std::string& basketID, const std::vector<messages::Order>& orders,
                                 const Confirm& confirm) const {
    BatchResult result = run(proposeCancelAll(basketID, orders), confirm);
    if (roadTaken_)
        roadTaken_(InterruptedRoads::Road::CancelAll, result.sentIds);
    return result;
}

Proposal OrderDesk::proposeCancelAll(const std::string& basketID, const std::vector<messages::Order>& orders) const {
    std::size_t leftOut = 0;
    auto working = cancellable(orders, unreported_, leftOut);
    if (working.empty())
        return {nullptr, withLeftOut(QString::fromUtf8("No hay órdenes vivas que cancelar en el basket \"%1\".")
                                         .arg(QString::fromStdString(basketID)),
                                     leftOut)};
    Confirmation question = Confirmations::basketCancels(basketID, working, leftOut);
    return cancels(Outgoing::Kind::Cancels, std::move(working), std::move(question));
}

Proposal OrderDesk::proposeCancelOrder(const std::string& basketID, const messages::Order& order) const {
    return cancels(Outgoing::Kind::Cancels, {order}, Confirmations::basketCancel(basketID, order));
}
