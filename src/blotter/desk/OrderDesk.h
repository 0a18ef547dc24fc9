#pragma once

#include "blotter/desk/InterruptedRoads.h"
#include "blotter/desk/OutGate.h"
#include "blotter/desk/Outgoing.h"
#include "blotter/order/BasketActions.h"
#include "blotter/order/Confirmations.h"
#include "blotter/order/OrderBuilder.h"
#include "blotter/order/TicketForm.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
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
    QString error;                          // shown under "Error" when refused or not sent
};

// What became of a road of several requests (a paste, "Exec All", "Pánico"): Refused when
// nothing could go (nothing asked, or nothing sent for what the terminal knows of the orders
// when answered), Declined, Sent when the link took every request, NotSent
// when it took only `sent` of them; why each of the others did not go, in order.
struct BatchResult {
    Sending outcome = Sending::Refused;
    int sent = 0;
    int total = 0;
    QStringList refused;
    std::vector<std::string> sentIds;
};

// The core's outgoing side for orders and baskets: every new order, replace, cancel, pre-typed
// order and basket the terminal sends is built here and handed to the gate, which checks it.
// Each road first builds its list of requests (propose*): the question is drawn from that list
// alone, and the answer sends that very list (send), never values read again. It reads the
// user's name, the clock and the orders as they stand through what it is given. UI thread only.
class OrderDesk {
public:
    // What the user reads first when the link did not take a request, as every desk says it.
    static constexpr const char* kNoLink = OutGate::kNoLink;

    using UserName = std::function<QString()>;
    // The order as the terminal knows it now (its newest report), none when it knows it no more.
    using OrderNow = std::function<std::optional<messages::Order>(const messages::Order&)>;
    // The answer to a road's question; not asked when the road is refused.
    using Confirm = std::function<bool(const Outgoing&)>;
    // Whether the broker no longer reports the order (a later session's replay left it out).
    using Unreported = std::function<bool(const messages::Order&)>;

    // `classOf`: the class the market lists an order's instrument in, which a question takes
    // for granted (none: CS).
    OrderDesk(const OutGate& gate, UserName username, OrderBuilder::Clock clock = OrderBuilder::systemClock,
              OrderNow orderNow = {}, Unreported unreported = {}, Confirmations::ClassOf classOf = {});

    // Told the ids of the orders whose requests "Pánico", "Cxl All" or "Exec All" had the link take.
    using RoadTaken = std::function<void(InterruptedRoads::Road, const std::vector<std::string>&)>;
    void setRoadTaken(RoadTaken taken) { roadTaken_ = std::move(taken); }

    // ---- the lists, each with its question
    // The ticket's order (OrderBuilder::formToOrder), which the gate must let through.
    Proposal proposeOrder(const TicketForm& form) const;
    // One NewOrderRequest per pasted order, in order; refused whole when any could not go
    // ("Orden N, Compra 10 COPEC: reason").
    Proposal proposePasted(const messages::Basket& basket) const;
    // The whole basket as one Basket message.
    // `held`: the orders a basket of that name holds already (the question says so).
    Proposal proposeBasket(const messages::Basket& basket, std::size_t held = 0) const;
    // An OrderReplaceRequest for the working order with the form's values (see checkReplace).
    Proposal proposeReplace(const messages::Order& working, const ReplaceForm& form) const;
    // "Cancelar": an OrderCancelRequest when the order is live (NEW, PARTIALLY_FILLED,
    // PENDING_NEW, PENDING_REPLACE, REPLACED); refused otherwise.
    Proposal proposeCancel(const messages::Order& order) const;
    // "Pánico": a cancel per order that is NEW, REPLACED or PARTIALLY_FILLED, in order; the
    // orders the broker no longer reports get none, and the question counts them apart.
    Proposal proposePanic(const std::vector<messages::Order>& orders) const;
    // A basket tab's "Exec All": each pending order unchanged, except those the tab already had
    // taken by the link and those the user took out of it.
    Proposal proposeExecAll(const BasketActions& tab, const std::string& basketID,
                            const std::vector<messages::Order>& orders) const;
    // "Cxl All": a cancel per cancellable order (what the broker no longer reports left out, as
    // "Pánico" does); "Cxl Order": a cancel of this order.
    Proposal proposeCancelAll(const std::string& basketID, const std::vector<messages::Order>& orders) const;
    Proposal proposeCancelOrder(const std::string& basketID, const messages::Order& order) const;

