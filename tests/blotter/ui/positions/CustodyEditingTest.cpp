// An administrator's corrections in the custody table, on rows handed to the models: a row
// replaced while it was being edited, the right taken away during an edit, and the instrument.
#include "CustodyTableDriver.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/account/AccountTab.h"
#include "blotter/controller/account/PositionHistoricalController.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/RowFilterProxy.h"
#include "blotter/model/account/CustodyTableModel.h"
#include "blotter/model/UserModel.h"
#include "support/SentMessages.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>

#include <memory>

namespace {

using Col = CustodyTableModel::Column;
using custodytest::editCell;
using custodytest::retype;

// Opens editors in a shown custody table, types corrections into them and checks three results:
// the messages SentMessages captured, the dialogs Dialogs recorded and the text left in the cells.
// Rows get in as account snapshots applied to AccountModel, and the administrator's right through
// UserModel. Model changes are delivered as posted events, so drain() has to run before a test
// looks at the table; it sends what is queued without starting an event loop. Dialogs are answered
// by the recorder, so retype() returns with the question already settled and takeShown() tells
// what was asked.
void drain() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, 0);
}

// The account is fixed to CTA1, the same one user() holds and arrive() uses as the snapshot's id.
messages::PositionHistory custody(const std::string& instrument, double available) {
    messages::PositionHistory p;
    p.set_account("CTA1");
    p.set_instrument(instrument);
    p.set_availablequantity(available);
    return p;
}

// Both variants share name, account and the "operador" access, so swapping user(true) for
// user(false) takes away the "admin" access and changes nothing else.
messages::User user(bool admin) {
    messages::User u;
    u.set_username("ana");
    u.add_account("CTA1");
    u.mutable_roles()->add_access("operador");
    if (admin)
        u.mutable_roles()->add_access("admin");
    return u;
}

class CustodyEditing : public ::testing::Test {
protected:
    void SetUp() override {
        // Events left by earlier tests are delivered before the reset, so they cannot land on the
        // state this test builds.
        drain();
        Repository::resetForTests();
        Dialogs::startRecording();
        sent = std::make_unique<SentMessages>();
        UserModel::instance().setUser(user(true));
        // The market's instrument list: what a rename may name.
        for (const char* symbol : {"LTM", "SQM-B", "LTM-B", "COPEC"}) {
            messages::Security listed;
            listed.set_symbol(symbol);
            listed.set_securityexchange(messages::BCS);
            Repository::putSecurity(listed);
        }
        // The rows are applied before the view exists, so it has to pick up what AccountModel
        // already holds; the row count below confirms that.
        arrive({custody("LTM", 100), custody("SQM-B", 200)});
        view = std::make_unique<PositionHistoricalController>();
        view->resize(1200, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_EQ(table()->model()->rowCount(), 2);
    }
    void TearDown() override {
        // The view goes first, while the recorder and the captured link are still in place for
        // anything it does on closing. The later drain flushes what remains queued before the
        // shared state is reset.
        view.reset();
        sent.reset();
        Dialogs::stopRecording();
        drain();
        Repository::resetForTests();
    }
    // Sends the account's complete list, not a change to it: a test passes every row it wants to
    // keep. Each call uses a higher sequence number than the last, starting at 1, and drains so
    // that the table is current on return.
    void arrive(const std::vector<messages::PositionHistory>& records) {
        messages::SnapshotPositionHistory s;
        s.set_id("CTA1");
        for (const auto& r : records)
            *s.add_positionshistory() = r;
        AccountModel::instance().applyCustody(s, ++seq);
        drain();
    }
    QTableView* table() const { return view->tableView(); }
    // The text as displayed, in the table's own format: a quantity of 200 reads "200,0".
    QString cell(int row, int column) const { return table()->model()->index(row, column).data().toString(); }

    std::unique_ptr<SentMessages> sent;
    std::unique_ptr<PositionHistoricalController> view;
    std::uint64_t seq = 0;
};

TEST_F(CustodyEditing, ACommitOnARowReplacedMeanwhileIsNotSentAndEditsNoOtherRow) {
    QLineEdit* editor = editCell(table(), 0, Col::AvailableQuantity);
    ASSERT_NE(editor, nullptr);
    // LTM goes from 100 to 7 while its editor is open, so the 5 typed next was meant for a row
    // that no longer exists as the user saw it. The cell must end at 7,0, neither 5 nor 100.
    arrive({custody("LTM", 7), custody("SQM-B", 200)});
    retype(editor, QStringLiteral("5"));
    EXPECT_EQ(sent->size(), 0u);
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().message.header, QStringLiteral("La corrección no se envió"));
    EXPECT_EQ(cell(0, Col::AvailableQuantity), QStringLiteral("7,0"));
    EXPECT_EQ(cell(1, Col::AvailableQuantity), QStringLiteral("200,0"));
}

