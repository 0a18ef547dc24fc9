#pragma once

#include "marketdata.pb.h"

// The main window's footer. UI thread.
class FooterScreen {
public:
    virtual ~FooterScreen() = default;
    // The dollar quote (bid, ask, last = ohlcv.close); the footer skips a quote equal to the one shown.
    virtual void updateDollarStatistics(const messages::Statistic& statistic) = 0;
    // "Adm. Usuarios": shown and enabled while the user record says admin, hidden otherwise.
    virtual void setAdminVisible(bool admin) = 0;
};
