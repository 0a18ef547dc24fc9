// The administrator creates a user through "Adm. Usuarios" and "ADD User" against the local
// trading server: the form offers the server's groups, says "User created successfully." only
// once the server lists the user and says the server's refusal alone.
#include "../principal/MainWindowLoginFixture.h"

#include "blotter/controller/admin/AddUserController.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/model/UserModel.h"
#include "support/MouseReach.h"
#include "tools/ServerSession.h"

#include <chrono>

#include <QtCore/QPointer>
#include <QtWidgets/QTableView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

namespace {

// Drives the real windows over a live connection to the fixture's server. Windows are found among
// the application's top-level widgets and fields by object name. Typing takes effect at once, but
// whatever the server decides arrives through the event loop, so the tests wait with qWaitFor
// before they check it.
class AdministrationAgainstServer : public MainWindowLogin {
protected:
    // The tests lean on this directory: its four users are the row count they wait for, they log
    // in as admin, edit demo and trader, and expect the groups Administracion and Mesa.
    ServerOptions options() const override {
        ServerOptions o;
        o.users = ServerOptions::demoUsers();
        return o;
    }
    // Closes the administration windows before the base fixture tears down what they were working
    // with.
    void TearDown() override {
        // Pointers are collected before anything is deleted. If one deletion takes another listed
        // window with it, that QPointer turns null and deleting it does nothing, where a raw
        // pointer would be deleted twice.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<AddUserController*>(w) || qobject_cast<AdminController*>(w))
                windows.emplace_back(w);
        for (const auto& w : windows)
            delete w.data();
        MainWindowLogin::TearDown();
    }
    // Finds the first visible top-level window of type T, or null when there is none. Hidden
    // windows of the same type are passed over.
    template <typename T>
    static T* shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return t;
        return nullptr;
    }
    // A missing field ends only this helper: ASSERT_NE returns from the function it stands in, so
    // the test goes on with the failure recorded. The field is cleared first because keyClicks
    // adds to the text already there.
    static void type(QWidget* form, const char* name, const QString& text) {
        auto* field = form->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->clear();
        QTest::keyClicks(field, text);
    }
    // The keys go to the combo's inner line edit, so the combo must be editable. Typing a group
    // this way also refills the sub-group list, so cmbGrupos has to be typed before
    // cmbGroupDetails is read.
    static void typeCombo(QWidget* form, const char* name, const QString& text) {
        auto* combo = form->findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(combo, nullptr) << name;
        combo->clearEditText();
        QTest::keyClicks(combo->lineEdit(), text);
    }
    // A combo that is not found gives an empty list, just like one with no items, so only a
    // comparison with a non-empty list proves that the combo exists.
    static QStringList items(QWidget* form, const char* name) {
        QStringList out;
        if (auto* combo = form->findChild<QComboBox*>(QString::fromLatin1(name)))
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
        return out;
    }
    // Waits for the next alerts (generous wait); none when nothing came.
    static std::vector<Dialogs::Message> nextAlerts() {
        // The wait's result is dropped on purpose: on a timeout the list stays empty and the
        // caller's check on its size reports it. The wait ends at the first poll that finds an
        // alert, so one raised later is left for the next call.
        std::vector<Dialogs::Message> out;
        (void)QTest::qWaitFor(
            [&] {
                // Taking the dialogs also empties the record, so those of another kind that are
                // met here are discarded and no later check sees them.
                for (auto& s : Dialogs::takeShown())
                    if (s.kind == Dialogs::Kind::Alert)
                        out.push_back(s.message);
                return !out.empty();
            },
            10000);
        return out;
    }
};

