#pragma once

#include "blotter/model/orders/OrdersFilter.h"

#include <QtCore/QObject>

class QComboBox;
class QLineEdit;

// A bar of the five order filters (account, destination, status, side, instrument) read as one
// OrdersFilter: the choices every bar offers, typed texts in upper case, one signal per change.
// UI thread only.
class OrdersFilterBar : public QObject {
    Q_OBJECT
public:
    OrdersFilterBar(QLineEdit* account, QComboBox* exchange, QComboBox* status, QComboBox* side, QLineEdit* symbol,
                    QObject* parent = nullptr);

    // The choices of a bar, each on its "all" item: the destinations an order goes to, every
    // status in declaration order with the undefined number last, the sides and "Todos".
    static void fillChoices(QComboBox* exchange, QComboBox* status, QComboBox* side);
    // What the three choices read; the account and the symbol are left as they are.
    static void readChoices(const QComboBox* exchange, const QComboBox* status, const QComboBox* side,
                            OrdersFilter& into);
    // A typed text in upper case, the caret where it was; false when it already was.
    static bool upperCase(QLineEdit* field);

    OrdersFilter filter() const;

signals:
    void changed();

private:
    QLineEdit* account_;
    QComboBox* exchange_;
    QComboBox* status_;
    QComboBox* side_;
    QLineEdit* symbol_;
};
