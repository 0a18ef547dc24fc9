#pragma once

#include "notification.pb.h"

#include <vector>

// The console of server notifications. UI thread; the rows are also kept in
// Repository::consoleNotifications() for a console that opens later.
class ConsoleScreen {
public:
    virtual ~ConsoleScreen() = default;
    // One change per call, rows in order.
    virtual void addNotifications(const std::vector<messages::Notification>& rows) = 0;
};
