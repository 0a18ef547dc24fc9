// The administration desk: the user list, a new user, a change to a user and the user's own
// password change, as they leave; the refusals with the texts shown; and a dropped or missing
// link.
#include "blotter/desk/AdminDesk.h"
#include "blotter/service/PasswordChange.h"
#include "RecordingSender.h"

#include "module/protocolbuff/crypt/AESEncryption.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Status = DeskReply::Status;
using Link = RecordingSender::Link;

// Sixteen characters, the length of an AES-128 key. The password tests decrypt what left with the
// same key the desk was given; a later case swaps in a five-character key and expects the change
// not to leave.
const std::string kKey = "0123456789abcdef";

// The logged-in user's record, handed to the desk through the fixture. It sets no password, token
// or status, so the password test can rebuild the expected request from it by clearing the
// username and setting the status.
messages::User record() {
    messages::User u;
    u.set_id("u1");
    u.set_username("ana");
    u.set_email("ana@example.invalid");
    u.add_account("1234-5");
    u.set_active(true);
    u.mutable_roles()->add_access("trader");
    return u;
}

// The order of the members matters: they are initialised as declared, and desk's initialiser
// already calls link.gate(). The two lambdas read user and key when they are called, so a test may
// reset either one after the fixture is built and the desk sees the change.
struct Fixture {
    RecordingSender link;
    std::optional<messages::User> user = record();
    std::optional<std::string> key = kKey;
    // Kept in the fixture, and not written into the call, so that a case's setUp can clear it just
    // as it can drop the user or the key.
    QString current = QStringLiteral("Actual-1");
    AdminDesk desk{link.gate(), [this] { return user; }, [this] { return key; }};
    // PasswordChange is reached through static functions, so a change left waiting would outlive
    // its fixture. Its callback refers to a counter local to one test; without the reset an answer
    // fed in by a later test could call it after that counter is gone.
    ~Fixture() { PasswordChange::resetForTests(); }
};

// A form the desk accepts whole. Each case alters a fresh one, so a refusal or a difference in the
// request comes from that alteration and from nothing else in the form.
AdminDesk::NewUserForm newUserForm() {
    AdminDesk::NewUserForm f;
    f.username = QStringLiteral("pedro");
    f.email = QStringLiteral("pedro@example.invalid");
    f.firstName = QStringLiteral("Pedro");
    f.lastName = QStringLiteral("Núñez");
    // Eight characters, exactly the least length accepted. The refusal test uses "Clave-1", one
    // character less, and expects the length message.
    f.password = f.confirmation = QStringLiteral("Clave-12");
    f.margin = QStringLiteral("M-77");
    f.phone = QStringLiteral("+56 9 1234");
    f.account = QStringLiteral("555-1");
    f.codeOperator = QStringLiteral("OP9");
    // Group and sub-group leave joined as one path: "Mesa" and "Renta Variable" become the perfil
    // "/Mesa/Renta Variable".
    f.group = QStringLiteral("Mesa");
    f.subGroup = QStringLiteral("Renta Variable");
    return f;
}

