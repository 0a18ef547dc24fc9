// The user administration window and the new-user form, with the link replaced by a recorder.
// The tests type into the forms' fields, edit the table's cells and click the buttons.
#include "blotter/Repository.h"
#include "blotter/controller/admin/AddUserController.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/admin/UserFilterProxy.h"
#include "support/SentMessages.h"
#include "../Readability.h"
#include "support/MouseReach.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

namespace {

messages::User makeUser(const std::string& id, const std::string& username, const std::string& email,
                        const std::string& phone, bool active, messages::StatusUser status = messages::SNAPSHOT_USER) {
    messages::User u;
    u.set_id(id);
    u.set_username(username);
    u.set_email(email);
    u.set_fname("Nombre " + username);
    u.set_lname("Apellido");
    u.set_phone(phone);
    u.add_marginaccount("M-" + id);
    u.add_account("ACC-" + id);
    u.set_active(active);
    u.set_statususer(status);
    u.set_token("tok");
    u.set_password("clave-de-" + username);
    return u;
}

class AdminWindow : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        Repository::resetForTests();
        sent = std::make_unique<SentMessages>();
        Dialogs::startRecording();
    }
    void TearDown() override {
        delete admin;
        // Deleting one window may delete others: hold them all by guarded pointers first.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<AddUserController*>(w) || qobject_cast<AdminController*>(w))
                windows.emplace_back(w);
        for (const auto& w : windows)
            delete w.data();
        Dialogs::stopRecording();
        AddUserController::setCreator(nullptr);
        sent.reset();
        Repository::resetForTests();
    }

    std::vector<messages::User> sentUsers() const { return sent->of<messages::User>(); }
    std::vector<messages::UserList> sentLists() const { return sent->of<messages::UserList>(); }
    // The alerts shown since the last call.
    static std::vector<Dialogs::Message> alerts() {
        std::vector<Dialogs::Message> out;
        for (const auto& shown : Dialogs::takeShown())
            out.push_back(shown.message);
        return out;
    }
    // Waits for the alerts an edit posts once it has ended.
    static std::vector<Dialogs::Message> awaitAlerts() {
        std::vector<Dialogs::Message> out;
        const bool shown = QTest::qWaitFor(
            [&] {
                out = alerts();
                return !out.empty();
            },
            1000);
        EXPECT_TRUE(shown);
        return out;
    }
    QTableView* table() const { return admin->findChild<QTableView*>(QStringLiteral("users")); }
    void typeFilter(const QString& text) const {
        auto* filter = admin->findChild<QLineEdit*>(QStringLiteral("filter"));
        filter->clear();
        QTest::keyClicks(filter, text);
    }
    // Edits a cell as a user does: opens its editor, types over it, presses Enter.
    void editCell(const QModelIndex& index, const QString& text) const {
        table()->setCurrentIndex(index);
        table()->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(table()->indexWidget(index));
        ASSERT_TRUE(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the delegate commits on the next turn
    }
    // Toggles a check box cell with the space bar.
    void toggleCell(const QModelIndex& index) const {
        table()->setCurrentIndex(index);
        QTest::keyClick(table(), Qt::Key_Space);
    }

    messages::UserList list(std::initializer_list<messages::User> users) {
        messages::UserList l;
        l.set_statususer(messages::SNAPSHOT_USER);
        for (const auto& u : users)
            *l.add_users() = u;
        return l;
    }
    // The usernames in the table's order.
    QStringList shown() const {
        QStringList out;
        auto* m = table()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, UserTableModel::Username).data().toString();
        return out;
    }
    QModelIndex cell(const QString& username, int column) const {
        auto* m = table()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, UserTableModel::Username).data().toString() == username)
                return m->index(r, column);
        return {};
    }

    std::unique_ptr<SentMessages> sent;
    AdminController* admin = nullptr;
};

TEST_F(AdminWindow, RegistersBeforeItAsksForTheUsers) {
    // The server's answer while the request is still being sent: the window must hear it.
    std::vector<messages::UserList> lists;
    Repository::setSenderForTests([&](const google::protobuf::Message& m) {
        if (auto* l = dynamic_cast<const messages::UserList*>(&m)) {
            lists.push_back(*l);
            UserModel::instance().setUserList(list({makeUser("id-1", "ana", "ana@corredora.cl", "+56 9 2222", true)}));
        }
        return true;
    });
    admin = AdminController::open();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].statususer(), messages::SNAPSHOT_USER);
    EXPECT_EQ(lists[0].users_size(), 0);
    // Connected before the request went out, so the quickest answer finds the window.
    EXPECT_EQ(shown(), QStringList{"ana"});
    delete admin;
    admin = nullptr;
    // A closed window hears nothing more.
    UserModel::instance().setUserList(list({makeUser("id-2", "luis", "luis@corredora.cl", "+56 9 3333", true)}));
    EXPECT_EQ(UserModel::instance().userList()->users(0).username(), "luis");
}

