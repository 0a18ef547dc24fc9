// The local trading server keeps each user's pre-typed orders: added, removed and listed whole.

#include "PreselectDesk.h"
#include "RequestBounds.h"
#include "ServerSession.h"
#include "TradingServer.h"

#include "blotter.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ServerOptions options() {
    // Port 0 lets the system pick a free one, so several servers can run at once.
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    return o;
}

messages::Order order(const std::string& id, const std::string& symbol, double qty) {
    messages::Order o;
    o.set_id(id);
    o.set_symbol(symbol);
    o.set_orderqty(qty);
    o.set_account("CTA102");
    return o;
}

messages::PreselectRequest request(messages::StatusPreselect status, const messages::Order* o = nullptr,
                                   const std::string& username = "demo") {
    messages::PreselectRequest r;
    r.set_statuspreselect(status);
    r.set_username(username);
    // Without an order the field stays unset, as a snapshot request needs. A given order is
    // copied, so it needn't outlive the call.
    if (o)
        *r.mutable_orders() = *o;
    return r;
}

// Keeps the order of the answer, so comparing with an Ids checks the sequence as well as the
// contents.
std::vector<std::string> ids(const messages::PreselectResponse& r) {
    std::vector<std::string> out;
    for (const auto& o : r.orders())
        out.push_back(o.id());
    return out;
}

using Ids = std::vector<std::string>;

TEST(PreselectDesk, EveryAnswerIsTheUsersWholeListInTheOrderAdded) {
    TradingServer server(options());
    server.start();
    ServerSession session(server, "demo", "demo");
    session.connect("demo");

    session.send(request(messages::SNAPSHOT_PRESELECT));
    ASSERT_TRUE(session.waitFor<messages::PreselectResponse>(1));
    EXPECT_TRUE(session.of<messages::PreselectResponse>()[0].orders().empty());

    const auto a = order("A", "SQM-B", 100), b = order("B", "COPEC", 200), b2 = order("B", "COPEC", 250);
    struct Step {
        messages::PreselectRequest request;
        Ids expected;
    };
    // The ids alone can't tell whether b2 replaced b, as both are "B"; the quantity checked after
    // the loop does.
    const std::vector<Step> steps = {
        {request(messages::ADD_PRESELECT, &a), {"A"}},
        {request(messages::ADD_PRESELECT, &b), {"A", "B"}},
        {request(messages::ADD_PRESELECT, &b2), {"A", "B"}},  // the same id takes its place
        {request(messages::REMOVE_PRESELECT, &a), {"B"}},
        {request(messages::REMOVE_PRESELECT, &a), {"B"}},  // gone already: the list as it is
        {request(messages::SNAPSHOT_PRESELECT), {"B"}},
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        session.send(steps[k].request);
        // The opening snapshot took answer 0, so step k waits until there are k + 2 answers and
        // reads number k + 1. Waiting before the next send keeps each answer paired with its
        // request.
        ASSERT_TRUE(session.waitFor<messages::PreselectResponse>(k + 2));
        const auto answer = session.of<messages::PreselectResponse>()[k + 1];
        EXPECT_EQ(ids(answer), steps[k].expected);
        EXPECT_EQ(answer.username(), "demo");
        // The answer repeats the request's status, even for the removal that found nothing to
        // remove.
        EXPECT_EQ(answer.statuspreselect(), steps[k].request.statuspreselect());
    }
    ASSERT_EQ(server.preselectOrders("demo").size(), 1u);
    // 250 is the quantity of b2, against 200 in b: the later order took the earlier one's place.
    EXPECT_DOUBLE_EQ(server.preselectOrders("demo")[0].orderqty(), 250);
}

