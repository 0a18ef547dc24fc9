// The settings dialog that "Configuraciones" opens: tabs, password change, book orientation.
#include "FooterFixture.h"

#include "support/LogSinks.h"
#include "module/protocolbuff/crypt/AESEncryption.h"
#include "blotter/utils/EncryptionUtil.h"
#include "blotter/service/PasswordChange.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "support/MouseReach.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

namespace {

// Exercises the settings window through clicks and typed text, then looks at the messages sent,
// the alerts shown and the fields left behind. SetUp stores a full user record in the Repository
// and keeps its own copy, which the tests compare with what is sent. A test normally calls open(),
// then type() and press("acceptButton"); type() and press() act on the window held in dialog, so
// open() must come first. Success is simulated by passing a user list to PasswordChange::onAnswer.
class Settings : public FooterFixture {
protected:
    void SetUp() override {
        FooterFixture::SetUp();
        record.set_id("7");
        record.set_username("ana");
        record.set_email("ana@example.invalid");
        record.set_fname("Ana");
        record.set_lname("Rojas");
        record.add_account("ACC-1");
        record.add_marginaccount("M-1");
        record.set_phone("+56 9 1234");
        record.set_active(true);
        record.set_token("tok-123");
        record.set_isadmin(true);
        record.set_statususer(messages::SNAPSHOT_USER);
        record.mutable_roles()->add_codeoperator("OP1");
        Repository::setUser(record);
        key = EncryptionUtil::deploymentKey().value();
    }
    // "Configuraciones" clicked: the settings window it opened, or null.
    QWidget* clickSettings() {
        // Windows present before the click are excluded, because an earlier settings window may
        // still be open under the same object name; the compact test has two at once and needs the
        // new one.
        const auto before = QApplication::topLevelWidgets();
        click("changePassword");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->objectName() == QLatin1String("settingsDialog"))
                return w;
        return nullptr;
    }
    QWidget* open() {
        dialog = clickSettings();
        return dialog;
    }
    QLineEdit* field(const char* name) const { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton* dialogButton(const char* name) const {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on to its
    // next statement.
    void press(const char* name) const { ASSERT_TRUE(clickAsUser(dialogButton(name))); }
    // Replaces what each field holds by typing.
    void type(const QString& first, const QString& second, const QString& current = QStringLiteral("Clave-actual")) {
        for (const auto& [name, text] : {std::pair{"txtCurrentPassword", current}, std::pair{"txtPassword", first},
                                         std::pair{"txtRepeatPassword", second}}) {
            // Typing adds to the existing text, so each field is emptied first; this lets a test
            // call type() repeatedly on one dialog.
            field(name)->clear();
            typeInto(field(name), text);
        }
    }

    // Stays as SetUp filled it, so it serves as the reference for both the message sent and the
    // record the Repository still holds.
    messages::User record;
    std::string key;
    // A QPointer turns null when the window is deleted, so a test can check whether the dialog
    // still exists without touching freed memory.
    QPointer<QWidget> dialog;
};

TEST_F(Settings, DialogHasBothTabsOrOnlyThePasswordOneWhenCompact) {
    ASSERT_TRUE(open());
    EXPECT_EQ(dialog->size(), QSize(400, 400));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_FALSE(dialog->isModal());
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabPane"));
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Restablecer contraseña"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Modo de Escritorio"));
    for (const char* name : {"txtCurrentPassword", "txtPassword", "txtRepeatPassword"})
        EXPECT_EQ(field(name)->echoMode(), QLineEdit::Password) << name;
    EXPECT_EQ(dialogButton("acceptButton")->text(), QStringLiteral("Aceptar"));
    EXPECT_EQ(dialogButton("cancelButton")->text(), QStringLiteral("Cancelar"));
    EXPECT_FALSE(dialogButton("acceptButton")->isDefault());
    // Qt lets Enter press an autoDefault button of a dialog; with both flags off, Enter in a
    // password field does not press this one.
    EXPECT_FALSE(dialogButton("acceptButton")->autoDefault());

    // Set while the first dialog is open, so only the next one is created in compact form and the
    // two can be told apart below.
    Repository::isLight = true;
    QPointer<QWidget> compact = clickSettings();
    ASSERT_TRUE(compact);
    EXPECT_NE(compact.data(), dialog.data());
    EXPECT_EQ(compact->size(), QSize(400, 400));
    auto* compactTabs = compact->findChild<QTabWidget*>(QStringLiteral("tabPane"));
    ASSERT_EQ(compactTabs->count(), 1);
    EXPECT_EQ(compactTabs->tabText(0), QString::fromUtf8("Restablecer contraseña"));
    EXPECT_FALSE(compact->findChild<QCheckBox*>());

