#pragma once

#include "blotter.pb.h"

// A screen whose selectors and filters come from the logged-in user's record (order ticket,
// orders, positions, balance and custody views). UI thread; Repository::user() holds the
// record for a screen that opens later.
class UserScreen {
public:
    virtual ~UserScreen() = default;
    virtual void applyUser(const messages::User& user) = 0;
};