TEST(AdminDesk, SendsTheListRequestAndTheNewUserAsBuilt) {
    {
        Fixture f;
        EXPECT_TRUE(f.desk.userList().sent());
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_TRUE(sentAs<messages::UserList>(*f.link.sent[0], "statusUser: SNAPSHOT_USER"));
    }
    // One row: change edits the valid form before it is submitted, and expected is the resulting
    // request in protobuf text format.
    struct Case {
        const char* name;
        std::function<void(AdminDesk::NewUserForm&)> change;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"every field", [](auto&) {},
         R"(statusUser: ADD_USER username: "pedro" email: "pedro@example.invalid" fname: "Pedro" lname: "Núñez"
            password: "Clave-12" marginaccount: "M-77" phone: "+56 9 1234" account: "555-1" active: true
            roles { codeOperator: "OP9" perfil: "/Mesa/Renta Variable" })"},
        {"no account nor operator code",
         [](auto& form) {
             // Account and operator code may stay empty: the request then leaves without those two
             // fields. An empty phone, by contrast, is refused in the next test.
             form.account.clear();
             form.codeOperator.clear();
         },
         R"(statusUser: ADD_USER username: "pedro" email: "pedro@example.invalid" fname: "Pedro" lname: "Núñez"
            password: "Clave-12" marginaccount: "M-77" phone: "+56 9 1234" active: true
            roles { perfil: "/Mesa/Renta Variable" })"},
        // Stored as the login sends it.
        {"capitals and blanks in the name", [](auto& form) { form.username = QStringLiteral(" Pe dRO "); },
         R"(statusUser: ADD_USER username: "pedro" email: "pedro@example.invalid" fname: "Pedro" lname: "Núñez"
            password: "Clave-12" marginaccount: "M-77" phone: "+56 9 1234" account: "555-1" active: true
            roles { codeOperator: "OP9" perfil: "/Mesa/Renta Variable" })"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto form = newUserForm();
        c.change(form);
        const DeskReply reply = f.desk.newUser(form);
        EXPECT_EQ(reply.status, Status::Sent);
        // Created is the server's to say, once it answers.
        EXPECT_TRUE(reply.text.isEmpty());
        // ASSERT and not EXPECT, because the next line indexes sent[0] and would read past the end
        // of an empty list. The count also shows that one press sends one request.
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_TRUE(sentAs<messages::User>(*f.link.sent[0], c.expected));
    }
}

TEST(AdminDesk, RefusesAnIncompleteOrMismatchedNewUser) {
    using Change = std::function<void(AdminDesk::NewUserForm&)>;
    // Each row breaks one rule. Three blanks count as an empty username, a confirmation that
    // differs just in its first letter's case is a mismatch, and the length rule is reached with
    // two equal passwords of seven characters, so the mismatch cannot hide it.
    const std::vector<std::pair<Change, const char*>> cases = {
        {[](auto& form) { form.username.clear(); }, "One or more fields are empty."},
        {[](auto& form) { form.username = QStringLiteral("   "); }, "One or more fields are empty."},
        {[](auto& form) { form.phone.clear(); }, "One or more fields are empty."},
        {[](auto& form) { form.confirmation.clear(); }, "One or more fields are empty."},
        {[](auto& form) { form.subGroup.clear(); }, "One or more fields are empty."},
        {[](auto& form) { form.confirmation = QStringLiteral("clave-12"); }, "The passwords do not match."},
        {[](auto& form) { form.password = form.confirmation = QStringLiteral("Clave-1"); },
         "La contraseña debe tener al menos 8 caracteres."},
    };
    for (const auto& [change, text] : cases) {
        SCOPED_TRACE(text);
        Fixture f;
        auto form = newUserForm();
        change(form);
        const DeskReply reply = f.desk.newUser(form);
        EXPECT_EQ(reply.status, Status::Refused);
        EXPECT_EQ(reply.text, QString::fromUtf8(text));
        // Looks at tried, where the lost-link test looks at sent: a form refused by the desk must
        // not get as far as the link at all.
        EXPECT_TRUE(f.link.tried.empty());
    }
}