TEST_F(CustodyEditing, TakingTheRightAwayClosesTheOpenEditWithNothingCommitted) {
    // Closing an edit may delete the editor, and a QPointer then turns null instead of dangling;
    // hence the check below accepts either a null or a hidden editor.
    QPointer<QLineEdit> editor = editCell(table(), 1, Col::AvailableQuantity);
    ASSERT_NE(editor, nullptr);
    // The 9 is typed without Enter, so the edit is still pending when the right goes away.
    QTest::keyClicks(editor, QStringLiteral("9"));
    UserModel::instance().setUser(user(false));
    drain();
    EXPECT_TRUE(!editor || !editor->isVisible());
    EXPECT_EQ(sent->size(), 0u);
    EXPECT_EQ(cell(1, Col::AvailableQuantity), QStringLiteral("200,0"));
    // The right is needed to open an editor too, not just to commit one.
    EXPECT_EQ(editCell(table(), 1, Col::AvailableQuantity), nullptr);
}

TEST_F(CustodyEditing, TheInstrumentIsTrimmedAndABlankOneRefused) {
    QLineEdit* editor = editCell(table(), 0, Col::Instrument);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("LTM"));
    retype(editor, QStringLiteral("   "));
    // A blank name leaves the editor open for another try, which is why the same pointer can be
    // used again below.
    EXPECT_TRUE(editor->isVisible());
    retype(editor, QStringLiteral(" LTM-B "));
    ASSERT_EQ(sent->of<messages::PositionHistory>().size(), 1u);
    const auto correction = sent->of<messages::PositionHistory>().front();
    EXPECT_EQ(correction.instrument(), "LTM-B");
    // The correction carries the whole row: the quantity goes along unchanged with the new name.
    EXPECT_EQ(correction.availablequantity(), 100);
    // No snapshot has come back at this point; the table shows the new name as soon as the
    // correction is sent.
    EXPECT_EQ(cell(0, Col::Instrument), QStringLiteral("LTM-B"));
    const auto asked = Dialogs::takeShown();
    // Exactly one dialog for two commits: the blank attempt raised neither a question nor an
    // alert.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Dialogs::Kind::Confirm);
    EXPECT_EQ(asked[0].message.text, QStringLiteral("Cuenta: CTA1\nInstrumento: LTM → LTM-B"));
}

TEST_F(CustodyEditing, ARenameToAnInstrumentTheAccountHoldsIsRefusedWithoutAsking) {
    QLineEdit* editor = editCell(table(), 0, Col::Instrument);
    ASSERT_NE(editor, nullptr);
    // SQM-B is on the market's list, so only the account's second row can be the ground for
    // refusing it.
    retype(editor, QStringLiteral("SQM-B"));
    EXPECT_EQ(sent->size(), 0u);
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Alert);
    EXPECT_EQ(shown[0].message.text, QStringLiteral("La cuenta CTA1 ya tiene una posición en SQM-B."));
    EXPECT_EQ(cell(0, Col::Instrument), QStringLiteral("LTM"));
}

