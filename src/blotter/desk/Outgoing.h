#pragma once

#include "blotter/order/Confirmations.h"

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>

#include <memory>
#include <variant>
#include <vector>

// One request of a road, with the order it carries (a new order) or acts on (a replace, a
// cancel) as the terminal knew that order when the request was built.
struct OutgoingRequest {
    using Message = std::variant<messages::NewOrderRequest, messages::OrderReplaceRequest, messages::OrderCancelRequest,
                                 messages::Basket>;
    Message message;
    messages::Order order;
};

// What one road will send, built before anything is asked: the requests in the order they go,
// and the question drawn from them alone. Never changed once built, so the answer sends this
// very list (OrderDesk::send) and nothing read again from a screen.
class Outgoing {
public:
    enum class Kind {
        NewOrder,      // the ticket's order
        NewOrders,     // pasted lines
        BasketOrders,  // a basket's pending orders ("Exec All")
        Replace,
        Cancels,  // "Cancelar", "Pánico", "Cxl All", "Cxl Order"
        Basket,   // one Basket message
    };

    Outgoing(Kind kind, std::vector<OutgoingRequest> requests, Confirmation question)
        : kind_(kind), requests_(std::move(requests)), question_(std::move(question)) {}

    Kind kind() const { return kind_; }
    const std::vector<OutgoingRequest>& requests() const { return requests_; }
    std::size_t size() const { return requests_.size(); }
    bool empty() const { return requests_.empty(); }
    // What the user is asked before any of it goes.
    const Confirmation& question() const { return question_; }

private:
    const Kind kind_;
    const std::vector<OutgoingRequest> requests_;
    const Confirmation question_;
};

// A road's list, or why nothing of it can go (then no question is asked).
struct Proposal {
    std::shared_ptr<const Outgoing> outgoing;
    QString refusal;

    bool ok() const { return outgoing != nullptr; }
};
