/*
 * Checks the envelope that pairs a message with an optional context: equality, hash and text form.
 * Equality looks at the message's type and content and at the context, and equal envelopes must
 * hash alike. The text is meant for reading and must leave passwords out.
 */
#include "module/protocolbuff/tcp/TransportingObjects.h"

#include "notification.pb.h"
#include "sessions.pb.h"

#include <gtest/gtest.h>

namespace {

// Builds a new object on each call, so two envelopes with the same comments can be equal by
// content but not by pointer.
MessagePtr notification(const std::string& comments) {
    auto n = std::make_shared<messages::Notification>();
    n->set_title("Error Services");
    n->set_comments(comments);
    n->set_level(messages::FATAL);
    n->set_typestate(messages::DISCONNECTION);
    return n;
}

}  // namespace

TEST(TransportingObjects, EmptyEnvelope) {
    TransportingObjects empty;
    // With no context the hash is 6018 plus the message's hash, as the next test spells out, so an
    // absent message counts as 43.
    EXPECT_EQ(empty.hashCode(), 6061);
    EXPECT_EQ(empty.toString(), "TransportingObjects(ctx=null, message=null)");
    EXPECT_EQ(empty, TransportingObjects());
}

TEST(TransportingObjects, EqualityAndHashFollowTheCarriedMessage) {
    TransportingObjects a(notification("going away"));
    TransportingObjects b(notification("going away"));
    TransportingObjects c(notification("otra razon"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // The sum is done unsigned so that it wraps; overflow of a signed addition would be undefined.
    EXPECT_EQ(a.hashCode(),
              static_cast<std::int32_t>(6018u + static_cast<std::uint32_t>(TransportingObjects::hashOf(*a.message()))));
    EXPECT_FALSE(a == c);
    EXPECT_NE(a.hashCode(), c.hashCode());
    EXPECT_FALSE(a == TransportingObjects());

    // Another type with the same bytes is another message.
    auto connect = std::make_shared<messages::Connect>();
    // Both messages are empty and serialize to no bytes, so the type alone tells them apart.
    auto disconnect = std::make_shared<messages::Disconnect>();
    EXPECT_FALSE(TransportingObjects(connect) == TransportingObjects(disconnect));

    // Adding a context breaks equality even with the very same message; sharing that context
    // restores it for an equal copy.
    auto ctx = std::make_shared<int>(1);
    TransportingObjects withCtx(ctx, a.message());
    EXPECT_FALSE(withCtx == a);
    EXPECT_EQ(withCtx, TransportingObjects(ctx, notification("going away")));
}

TEST(TransportingObjects, TextShowsTheMessageWithoutSecrets) {
    TransportingObjects a(notification("going away"));
    const std::string text = a.toString();
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("TransportingObjects(ctx=null, message=Notification {", 0), 0u) << text;
    EXPECT_NE(text.find("going away"), std::string::npos);
    EXPECT_EQ(text.back(), ')');

    auto connect = std::make_shared<messages::Connect>();
    connect->set_username("ana");
    connect->set_password("s3cr3t-pw");
    EXPECT_EQ(TransportingObjects(connect).toString().find("s3cr3t-pw"), std::string::npos);
}
