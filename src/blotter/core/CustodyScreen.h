#pragma once

#include "blotter.pb.h"

// A custody-positions view. UI thread.
class CustodyScreen {
public:
    virtual ~CustodyScreen() = default;
    virtual void addPositions(const messages::SnapshotPositionHistory& snapshot) = 0;
    // The link dropped.
    virtual void clear() = 0;
};
