// The administrator creates a user through "Adm. Usuarios" and "ADD User" against the local
// trading server: the form offers the server's groups, says "User created successfully." only
// once the server lists the user and says the server's refusal alone.
#include "../principal/MainWindowLoginFixture.h"

#include "blotter/controller/admin/AddUserController.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/model/UserModel.h"
#include "support/MouseReach.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

namespace {

class AdministrationAgainstServer : public MainWindowLogin {
protected:
    ServerOptions options() const override {
        ServerOptions o;
        o.users = ServerOptions::demoUsers();
        return o;
    }
    void TearDown() override {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<AddUserController*>(w) || qobject_cast<AdminController*>(w))
                windows.emplace_back(w);
        for (const auto& w : windows)
            delete w.data();
        MainWindowLogin::TearDown();
    }
    template <typename T>
    static T* shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return t;
        return nullptr;
    }
    static void type(QWidget* form, const char* name, const QString& text) {
        auto* field = form->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->clear();
        QTest::keyClicks(field, text);
    }
    static void typeCombo(QWidget* form, const char* name, const QString& text) {
        auto* combo = form->findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(combo, nullptr) << name;
        combo->clearEditText();
        QTest::keyClicks(combo->lineEdit(), text);
    }
    static QStringList items(QWidget* form, const char* name) {
        QStringList out;
        if (auto* combo = form->findChild<QComboBox*>(QString::fromLatin1(name)))
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
        return out;
    }
    // Waits for the next alerts (generous wait); none when nothing came.
    static std::vector<Dialogs::Message> nextAlerts() {
        std::vector<Dialogs::Message> out;
        (void)QTest::qWaitFor(
            [&] {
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
    ASSERT_TRUE(QTest::qWaitFor([] { return Repository::user().has_value(); }, 10000));
    auto* adminButton = main->footerController()->adminButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return adminButton->isVisibleTo(main->footerController()); }, 10000));
    ASSERT_TRUE(clickAsUser(adminButton));
    auto* admin = shown<AdminController>();
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->users()->model()->rowCount() == 4; }, 10000));
    ASSERT_TRUE(clickAsUser(admin->findChild<QPushButton*>(QStringLiteral("btnAddUser"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* form = shown<AddUserController>();
    ASSERT_NE(form, nullptr);

    EXPECT_EQ(items(form, "cmbGrupos"), (QStringList{"Administracion", "Mesa"}));
    for (const auto& [name, text] :
         {std::pair{"txtFirstName", "Luisa"}, std::pair{"txtLastName", "Soto"}, std::pair{"txtMargin", "MG900"},
          std::pair{"txtPhone", "+56 9 5"}, std::pair{"txtUsername", "demo"}, std::pair{"txtEmail", "l@x.cl"},
          std::pair{"txtPassword", "clave-luisa"}, std::pair{"txtPassword2", "clave-luisa"},
          std::pair{"txtAccount", "CTA900"}})
        type(form, name, QString::fromLatin1(text));
    typeCombo(form, "cmbGrupos", QStringLiteral("Mesa"));
    EXPECT_EQ(items(form, "cmbGroupDetails"), (QStringList{"avanzado", "basico"}));
    typeCombo(form, "cmbGroupDetails", QStringLiteral("basico"));
    auto* accept = form->findChild<QPushButton*>(QStringLiteral("btnAceptar"));

    // A name the server holds: its refusal, and nothing that says it was created.
    ASSERT_TRUE(clickAsUser(accept));
    auto said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QStringLiteral("El usuario ya existe: demo"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Dialogs::takeShown().empty());

    type(form, "txtUsername", QStringLiteral("luisa"));
    ASSERT_TRUE(clickAsUser(accept));
    said = nextAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QString::fromLatin1(AddUserController::kCreated));
    EXPECT_TRUE(form->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->text().isEmpty());
    // The server holds it with the group's rights.
    const auto list = UserModel::instance().userList();
    ASSERT_TRUE(list);
    bool listed = false;
    for (const auto& u : list->users())
        if (u.username() == "luisa") {
            listed = true;
            EXPECT_EQ(u.roles().perfil(), "/Mesa/basico");
            EXPECT_FALSE(u.isadmin());
        }
    EXPECT_TRUE(listed);
}

}  // namespace
