#pragma once

#include "blotter.pb.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The users' pre-typed orders, kept in memory for the life of the server, in the order they
// were added. Requests act for the user the session logged in as, whatever user name they
// carry; every answer is that user's whole list. Thread-safe.
class PreselectDesk {
public:
    struct Outcome {
        messages::PreselectResponse response;
        // A change (add or remove): every session of the user hears of it; a snapshot
        // answers the asking session only.
        bool toEverySession = false;
        // Why an add was refused, for the user; nothing changed and there is no response.
        std::string refusal;
    };

    // ADD_PRESELECT keeps the order (one with the same id takes its place); REMOVE_PRESELECT
    // drops the order with the request's order id; SNAPSHOT_PRESELECT changes nothing. None
    // for a status the terminal never sends or an add without an order id. An add is refused
    // for an order the terminal could not show back (an unknown enumeration, a number not
    // finite), a limit price off its destination's tick grid, or beyond the user's bounds
    // (RequestBounds::kPreTypedOrders, kUserPreTypedBytes).
    std::optional<Outcome> apply(const std::string& user, const messages::PreselectRequest& request);
    std::vector<messages::Order> orders(const std::string& user) const;
    // The user's whole list as a snapshot answer, for a new session of theirs; none while the
    // user never asked for one (their terminal asks at start).
    std::optional<messages::PreselectResponse> snapshot(const std::string& user) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<messages::Order>> orders_;
};
