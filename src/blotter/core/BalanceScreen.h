#pragma once

#include "blotter.pb.h"

// A cash-balance and patrimony view. UI thread.
class BalanceScreen {
public:
    virtual ~BalanceScreen() = default;
    virtual void updateBalance(const messages::Balance& balance) = 0;
    virtual void updateTreeTableView(const messages::Patrimonio& patrimonio) = 0;
    // The link dropped: empty what the server filled.
    virtual void removeData() = 0;
};
