#pragma once

#include <string>

// The basket window. Called on the UI thread after the basket with this id changed (a new
// basket, its totals or one of its orders); the screen reads Repository::basket(basketID).
class BasketScreen {
public:
    virtual ~BasketScreen() = default;
    virtual void basketChanged(const std::string& basketID) = 0;
};
