// The account desk: a custody correction as it leaves, the corrections kept back (with the
// texts shown) and a correction the link did not take.
#include "blotter/desk/AccountDesk.h"
#include "RecordingSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Field = CustodyRows::Field;
using Status = DeskReply::Status;

// The rows built here share the account, ph, pm and market price, so two of them differ only in
// instrument and available quantity. Fields not set here stay out of the expected texts, which is
// why priceVariation and compraPlazo appear only in the cases that correct them.
messages::PositionHistory row(const std::string& instrument, double available) {
    messages::PositionHistory r;
    r.set_instrument(instrument);
    r.set_account("1234-5");
    r.set_availablequantity(available);
    r.set_ph(10);
    r.set_pm(20);
    r.set_marketprice(1500.5);
    return r;
}

// The CHILE row at index 1 must equal the row that form() edits. With any other quantity the desk
// would take each form for an edit of a replaced row and refuse it.
const std::vector<messages::PositionHistory> kShown = {row("SQM-B", 100), row("CHILE", 300)};

// Builds a correction of the CHILE row that meets the desk's conditions as long as field and value
// are good; a test then spoils one thing at a time. No confirm is set, and such a form goes out
// without a question.
AccountDesk::CustodyCorrection form(std::optional<Field> field, double number = 0, std::string instrument = {}) {
    AccountDesk::CustodyCorrection f;
    f.row = row("CHILE", 300);
    f.field = field;
    f.number = number;
    f.instrument = std::move(instrument);
    f.editable = true;
    // A pointer, not a copy: the list must outlive the call to correctCustody, and a test can
    // change the rows while the question is open.
    f.shown = &kShown;
    f.instruments = {"SQM-B", "CHILE", "CHILE-OSA", "COPEC"};
    return f;
}

// Checks the whole message, so a correction that also altered or dropped another field of the row
// would fail.
TEST(AccountDesk, SendsTheRowWithTheOneFieldCorrected) {
    struct Case {
        AccountDesk::CustodyCorrection form;
        const char* expected;
    };
    // The price variation may be negative: -3.25 goes out here, while the same number for Pm is
    // refused in the next test.
    const std::vector<Case> cases = {
        {form(Field::AvailableQuantity, 250),
         R"(instrument: "CHILE" account: "1234-5" availableQuantity: 250 ph: 10 pm: 20 marketPrice: 1500.5)"},
        {form(Field::PriceVariation, -3.25),
         R"(instrument: "CHILE" account: "1234-5" availableQuantity: 300 ph: 10 pm: 20 marketPrice: 1500.5
            priceVariation: -3.25)"},
        {form(Field::CompraPlazo, 7),
         R"(instrument: "CHILE" account: "1234-5" availableQuantity: 300 ph: 10 pm: 20 marketPrice: 1500.5
            compraPlazo: 7)"},
        // The instrument takes the market's spelling of the text; the number is not looked at.
        {form(Field::Instrument, 99, "chile-osa"),
         R"(instrument: "CHILE-OSA" account: "1234-5" availableQuantity: 300 ph: 10 pm: 20 marketPrice: 1500.5)"},
    };
    // A new link for each case keeps the count of sent messages at one. The count is asserted
    // before sent[0] is read, and the row handed back to the caller must match the one that left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        RecordingSender link;
        AccountDesk desk(link.gate());
        const auto result = desk.correctCustody(c.form);
        EXPECT_EQ(result.reply.status, Status::Sent);
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_TRUE(sentAs<messages::PositionHistory>(*link.sent[0], c.expected));
        EXPECT_TRUE(sentAs<messages::PositionHistory>(result.corrected, c.expected));
    }
}

