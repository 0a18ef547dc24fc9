// The user administration window and the new-user form, with the link replaced by a recorder.
#include "blotter/Repository.h"
#include "blotter/controller/AddUserController.h"
#include "blotter/controller/AdminController.h"
#include "blotter/controller/Resources.h"
#include "blotter/controller/UserFilterProxy.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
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
    return u;
}

class AdminWindow : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        Repository::resetForTests();
        Repository::setSenderForTests([this](const google::protobuf::Message& m) {
            // The server's answer while the request is still being sent.
            if (answerAtSend && dynamic_cast<const messages::UserList*>(&m))
                UserModel::instance().setUserList(*answerAtSend);
            if (!linkUp)
                return false;
            if (auto* u = dynamic_cast<const messages::User*>(&m))
                sentUsers.push_back(*u);
            if (auto* l = dynamic_cast<const messages::UserList*>(&m))
                sentLists.push_back(*l);
            return true;
        });
        AdminController::setAlertPresenter([this](const AdminController::Alert& a) { alerts.push_back(a); });
        AddUserController::setAlertPresenter([this](const QString& m) { formAlerts.push_back(m); });
    }
    void TearDown() override {
        delete admin;
        AdminController::setAlertPresenter(nullptr);
        AddUserController::setAlertPresenter(nullptr);
        AddUserController::setCreator(nullptr);
        Repository::setSenderForTests(nullptr);
        Repository::resetForTests();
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
        auto* m = admin->users()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, UserTableModel::Username).data().toString();
        return out;
    }
    QModelIndex cell(const QString& username, int column) const {
        auto* m = admin->users()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, UserTableModel::Username).data().toString() == username)
                return m->index(r, column);
        return {};
    }

    bool linkUp = true;
    std::optional<messages::UserList> answerAtSend;
    std::vector<messages::User> sentUsers;
    std::vector<messages::UserList> sentLists;
    std::vector<AdminController::Alert> alerts;
    std::vector<QString> formAlerts;
    AdminController* admin = nullptr;
};

TEST_F(AdminWindow, RegistersBeforeItAsksForTheUsers) {
    answerAtSend = list({makeUser("id-1", "ana", "ana@corredora.cl", "+56 9 2222", true)});
    admin = AdminController::open();
    ASSERT_EQ(sentLists.size(), 1u);
    EXPECT_EQ(sentLists[0].statususer(), messages::SNAPSHOT_USER);
    EXPECT_EQ(sentLists[0].users_size(), 0);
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
    EXPECT_EQ(admin->users()->model()->rowCount(), 0);
    admin->updateUsers(list({makeUser("id-3", "zoe", "zoe@corredora.cl", "+56 9 1111", true),
                             makeUser("id-1", "ana", "ANA@CORREDORA.CL", "+56 9 2222", false),
                             makeUser("id-2", "luis", "luis@corredora.cl", "+56 9 3333", true)}));
    EXPECT_EQ(shown(), (QStringList{"ana", "luis", "zoe"}));
    EXPECT_EQ(cell("ana", UserTableModel::EnableUsers).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(cell("zoe", UserTableModel::EnableUsers).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(cell("ana", UserTableModel::Margin).data().toString(), QStringLiteral("M-id-1"));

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
        admin->filter()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(shown(), c.expected) << c.text;
    }

    // A later list, whatever its status, replaces every row and keeps the filter.
    admin->filter()->setText(QStringLiteral("a"));
    auto later = list({makeUser("id-9", "carla", "c@x.cl", "1", true), makeUser("id-8", "pedro", "p@x.cl", "2", true)});
    later.set_statususer(messages::REMOVE_USER);
    admin->updateUsers(later);
    EXPECT_EQ(shown(), (QStringList{"carla"}));
    admin->updateUsers(list({}));
    EXPECT_EQ(admin->users()->model()->rowCount(), 0);
}

TEST_F(AdminWindow, AnEditSendsTheShownUserAndReportsOnlyWhatWasSent) {
    admin = new AdminController();
    admin->updateUsers(list({makeUser("id-3", "zoe", "zoe@corredora.cl", "1", true),
                             makeUser("id-1", "ana", "ana@corredora.cl", "2", false)}));
    admin->filter()->setText(QStringLiteral("zoe"));
    auto* model = admin->users()->model();
    ASSERT_TRUE(model->setData(model->index(0, UserTableModel::Email), QStringLiteral("  zoe@nueva.cl "), Qt::EditRole));
    ASSERT_EQ(sentUsers.size(), 1u);
    const auto& sent = sentUsers[0];
    EXPECT_EQ(sent.username(), "zoe");
    EXPECT_EQ(sent.email(), "  zoe@nueva.cl ");  // as typed
    EXPECT_EQ(sent.statususer(), messages::UPDATE_USER);
    EXPECT_EQ(sent.id(), "id-3");
    EXPECT_EQ(sent.account_size(), 1);
    EXPECT_TRUE(sent.active());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 1000));
    EXPECT_EQ(alerts[0].title, QStringLiteral("Successful Update"));
    EXPECT_EQ(alerts[0].text, QStringLiteral("The email has been updated successfully."));

    // Link down: an error, and the cell keeps the row's value.
    linkUp = false;
    alerts.clear();
    EXPECT_FALSE(model->setData(model->index(0, UserTableModel::Phone), QStringLiteral("999"), Qt::EditRole));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 1000));
    EXPECT_EQ(alerts[0].title, QStringLiteral("Error"));
    EXPECT_EQ(alerts[0].text, QString::fromUtf8("No se pudo actualizar el teléfono para el usuario."));
    EXPECT_EQ(model->index(0, UserTableModel::Phone).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(sentUsers.size(), 1u);

    // id and Username do not edit.
    EXPECT_FALSE(model->flags(model->index(0, UserTableModel::Id)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, UserTableModel::Username)) & Qt::ItemIsEditable);
}

