#pragma once

#include "blotter.pb.h"

#include <optional>

class QObject;
class QString;
class QTableView;

// What an order ticket asks of the window that holds it: the window's layout, its instrument
// subscription, its blotter's selection and action bar and its books. The window gives itself to
// the tickets it holds or opens; a ticket without one works alone. UI thread only.
class TicketHost {
public:
    // The host's lifetime: the ticket stops asking once this object is gone.
    virtual QObject* hostObject() = 0;
    virtual bool isLightMode() const = 0;
    virtual void setDividerPosition(double share) = 0;
    // The ticket's instrument changed: the host subscribes its book.
    virtual void subscribeSymbol() = 0;
    virtual void setOrderSelected(const std::optional<messages::Order>& order) = 0;
    // The books "Mejor" and "Agredir" price from when the ticket has none of its own.
    virtual QTableView* bidBookTable() const = 0;
    virtual QTableView* offerBookTable() const = 0;
    // A price for the selected order goes to the blotter's replace field; false without a blotter.
    virtual bool writeReplacePrice(const QString& text) = 0;
    // An instrument chosen in a grid: the blotter's "Mejor" and "Agredir" come on, and "Modificar" when an
    // order is selected.
    virtual void enableOrderActions() = 0;

protected:
    ~TicketHost() = default;
};