TEST(AccountDesk, KeepsBackWhatMayNotOrNoLongerBeCorrected) {
    auto locked = form(Field::Ph, 1);
    locked.editable = false;
    // The form holds 299 while the shown CHILE row has 300, so the row being edited is no longer
    // among those shown.
    auto stale = form(Field::Ph, 1);
    stale.row = row("CHILE", 299);  // a snapshot has replaced the row since the edit began
    auto nothingShown = form(Field::Ph, 1);
    nothingShown.shown = nullptr;
    auto noList = form(Field::Instrument, 0, "COPEC");
    // COPEC is normally listed, so emptying the list is the only cause of this refusal. An empty
    // list gets its own text, different from that for a name the list lacks.
    noList.instruments.clear();
    struct Case {
        const char* name;
        AccountDesk::CustodyCorrection form;
        // False for refusals that stay silent: the status is Refused but the text is empty.
        bool told;
        // The default serves the two cases that give no text of their own: a replaced row and no
        // rows at all get the same message.
        const char* text = "La posición se actualizó mientras se editaba. Revise los valores nuevos y corrija otra "
                           "vez si hace falta.";
    };
    for (const auto& c : std::vector<Case>{
             {"not a corrected field", form(std::nullopt, 1), false},
             {"user may not correct", locked, false},
             {"row replaced meanwhile", stale, true},
             {"no rows shown", nothingShown, true},
             {"a negative quantity", form(Field::AvailableQuantity, -5), true, "El valor no puede ser negativo: -5,0."},
             {"a negative price", form(Field::Pm, -3.25), true, "El valor no puede ser negativo: -3,25."},
             {"a held instrument in other letters", form(Field::Instrument, 0, "sqm-b"), true,
              "La cuenta 1234-5 ya tiene una posición en SQM-B."},
             {"an instrument the market does not list", form(Field::Instrument, 0, "NADA"), true,
              "NADA no está en la lista de instrumentos del mercado."},
             {"no instrument list yet", noList, true,
              "La lista de instrumentos del mercado aún no llega: no se puede renombrar."},
         }) {
        SCOPED_TRACE(c.name);
        RecordingSender link;
        AccountDesk desk(link.gate());
        const auto result = desk.correctCustody(c.form);
        EXPECT_EQ(result.reply.status, Status::Refused);
        EXPECT_TRUE(link.tried.empty());
        if (!c.told) {
            EXPECT_TRUE(result.reply.text.isEmpty());
            continue;
        }
        EXPECT_EQ(result.reply.title, QStringLiteral("Posiciones de custodia"));
        EXPECT_EQ(result.reply.header, QStringLiteral("La corrección no se envió"));
        // Numbers in the texts use a decimal comma and keep at least one decimal: -5 reads "-5,0"
        // and -3.25 reads "-3,25".
        EXPECT_EQ(result.reply.text, QString::fromUtf8(c.text));
    }
}

// Each form repeats what the row already holds: 300, 10, and "chile", which resolves to the row's
// own CHILE. That last one must not count as a clash with the row itself, so the result is
// Declined and not Refused.
TEST(AccountDesk, AsksNothingAndSendsNothingWhenNothingChanges) {
    int asked = 0;
    for (auto f : {form(Field::AvailableQuantity, 300), form(Field::Ph, 10), form(Field::Instrument, 0, "chile")}) {
        RecordingSender link;
        AccountDesk desk(link.gate());
        // Answers yes, so a question asked by mistake would be counted and would also let the
        // message out.
        f.confirm = [&](const messages::PositionHistory&) { return ++asked, true; };
        const auto result = desk.correctCustody(f);
        EXPECT_EQ(result.reply.status, Status::Declined);
        EXPECT_TRUE(result.reply.text.isEmpty());
        EXPECT_TRUE(link.tried.empty());
    }
    EXPECT_EQ(asked, 0);
}

TEST(AccountDesk, AsksWithTheRowAsItWouldGoOutAndSendsOnlyWhatTheUserAccepts) {
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        RecordingSender link;
        AccountDesk desk(link.gate());
        auto f = form(Field::AvailableQuantity, 1500);
        std::vector<messages::PositionHistory> asked;
        f.confirm = [&](const messages::PositionHistory& now) {
            // Keeps a copy, so the row can be examined after the call has ended. It must already
            // carry the new quantity, 1500 in place of 300.
            asked.push_back(now);
            return accepted;
        };
        const auto result = desk.correctCustody(f);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].availablequantity(), 1500);
        EXPECT_EQ(asked[0].instrument(), "CHILE");
        EXPECT_EQ(result.reply.status, accepted ? Status::Sent : Status::Declined);
        EXPECT_EQ(link.sent.size(), accepted ? 1u : 0u);
        // A no from the user is not an error, so it is as silent as a successful send.
        EXPECT_TRUE(result.reply.text.isEmpty());
    }
}