TEST_F(AdministrationAgainstServer, TheFormSaysWhatTheServerAnsweredAndOffersItsGroups) {
    PrincipalController* main = logIn(QStringLiteral("admin"), QStringLiteral("admin1"));
    ASSERT_NE(main, nullptr);
    // The session's user arrives after the login call has returned, so the footer's button is
    // looked at only once the Repository holds it.
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
    auto* adminButton = main->footerController()->adminButton();
    // isVisibleTo asks whether the button would show if the footer did, so the answer does not
    // depend on the main window being on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return adminButton->isVisibleTo(main->footerController()); }, 10000));
    ASSERT_TRUE(clickAsUser(adminButton));
    auto* admin = shown<AdminController>();
    ASSERT_NE(admin, nullptr);
    // The form takes its groups from the users' list, so the four rows must be in before "ADD
    // User" is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->users()->model()->rowCount() == 4; }, 10000));
    ASSERT_TRUE(clickAsUser(admin->findChild<QPushButton*>(QStringLiteral("btnAddUser"))));
    // The click leaves the old window to a deferred delete, which is delivered here explicitly.
    // The admin pointer must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* form = shown<AddUserController>();
    ASSERT_NE(form, nullptr);

    // The groups are the first part of the users' perfil: "/Mesa/basico" gives Mesa. Each appears
    // once, in alphabetical order.
    EXPECT_EQ(items(form, "cmbGrupos"), (QStringList{"Administracion", "Mesa"}));
    for (const auto& [name, text] :
         {std::pair{"txtFirstName", "Luisa"}, std::pair{"txtLastName", "Soto"}, std::pair{"txtMargin", "MG900"},
          std::pair{"txtPhone", "+56 9 5"}, std::pair{"txtUsername", "demo"}, std::pair{"txtEmail", "l@x.cl"},
          std::pair{"txtPassword", "clave-luisa"}, std::pair{"txtPassword2", "clave-luisa"},
          std::pair{"txtAccount", "CTA900"}})
        type(form, name, QString::fromLatin1(text));
    typeCombo(form, "cmbGrupos", QStringLiteral("Mesa"));
    // Only the sub-groups found under Mesa are offered, so this also shows that the second list
    // followed the typed group.
    EXPECT_EQ(items(form, "cmbGroupDetails"), (QStringList{"avanzado", "basico"}));
    typeCombo(form, "cmbGroupDetails", QStringLiteral("basico"));
    auto* accept = form->findChild<QPushButton*>(QStringLiteral("btnAceptar"));

    // A name the server holds: its refusal, and nothing that says it was created.
    ASSERT_TRUE(clickAsUser(accept));
    auto said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QStringLiteral("El usuario ya existe: demo"));
    // Gives a second alert, such as a success message queued behind the refusal, the chance to
    // appear before the record is checked for being empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Dialogs::takeShown().empty());

    // Only the username is typed again. The refusal left the other fields filled, so this second
    // "Accept" also depends on the form having kept them.
    type(form, "txtUsername", QStringLiteral("luisa"));
    ASSERT_TRUE(clickAsUser(accept));
    said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QString::fromLatin1(AddUserController::kCreated));
    // The form is emptied only after a success; after the refusal above it had to keep its text.
    EXPECT_TRUE(form->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->text().isEmpty());
    // The server holds it with the group's rights.
    const auto list = UserModel::instance().userList();
    ASSERT_TRUE(list);
    // Without this flag the checks inside the loop would pass unnoticed if luisa were not in the
    // list at all.
    bool listed = false;
    for (const auto& u : list->users())
        if (u.username() == "luisa") {
            listed = true;
            // The perfil is put together from the two combos: Mesa and basico become
            // "/Mesa/basico".
            EXPECT_EQ(u.roles().perfil(), "/Mesa/basico");
            EXPECT_FALSE(u.isadmin());
        }
    EXPECT_TRUE(listed);
}

