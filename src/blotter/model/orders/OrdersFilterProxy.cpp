/*
 * Puts the filter and the sort of an orders table between the model and its view. Both work on
 * source row numbers and ask the orders model directly, so no cell text is made to filter or sort.
 * Without a model or a filter, rows pass unchecked.
 */
#include "blotter/model/orders/OrdersFilterProxy.h"

#include "blotter/model/orders/OrdersTableModel.h"
#include "module/protocolbuff/utils/LogConfig.h"

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.ExecutionsController");
    return logger;
}

}  // namespace

OrdersFilterProxy::OrdersFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) { setDynamicSortFilter(true); }

void OrdersFilterProxy::setOrdersModel(OrdersTableModel* model) {
    // Set before the source changes, so that a row test caused by the change already reads the new
    // model. The proxy does not own it.
    orders_ = model;
    setSourceModel(model);
}

void OrdersFilterProxy::setFilter(const std::optional<OrdersFilter>& filter) {
    // An equal filter returns here and spares a full re-test and re-sort.
    if (filter == filter_)
        return;
    filter_ = filter;
    if (filter)
        prepared_.emplace(*filter);
    else
        prepared_.reset();
    // One layout change for the whole table: removing the rows that leave one range at a
    // time costs the view far more with thousands of rows.
    invalidate();
}

bool OrdersFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!prepared_ || !orders_)
        return true;
    try {
        return prepared_->accepts(orders_->orderAt(sourceRow));
    } catch (const std::exception& e) {
        // A row whose test throws is hidden and logged, and the exception does not travel into
        // Qt's code.
        BLOG_ERROR(log(), "Error en predicado de filtro: {}", e.what());
        return false;
    }
}

bool OrdersFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (!orders_)
        return QSortFilterProxyModel::lessThan(left, right);
    return orders_->lessThan(left.row(), right.row(), left.column());
}
