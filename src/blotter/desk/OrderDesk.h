#pragma once

#include "blotter/desk/OutGate.h"
#include "blotter/order/BasketActions.h"
#include "blotter/order/OrderBuilder.h"
#include "blotter/order/TicketForm.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

// What became of a request the desk was asked to send.
enum class Sending {
    Refused,   // the values break a rule: nothing built, the error says why
    Declined,  // the user said no at the confirmation
    Sent,      // the link took it
    NotSent,   // the link did not take it; the error says so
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
    QString error;                         // shown under OrderBuilder::kErrorTitle when refused or not sent

    // The request was handed to the link, whether it took it or not.
    bool tried() const { return outcome == Sending::Sent || outcome == Sending::NotSent; }
};

struct ReplaceResult {
    Sending outcome = Sending::Refused;
    messages::OrderReplaceRequest request;  // what is (or would be) sent
    QString summary;                        // the values the confirmation shows
    QString error;                          // shown under "Error" when refused or not sent
};

// What became of a batch of orders (a paste, "Exec All"): how many the link took, and why each
// of the others did not go, in order.
struct BatchResult {
    int sent = 0;
    QStringList refused;
};

// The core's outgoing side for orders and baskets: every new order, replace, cancel, pre-typed
// order and basket the terminal sends is built here and handed to the gate, which checks it.
// It reads the user's name and the clock through what it is given. UI thread only (a basket
// tab's memory is the tab's).
class OrderDesk {
public:
    // What the user reads first when the link did not take a request, as every desk says it.
    static constexpr const char* kNoLink = OutGate::kNoLink;

    using UserName = std::function<QString()>;

    OrderDesk(const OutGate& gate, UserName username, OrderBuilder::Clock clock = OrderBuilder::systemClock);

    // ---- the ticket
    // The answer to "send this order?"; not asked when the order is refused.
    using ConfirmOrder = std::function<bool(const messages::Order&)>;
    // A NewOrderRequest with the ticket's order (OrderBuilder::formToOrder), which the gate must
    // let through, after confirm says yes (not asked while the gate refuses, the link included).
    PlaceResult place(const TicketForm& form, const ConfirmOrder& confirm);
    // The ticket's order kept by the server as a pre-typed order (ADD_PRESELECT), built and
    // checked as place does; no confirmation.
    PlaceResult storePreTyped(const TicketForm& form);
    // REMOVE_PRESELECT with the order as the server sent it.
    Sending removePreTyped(const messages::Order& order);
    // SNAPSHOT_PRESELECT: the whole pre-typed list, please.
    Sending requestPreTyped();
    // The first of a pasted basket's orders the gate would refuse, as "Orden N, Compra 10 COPEC:
    // reason"; empty
    // when every order may go. Asked before the paste's question.
    QString basketRefusal(const messages::Basket& basket) const;
    // One NewOrderRequest per order of a pasted basket, in order (a refused one does not stop
    // the next).
    BatchResult sendOrders(const messages::Basket& basket);
    // The whole basket as one Basket message; `why`, when given, gets the reason it did not go.
    Sending sendBasket(const messages::Basket& basket, QString* why = nullptr);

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
    // when the form reads; the limits and the tick grid are the gate's (replace).
    static ReplaceResult checkReplace(const messages::Order& working, const ReplaceForm& form);
    // "Cancelar": an OrderCancelRequest when the order is live (NEW, PARTIALLY_FILLED,
    // PENDING_NEW, PENDING_REPLACE, REPLACED); Refused otherwise. `why` as for sendBasket.
    Sending cancel(const messages::Order& order, QString* why = nullptr);
    // "Pánico": an OrderCancelRequest per order that is NEW, REPLACED or PARTIALLY_FILLED, in
    // order.
    BatchResult panic(const std::vector<messages::Order>& orders);

    // ---- a basket tab
    // "Exec All": a NewOrderRequest carrying each pending order unchanged, except the ids the
    // tab already had taken by the link and those the user took out of it; the ones taken now
    // are remembered in the tab.
    BatchResult execAll(BasketActions& tab, const std::vector<messages::Order>& orders);
    // "Cxl All": an OrderCancelRequest for each cancellable order.
    BatchResult cancelAll(const std::vector<messages::Order>& orders);
    // "Cxl Order": a cancel of this order whatever its status; `why` as for sendBasket.
    Sending cancelOrder(const messages::Order& order, QString* why = nullptr);

private:
    Sending send(const google::protobuf::Message& request, const char* what, QString* why = nullptr) const;
    PlaceResult build(const TicketForm& form) const;
    Sending sendPreselect(messages::StatusPreselect status, const messages::Order* order, QString* why = nullptr) const;

    const OutGate& gate_;
    UserName username_;
    OrderBuilder::Clock clock_;
};
