/*
 * Checks the helpers that read protobuf messages generically: enum names and lookups by text, deep
 * equality, and a printable form without secrets. The enum tests work from descriptors and rely on
 * UNRECOGNIZED standing for a number the schema does not declare. The equality tests build pairs
 * of messages that differ in one detail each, down to the sign of a zero or a field the schema
 * does not know. The redaction test feeds session messages through one function and searches the
 * output for the values that were set. No state is shared between the tests.
 */
#include "module/protocolbuff/utils/MessageUtils.h"

#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

TEST(MessageUtilsEnum, NamesAndUndeclaredNumbers) {
    messages::Subscribe s;
    // Byte 0x40 is the tag of field 8 with wire type varint (8 * 8 + 0), and 0x07 is its value.
    // Proto3 enums are open, so the parse succeeds and keeps the number 7.
    ASSERT_TRUE(s.ParseFromString(std::string("\x40\x07", 2)));  // securityExchange = 7, undeclared
    EXPECT_EQ(static_cast<int>(s.securityexchange()), 7);
    EXPECT_EQ(MessageUtils::enumName(s.securityexchange()), "UNRECOGNIZED");
    EXPECT_EQ(MessageUtils::enumName(messages::BVL), "BVL");
}

TEST(MessageUtilsEnum, EveryValueListEndsWithUnrecognized) {
    // Declaration order, not number order: OrderStatus leaves it at position 10.
    const auto status = MessageUtils::enumValues(messages::OrderStatus_descriptor());
    // 21 declared values plus the UNRECOGNIZED entry that enumValues puts last; the same rule
    // gives 11 + 1 for ExecutionType and 5 + 1 for Side below.
    ASSERT_EQ(status.size(), 22u);
    EXPECT_EQ(status[0], "NEW");
    EXPECT_EQ(status[10], "PENDING_NEW");
    EXPECT_EQ(status[20], "ALL_STATUS");
    EXPECT_EQ(status[21], "UNRECOGNIZED");
    const auto exec = MessageUtils::enumValues(messages::ExecutionType_descriptor());
    ASSERT_EQ(exec.size(), 12u);
    // The schema's own spelling has no final W. The lookup test below relies on this too: the
    // longer spelling has to fail.
    EXPECT_EQ(exec[10], "EXEC_PENDING_NE");
    EXPECT_EQ(exec.back(), "UNRECOGNIZED");
    EXPECT_EQ(MessageUtils::enumValues(messages::Side_descriptor()).size(), 6u);
}

// Lookup is exact and case-sensitive. UNRECOGNIZED is accepted but gives an empty optional, since
// it has no number; other unknown text throws with the enum's full name and the text in the
// message.
TEST(MessageUtilsEnum, ValueOfByName) {
    struct Case {
        const google::protobuf::EnumDescriptor* type;
        const char* text;
        std::optional<int> number;  // none: UNRECOGNIZED
        const char* error;          // set: the text of the failure
    };
    const Case cases[] = {
        {messages::Side_descriptor(), "SELL_SHORT", messages::SELL_SHORT, nullptr},
        {messages::Side_descriptor(), "UNRECOGNIZED", std::nullopt, nullptr},
        {messages::OrderStatus_descriptor(), "PENDING_NEW", messages::PENDING_NEW, nullptr},
        {messages::OrderStatus_descriptor(), "new", std::nullopt, "No enum constant messages.OrderStatus.new"},
        {messages::ExecutionType_descriptor(), "EXEC_PENDING_NEW", std::nullopt,
         "No enum constant messages.ExecutionType.EXEC_PENDING_NEW"},
        {messages::Side_descriptor(), "Compra", std::nullopt, "No enum constant messages.Side.Compra"},
        {messages::Side_descriptor(), "unrecognized", std::nullopt, "No enum constant messages.Side.unrecognized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error) {
            try {
                MessageUtils::enumValueOf(c.type, c.text);
                // Reached only if the call above returned, so a missing exception is reported
                // instead of passing silently.
                ADD_FAILURE() << "no failure";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            EXPECT_EQ(MessageUtils::enumValueOf(c.type, c.text), c.number);
        }
    }
}

TEST(MessageUtilsEquals, FloatingPointAndUnknownFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        bool equal;
    };
    // Equality here is not the == operator: two NaNs count as equal whatever their sign, while 0.0
    // and -0.0 count as different although == calls them equal.
    const Case cases[] = {
        {nan, nan, true}, {nan, -nan, true}, {0.0, -0.0, false}, {1.5, 1.5, true}, {nan, 0.0, false},
    };
    for (const auto& c : cases) {
        messages::DataBook x, y;
        x.set_price(c.a);
        y.set_price(c.b);
        EXPECT_EQ(MessageUtils::equals(x, y), c.equal) << c.a << " vs " << c.b;
    }
    messages::Ping plain, withUnknown;
    plain.set_id("a");
    // Field 1 holds "a" (0a 01 61), then field 2 holds varint 5 (10 05), which lands in the
    // unknown fields. The literal is split before the a because a is a hex digit and would
    // otherwise be taken into the \x01 escape.
    ASSERT_TRUE(withUnknown.ParseFromString(std::string("\x0a\x01"
                                                        "a"
                                                        "\x10\x05",
                                                        5)));
    EXPECT_FALSE(MessageUtils::equals(plain, withUnknown));
    messages::Ping again;
    // Serializing writes the unknown field back out, so the reparsed copy carries it too and the
    // two compare equal.
    ASSERT_TRUE(again.ParseFromString(withUnknown.SerializeAsString()));
    EXPECT_TRUE(MessageUtils::equals(again, withUnknown));

    // Nested: a present empty message differs from an absent one.
    messages::Asset withStat, without;
    // Calling the mutable accessor is enough to mark the submessage as present, even with none of
    // its fields set.
    withStat.mutable_statistic();
    EXPECT_FALSE(MessageUtils::equals(withStat, without));
}

TEST(MessageUtilsRedact, SecretsNeverReachTheText) {
    messages::Connect c;
    c.set_username("trader1");
    c.set_password("s3cr3t-pass");
    messages::User u;
    u.set_username("admin");
    u.set_password("hunter2");
    u.set_token("tok-123");
    messages::Disconnect d;
    d.set_tokenkeycloak("kc-999");
    for (const auto* m : std::initializer_list<const google::protobuf::Message*>{&c, &u, &d}) {
        std::string text = MessageUtils::redactedText(*m);
        // Each text is searched for all four secrets, not just its own, so the list needs no
        // pairing with the messages.
        for (const char* secret : {"s3cr3t-pass", "hunter2", "tok-123", "kc-999"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    std::string text = MessageUtils::redactedText(c);
    // Guards against passing by printing nothing: ordinary fields such as the user name must still
    // be readable.
    EXPECT_NE(text.find("trader1"), std::string::npos) << text;
    // rfind with start position 0 can only match at the beginning, so this is a starts-with check.
    EXPECT_EQ(text.rfind("Connect {", 0), 0u) << text;
}
