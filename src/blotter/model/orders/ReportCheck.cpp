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
        if (!std::isfinite(value) || std::fabs(value) > kLargestValue || (!field.signedValue && value < 0))
            return fmt::format("{} {}", field.name, value);
    }
    return std::nullopt;
}

bool isUsersAccount(const std::string& account, const std::vector<std::string>& userAccounts) {
    return std::find(userAccounts.begin(), userAccounts.end(), account) != userAccounts.end();
}

}  // namespace report_check
