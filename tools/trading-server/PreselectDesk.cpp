#include "PreselectDesk.h"

#include <algorithm>

std::optional<PreselectDesk::Outcome> PreselectDesk::apply(const std::string& user,
                                                           const messages::PreselectRequest& request) {
    std::lock_guard lock(mutex_);
    auto& list = orders_[user];
    const std::string& id = request.orders().id();
    const auto same = [&](const messages::Order& o) { return o.id() == id; };
    Outcome outcome;
    switch (request.statuspreselect()) {
    case messages::ADD_PRESELECT: {
        if (id.empty())
            return std::nullopt;
        if (auto it = std::find_if(list.begin(), list.end(), same); it != list.end())
            *it = request.orders();
        else
            list.push_back(request.orders());
        outcome.toEverySession = true;
        break;
    }
    case messages::REMOVE_PRESELECT:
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
    const auto it = orders_.find(user);
    return it == orders_.end() ? std::vector<messages::Order>{} : it->second;
}

std::optional<messages::PreselectResponse> PreselectDesk::snapshot(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const auto it = orders_.find(user);
    if (it == orders_.end())
        return std::nullopt;
    messages::PreselectResponse response;
    response.set_username(user);
    response.set_statuspreselect(messages::SNAPSHOT_PRESELECT);
    for (const auto& o : it->second)
        *response.add_orders() = o;
    return response;
}
