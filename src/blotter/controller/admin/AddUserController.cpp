#include "blotter/controller/admin/AddUserController.h"

#include "blotter/Repository.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "ui_AddUser.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QFile>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.AddUserController");
    return l;
}

AddUserController::Creator& creator() {
    static AddUserController::Creator c;
    return c;
}

void sendNewUser(const messages::User& user) {
    if (!Repository::sendMessage(user))
        throw std::runtime_error("No se pudo enviar la solicitud al servidor.");
}

}  // namespace

QString AddUserController::groupPath(const QString& group, const QString& subGroup) {
    return QLatin1Char('/') + group + QLatin1Char('/') + subGroup;
}

AddUserController::AddUserController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::AddUser>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->cmbGrupos->setCurrentIndex(-1);
    ui_->cmbGroupDetails->setCurrentIndex(-1);
    setProperty("class", QStringLiteral("add-user-form"));
    ui_->btnAceptar->setProperty("class", QStringLiteral("btn-ingresar-style"));
    connect(ui_->btnAceptar, &QPushButton::clicked, this, [this] { handleSaveUserAction(); });
    connect(ui_->btnCancelar, &QPushButton::clicked, this, [this] { handleCancelarAction(); });
    resize(458, 427);
}

AddUserController::~AddUserController() = default;

void AddUserController::setCreator(Creator c) { creator() = std::move(c); }

void AddUserController::alert(const QString& message) {
    Dialogs::alert(this, {QMessageBox::Information, QString::fromLatin1(kTitle), QString(), message});
}

void AddUserController::handleSaveUserAction() {
    try {
        const QString username = ui_->txtUsername->text();
        const QString email = ui_->txtEmail->text();
        const QString fname = ui_->txtFirstName->text();
        const QString lname = ui_->txtLastName->text();
        const QString password = ui_->txtPassword->text();
        const QString confirmation = ui_->txtPassword2->text();
        const QString margin = ui_->txtMargin->text();
        const QString phone = ui_->txtPhone->text();
        const QString account = ui_->txtAccount->text();
        const QString codeOperator = ui_->txtCodeoperator->text();
        const QString group = ui_->cmbGrupos->currentText();
        const QString subGroup = ui_->cmbGroupDetails->currentText();

        for (const QString* t :
             {&username, &email, &fname, &lname, &password, &confirmation, &margin, &phone, &group, &subGroup}) {
            if (t->isEmpty()) {
                alert(QString::fromLatin1(kEmpty));
                return;
            }
        }
        if (password != confirmation) {
            alert(QString::fromLatin1(kMismatch));
            return;
        }

        messages::User user;
        user.set_statususer(messages::ADD_USER);
        user.set_username(username.toStdString());
        user.set_email(email.toStdString());
        user.set_fname(fname.toStdString());
        user.set_lname(lname.toStdString());
        user.set_password(password.toStdString());
        user.add_marginaccount(margin.toStdString());
        user.set_phone(phone.toStdString());
        if (!account.isEmpty())
            user.add_account(account.toStdString());
        if (!codeOperator.isEmpty())
            user.mutable_roles()->add_codeoperator(codeOperator.toStdString());
        // The account's place among the groups: the sub-group's path, as the user directory
        // names it ("/group/sub-group"); the server derives the rights from it.
        user.mutable_roles()->set_perfil(groupPath(group, subGroup).toStdString());
        user.set_active(true);
        if (creator())
            creator()(user);
        else
            sendNewUser(user);

        alert(QString::fromLatin1(kCreated));
        for (QLineEdit* f : {ui_->txtUsername, ui_->txtEmail, ui_->txtFirstName, ui_->txtLastName, ui_->txtPassword,
                             ui_->txtPassword2, ui_->txtMargin, ui_->txtPhone, ui_->txtAccount, ui_->txtCodeoperator})
            f->clear();
        ui_->cmbGrupos->setCurrentIndex(-1);
        ui_->cmbGrupos->clearEditText();
        ui_->cmbGroupDetails->setCurrentIndex(-1);
        ui_->cmbGroupDetails->clearEditText();
    } catch (const NotConfigured& e) {
        BLOG_ERROR(log(), "{}", e.what());
        alert(QString::fromLatin1(kNotConfigured));
    } catch (const std::exception& e) {
        // The real reason, not a guess.
        BLOG_ERROR(log(), "{}", e.what());
        alert(QString::fromUtf8(e.what()));
    }
}

void AddUserController::handleCancelarAction() {
    auto* admin = new AdminController();
    admin->setStyleSheet(styleSheet());
    admin->move(pos());
    admin->show();
    admin->requestUsers();
    close();
}
