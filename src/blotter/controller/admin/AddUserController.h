#pragma once

#include "blotter.pb.h"
#include "blotter/desk/AdminDesk.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <stdexcept>

class QTimer;
namespace Ui {
class AddUser;
}

// The new-user form (view "AddUser"), shown in place of the user administration window.
// "Accept" checks the form and asks the server to create the account (`User` with ADD_USER);
// "User created successfully." shows once the server's list holds the new user, its refusal
// instead, and the form waits for either with "Accept" off. "Groups" and "Sub groups" offer the
// places the server's records name ("/group/sub-group"), the sub-groups those of the chosen
// group. "Cancel" brings the administration window back. UI thread only.
class AddUserController : public QWidget {
    Q_OBJECT
public:
    // A creation step that cannot run because something it needs is not configured.
    class NotConfigured : public std::logic_error {
    public:
        using std::logic_error::logic_error;
    };
    // Creates the account; throws NotConfigured, or another exception whose text is the reason.
    using Creator = std::function<void(const messages::User& user)>;

    static constexpr const char* kTitle = "Information Dialog";
    static constexpr const char* kEmpty = AdminDesk::kEmpty;
    static constexpr const char* kMismatch = AdminDesk::kUserMismatch;
    static constexpr const char* kCreated = AdminDesk::kCreated;
    static constexpr const char* kNotConfigured = "Error in component initialization.";
    static constexpr const char* kUnanswered = "El servidor no respondió a la creación del usuario.";
    static constexpr int kAnswerTimeoutMs = 20000;

    // Where a new account goes: "/" + group + "/" + sub-group, sent as the roles' profile.
    static QString groupPath(const QString& group, const QString& subGroup);

    explicit AddUserController(QWidget* parent = nullptr);
    ~AddUserController() override;

    void handleSaveUserAction();
    void handleCancelarAction();
    void alert(const QString& message);

    // Tests: how the account is created (default: the `User` message through the link).
    static void setCreator(Creator creator);

private:
    void offerGroups();
    void offerSubGroups();
    void created();
    void refused(const QString& reason);
    void clearForm();

    std::unique_ptr<Ui::AddUser> ui_;
    QString pending_;  // the user name whose creation waits for the server's answer
    QTimer* answerTimer_ = nullptr;
};
