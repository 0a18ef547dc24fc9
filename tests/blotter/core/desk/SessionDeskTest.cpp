// The session desk: the connect, the console's requests and the ten-book window's layout and
// books, as they leave, and what a dropped or missing link gives back.
#include "blotter/desk/SessionDesk.h"
#include "RecordingSender.h"

#include "blotter.pb.h"
#include "sessions.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Status = DeskReply::Status;

// Members are initialised in declaration order, so link and ids exist before desk takes the gate
// and the lambda over this. The counter goes up before it is read, so the first id a new fixture
// hands out is "id1".
struct Fixture {
    RecordingSender link;
    int ids = 0;
    SessionDesk desk{link.gate(), [] { return std::string("ana"); }, [this] { return "id" + std::to_string(++ids); }};
};

std::vector<SessionDesk::BookPane> panes() {
    // The panes that show no book stay out of the layout; the order is the window's.
    return {{3, SessionDesk::bookRecord("t3", "SQM-B", messages::BCS, messages::T2, messages::CS)},
            {0, std::nullopt},
            {1, SessionDesk::bookRecord("t1", "CHILE", messages::BVL, messages::CASH, messages::CFI)}};
}

// The expected layout in protobuf text format. It follows panes() entry by entry, positions 3 and
// then 1 with nothing for pane 0, so the two must be changed together.
constexpr const char* kLayout = R"(username: "ana"
    submultibook { positions: 3 subscribeBook { id: "t3" symbol: "SQM-B" securityExchange: BCS settlType: T2 securityType: CS } }
    submultibook { positions: 1 subscribeBook { id: "t1" symbol: "CHILE" securityExchange: BVL settlType: CASH securityType: CFI } })";

TEST(SessionDesk, SendsEachRequestAsBuilt) {
    {
        Fixture f;
        EXPECT_TRUE(f.desk.connect().sent());
        // An ASSERT, not an EXPECT: the next line reads sent[0], which must not happen on an empty
        // list.
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_TRUE(sentAs<messages::Connect>(*f.link.sent[0], R"(username: "ana")"));
    }
    // A new fixture for each type restarts the counter, which is why both rounds expect "id1".
    for (const auto type : {messages::MESSAGES_REQUEST, messages::CONNECTION_REQUEST}) {
        Fixture f;
        EXPECT_TRUE(f.desk.consoleRequest(type).sent());
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_TRUE(sentAs<messages::NotificationRequest>(*f.link.sent[0],
                                                          std::string("id: \"id1\" notificationRequestType: ") +
                                                              messages::NotificationRequestType_Name(type)));
    }
    {
        Fixture f;
        EXPECT_TRUE(f.desk.tenBookLayout(panes()).sent());
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_TRUE(sentAs<messages::Multibook>(*f.link.sent[0], kLayout));
    }
    {
        // A pane that takes a book: the layout, then the book's record.
        Fixture f;
        // The record t9 is not among panes(), so the layout that goes first is still exactly
        // kLayout and the new book appears in the second message alone.
        const auto record = SessionDesk::bookRecord("t9", "LTM", messages::BCS, messages::NEXT_DAY, messages::CS);
        EXPECT_TRUE(f.desk.openBook(panes(), record).sent());
        ASSERT_EQ(f.link.sent.size(), 2u);
        EXPECT_TRUE(sentAs<messages::Multibook>(*f.link.sent[0], kLayout));
        EXPECT_TRUE(sentAs<messages::Subscribe>(
            *f.link.sent[1], R"(id: "t9" symbol: "LTM" securityExchange: BCS settlType: NEXT_DAY securityType: CS)"));
    }
}

TEST(SessionDesk, AnEmptyWindowSendsAnEmptyLayout) {
    Fixture f;
    // The one pane at position 2 has no book, so no submultibook is left. The message still goes
    // out, with the user name alone.
    EXPECT_TRUE(f.desk.tenBookLayout({{2, std::nullopt}}).sent());
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_TRUE(sentAs<messages::Multibook>(*f.link.sent[0], R"(username: "ana")"));
}

TEST(SessionDesk, ReportsNotSentWhenTheLinkDropsOrIsMissing) {
    const std::vector<std::pair<const char*, std::function<DeskReply(SessionDesk&)>>> operations = {
        {"connect", [](SessionDesk& d) { return d.connect(); }},
        {"console", [](SessionDesk& d) { return d.consoleRequest(messages::MESSAGES_REQUEST); }},
        {"layout", [](SessionDesk& d) { return d.tenBookLayout(panes()); }},
        {"book", [](SessionDesk& d) { return d.openBook(panes(), panes()[0].subscribe.value()); }},
    };
    for (const auto link : {RecordingSender::Link::Down, RecordingSender::Link::Missing}) {
        for (const auto& [name, run] : operations) {
            SCOPED_TRACE(name);
            Fixture f;
            // The link's state changes after the desk was given its gate, so the test relies on
            // the gate looking at the state when a message is offered.
            f.link.link = link;
            const DeskReply reply = run(f.desk);
            EXPECT_EQ(reply.status, Status::NotSent);
            EXPECT_TRUE(reply.text.isEmpty());
            EXPECT_TRUE(f.link.sent.empty());
        }
    }
    // The book is still asked for when only the layout was lost.
    int calls = 0;
    // The first call is the layout: the count is 1, the comparison fails and the gate returns
    // false. The second returns true if it is the Subscribe. One lost message is enough for the
    // whole reply to be NotSent, though the book went through.
    const OutGate gate(
        [&](const google::protobuf::Message& m) { return ++calls == 2 && m.GetTypeName() == "messages.Subscribe"; });
    // No id source is passed here; the record brings its own id, "t3".
    SessionDesk desk(gate, [] { return std::string("ana"); });
    EXPECT_EQ(desk.openBook(panes(), panes()[0].subscribe.value()).status, Status::NotSent);
    EXPECT_EQ(calls, 2);
}

}  // namespace
