/*
 * Checks each outgoing message by its kind and hands it to the sender only when no check gives a
 * reason against it. Both public sending paths, one for replaces and one for the other messages,
 * run the message's own rules first, then the link's state and, where the message touches orders,
 * what is known of them. An empty string means "may go" throughout, so the first non-empty reason
 * ends the chain and becomes the refusal. The user record, link state and order knowledge are
 * asked for again at each check, never cached, so two checks in a row can differ.
 */
#include "blotter/desk/OutGate.h"

#include "blotter/order/OrdersHelper.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/OrderLimits.h"

#include "bktstrategy.pb.h"

#include <exception>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    // Built once, on the first call; later calls reuse it.
    static const auto logger = LogConfig::get("cl.nq.blotter.desk.OutGate");
    return logger;
}

// The list is fully built before the call, so every check in it runs; its order only decides which
// reason is shown when several fail.
QString firstOf(std::initializer_list<std::string> refusals) {
    for (const auto& r : refusals)
        if (!r.empty())
            return QString::fromStdString(r);
    return {};
}

}  // namespace

OutGate::OutGate(RequestSender sender, UserRecord user, LinkUp linkUp, OrdersKnown known)
    : sender_(std::move(sender)), user_(std::move(user)), linkUp_(std::move(linkUp)), known_(std::move(known)) {}

QString OutGate::orderRefusal(const messages::Order& o) const {
    const bool priced = OrderLimits::priced(o);
    QString why = firstOf({
        OrderLimits::quantityRefusal(o.orderqty(), OrderLimits::wholeUnits(o.securitytype(), o.symbol()), o.symbol()),
        OrderLimits::priceRefusal(o.price(), priced),
        OrderLimits::visibleRefusal(o.maxfloor()),
        OrderLimits::tickRefusal(o.price(), o.securityexchange()),
        o.limit() > 0 ? OrderLimits::tickRefusal(o.limit(), o.securityexchange()) : std::string(),
    });
    // Rights are looked at only once the values pass, so a bad quantity is reported before a
    // forbidden account.
    if (!why.isEmpty())
        return why;
    // What a ticket shows may come from an order or a row of someone else's: only what the
    // user's record allows goes out.
    if (const auto rights = OrdersHelper::unauthorisedReason(o, user_ ? user_() : std::nullopt))
        return *rights;
    return {};
}

QString OutGate::replaceRefusal(const messages::OrderReplaceRequest& r, const messages::Order& working) const {
    // Type, strategy and destination come from the working order, not from the request.
    const bool priced = working.ordtype() != messages::MARKET && working.strategyorder() != messages::OCO;
    const auto destination = working.securityexchange();
    // Zero price or limit skips priceRefusal but a negative one does not. With price 0 and limit
    // 105, only 105 goes through priceRefusal, while both go through tickRefusal.
    return firstOf({
        OrderLimits::quantityRefusal(r.quantity(), OrderLimits::wholeUnits(working.securitytype(), working.symbol()),
                                     working.symbol()),
        r.price() != 0 ? OrderLimits::priceRefusal(r.price(), priced) : std::string(),
        r.limit() != 0 ? OrderLimits::priceRefusal(r.limit(), true) : std::string(),
        OrderLimits::visibleRefusal(r.maxfloor()),
        OrderLimits::tickRefusal(r.price(), destination),
        OrderLimits::tickRefusal(r.limit(), destination),
    });
}

QString OutGate::linkRefusal() const {
    // The link can still drop after this answer; hand then reports the same text as NotSent
    // instead of Refused.
    if (linkUp_ && !linkUp_())
        return QString::fromUtf8(kNoLink);
    return {};
}

