#pragma once

#include "routing.pb.h"

// The requests about the user's pre-typed orders, which the server keeps: every screen that
// stores, deletes or asks for them sends through here, so they all carry the session's user
// name the same way. Each returns whether the link took the request; a request the link did
// not take is logged and dropped (nothing is queued). Any thread.
class PreselectRequests {
public:
    PreselectRequests() = delete;

    // ADD_PRESELECT with the order, whole.
    static bool add(const messages::Order& order);
    // REMOVE_PRESELECT with the order as the server sent it.
    static bool remove(const messages::Order& order);
    // SNAPSHOT_PRESELECT: the whole list, please; no order.
    static bool snapshot();
};
