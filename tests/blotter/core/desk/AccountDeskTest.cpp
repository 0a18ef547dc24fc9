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

const std::vector<messages::PositionHistory> kShown = {row("SQM-B", 100), row("CHILE", 300)};

AccountDesk::CustodyCorrection form(std::optional<Field> field, double number = 0, std::string instrument = {}) {
    AccountDesk::CustodyCorrection f;
    f.row = row("CHILE", 300);
    f.field = field;
    f.number = number;
    f.instrument = std::move(instrument);
    f.editable = true;
    f.shown = &kShown;
    return f;
}

TEST(AccountDesk, SendsTheRowWithTheOneFieldCorrected) {
    struct Case {
        AccountDesk::CustodyCorrection form;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {form(Field::AvailableQuantity, 250),
         R"(instrument: "CHILE" account: "1234-5" availableQuantity: 250 ph: 10 pm: 20 marketPrice: 1500.5)"},
        {form(Field::Pm, -3.25),
         R"(instrument: "CHILE" account: "1234-5" availableQuantity: 300 ph: 10 pm: -3.25 marketPrice: 1500.5)"},
        {form(Field::CompraPlazo, 7),
         R"(instrument: "CHILE" account: "1234-5" availableQuantity: 300 ph: 10 pm: 20 marketPrice: 1500.5
            compraPlazo: 7)"},
        // The instrument takes the text; the number is not looked at.
        {form(Field::Instrument, 99, "CHILE-OSA"),
         R"(instrument: "CHILE-OSA" account: "1234-5" availableQuantity: 300 ph: 10 pm: 20 marketPrice: 1500.5)"},
    };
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
    auto stale = form(Field::Ph, 1);
    stale.row = row("CHILE", 299);  // a snapshot has replaced the row since the edit began
    auto nothingShown = form(Field::Ph, 1);
    nothingShown.shown = nullptr;
    struct Case {
        const char* name;
        AccountDesk::CustodyCorrection form;
        bool told;
    };
    for (const auto& c : std::vector<Case>{{"not a corrected field", form(std::nullopt, 1), false},
                                           {"user may not correct", locked, false},
                                           {"row replaced meanwhile", stale, true},
                                           {"no rows shown", nothingShown, true}}) {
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
        EXPECT_EQ(result.reply.text, QStringLiteral("La posición se actualizó mientras se editaba. Revise los valores "
                                                    "nuevos y corrija otra vez si hace falta."));
    }
}

TEST(AccountDesk, AsksWithTheRowAsItWouldGoOutAndSendsOnlyWhatTheUserAccepts) {
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        RecordingSender link;
        AccountDesk desk(link.gate());
        auto f = form(Field::AvailableQuantity, 1500);
        std::vector<messages::PositionHistory> asked;
        f.confirm = [&](const messages::PositionHistory& now) {
            asked.push_back(now);
            return accepted;
        };
        const auto result = desk.correctCustody(f);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].availablequantity(), 1500);
        EXPECT_EQ(asked[0].instrument(), "CHILE");
        EXPECT_EQ(result.reply.status, accepted ? Status::Sent : Status::Declined);
        EXPECT_EQ(link.sent.size(), accepted ? 1u : 0u);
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
    EXPECT_EQ(asked, 0);

    // The same name again is no rename; another account's instrument is no clash either.
    std::vector<messages::PositionHistory> shown = kShown;
    auto other = row("COPEC", 5);
    other.set_account("999");
    shown.push_back(other);
    for (const char* name : {"CHILE", "COPEC"}) {
        auto f = form(Field::Instrument, 0, name);
        f.shown = &shown;
        EXPECT_EQ(desk.correctCustody(f).reply.status, Status::Sent) << name;
    }

    // A snapshot replaces the row while the question is open: the answer sends nothing.
    auto changing = form(Field::Ph, 7);
    changing.shown = &shown;
    changing.confirm = [&](const messages::PositionHistory&) {
        shown[1] = row("CHILE", 301);
        return true;
    };
    link.sent.clear();
    result = desk.correctCustody(changing);
    EXPECT_EQ(result.reply.status, Status::Refused);
    EXPECT_EQ(result.reply.header, QStringLiteral("La corrección no se envió"));
    EXPECT_TRUE(link.sent.empty());
}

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
        EXPECT_EQ(result.reply.text, QStringLiteral("No hay conexión con el servidor. La posición queda como estaba."));
    }
}

}  // namespace
