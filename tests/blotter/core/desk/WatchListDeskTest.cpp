// The watch-list desk: each request as it leaves, the refusals with the texts the grid shows,
// and what a dropped or missing link gives back.
#include "blotter/desk/WatchListDesk.h"
#include "blotter/service/WatchLists.h"
#include "RecordingSender.h"

#include "blotter.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Status = DeskReply::Status;

// The user name has blanks around it on purpose: the expected requests say "ana", so the desk has
// to trim it. The members used by desk's lambdas are declared before it and are ready when it is
// built.
struct Fixture {
    RecordingSender link;
    std::string user = " ana ";
    int ids = 0;
    // The lambda reads user at the time of the call, so a test can change the name after the desk
    // exists, as the "no user" case does.
    WatchListDesk desk{link.gate(), [this] { return user; }, [this] { return "id" + std::to_string(++ids); }};
    WatchLists lists;

    // Loads one list, "Bancos", through the same snapshot response that WatchLists takes from the
    // server side. That is the name the "name of a tab" case must find taken, while "Mineras"
    // stays free.
    Fixture() {
        messages::PortfolioResponse r;
        r.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
        auto* p = r.add_postfolio();
        p->set_id("P1");
        p->set_nameportfolio("Bancos");
        lists.apply(r);
    }
};

// A form that passes the desk's checks as it stands, so a test can spoil one field and know which
// one caused the refusal. The blanks around the symbol must be gone in the request, where it reads
// "CHILE".
WatchListDesk::AddAssetForm addForm() {
    WatchListDesk::AddAssetForm f;
    f.list = "Bancos";
    f.symbol = QStringLiteral("  CHILE ");
    f.market = messages::BCS;
    f.marketText = QStringLiteral("BCS");
    f.settlType = messages::T2;
    f.settlText = QStringLiteral("T2");
    f.securityType = messages::CS;
    // The same symbol on another settlement is another row.
    f.listed = {{QStringLiteral("CHILE"), QStringLiteral("CASH"), QStringLiteral("BCS")}};
    return f;
}

// Market, settlement, id and last price differ from those of addForm(), so the remove request can
// match only if the row's own statistic is sent. No security type is set, and none appears in the
// expected text.
messages::Statistic listedRow() {
    messages::Statistic s;
    s.set_id("row7");
    s.set_symbol("SQM-B");
    s.set_securityexchange(messages::BVL);
    s.set_settltype(messages::CASH);
    s.set_last(41000);
    return s;
}

// run takes the fixture as an argument because the table outlives the tests' fixtures: the entries
// hold no state, and each run works on a new desk and link.
struct Operation {
    const char* name;
    std::function<DeskReply(Fixture&)> run;
    const char* expected;  // text format of the PortfolioRequest
};

// Built once, on the first call, and shared by two tests. An entry added here must therefore
// produce its expected request on a working link, and a NotSent reply with the title "Error" and
// some text on a dropped or missing one.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"snapshot", [](Fixture& f) { return f.desk.snapshot(); },
         R"(statusPortfolio: SNAPSHOT_PORTFOLIO marketdataControllerId: "id1" username: "ana")"},
        {"new list", [](Fixture& f) { return f.desk.newList(f.lists, "Mineras", "win3"); },
         R"(statusPortfolio: NEW_PORTFOLIO marketdataControllerId: "win3" namePortfolio: "Mineras" username: "ana")"},
        {"add asset", [](Fixture& f) { return f.desk.addAsset(addForm()); },
         R"(statusPortfolio: ADD_ASSET namePortfolio: "Bancos" username: "ana"
            asset { symbol: "CHILE" securityexchange: BCS
                    statistic { id: "id1" symbol: "CHILE" securityExchange: BCS settlType: T2 securityType: CS } })"},
        {"add asset of a fund: its own type, not the box's",
         [](Fixture& f) {
             // The box says MON and the fund type says CFI. The expected statistic carries CFI, so
             // a fund type, when set, wins over the type chosen in the box.
             auto form = addForm();
             form.market = messages::BVL;
             form.securityType = messages::MON;
             form.fundType = messages::CFI;
             return f.desk.addAsset(form);
         },
         R"(statusPortfolio: ADD_ASSET namePortfolio: "Bancos" username: "ana"
            asset { symbol: "CHILE" securityexchange: BVL
                    statistic { id: "id1" symbol: "CHILE" securityExchange: BVL settlType: T2 securityType: CFI } })"},
        {"remove asset: the row's statistic whole",
         [](Fixture& f) { return f.desk.removeAsset("Bancos", listedRow(), QStringLiteral("SQM-B")); },
         R"(statusPortfolio: REMOVE_ASSET namePortfolio: "Bancos" username: "ana"
            asset { symbol: "SQM-B" securityexchange: BVL
                    statistic { id: "row7" symbol: "SQM-B" securityExchange: BVL settlType: CASH last: 41000 } })"},
        {"delete", [](Fixture& f) { return f.desk.deleteList(QStringLiteral("Bancos"), "win3", [] { return true; }); },
         R"(statusPortfolio: DELETE_PORTFOLIO namePortfolio: "Bancos" username: "ana" marketdataControllerId: "win3")"},
        {"delete from a window without id",
         [](Fixture& f) { return f.desk.deleteList(QStringLiteral("Bancos"), "  ", [] { return true; }); },
         R"(statusPortfolio: DELETE_PORTFOLIO namePortfolio: "Bancos" username: "ana")"},
    };
    return table;
}

