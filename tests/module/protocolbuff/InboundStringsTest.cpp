// What the server sends is bounded before it reaches a model: long texts are cut, a key too
// long to be true drops its list entry or its message, and each burst of them is logged once.
#include "module/protocolbuff/tcp/InboundStrings.h"

#include "module/protocolbuff/tcp/InboundLimits.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/ParseMessageActor.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"

#include "CodecTestSupport.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/all.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using codectest::LogCapture;
using codectest::Received;

namespace {

// Whether `s` is well-formed UTF-8.
bool validUtf8(const std::string& s) {
    // A character is judged by its lead byte, then i jumps over the whole of it, so the loop looks
    // at a lead byte on every turn; an empty string is valid.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three; 0xF0 >> 3 is 30, so four. A continuation byte such as 0x82 matches none
        // of them and gives 0.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A character whose last bytes were cut off ends here, which also keeps s[i + k] below
        // within the string.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// An ordinary order with its strings short, so that a test can make one of them too long and know
// which one the outcome comes from.
messages::Order report(const std::string& id) {
    messages::Order o;
    o.set_id(id);
    o.set_account("CTA201");
    o.set_symbol("SQM-B");
    o.set_orderqty(100);
    o.set_price(41000);
    o.set_text("Orden aceptada");
    return o;
}

// The bytes are copied into a string the frame owns, so one message can be framed several times
// under different numbers. The serialized buffer is dereferenced unchecked: m must be a message
// that serializes.
Frame frameOf(std::uint64_t seq, const google::protobuf::Message& m) {
    return Frame{seq, std::make_shared<const std::string>(*MessageUtilHV::serializeMessageByteBuffer(m))};
}

// The ellipsis is one character but three bytes in UTF-8. The size check comes first because
// size() - 3 would wrap around on a shorter string and make compare throw.
bool endsWithEllipsis(const std::string& s) { return s.size() >= 3 && s.compare(s.size() - 3, 3, "\u2026") == 0; }

}  // namespace

TEST(InboundStrings, EachFieldHasTheBoundOfWhatTheScreensDoWithIt) {
    struct Case {
        const google::protobuf::Descriptor* type;
        const char* field;
        InboundStrings::Kind kind;
    };
    using K = InboundStrings::Kind;
    // Same-named fields can differ by type: account is Short both in an order and in the repeated
    // field of a user, while News has a Line and a Body side by side.
    const std::vector<Case> cases{
        {messages::Order::descriptor(), "id", K::Short},
        {messages::Order::descriptor(), "account", K::Short},
        {messages::Order::descriptor(), "folio", K::Short},
        {messages::Order::descriptor(), "text", K::Line},
        {messages::OrderCancelReject::descriptor(), "text", K::Line},
        {messages::Rejected::descriptor(), "reason", K::Line},
        {messages::News::descriptor(), "lineoftext", K::Line},
        {messages::News::descriptor(), "texto", K::Body},
        {messages::Notification::descriptor(), "title", K::Line},
        {messages::Notification::descriptor(), "message", K::Body},
        {messages::User::descriptor(), "token", K::Secret},
        {messages::User::descriptor(), "password", K::Secret},
        {messages::Disconnect::descriptor(), "tokenKeycloak", K::Secret},
        {messages::User::descriptor(), "account", K::Short},
    };
    for (const auto& c : cases) {
        // The lookup goes by name at run time, so a field renamed in the .proto gives null here;
        // the ASSERT stops before kindOf dereferences it.
        const auto* field = c.type->FindFieldByName(c.field);
        ASSERT_NE(field, nullptr) << c.type->name() << "." << c.field;
        EXPECT_EQ(InboundStrings::kindOf(*field), c.kind) << c.type->name() << "." << c.field;
    }
    // Short and Secret values are never shortened, since part of a key or of a token is a
    // different value. Line and Body are for reading and stay useful when cut.
    EXPECT_FALSE(InboundStrings::cuts(K::Short));
    EXPECT_FALSE(InboundStrings::cuts(K::Secret));
    EXPECT_TRUE(InboundStrings::cuts(K::Line));
    EXPECT_TRUE(InboundStrings::cuts(K::Body));
}

// Two texts are cut: one of single bytes, where any position is a character's end, and one of
// mixed widths, where most positions fall inside a character.
TEST(InboundStrings, ACutTextIsValidUtf8WithinItsBoundAndEndsInAnEllipsis) {
    const std::string enes(3000, 'n');
    std::string wide;
    while (wide.size() < 3000)
        wide += "ñ€𝄞";  // two-, three- and four-byte characters
    for (const auto& text : {enes, wide}) {
        // Neighbouring bounds move the cut through the nine-byte pattern of wide. At 1024, 1021
        // bytes are left beside the ellipsis; 1021 is 113 * 9 + 4, inside the three-byte
        // character, so the longest valid cut keeps 1019 bytes and measures 1022.
        for (std::size_t bound : {std::size_t{1024}, std::size_t{1025}, std::size_t{1026}, std::size_t{1027}}) {
            SCOPED_TRACE(bound);
            const std::string cut = InboundStrings::cutText(text, bound);
            EXPECT_LE(cut.size(), bound);
            // Stepping back to a character's start costs at most three bytes, so this floor leaves
            // some slack while still catching a cut that throws away too much.
            EXPECT_GE(cut.size(), bound - 6);
            EXPECT_TRUE(validUtf8(cut));
            EXPECT_TRUE(endsWithEllipsis(cut));
            // Without its last three bytes, the ellipsis, the cut must be a plain prefix of the
            // text.
            EXPECT_EQ(text.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0) << "the text's beginning";
        }
    }
    EXPECT_EQ(InboundStrings::cutText("corto", 1024), "corto");
}

TEST(InboundStrings, MessagesWithinTheBoundsPassAsTheyAre) {
    // Every type of the link, each field filled with an ordinary value.
    for (std::int8_t id = 0; id < 64; ++id) {
        // Ids without a message type give null and are skipped, so a type added with an id below
        // 64 is tested without touching this loop.
        const auto* prototype = MessageUtilHV::prototypeFor(id);
        if (prototype == nullptr)
            continue;
        SCOPED_TRACE(prototype->GetDescriptor()->name());
        std::shared_ptr<google::protobuf::Message> m(prototype->New());
        codectest::fillSample(*m);
        const MessagePtr shared = m;
        const std::string encoding = m->SerializeAsString();
        EXPECT_TRUE(InboundStrings::fits(*m));
        EXPECT_TRUE(InboundStrings::fitsEncoded(*m->GetDescriptor(), encoding));
        // The pointers are compared, not the contents: a message within its bounds must come back
        // as the very same object.
        EXPECT_EQ(InboundStrings::admit(shared, encoding), shared) << "no copy";
    }
}

// The look at the encoding and the look at the decoded message agree, each string at and one
// past its bound, at any depth.
TEST(InboundStrings, TheEncodingAndTheMessageTellAlike) {
    struct Case {
        const char* what;
        // Builds a message where one string has n bytes and the rest is within bounds, so n alone
        // decides the outcome. In the lists the long string sits in the second entry, which a
        // check that stopped at the first would miss.
        std::function<std::shared_ptr<google::protobuf::Message>(std::size_t)> make;
        std::size_t bound;
    };
    const std::vector<Case> cases{
        {"a report's id", [](std::size_t n) { return std::make_shared<messages::Order>(report(std::string(n, 'i'))); },
         InboundLimits::kMaxShort},
        {"a report's text",
         [](std::size_t n) {
             auto o = std::make_shared<messages::Order>(report("A"));
             o->set_text(std::string(n, 't'));
             return o;
         },
         InboundLimits::kMaxLine},
        {"a news body in a snapshot",
         [](std::size_t n) {
             auto s = std::make_shared<messages::SnapshotNews>();
             s->add_news()->set_lineoftext("titular");
             s->add_news()->set_texto(std::string(n, 'b'));
             return s;
         },
         InboundLimits::kMaxBody},
        {"an account of a book level",
         [](std::size_t n) {
             auto b = std::make_shared<messages::IncrementalBook>();
             b->set_id("SQM-B.BCS.T2.CS");
             b->add_bids()->set_price(1);
             b->add_bids()->set_account(std::string(n, 'c'));
             return b;
         },
         InboundLimits::kMaxShort},
        {"a user's account, repeated",
         [](std::size_t n) {
             auto u = std::make_shared<messages::User>();
             u->add_account("CTA201");
             u->add_account(std::string(n, 'c'));
             return u;
         },
         InboundLimits::kMaxShort},
    };
    for (const auto& c : cases) {
        // A string of exactly the bound passes and one byte more fails, which pins the comparison
        // as inclusive.
        for (std::size_t n : {c.bound, c.bound + 1}) {
            SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(n));
            const auto m = c.make(n);
            const bool within = n <= c.bound;
            EXPECT_EQ(InboundStrings::fits(*m), within);
            // The descriptor goes along because encoded bytes carry field numbers but not the type
            // they belong to.
            EXPECT_EQ(InboundStrings::fitsEncoded(*m->GetDescriptor(), m->SerializeAsString()), within);
        }
    }
}

