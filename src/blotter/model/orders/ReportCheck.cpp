/*
 * Screens the numbers of an execution report and looks up its account in a list. badNumber walks
 * one table of fields and gives the first that breaks its bounds, while doubt gathers each reason
 * it finds into one text. Both answer with an empty optional when they find nothing, and no state
 * is kept between calls.
 */
#include "blotter/model/orders/ReportCheck.h"

#include <algorithm>
#include <cmath>
#include <spdlog/fmt/fmt.h>

namespace report_check {

namespace {

struct Field {
    const char* name;
    double (messages::Order::*read)() const;
    bool signedValue;  // may be below zero (offsets and rates)
};

// A numeric field left out of this table is not checked by badNumber. The flag exempts a field
// from the sign test alone; finiteness and the size limit still hold for it.
constexpr Field kFields[] = {
    {"orderQty", &messages::Order::orderqty, false}, {"cumQty", &messages::Order::cumqty, false},
    {"lastQty", &messages::Order::lastqty, false},   {"leaves", &messages::Order::leaves, false},
    {"maxFloor", &messages::Order::maxfloor, false}, {"price", &messages::Order::price, false},
    {"avgPrice", &messages::Order::avgprice, false}, {"lastPx", &messages::Order::lastpx, false},
    {"amount", &messages::Order::amount, false},     {"spread", &messages::Order::spread, true},
    {"limit", &messages::Order::limit, true},        {"riskRate", &messages::Order::riskrate, true},
};

}  // namespace

std::optional<std::string> badNumber(const messages::Order& order) {
    for (const auto& field : kFields) {
        const double value = (order.*field.read)();
        // The bound is on the magnitude, so -2e15 is refused even in a signed field, while exactly
        // 1e15 passes.
        if (!std::isfinite(value) || std::fabs(value) > kLargestValue || (!field.signedValue && value < 0))
            return fmt::format("{} {}", field.name, value);
    }
    return std::nullopt;
}

std::optional<std::string> doubt(const messages::Order& order, std::optional<double> executedBefore) {
    // Quantities come as doubles: a fraction of a share's rounding is not a fault.
    constexpr double kSlack = 1e-9;
    std::string why;
    const auto add = [&why](const std::string& reason) { why += (why.empty() ? "" : "; ") + reason; };
    if (!messages::OrderStatus_IsValid(order.ordstatus()))
        add(fmt::format("estado {} no declarado", static_cast<int>(order.ordstatus())));
    // Ordered 100 and executed 100.0000000001 passes; executed 101 is told.
    if (order.cumqty() > order.orderqty() + kSlack)
        add(fmt::format("ejecutado {} de {}: más que lo ordenado", order.cumqty(), order.orderqty()));
    // Without an earlier figure this test is skipped; an equal count is no step back.
    if (executedBefore && order.cumqty() < *executedBefore - kSlack)
        add(fmt::format("ejecutado {} después de {}: retrocede", order.cumqty(), *executedBefore));
    if (why.empty())
        return std::nullopt;
    return why;
}

bool isUsersAccount(const std::string& account, const std::vector<std::string>& userAccounts) {
    return std::find(userAccounts.begin(), userAccounts.end(), account) != userAccounts.end();
}

}  // namespace report_check
