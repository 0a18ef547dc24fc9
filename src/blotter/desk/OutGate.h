#pragma once

#include "blotter/desk/Sender.h"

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
// Thread-safe as long as the functions it is given are (the link's sender is).
class OutGate {
public:
    static constexpr const char* kNoLink = "No hay conexión con el servidor.";

    using UserRecord = std::function<std::optional<messages::User>()>;
    using LinkUp = std::function<bool()>;

    // user: the logged-in user's record (none: no order is authorised); linkUp: whether a link
    // is open now (none: the sender alone decides).
    explicit OutGate(RequestSender sender, UserRecord user = {}, LinkUp linkUp = {});

    // An order's checks, without sending. Empty when it may go.
    QString orderRefusal(const messages::Order& order) const;
    // A replace of `working` with the values the request carries.
    QString replaceRefusal(const messages::OrderReplaceRequest& request, const messages::Order& working) const;
    // The record the checks read now; none before a login.
    std::optional<messages::User> user() const { return user_ ? user_() : std::nullopt; }
    // kNoLink while no link is open.
    QString linkRefusal() const;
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
};
