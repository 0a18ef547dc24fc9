#pragma once

#include "blotter/desk/DeskReply.h"
#include "blotter/desk/OutGate.h"
#include "blotter/model/admin/UserTableModel.h"
#include "blotter/service/PasswordChange.h"

#include "blotter.pb.h"

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// The administrator's requests (the user list, a new user, a change to a user) and the user's
// change of their own password.
class AdminDesk {
public:
    static constexpr const char* kEmpty = "One or more fields are empty.";
    static constexpr const char* kUserMismatch = "The passwords do not match.";
    static constexpr const char* kCreated = "User created successfully.";
    // The shortest password a new user or a change may set (the server holds to it too).
    static constexpr int kMinPassword = 8;
    static constexpr const char* kShortPassword = "La contraseña debe tener al menos 8 caracteres.";
    static constexpr const char* kNewUserNotSent = "No se pudo enviar la solicitud al servidor.";
    static constexpr const char* kSuccessTitle = "Successful Update";
    static constexpr const char* kEnableError = "No se pudo actualizar el estado del usuario.";
    // How long a change sent waits for the server's answer before it is taken as not made.
    static constexpr std::chrono::milliseconds kAnswerWait{10'000};
    static constexpr const char* kEmptyFields = "Los campos no pueden estar vacíos";
    static constexpr const char* kPasswordMismatch = "Las contraseñas no coinciden";
    static constexpr const char* kPasswordNotSent =
        "No se pudo enviar el cambio de contraseña. Verifique la conexión e intente nuevamente.";

    using UserRecord = std::function<std::optional<messages::User>()>;
    using Key = std::function<std::optional<std::string>()>;
    // Runs on the thread that handles the server's answer, once it accepts a password change.
    using Accepted = std::function<void()>;
    // A change the server refused (with its reason) or left unanswered (PasswordChange).
    using Failed = PasswordChange::Failed;

    // user: the logged-in user's record; key: the deployment's encryption key.
    explicit AdminDesk(const OutGate& gate, UserRecord user = {}, Key key = {});

    DeskReply userList();

    struct NewUserForm {
        QString username, email, firstName, lastName, password, confirmation, margin, phone;
        QString account, codeOperator;  // may be empty
        QString group, subGroup;
    };
    // The account's place among the groups: the sub-group's path ("/group/sub-group").
    static QString groupPath(const QString& group, const QString& subGroup);
    // Sent, with no text: the server's answer says whether the user was created. A sender that
    // throws gives its reason as the text.
    DeskReply newUser(const NewUserForm& form);

    // A copy of a user with one column changed. Sent with no text: the server's answer says
    // whether it was changed (see updated / notUpdated).
    DeskReply changeUser(const messages::User& copy, UserTableModel::Column column);
    // What is said once the server has accepted a change of that column; empty for the enable
    // box, which shows its new state.
    static QString updated(UserTableModel::Column column);
    // What is said when a change of that column was not sent or was refused.
    static QString notUpdated(UserTableModel::Column column);
    // Why a change of that user was put back: no answer within the wait, or the link dropped
    // before the answer.
    static QString unanswered(const std::string& username);
    static QString lostWithLink(const std::string& username);

    // The user's own record carrying the encrypted new password and user name, and the current
    // password, encrypted, in the token (the server checks it).
    static std::optional<messages::User> passwordUpdate(const messages::User& user, const QString& current,
                                                        const QString& password, const std::string& key);
    // Refused when a field is empty, the two new ones differ or are shorter than kMinPassword;
    // not sent, with no text, when the user's record or the key is missing. The success comes
    // later, through accepted.
    DeskReply changePassword(const QString& current, const QString& password, const QString& repeated,
                             Accepted accepted = {}, Failed failed = {});

private:
    const OutGate& gate_;
    UserRecord user_;
    Key key_;
};