TEST_F(AdminWindow, EnableBoxSendsAnUpdateAndGoesBackWhenNotSent) {
    admin = new AdminController();
    admin->updateUsers(list({makeUser("id-1", "ana", "a@x.cl", "1", false, messages::SNAPSHOT_USER)}));
    auto* model = admin->users()->model();
    const QModelIndex box = cell("ana", UserTableModel::EnableUsers);
    ASSERT_TRUE(model->flags(box) & Qt::ItemIsUserCheckable);

    ASSERT_TRUE(model->setData(box, Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(sentUsers.size(), 1u);
    EXPECT_TRUE(sentUsers[0].active());
    EXPECT_EQ(sentUsers[0].statususer(), messages::UPDATE_USER);  // the same status an edit sends
    EXPECT_EQ(sentUsers[0].email(), "a@x.cl");
    EXPECT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Checked);

    linkUp = false;
    EXPECT_FALSE(model->setData(box, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Checked);  // back to what was last sent
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 1000));
    EXPECT_EQ(alerts.back().text, QString::fromUtf8(AdminController::kEnableError));
}

class NewUserForm : public AdminWindow {
protected:
    void fillAll(AddUserController& f) {
        f.txtFirstName()->setText(QStringLiteral("Ana"));
        f.txtLastName()->setText(QStringLiteral("Rojas"));
        f.txtMargin()->setText(QStringLiteral("M-1"));
        f.txtPhone()->setText(QStringLiteral("+56 9 1"));
        f.txtUsername()->setText(QStringLiteral("arojas"));
        f.txtEmail()->setText(QStringLiteral("ana@x.cl"));
        f.txtPassword2()->setText(QStringLiteral("Clave1"));
        f.txtPassword()->setText(QStringLiteral("Clave1"));
        f.cmbGrupos()->setEditText(QStringLiteral("operadores"));
        f.cmbGroupDetails()->setEditText(QStringLiteral("mesa"));
    }
};

TEST_F(NewUserForm, ChecksTheFormAndShowsTheRealReasonOfAFailure) {
    AddUserController form;
    form.handleSaveUserAction();
    EXPECT_EQ(formAlerts.back(), QString::fromLatin1(AddUserController::kEmpty));

    fillAll(form);
    form.cmbGrupos()->setEditText(QString());
    form.handleSaveUserAction();
    EXPECT_EQ(formAlerts.back(), QString::fromLatin1(AddUserController::kEmpty));

    fillAll(form);
    form.txtPassword()->setText(QStringLiteral("clave1"));
    form.handleSaveUserAction();
    EXPECT_EQ(formAlerts.back(), QString::fromLatin1(AddUserController::kMismatch));
    EXPECT_EQ(form.txtUsername()->text(), QStringLiteral("arojas"));  // nothing cleared
    EXPECT_TRUE(sentUsers.empty());

    // Link down: the reason itself, and the form keeps what was typed.
    fillAll(form);
    linkUp = false;
    form.handleSaveUserAction();
    EXPECT_NE(formAlerts.back(), QStringLiteral("The user already exists in the system"));
    EXPECT_EQ(formAlerts.back(), QString::fromUtf8("No se pudo enviar la solicitud al servidor."));
    EXPECT_EQ(form.txtUsername()->text(), QStringLiteral("arojas"));

    AddUserController::setCreator([](const messages::User&) { throw AddUserController::NotConfigured("sin ajustes"); });
    form.handleSaveUserAction();
    EXPECT_EQ(formAlerts.back(), QString::fromLatin1(AddUserController::kNotConfigured));
}

TEST_F(NewUserForm, AcceptSendsTheNewUserAndClearsTheForm) {
    AddUserController form;
    fillAll(form);
    form.txtAccount()->clear();  // optional
    form.handleSaveUserAction();
    EXPECT_EQ(formAlerts.back(), QString::fromLatin1(AddUserController::kCreated));
    ASSERT_EQ(sentUsers.size(), 1u);
    EXPECT_EQ(sentUsers[0].statususer(), messages::ADD_USER);
    EXPECT_EQ(sentUsers[0].username(), "arojas");
    EXPECT_EQ(sentUsers[0].password(), "Clave1");
    EXPECT_EQ(sentUsers[0].account_size(), 0);
    EXPECT_TRUE(form.txtUsername()->text().isEmpty());
    EXPECT_TRUE(form.cmbGrupos()->currentText().isEmpty());
}

}  // namespace
