#pragma once

#include "blotter/model/orders/OrdersFilter.h"

#include <QtCore/QObject>

#include <functional>
#include <string>

class ExecutionsController;
class QBoxLayout;
class QWidget;
class RoutingController;

// The working and executed orders tables of a blotter, built alike wherever they are shown (the
// "Ruteo" tab and the trading desktop): placed in their tabs, filled from the orders model and
// following it. UI thread only.
class OrderTables : public QObject {
    Q_OBJECT
public:
    OrderTables(QWidget* workingTab, QBoxLayout* workingLayout, QWidget* executedTab, QBoxLayout* executedLayout,
                QObject* parent);

    ExecutionsController* working() const { return working_; }
    ExecutionsController* executed() const { return executed_; }

    // Both tables report their clicks to this blotter (and follow its filter bar unless they
    // have one of their own).
    void wireTo(RoutingController* blotter);
    // Both tables are filtered with what this bar's filter reads, now and at each refilter().
    void followFilter(std::function<OrdersFilter()> bar);
    // The bar's filter again; a selected order it hides from both tables is no longer selected.
    void refilter();
    // The orders the model holds now, then its changes (a cleared model empties both tables),
    // and the selected order's highlight.
    void followOrders();
    void setDayMode(bool day);

private:
    // The highlighted rows follow the selected order: its row where a table shows it, none
    // elsewhere and when no order is selected.
    void showSelectedOrder();
    bool shows(const std::string& id) const;

    ExecutionsController* working_ = nullptr;
    ExecutionsController* executed_ = nullptr;
    std::function<OrdersFilter()> bar_;
};