TEST(WatchListDesk, SendsEachRequestAsBuilt) {
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        Fixture f;
        const DeskReply reply = op.run(f);
        EXPECT_EQ(reply.status, Status::Sent);
        EXPECT_TRUE(reply.text.isEmpty());
        // Stops this test before sent[0] is read if nothing was recorded. Exactly one message also
        // rules out a request sent twice.
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_TRUE(sentAs<messages::PortfolioRequest>(*f.link.sent[0], op.expected));
    }
}

TEST(WatchListDesk, ReportsNotSentWhenTheLinkDropsOrIsMissing) {
    for (const auto link : {RecordingSender::Link::Down, RecordingSender::Link::Missing}) {
        for (const auto& op : operations()) {
            SCOPED_TRACE(op.name);
            Fixture f;
            // The fixture is built with a working link and switched afterwards, so the operation
            // itself is the same one that succeeds in the test above.
            f.link.link = link;
            const DeskReply reply = op.run(f);
            EXPECT_EQ(reply.status, Status::NotSent);
            // Every edit says why it did not go: none is dropped with only a log line.
            EXPECT_EQ(reply.title, QStringLiteral("Error"));
            EXPECT_FALSE(reply.text.isEmpty());
            EXPECT_TRUE(f.link.sent.empty());
        }
    }
    // The delete in its own words.
    Fixture f;
    // The loop checks just that some text is there; this pins the exact words for a delete, which
    // the grid shows to the user.
    f.link.link = RecordingSender::Link::Down;
    const DeskReply reply = f.desk.deleteList(QStringLiteral("Bancos"), "win3", [] { return true; });
    EXPECT_EQ(reply.title, QStringLiteral("Error"));
    EXPECT_EQ(reply.text, QStringLiteral("No se pudo eliminar el portafolio."));
}

