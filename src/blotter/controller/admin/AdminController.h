#pragma once

#include "blotter.pb.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/desk/AdminDesk.h"
#include "blotter/model/admin/UserTableModel.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QLineEdit;
class QTableView;
class UserFilterProxy;
namespace Ui {
class AdminView;
}

// The user administration window (view "AdminView"): the server's users in a filterable,
// sortable table whose Email, First Name, Last Name and Phone cells and "Enable Users" boxes
// send `User` updates at once. UI thread only.
//
// It follows the `UserList` answers from when it is built, before anything asks for the list.
// An edit is reported once the server answers it: its list says it was made, its refusal is
// shown with the server's reason and the row goes back to what the server holds. An edit left
// unanswered for answerWait, or whose link drops first, is put back to what the server last
// confirmed, and the list is asked again once the link is back.
class AdminController : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSuccessTitle = AdminDesk::kSuccessTitle;
    static constexpr const char* kEnableError = AdminDesk::kEnableError;

    // Builds the view and connects it to the user lists.
    explicit AdminController(QWidget* parent = nullptr);
    ~AdminController() override;

    // The footer's "Adm. Usuarios": a new window, registered, shown, then the list requested.
    static AdminController* open();
    // Asks the server for every user (`UserList` with SNAPSHOT_USER); false when not sent.
    bool requestUsers();

    // Replaces every row (UI thread; the client actor posts it here).
    void updateUsers(const messages::UserList& list);
    void setFilter(const QString& text);
    // The success dialog (title "Successful Update") over this window.
    void alert(const QString& message);
    // How long each edit waits for the server's answer (AdminDesk::kAnswerWait unless set);
    // applies to the edits sent afterwards.
    void setAnswerWait(std::chrono::milliseconds wait) { answerWait_ = wait; }
    // "ADD User": the same window shows the new-user form.
    void addUsername();

    // The list and its filter (the login's end-to-end test reads them).
    QTableView* users() const;
    QLineEdit* filter() const;

private:
    void connectModels();
    bool commit(const messages::User& copy, UserTableModel::Column column);
    void showAlert(const Dialogs::Message& alert);
    // The server answers the changes in the order they were sent: its list accepts the oldest,
    // its refusal puts that row back as it was.
    void changeAccepted(messages::StatusUser status, int answers);
    void changeRefused(const QString& reason);
    void changeUnanswered(std::uint64_t id);
    void linkChanged(bool up);

    struct SentChange {
        messages::User before;  // the row as it stood before the edit
        UserTableModel::Column column;
        std::uint64_t id = 0;
        // Put back and told already; its late answer still updates the rows but says nothing.
        bool expired = false;
    };
    // The row back as the server holds it, and why the change was not made.
    void putBack(const SentChange& change, const QString& reason);
    std::deque<SentChange> sentChanges_;
    std::uint64_t lastChange_ = 0;
    // A change was lost with the link: the list is asked again once it is back.
    bool listWanted_ = false;
    std::chrono::milliseconds answerWait_ = AdminDesk::kAnswerWait;

    std::unique_ptr<Ui::AdminView> ui_;
    UserTableModel* data_ = nullptr;
    UserFilterProxy* sortedData_ = nullptr;
};
