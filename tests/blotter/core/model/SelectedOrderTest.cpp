// The order chosen in the blotter, as the orders model keeps it for the screens that work on it.
#include "blotter/model/OrdersModel.h"

#include <gtest/gtest.h>

namespace {

messages::Order report(const std::string& id, messages::OrderStatus status) {
    messages::Order o;
    o.set_id(id);
    o.set_ordstatus(status);
    o.set_orderqty(100);
    return o;
}

TEST(SelectedOrder, AChangeIsSignalledOnceAndTheSameChoiceIsNoChange) {
    auto& orders = OrdersModel::instance();
    orders.resetForTests();
    int changes = 0;
    QObject context;
    QObject::connect(&orders, &OrdersModel::selectedOrderChanged, &context, [&] { ++changes; });

    EXPECT_FALSE(orders.selectedOrder());
    orders.setSelectedOrder(std::nullopt);
    EXPECT_EQ(changes, 0);

    orders.setSelectedOrder(report("A", messages::NEW));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(orders.selectedOrder());
    EXPECT_EQ(orders.selectedOrder()->id(), "A");
    orders.setSelectedOrder(report("A", messages::NEW));
    EXPECT_EQ(changes, 1);

    // A newer report of the same order is a change: the screens read its new values.
    orders.setSelectedOrder(report("A", messages::PARTIALLY_FILLED));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(orders.selectedOrder()->ordstatus(), messages::PARTIALLY_FILLED);

    orders.setSelectedOrder(std::nullopt);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(orders.selectedOrder());

    orders.setSelectedOrder(report("B", messages::NEW));
    orders.resetForTests();
    EXPECT_FALSE(orders.selectedOrder());
}

}  // namespace
