#include "blotter/ws/SimpleWebSocketListener.h"

#include "blotter/service/PasswordChange.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/utils/EncryptionUtil.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter.pb.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.service.PasswordChange");
    return l;
}

struct Pending {
    QString username;
    QString password;
    PasswordChange::Accepted accepted;
};

std::mutex& pendingMutex() {
    static std::mutex m;
    return m;
}
std::optional<Pending>& pending() {
    static std::optional<Pending> p;
    return p;
}

void forget() {
    std::lock_guard lock(pendingMutex());
    pending().reset();
}

void apply(const Pending& change) {
    // The stored login first: whoever sees the new header can rely on the file too.
    logAndContinue(log(), "credenciales guardadas", [&] {
        // Only credentials the user chose to keep, and only theirs, are rewritten.
        const auto path = SessionSettings::instance().credencialPath();
        if (!path || !EncryptionUtil::credentialsExist(*path))
            return;
        const EncryptionUtil util;
        const auto stored = util.cargarCredenciales();
        if (stored.status == EncryptionUtil::Stored::Status::Loaded && stored.user == change.username)
            util.guardarCredenciales(change.username, change.password);
    });
    logAndContinue(log(), "cabecera de reconexión", [&] {
        const auto key = EncryptionUtil::deploymentKey();
        if (!key)
            throw std::runtime_error("no hay clave de cifrado configurada");
        const auto value =
            UpgradeRequest::authorizationValue(change.username.toStdString(), change.password.toStdString(), *key);
        if (!value)
            throw std::runtime_error("no se pudieron cifrar las credenciales");
        if (auto* listener = SessionSettings::instance().clientService())
            listener->setUpgradeHeader("Authorization", *value);
    });
    BLOG_INFO(log(), "Cambio de contraseña aceptado para {}", change.username.toStdString());
}

}  // namespace

bool PasswordChange::send(const Sender& sender, const messages::User& update, const QString& username,
                          const QString& password, Accepted accepted) {
    {
        // Waiting before it leaves: the answer may come back before send returns.
        std::lock_guard lock(pendingMutex());
        pending() = Pending{username, password, std::move(accepted)};
    }
    bool sent = false;
    try {
        sent = sender && sender(update);
    } catch (...) {
        forget();
        throw;
    }
    if (!sent)
        forget();
    return sent;
}

void PasswordChange::onAnswer(const messages::UserList& answer) {
    if (answer.statususer() != messages::UPDATE_USER)
        return;
    std::optional<Pending> change;
    {
        std::lock_guard lock(pendingMutex());
        change = std::exchange(pending(), std::nullopt);
    }
    if (!change)
        return;
    apply(*change);
    if (change->accepted)
        logAndContinue(log(), "aviso de cambio aceptado", change->accepted);
}

void PasswordChange::resetForTests() { forget(); }
