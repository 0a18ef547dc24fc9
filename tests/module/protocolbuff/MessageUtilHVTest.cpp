/*
 * Checks the binary frames, which are one byte of topic id followed by the serialized protobuf
 * payload. Framing picks the id from the message's type and decoding picks the type from the id,
 * since the payload does not name its own type. Decoding has two forms, one of which builds the
 * message on an arena given by the caller, and both must give the same result. A failure gives an
 * empty or null result and an error line, which the tests read from the captured log.
 */
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"

#include "CodecTestSupport.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <gtest/gtest.h>

#include <string>

using codectest::LogCapture;

namespace {

class MessageUtilHVTest : public ::testing::Test {
protected:
    LogCapture log{{MessageUtilHV::kLoggerName}};

    // Takes ints because values above 127, such as 0xFF, would be a narrowing error in a braced
    // list of signed chars. Zero bytes are kept, which a plain string literal would not manage.
    static std::string bytes(std::initializer_list<int> values) {
        std::string out;
        for (int v : values)
            out.push_back(static_cast<char>(v));
        return out;
    }
};

}  // namespace

TEST_F(MessageUtilHVTest, EveryDecodableTopicRoundTripsWithAllFieldsAndUnknownFields) {
    // newMessage() looks types up by their full name, so the schemas are registered first.
    MessageUtils::registerAllSchemas();
    // Lives outside the loop, so the decoded messages of all topics pile up in it and are freed
    // together at the end.
    google::protobuf::Arena arena;
    for (const auto topic : TopicIdentifierHV::values()) {
        // PreConnect can be framed but is refused when received, so it has no round trip.
        if (topic == TopicIdentifierHV::PreConnect)
            continue;
        SCOPED_TRACE(std::string(topic.name()));
        auto original = MessageUtils::newMessage("messages." + std::string(topic.name()));
        ASSERT_NE(original, nullptr);
        codectest::fillSample(*original);

        auto frame = MessageUtilHV::serializeMessageByteBuffer(*original);
        ASSERT_TRUE(frame.has_value());
        ASSERT_EQ(frame->size(), original->ByteSizeLong() + 1);
        // The id is compared as a signed byte, which is how the decoder reads it too.
        EXPECT_EQ(static_cast<std::int8_t>((*frame)[0]), topic.id());
        EXPECT_EQ(frame->substr(1), original->SerializeAsString());

        auto decoded = MessageUtilHV::onDeserializeMessage(*frame);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->GetDescriptor(), original->GetDescriptor());
        EXPECT_TRUE(MessageUtils::equals(*decoded, *original)) << MessageUtils::redactedText(*decoded);
        // The sample carries fields the schema does not know, and decoding must not drop them.
        EXPECT_FALSE(decoded->GetReflection()->GetUnknownFields(*decoded).empty());

        // The same on an arena that every topic's message shares.
        const auto* onArena = MessageUtilHV::onDeserializeMessage(*frame, arena);
        // A plain pointer: the message belongs to the arena and must not be deleted.
        ASSERT_NE(onArena, nullptr);
        EXPECT_EQ(onArena->GetArena(), &arena);
        EXPECT_TRUE(MessageUtils::equals(*onArena, *original)) << MessageUtils::redactedText(*onArena);
        EXPECT_FALSE(onArena->GetReflection()->GetUnknownFields(*onArena).empty());
    }
    EXPECT_EQ(log.count(spdlog::level::err), 0u);
}

TEST_F(MessageUtilHVTest, DefaultMessageIsTheIdByteAlone) {
    auto frame = MessageUtilHV::serializeMessageByteBuffer(messages::Ping());
    ASSERT_TRUE(frame.has_value());
    // Fields at their default value are not written, so the payload is empty. Decoding must accept
    // a frame of one byte in return.
    EXPECT_EQ(*frame, bytes({0x09}));

    auto decoded = MessageUtilHV::onDeserializeMessage(bytes({0x09}));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->GetDescriptor(), messages::Ping::descriptor());
    EXPECT_EQ(decoded->ByteSizeLong(), 0u);
}

TEST_F(MessageUtilHVTest, KnownFrameBytes) {
    messages::Subscribe subscribe;
    subscribe.set_symbol("ABC");
    subscribe.set_id("ABCBVLT2CS");
    subscribe.set_settltype(messages::T2);
    subscribe.set_trade(true);
    subscribe.set_statistic(true);
    subscribe.set_book(true);
    subscribe.set_securityexchange(messages::BVL);
    // A round trip would still pass if a field number or a topic id changed on both sides, but
    // these fixed bytes would not. The order of the setters does not matter, since the generated
    // code writes fields by number.
    EXPECT_EQ(*MessageUtilHV::serializeMessageByteBuffer(subscribe),
              bytes({0x05, 0x0a, 0x03, 0x41, 0x42, 0x43, 0x12, 0x0a, 0x41, 0x42, 0x43, 0x42, 0x56, 0x4c,
                     0x54, 0x32, 0x43, 0x53, 0x18, 0x03, 0x28, 0x01, 0x30, 0x01, 0x40, 0x02, 0x48, 0x01}));
    EXPECT_EQ((*MessageUtilHV::serializeMessageByteBuffer(messages::OrderCancelRequest()))[0], 0x08);
    EXPECT_EQ((*MessageUtilHV::serializeMessageByteBuffer(messages::NewOrderRequest()))[0], 0x1E);
    // PreConnect can be framed even though a received one is not decoded.
    EXPECT_EQ(*MessageUtilHV::serializeMessageByteBuffer(messages::PreConnect()), bytes({0x16}));
}

