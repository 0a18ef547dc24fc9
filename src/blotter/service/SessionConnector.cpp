// CAF before Qt: Qt's keyword macros (slots, emit) clash with CAF's headers.
#include <caf/actor_system.hpp>
#include <caf/send.hpp>

#include "blotter/base/UiThread.h"
#include "blotter/service/SessionConnector.h"

#include "blotter/utils/EncryptionUtil.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <QtCore/QMetaObject>

#include <stdexcept>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.service.SessionConnector");
    return l;
}

// Thrown on the worker when the attempt was dropped before its link was built.
struct Cancelled {};

}  // namespace

SessionConnector::Status SessionConnector::classify(const std::exception& e) {
    // Only the link's own errors say what happened, through their cause and the server's answer;
    // texts carry addresses and ports, in which "401" may well appear.
    const auto* ce = dynamic_cast<const WsClient::ConnectError*>(&e);
    if (!ce)
        return Status::Failed;
    using Cause = WsClient::ConnectError::Cause;
    switch (ce->cause()) {
    case Cause::Declined:
        if (ce->httpStatus() == 401)
            return Status::Refused;
        return ce->httpStatus() == 403 ? Status::Forbidden : Status::Handshake;
    case Cause::TimedOut:
        return Status::TimedOut;
    case Cause::Unreachable:
        return Status::Unreachable;
    case Cause::Tls:
        return Status::Insecure;
    case Cause::Handshake:
        return Status::Handshake;
    case Cause::Other:
        break;
    }
    return Status::Failed;
}

QString SessionConnector::peerReasonOf(const std::exception& e) {
    const auto* ce = dynamic_cast<const WsClient::ConnectError*>(&e);
    if (!ce)
        return {};
    return QString::fromStdString(LogText::plain(ce->peerReason(), kPeerReasonPoints));
}

namespace {

// Stops what an attempt built and nobody took.
void stopLink(std::shared_ptr<SimpleWebSocketListener> listener, const caf::actor& clientActor) {
    if (listener) {
        listener->setReconnectDisabled(true);
        // Stops the client (and any late connection), the timers and the parse actors.
        listener.reset();
    }
    if (clientActor)
        caf::anon_send_exit(clientActor, caf::exit_reason::user_shutdown);
}

}  // namespace

struct SessionConnector::Attempt {
    Request request;
    std::chrono::milliseconds timeout{};
    caf::actor_system* system = nullptr;
    ClientActorFactory clientActorFactory;
    ListenerHooks hooks;

    std::mutex mutex;
    SessionConnector* owner = nullptr;  // null once the attempt is dropped
    std::shared_ptr<WsClient> client;   // once built: stopping it ends a waiting connect
    std::optional<Outcome> result;      // set by the worker just before it posts
};

namespace {

std::mutex& defaultsMutex() {
    static std::mutex m;
    return m;
}
SessionConnector::Defaults& defaultsSlot() {
    static SessionConnector::Defaults d;
    return d;
}

}  // namespace

void SessionConnector::setDefaults(Defaults defaults) {
    std::lock_guard lock(defaultsMutex());
    defaultsSlot() = std::move(defaults);
}

SessionConnector::Defaults SessionConnector::defaults() {
    std::lock_guard lock(defaultsMutex());
    return defaultsSlot();
}

SessionConnector::SessionConnector(QObject* parent) : QObject(parent) {}

SessionConnector::~SessionConnector() {
    cancel();
    joinWorker();
}

void SessionConnector::joinWorker() {
    if (worker_.joinable())
        worker_.join();
}

bool SessionConnector::start(const Request& request) {
    if (attempt_)
        return false;
    joinWorker();
    auto attempt = std::make_shared<Attempt>();
    attempt->request = request;
    attempt->timeout = timeout_;
    const Defaults fallback = system_ && clientActorFactory_ && hooks_ ? Defaults{} : defaults();
    if ((!system_ && !fallback.actorSystem) || (!clientActorFactory_ && !fallback.clientActorFactory) ||
        (!hooks_ && !fallback.listenerHooks)) {
        BLOG_ERROR(log(), "El conector no tiene con qué armar el enlace");
        return false;
    }
    attempt->system = system_ ? system_ : &fallback.actorSystem();
    attempt->clientActorFactory = clientActorFactory_ ? clientActorFactory_ : fallback.clientActorFactory;
    attempt->hooks = hooks_ ? *hooks_ : fallback.listenerHooks();
    attempt->owner = this;
    attempt_ = attempt;
    worker_ = std::thread([attempt] { run(attempt); });
    return true;
}

