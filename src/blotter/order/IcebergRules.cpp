/*
 * Applies three separate roundings to the visible part of an iceberg order, with no state or calls
 * between them.
 */
#include "blotter/order/IcebergRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kMaxInt32 = std::numeric_limits<std::int32_t>::max();

}  // namespace

double IcebergRules::ticketVisible(double quantity, double percent) {
    double visible = std::ceil(std::max(quantity * percent / 100.0, quantity * 0.1));
    // An iceberg never shows more than the order itself.
    visible = std::min(visible, std::floor(quantity));
    // Written this way, NaN gives 0 too. A quantity of 0.4 at 10 percent rounds up to 1, then
    // drops to floor(0.4) = 0.
    if (!(visible > 0))
        return 0;
    return visible > kMaxInt32 ? kMaxInt32 : visible;
}

double IcebergRules::pastedVisible(double quantity, double percent) {
    const double units = std::trunc(quantity * percent / 100);
    return std::min(units, kMaxInt32);
}

double IcebergRules::replaceVisible(double quantity, double percent) {
    // 1000 at 10 percent gives 100 + 1 = 101.
    return std::floor(quantity * percent / 100 + 0.5) + 1;
}
