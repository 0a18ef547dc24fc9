/*
 * Holds the topic registry to its wire numbering: a name's index in the table below is its id,
 * sent as a signed byte. The tests check lookup by id and by name in both the throwing and the
 * optional form, and that the list handed out can be changed without harm to the registry.
 * Inserting or reordering a name shifts the ids after it and breaks agreement with the peer.
 */
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The wire contract: the topic names in id order, as the trading server numbers them.
const char* const kTable[] = {
    "Trade",
    "TradeGeneral",
    "SnapshotTradeGeneral",
    "Order",
    "News",
    "Subscribe",
    "Unsubscribe",
    "OrderReplaceRequest",
    "OrderCancelRequest",
    "Ping",
    "SnapshotNews",
    "SecurityList",
    "SnapshotPositions",
    "PortfolioResponse",
    "Statistic",
    "Snapshot",
    "Notification",
    "Rejected",
    "PreselectRequest",
    "PreselectResponse",
    "Disconnect",
    "Connect",
    "PreConnect",
    "SnapshotPositionHistory",
    "Patrimonio",
    "Balance",
    "OrderCancelReject",
    "Pong",
    "UserList",
    "User",
    "NewOrderRequest",
    "PortfolioRequest",
    "IncrementalBook",
    "Multibook",
    "Simultaneas",
    "SnapshotSimultaneas",
    "SnapshotBasket",
    "Basket",
    "PositionHistory",
    "SnapshotPrestamos",
    "BolsaStats",
};

// Returns the exception's text so that tests can compare the exact message. The cast turns a raw
// byte into the signed id, so 0xFF arrives as -1. When nothing is thrown, the last return makes
// the comparison fail.
std::string fromIdError(int byte) {
    try {
        TopicIdentifierHV::fromId(static_cast<std::int8_t>(byte));
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(TopicIdentifierHV, TableHasEveryTopicAtItsWireId) {
    auto all = TopicIdentifierHV::values();
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i and
    // could read past the end of the shorter one.
    ASSERT_EQ(all.size(), std::size(kTable));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(kTable[i]);
        EXPECT_EQ(all[i].name(), kTable[i]);
        EXPECT_EQ(all[i].id(), static_cast<std::int8_t>(i));
        EXPECT_EQ(all[i].position(), static_cast<int>(i));
        EXPECT_EQ(TopicIdentifierHV::fromId(static_cast<std::int8_t>(i)).name(), kTable[i]);
        EXPECT_EQ(TopicIdentifierHV::valueOf(kTable[i]).id(), static_cast<std::int8_t>(i));
    }
    // Two ids fixed by number, independent of the loop: one inside the table and the last one.
    EXPECT_EQ(TopicIdentifierHV::fromId(5), TopicIdentifierHV::Subscribe);
    EXPECT_EQ(TopicIdentifierHV::fromId(40), TopicIdentifierHV::BolsaStats);
}

TEST(TopicIdentifierHV, IdsOutsideTheTableFailWithTheSignedId) {
    // 41 is the first id past the table. Bytes from 0x80 up become negative, so the lookup needs a
    // lower bound check as well as an upper one.
    EXPECT_EQ(fromIdError(41), "Unknown topic id: 41");
    EXPECT_EQ(fromIdError(0x7F), "Unknown topic id: 127");
    EXPECT_EQ(fromIdError(0xFF), "Unknown topic id: -1");
    EXPECT_EQ(fromIdError(0x80), "Unknown topic id: -128");
    EXPECT_FALSE(TopicIdentifierHV::findById(-1).has_value());
}

TEST(TopicIdentifierHV, NamesMatchExactly) {
    EXPECT_EQ(TopicIdentifierHV::valueOf("Subscribe").id(), 5);
    // Names differing in case or by a trailing space must not match, nor may the empty string.
    for (const char* name : {"subscribe", "Subscribe ", "", "NotificationRequest", "OrdersCancelRequestList"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(TopicIdentifierHV::valueOf(name), std::invalid_argument);
        EXPECT_FALSE(TopicIdentifierHV::findByName(name).has_value());
    }
}

// Overwrites and shortens the first list, then asks again: the second must still have all 41
// entries, with Trade in front.
TEST(TopicIdentifierHV, ValuesIsACopy) {
    auto first = TopicIdentifierHV::values();
    first[0] = TopicIdentifierHV::BolsaStats;
    first.pop_back();
    auto second = TopicIdentifierHV::values();
    ASSERT_EQ(second.size(), 41u);
    EXPECT_EQ(second[0], TopicIdentifierHV::Trade);
}