TEST(WatchListDesk, RefusesWhatIsIncompleteTakenOrProtected) {
    struct Case {
        const char* name;
        std::function<DeskReply(Fixture&)> run;
        const char* title;
        const char* text;
    };
    // Turns a change to the form into a runnable case. The change is captured by value, because
    // the returned lambda runs later from the table, and each run starts again from a new
    // addForm().
    const auto addWith = [](std::function<void(WatchListDesk::AddAssetForm&)> change) {
        return [change](Fixture& f) {
            auto form = addForm();
            change(form);
            return f.desk.addAsset(form);
        };
    };
    // Every case but the last is titled "Error"; the protected main list has its own title, "No
    // permitido". The texts are compared whole, spelling included, since they are what the user
    // reads.
    const std::vector<Case> cases = {
        {"blank symbol", addWith([](auto& form) { form.symbol = QStringLiteral("   "); }), "Error",
         "Instrumento vacío"},
        {"no market", addWith([](auto& form) { form.market.reset(); }), "Error",
         "Faltan datos para agregar el instrumento"},
        {"no settlement", addWith([](auto& form) { form.settlType.reset(); }), "Error",
         "Faltan datos para agregar el instrumento"},
        {"no user",
         [](Fixture& f) {
             // A name of blanks counts as no user once trimmed, and gets the same text as a
             // missing market or settlement.
             f.user = "  ";
             return f.desk.addAsset(addForm());
         },
         "Error", "Faltan datos para agregar el instrumento"},
        {"already listed", addWith([](auto& form) {
             // This row equals the form in symbol, settlement and market: CHILE, T2, BCS. The CASH
             // row already in the form differs in settlement alone and must not block the add, as
             // the sent "add asset" request shows.
             form.listed.push_back({QStringLiteral("CHILE"), QStringLiteral("T2"), QStringLiteral("BCS")});
         }),
         "Error", "El instrumento ya está en el portafolio"},
        {"name of a tab", [](Fixture& f) { return f.desk.newList(f.lists, "Bancos", "win3"); }, "Error",
         "El nombre del portafolio ya existe"},
        {"name of the plus tab", [](Fixture& f) { return f.desk.newList(f.lists, "+", "win3"); }, "Error",
         "El nombre del portafolio ya existe"},
        {"no row chosen",
         [](Fixture& f) { return f.desk.removeAsset("Bancos", std::nullopt, QStringLiteral("SQM-B")); }, "Error",
         "Symbolo no selecionado"},
        {"delete a blank name",
         [](Fixture& f) { return f.desk.deleteList(QStringLiteral(" "), "win3", [] { return true; }); }, "Error",
         "Portafolio inválido."},
        {"delete the main list",
         [](Fixture& f) { return f.desk.deleteList(QStringLiteral("PRINCIPAL"), "win3", [] { return true; }); },
         "No permitido", "No puedes eliminar el portafolio Principal."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const DeskReply reply = c.run(f);
        EXPECT_EQ(reply.status, Status::Refused);
        // The expected texts are UTF-8 literals with accented letters, so they are converted with
        // fromUtf8 before the comparison.
        EXPECT_EQ(reply.title, QString::fromUtf8(c.title));
        EXPECT_EQ(reply.text, QString::fromUtf8(c.text));
        // The check is on tried, not on sent: a refusal has to stop before anything is offered to
        // the link.
        EXPECT_TRUE(f.link.tried.empty());
    }
}

TEST(WatchListDesk, AsksBeforeDeletingAndSendsNothingWhenTheUserSaysNo) {
    Fixture f;
    int asked = 0;
    const DeskReply reply = f.desk.deleteList(QStringLiteral("Bancos"), "win3", [&] {
        ++asked;
        return false;
    });
    // Asked exactly once. The user's own no gives Declined, not Refused, and has no text, since
    // there is nothing to explain to someone who just cancelled.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(reply.status, Status::Declined);
    EXPECT_TRUE(reply.text.isEmpty());
    EXPECT_TRUE(f.link.tried.empty());
    // A refused delete never asks.
    f.desk.deleteList(QStringLiteral("Principal"), "win3", [&] { return ++asked > 0; });
    EXPECT_EQ(asked, 1);
}

// The list is read again once the user answers: one that went meanwhile gets nothing sent.
TEST(WatchListDesk, ADeleteAnsweredAfterItsListWentSendsNothing) {
    // The confirmation says yes in both rounds; the one difference is whether the second callback
    // still finds the list. This separates a list that went from a user who declined.
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "still listed" : "gone");
        Fixture f;
        // Set by the confirmation and checked by the second callback, so reading the list before
        // the question is answered fails the test even if the result would be the same.
        bool answered = false;
        const DeskReply reply = f.desk.deleteList(
            QStringLiteral("AUDX"), "win3",
            [&] {
                answered = true;
                return true;
            },
            [&] {
                EXPECT_TRUE(answered) << "read after the answer, not before";
                return listed;
            });
        // Still listed gives Sent, one message and no text. Gone gives Refused, no message, and a
        // text that names the list and says nothing was sent.
        EXPECT_EQ(reply.status, listed ? Status::Sent : Status::Refused);
        EXPECT_EQ(f.link.sent.size(), listed ? 1u : 0u);
        EXPECT_EQ(reply.text,
                  listed ? QString() : QString::fromUtf8("El portafolio \"AUDX\" ya no existe: no se envió nada"));
    }
}

}  // namespace
