#pragma once

#include "blotter.pb.h"

// A view of simultaneous operations or of stock loans, one snapshot per account. UI thread.
class AccountSnapshotScreen {
public:
    virtual ~AccountSnapshotScreen() = default;
    virtual void addSnapshot(const messages::SnapshotSimultaneas&) {}
    virtual void addSnapshot(const messages::SnapshotPrestamos&) {}
};
