#include "blotter/desk/AdminDesk.h"

#include "blotter/desk/DeskSend.h"
#include "blotter/base/UserName.h"
#include "blotter/service/PasswordChange.h"

#include "module/protocolbuff/crypt/AESEncryption.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <exception>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.desk.AdminDesk");
    return l;
}

struct ColumnTexts {
    const char* success;
    const char* failure;
};

ColumnTexts texts(UserTableModel::Column column) {
    switch (column) {
    case UserTableModel::Email:
        return {"The email has been updated successfully.", "No se pudo actualizar el email para el usuario."};
    case UserTableModel::FirstName:
        return {"The first name has been updated successfully.", "No se pudo actualizar el nombre para el usuario."};
    case UserTableModel::LastName:
        return {"The last name has been updated successfully.", "No se pudo actualizar el apellido para el usuario."};
    case UserTableModel::Phone:
        return {"The phone has been updated successfully.", "No se pudo actualizar el teléfono para el usuario."};
    default:
        return {nullptr, AdminDesk::kEnableError};
    }
}

const QString kError = QStringLiteral("Error");

}  // namespace

AdminDesk::AdminDesk(const OutGate& gate, UserRecord user, Key key)
    : gate_(gate), user_(std::move(user)), key_(std::move(key)) {}

DeskReply AdminDesk::userList() {
    messages::UserList request;
    request.set_statususer(messages::SNAPSHOT_USER);
    if (desk::send(gate_, request, "No se pudo pedir la lista de usuarios"))
        return DeskReply::ok();
    return DeskReply::notSent();
}

QString AdminDesk::groupPath(const QString& group, const QString& subGroup) {
    return QLatin1Char('/') + group + QLatin1Char('/') + subGroup;
}

DeskReply AdminDesk::newUser(const NewUserForm& f) {
    const QString username = normalizedUserName(f.username);
    for (const QString* t : {&username, &f.email, &f.firstName, &f.lastName, &f.password, &f.confirmation, &f.margin,
                             &f.phone, &f.group, &f.subGroup})
        if (t->isEmpty())
            return DeskReply::refused({}, QString::fromLatin1(kEmpty));
    if (f.password != f.confirmation)
        return DeskReply::refused({}, QString::fromLatin1(kUserMismatch));
    if (f.password.size() < kMinPassword)
        return DeskReply::refused({}, QString::fromUtf8(kShortPassword));

    messages::User user;
    user.set_statususer(messages::ADD_USER);
    // Stored as the login sends it, or the new user could never log in.
    user.set_username(username.toStdString());
    user.set_email(f.email.toStdString());
    user.set_fname(f.firstName.toStdString());
    user.set_lname(f.lastName.toStdString());
    user.set_password(f.password.toStdString());
    user.add_marginaccount(f.margin.toStdString());
    user.set_phone(f.phone.toStdString());
    if (!f.account.isEmpty())
        user.add_account(f.account.toStdString());
    if (!f.codeOperator.isEmpty())
        user.mutable_roles()->add_codeoperator(f.codeOperator.toStdString());
    // The server derives the rights from the sub-group's path, as the user directory names it.
    user.mutable_roles()->set_perfil(groupPath(f.group, f.subGroup).toStdString());
    user.set_active(true);

    std::string reason;
    if (desk::send(gate_, user, "ADD_USER", &reason))
        return DeskReply::ok();
    // The real reason when there is one, not a guess.
    return DeskReply::notSent({},
                              reason.empty() ? QString::fromLatin1(kNewUserNotSent) : QString::fromStdString(reason));
}

DeskReply AdminDesk::changeUser(const messages::User& copy, UserTableModel::Column column) {
    const ColumnTexts t = texts(column);
    if (!desk::send(gate_, copy, t.failure)) {
        BLOG_ERROR(log(), "{} (usuario {})", t.failure, LogText::escaped(copy.username()));
        return DeskReply::notSent(kError, QString::fromUtf8(t.failure));
    }
    return DeskReply::ok();
}

QString AdminDesk::updated(UserTableModel::Column column) {
    const ColumnTexts t = texts(column);
    return t.success ? QString::fromUtf8(t.success) : QString();
}

QString AdminDesk::notUpdated(UserTableModel::Column column) { return QString::fromUtf8(texts(column).failure); }

QString AdminDesk::unanswered(const std::string& username) {
    return QStringLiteral("El servidor no respondió al cambio de %1: la fila muestra lo último que el servidor "
                          "confirmó.")
        .arg(QString::fromStdString(username));
}

QString AdminDesk::lostWithLink(const std::string& username) {
    return QStringLiteral("Se perdió la conexión antes de que el servidor respondiera al cambio de %1: la fila "
                          "muestra lo último que el servidor confirmó y la lista se pide de nuevo al reconectar.")
        .arg(QString::fromStdString(username));
}

std::optional<messages::User> AdminDesk::passwordUpdate(const messages::User& user, const QString& current,
                                                        const QString& password, const std::string& key) {
    messages::User update = user;
    update.set_statususer(messages::UPDATE_USER);
    const auto cipherPassword = AESEncryption::encrypt(password.toStdString(), key);
    const auto cipherUser = AESEncryption::encrypt(user.username(), key);
    const auto cipherCurrent = AESEncryption::encrypt(current.toStdString(), key);
    if (!cipherPassword || !cipherUser || !cipherCurrent)
        return std::nullopt;
    update.set_password(*cipherPassword);
    update.set_username(*cipherUser);
    update.set_token(*cipherCurrent);
    return update;
}

DeskReply AdminDesk::changePassword(const QString& current, const QString& password, const QString& repeated,
                                    Accepted accepted, Failed failed) {
    if (current.isEmpty() || password.isEmpty() || repeated.isEmpty())
        return DeskReply::refused(kError, QString::fromUtf8(kEmptyFields));
    if (password != repeated)
        return DeskReply::refused(kError, QString::fromUtf8(kPasswordMismatch));
    if (password.size() < kMinPassword)
        return DeskReply::refused(kError, QString::fromUtf8(kShortPassword));
    const auto user = user_ ? user_() : std::nullopt;
    if (!user) {
        BLOG_ERROR(log(), "cambio de contraseña: no se ha recibido el registro del usuario");
        return DeskReply::notSent();
    }
    const auto key = key_ ? key_() : std::nullopt;
    if (!key) {
        BLOG_ERROR(log(), "cambio de contraseña: no hay clave de cifrado configurada");
        return DeskReply::notSent();
    }
    const auto update = passwordUpdate(*user, current, password, *key);
    if (!update) {
        BLOG_ERROR(log(), "no se pudo cifrar el cambio de contraseña");
        return DeskReply::notSent();
    }
    bool sent = false;
    try {
        sent = PasswordChange::send(
            [this](const google::protobuf::Message& m) { return gate_.pass(m, "cambio de contraseña").sent(); },
            *update, QString::fromStdString(user->username()), password, std::move(accepted), std::move(failed));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "cambio de contraseña: {}", e.what());
    }
    if (!sent) {
        // Nothing reached the server: the screen keeps what was typed.
        BLOG_WARN(log(), "No se envió el cambio de contraseña: {}",
                  LogText::escaped(MessageUtils::redactedText(*update)));
        return DeskReply::notSent(kError, QString::fromUtf8(kPasswordNotSent));
    }
    BLOG_INFO(log(), "Cambio de contraseña enviado para {}", LogText::escaped(user->username()));
    return DeskReply::ok();
}
