// The execution reports the orders model lists: numbers no order can have and orders never seen
// on accounts not the user's are dropped; a final report holds its row whatever order the
// reports are handled in.
#include "ModelTestSupport.h"

#include "blotter/Repository.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using modeltest::drain;

namespace {

class ExecutionReportChecks : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        messages::User user;
        user.set_username("ana");
        user.add_account("CTA201");
        user.add_marginaccount("CTA209");
        UserModel::instance().setUser(user);
    }
    void TearDown() override {
        drain();
        Repository::resetForTests();
    }
    static messages::Order report(const std::string& id, messages::OrderStatus status = messages::NEW,
                                  const std::string& account = "CTA201") {
        messages::Order o;
        o.set_id(id);
        o.set_account(account);
        o.set_ordstatus(status);
        o.set_exectype(status == messages::FILLED ? messages::EXEC_TRADE : messages::EXEC_NEW);
        o.set_execid(id + "-" + std::to_string(status));
        o.set_orderqty(100);
        o.set_price(1000);
        o.set_leaves(100);
        return o;
    }
    static bool listed(const std::string& id) { return OrdersModel::instance().workingOrder(id).has_value(); }
};

TEST_F(ExecutionReportChecks, ReportsWithNumbersNoOrderCanHaveAreDropped) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::function<void(messages::Order&)> spoil;
    };
    const std::vector<Case> cases{
        {"negative quantity and price", [](auto& o) { o.set_orderqty(-100), o.set_price(-5); }},
        {"NaN quantity", [&](auto& o) { o.set_orderqty(nan); }},
        {"infinite price", [&](auto& o) { o.set_price(inf); }},
        {"309-digit quantity", [](auto& o) { o.set_orderqty(1e308); }},
        {"NaN last price", [&](auto& o) { o.set_lastpx(nan); }},
        {"negative executed quantity", [](auto& o) { o.set_cumqty(-1); }},
        {"negative pending quantity", [](auto& o) { o.set_leaves(-1); }},
        {"minus infinite average price", [&](auto& o) { o.set_avgprice(-inf); }},
        {"infinite spread", [&](auto& o) { o.set_spread(inf); }},
        {"absurd limit", [](auto& o) { o.set_limit(-1e300); }},
    };
    auto& orders = OrdersModel::instance();
    std::uint64_t seq = 0;
    for (const auto& c : cases) {
        auto bad = report(std::string("BAD-") + c.what, messages::FILLED);
        c.spoil(bad);
        orders.applyOrder(bad, ++seq);
    }
    // A sound report's offsets may be below zero.
    auto sound = report("SOUND", messages::FILLED);
    sound.set_spread(-0.5);
    orders.applyOrder(sound, ++seq);
    drain();
    drain();  // the executed rows' step, posted by the report's
    EXPECT_EQ(orders.refusedReports(), cases.size());
    for (const auto& c : cases)
        EXPECT_FALSE(listed(std::string("BAD-") + c.what)) << c.what;
    ASSERT_EQ(orders.workingOrders().size(), 1u);
    EXPECT_TRUE(listed("SOUND"));
    // The dropped trades reach no executed row either.
    ASSERT_EQ(orders.executedOrders().size(), 1u);
    EXPECT_EQ(orders.executedOrders()[0].order.id(), "SOUND");

    // A spoiled later report of a listed order leaves its row as it was.
    auto later = report("SOUND", messages::CANCELED);
    later.set_leaves(nan);
    orders.applyOrder(later, ++seq);
    drain();
    EXPECT_EQ(orders.workingOrder("SOUND")->ordstatus(), messages::FILLED);
}

TEST_F(ExecutionReportChecks, AnOrderNeverSeenOnAnotherAccountIsDropped) {
    auto& orders = OrdersModel::instance();
    orders.applyOrder(report("FOREIGN", messages::NEW, "CTA104"), 1);
    orders.applyOrder(report("OWN", messages::NEW, "CTA201"), 2);
    orders.applyOrder(report("MARGIN", messages::NEW, "CTA209"), 3);
    messages::Basket basket;
    basket.set_basketid("C1");
    *basket.add_orders() = report("IN-BASKET", messages::NEW, "CTA201");
    *basket.add_orders() = report("FOREIGN-IN-BASKET", messages::NEW, "CTA104");
    orders.applyBasket(basket, 4);
    drain();
    EXPECT_FALSE(listed("FOREIGN"));
    EXPECT_FALSE(orders.orderMap("FOREIGN").has_value());
    EXPECT_TRUE(listed("OWN"));
    EXPECT_TRUE(listed("MARGIN"));
    const auto kept = orders.basket("C1");
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->orders.size(), 1u);
    EXPECT_EQ(kept->orders[0].order.id(), "IN-BASKET");
    EXPECT_EQ(orders.refusedReports(), 2u);

    // A known order's later report is its own, whatever account it names.
    orders.applyOrder(report("OWN", messages::CANCELED, "CTA104"), 5);
    drain();
    EXPECT_EQ(orders.workingOrder("OWN")->ordstatus(), messages::CANCELED);
}

// NEW, FILLED, NEW again and a late CANCELED, handled in every order: the row ends FILLED (the
// earliest final report), as it does when they are handled in arrival order.
TEST_F(ExecutionReportChecks, TheEarliestFinalReportHoldsTheRowInAnyHandlingOrder) {
    const std::vector<std::pair<std::uint64_t, messages::OrderStatus>> arrivals{
        {1, messages::NEW}, {2, messages::FILLED}, {3, messages::NEW}, {4, messages::CANCELED}};
    std::vector<int> handling{0, 1, 2, 3};
    do {
        OrdersModel::instance().resetForTests();
        for (const int i : handling)
            OrdersModel::instance().applyWorkingOrder(report("O", arrivals[i].second), arrivals[i].first);
        const auto shown = OrdersModel::instance().workingOrder("O");
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->ordstatus(), messages::FILLED) << handling[0] << handling[1] << handling[2] << handling[3];
    } while (std::next_permutation(handling.begin(), handling.end()));
}

}  // namespace
