/*
 * Sends the typed form as a new user by one of two ways. A Creator, where set, runs inside the
 * call and its result is told at once. Otherwise the request goes through Repository::adminDesk()
 * and pending_ holds the name until a user list, a refusal or the timer ends the wait in created()
 * or refused(). The group lists are rebuilt from the users UserModel holds.
 */
#include "blotter/controller/admin/AddUserController.h"
#include "blotter/base/UserName.h"
#include "blotter/controller/shell/SessionWindows.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "ui_AddUser.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <map>
#include <set>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.AddUserController");
    return l;
}

// One creator shared by every form; it starts empty, which selects the way through the link.
AddUserController::Creator& creator() {
    static AddUserController::Creator c;
    return c;
}

// The creator, where one is set, takes the place of the link.
AdminDesk creatorDesk() {
    // Its own way out: the creator is an administration service, not the trading link.
    static const OutGate gate([](const google::protobuf::Message& m) {
        // Anything but a User is turned down as not sent.
        const auto* user = dynamic_cast<const messages::User*>(&m);
        if (!user)
            return false;
        try {
            creator()(*user);
        } catch (const AddUserController::NotConfigured& e) {
            // The detail goes to the log and the user gets the general text; other exceptions
            // leave with their own.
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
    // close() also deletes the form, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    SessionWindows::adopt(this);
    offerGroups();
    auto& users = UserModel::instance();
    connect(&users, &UserModel::userListChanged, this, [this](const messages::UserList& list) {
        logAndContinue(log(), "userListChanged", [&] {
            // Refilling clears the combo box, so it is done only while no group is picked or
            // typed.
            if (ui_->cmbGrupos->currentText().isEmpty())
                offerGroups();
            // A list with another status is no answer to a creation, even if it holds the same
            // name.
            if (pending_.isEmpty() || list.statususer() != messages::ADD_USER)
                return;
            // The match is exact against the normalized name. An ADD_USER list without it leaves
            // the form waiting.
            for (const auto& u : list.users())
                if (QString::fromStdString(u.username()) == pending_)
                    return created();
        });
    });
    connect(&users, &UserModel::usersRefused, this, [this](const QString& reason) {
        logAndContinue(log(), "usersRefused", [&] {
            // The signal carries a reason but no user name; with nothing pending it is ignored.
            if (!pending_.isEmpty())
                refused(reason);
        });
    });
    // Picked or typed, the group decides the sub-groups offered.
    connect(ui_->cmbGrupos, &QComboBox::currentTextChanged, this, [this] { offerSubGroups(); });
    // One change may raise both signals; offerSubGroups starts from scratch, so a second run gives
    // the same list.
    connect(ui_->cmbGrupos, &QComboBox::editTextChanged, this, [this] { offerSubGroups(); });
    answerTimer_ = new QTimer(this);
    answerTimer_->setSingleShot(true);
    answerTimer_->setInterval(kAnswerTimeoutMs);
    // After 20000 ms (20 s) without an answer the wait ends as a refusal. A later answer finds
    // pending_ empty and brings no message.
    connect(answerTimer_, &QTimer::timeout, this, [this] { refused(QString::fromUtf8(kUnanswered)); });
    setProperty("class", QStringLiteral("add-user-form"));
    ui_->btnAceptar->setProperty("class", QStringLiteral("btn-ingresar-style"));
    connect(ui_->btnAceptar, &QPushButton::clicked, this, [this] { handleSaveUserAction(); });
    connect(ui_->btnCancelar, &QPushButton::clicked, this, [this] { handleCancelarAction(); });
    ScreenFit::fit(this, QSize(458, 427));
}

AddUserController::~AddUserController() = default;

// An empty Creator restores the way through the link.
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
    // Read as text, not by index, so a group that is not in the list can be typed.
    form.group = ui_->cmbGrupos->currentText();
    form.subGroup = ui_->cmbGroupDetails->currentText();
    if (creator()) {
        // The creator returns once the account exists.
        const DeskReply reply = creatorDesk().newUser(form);
        alert(reply.sent() ? QString::fromLatin1(kCreated) : reply.text);
        if (reply.sent())
            clearForm();
        return;
    }
    const DeskReply reply = Repository::adminDesk().newUser(form);
    // Nothing was sent, so there is no answer to wait for: the button stays on and the typed
    // values stay.
    if (!reply.sent()) {
        alert(reply.text);
        return;
    }
    // Told once the server answers: its list with the user, or its refusal.
    pending_ = normalizedUserName(form.username);
    // Off until the answer, so another click cannot replace the name in pending_.
    ui_->btnAceptar->setEnabled(false);
    answerTimer_->start();
}

void AddUserController::created() {
    // The wait ends before the dialog shows, so neither the timer nor another list can report this
    // creation again.
    pending_.clear();
    answerTimer_->stop();
    ui_->btnAceptar->setEnabled(true);
    alert(QString::fromLatin1(kCreated));
    clearForm();
}

// Ends the wait for both a server refusal and the timeout; the button comes back on for another
// try.
void AddUserController::refused(const QString& reason) {
    pending_.clear();
    answerTimer_->stop();
    ui_->btnAceptar->setEnabled(true);
    // What was typed stays, to be corrected.
    alert(reason);
}

void AddUserController::clearForm() {
    for (QLineEdit* f : {ui_->txtUsername, ui_->txtEmail, ui_->txtFirstName, ui_->txtLastName, ui_->txtPassword,
                         ui_->txtPassword2, ui_->txtMargin, ui_->txtPhone, ui_->txtAccount, ui_->txtCodeoperator})
        f->clear();
    // With the group's text empty, the next user list may refill the groups.
    ui_->cmbGrupos->setCurrentIndex(-1);
    ui_->cmbGrupos->clearEditText();
    ui_->cmbGroupDetails->setCurrentIndex(-1);
    ui_->cmbGroupDetails->clearEditText();
}

namespace {
// The places the server's records name: group -> its sub-groups.
std::map<QString, std::set<QString>> placesKnown() {
    std::map<QString, std::set<QString>> out;
    const auto list = UserModel::instance().userList();
    // Before the first user list the map is empty, and so are both combo boxes.
    if (!list)
        return out;
    for (const auto& u : list->users()) {
        // "/Mesa/Norte" splits into "", "Mesa" and "Norte", and files "Norte" under "Mesa".
        // "Mesa/Norte" (two parts) and "/Mesa/" (empty last part) are skipped. Users sharing a
        // place add it once, as the set drops duplicates.
        const QStringList parts = QString::fromStdString(u.roles().perfil()).split(QLatin1Char('/'));
        // "/group/sub-group": an empty first part, then the two names.
        if (parts.size() == 3 && parts[0].isEmpty() && !parts[1].isEmpty() && !parts[2].isEmpty())
            out[parts[1]].insert(parts[2]);
    }
    return out;
}
}  // namespace

void AddUserController::offerGroups() {
    auto* combo = ui_->cmbGrupos;
    // Without the block, clearing and filling would run offerSubGroups through the text signals at
    // each step.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& [group, subGroups] : placesKnown())
        combo->addItem(group);
    // Qt can select the first item added to an empty combo box; -1 leaves the choice to the user.
    combo->setCurrentIndex(-1);
    // The signals are blocked here, so the sub-groups have to be refreshed by hand.
    offerSubGroups();
}

void AddUserController::offerSubGroups() {
    auto* combo = ui_->cmbGroupDetails;
    const QSignalBlocker block(combo);
    combo->clear();
    const auto places = placesKnown();
    // The name must match exactly: while "Mesa" is being typed, "Mes" finds nothing and the list
    // stays empty.
    if (const auto it = places.find(ui_->cmbGrupos->currentText()); it != places.end())
        for (const auto& sub : it->second)
            combo->addItem(sub);
    combo->setCurrentIndex(-1);
}

void AddUserController::handleCancelarAction() {
    // Has no parent; it deletes itself when closed. Its constructor connects to UserModel, so the
    // list requested below finds it listening.
    auto* admin = new AdminController();
    admin->setStyleSheet(styleSheet());
    admin->move(pos());
    admin->show();
    admin->requestUsers();
    // Last, since closing deletes this form, whose style sheet and position the new window takes
    // over.
    close();
}
