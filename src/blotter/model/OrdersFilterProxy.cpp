/*
 * Sorts an orders table by its sort role and hides the rows an optional filter rejects; without a
 * filter or orders model, every row passes.
 */
#include "blotter/model/OrdersFilterProxy.h"

#include "blotter/model/OrdersTableModel.h"
#include "module/protocolbuff/utils/LogConfig.h"

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.ExecutionsController");
    return logger;
}

}  // namespace

OrdersFilterProxy::OrdersFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(OrdersTableModel::kSortRole);
    setDynamicSortFilter(true);
}

void OrdersFilterProxy::setOrdersModel(OrdersTableModel* model) {
    // Set before the source model, whose reset can make views ask for rows again and so reach
    // filterAcceptsRow().
    orders_ = model;
    setSourceModel(model);
}

void OrdersFilterProxy::setFilter(const std::optional<OrdersFilter>& filter) {
    if (filter == filter_)
        return;
    filter_ = filter;
    invalidateFilter();
}

bool OrdersFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!filter_ || !orders_)
        return true;
    try {
        return filter_->accepts(orders_->orderAt(sourceRow));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "Error en predicado de filtro: {}", e.what());
        // A filter that throws hides the row, and the exception stays out of Qt's code.
        return false;
    }
}