// bound() changes the message in place and returns a tally: refused for the whole message, dropped
// for list entries, cut for texts, and first, which names a field that was over its bound.
TEST(InboundStrings, LongTextsAreCutAndTooLongKeysDropTheirEntryOrTheirMessage) {
    // A report: its text is cut, its ids are kept.
    auto order = report("ORD-1");
    order.set_text(std::string(4 * 1024 * 1024, 'x'));
    auto out = InboundStrings::bound(order);
    EXPECT_FALSE(out.refused);
    EXPECT_EQ(out.cut, 1u);
    // The size is exactly the bound because the text is all one-byte characters: no step back is
    // needed, and the ellipsis is counted within the bound.
    EXPECT_EQ(order.text().size(), InboundLimits::kMaxLine);
    EXPECT_TRUE(endsWithEllipsis(order.text()));
    EXPECT_EQ(order.id(), "ORD-1");
    EXPECT_NE(out.first.find("Order.text"), std::string::npos) << out.first;

    // A report whose id is too long to be any order's: refused whole.
    auto longId = report(std::string(InboundLimits::kMaxShort + 1, '7'));
    out = InboundStrings::bound(longId);
    EXPECT_TRUE(out.refused);
    EXPECT_NE(out.first.find("Order.id"), std::string::npos) << out.first;
    // What bound() reports as refused, admit() turns into a null pointer, so a caller of admit()
    // must check for null before passing the message on.
    EXPECT_EQ(InboundStrings::admit(std::make_shared<messages::Order>(longId), longId.SerializeAsString()), nullptr);

    // A list loses only its entry with a key too long, the others keep their order; a body is
    // cut to its own, larger bound.
    messages::SecurityList list;
    for (const char* symbol : {"SQM-B", "", "COPEC"})
        list.add_listsecurities()->set_symbol(symbol);
    // The middle entry, left empty by the loop, gets the long key, so the checks below see both a
    // neighbour before it and one after it survive in order.
    list.mutable_listsecurities(1)->set_symbol(std::string(1000, 'S'));
    out = InboundStrings::bound(list);
    EXPECT_FALSE(out.refused);
    EXPECT_EQ(out.dropped, 1u);
    // An ASSERT, since the lines below read entries 0 and 1 and must not run on a shorter list.
    ASSERT_EQ(list.listsecurities_size(), 2);
    EXPECT_EQ(list.listsecurities(0).symbol(), "SQM-B");
    EXPECT_EQ(list.listsecurities(1).symbol(), "COPEC");

    messages::SnapshotNews news;
    news.add_news()->set_texto(std::string(100 * 1024, 'n'));
    news.add_news()->set_texto("breve");
    // The tally starts anew with each call: cut is 1 here, for this news alone.
    out = InboundStrings::bound(news);
    EXPECT_EQ(out.cut, 1u);
    EXPECT_EQ(news.news(0).texto().size(), InboundLimits::kMaxBody);
    EXPECT_EQ(news.news(1).texto(), "breve");
}