TEST_F(AdminWindow, ListsSortsFiltersAndReplacesTheUsers) {
    admin = new AdminController();
    admin->show();
    EXPECT_EQ(table()->model()->rowCount(), 0);
    admin->updateUsers(list({makeUser("id-3", "zoe", "zoe@corredora.cl", "+56 9 1111", true),
                             makeUser("id-1", "ana", "ANA@CORREDORA.CL", "+56 9 2222", false),
                             makeUser("id-2", "luis", "luis@corredora.cl", "+56 9 3333", true)}));
    EXPECT_EQ(shown(), (QStringList{"ana", "luis", "zoe"}));
    EXPECT_EQ(cell("ana", UserTableModel::EnableUsers).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(cell("zoe", UserTableModel::EnableUsers).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // The Margin column shows nothing; the user keeps the margin accounts.
    EXPECT_EQ(cell("ana", UserTableModel::Margin).data().toString(), QString());

    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"corredora", {"luis", "zoe"}},  // case-sensitive: ANA's upper-case e-mail does not match
        {"id-2", {"luis"}},              // id
        {"2222", {"ana"}},               // phone
        {"ACC-id-1", {}},                // accounts are not searched
        {"", {"ana", "luis", "zoe"}},
    };
    for (const auto& c : cases) {
        typeFilter(QString::fromLatin1(c.text));
        EXPECT_EQ(shown(), c.expected) << c.text;
    }

    // A later list, whatever its status, replaces every row and keeps the filter.
    typeFilter(QStringLiteral("a"));
    auto later = list({makeUser("id-9", "carla", "c@x.cl", "1", true), makeUser("id-8", "pedro", "p@x.cl", "2", true)});
    later.set_statususer(messages::REMOVE_USER);
    admin->updateUsers(later);
    EXPECT_EQ(shown(), (QStringList{"carla"}));
    admin->updateUsers(list({}));
    EXPECT_EQ(table()->model()->rowCount(), 0);
}

// Every phone number reads whole in both styles (the day style's bold cells cut each one), beside
// long addresses and names.
TEST_F(AdminWindow, PhoneNumbersReadWholeInBothStyles) {
    for (bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        Repository::setDayMode(day);
        admin = AdminController::open();
        admin->updateUsers(list(
            {makeUser("id-1", "ana", "ana.maria.fernandez@corredora-de-bolsa.cl", "+56 9 8765 4321 anexo 204", true),
             makeUser("id-2", "luis", "luis@corredora.cl", "+56 2 2345 6789", true)}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(admin));
        QCoreApplication::processEvents();
        for (const auto& f : readability::fitShortfalls(admin))
            EXPECT_NE(f.column, QStringLiteral("Phone")) << readability::describe("admin", {f});
        delete admin;
        admin = nullptr;
    }
    Repository::setDayMode(false);
}

TEST_F(AdminWindow, AnEditSendsTheShownUserAndReportsOnlyWhatWasSent) {
    admin = new AdminController();
    admin->show();
    admin->updateUsers(list({makeUser("id-3", "zoe", "zoe@corredora.cl", "1", true),
                             makeUser("id-1", "ana", "ana@corredora.cl", "2", false)}));
    typeFilter(QStringLiteral("zoe"));
    auto* model = table()->model();
    editCell(model->index(0, UserTableModel::Email), QStringLiteral("  zoe@nueva.cl "));
    const auto users = sentUsers();
    ASSERT_EQ(users.size(), 1u);
    const auto& sent = users[0];
    EXPECT_EQ(sent.username(), "zoe");
    EXPECT_EQ(sent.email(), "  zoe@nueva.cl ");  // as typed
    EXPECT_EQ(sent.statususer(), messages::UPDATE_USER);
    EXPECT_EQ(sent.id(), "id-3");
    EXPECT_EQ(sent.account_size(), 1);
    EXPECT_EQ(sent.marginaccount_size(), 1);
    EXPECT_TRUE(sent.active());
    EXPECT_TRUE(sent.token().empty()) << "another user's token never goes back";
    EXPECT_TRUE(sent.password().empty());
    // Nothing is claimed until the server answers; its list says it was made.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts().empty());
    auto answer = list({sent, makeUser("id-1", "ana", "ana@corredora.cl", "2", false)});
    answer.set_statususer(messages::UPDATE_USER);
    UserModel::instance().setUserList(answer);
    auto shown = awaitAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(shown[0].title, QStringLiteral("Successful Update"));
    EXPECT_EQ(shown[0].text, QStringLiteral("The email has been updated successfully."));

    // Link down: an error, and the cell keeps the row's value.
    this->sent->linkUp = false;
    editCell(model->index(0, UserTableModel::Phone), QStringLiteral("999"));
    shown = awaitAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].title, QStringLiteral("Error"));
    EXPECT_EQ(shown[0].text, QString::fromUtf8("No se pudo actualizar el teléfono para el usuario."));
    EXPECT_EQ(model->index(0, UserTableModel::Phone).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(sentUsers().size(), 1u);

    // id and Username do not edit.
    EXPECT_FALSE(model->flags(model->index(0, UserTableModel::Id)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, UserTableModel::Username)) & Qt::ItemIsEditable);

    // A Margin edit sends nothing and shows no dialog; the cell stays empty.
    this->sent->linkUp = true;
    editCell(model->index(0, UserTableModel::Margin), QStringLiteral("M-9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(sentUsers().size(), 1u);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(model->index(0, UserTableModel::Margin).data().toString(), QString());
}

TEST_F(AdminWindow, EnableBoxSendsAnUpdateAndGoesBackWhenNotSent) {
    admin = new AdminController();
    admin->show();
    admin->updateUsers(list({makeUser("id-1", "ana", "a@x.cl", "1", false, messages::SNAPSHOT_USER)}));
    auto* model = table()->model();
    const QModelIndex box = cell("ana", UserTableModel::EnableUsers);
    ASSERT_TRUE(model->flags(box) & Qt::ItemIsUserCheckable);

    toggleCell(box);
    const auto users = sentUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(users[0].active());
    EXPECT_EQ(users[0].statususer(), messages::UPDATE_USER);  // the same status an edit sends
    EXPECT_EQ(users[0].email(), "a@x.cl");
    EXPECT_TRUE(users[0].token().empty());
    EXPECT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts().empty());  // the box shows its new state; no dialog

    sent->linkUp = false;
    toggleCell(box);
    EXPECT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Checked);  // back to what was last sent
    const auto shown = awaitAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(AdminController::kEnableError));
}