TEST_F(MessageUtilHVTest, DecodesOnlyTheGivenBytes) {
    messages::Ping ping;
    ping.set_id("abc");
    const std::string frame = *MessageUtilHV::serializeMessageByteBuffer(ping);
    // Bytes on either side of the frame must not be read (they would add a field 1 or fail).
    const std::string buffer = std::string(10, '\x0a') + frame + std::string(5, '\x0a');
    // The frame has 6 bytes: the id, then a tag, a length and three letters. The view covers bytes
    // 10 to 15 of the buffer and has no closing zero, so its size is the only limit.
    auto decoded = MessageUtilHV::onDeserializeMessage(std::string_view(buffer).substr(10, frame.size()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(MessageUtils::equals(*decoded, ping));
}

TEST_F(MessageUtilHVTest, BadFramesAreLoggedAndGiveNothing) {
    messages::Trade trade;
    trade.set_symbol("SQM-B");
    const std::string tradeFrame = *MessageUtilHV::serializeMessageByteBuffer(trade);
    struct Case {
        const char* what;
        // The first byte is read as signed: 0x29 is 41 and 0x7F is 127, but 0xFF is -1 and 0x80 is
        // -128. An id can therefore miss the table at either end. PreConnect is refused by its id,
        // so a valid payload and garbage give the same error. The cut frame loses the last two
        // letters of the symbol, whose length then points past the end.
        std::string frame;
        std::string logged;
    } cases[] = {
        {"empty frame", "", "empty frame"},
        {"id past the table", bytes({0x29, 0x0a, 0x00}), "Unknown topic id: 41"},
        {"id 127", bytes({0x7F}), "Unknown topic id: 127"},
        {"negative id -1", bytes({0xFF, 0x0a, 0x00}), "Unknown topic id: -1"},
        {"negative id -128", bytes({0x80}), "Unknown topic id: -128"},
        {"PreConnect with a valid payload", bytes({0x16, 0x2a, 0x03, 0x61, 0x62, 0x63}), "Unknown topic: PreConnect"},
        {"PreConnect with garbage", bytes({0x16, 0xFF, 0xFF}), "Unknown topic: PreConnect"},
        {"payload cut inside a field", tradeFrame.substr(0, tradeFrame.size() - 2),
         "Can't parse message of type \"messages.Trade\""},
        {"stray end-group tag", bytes({0x09, 0x0c}), "Can't parse message of type \"messages.Ping\""},
        {"invalid UTF-8 in a text field", bytes({0x09, 0x0a, 0x02, 0xc3, 0x28}), "messages.Ping"},
        {"wire type 7", bytes({0x00, 0x0f}), "messages.Trade"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_EQ(MessageUtilHV::onDeserializeMessage(c.frame), nullptr);
        EXPECT_EQ(log.count(spdlog::level::err, c.logged), 1u);
        google::protobuf::Arena arena;
        EXPECT_EQ(MessageUtilHV::onDeserializeMessage(c.frame, arena), nullptr);
        // The log is not cleared between the two calls, so 2 means that each form of decoding
        // logged the error once.
        EXPECT_EQ(log.count(spdlog::level::err, c.logged), 2u);
    }
}

TEST_F(MessageUtilHVTest, TypesWithoutTopicAreNotFramed) {
    messages::NotificationRequest request;
    request.set_id("7");
    // The type is known to protobuf but has no topic id, so there is no first byte to write. The
    // result is empty and not a frame without an id.
    EXPECT_FALSE(MessageUtilHV::serializeMessageByteBuffer(request).has_value());
    EXPECT_EQ(log.count(spdlog::level::err, "error al procesar el mensaje no esta mapeado NotificationRequest"), 1u);
    EXPECT_FALSE(MessageUtilHV::serializeMessageByteBuffer(messages::OrdersCancelRequestList()).has_value());
    EXPECT_EQ(log.count(spdlog::level::err, "no esta mapeado OrdersCancelRequestList"), 1u);
}

TEST_F(MessageUtilHVTest, PayloadIsReadAsTheTopicsTypeKeepingUnknownFields) {
    // A Trade payload behind the Ping id decodes as a Ping; fields Ping lacks survive re-framing.
    messages::Trade trade;
    trade.set_id("T1");
    trade.set_price(1.5);
    // Put together by hand, because serializeMessageByteBuffer would write the id of Trade.
    std::string frame = bytes({0x09}) + trade.SerializeAsString();
    auto decoded = MessageUtilHV::onDeserializeMessage(frame);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->GetDescriptor(), messages::Ping::descriptor());
    // Protobuf keeps fields it does not recognise with their numbers and raw values, and writes
    // them out again. That is how the price can pass through a Ping.
    EXPECT_FALSE(decoded->GetReflection()->GetUnknownFields(*decoded).empty());
    auto reframed = MessageUtilHV::serializeMessageByteBuffer(*decoded);
    ASSERT_TRUE(reframed.has_value());
    messages::Trade back;
    // The first byte is still the id of Ping, so it is dropped before the rest is read as a Trade
    // again.
    ASSERT_TRUE(back.ParseFromString(reframed->substr(1)));
    EXPECT_TRUE(MessageUtils::equals(back, trade));
}
