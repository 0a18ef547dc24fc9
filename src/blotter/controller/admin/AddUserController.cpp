#include "blotter/controller/admin/AddUserController.h"
#include "blotter/controller/widgets/ScreenFit.h"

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

// The creator, where one is set, takes the place of the link.
AdminDesk creatorDesk() {
    // Its own way out: the creator is an administration service, not the trading link.
    static const OutGate gate([](const google::protobuf::Message& m) {
        const auto* user = dynamic_cast<const messages::User*>(&m);
        if (!user)
            return false;
        try {
            creator()(*user);
        } catch (const AddUserController::NotConfigured& e) {
            BLOG_ERROR(log(), "{}", e.what());
            throw std::runtime_error(AddUserController::kNotConfigured);
        }
        return true;
    });
    return AdminDesk(gate);
}

}  // namespace

QString AddUserController::groupPath(const QString& group, const QString& subGroup) {
    return AdminDesk::groupPath(group, subGroup);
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
    ScreenFit::fit(this, QSize(458, 427));
}

AddUserController::~AddUserController() = default;

void AddUserController::setCreator(Creator c) { creator() = std::move(c); }

void AddUserController::alert(const QString& message) {
    Dialogs::alert(this, {QMessageBox::Information, QString::fromLatin1(kTitle), QString(), message});
}

void AddUserController::handleSaveUserAction() {
    AdminDesk::NewUserForm form;
    form.username = ui_->txtUsername->text();
    form.email = ui_->txtEmail->text();
    form.firstName = ui_->txtFirstName->text();
    form.lastName = ui_->txtLastName->text();
    form.password = ui_->txtPassword->text();
    form.confirmation = ui_->txtPassword2->text();
    form.margin = ui_->txtMargin->text();
    form.phone = ui_->txtPhone->text();
    form.account = ui_->txtAccount->text();
    form.codeOperator = ui_->txtCodeoperator->text();
    form.group = ui_->cmbGrupos->currentText();
    form.subGroup = ui_->cmbGroupDetails->currentText();
    const DeskReply reply = creator() ? creatorDesk().newUser(form) : Repository::adminDesk().newUser(form);
    if (!reply.text.isEmpty())
        alert(reply.text);
    if (!reply.sent())
        return;
    for (QLineEdit* f : {ui_->txtUsername, ui_->txtEmail, ui_->txtFirstName, ui_->txtLastName, ui_->txtPassword,
                         ui_->txtPassword2, ui_->txtMargin, ui_->txtPhone, ui_->txtAccount, ui_->txtCodeoperator})
        f->clear();
    ui_->cmbGrupos->setCurrentIndex(-1);
    ui_->cmbGrupos->clearEditText();
    ui_->cmbGroupDetails->setCurrentIndex(-1);
    ui_->cmbGroupDetails->clearEditText();
}

void AddUserController::handleCancelarAction() {
    auto* admin = new AdminController();
    admin->setStyleSheet(styleSheet());
    admin->move(pos());
    admin->show();
    admin->requestUsers();
    close();
}