    // Sends the list as it stands, in order. A request whose order ended (or, for a new order
    // of a basket, was sent meanwhile) since the list was built is not sent: its reason says so.
    BatchResult send(const Outgoing& outgoing) const;
    // A road: refused (nothing asked), or asked (when confirm is given) and then sent.
    BatchResult run(const Proposal& proposal, const Confirm& confirm) const;

    // ---- the ticket
    PlaceResult place(const TicketForm& form, const Confirm& confirm);
    // The ticket's order kept by the server as a pre-typed order (ADD_PRESELECT), built and
    // checked as place does; no confirmation.
    PlaceResult storePreTyped(const TicketForm& form);
    // REMOVE_PRESELECT with the order as the server sent it.
    Sending removePreTyped(const messages::Order& order);
    // SNAPSHOT_PRESELECT: the whole pre-typed list, please.
    Sending requestPreTyped();

    // ---- the blotter
    ReplaceResult replace(const messages::Order& working, const ReplaceForm& form, const Confirm& confirm);
    // "Cancelar", asked nothing; "Pánico" (Ruteo's and the desktop's), whose cancels the link
    // took are followed across a drop (setRoadTaken).
    BatchResult cancel(const messages::Order& order) const { return run(proposeCancel(order), {}); }
    BatchResult panic(const std::vector<messages::Order>& orders, const Confirm& confirm) const;
    // The pasted orders, one request each.
    BatchResult sendPasted(const messages::Basket& basket, const Confirm& confirm) const {
        return run(proposePasted(basket), confirm);
    }
    BatchResult sendBasket(const messages::Basket& basket, const Confirm& confirm) const {
        return run(proposeBasket(basket), confirm);
    }

    // ---- a basket tab
    // "Exec All"; the ids the link took are remembered in the tab.
    BatchResult execAll(BasketActions& tab, const std::string& basketID, const std::vector<messages::Order>& orders,
                        const Confirm& confirm) const;
    // "Cxl All", followed across a drop as "Pánico" is.
    BatchResult cancelAll(const std::string& basketID, const std::vector<messages::Order>& orders,
                          const Confirm& confirm) const;
    BatchResult cancelOrder(const std::string& basketID, const messages::Order& order, const Confirm& confirm) const {
        return run(proposeCancelOrder(basketID, order), confirm);
    }
    // The replace's rules without sending. By the order's strategy: BEST and the basket
    // strategies send limit and quantity; HOLGURA price, spread and quantity; TRAILING limit and
    // quantity and OCO spread, limit and quantity; any other price and quantity. Every value
    // read must be a number (first unreadable one: "El campo X está vacío o no es un número."),
    // the quantity above zero, the price above zero (and the working order's) unless the order
    // is MARKET or OCO, the limit above zero. A visible percentage makes the request an iceberg
    // (IcebergRules::replaceVisible of the action bar's quantity). Only the id is taken from the
    // working order. The request, or the error.
    static ReplaceResult checkReplace(const messages::Order& working, const ReplaceForm& form);

private:
    Sending sendOne(const google::protobuf::Message& request, const char* what, QString* why = nullptr) const;
    PlaceResult build(const TicketForm& form) const;
    Sending sendPreselect(messages::StatusPreselect status, const messages::Order* order, QString* why = nullptr) const;
    // Why a request of the list may no longer go; empty when it may.
    QString stale(const Outgoing& outgoing, const OutgoingRequest& request) const;
    // The user's routing for each destination, as the record has it when the question is drawn.
    Confirmations::RoutingOf routing() const;
    Proposal cancels(Outgoing::Kind kind, std::vector<messages::Order> orders, Confirmation question) const;

    const OutGate& gate_;
    RoadTaken roadTaken_;
    UserName username_;
    OrderBuilder::Clock clock_;
    OrderNow orderNow_;
    Unreported unreported_;
    Confirmations::ClassOf classOf_;
};