TEST(AccountDesk, NeitherAsksNorSendsARenameToAnInstrumentTheAccountHoldsNorARowReplacedWhileAsking) {
    RecordingSender link;
    AccountDesk desk(link.gate());
    int asked = 0;
    auto rename = form(Field::Instrument, 0, "SQM-B");
    rename.confirm = [&](const messages::PositionHistory&) { return ++asked, true; };
    auto result = desk.correctCustody(rename);
    EXPECT_EQ(result.reply.status, Status::Refused);
    EXPECT_EQ(result.reply.text, QStringLiteral("La cuenta 1234-5 ya tiene una posición en SQM-B."));
    // The clash is found before the question, so the user is never asked to confirm a rename that
    // would be refused.
    EXPECT_EQ(asked, 0);

    // Another account's instrument is no clash.
    std::vector<messages::PositionHistory> shown = kShown;
    auto other = row("COPEC", 5);
    // The edited row belongs to 1234-5, so COPEC held by 999 leaves the rename free: a clash needs
    // both the same account and the same instrument.
    other.set_account("999");
    shown.push_back(other);
    auto f = form(Field::Instrument, 0, "COPEC");
    f.shown = &shown;
    EXPECT_EQ(desk.correctCustody(f).reply.status, Status::Sent);

    // A snapshot replaces the row while the question is open: the answer sends nothing.
    auto changing = form(Field::Ph, 7);
    changing.shown = &shown;
    changing.confirm = [&](const messages::PositionHistory&) {
        // The form still holds CHILE with 300, which matched when the call began. After this it
        // does not, so the desk has to compare the rows again once the answer is in.
        shown[1] = row("CHILE", 301);
        return true;
    };
    // Drops the COPEC rename recorded above; otherwise the final check for an empty list would
    // fail.
    link.sent.clear();
    result = desk.correctCustody(changing);
    EXPECT_EQ(result.reply.status, Status::Refused);
    EXPECT_EQ(result.reply.header, QStringLiteral("La corrección no se envió"));
    EXPECT_TRUE(link.sent.empty());
}

// A link failure gives NotSent, distinct from Refused: the correction itself was acceptable.
TEST(AccountDesk, SaysTheCorrectionWasNotSentWhenTheLinkDropsOrIsMissing) {
    for (const auto state : {RecordingSender::Link::Down, RecordingSender::Link::Missing}) {
        RecordingSender link;
        link.link = state;
        AccountDesk desk(link.gate());
        const auto result = desk.correctCustody(form(Field::Ph, 5));
        EXPECT_EQ(result.reply.status, Status::NotSent);
        EXPECT_TRUE(link.sent.empty());
        EXPECT_EQ(result.reply.title, QStringLiteral("Posiciones de custodia"));
        EXPECT_EQ(result.reply.header, QStringLiteral("La corrección no se envió"));
        EXPECT_EQ(result.reply.text, QString::fromUtf8(AccountDesk::kLinkDropped));
    }
    // The link drops while the question is open: that is what the user hears, not that the
    // rows changed, even when the drop took the rows.
    RecordingSender link;
    // The last argument reads the link's state at each call, so the gate notices a drop that
    // happens inside confirm.
    const OutGate gate(link.sender(), {}, [&] { return link.link == RecordingSender::Link::Up; });
    AccountDesk desk(gate);
    std::vector<messages::PositionHistory> shown = kShown;
    auto f = form(Field::Ph, 5);
    f.shown = &shown;
    f.confirm = [&](const messages::PositionHistory&) {
        link.link = RecordingSender::Link::Down;
        // Now both reasons to stop hold, the lost link and the vanished row. NotSent with the
        // link's text proves that the link is considered first.
        shown.clear();
        return true;
    };
    const auto result = desk.correctCustody(f);
    EXPECT_EQ(result.reply.status, Status::NotSent);
    EXPECT_EQ(result.reply.text, QString::fromUtf8(AccountDesk::kLinkDropped));
    EXPECT_TRUE(link.sent.empty());
}

}  // namespace
