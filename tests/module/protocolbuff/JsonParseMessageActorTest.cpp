/*
 * Checks how a JSON envelope, a topic beside a payload, becomes a protobuf message, first through
 * the static parse() and then through a running CAF actor. The tests build texts with envelope(),
 * pass them in and look at the returned message or at the error lines caught for the actor's
 * logger. A refused text has two signs, a null result and one error line, so the table of bad
 * texts checks both. The last test sends the same kind of texts through mailboxes and takes the
 * actor system down before it counts log lines.
 */
#include "module/protocolbuff/tcp/JsonParseMessageActor.h"

#include "CodecTestSupport.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "marketdata.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/all.hpp>

#include <google/protobuf/util/json_util.h>

#include <gtest/gtest.h>

using codectest::LogCapture;
using codectest::Received;

namespace {

// The payload goes in unquoted, so the caller decides whether it is an object, a string literal or
// something broken. The topic is put between quotes without escaping, so a backslash sequence in
// it is read by the JSON parser: the C++ text "tra\\r\\nde" arrives as a topic with a real line
// break.
std::string envelope(const std::string& topic, const std::string& payload) {
    return R"({"topic":")" + topic + R"(","payload":)" + payload + "}";
}

class JsonParseMessageActorTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a count here never includes lines
    // from another test.
    LogCapture log{{JsonParseMessageActor::kLoggerName}};
};

}  // namespace

