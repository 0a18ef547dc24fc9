#pragma once

#include "blotter/model/orders/OrdersFilter.h"

#include <QtCore/QSortFilterProxyModel>

#include <optional>

class OrdersTableModel;

// The rows of an orders table that pass the blotter's filters, sorted on the columns' raw
// values. The filter is a value: setting a different one re-tests the rows once.
class OrdersFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit OrdersFilterProxy(QObject* parent = nullptr);

    void setOrdersModel(OrdersTableModel* model);
    OrdersTableModel* ordersModel() const { return orders_; }

    // No filter: every row passes.
    void setFilter(const std::optional<OrdersFilter>& filter);
    const std::optional<OrdersFilter>& filter() const { return filter_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // On the rows' raw values, without going through item data.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    OrdersTableModel* orders_ = nullptr;
    std::optional<OrdersFilter> filter_;
    std::optional<OrdersFilter::Prepared> prepared_;
};