TEST(AdminDesk, SendsTheChangedUserAndSaysWhatChanged) {
    struct Case {
        UserTableModel::Column column;
        const char* success;  // null: the enable box, no dialog
        const char* failure;
    };
    const std::vector<Case> cases = {
        {UserTableModel::Email, "The email has been updated successfully.",
         "No se pudo actualizar el email para el usuario."},
        {UserTableModel::FirstName, "The first name has been updated successfully.",
         "No se pudo actualizar el nombre para el usuario."},
        {UserTableModel::LastName, "The last name has been updated successfully.",
         "No se pudo actualizar el apellido para el usuario."},
        {UserTableModel::Phone, "The phone has been updated successfully.",
         "No se pudo actualizar el teléfono para el usuario."},
        {UserTableModel::EnableUsers, nullptr, "No se pudo actualizar el estado del usuario."},
    };
    // The caller builds the whole changed user, status included, and the desk passes it on:
    // sameRequest below compares what left with this very copy.
    auto copy = record();
    copy.set_statususer(messages::UPDATE_USER);
    // The phone is the one value changed, yet the copy goes out under each of the five columns.
    // The request thus depends on the copy alone, while the column picks the texts.
    copy.set_phone("+56 2 555");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        Fixture f;
        const DeskReply sent = f.desk.changeUser(copy, c.column);
        EXPECT_EQ(sent.status, Status::Sent);
        // Sent is not done: the success is told on the server's answer.
        EXPECT_TRUE(sent.text.isEmpty());
        // The success text comes from a static function, apart from the reply, so whoever handles
        // the server's answer can ask for it later. For the enable box it is empty, which stands
        // for no dialog.
        EXPECT_EQ(AdminDesk::updated(c.column), c.success ? QString::fromUtf8(c.success) : QString());
        EXPECT_EQ(AdminDesk::notUpdated(c.column), QString::fromUtf8(c.failure));
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_TRUE(sameRequest(*f.link.sent[0], copy));

        // The same desk is used again after a change that did leave. Altering the link under it is
        // enough, since the link's state is looked at on each attempt and not once at
        // construction.
        for (const auto state : {Link::Down, Link::Missing}) {
            f.link.link = state;
            const DeskReply lost = f.desk.changeUser(copy, c.column);
            EXPECT_EQ(lost.status, Status::NotSent);
            EXPECT_EQ(lost.title, QStringLiteral("Error"));
            EXPECT_EQ(lost.text, QString::fromUtf8(c.failure));
        }
        // Still the one request from before the loop: neither lost attempt added to it.
        EXPECT_EQ(f.link.sent.size(), 1u);
    }
}

TEST(AdminDesk, ReportsTheListAndTheNewUserNotSentWhenTheLinkDropsOrIsMissing) {
    for (const auto state : {Link::Down, Link::Missing}) {
        Fixture f;
        f.link.link = state;
        EXPECT_EQ(f.desk.userList().status, Status::NotSent);
        const DeskReply reply = f.desk.newUser(newUserForm());
        EXPECT_EQ(reply.status, Status::NotSent);
        // A sender that fails for a reason gives that reason; a link that refuses, the usual text.
        EXPECT_EQ(reply.text, state == Link::Missing ? QStringLiteral("No hay conexión con el servidor")
                                                     : QStringLiteral("No se pudo enviar la solicitud al servidor."));
        EXPECT_TRUE(f.link.sent.empty());
    }
}

TEST(AdminDesk, SendsThePasswordChangeEncryptedAndWaitsForTheAnswer) {
    Fixture f;
    int accepted = 0;
    // The arguments are the current password, the new one and its repeat, then the callback to run
    // on acceptance. The counter shows both that the callback runs and that it runs once.
    const DeskReply reply = f.desk.changePassword(QStringLiteral("Actual-1"), QStringLiteral("Nueva-22"),
                                                  QStringLiteral("Nueva-22"), [&] { ++accepted; });
    EXPECT_EQ(reply.status, Status::Sent);
    EXPECT_TRUE(reply.text.isEmpty());  // the success is told once the server accepts
    ASSERT_EQ(f.link.sent.size(), 1u);
    // auto drops the reference and the const, so update is a copy that can be cleared field by
    // field below while the recorded request stays whole. The cast throws std::bad_cast if the
    // request is of another kind, which fails the test.
    auto update = dynamic_cast<const messages::User&>(*f.link.sent[0]);
    EXPECT_EQ(AESEncryption::decrypt(update.password(), kKey), "Nueva-22");
    EXPECT_EQ(AESEncryption::decrypt(update.username(), kKey), "ana");
    // The current password goes too, for the server to check.
    EXPECT_EQ(AESEncryption::decrypt(update.token(), kKey), "Actual-1");
    // Every other field is the user's own record.
    update.clear_password();
    update.clear_username();
    // Password, username and token are the encrypted fields and were checked above by decrypting
    // them. They are cleared so that the rest can be compared field for field with the plain
    // record.
    update.clear_token();
    auto expected = record();
    // The record holds a plain username where the request held an encrypted one. It is cleared on
    // both sides; password and token need no such step, as record() does not set them.
    expected.clear_username();
    expected.set_statususer(messages::UPDATE_USER);
    EXPECT_TRUE(sameRequest(update, expected));

    messages::UserList answer;
    answer.set_statususer(messages::UPDATE_USER);
    // The waiting change is settled by a UserList marked UPDATE_USER. Feeding it in by hand plays
    // the server's part and must run the callback given to changePassword.
    PasswordChange::onAnswer(answer);
    EXPECT_EQ(accepted, 1);
}

