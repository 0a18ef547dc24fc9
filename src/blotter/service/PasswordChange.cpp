/*
 * Holds at most one password change waiting for the server and settles it on an acceptance, a
 * refusal or a timer. send() fills the slot before it hands the update to the sender, so an answer
 * on another thread finds it; onAnswer() and onNotification() empty the slot, then act on what
 * they took. The timer only marks the change, leaving it there for a late answer. One mutex guards
 * the slot, its ids and the mark, and it is released before the sender or a callback runs.
 */
#include "blotter/ws/SimpleWebSocketListener.h"

#include "blotter/service/PasswordChange.h"

#include "blotter/base/UiThread.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "blotter/utils/EncryptionUtil.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter.pb.h"
#include "notification.pb.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.service.PasswordChange");
    return l;
}

// The user directory's answers that refuse something are warning notifications with this title.
constexpr const char* kDirectoryTitle = "Usuarios";

struct Pending {
    std::uint64_t id = 0;
    QString username;
    QString password;
    PasswordChange::Accepted accepted;
    PasswordChange::Failed failed;
    bool timedOut = false;
};

std::uint64_t nextId = 1;  // under pendingMutex()
// Atomic because setAnswerTimeout() writes it without the mutex. armTimeout() reads it once per
// change, so a new value leaves timers already armed as they are.
std::atomic<long long> timeoutMs{PasswordChange::kAnswerTimeout.count()};

std::mutex& pendingMutex() {
    static std::mutex m;
    return m;
}
std::optional<Pending>& pending() {
    static std::optional<Pending> p;
    return p;
}

SessionSlot& session() {
    static SessionSlot s;
    return s;
}

void forget() {
    std::lock_guard lock(pendingMutex());
    pending().reset();
}

// The pending change, which an answer ends: the first answer takes it, any later one finds none.
std::optional<Pending> take() {
    std::lock_guard lock(pendingMutex());
    // Moved out under the lock, so of two answers arriving together only one gets the change, and
    // the caller applies it with the mutex free.
    return std::exchange(pending(), std::nullopt);
}

void apply(const Pending& change) {
    // The stored login first: whoever sees the new header can rely on the file too.
    logAndContinue(log(), "credenciales guardadas", [&] {
        // Only credentials the user chose to keep, and only theirs, are rewritten.
        const SessionSettings* handed = session().get();
        const auto path = handed ? handed->credencialPath() : std::nullopt;
        // This return leaves only the lambda: with no session, path or stored file, the header
        // step below still runs.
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
        const SessionSettings* handed = session().get();
        if (auto* listener = handed ? handed->clientService() : nullptr)
            listener->setUpgradeHeader("Authorization", *value);
    });
    BLOG_INFO(log(), "Cambio de contraseña aceptado para {}", LogText::escaped(change.username.toStdString()));
}

}  // namespace

// Reports the change `id` unanswered if it still waits then; the timer runs on the main thread.
void armTimeout(std::uint64_t id) {
    // Without an application object no timer is armed, and the change waits until an answer, a
    // newer change or resetForTests() removes it.
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    const auto wait = std::chrono::milliseconds(timeoutMs.load());
    auto arm = [app, wait, id] {
        QTimer::singleShot(wait, app, [id] {
            PasswordChange::Failed failed;
            {
                std::lock_guard lock(pendingMutex());
                auto& p = pending();
                // With a limit of 20000 ms, change 1 sent at 0 s and change 2 at 5 s: timer 1
                // fires at 20 s, finds id 2 and returns; timer 2 reports at 25 s if change 2 still
                // waits.
                if (!p || p->id != id || p->timedOut)
                    return;
                // Still applied should the acceptance come late: the link must follow the server.
                p->timedOut = true;
                // Copied, not moved: the waiting change keeps its callback, so a refusal that
                // comes after the timeout is still reported through it.
                failed = p->failed;
            }
            BLOG_WARN(log(), "El servidor no respondió al cambio de contraseña");
            if (failed)
                logAndContinue(log(), "aviso de cambio sin respuesta",
                               [&] { failed(PasswordChange::Failure::TimedOut, QString()); });
        });
    };
    // A timer depends on an event loop, which the calling thread may lack, so from any other
    // thread the arming is posted to the main one.
    if (QThread::currentThread() == app->thread())
        arm();
    else
        UiThread::post(app, std::move(arm));
}

bool PasswordChange::send(const Sender& sender, const messages::User& update, const QString& username,
                          const QString& password, Accepted accepted, Failed failed) {
    std::uint64_t id = 0;
    {
        // Waiting before it leaves: the answer may come back before send returns.
        std::lock_guard lock(pendingMutex());
        id = nextId++;
        // Overwrites a change that still waits: its callbacks are dropped without being called.
        pending() = Pending{id, username, password, std::move(accepted), std::move(failed)};
    }
    bool sent = false;
    try {
        // Called with the mutex free, since an answer handled meanwhile needs it in take(). An
        // empty sender counts as not sent.
        sent = sender && sender(update);
    } catch (...) {
        forget();
        throw;
    }
    // An answer may already have emptied the slot by now; the timer then finds nothing and
    // returns.
    if (!sent)
        forget();
    else
        armTimeout(id);
    return sent;
}

void PasswordChange::onAnswer(const messages::UserList& answer) {
    if (answer.statususer() != messages::UPDATE_USER)
        return;
    std::optional<Pending> change = take();
    if (!change)
        return;
    apply(*change);
    if (change->accepted)
        logAndContinue(log(), "aviso de cambio aceptado", change->accepted);
}

void PasswordChange::onNotification(const messages::Notification& notification) {
    if (notification.title() != kDirectoryTitle)
        return;
    std::optional<Pending> change = take();
    if (!change)
        return;
    const QString reason = QString::fromStdString(notification.message());
    BLOG_WARN(log(), "Cambio de contraseña rechazado para {}: {}", LogText::escaped(change->username.toStdString()),
              LogText::escaped(notification.message()));
    if (change->failed)
        logAndContinue(log(), "aviso de cambio rechazado", [&] { change->failed(Failure::Refused, reason); });
}

void PasswordChange::setAnswerTimeout(std::chrono::milliseconds timeout) { timeoutMs.store(timeout.count()); }

std::chrono::milliseconds PasswordChange::answerTimeout() { return std::chrono::milliseconds(timeoutMs.load()); }

void PasswordChange::setSession(SessionSettings& s) { session().hand(s); }

// nextId is not reset, so a timer left from an earlier change cannot match the id of a later one.
void PasswordChange::resetForTests() {
    forget();
    setAnswerTimeout(kAnswerTimeout);
}
