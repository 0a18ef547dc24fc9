#pragma once

#include "blotter/desk/Sender.h"
#include "blotter/order/BasketActions.h"
#include "blotter/order/OrderBuilder.h"
#include "blotter/order/TicketForm.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

// What became of a request the desk was asked to send.
enum class Sending {
    Refused,   // the values break a rule: nothing built, the error says why
    Declined,  // the user said no at the confirmation
    Sent,      // the link took it
    NotSent,   // the link did not take it (logged)
};

// What the blotter's action bar holds when its order is replaced, as shown. A TRAILING or
// OCO order takes its quantity, spread and limit from the ticket instead; `ticket` is none when
// no ticket is built.
struct ReplaceForm {
    QString quantity;  // "quantity2"
    QString price;     // "priceOrder2"
    QString spread;    // "spread2"
    QString limit;     // "limit2"
    QString visible;   // "visibleid", the iceberg's visible percentage; empty: not an iceberg
    struct Ticket {
        QString quantity;
        QString spread;
        QString limit;
    };
    std::optional<Ticket> ticket;
};

struct PlaceResult {
    Sending outcome = Sending::Refused;
    std::optional<messages::Order> order;  // the order built (none when refused)
    QString error;                         // shown under OrderBuilder::kErrorTitle when refused

    // The request was handed to the link, whether it took it or not.
    bool tried() const { return outcome == Sending::Sent || outcome == Sending::NotSent; }
};

struct ReplaceResult {
    Sending outcome = Sending::Refused;
    messages::OrderReplaceRequest request;  // what is (or would be) sent
    QString summary;                        // the values the confirmation shows
    QString error;                          // shown under "Error" when refused
};

// The core's outgoing side for orders and baskets: every new order, replace, cancel, pre-typed
// order and basket the terminal sends is built and sent here, with its rules in one place. It
// reads the user's name and record and the clock through what it is given, and sends through
// its RequestSender. UI thread only (a basket tab's memory is the tab's).
class OrderDesk {
public:
    // What the user reads first when the link did not take a request, as every desk says it.
    static constexpr const char* kNoLink = "No hay conexión con el servidor.";

    using UserName = std::function<QString()>;
    using UserRecord = std::function<std::optional<messages::User>()>;

    OrderDesk(RequestSender send, UserName username, UserRecord user,
              OrderBuilder::Clock clock = OrderBuilder::systemClock);

    // ---- the ticket
    // The answer to "send this order?"; not asked when the order is refused.
    using ConfirmOrder = std::function<bool(const messages::Order&)>;
    // A NewOrderRequest with the ticket's order (OrderBuilder::formToOrder), which the user's
    // record must allow, after confirm says yes.
    PlaceResult place(const TicketForm& form, const ConfirmOrder& confirm);
    // The ticket's order kept by the server as a pre-typed order (ADD_PRESELECT), built and
    // checked as place does; no confirmation.
    PlaceResult storePreTyped(const TicketForm& form);
    // REMOVE_PRESELECT with the order as the server sent it.
    Sending removePreTyped(const messages::Order& order);
    // SNAPSHOT_PRESELECT: the whole pre-typed list, please.
    Sending requestPreTyped();
    // One NewOrderRequest per order of a pasted basket, in order; returns how many the link
    // took (a refused one does not stop the next).
    int sendOrders(const messages::Basket& basket);
    // The whole basket as one Basket message.
    Sending sendBasket(const messages::Basket& basket);

    // ---- the blotter
    // The answer to "replace with these values?", the summary shown.
    using ConfirmText = std::function<bool(const QString&)>;
    // An OrderReplaceRequest for the working order with the form's values, after confirm says
    // yes (see checkReplace).
    ReplaceResult replace(const messages::Order& working, const ReplaceForm& form, const ConfirmText& confirm);
    // The replace's rules without sending. By the order's strategy: BEST and the basket
    // strategies send limit and quantity; HOLGURA price, spread and quantity; TRAILING limit and
    // quantity and OCO spread, limit and quantity, read from the ticket; any other price and
    // quantity. Every value read must be a number (first unreadable one: "El campo X está vacío
    // o no es un número."), the quantity above zero, the price above zero (and the working
    // order's) unless the order is MARKET or OCO, the limit above zero. A visible percentage
    // makes the request an iceberg (IcebergRules::replaceVisible of the action bar's quantity).
    // Only the id is taken from the working order. Refused with the error, or an empty error
    // when the request may go.
    static ReplaceResult checkReplace(const messages::Order& working, const ReplaceForm& form);
    // "Cancelar": an OrderCancelRequest when the order is live (NEW, PARTIALLY_FILLED,
    // PENDING_NEW, PENDING_REPLACE, REPLACED); Refused otherwise.
    Sending cancel(const messages::Order& order);
    // "Pánico": an OrderCancelRequest per order that is NEW, REPLACED or PARTIALLY_FILLED, in
    // order; returns how many the link took.
    int panic(const std::vector<messages::Order>& orders);

    // ---- a basket tab
    // "Exec All": a NewOrderRequest carrying each pending order unchanged, except the ids the
    // tab already had taken by the link and those the user took out of it; the ones taken now
    // are remembered in the tab. Returns how many the link took.
    int execAll(BasketActions& tab, const std::vector<messages::Order>& orders);
    // "Cxl All": an OrderCancelRequest for each cancellable order. Returns how many the link took.
    int cancelAll(const std::vector<messages::Order>& orders);
    // "Cxl Order": a cancel of this order whatever its status.
    Sending cancelOrder(const messages::Order& order);

private:
    Sending send(const google::protobuf::Message& request, const char* what) const;
    PlaceResult build(const TicketForm& form) const;
    Sending sendPreselect(messages::StatusPreselect status, const messages::Order* order) const;

    RequestSender send_;
    UserName username_;
    UserRecord user_;
    OrderBuilder::Clock clock_;
};