QString OutGate::ordersRefusal(Acts acts) const {
    switch (known_ ? known_() : OrdersKnowledge::Known) {
    case OrdersKnowledge::Known:
        return {};
    case OrdersKnowledge::Replaying:
        // A new order acts on nothing the replay can still change.
        return acts == Acts::NewOrder ? QString() : QString::fromUtf8(kReplaying);
    case OrdersKnowledge::ServiceDown:
        return QString::fromUtf8(acts == Acts::NewOrder ? kServiceDownNew : kServiceDown);
    }
    // Reached only by a value no case above names; it refuses nothing.
    return {};
}

QString OutGate::sendRefusal(Acts acts) const {
    QString why = linkRefusal();
    return why.isEmpty() ? ordersRefusal(acts) : why;
}

QString OutGate::check(const google::protobuf::Message& m) const {
    QString why;
    // Stays unset for pre-typed requests and unrecognised types, which then need only the link.
    std::optional<Acts> acts;
    if (const auto* n = dynamic_cast<const messages::NewOrderRequest*>(&m)) {
        why = orderRefusal(n->order());
        acts = Acts::NewOrder;
    } else if (const auto* b = dynamic_cast<const messages::Basket*>(&m)) {
        // Stops at the first order refused, so one bad order holds back the whole basket with that
        // order's reason.
        for (const auto& o : b->orders())
            if (!(why = orderRefusal(o)).isEmpty())
                break;
        acts = Acts::OnOrders;
    } else if (const auto* p = dynamic_cast<const messages::PreselectRequest*>(&m)) {
        // Other preselect statuses skip the order checks.
        if (p->statuspreselect() == messages::ADD_PRESELECT)
            why = orderRefusal(p->orders());
    } else if (dynamic_cast<const messages::OrderReplaceRequest*>(&m)) {
        // A replace is checked against the order it replaces: passReplace.
        why = QString::fromUtf8("No se encontró la orden a modificar.");
    } else if (dynamic_cast<const messages::OrderCancelRequest*>(&m) ||
               dynamic_cast<const messages::OrdersCancelRequestList*>(&m)) {
        acts = Acts::OnOrders;
    }
    // The message's own fault wins over a missing link: a bad quantity is reported as such even
    // while disconnected.
    if (!why.isEmpty())
        return why;
    return acts ? sendRefusal(*acts) : linkRefusal();
}

GateResult OutGate::pass(const google::protobuf::Message& m, std::string_view what) const {
    if (QString why = check(m); !why.isEmpty()) {
        // Logged before the return below moves the text out of `why`.
        BLOG_WARN(log(), "{} no enviado: {}", what, LogText::escaped(why.toStdString()));
        return {GateResult::Status::Refused, std::move(why), {}};
    }
    return hand(m, what);
}

GateResult OutGate::passReplace(const messages::OrderReplaceRequest& r, const messages::Order& working) const {
    QString why = replaceRefusal(r, working);
    // Asked only when the values passed, so a value's reason is not overwritten.
    if (why.isEmpty())
        why = sendRefusal(Acts::OnOrders);
    if (!why.isEmpty()) {
        BLOG_WARN(log(), "OrderReplaceRequest no enviado: {}", LogText::escaped(why.toStdString()));
        return {GateResult::Status::Refused, std::move(why), {}};
    }
    return hand(r, "OrderReplaceRequest");
}

GateResult OutGate::hand(const google::protobuf::Message& m, std::string_view what) const {
    try {
        // A missing sender counts as not sent, like one that returns false. The empty braces below
        // give the default status, Sent.
        if (sender_ && sender_(m))
            return {};
        BLOG_WARN(log(), "{}: {} no salió", what, m.GetTypeName());
    } catch (const std::exception& e) {
        // A sender that throws has no link at all.
        BLOG_ERROR(log(), "{}: {}", what, e.what());
        return {GateResult::Status::NotSent, QString::fromUtf8(kNoLink), e.what()};
    } catch (...) {
        // Carries on to the last return, as a sender that returned false does: NotSent with no
        // detail.
        BLOG_ERROR(log(), "{}: error desconocido", what);
    }
    return {GateResult::Status::NotSent, QString::fromUtf8(kNoLink), {}};
}
