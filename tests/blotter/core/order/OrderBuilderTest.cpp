// The order built from the ticket's form, and the reasons a form is refused.
#include "blotter/order/OrderBuilder.h"

#include "module/protocolbuff/generator/TimeGenerator.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <functional>
#include <string>
#include <vector>

namespace {

// 23:30 on 9 March in Santiago, already 10 March in UTC.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1773109800000LL, QTimeZone::utc());

// Passed to the builder as its clock, so the order's time stamp and the day it counts as today
// stay the same whenever the tests run.
QDateTime fixedClock() { return kNow; }

// A complete ticket as set up: a limit buy of 1,000 at 1,234.5.
TicketForm filled() {
    // Each test starts from this form and changes only what it is about, so a refusal can be put
    // down to that one change.
    TicketForm f;
    // The blanks are deliberate: the order must carry SQM-B without them.
    f.ticket = QStringLiteral(" SQM-B ");
    // In quantity and price a comma groups thousands, so 1,000 has to arrive as 1000 and 1,234.5
    // as 1234.5. Spread and limit follow a stricter reading that refuses commas.
    f.quantity = QStringLiteral("1,000");
    f.priceOrder = QStringLiteral("1,234.5");
    f.cOperador = QStringLiteral("OP1");
    f.acAccount = QStringLiteral("12345/0");
    f.sideOrder = QStringLiteral("Compra");
    f.tifOrder = messages::DAY;
    f.typeOrder = messages::LIMIT;
    f.settltypeOrder = messages::T2;
    f.handInstOrder = messages::PRIVATE_ORDER;
    f.secExchOrder = messages::XSGO;
    f.securityType = messages::CS;
    // Goes out in the order's riskrate. It is required as long as both start spinners are set;
    // without a start time the order carries 0 instead.
    f.slice = 1;
    f.hourSpinnerEffective = 9;
    f.minuteSpinnerEffective = 30;
    f.hourSpinnerExpire = 15;
    f.minuteSpinnerExpire = 44;
    return f;
}

// The second argument is the user name, which ends up in the order's operator_ field, apart from
// the operator code typed in the form.
FormResult build(const TicketForm& form) { return OrderBuilder::formToOrder(form, QStringLiteral("ana"), fixedClock); }

TEST(OrderBuilder, BuildsTheOrderOfACompleteForm) {
    const FormResult r = build(filled());
    // Has to be an ASSERT: the order is dereferenced next, and a refused form has none.
    ASSERT_TRUE(r.ok()) << r.error.toStdString() << " " << r.detail;
    const messages::Order& o = *r.order;
    EXPECT_EQ(o.codeoperator(), "OP1");
    EXPECT_EQ(o.account(), "12345/0");
    // The stamp is the clock's instant itself, to the millisecond, with no shift to local time.
    EXPECT_EQ(TimeGenerator::toEpochMillis(o.time()), 1773109800000LL);
    EXPECT_EQ(o.side(), messages::BUY);
    EXPECT_EQ(o.tif(), messages::DAY);
    EXPECT_EQ(o.ordtype(), messages::LIMIT);
    EXPECT_EQ(o.settltype(), messages::T2);
    EXPECT_EQ(o.broker(), messages::NQ);  // none selected
    EXPECT_EQ(o.handlinst(), messages::PRIVATE_ORDER);
    EXPECT_EQ(o.securityexchange(), messages::XSGO);
    EXPECT_EQ(o.operator_(), "ana");
    EXPECT_DOUBLE_EQ(o.orderqty(), 1000);
    EXPECT_DOUBLE_EQ(o.price(), 1234.5);
    EXPECT_EQ(o.spread(), 0);
    EXPECT_EQ(o.limit(), 0);
    EXPECT_EQ(o.securitytype(), messages::CS);
    EXPECT_EQ(o.currency(), messages::NO_CURRENCY);
    EXPECT_EQ(o.strategyorder(), messages::NONE_STRATEGY);
    EXPECT_EQ(o.symbol(), "SQM-B");
    EXPECT_EQ(o.maxfloor(), 0);
    EXPECT_EQ(o.icebergpercentage(), "");
    EXPECT_EQ(o.ordstatus(), messages::NEW);
    // Today is the exchange's day (9 March), not the machine's: 09:30 and 15:44 Santiago.
    EXPECT_EQ(o.riskrate(), 1);
    // 12:30 UTC on 9 March, which is 09:30 at Santiago's -03:00. Taking the day from the UTC date
    // would give a value 86400 higher.
    EXPECT_EQ(o.effectivetime().seconds(), 1773059400);
    EXPECT_EQ(o.effectivetime().nanos(), 0);
    // 18:44 UTC, that is 15:44 in Santiago on the same day as the start.
    EXPECT_EQ(o.expiretime().seconds(), 1773081840);
    EXPECT_EQ(o.expiretime().nanos(), 0);
}

// 00:30 does not exist on that day. Read with the offset before the jump, -04:00, it is 04:30 UTC,
// which the clocks in Santiago show as 01:30.
TEST(OrderBuilder, ATimeInsideTheDaylightSavingGapMovesPastIt) {
    // 6 September 2026: Santiago's clocks jump from 00:00 to 01:00.
    const QDateTime noon = QDateTime::fromMSecsSinceEpoch(1788706800000LL, QTimeZone::utc());
    // Only the start falls into the gap; the expire time stays at 15:44, well after it.
    TicketForm f = filled();
    f.hourSpinnerEffective = 0;
    f.minuteSpinnerEffective = 30;
    const FormResult r = OrderBuilder::formToOrder(f, QStringLiteral("ana"), [noon] { return noon; });
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.order->effectivetime().seconds(), 1788669000);  // 01:30 -03:00
}

