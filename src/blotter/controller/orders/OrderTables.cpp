#include "blotter/controller/orders/OrderTables.h"

#include <QtCore/QTimer>

#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/model/OrdersModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QTableView>

#include <vector>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.OrderTables");
    return l;
}

std::vector<messages::Order> ordersOf(const std::vector<OrdersModel::OrderRow>& rows) {
    std::vector<messages::Order> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(row.order);
    return out;
}

}  // namespace

OrderTables::OrderTables(QWidget* workingTab, QBoxLayout* workingLayout, QWidget* executedTab,
                         QBoxLayout* executedLayout, QObject* parent)
    : QObject(parent) {
    working_ = new ExecutionsController(workingTab);
    working_->setObjectName(QStringLiteral("workingOrder"));
    working_->tableExecutionReports()->setAccessibleName(QString::fromUtf8("Órdenes trabajando"));
    workingLayout->insertWidget(0, working_, 1);
    executed_ = new ExecutionsController(executedTab);
    executed_->setObjectName(QStringLiteral("executionsOrder"));
    executed_->tableExecutionReports()->setAccessibleName(QStringLiteral("Ejecutadas"));
    executedLayout->addWidget(executed_);
}

void OrderTables::wireTo(RoutingController* blotter) {
    working_->wireTo(blotter);
    executed_->wireTo(blotter);
}

void OrderTables::followFilter(std::function<OrdersFilter()> bar) {
    bar_ = std::move(bar);
    for (ExecutionsController* table : {working_, executed_})
        table->keepOwnFilter(bar_());
}

void OrderTables::refilter() {
    if (!bar_)
        return;
    const auto selected = OrdersModel::instance().selectedOrder();
    const bool wasShown = selected && shows(selected->id());
    const OrdersFilter filter = bar_();
    for (ExecutionsController* table : {working_, executed_})
        table->setFilter(filter);
    // The buttons act on the selected order: one the trader no longer sees is not acted on.
    // Judged once the change is whole: a selector being refilled (a new session's record)
    // passes through other values on its way back to the same one.
    if (wasShown && !shows(selected->id()))
        QTimer::singleShot(0, this, [this, id = selected->id()] {
            const auto now = OrdersModel::instance().selectedOrder();
            if (now && now->id() == id && !shows(id))
                OrdersModel::instance().setSelectedOrder(std::nullopt);
        });
}

bool OrderTables::shows(const std::string& id) const { return working_->showsOrder(id) || executed_->showsOrder(id); }

void OrderTables::followOrders() {
    auto& orders = OrdersModel::instance();
    // The orders model's reasons: it has seen every report of an order, a table only some.
    const auto working = orders.workingOrders();
    std::vector<std::string> reviews;
    reviews.reserve(working.size());
    for (const auto& row : working)
        reviews.push_back(row.review);
    working_->rows()->setOrders(ordersOf(working), reviews);
    executed_->rows()->setOrders(ordersOf(orders.executedOrders()));
    // A burst's new rows in one insertion: the sorted view above redoes its mapping for each.
    connect(&orders, &OrdersModel::workingOrdersApplied, this, [this](const std::vector<messages::Order>& rows) {
        logAndContinue(log(), "workingOrdersApplied", [&] {
            std::vector<std::string> reviews;
            reviews.reserve(rows.size());
            for (const auto& order : rows)
                reviews.push_back(OrdersModel::instance().workingReview(order.id()));
            working_->rows()->upsertAll(rows, reviews);
        });
    });
    connect(&orders, &OrdersModel::executionApplied, this, [this](const messages::Order& order) {
        logAndContinue(log(), "executionApplied", [&] { executed_->rows()->append(order); });
    });
    connect(&orders, &OrdersModel::selectedOrderChanged, this,
            [this] { logAndContinue(log(), "selectedOrderChanged", [&] { showSelectedOrder(); }); });
    connect(&orders, &OrdersModel::ordersCleared, this, [this] {
        working_->rows()->clear();
        executed_->rows()->clear();
    });
}

void OrderTables::showSelectedOrder() {
    const auto selected = OrdersModel::instance().selectedOrder();
    for (ExecutionsController* table : {working_, executed_}) {
        // A row of the order already highlighted stays so (an execution among several of one order).
        if (selected) {
            const auto shown = table->selectedOrder();
            if (shown && shown->id() == selected->id())
                continue;
            if (table->selectOrder(selected->id()))
                continue;
        }
        table->clearSelection();
    }
}

void OrderTables::setDayMode(bool day) {
    working_->rows()->setDayMode(day);
    executed_->rows()->setDayMode(day);
}
