#pragma once

#include <cstddef>

// The orders blotter (working and executed orders). Called on the UI thread after the
// repository's order lists changed; the screen reads Repository::workingOrders() and
// Repository::executedOrders(). workingCount feeds the tab text "Trabajando (n)".
class OrdersScreen {
public:
    virtual ~OrdersScreen() = default;
    virtual void ordersChanged(std::size_t workingCount) = 0;
};
