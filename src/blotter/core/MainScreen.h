#pragma once

#include "blotter.pb.h"

#include <QtCore/QString>

#include <cstddef>

// The main window: tabs, portfolio tabs, market-wide tape and positions. UI thread.
class MainScreen {
public:
    virtual ~MainScreen() = default;
    // The market-wide tape grew by count rows at first (Repository::tradeGenerales()).
    virtual void tradeGeneralesAppended(std::size_t first, std::size_t count) = 0;
    // Tab text "Trades Generales (n)".
    virtual void setTradesGeneralesText(const QString& text) = 0;
    // One portfolio response, applied with its own content.
    virtual void addDatosDeMercado(const messages::PortfolioResponse& response) = 0;
    // The intraday positions of one snapshot (keyed by its id).
    virtual void addSnpashot(const messages::SnapshotPositions& snapshot) = 0;
    // Compact layout on (profile without "avanzado") or off.
    virtual void isLight(bool light) = 0;
    // The footer's day/night switch: the sheet on the root widget and the footer's mode icon.
    virtual void setDayMode() = 0;
    virtual void setNightMode() = 0;
};
