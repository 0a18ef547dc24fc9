#include "blotter/order/OrdersHelper.h"

#include "blotter/Repository.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

// The reader's default source is the application's clipboard.
TEST(PastedOrdersClipboard, ReadsTheSystemClipboard) {
    Repository::resetForTests();
    messages::User user;
    user.add_account("12345");
    user.mutable_roles()->add_destinorouting(messages::XSGO);
    Repository::setUser(user);

    QGuiApplication::clipboard()->setText(
        QStringLiteral("BUY\tIAM\tXSGO\t1000\t12345\t\t\t\tNQ\t1500\t\tOP1\tT2\tCS\r\n"));
    const auto basket = OrdersHelper::sendNewBasketFromClipboard();
    ASSERT_TRUE(basket);
    ASSERT_EQ(basket->orders_size(), 1);
    EXPECT_EQ(basket->orders(0).symbol(), "IAM");

    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(OrdersHelper::sendNewBasketFromClipboard());
    Repository::resetForTests();
}
