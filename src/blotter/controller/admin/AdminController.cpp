#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/shell/SessionWindows.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/desk/AdminDesk.h"
#include "blotter/controller/admin/AddUserController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/admin/UserFilterProxy.h"
#include "ui_AdminView.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.AdminController");
    return l;
}

}  // namespace

AdminController::AdminController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::AdminView>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // It sends the session's changes to the users: it goes with that session.
    SessionWindows::adopt(this);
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
    connect(&UserModel::instance(), &UserModel::userListAnswered, this,
            [this](messages::StatusUser status, int answers) { changeAccepted(status, answers); });
    connect(&UserModel::instance(), &UserModel::userListChanged, this,
            [this](const messages::UserList& list) { updateUsers(list); });
    connect(&UserModel::instance(), &UserModel::usersRefused, this,
            [this](const QString& reason) { changeRefused(reason); });
    // Down, or up again on a new session (a drop the link mends at once tells only that): the
    // answers due on the link the changes went by never come.
    connect(&UserModel::instance(), &UserModel::connectionChanged, this, [this](bool up) { linkChanged(up); });
}

void AdminController::changeAccepted(messages::StatusUser status, int answers) {
    logAndContinue(log(), "changeAccepted", [&] {
        if (status != messages::UPDATE_USER)
            return;
        // The server answers in order: each answer accepts the oldest change still waiting.
        for (int i = 0; i < answers && !sentChanges_.empty(); ++i) {
            const SentChange done = sentChanges_.front();
            sentChanges_.pop_front();
            if (done.expired)
                continue;  // the user was told it did not take; the list shows what it became
            const QString text = AdminDesk::updated(done.column);
            if (!text.isEmpty())
                showAlert({QMessageBox::Information, QString::fromLatin1(kSuccessTitle), QString(), text});
        }
    });
}

void AdminController::changeRefused(const QString& reason) {
    logAndContinue(log(), "changeRefused", [&] {
        if (sentChanges_.empty())
            return;
        const SentChange refused = sentChanges_.front();
        sentChanges_.pop_front();
        BLOG_WARN(log(), "El servidor rechazó el cambio de {}: {}", LogText::escaped(refused.before.username()),
                  LogText::escaped(reason.toStdString()));
        if (!refused.expired)
            putBack(refused, reason);
    });
}

void AdminController::changeUnanswered(std::uint64_t id) {
    logAndContinue(log(), "changeUnanswered", [&] {
        // Kept in the queue: the server answers in order, so its late answer must still find it.
        for (auto& change : sentChanges_)
            if (change.id == id && !change.expired) {
                change.expired = true;
                BLOG_WARN(log(), "El servidor no respondió al cambio de {}",
                          LogText::escaped(change.before.username()));
                putBack(change, AdminDesk::unanswered(change.before.username()));
            }
    });
}

void AdminController::linkChanged(bool up) {
    logAndContinue(log(), "linkChanged", [&] {
        // No answer comes over a dropped link. The newest first, so a user edited twice ends as
        // the server held it before the first edit.
        const std::deque<SentChange> lost = std::exchange(sentChanges_, {});
        for (auto it = lost.rbegin(); it != lost.rend(); ++it)
            if (!it->expired) {
                putBack(*it, AdminDesk::lostWithLink(it->before.username()));
                listWanted_ = true;
            }
        // The server may have made a change whose answer was lost: its list says.
        if (up && listWanted_)
            listWanted_ = !requestUsers();
    });
}

void AdminController::putBack(const SentChange& change, const QString& reason) {
    // The row (the enable box too) shows what the server still holds.
    data_->restore(change.before);
    // A later edit of the same row was made on top of this one: it goes back to this one's row.
    for (auto& later : sentChanges_)
        if (later.id > change.id && later.before.username() == change.before.username())
            later.before = change.before;
    showAlert({QMessageBox::Critical, QStringLiteral("Error"), AdminDesk::notUpdated(change.column), reason});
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
    if (reply.sent() && before) {
        const std::uint64_t id = ++lastChange_;
        sentChanges_.push_back({*before, column, id});
        QTimer::singleShot(answerWait_, this, [this, id] { changeUnanswered(id); });
    }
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