TEST_F(JsonParseMessageActorTest, EveryTopicGivesItsMessageType) {
    // The second column is the short name from the descriptor, without the package. Two types are
    // reached by two topics each: Trade by trade and tradegeneral, Order by order and
    // neworderrequest.
    const std::pair<const char*, const char*> rows[] = {
        {"trade", "Trade"},
        {"tradegeneral", "Trade"},
        {"order", "Order"},
        {"news", "News"},
        {"subscribe", "Subscribe"},
        {"unsubscribe", "Unsubscribe"},
        {"neworderrequest", "Order"},
        {"orderreplacerequest", "OrderReplaceRequest"},
        {"ordercancelrequest", "OrderCancelRequest"},
        {"ping", "Ping"},
        {"snapshotnews", "SnapshotNews"},
        {"securitylist", "SecurityList"},
        {"snapshotpositions", "SnapshotPositions"},
        {"portfolioresponse", "PortfolioResponse"},
        {"statistic", "Statistic"},
        {"snapshot", "Snapshot"},
        {"notification", "Notification"},
        {"incrementalbook", "IncrementalBook"},
        {"rejected", "Rejected"},
        {"preselectrequest", "PreselectRequest"},
        {"preselectresponse", "PreselectResponse"},
        {"dollarriskofpairs", "DollarRiskOfPairs"},
        {"pairsstrategy", "PairsStrategy"},
        {"operationscontrol", "OperationsControl"},
        {"disconnect", "Disconnect"},
        {"connect", "Connect"},
        {"preconnect", "PreConnect"},
        {"patrimonio", "Patrimonio"},
    };
    for (const auto& [topic, type] : rows) {
        SCOPED_TRACE(topic);
        auto m = JsonParseMessageActor::parse(envelope(topic, "{}"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetDescriptor()->name(), type);
        EXPECT_EQ(m->ByteSizeLong(), 0u);  // an empty payload gives the defaults
    }
    // Counted after the loop, so a topic that gives the right type but also logs an error still
    // fails.
    EXPECT_EQ(log.count(spdlog::level::err), 0u);
}

TEST_F(JsonParseMessageActorTest, PayloadAsObjectOrAsStringGivesTheSameMessage) {
    // The two payloads name the same enumeration value in different ways, 3 here and "T2" below,
    // so both spellings must be accepted.
    auto asObject = JsonParseMessageActor::parse(
        envelope("trade", R"({"symbol":"SQM-B","price":42010.5,"securityExchange":"BCS","settlType":3})"));
    // Here the payload is a JSON string whose content is again JSON. The inner quotes are escaped
    // once, and the text has to be decoded twice to reach the fields.
    auto asString = JsonParseMessageActor::parse(envelope(
        "trade", R"("{\"symbol\":\"SQM-B\",\"price\":42010.5,\"securityExchange\":\"BCS\",\"settlType\":\"T2\"}")"));
    ASSERT_NE(asObject, nullptr);
    ASSERT_NE(asString, nullptr);
    EXPECT_TRUE(MessageUtils::equals(*asObject, *asString));
    // The cast is unchecked. It holds because the trade topic gives a Trade, which the table test
    // above verifies.
    const auto& t = static_cast<const messages::Trade&>(*asObject);
    EXPECT_EQ(t.symbol(), "SQM-B");
    EXPECT_EQ(t.price(), 42010.5);
    EXPECT_EQ(t.settltype(), messages::T2);
}

TEST_F(JsonParseMessageActorTest, LineFeedsAreRemovedEverywhere) {
    // The first break in the id is a raw line feed and the second is a backslash with an n. JSON
    // does not allow a raw line feed inside a string, so the removal has to happen before the
    // parser sees the text.
    auto m = JsonParseMessageActor::parse("{\n\"topic\":\n\"ping\",\n\"payload\":{\"id\":\"a\nb\\nc\"}\n}\n");
    ASSERT_NE(m, nullptr);
    // The raw line feed goes; the escaped one is part of the value.
    EXPECT_EQ(static_cast<const messages::Ping&>(*m).id(), "ab\nc");
    // Carriage returns between tokens are ordinary JSON blanks and stay.
    EXPECT_NE(JsonParseMessageActor::parse("{\r\"topic\":\"ping\",\r\"payload\":{}}"), nullptr);
}

TEST_F(JsonParseMessageActorTest, TradeGeneralPayloadBecomesATradeAndOrdersAreNotWrapped) {
    messages::TradeGeneral general;
    general.set_symbol("CHILE");
    general.set_price(101.25);
    general.set_buyer("035");
    std::string json;
    ASSERT_TRUE(google::protobuf::util::MessageToJsonString(general, &json).ok());
    auto m = JsonParseMessageActor::parse(envelope("tradegeneral", json));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetDescriptor(), messages::Trade::descriptor());
    // The wire format carries field numbers and not type names. Equal bytes therefore show that
    // the three fields set above have the same numbers and wire types in both messages.
    EXPECT_EQ(m->SerializeAsString(), general.SerializeAsString());

    auto order = JsonParseMessageActor::parse(envelope("neworderrequest", R"({"account":"123","side":"BUY"})"));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetDescriptor(), messages::Order::descriptor());
    // The order's fields stand directly in the payload. Nested under an "order" member they are
    // refused, because Order has no field of that name.
    EXPECT_EQ(JsonParseMessageActor::parse(envelope("neworderrequest", R"({"order":{"account":"123"}})")), nullptr);
    EXPECT_EQ(log.count(spdlog::level::err, "order: Cannot find field"), 1u);
}

TEST_F(JsonParseMessageActorTest, UnknownTopicsAndBadTextsAreLoggedAndGiveNothing) {
    struct Case {
        const char* what;
        std::string text;
        // Text looked for in the error line. The unknown topics show that the match is exact:
        // another case or a trailing blank is enough to miss it.
        std::string logged;
    } cases[] = {
        {"topic in another case", envelope("Trade", "{}"), "Tópico desconocido: Trade"},
        {"topic with a trailing blank", envelope("trade ", "{}"), "Tópico desconocido: trade "},
        {"topic with a line break", envelope("tra\\r\\nde", "{}"), "Tópico desconocido: tra\\x0D\\x0Ade"},
        {"unknown topic without payload", R"({"topic":"nada"})", "payload"},
        {"not JSON", "topic=trade", "JSON no valido"},
        {"not an object", R"(["trade",{}])", "no es un objeto JSON"},
        {"topic missing", R"({"payload":{}})", "topic"},
        {"topic not a string", R"({"topic":5,"payload":{}})", "topic"},
        {"payload not an object", envelope("ping", "[1]"), "messages.Ping"},
        {"member the type lacks", envelope("ping", R"({"nombre":"x"})"), "nombre: Cannot find field"},
        {"value of the wrong kind", envelope("trade", R"({"price":"mucho"})"), "messages.Trade"},
        {"unknown enumeration name", envelope("subscribe", R"({"depth":"BOGUS"})"), "(depth)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_EQ(JsonParseMessageActor::parse(c.text), nullptr);
        // Both counts are needed: this one shows that a single error was logged, the next that it
        // was the expected one.
        EXPECT_EQ(log.count(spdlog::level::err), 1u);
        EXPECT_EQ(log.count(spdlog::level::err, c.logged), 1u) << (log.lines().empty() ? "" : log.lines()[0].text);
    }
    // A payload failure is not an unknown topic.
    log.clear();
    // This topic is unknown and the payload is missing as well. The missing payload is what gets
    // reported.
    JsonParseMessageActor::parse(R"({"topic":"nada"})");
    EXPECT_FALSE(log.anyContains("Tópico desconocido"));
}

TEST_F(JsonParseMessageActorTest, FailuresDoNotQuoteTheInput) {
    // The same digits appear as a number, inside a nested object, in an envelope whose braces are
    // not closed and in a string payload that breaks off after a comma. This covers conversion
    // errors as well as syntax errors, at both levels of JSON.
    const std::string texts[] = {
        envelope("connect", R"({"username":"ana","password":86421357})"),
        envelope("connect", R"({"password":{"x":"86421357"}})"),
        R"({"topic":"connect","payload":{"password":"86421357")",
        R"({"topic":"connect","payload":"{\"password\":\"86421357\","})",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        log.clear();
        EXPECT_EQ(JsonParseMessageActor::parse(text), nullptr);
        EXPECT_EQ(log.count(spdlog::level::err), 1u);
        EXPECT_FALSE(log.anyContains("86421357"));
    }
}

TEST_F(JsonParseMessageActorTest, ActorTellsEachParsedMessageAndSurvivesBadTexts) {
    caf::actor_system_config config;
    // Held by pointer so that the test can destroy the system before its last check.
    auto system = std::make_unique<caf::actor_system>(config);
    auto received = std::make_shared<Received>();
    auto target = system->spawn(codectest::collector, received);
    auto parser = system->spawn<JsonParseMessageActor>(target);

    // Messages from one sender to one receiver keep their order in CAF, so the bad text and the
    // number are handled between the two pings.
    caf::anon_send(parser, envelope("ping", R"({"id":"1"})"));
    caf::anon_send(parser, std::string("{roto"));
    caf::anon_send(parser, 42);  // not a text: not handled
    caf::anon_send(parser, envelope("ping", R"({"id":"2"})"));

    ASSERT_TRUE(received->waitFor(2));
    auto got = received->bare();
    ASSERT_EQ(got.size(), 2u);
    // The parser passes messages on without naming itself as the sender.
    EXPECT_EQ(received->withSender(), 0u);
    // One actor handles its texts in order.
    EXPECT_EQ(static_cast<const messages::Ping&>(*got[0]).id(), "1");
    EXPECT_EQ(static_cast<const messages::Ping&>(*got[1]).id(), "2");

    // The system's destructor waits by default for running actors, so both are told to end first.
    caf::anon_send_exit(parser, caf::exit_reason::user_shutdown);
    caf::anon_send_exit(target, caf::exit_reason::user_shutdown);
    // The handles refer to actors that belong to the system, so they are given up while it still
    // exists.
    parser = caf::actor();
    target = caf::actor();
    system.reset();
    EXPECT_EQ(log.count(spdlog::level::err, "JSON no valido"), 1u);
}
