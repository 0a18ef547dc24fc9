/*
 * Checks the topic text that identifies an instrument's market data: symbol, source, settlement
 * and security type, joined in that order without a separator. One helper fills these fields on
 * different message kinds, so the tests can require the same topic from each. Snapshot differs in
 * where its security type comes from.
 */
#include "module/protocolbuff/generator/TopicGenerator.h"

#include <gtest/gtest.h>

namespace {

// Enum values come in as plain ints so that tests can also pass numbers the enums don't declare,
// such as 99.
template <typename M>
M instrument(const std::string& symbol, int source, int settl, int type) {
    M m;
    m.set_symbol(symbol);
    m.set_securityexchange(static_cast<messages::SecurityExchangeMarketData>(source));
    m.set_settltype(static_cast<messages::SettlType>(settl));
    m.set_securitytype(static_cast<messages::SecurityType>(type));
    return m;
}

TEST(TopicGeneratorTest, SameFourFieldsSameTopicForEveryKind) {
    const auto args =
        std::make_tuple(std::string("USD/CLP"), int(messages::DATATEC_XBCL), int(messages::T2), int(messages::CS));
    // The argument is an empty message used just for its type; the fields come from the shared
    // tuple.
    auto make = [&](auto tag) {
        using M = decltype(tag);
        return TopicGenerator::getTopicMKD(std::apply(instrument<M>, args));
    };
    EXPECT_EQ(make(messages::Subscribe{}), "USD/CLPDATATEC_XBCLT2CS");
    EXPECT_EQ(make(messages::Statistic{}), "USD/CLPDATATEC_XBCLT2CS");
    EXPECT_EQ(make(messages::Trade{}), "USD/CLPDATATEC_XBCLT2CS");
    EXPECT_EQ(make(messages::IncrementalBook{}), "USD/CLPDATATEC_XBCLT2CS");
}

TEST(TopicGeneratorTest, NamesUndeclaredAndUnsetValues) {
    EXPECT_EQ(TopicGenerator::getTopicMKD(instrument<messages::Statistic>("X", 7, messages::T2, messages::CS)),
              "XUNRECOGNIZEDT2CS");
    EXPECT_EQ(TopicGenerator::getTopicMKD(instrument<messages::Trade>("", messages::BCS, messages::T2, messages::CS)),
              "BCST2CS");
    // Unset enum fields read as their defaults and still print names, while the empty symbol adds
    // nothing.
    EXPECT_EQ(TopicGenerator::getTopicMKD(messages::Subscribe{}), "BCSREGULARCS");
    EXPECT_EQ(TopicGenerator::getTopicMKD(instrument<messages::Subscribe>("falabella", messages::BCS, 99, 42)),
              "falabellaBCSUNRECOGNIZEDUNRECOGNIZED");
    EXPECT_EQ(TopicGenerator::getTopicMKD(
                  instrument<messages::IncrementalBook>("AAPL", messages::FH_IBKR, messages::T5, messages::PAXOS)),
              "AAPLFH_IBKRT5PAXOS");
}

// The snapshot's own security type is ignored: CFI set there still yields CS, because the absent
// statistic reads as its default. Swapping the two values then shows that the statistic's one
// decides.
TEST(TopicGeneratorTest, SnapshotTakesSecurityTypeFromStatistic) {
    auto snapshot = instrument<messages::Snapshot>("CHILE", messages::BCS, messages::T2, messages::CFI);
    EXPECT_EQ(TopicGenerator::getTopicMKD(snapshot), "CHILEBCST2CS");  // no statistic: CS
    snapshot.mutable_statistic()->set_securitytype(messages::CFI);
    snapshot.set_securitytype(messages::CS);
    EXPECT_EQ(TopicGenerator::getTopicMKD(snapshot), "CHILEBCST2CFI");
}

// The id holds the text made at the time of the call. Changing the symbol afterwards leaves it
// stale until the topic is generated and set again.
TEST(TopicGeneratorTest, SubscribeTopicReflectsFieldsAtCallTime) {
    messages::Subscribe subscribe = instrument<messages::Subscribe>("SQM-B", messages::BCS, messages::T2, messages::CS);
    subscribe.set_id(TopicGenerator::getTopicMKD(subscribe));
    subscribe.set_symbol("OTHER");
    EXPECT_EQ(subscribe.id(), "SQM-BBCST2CS");
    EXPECT_EQ(TopicGenerator::getTopicMKD(subscribe), "OTHERBCST2CS");
}

}  // namespace