TEST(AdminDesk, RefusesOrDoesNotSendAPasswordChangeItCannotMake) {
    struct Case {
        const char* name;
        QString password, repeated;
        // Runs on the finished fixture just before the call, so a row can take away the user, the
        // key, the link or the current password.
        std::function<void(Fixture&)> setUp;
        Status status;
        const char* text;  // empty: nothing to show
    };
    // Rows with nothing to prepare still need something callable: calling an empty std::function
    // throws std::bad_function_call.
    const auto none = [](Fixture&) {};
    // Refusals come with a text. Of the changes that are not sent, a missing user, a missing key
    // or an unusable key shows nothing, while a lost link tells the user to try again. The
    // passwords are compared as typed: "clave-ab" and "clave-ab " differ by one blank and are
    // refused.
    const std::vector<Case> cases = {
        {"both empty", {}, {}, none, Status::Refused, "Los campos no pueden estar vacíos"},
        {"repeat empty", QStringLiteral("abcdefgh"), {}, none, Status::Refused, "Los campos no pueden estar vacíos"},
        {"first empty", {}, QStringLiteral("abcdefgh"), none, Status::Refused, "Los campos no pueden estar vacíos"},
        {"current empty", QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), [](Fixture& f) { f.current.clear(); },
         Status::Refused, "Los campos no pueden estar vacíos"},
        {"letter case differs", QStringLiteral("Clave1-a"), QStringLiteral("clave1-a"), none, Status::Refused,
         "Las contraseñas no coinciden"},
        {"trailing blank", QStringLiteral("clave-ab"), QStringLiteral("clave-ab "), none, Status::Refused,
         "Las contraseñas no coinciden"},
        {"seven characters", QStringLiteral("clave-7"), QStringLiteral("clave-7"), none, Status::Refused,
         "La contraseña debe tener al menos 8 caracteres."},
        {"no user record", QStringLiteral("xxxxxxxx"), QStringLiteral("xxxxxxxx"), [](Fixture& f) { f.user.reset(); },
         Status::NotSent, ""},
        {"no key", QStringLiteral("xxxxxxxx"), QStringLiteral("xxxxxxxx"), [](Fixture& f) { f.key.reset(); },
         Status::NotSent, ""},
        {"key that cannot encrypt", QStringLiteral("xxxxxxxx"), QStringLiteral("xxxxxxxx"),
         [](Fixture& f) { f.key = "short"; }, Status::NotSent, ""},
        {"link down", QStringLiteral("xxxxxxxx"), QStringLiteral("xxxxxxxx"),
         [](Fixture& f) { f.link.link = Link::Down; }, Status::NotSent,
         "No se pudo enviar el cambio de contraseña. Verifique la conexión e intente nuevamente."},
        {"no link", QStringLiteral("xxxxxxxx"), QStringLiteral("xxxxxxxx"),
         [](Fixture& f) { f.link.link = Link::Missing; }, Status::NotSent,
         "No se pudo enviar el cambio de contraseña. Verifique la conexión e intente nuevamente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.setUp(f);
        int accepted = 0;
        const DeskReply reply = f.desk.changePassword(f.current, c.password, c.repeated, [&] { ++accepted; });
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.text, QString::fromUtf8(c.text));
        // The title goes with the text: "Error" when there is something to show, and empty
        // otherwise, so an untold failure brings no empty dialog.
        EXPECT_EQ(reply.title, reply.text.isEmpty() ? QString() : QStringLiteral("Error"));
        EXPECT_TRUE(f.link.sent.empty());
        // Nothing waits for an answer to a change that did not leave.
        messages::UserList answer;
        answer.set_statususer(messages::UPDATE_USER);
        // The same answer that counts one in the test above. If the failed change had left its
        // callback waiting, accepted would become 1 here.
        PasswordChange::onAnswer(answer);
        EXPECT_EQ(accepted, 0);
    }
}

}  // namespace
