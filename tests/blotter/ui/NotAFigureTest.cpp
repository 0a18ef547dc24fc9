// Every place outside the account screens that shows a broker's figure: the orders tables
// (Ruteo's working and executed lists, the basket tabs), a basket's totals and the footer's
// dollar quote. A figure that is not one reads as the mark that says so, never "NaN", "∞" or
// the 309 digits of 1e308.
#include "blotter/controller/shell/FooterController.h"
#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "module/protocolbuff/generator/NumberGenerator.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using M = OrdersTableModel;

struct Place {
    std::string name;
    std::function<QString(double)> text;
};

std::vector<Place> places() {
    const auto column = [](int c, void (messages::Order::*set)(double)) {
        return [c, set](double value) {
            messages::Order o;
            (o.*set)(value);
            if (c == M::Amount)
                o.set_orderqty(1);
            return M::text(o, c);
        };
    };
    using O = messages::Order;
    return {
        {"orders: Px", column(M::Px, &O::set_price)},
        {"orders: Monto", column(M::Amount, &O::set_price)},
        {"orders: LastPx", column(M::LastPx, &O::set_lastpx)},
        {"orders: AvgPrice", column(M::AvgPrice, &O::set_avgprice)},
        {"orders: Spread", column(M::Spread, &O::set_spread)},
        {"orders: Limit", column(M::Limit, &O::set_limit)},
        {"orders: Qty", column(M::Qty, &O::set_orderqty)},
        {"orders: Iceberg", column(M::Iceberg, &O::set_maxfloor)},
        {"orders: LastQty", column(M::LastQty, &O::set_lastqty)},
        {"orders: ExecQty", column(M::ExecQty, &O::set_cumqty)},
        {"orders: Leave", column(M::Leave, &O::set_leaves)},
        {"basket: amount", &BasketTotalsModel::amountText},
        {"basket: percentage", &BasketTotalsModel::percentText},
        {"basket: quantity", &BasketTotalsModel::quantityText},
        {"footer: quote", &FooterController::quoteText},
    };
}

TEST(NotAFigure, EveryPlaceShowsTheMarkForNaNInfinitiesAndHugeFigures) {
    const double inf = std::numeric_limits<double>::infinity();
    const QString mark = QString::fromUtf8(NumberGenerator::kNotAFigure);
    for (const auto& place : places()) {
        SCOPED_TRACE(place.name);
        for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e308, -1e308})
            EXPECT_EQ(place.text(bad), mark) << bad;
        // A figure beside them is still written as one.
        const QString one = place.text(1);
        EXPECT_NE(one, mark);
        EXPECT_TRUE(one.contains(QLatin1Char('1'))) << one.toStdString();
    }
}

}  // namespace