// Runs a real actor system with a collecting actor in the client's place. The members are built in
// the order they are declared, and that order matters: the flush before the capture, the config
// before the system, the system before the actor.
class InboundStringsOnTheParsePool : public ::testing::Test {
protected:
    // No line of an earlier test is being written while the capture attaches.
    bool flushed = (InboundStrings::flushLogs(), true);
    LogCapture log{{InboundStrings::kLoggerName}};
    // The actor system keeps a reference to its config, so the config is declared first and is
    // destroyed after it.
    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system = std::make_unique<caf::actor_system>(config);
    std::shared_ptr<Received> received = std::make_shared<Received>();
    caf::actor client = system->spawn(codectest::collector, received);

    // Destroying the system waits for its actors to end, so the client is told to exit and its
    // handle is let go first. A pool made by a test must be stopped by that test, or the reset
    // would wait for it.
    void TearDown() override {
        caf::anon_send_exit(client, caf::exit_reason::user_shutdown);
        client = caf::actor();
        system.reset();
    }
};

// The report of a hostile server: its 8 MB text would take the tables seconds to measure (at
// 90 MB the terminal died there). The client actor gets it cut; one line tells of the burst.
TEST_F(InboundStringsOnTheParsePool, AReportWithAHugeTextArrivesCutAndOneLineTellsOfTheBurst) {
    auto pool = ParseMessageActor::createPool(*system, client, 4);
    auto huge = report("ORD-HUGE");
    huge.set_text(std::string(8 * 1024 * 1024, 'A'));
    auto longId = report(std::string(2 * InboundLimits::kMaxShort, '9'));
    // Two frames go one by one and three in a batch, so both ways into the pool are held to the
    // same bounds.
    caf::anon_send(pool, frameOf(1, huge));
    caf::anon_send(pool, frameOf(2, longId));
    {
        FrameBatch batch;
        batch.frames.push_back(frameOf(3, huge));
        batch.frames.push_back(frameOf(4, longId));
        batch.frames.push_back(frameOf(5, report("ORD-SANA")));
        caf::anon_send(pool, std::move(batch));
    }
    // Of the five frames, 2 and 4 have the long id and are dropped; 1, 3 and 5 arrive.
    ASSERT_TRUE(received->waitFor(3));
    ParseMessageActor::stopPool(pool);
    const auto got = received->decoded();
    ASSERT_EQ(got.size(), 3u) << "the reports with a key too long are dropped";
    for (const auto& d : got) {
        const auto* o = d.as<messages::Order>();
        ASSERT_NE(o, nullptr);
        // The frame's number tells the messages apart, so the check does not rest on the order in
        // which the workers deliver. The ordinary report must arrive unchanged.
        if (d.seq == 5) {
            EXPECT_TRUE(MessageUtils::equals(*o, report("ORD-SANA")));
            continue;
        }
        EXPECT_EQ(o->id(), "ORD-HUGE");
        EXPECT_EQ(o->text().size(), InboundLimits::kMaxLine);
        EXPECT_EQ(o->text().substr(0, 10), "AAAAAAAAAA");
    }
    // The counts below are read only after the flush, so that log lines still pending have reached
    // the capture.
    InboundStrings::flushLogs();
    EXPECT_EQ(log.count(spdlog::level::warn, "textos cortados"), 1u);
    // Frames 1 and 3 were both cut, and the single line carries their number.
    EXPECT_EQ(log.count(spdlog::level::warn, "pantallas muestran: 2 en"), 1u);
    // The example in the line gives the size before and after: 8 * 1024 * 1024 is 8388608 bytes,
    // cut to 1024.
    EXPECT_EQ(log.count(spdlog::level::warn, "Order.text de 8388608 bytes, cortado a 1024"), 1u);
    EXPECT_EQ(log.count(spdlog::level::warn, "descartados"), 1u);
    // Dropped messages have a line of their own, apart from the cut ones, and frames 2 and 4 share
    // it.
    EXPECT_EQ(log.count(spdlog::level::warn, "Order.id de " + std::to_string(2 * InboundLimits::kMaxShort) +
                                                 " bytes, más de " + std::to_string(InboundLimits::kMaxShort) +
                                                 "; mensaje descartado"),
              1u);
}
