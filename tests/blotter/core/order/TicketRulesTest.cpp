// Field tables of the order type and the strategy, the account list, the suggestions.
#include "blotter/order/TicketRules.h"

#include "blotter.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A field change as text: "on"/"off"/"-" for enabled, then "=text" when the text changes.
std::string show(const FieldChange& f) {
    std::string s = !f.enabled ? "-" : (*f.enabled ? "on" : "off");
    if (f.text)
        s += "=" + f.text->toStdString();
    return s;
}

TEST(TicketRules, OrderTypeFields) {
    struct Case {
        std::optional<messages::OrdType> type;
        const char* indivisible;
        const char* spread;
        const char* limit;
        const char* price;
    };
    const Case cases[] = {
        {messages::MARKET_CLOSE, "on", "-", "-", "-"}, {messages::LIMIT, "off", "off", "off", "on"},
        {messages::MARKET, "off", "off", "off", "-"},  {messages::STOP_LOSS, "off", "off", "off", "-"},
        {std::nullopt, "off", "-", "-", "-"},
    };
    for (const auto& c : cases) {
        const OrderTypeFields f = TicketRules::orderTypeFields(c.type);
        const std::string name = c.type ? messages::OrdType_Name(*c.type) : "none";
        EXPECT_EQ(show(f.chkIndivisible), c.indivisible) << name;
        EXPECT_EQ(show(f.spread), c.spread) << name;
        EXPECT_EQ(show(f.limit), c.limit) << name;
        EXPECT_EQ(show(f.priceOrder), c.price) << name;
    }
}

TEST(TicketRules, StrategyFields) {
    struct Case {
        messages::StrategyOrder strategy;
        const char* spread;
        const char* limit;
        const char* price;
        bool limitTakesPrice;
        bool timeRows;
        double divider;
    };
    const Case cases[] = {
        {messages::BEST, "off=", "on", "off=", true, false, 0.4},
        {messages::BASKET_PASSIVE, "off=", "on=", "off=", false, false, 0.4},
        {messages::BASKET_AGGRESSIVE, "off=", "on=2", "off=", false, false, 0.4},
        {messages::BASKET_LAST, "off=", "on=2", "off=", false, false, 0.4},
        {messages::HOLGURA, "on", "off=", "on", false, false, 0.4},
        {messages::VWAP, "-", "on", "off", false, true, 0.45},
        {messages::NONE_STRATEGY, "off=", "off=", "on", false, false, 0.4},
        {messages::OCO, "off", "off", "on", false, false, 0.4},
        {messages::TRAILING, "off", "off", "on", false, false, 0.4},
        {messages::BASKET, "off", "off", "on", false, false, 0.4},
        {messages::SCALPING, "off", "off", "on", false, false, 0.4},
    };
    for (const auto& c : cases) {
        const auto f = TicketRules::strategyFields(c.strategy);
        const std::string name = messages::StrategyOrder_Name(c.strategy);
        ASSERT_TRUE(f) << name;
        EXPECT_FALSE(f->chkIndivisibleEnabled) << name;
        EXPECT_EQ(show(f->spread), c.spread) << name;
        EXPECT_EQ(show(f->limit), c.limit) << name;
        EXPECT_EQ(show(f->priceOrder), c.price) << name;
        EXPECT_EQ(f->limitTakesPrice, c.limitTakesPrice) << name;
        EXPECT_EQ(f->timeRowsVisible, c.timeRows) << name;
        EXPECT_EQ(f->divider, c.divider) << name;
    }
    EXPECT_FALSE(TicketRules::strategyFields(std::nullopt));
}

TEST(TicketRules, AllAccounts) {
    for (const char* yes :
         {"Todas", " todas ", "TODAS", "Todas las cuentas", "todas 1", "Mis cuentas: todas las vigentes", "\tTodas\n"})
        EXPECT_TRUE(TicketRules::isAllAccounts(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"Todas1", "todas-las", "12345/0", ""})
        EXPECT_FALSE(TicketRules::isAllAccounts(QString::fromUtf8(no))) << no;
    EXPECT_FALSE(TicketRules::isAllAccounts(std::nullopt));
}

TEST(TicketRules, AccountOrder) {
    const std::pair<const char*, const char*> before[] = {
        {"9/0", "10/0"},
        {"12/0", "CTA/1"},                                     // accounts with a number first
        {"0123/0", "123/5"},                                   // equal numbers: by text
        {"12345678901234567890/0", "12345678901234567891/0"},  // too long for a number: by text
        {"CTA/1", "CTA/2"},
        {"1a", "2"},  // only the digits count
    };
    for (const auto& [a, b] : before) {
        EXPECT_LT(TicketRules::compareAccounts(QString::fromUtf8(a), QString::fromUtf8(b)), 0) << a << " < " << b;
        EXPECT_GT(TicketRules::compareAccounts(QString::fromUtf8(b), QString::fromUtf8(a)), 0) << b << " > " << a;
    }
    EXPECT_EQ(TicketRules::compareAccounts(QStringLiteral("7/0"), QStringLiteral("7/0")), 0);

    // A list whose numeric and text orders disagree still sorts to one consistent order
    // (pairwise comparisons of b1, a2, aa alone would go round in a circle).
    QStringList accounts{"aa", "b1", "a2", "10/0", "CTA", "9/0", "x", "2"};
    std::vector<QString> sorted(accounts.begin(), accounts.end());
    std::sort(sorted.begin(), sorted.end(), TicketRules::accountLess);
    EXPECT_EQ(QStringList(sorted.begin(), sorted.end()),
              (QStringList{"b1", "2", "a2", "9/0", "10/0", "CTA", "aa", "x"}));
    for (const auto& a : sorted)
        for (const auto& b : sorted)
            for (const auto& c : sorted)
                if (TicketRules::accountLess(a, b) && TicketRules::accountLess(b, c)) {
                    EXPECT_TRUE(TicketRules::accountLess(a, c))
                        << a.toStdString() << b.toStdString() << c.toStdString();
                }
}

TEST(TicketRules, TicketAccountsFromTheUserRecord) {
    messages::User user;
    for (const char* a : {" 10/0 ", "Todas", "9/0", "CTA/1", "TODAS", "todas las cuentas"})
        user.add_account(a);
    // Only entries that are exactly "Todas" are dropped here; the account list's own clean-up
    // (isAllAccounts) removes the others.
    EXPECT_EQ(TicketRules::ticketAccounts(user.account()), (QStringList{"9/0", "10/0", "CTA/1", "todas las cuentas"}));
}

TEST(TicketRules, SuggestionMatch) {
    EXPECT_TRUE(TicketRules::suggestionMatch(QStringLiteral("ab"), QStringLiteral("XABC")));
    EXPECT_TRUE(TicketRules::suggestionMatch(QStringLiteral("ab"), QStringLiteral("AB")));
    EXPECT_TRUE(TicketRules::suggestionMatch(QStringLiteral("SQM"), QStringLiteral("sqm-b")));
    EXPECT_FALSE(TicketRules::suggestionMatch(QStringLiteral("ab"), QStringLiteral("A-B")));
}

}  // namespace
