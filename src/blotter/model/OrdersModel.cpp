#include "blotter/model/OrdersModel.h"

#include "blotter/base/UiThread.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.OrdersModel");
    return logger;
}

bool isFinal(messages::OrderStatus status) {
    using namespace messages;
    return status == FILLED || status == CANCELED || status == REJECTED || status == DONE_FOR_DAY || status == STOPPED;
}

OrdersModel::ReportEffect basketRow(OrdersModel::BasketState& state, const messages::Order& order, std::uint64_t seq) {
    if (state.removed.count(order.id()) != 0)
        return OrdersModel::ReportEffect::Ignored;
    auto& rows = state.orders;
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const OrdersModel::OrderRow& r) { return r.order.id() == order.id(); });
    if (row == rows.end()) {
        rows.push_back({order, seq, seq});
        return OrdersModel::ReportEffect::Appended;
    }
    if (seq <= row->seq)
        return OrdersModel::ReportEffect::Ignored;
    row->order = order;
    row->seq = seq;
    return OrdersModel::ReportEffect::Replaced;
}

}  // namespace

OrdersModel& OrdersModel::instance() {
    static OrdersModel* model = [] {
        auto* m = new OrdersModel();
        UiThread::adopt(m);
        return m;
    }();
    return *model;
}

OrdersModel::OrdersModel() = default;

// ---- any thread ----

void OrdersModel::applyOrder(const messages::Order& order, std::uint64_t seq) {
    UiThread::post(this, [this, order, seq] {
        logAndContinue(log(), "applyOrder", [&] {
            rememberOrder(order);
            if (!order.basketid().empty()) {
                if (applyBasketOrder(order, seq) != ReportEffect::Ignored)
                    basketUpdated(order.basketid());
            } else if (applyWorkingOrder(order, seq) != ReportEffect::Ignored) {
                // The row's order, not the report: an older report handled late only moves the row.
                emit workingOrderApplied(workingOrder(order.id()).value_or(order));
                emit ordersChanged(workingCount());
            }
        });
        // The executed row behind what is already posted, as the report's own step.
        if (order.exectype() == messages::EXEC_TRADE)
            UiThread::post(this, [this, order, seq] {
                logAndContinue(log(), "applyExecution", [&] {
                    if (applyExecution(order, seq)) {
                        emit executionApplied(order);
                        emit ordersChanged(workingCount());
                    }
                });
            });
    });
}

void OrdersModel::applyLinkDropped() {
    UiThread::post(this, [this] { logAndContinue(log(), "applyLinkDropped", [&] { clearOrders(); }); });
}

void OrdersModel::clearOrders() {
    {
        std::lock_guard lock(mutex_);
        working_.clear();
        executed_.clear();
        executedIds_.clear();
    }
    emit ordersCleared();
    emit ordersChanged(0);
}

void OrdersModel::applyBasket(const messages::Basket& basket, std::uint64_t seq) {
    UiThread::post(this, [this, basket, seq] {
        logAndContinue(log(), "applyBasket", [&] {
            applyBasketSnapshot(basket, seq);
            basketUpdated(basket.basketid());
        });
    });
}

void OrdersModel::applyPreselect(std::vector<messages::Order> orders, std::uint64_t seq) {
    UiThread::post(this, [this, orders = std::move(orders), seq] {
        if (!preselectSeq_.take(seq))
            return;
        logAndContinue(log(), "applyPreselect", [&] { setPreselect(orders); });
    });
}

void OrdersModel::setPreselect(const std::vector<messages::Order>& orders) {
    keepPreselect(orders);
    emit preselectChanged(orders);
}

void OrdersModel::basketUpdated(const std::string& basketID) {
    // The compact layout too: its users send baskets from the basket window and work them there.
    emit basketChanged(basketID);
}

// ---- the state ----

namespace {

// Rows ordered by an arrival number: the place after every row that arrived no later. Number 0
// (what the terminal tells itself) goes last, as it is handled.
template <typename Key>
std::vector<OrdersModel::OrderRow>::iterator placeFor(std::vector<OrdersModel::OrderRow>& rows, std::uint64_t seq,
                                                      Key key) {
    if (seq == 0)
        return rows.end();
    return std::upper_bound(rows.begin(), rows.end(), seq,
                            [&](std::uint64_t s, const OrdersModel::OrderRow& r) { return s < key(r); });
}

}  // namespace

std::optional<messages::Order> OrdersModel::workingOrder(const std::string& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : working_)
        if (r.order.id() == id)
            return r.order;
    return std::nullopt;
}

