#pragma once

#include "blotter/desk/Sender.h"
#include "blotter/model/OrdersKnowledge.h"

#include "blotter.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

// What the gate did with a message, and the reason the screen shows when it did not go.
struct GateResult {
    enum class Status {
        Sent,     // the link took it
        Refused,  // a check kept it back; nothing was handed to the link
        NotSent,  // handed to the link, which did not take it
    };
    Status status = Status::Sent;
    QString reason;      // Spanish; empty when sent
    std::string detail;  // what a sender that threw said (an administration service's reason)

    bool sent() const { return status == Status::Sent; }
};

// The one way out of the terminal: the only holder of the sender. Every request the desks build
// passes here, and the pre-trade checks of its kind run here and nowhere else: an order's
// limits, the tick grid of its destination and the user's accounts, destinations, brokers and
// strategies; a replace's limits and grid; and for everything the link's state. Whatever is kept
// back comes with its reason, so no screen drops a request with only a log line.
//
// What the terminal knows of the user's orders (OrdersKnowledge) is checked after the link:
// - While it is not Known (a drop until the new session's replay has ended, or the order
//   service announced down), nothing that acts on an existing order or a basket goes: a
//   replace, a cancel ("Cancelar", "Pánico", "Cxl All", "Cxl Order"), a basket, a basket's
//   pending orders ("Exec All"). A question answered then sends nothing and says why; once the
//   replay has ended the answer compares its subject with the replayed state.
// - A new order (the ticket's, pasted lines) acts on no existing order: it goes during a
//   replay, whose reports cannot change it. While the order service is announced down it is
//   refused (kServiceDownNew): the broker would not work it, and the trader is told at once.
// Pre-typed orders are the server's stored list, not orders at the broker: not checked here.
// Thread-safe as long as the functions it is given are (the link's sender is).
class OutGate {
public:
    static constexpr const char* kNoLink = "No hay conexión con el servidor.";
    static constexpr const char* kReplaying = "Las órdenes se están leyendo de nuevo: no se envió nada.";
    static constexpr const char* kServiceDown = "El servicio de órdenes no está disponible: no se envió nada.";
    static constexpr const char* kServiceDownNew = "El servicio de órdenes no está disponible: la orden no se envió.";

    using UserRecord = std::function<std::optional<messages::User>()>;
    using LinkUp = std::function<bool()>;
    using OrdersKnown = std::function<OrdersKnowledge()>;

    // What a request does to the user's orders.
    enum class Acts {
        NewOrder,  // enters an order of its own
        OnOrders,  // acts on orders or a basket the terminal knows from the broker's reports
    };

    // user: the logged-in user's record (none: no order is authorised); linkUp: whether a link
    // is open now (none: the sender alone decides); known: what the terminal knows of the
    // user's orders (none: always Known).
    explicit OutGate(RequestSender sender, UserRecord user = {}, LinkUp linkUp = {}, OrdersKnown known = {});

    // An order's checks, without sending. Empty when it may go.
    QString orderRefusal(const messages::Order& order) const;
    // A replace of `working` with the values the request carries.
    QString replaceRefusal(const messages::OrderReplaceRequest& request, const messages::Order& working) const;
    // The record the checks read now; none before a login.
    std::optional<messages::User> user() const { return user_ ? user_() : std::nullopt; }
    // kNoLink while no link is open.
    QString linkRefusal() const;
    // Why a request that `acts` so may not go for what the terminal knows of the orders now
    // (kReplaying, kServiceDown, kServiceDownNew); empty when it may.
    QString ordersRefusal(Acts acts) const;
    // The link's refusal, else the orders'.
    QString sendRefusal(Acts acts) const;
    // The checks of the message's kind (a new order, a basket and a pre-typed order are checked
    // order by order), then the link's. Empty when it may go.
    QString check(const google::protobuf::Message& message) const;

    // Checks, then hands the message to the link. `what` names it in the log.
    GateResult pass(const google::protobuf::Message& message, std::string_view what) const;
    GateResult passReplace(const messages::OrderReplaceRequest& request, const messages::Order& working) const;

private:
    GateResult hand(const google::protobuf::Message& message, std::string_view what) const;

    RequestSender sender_;
    UserRecord user_;
    LinkUp linkUp_;
    OrdersKnown known_;
};
