#pragma once

#include "routing.pb.h"

#include <vector>

// The pre-typed orders view. UI thread; replaces its rows, refreshes and sorts.
class PreselectScreen {
public:
    virtual ~PreselectScreen() = default;
    virtual void setPreselect(const std::vector<messages::Order>& orders) = 0;
};