    // "Cancelar" closes (and drops) its own dialog only.
    ASSERT_TRUE(clickAsUser(compact->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    // A widget dropped with deleteLater() is destroyed only when its deferred delete event is
    // handled. Flushing those events here makes the null check on compact meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(compact);
    EXPECT_TRUE(dialog);
    EXPECT_EQ(sent->size(), 0u);
}

TEST_F(Settings, InvalidEntriesAreRefusedAndNothingIsSent) {
    ASSERT_TRUE(open());
    // Each row holds new password, repetition, current password and expected text. The rows also
    // fix the order of the checks: "abc" with no repetition is reported as empty, not as a
    // mismatch, and "Clave1" against "clave1" as a mismatch although both are shorter than the
    // refused 7 characters of "Clave-1". Case and a trailing blank count as differences.
    const std::tuple<QString, QString, QString, const char*> cases[] = {
        {"", "", "Clave-actual", FooterController::kEmptyFields},
        {"abc", "", "Clave-actual", FooterController::kEmptyFields},
        {"", "abc", "Clave-actual", FooterController::kEmptyFields},
        {"Clave-nueva", "Clave-nueva", "", FooterController::kEmptyFields},
        {"Clave1", "clave1", "Clave-actual", FooterController::kMismatch},
        {"clave", "clave ", "Clave-actual", FooterController::kMismatch},
        {"Clave-1", "Clave-1", "Clave-actual", AdminDesk::kShortPassword},
    };
    for (const auto& [first, second, current, text] : cases) {
        type(first, second, current);
        press("acceptButton");
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u) << first.toStdString();
        EXPECT_EQ(shown[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(shown[0].header.isEmpty());
        EXPECT_EQ(shown[0].text, QString::fromUtf8(text));
        EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
        // A refusal leaves the entries in place. The next row starts from them, which is why
        // type() has to clear.
        EXPECT_EQ(field("txtPassword")->text(), first);
        EXPECT_EQ(field("txtRepeatPassword")->text(), second);
    }
    // Checked once after the loop, so it covers all the rows together.
    EXPECT_EQ(sent->size(), 0u);
}

TEST_F(Settings, ValidChangeSendsOneEncryptedUpdateOfTheCurrentRecord) {
    ASSERT_TRUE(open());
    // Non-ASCII letters and a double blank inside show that the text survives UTF-8 conversion and
    // encryption unchanged, with no blanks collapsed.
    const QString typed = QString::fromUtf8("ñandú  2024");
    type(typed, typed);
    press("acceptButton");

    const auto users = sentOf<messages::User>();
    ASSERT_EQ(users.size(), 1u);
    const messages::User& u = users[0];
    EXPECT_EQ(u.statususer(), messages::UPDATE_USER);
    EXPECT_EQ(AESEncryption::decrypt(u.password(), key), typed.toStdString());
    EXPECT_EQ(AESEncryption::decrypt(u.username(), key), "ana");
    // In this update the token field carries the typed current password, encrypted, in place of
    // the session's "tok-123". "Clave-actual" is the default that type() fills in.
    EXPECT_EQ(AESEncryption::decrypt(u.token(), key), "Clave-actual");
    // Puts the four fields the change rewrites (password, token, username and status) back to
    // their reference values. Whatever still differs from record, such as a lost account or role,
    // then fails the comparison.
    messages::User rest = u;
    rest.set_password("");
    rest.set_token(record.token());
    rest.set_username(record.username());
    rest.set_statususer(record.statususer());
    EXPECT_TRUE(MessageUtils::equals(rest, record)) << rest.DebugString();
    // The record held stays as the server sent it.
    EXPECT_TRUE(MessageUtils::equals(*Repository::user(), record));

    // Success is the server's to say: nothing is shown until it answers the update, and
    // neither another kind of answer nor a refusal (which sends no user list) shows it. What was
    // typed stays until then, so a refusal can be corrected.
    for (const auto& [name, text] : {std::pair{"txtCurrentPassword", QStringLiteral("Clave-actual")},
                                     std::pair{"txtPassword", typed}, std::pair{"txtRepeatPassword", typed}})
        EXPECT_EQ(field(name)->text(), text) << name;
    messages::UserList answer;
    answer.set_statususer(messages::SNAPSHOT_USER);
    PasswordChange::onAnswer(answer);
    drain();
    EXPECT_TRUE(alerts().empty());
    // Same message with another status: only UPDATE_USER completes the pending change, so the
    // alert and the emptied fields appear now and not after the SNAPSHOT_USER answer.
    answer.set_statususer(messages::UPDATE_USER);
    PasswordChange::onAnswer(answer);
    drain();
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QString::fromUtf8("Éxito"));
    EXPECT_EQ(shown[0].text, QString::fromUtf8(FooterController::kChanged));
    EXPECT_EQ(shown[0].icon, QMessageBox::Information);
    EXPECT_TRUE(dialog->isVisible());
    for (const char* name : {"txtCurrentPassword", "txtPassword", "txtRepeatPassword"})
        EXPECT_TRUE(field(name)->text().isEmpty()) << name;
    // One change, one alert.
    PasswordChange::onAnswer(answer);
    drain();
    EXPECT_TRUE(alerts().empty());

    // Blanks are a password too.
    type("        ", "        ");
    press("acceptButton");
    // The count includes the first change, so the new message is at index 1. Eight blanks pass
    // both the empty and the length check, which shows that the entry is not trimmed.
    ASSERT_EQ(sentOf<messages::User>().size(), 2u);
    EXPECT_EQ(AESEncryption::decrypt(sentOf<messages::User>()[1].password(), key), "        ");
}

TEST_F(Settings, ChangeThatDoesNotLeaveIsReportedAndKeepsTheFields) {
    auto logger = LogConfig::get("cl.nq.blotter.controller.FooterController");
    std::ostringstream logged;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged);
    // The sink writes into the local stream logged, while the logger can outlive this test. It is
    // therefore removed again right after the press whose output is examined.
    logsinks::add(logger, sink);
    ASSERT_TRUE(open());
    sent->linkUp = false;
    type("nueva-Clave9", "nueva-Clave9");
    press("acceptButton");
    logsinks::remove(logger, sink);
    // What was logged of the update shows neither the password nor its cipher text.
    EXPECT_FALSE(logged.str().empty());
    // A search in an empty log would find nothing either, so the check above that something was
    // logged is what gives this one its value.
    EXPECT_EQ(logged.str().find("nueva-Clave9"), std::string::npos);
    EXPECT_EQ(logged.str().find(AESEncryption::encrypt("nueva-Clave9", key).value()), std::string::npos);
    type("nueva-Clave8", "nueva-Clave8");
    // Discards the alert left by the first failed press; otherwise the count below would be 2
    // instead of 1.
    alerts();
    press("acceptButton");
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(FooterController::kNotSent));
    EXPECT_EQ(field("txtPassword")->text(), QStringLiteral("nueva-Clave8"));
    EXPECT_EQ(field("txtRepeatPassword")->text(), QStringLiteral("nueva-Clave8"));