class NewUserForm : public AdminWindow {
protected:
    template <typename T>
    T* in(const char* name) const {
        auto* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    void type(const char* name, const QString& text) const {
        auto* field = in<QLineEdit>(name);
        field->clear();
        QTest::keyClicks(field, text);
    }
    void typeCombo(const char* name, const QString& text) const {
        auto* combo = in<QComboBox>(name);
        combo->clearEditText();
        QTest::keyClicks(combo->lineEdit(), text);
    }
    void fillAll() const {
        type("txtFirstName", QStringLiteral("Ana"));
        type("txtLastName", QStringLiteral("Rojas"));
        type("txtMargin", QStringLiteral("M-1"));
        type("txtPhone", QStringLiteral("+56 9 1"));
        type("txtUsername", QStringLiteral("arojas"));
        type("txtEmail", QStringLiteral("ana@x.cl"));
        type("txtPassword2", QStringLiteral("Clave1-ok"));
        type("txtPassword", QStringLiteral("Clave1-ok"));
        typeCombo("cmbGrupos", QStringLiteral("operadores"));
        typeCombo("cmbGroupDetails", QStringLiteral("mesa"));
    }
    // "Accept" clicked: the one alert it showed (its text; empty when not exactly one).
    QString accept() const {
        if (!clickAsUser(in<QPushButton>("btnAceptar")))
            return {};
        const auto shown = alerts();
        EXPECT_EQ(shown.size(), 1u);
        if (shown.size() != 1)
            return {};
        EXPECT_EQ(shown[0].title, QString::fromLatin1(AddUserController::kTitle));
        EXPECT_EQ(shown[0].icon, QMessageBox::Information);
        return shown[0].text;
    }
    void SetUp() override {
        AdminWindow::SetUp();
        form = new AddUserController();
        form->show();
    }

    QPointer<AddUserController> form;
};

TEST_F(NewUserForm, ChecksTheFormAndShowsTheRealReasonOfAFailure) {
    EXPECT_EQ(accept(), QString::fromLatin1(AddUserController::kEmpty));

    fillAll();
    typeCombo("cmbGrupos", QString());
    EXPECT_EQ(accept(), QString::fromLatin1(AddUserController::kEmpty));

    fillAll();
    type("txtPassword", QStringLiteral("clave1"));
    EXPECT_EQ(accept(), QString::fromLatin1(AddUserController::kMismatch));
    EXPECT_EQ(in<QLineEdit>("txtUsername")->text(), QStringLiteral("arojas"));  // nothing cleared
    EXPECT_TRUE(sentUsers().empty());

    // Link down: the reason itself, and the form keeps what was typed.
    fillAll();
    sent->linkUp = false;
    const QString reason = accept();
    EXPECT_NE(reason, QStringLiteral("The user already exists in the system"));
    EXPECT_EQ(reason, QString::fromUtf8("No se pudo enviar la solicitud al servidor."));
    EXPECT_EQ(in<QLineEdit>("txtUsername")->text(), QStringLiteral("arojas"));

    AddUserController::setCreator([](const messages::User&) { throw AddUserController::NotConfigured("sin ajustes"); });
    EXPECT_EQ(accept(), QString::fromLatin1(AddUserController::kNotConfigured));
}

TEST_F(NewUserForm, AcceptSendsTheNewUserAndClearsTheFormOnceTheServerListsIt) {
    fillAll();
    type("txtAccount", QString());  // optional
    ASSERT_TRUE(clickAsUser(in<QPushButton>("btnAceptar")));
    // Sent, and nothing said until the server answers; "Accept" waits meanwhile.
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(in<QPushButton>("btnAceptar")->isEnabled());
    messages::UserList answer;
    answer.set_statususer(messages::ADD_USER);
    *answer.add_users() = makeUser("usr-9", "otro", "otro@x.cl", "+56", true);
    UserModel::instance().setUserList(answer);
    EXPECT_TRUE(alerts().empty());  // a list without the new user says nothing of it
    *answer.add_users() = makeUser("usr-10", "arojas", "ana@x.cl", "+56 9 1", true);
    UserModel::instance().setUserList(answer);
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromLatin1(AddUserController::kCreated));
    EXPECT_TRUE(in<QPushButton>("btnAceptar")->isEnabled());
    const auto users = sentUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].statususer(), messages::ADD_USER);
    EXPECT_EQ(users[0].username(), "arojas");
    EXPECT_EQ(users[0].password(), "Clave1-ok");  // the new account's own password
    EXPECT_EQ(users[0].account_size(), 0);
    EXPECT_EQ(users[0].roles().perfil(), "/operadores/mesa");
    EXPECT_TRUE(in<QLineEdit>("txtUsername")->text().isEmpty());
    EXPECT_TRUE(in<QComboBox>("cmbGrupos")->currentText().isEmpty());
}