TEST(PreselectDesk, ListsBelongToTheLoggedInUserAndChangesReachAllTheirSessions) {
    TradingServer server(options());
    server.start();
    ServerSession demo(server, "demo", "demo");
    ServerSession demoAgain(server, "demo", "demo");
    ServerSession trader(server, "trader", "trader1");
    for (auto* s : {&demo, &demoAgain, &trader})
        s->connect("");

    // A request naming another user still acts for the one logged in.
    const auto a = order("A", "SQM-B", 100);
    demo.send(request(messages::ADD_PRESELECT, &a, "trader"));
    ASSERT_TRUE(demo.waitFor<messages::PreselectResponse>(1));
    // This session sent nothing: the answer reaches it because it is logged in as the same user.
    ASSERT_TRUE(demoAgain.waitFor<messages::PreselectResponse>(1));
    EXPECT_EQ(ids(demoAgain.of<messages::PreselectResponse>()[0]), Ids{"A"});
    // Read once the answers are in, so the add has already been applied.
    EXPECT_EQ(server.preselectOrders("demo").size(), 1u);
    EXPECT_TRUE(server.preselectOrders("trader").empty());

    // The same rule the other way round: naming demo shows trader its own empty list, not the
    // order demo has just added.
    trader.send(request(messages::SNAPSHOT_PRESELECT, nullptr, "demo"));
    ASSERT_TRUE(trader.waitFor<messages::PreselectResponse>(1));
    EXPECT_TRUE(trader.of<messages::PreselectResponse>()[0].orders().empty());
    EXPECT_EQ(trader.of<messages::PreselectResponse>()[0].username(), "trader");

    // A snapshot answers the asking session only; an add without an order id changes nothing.
    const messages::Order noId = order("", "IAM", 1);
    // Both requests go out on one session, the add first, so the snapshot's answer shows the list
    // after the add was dealt with.
    demoAgain.send(request(messages::ADD_PRESELECT, &noId));
    demoAgain.send(request(messages::SNAPSHOT_PRESELECT));
    ASSERT_TRUE(demoAgain.waitFor<messages::PreselectResponse>(2));
    EXPECT_EQ(ids(demoAgain.of<messages::PreselectResponse>()[1]), Ids{"A"});
    // Still the one answer from its own add: the other session's snapshot was not sent here.
    EXPECT_EQ(demo.of<messages::PreselectResponse>().size(), 1u);
    EXPECT_EQ(server.preselectOrders("demo").size(), 1u);
}

// A user's pre-typed orders are bounded in count and bytes: the whole list travels in one
// message on every change and to every new session of theirs.
TEST(PreselectDesk, AUsersListIsBoundedInCountAndBytes) {
    PreselectDesk desk;
    // Fills the list exactly to its limit, straight on the desk with no server or session between.
    // Each id is new, so each add takes up a place.
    for (std::size_t i = 0; i < RequestBounds::kPreTypedOrders; ++i) {
        const auto o = order("p" + std::to_string(i), "LTM", 1);
        ASSERT_TRUE(desk.apply("demo", request(messages::ADD_PRESELECT, &o))->refusal.empty()) << i;
    }
    const auto more = order("one-more", "LTM", 1);
    const auto refused = desk.apply("demo", request(messages::ADD_PRESELECT, &more));
    // A refusal is still a result, with its reason in the refusal text; that text is empty when
    // the change is taken.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->refusal, "Ya hay 500 órdenes predigitadas");
    EXPECT_EQ(desk.orders("demo").size(), RequestBounds::kPreTypedOrders);
    // "p0" is already in the list, so this add replaces it and the count stays at the limit.
    // Checking the count without looking for the id first would refuse it.
    const auto kept = order("p0", "COPEC", 2);
    EXPECT_TRUE(desk.apply("demo", request(messages::ADD_PRESELECT, &kept))->refusal.empty()) << "one kept changes";

    PreselectDesk heavy;
    // Characters of two bytes: the bytes fill before the count does.
    const auto longest = [](std::size_t characters) {
        std::string out;
        for (std::size_t i = 0; i < characters; ++i)
            out += "ñ";
        return out;
    };
    std::string refusal;
    // Stops at the first refusal; the 1000 only keeps the loop finite. The count limit would
    // refuse at 500 with another text, so the text expected below proves that the bytes ran out
    // first.
    for (int i = 0; i < 1000 && refusal.empty(); ++i) {
        auto o = order("h" + std::to_string(i), "LTM", 1);
        o.set_text(longest(RequestBounds::kTextLength));
        o.set_settldate(longest(RequestBounds::kFieldLength));
        o.set_commission(longest(RequestBounds::kFieldLength));
        o.set_contrabroker(longest(RequestBounds::kFieldLength));
        o.set_contratrader(longest(RequestBounds::kFieldLength));
        o.set_icebergvalue(longest(RequestBounds::kFieldLength));
        o.set_commission_type(longest(RequestBounds::kFieldLength));
        o.set_icebergpercentage(longest(RequestBounds::kFieldLength));
        refusal = heavy.apply("demo", request(messages::ADD_PRESELECT, &o))->refusal;
    }
    // The size check after this allows 8 bytes per order on top of the limit, 8 × 500 = 4000, for
    // the tag and length that protobuf writes ahead of each one.
    EXPECT_EQ(refusal, "Las órdenes predigitadas superan 1 MB");
    // Each order's own framing aside.
    EXPECT_LE(heavy.snapshot("demo")->ByteSizeLong(),
              RequestBounds::kUserPreTypedBytes + 8 * RequestBounds::kPreTypedOrders);
}

}  // namespace