// What the administrator does in the users table is told as the server answered it: a change
// the server refused says its reason (never a success) and the row shows what the server holds;
// a user created with capitals or blanks is stored as the login sends the name.
class AdministrationTable : public AdministrationAgainstServer {
protected:
    // Logs in as admin and opens the users table with its four rows loaded. It returns a value, so
    // the ASSERT macros cannot be used here: failures are recorded with EXPECT and a null pointer
    // tells the caller to stop.
    AdminController* openAdmin() {
        PrincipalController* main = logIn(QStringLiteral("admin"), QStringLiteral("admin1"));
        EXPECT_NE(main, nullptr);
        if (!main)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
        auto* adminButton = main->footerController()->adminButton();
        EXPECT_TRUE(QTest::qWaitFor([&] { return adminButton->isVisibleTo(main->footerController()); }, 10000));
        EXPECT_TRUE(clickAsUser(adminButton));
        auto* admin = shown<AdminController>();
        EXPECT_NE(admin, nullptr);
        if (admin) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return admin->users()->model()->rowCount() == 4; }, 10000));
        }
        (void)Dialogs::takeShown();
        // Dialogs recorded up to this point have been dropped, so a test counts only the alerts
        // its own actions cause.
        return admin;
    }
    // Finds the row by username, since a new list from the server may change the rows. The index
    // is not persistent: look the cell up again after an update. An unknown user gives an invalid
    // index.
    static QModelIndex cell(AdminController* admin, const char* username, int column) {
        auto* m = admin->users()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, UserTableModel::Username).data().toString() == QLatin1String(username))
                return m->index(r, column);
        return {};
    }
    // Opens a cell's editor with F2, types over it and presses Enter, as a user does.
    static void editCell(AdminController* admin, const char* username, int column, const QString& text) {
        QTableView* table = admin->users();
        const QModelIndex index = cell(admin, username, column);
        ASSERT_TRUE(index.isValid()) << username;
        // F2 opens the editor of the current cell, so the cell has to be made current first.
        table->setCurrentIndex(index);
        QTest::keyClick(table, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Enter only starts the commit: the delegate hands the value over on a later turn of the
        // event loop. Callers must let events run, as nextAlerts and serverGot do, before
        // expecting the change to be sent.
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A user who is not listed reads as an empty string, because an invalid index has no data.
    static QString shownValue(AdminController* admin, const char* username, int column) {
        return cell(admin, username, column).data().toString();
    }
    // Waits, the window's events running, until the server holds a change carrying that e-mail.
    bool serverGot(const std::string& email) const {
        // Searches everything the server has received so far, not just the latest message. An
        // address used earlier in the same test would match at once, so each edit that is waited
        // for needs an address of its own.
        return QTest::qWaitFor(
            [&] {
                for (const auto& u : server->receivedOf<messages::User>())
                    if (u.email() == email)
                        return true;
                return false;
            },
            10000);
    }
    // Another administrator's session changes the directory behind this window's back.
    void elsewhere(messages::User change) {
        // A separate session with its own connection, so the change does not pass through the
        // window under test.
        ServerSession other(*server, "admin", "admin1", EncryptionUtil::deploymentKey().value());
        // The server may reply with a list or with a notification, so both are counted. The count
        // is taken before sending because the session may already hold such messages; only growth
        // beyond it shows that the change was answered.
        const auto answers = other.of<messages::UserList>().size() + other.of<messages::Notification>().size();
        other.send(change);
        ASSERT_TRUE(TradingServer::waitUntil([&] {
            return other.of<messages::UserList>().size() + other.of<messages::Notification>().size() > answers;
        }));
    }
};

TEST_F(AdministrationTable, ARefusedChangeSaysTheServersReasonAndTheRowFollowsTheServer) {
    AdminController* admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    QTableView* table = admin->users();

    // demo is removed elsewhere; this window still lists it and its e-mail is edited.
    messages::User removal;
    removal.set_username("demo");
    removal.set_statususer(messages::REMOVE_USER);
    elsewhere(removal);
    const QModelIndex email = cell(admin, "demo", UserTableModel::Email);
    // The row must still be there after the removal: the test needs an edit that this window
    // allows and the server refuses.
    ASSERT_TRUE(email.isValid());
    table->setCurrentIndex(email);
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(email));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("demo@nueva.cl"));
    QTest::keyClick(editor, Qt::Key_Return);
    auto said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].icon, QMessageBox::Critical);
    EXPECT_EQ(said[0].text, QStringLiteral("Usuario no encontrado: demo"));
    EXPECT_NE(said[0].title, QString::fromLatin1(AdminController::kSuccessTitle));
    EXPECT_EQ(cell(admin, "demo", UserTableModel::Email).data().toString(), QStringLiteral("demo@corredora.invalid"));

    // The last administrator's box: the server keeps it enabled, so does the table.
    const QModelIndex box = cell(admin, "admin", UserTableModel::EnableUsers);
    // The space bar toggles the box, so it must start checked for the key press to ask for a
    // deactivation.
    ASSERT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    table->setCurrentIndex(box);
    QTest::keyClick(table, Qt::Key_Space);
    said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QStringLiteral("No se puede desactivar al último administrador."));
    // The cell is looked up again because the answer may have replaced the rows that box pointed
    // into.
    EXPECT_EQ(cell(admin, "admin", UserTableModel::EnableUsers).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // An accepted change is told once the server has answered it.
    const QModelIndex phone = cell(admin, "trader", UserTableModel::Phone);
    table->setCurrentIndex(phone);
    QTest::keyClick(table, Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(table->indexWidget(phone));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("+56 9 1111"));
    QTest::keyClick(editor, Qt::Key_Return);
    said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QStringLiteral("The phone has been updated successfully."));
    // The server's record also holds the earlier changes of this test, so back() picks the newest
    // one, the phone edit.
    EXPECT_EQ(server->receivedOf<messages::User>().back().phone(), "+56 9 1111");
}

