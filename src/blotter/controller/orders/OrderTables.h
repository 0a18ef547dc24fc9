#pragma once

#include <QtCore/QObject>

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

    // Both tables follow this blotter's filter bar and report their clicks to it.
    void wireTo(RoutingController* blotter);
    // The orders the model holds now, then its changes (a cleared model empties both tables),
    // and the selected order's highlight.
    void followOrders();
    void setDayMode(bool day);

private:
    // The highlighted rows follow the selected order: its row where a table shows it, none
    // elsewhere and when no order is selected.
    void showSelectedOrder();

    ExecutionsController* working_ = nullptr;
    ExecutionsController* executed_ = nullptr;
};
