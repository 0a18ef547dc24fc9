// The local trading server sends each account of the user its intraday positions, balance and
// patrimony after login, and again as the broker fills the user's orders; and its custody
// positions, simultaneous operations and stock loans, the custody corrected by administrators.

#include "ServerSession.h"
#include "notification.pb.h"
#include "TradingServer.h"

#include "blotter.pb.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "routing.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <set>

namespace {

// Port 0 asks the system for any free port, so tests running side by side do not collide. The seed
// is fixed, giving each server here the same starting point.
ServerOptions options() {
    ServerOptions o;
    o.port = 0;
    o.users = ServerOptions::demoUsers();
    o.cipherKey = kSessionKey;
    o.seed = 7;
    return o;
}

// The account is one of demo's, so the session that sends this must be logged in as demo. Both ids
// are constants: a second order built here in the same session would repeat them.
messages::NewOrderRequest buy(const std::string& symbol, double qty, double price) {
    messages::NewOrderRequest r;
    auto& o = *r.mutable_order();
    o.set_id("ORD-1");
    o.set_clordid("CL-1");
    o.set_account("CTA102");
    o.set_symbol(symbol);
    o.set_side(messages::BUY);
    o.set_ordtype(messages::LIMIT);
    o.set_orderqty(qty);
    o.set_price(price);
    o.set_securityexchange(messages::XSGO);
    o.set_settltype(messages::T2);
    o.set_securitytype(messages::CS);
    o.set_tif(messages::DAY);
    o.set_broker(messages::NQ);
    o.set_currency(messages::CLP);
    return r;
}

// Being a set, the result tells which keys turned up, not how often or in what order: balances for
// CTA102, CTA202 and CTA102 again give just the two names.
template <typename T, typename Key>
std::set<std::string> keys(const std::vector<T>& all, Key key) {
    std::set<std::string> out;
    for (const auto& m : all)
        out.insert(key(m));
    return out;
}

// Nothing is sent after connect, so whatever arrives is the server's answer to the login alone.
TEST(AccountDesk, LoginSendsEveryAccountsPositionsBalanceAndPatrimony) {
    TradingServer server(options());
    server.start();
    ServerSession session(server, "demo", "demo");
    session.connect("demo");
    // Four are due: two accounts times two currencies, CLP and USD. The position snapshots and
    // balances are read below without a wait of their own, so the test relies on them arriving
    // before the fourth patrimony.
    ASSERT_TRUE(session.waitFor<messages::Patrimonio>(4));
    const std::set<std::string> accounts{"CTA102", "CTA202"};
    EXPECT_EQ(keys(session.of<messages::SnapshotPositions>(), [](const auto& s) { return s.id(); }), accounts);
    EXPECT_EQ(keys(session.of<messages::Balance>(), [](const auto& b) { return b.cuenta(); }), accounts);
    EXPECT_EQ(keys(session.of<messages::Patrimonio>(),
                   [](const auto& p) { return p.cuenta() + "/" + messages::Currency_Name(p.currency()); }),
              (std::set<std::string>{"CTA102/CLP", "CTA102/USD", "CTA202/CLP", "CTA202/USD"}));
    const auto balance = session.of<messages::Balance>().front();
    EXPECT_EQ(balance.saldodisponible(), 100'000'000);
    EXPECT_EQ(balance.total(), 100'000'000);  // nothing held yet
    EXPECT_EQ(session.of<messages::SnapshotPositions>().front().positions_size(), 0);
}

// A buy that fills moves the position, the cash of the balance and the patrimony's cash by the
// amount of its fills.
TEST(AccountDesk, AFillMovesThePositionTheCashAndThePatrimony) {
    TradingServer server(options());
    server.start();
    ServerSession session(server, "demo", "demo");
    session.connect("demo");
    ASSERT_TRUE(session.waitFor<messages::Patrimonio>(4));
    // Drops what the login brought. Otherwise its four patrimonies would satisfy the next wait for
    // four at once, and the loops below would mix opening figures with those after the fill.
    session.clear();
    session.send(buy("LTM", 1000, 1000));  // far above the ask: takes what the book offers
    // Other reports on the order may come before its first fill, so the wait looks for an
    // execution of type trade rather than for a number of order messages.
    ASSERT_TRUE(TradingServer::waitUntil([&] {
        for (const auto& o : session.of<messages::Order>())
            if (o.exectype() == messages::EXEC_TRADE)
                return true;
        return false;
    }));
    // The count starts from the clear above, so this needs a fresh round for both accounts in both
    // currencies, not just for the account that traded.
    ASSERT_TRUE(session.waitFor<messages::Patrimonio>(4));
    // The order can fill in pieces at different prices, so the expected figures are summed from
    // the reports. For example, 600 at 950 and 400 at 951 give a quantity of 1000 and an amount of
    // 950,400.
    double qty = 0, amount = 0;
    for (const auto& o : session.of<messages::Order>())
        if (o.exectype() == messages::EXEC_TRADE) {
            qty += o.lastqty();
            amount += o.lastqty() * o.lastpx();
        }
    ASSERT_GT(qty, 0);

    // Snapshots carry running totals, so each one for the account overwrites the one before and
    // the last received is what gets checked.
    messages::SnapshotPositions last;
    for (const auto& s : session.of<messages::SnapshotPositions>())
        if (s.id() == "CTA102")
            last = s;
    ASSERT_EQ(last.positions_size(), 1);
    const auto& p = last.positions(0);
    EXPECT_EQ(p.account(), "CTA102");
    EXPECT_EQ(p.symbol(), "LTM");
    EXPECT_EQ(p.securityexchange(), messages::XSGO);
    // The sent quantity is the whole order, whatever has filled. Had 600 of the 1000 filled, 600
    // would count as traded and 400 as still working. With nothing sold, the net quantity and
    // amount equal the bought ones.
    EXPECT_EQ(p.sentbuy(), 1000);
    EXPECT_DOUBLE_EQ(p.tradebuy(), qty);
    EXPECT_DOUBLE_EQ(p.cashboughtbuy(), amount);
    EXPECT_DOUBLE_EQ(p.workingbuy(), 1000 - qty);
    EXPECT_DOUBLE_EQ(p.qtynet(), qty);
    EXPECT_DOUBLE_EQ(p.amountnet(), amount);
    EXPECT_EQ(p.tradesell(), 0);

    messages::Balance balance;
    for (const auto& b : session.of<messages::Balance>())
        if (b.cuenta() == "CTA102")
            balance = b;
    EXPECT_DOUBLE_EQ(balance.ordenescalzadascompras(), amount);
    messages::Patrimonio clp;
    for (const auto& m : session.of<messages::Patrimonio>())
        if (m.cuenta() == "CTA102" && m.currency() == messages::CLP)
            clp = m;
    // Cash falls by what the fills cost, not by the limit price: an amount of 950,400 leaves
    // 99,049,600 of the opening 100,000,000.
    EXPECT_DOUBLE_EQ(clp.caja().values(), 100'000'000 - amount);
    EXPECT_EQ(clp.caja().description(), "Caja");
    // The other account did not move.
    for (const auto& m : session.of<messages::Patrimonio>()) {
        if (m.cuenta() == "CTA202" && m.currency() == messages::CLP) {
            EXPECT_EQ(m.caja().values(), 100'000'000);
        }
    }
}

TEST(AccountDesk, LoginSendsEveryAccountsCustodySimultaneasAndLoans) {
    TradingServer server(options());
    server.start();
    ServerSession session(server, "demo", "demo");
    session.connect("demo");
    // One loans snapshot is due for each account. Custody and simultaneous operations are read
    // below without a wait, so they must have arrived before the second of these.
    ASSERT_TRUE(session.waitFor<messages::SnapshotPrestamos>(2));
    const std::set<std::string> accounts{"CTA102", "CTA202"};
    const auto custody = session.of<messages::SnapshotPositionHistory>();
    EXPECT_EQ(keys(custody, [](const auto& s) { return s.id(); }), accounts);
    for (const auto& s : custody) {
        // The correction tests below also count on three holdings for an account, and pick rows 0
        // and 1 by index.
        ASSERT_EQ(s.positionshistory_size(), 3) << s.id();
        for (const auto& p : s.positionshistory()) {
            EXPECT_EQ(p.account(), s.id());
            EXPECT_FALSE(p.instrument().empty());
            EXPECT_GT(p.availablequantity(), 0);
        }
    }
    EXPECT_EQ(keys(session.of<messages::SnapshotSimultaneas>(), [](const auto& s) { return s.account(); }), accounts);
    // Checks only that the rows present belong to the snapshot's account; a snapshot with no rows
    // passes.
    for (const auto& s : session.of<messages::SnapshotSimultaneas>())
        for (const auto& r : s.simultaneas())
            EXPECT_EQ(r.num_cuenta(), s.account());
    EXPECT_EQ(keys(session.of<messages::SnapshotPrestamos>(), [](const auto& s) { return s.account(); }), accounts);
}

// Only a user whose roles grant "admin" corrects custody: the corrected record comes back at
// once and in every later login; anyone else is told no and nothing changes.
TEST(AccountDesk, CustodyCorrectionsAreTakenFromAnAdministratorOnly) {
    struct Case {
        const char* user;
        const char* password;
        const char* account;
        bool taken;
    };
    // Both users correct an account they receive custody for, so demo's refusal comes from the
    // missing role and not from naming somebody else's account. Each case starts its own server,
    // so the first correction cannot show up in the second.
    for (const Case& c : {Case{"admin", "admin1", "CTA101", true}, Case{"demo", "demo", "CTA102", false}}) {
        SCOPED_TRACE(c.user);
        TradingServer server(options());
        server.start();
        messages::PositionHistory correction;
        {
            ServerSession session(server, c.user, c.password);
            session.connect(c.user);
            ASSERT_TRUE(session.waitFor<messages::SnapshotPositionHistory>(2));
            for (const auto& s : session.of<messages::SnapshotPositionHistory>())
                if (s.id() == c.account)
                    correction = s.positionshistory(0);
            // An empty instrument means no snapshot for the account was found and the record is
            // still a default one; sending that would test something else.
            ASSERT_FALSE(correction.instrument().empty());
            // The new figure must differ from the held one, or the final check could not tell a
            // taken correction from a refused one. Adding keeps it positive, since negative
            // figures are refused for another reason.
            correction.set_availablequantity(correction.availablequantity() + 1234.5);
            session.clear();
            session.send(correction);
            if (c.taken) {
                // The answer is the account's whole custody, not just the changed record, with the
                // corrected row still in its old place.
                ASSERT_TRUE(session.waitFor<messages::SnapshotPositionHistory>(1));
                const auto back = session.of<messages::SnapshotPositionHistory>().front();
                EXPECT_EQ(back.id(), c.account);
                ASSERT_EQ(back.positionshistory_size(), 3);
                EXPECT_TRUE(MessageUtils::equals(back.positionshistory(0), correction));
            } else {
                ASSERT_TRUE(session.waitFor<messages::Notification>(1));
                EXPECT_EQ(session.of<messages::Notification>().front().title(), "Custodia");
                EXPECT_TRUE(session.of<messages::SnapshotPositionHistory>().empty());
            }
        }
        // The first session is gone by now, so this login shows what the server stored rather than
        // what it merely echoed.
        ServerSession again(server, c.user, c.password);
        again.connect(c.user);
        ASSERT_TRUE(again.waitFor<messages::SnapshotPositionHistory>(2));
        bool shown = false;
        for (const auto& s : again.of<messages::SnapshotPositionHistory>())
            for (const auto& p : s.positionshistory())
                shown = shown || MessageUtils::equals(p, correction);
        // For demo no row may equal the correction, since the sent quantity was never the held
        // one.
        EXPECT_EQ(shown, c.taken);
    }
}

// An administrator's correction of a user's account reaches every open session of that user
// (and the administrator's own) at once, each with the holding a later login shows; another
// user's session hears nothing of it.
TEST(AccountDesk, ACustodyCorrectionReachesEverySessionOfTheAccountsOwner) {
    TradingServer server(options());
    server.start();
    // Returning a pointer keeps each session open until the test ends, as the broadcast needs. The
    // wait uses EXPECT because ASSERT returns without a value, which a lambda returning a session
    // cannot do.
    const auto opened = [&](const char* user, const char* password) {
        auto s = std::make_unique<ServerSession>(server, user, password);
        s->connect(user);
        EXPECT_TRUE(s->waitFor<messages::SnapshotPositionHistory>(2));
        return s;
    };
    auto first = opened("demo", "demo");
    auto second = opened("demo", "demo");
    auto other = opened("trader", "trader1");
    auto admin = opened("admin", "admin1");
    messages::SnapshotPositionHistory held;
    for (const auto& s : first->of<messages::SnapshotPositionHistory>())
        if (s.id() == "CTA102")
            held = s;
    ASSERT_EQ(held.positionshistory_size(), 3);
    // The middle row is corrected, so a server that changed the first row or appended a new one
    // would fail the comparison.
    auto correction = held.positionshistory(1);
    correction.set_availablequantity(1234);
    // All sessions are cleared before the correction goes out. Clearing later could throw away the
    // answer, and login snapshots left behind would satisfy the waits and spoil the check that the
    // trader heard nothing.
    for (auto* s : {first.get(), second.get(), other.get(), admin.get()})
        s->clear();
    admin->send(correction);

    auto expected = held;
    *expected.mutable_positionshistory(1) = correction;
    // Reduces a custody to lines such as "LTM=1234.000000", so a mismatch prints readably. Row
    // order counts; fields other than name and available quantity are not compared.
    const auto custodyRows = [](const messages::SnapshotPositionHistory& s) {
        std::vector<std::string> out;
        for (const auto& p : s.positionshistory())
            out.push_back(p.instrument() + "=" + std::to_string(p.availablequantity()));
        return out;
    };
    for (auto* s : {first.get(), second.get()}) {
        ASSERT_TRUE(s->waitFor<messages::SnapshotPositionHistory>(1));
        const auto got = s->of<messages::SnapshotPositionHistory>().front();
        EXPECT_EQ(got.id(), "CTA102");
        EXPECT_EQ(custodyRows(got), custodyRows(expected));
    }
    ASSERT_TRUE(admin->waitFor<messages::SnapshotPositionHistory>(1));
    EXPECT_EQ(admin->of<messages::SnapshotPositionHistory>().front().id(), "CTA102");
    // What a login of the owner shows now is what the open sessions were told.
    auto later = opened("demo", "demo");
    for (const auto& s : later->of<messages::SnapshotPositionHistory>())
        if (s.id() == "CTA102") {
            EXPECT_EQ(custodyRows(s), custodyRows(expected));
        }
    // Silence cannot be waited for, so it is checked last, when the waits on the other sessions
    // have given a stray message time to arrive.
    EXPECT_TRUE(other->of<messages::SnapshotPositionHistory>().empty());
}

// A renamed instrument takes the old row's place in the account's custody, at once and in
// every later login; its later corrections and a rename back stay on that one row.
TEST(AccountDesk, ARenamedCustodyInstrumentReplacesItsRow) {
    TradingServer server(options());
    server.start();
    auto custodyOf = [](ServerSession& session, const std::string& account) {
        std::vector<std::string> out;
        for (const auto& s : session.of<messages::SnapshotPositionHistory>())
            if (s.id() == account) {
                // Starting over at each snapshot keeps only the latest one: two snapshots of three
                // rows give three entries, not six. The cast below cuts quantities to whole
                // numbers, so 4321.7 reads as 4321.
                out.clear();
                for (const auto& p : s.positionshistory())
                    out.push_back(p.instrument() + "=" + std::to_string(static_cast<long>(p.availablequantity())));
            }
        return out;
    };
    ServerSession session(server, "admin", "admin1");
    session.connect("admin");
    ASSERT_TRUE(session.waitFor<messages::SnapshotPositionHistory>(2));
    messages::PositionHistory row;
    for (const auto& s : session.of<messages::SnapshotPositionHistory>())
        if (s.id() == "CTA101")
            row = s.positionshistory(0);
    const auto before = custodyOf(session, "CTA101");
    ASSERT_EQ(before.size(), 3u);
    auto expected = before;
    const std::string qty = std::to_string(static_cast<long>(row.availablequantity()));

    // A name the catalog quotes and the account does not hold.
    std::string renamed;
    for (const auto& i : server.catalog().instruments()) {
        // The search from position 0 is a starts-with test. The "=" makes it match the whole name:
        // a holding "ABCD=10" does not make a symbol "ABC" count as held.
        const bool held = std::any_of(before.begin(), before.end(),
                                      [&](const std::string& b) { return b.rfind(i.symbol + "=", 0) == 0; });
        if (renamed.empty() && !held)
            renamed = i.symbol;
    }
    ASSERT_FALSE(renamed.empty());

    struct Step {
        std::string instrument;
        double available;
    };
    // Renames, then corrects the quantity under the new name, then renames back: a row OLD=500
    // goes to NEW=500, NEW=4321 and OLD=4321. The steps are copied before the loop starts, so the
    // last one keeps the original name although row changes meanwhile.
    for (const auto& step :
         {Step{renamed, row.availablequantity()}, Step{renamed, 4321}, Step{row.instrument(), 4321}}) {
        SCOPED_TRACE(step.instrument);
        // Only the name and quantity change; the other fields go back as received, leaving the
        // server something to find the row by once its name is different.
        auto correction = row;
        correction.set_instrument(step.instrument);
        correction.set_availablequantity(step.available);
        session.clear();
        session.send(correction);
        ASSERT_TRUE(session.waitFor<messages::SnapshotPositionHistory>(1));
        // Only entry 0 is replaced, so an added row, a moved one or a change to the other two
        // fails the comparison.
        expected[0] = step.instrument + "=" + std::to_string(static_cast<long>(step.available));
        EXPECT_EQ(custodyOf(session, "CTA101"), expected);
        // The next step starts from the record as last corrected, as a user's next edit would.
        row = correction;
    }
    ServerSession again(server, "admin", "admin1");
    again.connect("admin");
    ASSERT_TRUE(again.waitFor<messages::SnapshotPositionHistory>(2));
    EXPECT_EQ(custodyOf(again, "CTA101"), expected);
}

}  // namespace