TEST_F(AdministrationTable, ChangesTheServerLeavesUnansweredArePutBackEachWithItsMessage) {
    AdminController* admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    // The server now keeps its answers to user changes back, and the one-millisecond wait makes
    // each edit run out of time almost at once. Both are set after openAdmin, so the login and the
    // first list are not affected.
    server->holdUserChanges(true);
    admin->setAnswerWait(std::chrono::milliseconds(1));
    // The values before the edits are kept, as they are what the rows must show again at the end.
    const QString traderEmail = shownValue(admin, "trader", UserTableModel::Email);
    const QString demoPhone = shownValue(admin, "demo", UserTableModel::Phone);

    editCell(admin, "trader", UserTableModel::Email, QStringLiteral("trader@nueva.cl"));
    editCell(admin, "demo", UserTableModel::Phone, QStringLiteral("+56 9 2222"));
    // The two waits may run out on different turns, so the alerts are gathered over several polls.
    // nextAlerts could return with only the first.
    std::vector<Dialogs::Message> said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto& s : Dialogs::takeShown())
                if (s.kind == Dialogs::Kind::Alert)
                    said.push_back(s.message);
            return said.size() >= 2;
        },
        10000));
    // The wait stops at two or more; this check rules out a third alert.
    ASSERT_EQ(said.size(), 2u);
    QStringList texts;
    for (const auto& m : said) {
        EXPECT_EQ(m.icon, QMessageBox::Critical);
        texts << m.text;
    }
    // Which edit times out first is not fixed, so the texts are sorted: they first differ at the
    // name, and demo comes before trader.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("El servidor no respondió al cambio de demo: la fila muestra lo último que el "
                                        "servidor confirmó."),
                         QStringLiteral("El servidor no respondió al cambio de trader: la fila muestra lo último "
                                        "que el servidor confirmó.")}));
    // Each row gets its own value back, so undoing one pending change does not disturb the other.
    EXPECT_EQ(shownValue(admin, "trader", UserTableModel::Email), traderEmail);
    EXPECT_EQ(shownValue(admin, "demo", UserTableModel::Phone), demoPhone);
}

// The change may have been made with its answer lost: the row goes back to what the server last
// confirmed, and the list asked again on the new link shows what it holds.
TEST_F(AdministrationTable, AChangePendingWhenTheLinkDropsIsPutBackAndTheListAskedAgain) {
    AdminController* admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    // With the answer held back, the change is sure to be still pending when the connection is
    // cut.
    server->holdUserChanges(true);
    admin->setAnswerWait(std::chrono::hours(1));  // only the drop may put it back
    // Counts the requests for the whole list that the server has received. A count above an
    // earlier one means the window has asked again.
    const auto listRequests = [&] {
        const auto asked = server->receivedOf<messages::UserList>();
        return std::count_if(asked.begin(), asked.end(),
                             [](const auto& m) { return m.statususer() == messages::SNAPSHOT_USER; });
    };

    // A drop the link mends at once, then one that keeps it down for a while.
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "down for a while" : "back at once");
        const QString before = shownValue(admin, "trader", UserTableModel::Email);
        // The address differs in each pass, so serverGot cannot be satisfied by the message of the
        // pass before.
        const std::string edited = down ? "trader@caida.cl" : "trader@nueva.cl";
        // Counted before the drop; a request made right after a quick reconnection would otherwise
        // already be in the number and the wait below would never see it grow.
        const auto listsAsked = listRequests();
        editCell(admin, "trader", UserTableModel::Email, QString::fromStdString(edited));
        // The server must have the change before the link is cut, because the end of the pass
        // expects its list to contain it.
        ASSERT_TRUE(serverGot(edited));
        // While the answer is pending, the cell shows what was typed.
        EXPECT_EQ(shownValue(admin, "trader", UserTableModel::Email).toStdString(), edited);
        // Listening is settled before the connections are dropped. The other way round, the client
        // could reconnect in between and the long outage would not happen.
        server->setListening(!down);
        server->dropAll();
        const auto said = nextAlerts();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].icon, QMessageBox::Critical);
        EXPECT_EQ(said[0].text, QStringLiteral("Se perdió la conexión antes de que el servidor respondiera al "
                                               "cambio de trader: la fila muestra lo último que el servidor "
                                               "confirmó y la lista se pide de nuevo al reconectar."));
        // The old value can be checked reliably only while the link is down. When it mends at
        // once, the new list may already have brought the edited address back.
        if (down) {
            EXPECT_EQ(shownValue(admin, "trader", UserTableModel::Email), before);
        }
        // Ends the outage of the second pass; in the first pass the server was listening already.
        server->setListening(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return listRequests() > listsAsked; }, 10000));
        // The server made it; its list says so.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shownValue(admin, "trader", UserTableModel::Email).toStdString() == edited; }, 10000));
    }
}

