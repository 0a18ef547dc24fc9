#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/desk/AdminDesk.h"
#include "blotter/controller/admin/AddUserController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/admin/UserFilterProxy.h"
#include "ui_AdminView.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.AdminController");
    return l;
}

}  // namespace

AdminController::AdminController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::AdminView>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // First of all: the answer to a list request must find this window.
    connectModels();
    logAndContinue(log(), "AdminController", [this] {
        data_ = new UserTableModel(this);
        data_->setCommit(
            [this](const messages::User& copy, UserTableModel::Column column) { return commit(copy, column); });
        sortedData_ = new UserFilterProxy(this);
        sortedData_->setSourceModel(data_);
        ui_->users->setModel(sortedData_);
        ui_->users->setSortingEnabled(true);
        ui_->users->sortByColumn(UserTableModel::Username, Qt::AscendingOrder);
        ui_->users->verticalHeader()->setVisible(false);
        ui_->users->verticalHeader()->setDefaultSectionSize(26);
        // The columns share the table's width; the check box column takes what it needs.
        auto* header = ui_->users->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setSectionResizeMode(UserTableModel::Id, QHeaderView::Interactive);
        header->resizeSection(UserTableModel::Id, 280);
        header->setSectionResizeMode(UserTableModel::EnableUsers, QHeaderView::ResizeToContents);
        // An address and a phone number are read whole: each column is as wide as its longest
        // value (in the day style's bold cells too), the others share the rest.
        header->setSectionResizeMode(UserTableModel::Email, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(UserTableModel::Phone, QHeaderView::ResizeToContents);
        connect(ui_->filter, &QLineEdit::textChanged, this, [this](const QString& t) { setFilter(t); });
        connect(ui_->btnAddUser, &QPushButton::clicked, this, [this] { addUsername(); });
        ui_->btnAddUser->setProperty("class", QStringLiteral("btn-ingresar-style"));
        setProperty("class", QStringLiteral("admin-view"));
        resize(1200, 450);
    });
}

AdminController::~AdminController() = default;

void AdminController::connectModels() {
    // The model emits on this thread; the window as context ends the connection with it.
    connect(&UserModel::instance(), &UserModel::userListChanged, this, [this](const messages::UserList& list) {
        changeAccepted(list);
        updateUsers(list);
    });
    connect(&UserModel::instance(), &UserModel::usersRefused, this,
            [this](const QString& reason) { changeRefused(reason); });
}

void AdminController::changeAccepted(const messages::UserList& list) {
    logAndContinue(log(), "changeAccepted", [&] {
        if (list.statususer() != messages::UPDATE_USER || sentChanges_.empty())
            return;
        const SentChange done = sentChanges_.front();
        sentChanges_.pop_front();
        const QString text = AdminDesk::updated(done.column);
        if (!text.isEmpty())
            showAlert({QMessageBox::Information, QString::fromLatin1(kSuccessTitle), QString(), text});
    });
}

void AdminController::changeRefused(const QString& reason) {
    logAndContinue(log(), "changeRefused", [&] {
        if (sentChanges_.empty())
            return;
        const SentChange refused = sentChanges_.front();
        sentChanges_.pop_front();
        // The row (the enable box too) shows what the server still holds.
        data_->restore(refused.before);
        BLOG_WARN(log(), "El servidor rechazó el cambio de {}: {}", refused.before.username(), reason.toStdString());
        showAlert({QMessageBox::Critical, QStringLiteral("Error"), AdminDesk::notUpdated(refused.column), reason});
    });
}

QTableView* AdminController::users() const { return ui_->users; }
QLineEdit* AdminController::filter() const { return ui_->filter; }

AdminController* AdminController::open() {
    auto* window = new AdminController();
    StyleSheet::applyCurrent(window);
    ScreenFit::fit(window, window->size());
    window->show();
    window->requestUsers();
    return window;
}

bool AdminController::requestUsers() { return Repository::adminDesk().userList().sent(); }

void AdminController::updateUsers(const messages::UserList& list) {
    logAndContinue(log(), "updateUsers", [&] { data_->setUsers({list.users().begin(), list.users().end()}); });
}

void AdminController::setFilter(const QString& text) { sortedData_->setFilterText(text); }

bool AdminController::commit(const messages::User& copy, UserTableModel::Column column) {
    const auto before = data_->userNamed(copy.username());
    const DeskReply reply = Repository::adminDesk().changeUser(copy, column);
    if (reply.sent() && before)
        sentChanges_.push_back({*before, column});
    if (reply.text.isEmpty())
        return reply.sent();  // told once the server answers
    const Dialogs::Message a{reply.sent() ? QMessageBox::Information : QMessageBox::Critical, reply.title, QString(),
                             reply.text};
    // Reported after the edit has ended, never from inside the editor's commit.
    QPointer<AdminController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, a] {
            if (self)
                self->showAlert(a);
        },
        Qt::QueuedConnection);
    return reply.sent();
}

void AdminController::alert(const QString& message) {
    showAlert({QMessageBox::Information, QString::fromLatin1(kSuccessTitle), QString(), message});
}

void AdminController::showAlert(const Dialogs::Message& a) {
    logAndContinue(log(), "showAlert", [&] {
        Dialogs::Message m = a;
        m.styled = true;
        m.styleClass = QStringLiteral("my-alert");
        Dialogs::alert(this, m);
    });
}

void AdminController::addUsername() {
    logAndContinue(log(), "addUsername", [this] {
        auto* form = new AddUserController();
        StyleSheet::applyCurrent(form);
        form->move(pos());
        form->show();
        // The form takes this window's place; the user lists go to the next admin window.
        close();
    });
}
