// The user's default-routing entries: the map, its first key, and the values an entry gives.
#include "blotter/order/DefaultRouting.h"

#include "blotter.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the repeated field through the message that carries it. The return by value copies the
// field, so it outlives the local message.
google::protobuf::RepeatedPtrField<std::string> entries(const std::vector<const char*>& texts) {
    messages::UserRolesMaps roles;
    for (const char* t : texts)
        roles.add_defaultrouting(t);
    return roles.defaultrouting();
}

// A full entry has nine positions separated by "-": destination, account, currency, operator, TIF,
// order type, settlement, broker and hand-in. The account may hold a "/", which does not split it.
const char* kXsgo = "XSGO-12345/0-CLP-OP1-DAY-LIMIT-T2-NQ-PRIVATE_ORDER";
const char* kIb = "IB_SMART-U555-USD-OP2-GOOD_TIL_CANCEL-MARKET-T3-IBKR-EXECUTION_ORDER";

// Dropping trailing empties matters to fill: an entry that ends in "-" comes out one position
// short and is refused. Inner empties must stay, or the later positions would shift. An empty text
// still gives one empty segment, while a text made only of separators gives none.
TEST(DefaultRouting, SplitKeepsInnerEmptySegmentsAndDropsTrailingOnes) {
    EXPECT_EQ(DefaultRouting::split(QStringLiteral("A--B-")), (QStringList{"A", "", "B"}));
    EXPECT_EQ(DefaultRouting::split(QStringLiteral("---")), QStringList());
    EXPECT_EQ(DefaultRouting::split(QString()), QStringList{QString()});
}

// The bucket decides the order of the keys, and through it which entry is applied when no
// destination is chosen. A change in the hash would therefore change a user's defaults without any
// error.
TEST(DefaultRouting, BucketsOfTheDestinationNames) {
    const std::pair<int, std::vector<const char*>> table[] = {
        {0, {"BINANCE", "IB_SMART"}},
        {1, {"XLIM"}},
        {2, {"ALL_SECURITY_EXCHANGE"}},
        {5, {"ALPACA"}},
        {6, {"BASKETS", "BBG"}},
        {7, {"MEXC", "NONE_ROUTING", "NUAM"}},
        {10, {"XBCL", "XSGO", "XSGO_OFS"}},
        {11, {"XBOG"}},
        {13, {"CRYPTO_MARKET"}},
        {14, {"RT_XP"}},
    };
    for (const auto& [bucket, names] : table)
        for (const char* name : names)
            EXPECT_EQ(DefaultRouting::bucketOf(QString::fromUtf8(name), 16), bucket) << name;
}

TEST(DefaultRouting, FillKeepsValidEntriesAndWarnsOfShortOnes) {
    DefaultRouting map;
    // Short entries are skipped with a warning and do not stop the ones after them. The three
    // valid ones share the key XSGO, so the map ends with one entry, the last one read; its tenth
    // position does no harm.
    const auto warnings = map.fill(entries({
        "XSGO-1-CLP-OP1-DAY-LIMIT-T2-NQ",                        // eight positions
        "XSGO-1-CLP-OP1-DAY-LIMIT-T2-NQ-",                       // the last one empty
        kXsgo,                                                   //
        kXsgo,                                                   // repeated: counted once
        "XSGO-99/1-CLP-OP9-DAY-LIMIT-T2-NQ-PRIVATE_ORDER-MORE",  // later, with a tenth: replaces
    }));
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "DefaultRouting inválido (se esperan 9 campos): XSGO-1-CLP-OP1-DAY-LIMIT-T2-NQ",
                            "DefaultRouting inválido (se esperan 9 campos): XSGO-1-CLP-OP1-DAY-LIMIT-T2-NQ-",
                        }));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.entry(QStringLiteral("XSGO"))->at(1), QStringLiteral("99/1"));

    // Applied by key, the values come from the replacing entry: account 99/1 and operator OP9, not
    // those of kXsgo.
    const RoutingDefaults d = map.applyDefaultRoutingForKey(QStringLiteral("XSGO"));
    EXPECT_EQ(d.secExchOrder, messages::XSGO);
    EXPECT_EQ(d.acAccount, QStringLiteral("99/1"));
    EXPECT_EQ(d.cOperador, QStringLiteral("OP9"));
    EXPECT_TRUE(d.warnings.empty());

    // A fill starts from an empty map and does not add to the previous one, so an empty list
    // clears the defaults.
    map.fill(entries({}));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(map.choose(messages::XSGO).key);
}

TEST(DefaultRouting, ChoiceOfTheEntryToApply) {
    struct Case {
        const char* name;
        std::vector<const char*> list;
        std::optional<messages::SecurityExchangeRouting> selected;
        std::optional<const char*> key;
        bool selectDestination;
        std::vector<std::string> warnings;
    };
    // IB_SMART falls in bucket 0 and XSGO in bucket 10, so IB_SMART is the first key whichever
    // entry was listed first. selectDestination is true only when the chosen entry's destination
    // is not the one already selected. The lower-case entry has nine positions and enters the map,
    // but its key names no destination, so the choice ends with a warning and no key.
    const Case cases[] = {
        {"no destination: the map's first key", {kXsgo, kIb}, std::nullopt, "IB_SMART", true, {}},
        {"the same whatever the list order", {kIb, kXsgo}, std::nullopt, "IB_SMART", true, {}},
        {"the selected destination's entry", {kXsgo, kIb}, messages::XSGO, "XSGO", false, {}},
        {"a selected destination without entry", {kXsgo}, messages::IB_SMART, "XSGO", true, {}},
        {"a lower-case key names no destination",
         {"xsgo-1-CLP-OP1-DAY-LIMIT-T2-NQ-PRIVATE_ORDER"},
         messages::XSGO,
         std::nullopt,
         false,
         {"SecurityExchangeRouting inválido en default: xsgo"}},
        {"an empty map", {}, std::nullopt, std::nullopt, false, {}},
    };
    for (const auto& c : cases) {
        DefaultRouting map;
        map.fill(entries(c.list));
        const RoutingChoice choice = map.choose(c.selected);
        // Stops before the key is dereferenced if only one side has a value.
        ASSERT_EQ(choice.key.has_value(), c.key.has_value()) << c.name;
        if (c.key) {
            EXPECT_EQ(choice.key->toStdString(), *c.key) << c.name;
        }
        EXPECT_EQ(choice.selectDestination, c.selectDestination) << c.name;
        EXPECT_EQ(choice.warnings, c.warnings) << c.name;
    }
}

