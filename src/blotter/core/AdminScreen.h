#pragma once

#include "blotter.pb.h"

// The user administration window. UI thread.
class AdminScreen {
public:
    virtual ~AdminScreen() = default;
    virtual void updateUsers(const messages::UserList& users) = 0;
};