    // No listener at all (sending throws): the same.
    Repository::setSenderForTests(nullptr);
    // Nothing is retyped: the fields still hold the entries of the failed attempt, so this press
    // passes validation and gets as far as sending.
    press("acceptButton");
    shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(FooterController::kNotSent));
    EXPECT_EQ(field("txtPassword")->text(), QStringLiteral("nueva-Clave8"));
}

TEST_F(Settings, ChangeBeforeTheUserRecordSendsNothingAndKeepsTheFields) {
    Repository::resetForTests();
    // Destroys the old recorder before the new one is constructed. Assigning directly would build
    // the new one first and destroy the old one afterwards.
    sent.reset();
    sent = std::make_unique<SentMessages>();
    ASSERT_TRUE(open());
    type("nueva-Clave8", "nueva-Clave8");
    press("acceptButton");
    EXPECT_EQ(sent->size(), 0u);
    // Without a user record the press has no visible effect at all: no message, no error, and the
    // entries stay.
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(field("txtPassword")->text(), QStringLiteral("nueva-Clave8"));
}

TEST_F(Settings, BookBoxesAreExclusiveAndOnlyATickAsksTheDesktop) {
    std::vector<bool> calls;
    ASSERT_TRUE(open());
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabPane"));
    // The boxes sit on the second page, which must be showing before they can be clicked as a user
    // would.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    auto* vertical = dialog->findChild<QCheckBox*>(QStringLiteral("chkLibroVertical"));
    auto* horizontal = dialog->findChild<QCheckBox*>(QStringLiteral("chkLibroHorizontal"));
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_EQ(vertical->text(), QStringLiteral("Libro Vertical"));
    EXPECT_EQ(horizontal->text(), QStringLiteral("Libro Horizontal"));
    EXPECT_FALSE(vertical->isChecked());
    EXPECT_FALSE(horizontal->isChecked());

    // No desktop screen: only the boxes change.
    ASSERT_TRUE(clickAsUser(horizontal));
    ASSERT_TRUE(clickAsUser(vertical));
    EXPECT_TRUE(vertical->isChecked());
    EXPECT_FALSE(horizontal->isChecked());

    // The vertical box is already ticked at this point, and setting the target does not report
    // that state; calls begins with the next tick.
    FooterController::setDesktopModeTarget([&](bool v) { calls.push_back(v); });
    ASSERT_TRUE(clickAsUser(horizontal));
    EXPECT_FALSE(vertical->isChecked());
    ASSERT_TRUE(clickAsUser(vertical));
    EXPECT_FALSE(horizontal->isChecked());
    // Ticking horizontal reports false and ticking vertical reports true. Each tick also unticks
    // the other box, but that adds no entry, so two clicks give exactly two calls.
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    ASSERT_TRUE(clickAsUser(vertical));  // the ticked one again: both unticked, no call
    EXPECT_FALSE(vertical->isChecked());
    EXPECT_FALSE(horizontal->isChecked());
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