TEST(DefaultRouting, BucketsDoublePastThreeQuartersAndNeverShrink) {
    // Thirteen distinct keys, one more than the twelve that 16 buckets hold at three quarters, so
    // the last one forces the doubling.
    const char* names[] = {"XSGO", "XSGO_OFS", "XBOG", "XLIM",          "XBCL",    "IB_SMART", "BASKETS",
                           "MEXC", "ALPACA",   "BBG",  "CRYPTO_MARKET", "BINANCE", "RT_XP"};
    messages::UserRolesMaps roles;
    for (const char* n : names)
        roles.add_defaultrouting(std::string(n) + "-1-CLP-OP-DAY-LIMIT-T2-NQ-PRIVATE_ORDER");
    DefaultRouting map;
    map.fill(roles.defaultrouting());
    EXPECT_EQ(map.bucketCount(), 32);
    // With 32 buckets the keys spread differently: XSGO_OFS (26) now follows XBOG (11).
    EXPECT_EQ(map.keys(), (QStringList{"IB_SMART", "BINANCE", "ALPACA", "BBG", "MEXC", "XSGO", "XBOG", "XLIM",
                                       "BASKETS", "XSGO_OFS", "XBCL", "CRYPTO_MARKET", "RT_XP"}));

    // Emptied and filled again, the map keeps its 32 buckets: with 16, XSGO_OFS (10) would
    // come before XBOG (11).
    map.fill(
        entries({"XSGO_OFS-1-CLP-OP-DAY-LIMIT-T2-NQ-PRIVATE_ORDER", "XBOG-1-COP-OP-DAY-LIMIT-T2-NQ-PRIVATE_ORDER"}));
    // Two keys would fit in 16 buckets. The count stays at 32 because fill removes the entries and
    // keeps the table, so the key order depends on what the map held before.
    EXPECT_EQ(map.bucketCount(), 32);
    EXPECT_EQ(map.keys(), (QStringList{"XBOG", "XSGO_OFS"}));
}

// Account and operator are taken as free text; the other positions must match a value's name
// exactly, upper case included, so "private_order" is refused.
TEST(DefaultRouting, EachPositionOnItsOwn) {
    const RoutingDefaults good = DefaultRouting::read(DefaultRouting::split(QString::fromUtf8(kIb)));
    EXPECT_EQ(good.acAccount, QStringLiteral("U555"));
    EXPECT_EQ(good.currency, messages::USD);
    EXPECT_EQ(good.cOperador, QStringLiteral("OP2"));
    EXPECT_EQ(good.tifOrder, messages::GOOD_TIL_CANCEL);
    EXPECT_EQ(good.typeOrder, messages::MARKET);
    EXPECT_EQ(good.settltypeOrder, messages::T3);
    EXPECT_EQ(good.brokerOrder, messages::IBKR);
    EXPECT_EQ(good.handInstOrder, messages::EXECUTION_ORDER);
    EXPECT_TRUE(good.warnings.empty());

    // Bad names leave their selector alone; the other positions still apply. STOP_LOSS is a
    // value even though the order-type list does not offer it.
    const RoutingDefaults bad =
        DefaultRouting::read(DefaultRouting::split(QStringLiteral("XSGO-1-PESO-OP-DIA-STOP_LOSS-T9-XX-private_order")));
    // A refused position stays unset, not at some default, so the caller can tell it from a value
    // that was given.
    EXPECT_FALSE(bad.currency);
    EXPECT_FALSE(bad.tifOrder);
    EXPECT_EQ(bad.typeOrder, messages::STOP_LOSS);
    EXPECT_FALSE(bad.settltypeOrder);
    EXPECT_FALSE(bad.brokerOrder);
    EXPECT_FALSE(bad.handInstOrder);
    EXPECT_EQ(bad.acAccount, QStringLiteral("1"));
    // One warning per refused position, in the order of the positions; STOP_LOSS gives none.
    EXPECT_EQ(bad.warnings, (std::vector<std::string>{
                                "Currency inválida en default: PESO",
                                "TIF inválido en default: DIA",
                                "SettlType inválido en default: T9",
                                "Broker inválido en default: XX",
                                "HandlInst inválido en default: private_order",
                            }));

    // A key that is not in the map gives no values and one warning that names it, so the caller
    // gets a usable result and need not look first.
    const DefaultRouting empty;
    const RoutingDefaults missing = empty.applyDefaultRoutingForKey(QStringLiteral("XSGO"));
    EXPECT_FALSE(missing.secExchOrder);
    EXPECT_EQ(missing.warnings, std::vector<std::string>{"Error aplicando DefaultRouting para XSGO"});
}

}  // namespace