OrdersModel::ReportEffect OrdersModel::applyWorkingOrder(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    const auto byFirst = [](const OrderRow& r) { return r.first; };
    auto row =
        std::find_if(working_.begin(), working_.end(), [&](const OrderRow& r) { return r.order.id() == order.id(); });
    if (row == working_.end()) {
        const std::uint64_t first = seq != 0 ? seq : (working_.empty() ? 0 : working_.back().first);
        working_.insert(placeFor(working_, seq, byFirst), {order, seq, first});
        return ReportEffect::Appended;
    }
    auto effect = ReportEffect::Ignored;
    if (seq > row->seq && !isFinal(row->order.ordstatus())) {
        row->order = order;
        row->seq = seq;
        effect = ReportEffect::Replaced;
    }
    if (seq != 0 && seq < row->first) {
        // An earlier report handled late: the row moves to where that report arrived.
        OrderRow moved = std::move(*row);
        moved.first = seq;
        working_.erase(row);
        working_.insert(placeFor(working_, seq, byFirst), std::move(moved));
        effect = ReportEffect::Replaced;
    }
    return effect;
}

bool OrdersModel::applyExecution(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    const auto bySeq = [](const OrderRow& r) { return r.seq; };
    // No structured binding: the lambda below uses it, which clang 14 cannot capture.
    const auto inserted = executedIds_.try_emplace(order.execid(), seq);
    const auto known = inserted.first;
    if (!inserted.second) {
        // The same execution twice: only a copy that arrived earlier takes the row's place.
        if (seq == 0 || known->second == 0 || seq >= known->second)
            return false;
        const auto old = std::find_if(executed_.begin(), executed_.end(), [&](const OrderRow& r) {
            return r.seq == known->second && r.order.execid() == order.execid();
        });
        if (old != executed_.end())
            executed_.erase(old);
        known->second = seq;
    }
    executed_.insert(placeFor(executed_, seq, bySeq), {order, seq, seq});
    return true;
}

std::vector<OrdersModel::OrderRow> OrdersModel::workingOrders() const {
    std::lock_guard lock(mutex_);
    return working_;
}
std::vector<OrdersModel::OrderRow> OrdersModel::executedOrders() const {
    std::lock_guard lock(mutex_);
    return executed_;
}
std::size_t OrdersModel::workingCount() const {
    std::lock_guard lock(mutex_);
    return working_.size();
}
std::optional<messages::Order> OrdersModel::orderMap(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = orderMap_.find(id);
    if (it == orderMap_.end())
        return std::nullopt;
    return it->second;
}
bool OrdersModel::rememberOrder(const messages::Order& order) {
    std::lock_guard lock(mutex_);
    return orderMap_.emplace(order.id(), order).second;
}

OrdersModel::BasketState& OrdersModel::basketEntry(const std::string& basketID, bool& created) {
    auto it = baskets_.find(basketID);
    created = it == baskets_.end();
    if (created) {
        it = baskets_.emplace(basketID, BasketState{}).first;
        basketOrder_.push_back(basketID);
    }
    return it->second;
}

bool OrdersModel::applyBasketSnapshot(const messages::Basket& basket, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    bool created = false;
    auto& state = basketEntry(basket.basketid(), created);
    if (state.totalsSeq == 0 || seq > state.totalsSeq) {
        state.totals = basket;
        state.totals.clear_orders();
        state.totalsSeq = seq == 0 ? 1 : seq;
    }
    for (const auto& order : basket.orders())
        basketRow(state, order, seq);
    return created;
}

OrdersModel::ReportEffect OrdersModel::applyBasketOrder(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    bool created = false;
    auto& state = basketEntry(order.basketid(), created);
    return basketRow(state, order, seq);
}

std::optional<OrdersModel::BasketState> OrdersModel::basket(const std::string& basketID) const {
    std::lock_guard lock(mutex_);
    auto it = baskets_.find(basketID);
    if (it == baskets_.end())
        return std::nullopt;
    return it->second;
}
void OrdersModel::removeBasketOrder(const std::string& basketID, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = baskets_.find(basketID);
    if (it == baskets_.end())
        return;
    auto& state = it->second;
    state.removed.insert(id);
    std::erase_if(state.orders, [&](const OrderRow& r) { return r.order.id() == id; });
}

std::vector<std::string> OrdersModel::basketIds() const {
    std::lock_guard lock(mutex_);
    return basketOrder_;
}

std::optional<std::vector<messages::Order>> OrdersModel::preselect() const {
    std::lock_guard lock(mutex_);
    return preselect_;
}
void OrdersModel::keepPreselect(std::vector<messages::Order> orders) {
    std::lock_guard lock(mutex_);
    preselect_ = std::move(orders);
}
std::optional<std::vector<messages::Order>> OrdersModel::takePreselect() {
    std::lock_guard lock(mutex_);
    return std::exchange(preselect_, std::nullopt);
}

void OrdersModel::resetForTests() {
    std::lock_guard lock(mutex_);
    working_.clear();
    executed_.clear();
    executedIds_.clear();
    orderMap_.clear();
    baskets_.clear();
    basketOrder_.clear();
    preselect_.reset();
    preselectSeq_ = {};
    selected_.reset();
}

std::optional<messages::Order> OrdersModel::selectedOrder() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void OrdersModel::setSelectedOrder(const std::optional<messages::Order>& order) {
    {
        std::lock_guard lock(mutex_);
        const bool same = order.has_value() == selected_.has_value() &&
                          (!order || order->SerializeAsString() == selected_->SerializeAsString());
        if (same)
            return;
        selected_ = order;
    }
    emit selectedOrderChanged();
}