TEST_F(AdministrationTable, ALateAnswerIsTakenAsTheServersTruthWithoutASuccessMessage) {
    AdminController* admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    server->holdUserChanges(true);
    admin->setAnswerWait(std::chrono::milliseconds(1));
    const QString before = shownValue(admin, "trader", UserTableModel::Email);

    editCell(admin, "trader", UserTableModel::Email, QStringLiteral("trader@tarde.cl"));
    auto said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QStringLiteral("El servidor no respondió al cambio de trader: la fila muestra lo último "
                                           "que el servidor confirmó."));
    EXPECT_EQ(shownValue(admin, "trader", UserTableModel::Email), before);

    // The server did make it and answers now: the row follows its list, and nothing says success.
    ASSERT_TRUE(serverGot("trader@tarde.cl"));
    // Holding is switched off before the held answers are released, so the phone change further
    // down is answered normally.
    server->holdUserChanges(false);
    server->releaseUserChanges();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shownValue(admin, "trader", UserTableModel::Email) == QStringLiteral("trader@tarde.cl"); },
        10000));
    // Lets any message that follows the late answer appear before the record is searched for a
    // success title.
    QCoreApplication::processEvents();
    for (const auto& s : Dialogs::takeShown())
        EXPECT_NE(s.message.title, QString::fromLatin1(AdminController::kSuccessTitle)) << s.message.text.toStdString();

    // The next change's answer is its own, not taken for the late one's.
    admin->setAnswerWait(std::chrono::hours(1));
    // With the wait now at an hour, the one-millisecond limit cannot expire first, so the one
    // alert expected has to come from the server's answer.
    editCell(admin, "trader", UserTableModel::Phone, QStringLiteral("+56 9 3333"));
    said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QStringLiteral("The phone has been updated successfully."));
}

TEST_F(AdministrationTable, AUserCreatedWithCapitalsAndBlanksLogsInAsTyped) {
    AdminController* admin = openAdmin();
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(clickAsUser(admin->findChild<QPushButton*>(QStringLiteral("btnAddUser"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* form = shown<AddUserController>();
    ASSERT_NE(form, nullptr);
    // txtAccount is left out, as the form accepts a user without an account.
    for (const auto& [name, text] :
         {std::pair{"txtFirstName", "Nora"}, std::pair{"txtLastName", "Paz"}, std::pair{"txtMargin", "MG901"},
          std::pair{"txtPhone", "+56 9 6"}, std::pair{"txtUsername", "Nue vo2"}, std::pair{"txtEmail", "n@x.cl"},
          std::pair{"txtPassword", "clave-nora"}, std::pair{"txtPassword2", "clave-nora"}})
        type(form, name, QString::fromLatin1(text));
    typeCombo(form, "cmbGrupos", QStringLiteral("Mesa"));
    typeCombo(form, "cmbGroupDetails", QStringLiteral("basico"));
    ASSERT_TRUE(clickAsUser(form->findChild<QPushButton*>(QStringLiteral("btnAceptar"))));
    const auto said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QString::fromLatin1(AddUserController::kCreated));
    // "Nue vo2" is stored without its blank and in lower case, giving "nuevo2". back() is the
    // newest user message the server received, the one this form sent.
    EXPECT_EQ(server->receivedOf<messages::User>().back().username(), "nuevo2");
    // The name the login sends for what was typed ("Nue vo2") is let in.
    EXPECT_NO_THROW(ServerSession(*server, "nuevo2", "clave-nora", EncryptionUtil::deploymentKey().value()));
}

}  // namespace
