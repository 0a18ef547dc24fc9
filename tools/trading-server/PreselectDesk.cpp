/*
 * Keeps each user's pre-typed orders in a map behind one mutex. apply handles an add, a removal or
 * a snapshot request and answers with the resulting list, while orders() and snapshot() read the
 * same map without changing it. An add passes through a chain of checks first, and the list is
 * modified only when none of them gives a reason.
 */
#include "PreselectDesk.h"

#include "RequestBounds.h"
#include "module/protocolbuff/utils/OrderLimits.h"

#include <algorithm>

std::optional<PreselectDesk::Outcome> PreselectDesk::apply(const std::string& user,
                                                           const messages::PreselectRequest& request) {
    std::lock_guard lock(mutex_);
    // Creates the user's entry on the first request, a snapshot request included. The presence of
    // that entry is what snapshot() tests later.
    auto& list = orders_[user];
    const std::string& id = request.orders().id();
    const auto same = [&](const messages::Order& o) { return o.id() == id; };
    Outcome outcome;
    switch (request.statuspreselect()) {
    case messages::ADD_PRESELECT: {
        if (id.empty())
            return std::nullopt;
        const auto& order = request.orders();
        const auto it = std::find_if(list.begin(), list.end(), same);
        // The whole list travels in one message on every change.
        std::size_t bytes = order.ByteSizeLong();
        for (const auto& o : list)
            bytes += o.ByteSizeLong();
        // A replaced order must not count twice: with 1000 bytes kept, putting 400 bytes in place
        // of 300 gives 400 + 1000 - 300 = 1100.
        if (it != list.end())
            bytes -= it->ByteSizeLong();
        if (auto field = RequestBounds::textRefusal(request); !field.empty())
            outcome.refusal = std::move(field);
        else if (auto kept = RequestBounds::keptOrderRefusal(order); !kept.empty())
            outcome.refusal = std::move(kept);
        else if (auto tick = OrderLimits::tickRefusal(order.ordtype() == messages::LIMIT ? order.price() : 0,
                                                      order.securityexchange());
                 !tick.empty())
            outcome.refusal = std::move(tick);
        else if (it == list.end() && list.size() >= RequestBounds::kPreTypedOrders)
            outcome.refusal = "Ya hay " + std::to_string(RequestBounds::kPreTypedOrders) + " órdenes predigitadas";
        else if (bytes > RequestBounds::kUserPreTypedBytes)
            outcome.refusal =
                "Las órdenes predigitadas superan " + std::to_string(RequestBounds::kUserPreTypedBytes >> 20) + " MB";
        // The response is still empty here and the list untouched, so `it` from the search above
        // remains valid for the replacement below.
        if (!outcome.refusal.empty())
            return outcome;
        if (it != list.end())
            *it = order;
        else
            list.push_back(order);
        outcome.toEverySession = true;
        break;
    }
    case messages::REMOVE_PRESELECT:
        // An unknown id removes nothing, yet the whole list is still answered to every session.
        std::erase_if(list, same);
        outcome.toEverySession = true;
        break;
    case messages::SNAPSHOT_PRESELECT:
        break;
    default:
        return std::nullopt;
    }
    outcome.response.set_username(user);
    outcome.response.set_statuspreselect(request.statuspreselect());
    for (const auto& o : list)
        *outcome.response.add_orders() = o;
    return outcome;
}

std::vector<messages::Order> PreselectDesk::orders(const std::string& user) const {
    std::lock_guard lock(mutex_);
    // find rather than operator[], which would create an entry and could not be used in a const
    // method.
    const auto it = orders_.find(user);
    return it == orders_.end() ? std::vector<messages::Order>{} : it->second;
}

std::optional<messages::PreselectResponse> PreselectDesk::snapshot(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const auto it = orders_.find(user);
    // An entry whose list is empty does not end here: it yields a response without orders, unlike
    // a user with no entry.
    if (it == orders_.end())
        return std::nullopt;
    messages::PreselectResponse response;
    response.set_username(user);
    response.set_statuspreselect(messages::SNAPSHOT_PRESELECT);
    for (const auto& o : it->second)
        *response.add_orders() = o;
    return response;
}