namespace {

// A correction the terminal should never send is refused here too: an instrument the catalog
// does not quote, another holding's name in other letters, a negative quantity.
TEST(AccountDesk, RefusesACorrectionOfAnUnquotedNameAHeldNameInOtherLettersOrANegativeFigure) {
    TradingServer server(options());
    server.start();
    ServerSession session(server, "admin", "admin1");
    session.connect("admin");
    ASSERT_TRUE(session.waitFor<messages::SnapshotPositionHistory>(2));
    messages::SnapshotPositionHistory held;
    for (const auto& s : session.of<messages::SnapshotPositionHistory>())
        if (s.id() == "CTA101")
            held = s;
    // The second holding supplies the name that the first one will try to take.
    ASSERT_GE(held.positionshistory_size(), 2);
    const auto row = held.positionshistory(0);
    std::string otherLower = held.positionshistory(1).instrument();
    // Goes through unsigned char because tolower is undefined for negative values, which a plain
    // char can hold.
    for (auto& c : otherLower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each case breaks one rule and keeps the rest of the record valid, so the exact text shows
    // which check refused it. The duplicate's refusal spells the name as the account holds it, not
    // in the lower case that was sent.
    const struct {
        const char* name;
        std::string instrument;
        double available;
        std::string refusal;
    } cases[] = {
        {"unquoted", "RENOMBRADA", row.availablequantity(), "Instrumento desconocido: RENOMBRADA"},
        {"held in other letters", otherLower, row.availablequantity(),
         "La cuenta CTA101 ya tiene una posición en " + held.positionshistory(1).instrument() + "."},
        {"negative", row.instrument(), -5, "Una corrección de custodia no lleva cifras negativas."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto correction = row;
        correction.set_instrument(c.instrument);
        correction.set_availablequantity(c.available);
        // Removes the previous case's notification, which would otherwise end the wait before this
        // case's answer came.
        session.clear();
        session.send(correction);
        ASSERT_TRUE(session.waitFor<messages::Notification>(1));
        const auto n = session.of<messages::Notification>().back();
        EXPECT_EQ(n.title(), "Custodia");
        EXPECT_EQ(n.message(), c.refusal);
        EXPECT_TRUE(session.of<messages::SnapshotPositionHistory>().empty());
    }
    // Nothing changed.
    ServerSession again(server, "admin", "admin1");
    again.connect("admin");
    ASSERT_TRUE(again.waitFor<messages::SnapshotPositionHistory>(2));
    // Compares names and quantities in row order, with the figures as numbers rather than text, so
    // even a small change is seen.
    const auto holdings = [](const messages::SnapshotPositionHistory& s) {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& p : s.positionshistory())
            out.emplace_back(p.instrument(), p.availablequantity());
        return out;
    };
    for (const auto& s : again.of<messages::SnapshotPositionHistory>())
        if (s.id() == "CTA101") {
            // All three refused corrections went to this one server, so a single login afterwards
            // shows whether any of them left a trace.
            EXPECT_EQ(holdings(s), holdings(held));
        }
}

}  // namespace