void SessionConnector::cancel() {
    auto attempt = std::move(attempt_);
    attempt_.reset();
    if (!attempt)
        return;
    std::shared_ptr<WsClient> client;
    std::optional<Outcome> late;
    {
        std::lock_guard lock(attempt->mutex);
        attempt->owner = nullptr;
        client = attempt->client;
        late = std::move(attempt->result);
        attempt->result.reset();
    }
    // A connect still waiting returns now; the worker then stops the link itself.
    if (client)
        client->stop();
    // A result already on its way to this thread is dropped here.
    if (late)
        stopLink(std::move(late->listener), late->clientActor);
    BLOG_INFO(log(), "Intento de conexión descartado");
}

void SessionConnector::run(std::shared_ptr<Attempt> attempt) {
    const Request& r = attempt->request;
    std::shared_ptr<SimpleWebSocketListener> listener;
    caf::actor actor;
    Outcome outcome;
    try {
        actor = attempt->clientActorFactory(*attempt->system);

        // Upgrade request with the Authorization header.
        const auto key = r.cipherKey ? r.cipherKey : EncryptionUtil::deploymentKey();
        if (!key)
            throw std::runtime_error("La clave de cifrado de este terminal falta o no es válida (16 caracteres "
                                     "imprimibles, en la configuración o en BLOTTER_CIPHER_KEY); no se contactó al "
                                     "servidor");
        const auto authorization =
            UpgradeRequest::authorizationValue(r.user.toStdString(), r.password.toStdString(), *key);
        if (!authorization)
            throw std::runtime_error("No se pudieron cifrar las credenciales");
        UpgradeRequest upgrade;
        upgrade.setHeader("Authorization", *authorization);
        upgrade.permessageDeflate = true;

        auto client = std::make_shared<WsClient>();
        WsClient::Policy policy;
        policy.idleTimeout = std::chrono::milliseconds(300'000);
        client->setPolicy(policy);
        client->start();
        {
            std::lock_guard lock(attempt->mutex);
            if (!attempt->owner)
                throw Cancelled{};
            attempt->client = client;
        }

        ListenerTimings timings;
        timings.connectTimeout = attempt->timeout;
        listener = std::make_shared<SimpleWebSocketListener>(
            client, actor, *attempt->system, messages::HALVANE_SERVICES, r.user.toStdString(), r.endpoint.toStdString(),
            upgrade, attempt->hooks, timings);
        listener->connect();
        if (listener->isConnected()) {
            outcome.status = Status::Connected;
            outcome.listener = listener;
            outcome.clientActor = actor;
        } else {
            BLOG_WARN(log(), "La conexión no quedó abierta tras la espera");
            outcome.status = Status::TimedOut;
            outcome.reason = QStringLiteral("La conexión no quedó abierta tras la espera");
        }
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        outcome.status = classify(e);
        outcome.reason = QString::fromUtf8(e.what());
        outcome.peerReason = peerReasonOf(e);
        if (const auto* ce = dynamic_cast<const WsClient::ConnectError*>(&e))
            outcome.httpStatus = ce->httpStatus();
    }

    {
        std::lock_guard lock(attempt->mutex);
        // The connect has returned: the link's only owners are now the listener and the outcome,
        // so stopping the listener also closes its sockets.
        attempt->client.reset();
        if (SessionConnector* owner = attempt->owner) {
            if (outcome.status != Status::Connected)
                outcome.listener.reset();
            attempt->result = std::move(outcome);
            // Posted under the lock: the owner cannot be destroyed before the call is queued, and
            // Qt drops the call if it is destroyed afterwards (cancel() then stops the link).
            QMetaObject::invokeMethod(owner, UiThread::ordered([owner, attempt] { owner->deliver(attempt); }),
                                      Qt::QueuedConnection);
            if (attempt->result->status == Status::Connected)
                return;
        }
    }
    // Nobody takes this link (dropped, or the attempt failed): stop what was built.
    stopLink(std::move(listener), actor);
}

void SessionConnector::deliver(const std::shared_ptr<Attempt>& attempt) {
    if (attempt != attempt_)
        return;
    std::optional<Outcome> outcome;
    {
        std::lock_guard lock(attempt->mutex);
        outcome = std::move(attempt->result);
        attempt->result.reset();
        attempt->owner = nullptr;
    }
    attempt_.reset();
    joinWorker();
    if (!outcome)
        return;
    emit finished(*outcome);
}