// Two orders from identical forms must share no identifier, and the three identifiers inside one
// order must differ from each other as well.
TEST(OrderBuilder, IdentifiersAreFreshAndDistinct) {
    // value() throws if the form was refused, which ends the test here rather than comparing empty
    // orders.
    const auto a = build(filled()).order.value();
    const auto b = build(filled()).order.value();
    const std::vector<std::string> ids{a.id(), a.orderid(), a.execid(), b.id(), b.orderid(), b.execid()};
    // The inner loop starts after i, so the six identifiers are compared as 15 distinct pairs and
    // never with themselves.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_FALSE(ids[i].empty());
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " " << j;
    }
}

// Covers what the form may leave out: an absent choice must leave the field unset or at its
// neutral value, and not lead to a refusal.
TEST(OrderBuilder, OptionalFieldsAndTimes) {
    struct Case {
        const char* name;
        // Edits a fresh complete form; check then looks only at the fields that the edit should
        // have affected.
        std::function<void(TicketForm&)> change;
        std::function<void(const messages::Order&)> check;
    };
    const std::vector<Case> cases{
        {"broker, currency and strategy when selected",
         [](TicketForm& f) {
             f.brokerOrder = messages::IBKR;
             f.currency = messages::USD;
             f.strategOrder = messages::HOLGURA;
         },
         [](const messages::Order& o) {
             EXPECT_EQ(o.broker(), messages::IBKR);
             EXPECT_EQ(o.currency(), messages::USD);
             EXPECT_EQ(o.strategyorder(), messages::HOLGURA);
         }},
        {"spread and limit as typed",
         [](TicketForm& f) { f.spread = QStringLiteral("1.5"), f.limit = QStringLiteral(" 2 "); },
         [](const messages::Order& o) {
             EXPECT_DOUBLE_EQ(o.spread(), 1.5);
             EXPECT_DOUBLE_EQ(o.limit(), 2);
         }},
        {"sale", [](TicketForm& f) { f.sideOrder = QStringLiteral("Venta"); },
         [](const messages::Order& o) { EXPECT_EQ(o.side(), messages::SELL); }},
        {"no expire spinner: no expire time, the start still set", [](TicketForm& f) { f.minuteSpinnerExpire.reset(); },
         [](const messages::Order& o) {
             // Presence is tested and not the value, because an unset time would otherwise read as
             // second 0 of 1970. One missing spinner of the pair is enough to drop the time.
             EXPECT_FALSE(o.has_expiretime());
             EXPECT_TRUE(o.has_effectivetime());
         }},
        {"no start spinner: no start time and no slice", [](TicketForm& f) { f.hourSpinnerEffective.reset(); },
         [](const messages::Order& o) {
             EXPECT_FALSE(o.has_effectivetime());
             // The form still has slice 1 here; without a start time it is not sent.
             EXPECT_EQ(o.riskrate(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TicketForm f = filled();
        c.change(f);
        const FormResult r = build(f);
        ASSERT_TRUE(r.ok()) << r.error.toStdString() << " " << r.detail;
        c.check(*r.order);
    }
}

// The visible part is the percentage of the quantity, rounded up to a whole number and kept
// between a tenth of the order and the whole order.
TEST(OrderBuilder, VisibleQuantityOfAnIceberg) {
    struct Case {
        const char* quantity;
        const char* visible;
        double maxFloor;
    };
    // Traced: 5 % of 1000 is 50, raised to the tenth, 100. 10 % of 333 is 33.3, rounded up to 34.
    // 250 % of 1000 would be 2500, cut to 1000.
    const Case cases[] = {
        {"1000", "5", 100},  // never below a tenth
        {"1000", "20", 200},
        {"1000", "0", 100},
        {"1000", "12.5", 125},  // a decimal percentage, not 125 %
        {"1000", "12,5", 125},
        {"1000", "12,5 %", 125},
        {"1000", "20%", 200},
        {"1000", "1.000", 1000},  // read as every typed field reads it: a thousand per cent
        {"333", "10", 34},
        {"1000", "250", 1000},               // never above the order
        {"1,000,000,000", "50", 500000000},  // the largest order (a larger one is refused)
    };
    for (const auto& c : cases) {
        TicketForm f = filled();
        f.quantity = QString::fromUtf8(c.quantity);
        f.iceberg = QString::fromUtf8(c.visible);
        const FormResult r = build(f);
        ASSERT_TRUE(r.ok()) << c.quantity << " " << c.visible << ": " << r.detail;
        EXPECT_EQ(r.order->maxfloor(), c.maxFloor) << c.quantity << " " << c.visible;
        // The percentage also travels as text exactly as typed, so "12,5 %" keeps its comma, blank
        // and sign although maxfloor was computed from 12.5.
        EXPECT_EQ(r.order->icebergpercentage(), c.visible);
    }
}

// A field that is absent or unreadable gives the general message. The quantity and price messages
// are kept for values that can be read but are not above zero, and for a price left empty.
TEST(OrderBuilder, RefusedFormsAndTheirMessages) {
    const QString missing = QString::fromUtf8(OrderBuilder::kMissingFields);
    const QString quantity = QString::fromUtf8(OrderBuilder::kQuantityNotPositive);
    const QString price = QString::fromUtf8(OrderBuilder::kPriceNotPositive);
    struct Case {
        const char* name;
        std::function<void(TicketForm&)> change;
        QString expected;
    };
    // The visible percentage is read more strictly than other numbers: "1e1" is refused here,
    // while readNumber accepts an exponent.
    const std::vector<Case> cases{
        {"no operator code", [](TicketForm& f) { f.cOperador.reset(); }, missing},
        {"no account", [](TicketForm& f) { f.acAccount.reset(); }, missing},
        {"no destination", [](TicketForm& f) { f.secExchOrder.reset(); }, missing},
        {"no side", [](TicketForm& f) { f.sideOrder.reset(); }, missing},
        {"a side label that names no side", [](TicketForm& f) { f.sideOrder = QStringLiteral("Palo"); }, missing},
        {"no order type", [](TicketForm& f) { f.typeOrder.reset(); }, missing},
        {"no class", [](TicketForm& f) { f.securityType.reset(); }, missing},
        {"start time without slice", [](TicketForm& f) { f.slice.reset(); }, missing},
        {"hour out of range", [](TicketForm& f) { f.hourSpinnerExpire = 24; }, missing},
        {"spread with a comma", [](TicketForm& f) { f.spread = QStringLiteral("1,5"); }, missing},
        {"letters in the price", [](TicketForm& f) { f.priceOrder = QStringLiteral("12a"); }, missing},
        {"not-a-number quantity", [](TicketForm& f) { f.quantity = QStringLiteral("NaN"); }, missing},
        {"infinite quantity", [](TicketForm& f) { f.quantity = QStringLiteral("1e400"); }, missing},
        {"empty quantity", [](TicketForm& f) { f.quantity.clear(); }, missing},
        {"visible % that is only %", [](TicketForm& f) { f.iceberg = QStringLiteral("%"); }, missing},
        {"visible % in exponent form", [](TicketForm& f) { f.iceberg = QStringLiteral("1e1"); }, missing},
        {"visible % of two decimal marks", [](TicketForm& f) { f.iceberg = QStringLiteral("12,5,1"); }, missing},
        {"empty symbol", [](TicketForm& f) { f.ticket = QStringLiteral("  "); }, missing},
        {"quantity zero", [](TicketForm& f) { f.quantity = QStringLiteral("0"); }, quantity},
        {"quantity zero and price zero: the quantity first",
         [](TicketForm& f) {
             // Both values are wrong on purpose: one message is given per form, and the quantity
             // is judged before the price.
             f.quantity = QStringLiteral("0");
             f.priceOrder = QStringLiteral("0");
         },
         quantity},
        {"limit without price", [](TicketForm& f) { f.priceOrder.clear(); }, price},
        {"market-on-close without price",
         [](TicketForm& f) {
             // Market-on-close is not exempt from the price, unlike a plain market order.
             f.typeOrder = messages::MARKET_CLOSE;
             f.priceOrder.clear();
         },
         price},
    };
    for (const auto& c : cases) {
        // A new form for each case, so that one case's change cannot cause the next one's refusal.
        TicketForm f = filled();
        c.change(f);
        const FormResult r = build(f);
        // EXPECT and not ASSERT, so one failing case does not hide the ones after it.
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error, c.expected) << c.name;
    }
}

// These four strategies lift the need for a typed price even though the form's type is still a
// limit order.
TEST(OrderBuilder, PriceMayBeEmptyForMarketOrdersAndPricedStrategies) {
    for (const auto strategy : {messages::BEST, messages::TRAILING, messages::OCO, messages::VWAP}) {
        TicketForm f = filled();
        f.priceOrder.clear();
        f.strategOrder = strategy;
        const FormResult r = build(f);
        ASSERT_TRUE(r.ok()) << messages::StrategyOrder_Name(strategy);
        // An empty price goes out as 0, so 0 here means that no price was given.
        EXPECT_EQ(r.order->price(), 0);
    }
    TicketForm market = filled();
    market.priceOrder.clear();
    market.typeOrder = messages::MARKET;
    EXPECT_TRUE(build(market).ok());
}

// Takes plain decimals with an optional sign and exponent, trimming blanks around them. A comma,
// hexadecimal digits, a second point, or a value too large for a double such as 1e400 gives no
// number.
TEST(OrderBuilder, ReadNumber) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.5", 1.5}, {" 12 ", 12}, {".5", 0.5}, {"12.", 12},      {"-3", -3},    {"1E3", 1000}, {"1,5", {}},
        {"", {}},     {"abc", {}},  {"NaN", {}}, {"Infinity", {}}, {"1e400", {}}, {"1.2.3", {}}, {"0x10", {}},
    };
    // Compares optionals, so an empty result matches only an expected empty one; a reading of 0
    // for bad text would fail.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(OrderBuilder::readNumber(QString::fromUtf8(text)), expected) << text;
}

}  // namespace