// "ADD User" puts the form in the window's place, and "Cancel" brings a window back that asks
// for the users again.
TEST_F(NewUserForm, AddUserAndCancelSwapTheWindows) {
    delete form;
    admin = AdminController::open();
    QPointer<AdminController> first = admin;
    ASSERT_TRUE(clickAsUser(admin->findChild<QPushButton*>(QStringLiteral("btnAddUser"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    admin = nullptr;
    AddUserController* shownForm = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<AddUserController*>(w); f && f->isVisible())
            shownForm = f;
    ASSERT_TRUE(shownForm);

    ASSERT_TRUE(clickAsUser(shownForm->findChild<QPushButton*>(QStringLiteral("btnCancelar"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<AdminController*>(w) && w->isVisible())
            ++windows;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(sentLists().size(), 2u);
}

}  // namespace

namespace {

// The server's refusal is what the form says, alone, and what was typed stays; the lists offer
// the places the server's records name, the sub-groups of the chosen group.
TEST_F(NewUserForm, TheServersRefusalIsSaidAloneAndTheListsOfferTheServersGroups) {
    fillAll();
    type("txtUsername", QStringLiteral("demo"));
    ASSERT_TRUE(clickAsUser(in<QPushButton>("btnAceptar")));
    EXPECT_TRUE(alerts().empty());
    UserModel::instance().applyUsersRefused("El usuario ya existe: demo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return in<QPushButton>("btnAceptar")->isEnabled(); }, 5000));
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("El usuario ya existe: demo"));
    EXPECT_EQ(in<QLineEdit>("txtUsername")->text(), QStringLiteral("demo"));

    messages::UserList list;
    list.set_statususer(messages::SNAPSHOT_USER);
    for (const auto& [name, perfil] : {std::pair{"a", "/Mesa/basico"}, std::pair{"b", "/Mesa/avanzado"},
                                       std::pair{"c", "/Administracion/avanzado"}, std::pair{"d", "avanzado"}}) {
        auto u = makeUser(name, name, "x@x.cl", "+56", true);
        u.mutable_roles()->set_perfil(perfil);
        *list.add_users() = u;
    }
    UserModel::instance().setUserList(list);
    delete form;
    form = new AddUserController();
    form->show();
    const auto items = [](QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    };
    EXPECT_EQ(items(in<QComboBox>("cmbGrupos")), (QStringList{"Administracion", "Mesa"}));
    EXPECT_TRUE(items(in<QComboBox>("cmbGroupDetails")).isEmpty());
    typeCombo("cmbGrupos", QStringLiteral("Mesa"));
    EXPECT_EQ(items(in<QComboBox>("cmbGroupDetails")), (QStringList{"avanzado", "basico"}));
    typeCombo("cmbGrupos", QStringLiteral("Administracion"));
    EXPECT_EQ(items(in<QComboBox>("cmbGroupDetails")), (QStringList{"avanzado"}));
}

}  // namespace
