// "Mejor" and "Agredir": the price written for a book and a destination, or the refusal.
#include "blotter/order/BestHitPricing.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A null pointer becomes an absent level, a different input from a level with unreadable text: the
// first gives kNoLevels or kError, the second kBadNumber.
std::optional<QString> level(const char* price) {
    if (!price)
        return std::nullopt;
    return QString::fromUtf8(price);
}

struct Case {
    const char* name;
    const char* side;
    std::optional<messages::SecurityExchangeRouting> destination;
    const char* bid;    // first bid level; null: no bid levels
    const char* offer;  // first offer level; null: no offer levels
    bool popup;
    const char* market;    // the pop-up book's market
    const char* expected;  // the price written, or the message shown
};

// The level texts go in as the tables write them, thousands commas included, so the rows also
// exercise the reading of those texts.
PricingInput inputOf(const Case& c) {
    PricingInput in;
    in.side = QString::fromUtf8(c.side);
    in.destination = c.destination;
    in.bid = level(c.bid);
    in.offer = level(c.offer);
    in.popup = c.popup;
    in.popupMarket = QString::fromUtf8(c.market);
    return in;
}

// Both outcomes share one column: an accepted result is compared by its price text, a refused one
// by its message. As text, 1500.0 and 1500 differ. EXPECT lets the later rows run after a
// mismatch.
void check(const std::vector<Case>& cases, PriceResult (*action)(const PricingInput&)) {
    for (const auto& c : cases) {
        const PriceResult r = action(inputOf(c));
        EXPECT_EQ((r.ok() ? *r.price : r.error).toStdString(), c.expected) << c.name;
    }
}

const auto XSGO = messages::XSGO;
// Taken from the code under test, so the rows check which refusal is given and not how it is
// worded.
constexpr const char* kNoLevels = BestHitPricing::kNoLevels;
constexpr const char* kZero = BestHitPricing::kZeroPrice;
constexpr const char* kBad = BestHitPricing::kBadNumber;
constexpr const char* kError = BestHitPricing::kGeneralError;

// A buy goes one tick above the bid, a sale one tick below the offer. The tick follows price and
// destination: for XSGO it is 0.1 at 1,234.50, 0.01 at 100 and 0.001 at 9.5. 1,499.95 plus 0.1 is
// 1500.05, which comes out as 1500.1. An offer of 0.001 less its 0.001 tick leaves zero, which is
// refused.
TEST(BestHitPricing, Best) {
    // With no levels at all, the pop-up row gives the general error, while a missing side outside
    // a pop-up gives kNoLevels.
    check(
        {
            {"buy: best bid plus a tick", "Compra", XSGO, "1,234.50", "1,300.00", false, "", "1234.6"},
            {"sell: best offer minus a tick", "Venta", XSGO, "1,234.50", "1,300.00", false, "", "1299.9"},
            {"selected order's side names", "BUY", XSGO, "9.5", "9.9", false, "", "9.501"},
            {"rounded to the tick", "Compra", XSGO, "1,499.95", "1,600", false, "", "1500.1"},
            {"a whole result keeps its point", "Compra", XSGO, "1,499.9", "1,600", false, "", "1500.0"},
            {"exponent form", "Compra", XSGO, "9,999,990", "10,000,000", false, "", "1.0E7"},
            {"US tick", "Compra", messages::IB_SMART, "10.5", "10.6", false, "", "10.51"},
            {"short sale priced as a sale", "SELL_SHORT", XSGO, "100", "101", false, "", "100.99"},
            {"sell at one tick gives zero", "Venta", XSGO, "0.0005", "0.001", false, "", kZero},
            {"no bids", "Compra", XSGO, nullptr, "101", false, "", kNoLevels},
            {"no offers", "Venta", XSGO, "100", nullptr, false, "", kNoLevels},
            {"no side", "", XSGO, "100", "101", false, "", kError},
            {"no destination", "Compra", std::nullopt, "100", "101", false, "", kError},
            {"destination without a tick table", "Compra", messages::XBOG, "100", "101", false, "", kError},
            {"crypto price outside the tick bands", "Compra", messages::BINANCE, "5", "6", false, "", kError},
            {"unreadable level", "Compra", XSGO, "1.2.3", "101", false, "", kBad},
            {"pop-up buy", "Compra", XSGO, "100", "101", true, "BCS", "100.01"},
            {"pop-up sell", "Venta", XSGO, "100", "101", true, "BCS", "100.99"},
            {"pop-up book without levels", "Compra", XSGO, nullptr, nullptr, true, "BCS", kError},
        },
        &BestHitPricing::bestActions);
}

// No tick is added: a buy is written at the offer, a sale at the bid, and the destination stays
// unset throughout. Only the pop-up rows adjust the price, by their market: 1,234.57 becomes
// 1234.6 for BCS and stays as it is for BVC, while an unknown market is refused even though its
// level reads well.
TEST(BestHitPricing, Hit) {
    check(
        {
            {"buy takes the best offer as shown", "Compra", std::nullopt, "100", "1,234.57", false, "", "1234.57"},
            {"sell takes the best bid", "Venta", std::nullopt, "1,500", "1,600", false, "", "1500.0"},
            {"short sale hits the bid", "SELL_SHORT", std::nullopt, "1,500", "1,600", false, "", "1500.0"},
            {"a side that is neither", "NONE_SIDE", std::nullopt, "100", "101", false, "", kError},
            {"no offers", "Compra", std::nullopt, "100", nullptr, false, "", kError},
            {"zero level", "Venta", std::nullopt, "0", "101", false, "", kZero},
            {"unreadable level", "Venta", std::nullopt, "abc", "101", false, "", kBad},
            {"pop-up rounds to its market's tick", "Compra", std::nullopt, "100", "1,234.57", true, "BCS", "1234.6"},
            {"pop-up market without a table", "Compra", std::nullopt, "100", "1,234.57", true, "BVC", "1234.57"},
            {"pop-up market unknown", "Compra", std::nullopt, "100", "101", true, "XXX", kError},
        },
        &BestHitPricing::hitActions);
}

}  // namespace