// What a rename and a number are checked against before anyone is asked: the account's
// holdings and the market's list without regard to letter case, and the sign.
TEST_F(CustodyEditing, ACorrectionIsCheckedBeforeTheQuestionAndAnUnchangedOneAsksNothing) {
    // The alerts quote the held spelling, not the typed one: "sqm-b" is answered with SQM-B. In
    // the last two cases "100" equals the stored 100,0 and "ltm" equals LTM, so there is nothing
    // to correct.
    const struct {
        const char* name;
        int column;
        const char* typed;
        const char* alert;  // null: nothing is shown
    } cases[] = {
        {"a held instrument in other letters", Col::Instrument, "sqm-b",
         "La cuenta CTA1 ya tiene una posición en SQM-B."},
        {"an instrument the market does not list", Col::Instrument, "NOEXISTE",
         "NOEXISTE no está en la lista de instrumentos del mercado."},
        {"a negative quantity", Col::AvailableQuantity, "-5", "El valor no puede ser negativo: -5,0."},
        {"the same quantity", Col::AvailableQuantity, "100", nullptr},
        {"the same instrument in other letters", Col::Instrument, "ltm", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case edits row 0 again, which works because each one must leave it at LTM and
        // 100,0.
        QPointer<QLineEdit> editor = editCell(table(), 0, c.column);
        ASSERT_NE(editor, nullptr);
        retype(editor, QString::fromUtf8(c.typed));
        const auto shown = Dialogs::takeShown();
        if (c.alert) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, Dialogs::Kind::Alert);
            EXPECT_EQ(shown[0].message.text, QString::fromUtf8(c.alert));
        } else {
            EXPECT_TRUE(shown.empty());
        }
        // Unlike a blank name, a refused or unchanged value closes the editor.
        EXPECT_TRUE(!editor || !editor->isVisible());
        EXPECT_EQ(sent->size(), 0u);
        EXPECT_EQ(cell(0, Col::Instrument), QStringLiteral("LTM"));
        EXPECT_EQ(cell(0, Col::AvailableQuantity), QStringLiteral("100,0"));
    }
    // A rename takes the market's spelling.
    QLineEdit* editor = editCell(table(), 0, Col::Instrument);
    ASSERT_NE(editor, nullptr);
    retype(editor, QStringLiteral("copec"));
    // One message in total, counted since the start of the test, so none of the cases above sent
    // anything late.
    ASSERT_EQ(sent->of<messages::PositionHistory>().size(), 1u);
    EXPECT_EQ(sent->of<messages::PositionHistory>()[0].instrument(), "COPEC");
    EXPECT_EQ(cell(0, Col::Instrument), QStringLiteral("COPEC"));
}

// The link drops while the question is open: the user is told that, the rows stay as the last
// known, marked, and the tab says the link is down until it is back.
TEST_F(CustodyEditing, ALinkDropWhileAskingSaysTheLinkDroppedAndKeepsTheRowsMarked) {
    // The link is up first, so the notice starts hidden and the drop below is a real change of
    // state.
    UserModel::instance().setConnected(true);
    auto* notice = view->findChild<QLabel*>(QStringLiteral("linkNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    QLineEdit* editor = editCell(table(), 1, Col::AvailableQuantity);
    ASSERT_NE(editor, nullptr);
    Dialogs::Answer yes;
    // Runs while the question is on screen, placing the drop between pressing Enter and the
    // answer.
    yes.whileOpen = [this] {
        // What a drop does: sends fail, the client hears the disconnection.
        sent->linkUp = false;
        AccountModel::instance().applyLinkDropped();
        UserModel::instance().applyConnected(false);
        drain();
    };
    Dialogs::queueAnswer(yes);
    retype(editor, QStringLiteral("150"));
    const auto shown = Dialogs::takeShown();
    // Both dialogs come from one commit: the question, asked while the link was up, and then the
    // alert once the answer finds it down.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
    EXPECT_EQ(shown[1].message.header, QStringLiteral("La corrección no se envió"));
    EXPECT_EQ(shown[1].message.text, QString::fromUtf8(AccountDesk::kLinkDropped));
    EXPECT_EQ(sent->size(), 0u);
    // The rows stay, as the last known, and the tab says why.
    ASSERT_EQ(table()->model()->rowCount(), 2);
    // The 150 that was typed must not show, since it never left.
    EXPECT_EQ(cell(1, Col::AvailableQuantity), QStringLiteral("200,0"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QString::fromUtf8(AccountTab::kLinkDownNotice));
    const auto index = table()->model()->index(1, Col::AvailableQuantity);
    // Italics and the tooltip mark a row as last known; both are read from the model's roles, not
    // from the painted table.
    EXPECT_TRUE(index.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), QString::fromUtf8(RowFilterProxy::kLastKnownTip));

    // Back: what the server sends again replaces them, unmarked.
    UserModel::instance().setConnected(true);
    EXPECT_FALSE(notice->isVisible());
    // Reconnecting empties the table at once, so last known rows are never mixed with fresh ones
    // while the new snapshot is awaited.
    EXPECT_EQ(table()->model()->rowCount(), 0);
    arrive({custody("LTM", 100), custody("SQM-B", 210)});
    ASSERT_EQ(table()->model()->rowCount(), 2);
    EXPECT_FALSE(table()->model()->index(1, Col::AvailableQuantity).data(Qt::FontRole).value<QFont>().italic());
}

}  // namespace
