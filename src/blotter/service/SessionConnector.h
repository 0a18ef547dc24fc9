#pragma once

#include "blotter/ws/ListenerHooks.h"
#include "sessions.pb.h"

#include <caf/actor.hpp>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class SimpleWebSocketListener;
class WsClient;
namespace caf {
class actor_system;
}

// The login's connect: builds the link of one session (client actor pool, WebSocket client,
// upgrade request with the credentials, listener) and connects it on a worker thread, so the
// UI thread keeps running meanwhile. The outcome comes back on the connector's thread as one
// `finished` signal, through a queued call.
//
// One attempt at a time. An attempt that is cancelled (or whose connector is destroyed) stops
// its link as soon as the connect returns, which cancelling forces at once; its result is never
// delivered.
class SessionConnector : public QObject {
    Q_OBJECT
public:
    // What the login gathered. The user name is used as given (the caller normalises it).
    struct Request {
        messages::Enviroment enviroment = messages::Enviroment{};
        QString user;
        QString password;
        QString endpoint;  // ws:// or wss:// address of the environment
        // Key that encrypts the credentials of the upgrade; absent: the deployment's key.
        std::optional<std::string> cipherKey;
    };

    // Unreachable: the server's address could not be resolved or refused the connection.
    // Insecure: the secure channel failed (TLS handshake, certificate, host name). Handshake:
    // the WebSocket upgrade failed, or the server answered it with an error other than 401/403.
    // Forbidden: the server knows the user but does not let them in (403: disabled, no rights).
    enum class Status { Connected, Refused, Forbidden, TimedOut, Unreachable, Insecure, Handshake, Failed };

    struct Outcome {
        Status status = Status::Failed;
        // Failed, Refused, TimedOut: the link's own reason (log text, or shown for Failed).
        QString reason;
        // Handshake: what the server's refusal said (its answer's body), made fit to show
        // (LogText::plain, kPeerReasonPoints); empty when it said nothing.
        QString peerReason;
        // Handshake: the HTTP status of the server's refusal (0 when it gave none).
        int httpStatus = 0;
        // Connected: the open link and its client actor, now the receiver's.
        std::shared_ptr<SimpleWebSocketListener> listener;
        caf::actor clientActor;
    };

    using ClientActorFactory = std::function<caf::actor(caf::actor_system&)>;

    // What an attempt uses unless its connector was given its own: the program's actor system,
    // client actor pool and listener hooks. The facade hands them over while the program's static objects are made.
    struct Defaults {
        std::function<caf::actor_system&()> actorSystem;
        ClientActorFactory clientActorFactory;
        std::function<ListenerHooks()> listenerHooks;
    };
    static void setDefaults(Defaults defaults);

    explicit SessionConnector(QObject* parent = nullptr);
    // Cancels a running attempt and waits for its worker (the cancel makes that quick).
    ~SessionConnector() override;

    void setConnectTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds connectTimeout() const { return timeout_; }
    // The actor system of the attempt's actors (default: the program's).
    void setActorSystem(caf::actor_system* system) { system_ = system; }
    // How the attempt makes its client actor (default: the client actor pool).
    void setClientActorFactory(ClientActorFactory factory) { clientActorFactory_ = std::move(factory); }
    // What the listener takes from the repository (default: the repository's hooks).
    void setListenerHooks(ListenerHooks hooks) { hooks_ = std::move(hooks); }

    // What a failed connect means for the login.
    static Status classify(const std::exception& e);
    // The most of a server's refusal text a window shows.
    static constexpr std::size_t kPeerReasonPoints = 200;
    // What a failed connect's server said, fit to show; empty when it said nothing.
    static QString peerReasonOf(const std::exception& e);

    // Starts an attempt; false (nothing started) while another one runs.
    bool start(const Request& request);
    bool running() const { return attempt_ != nullptr; }
    // Drops the running attempt: no result is delivered and its link is stopped.
    void cancel();

signals:
    void finished(const SessionConnector::Outcome& outcome);

private:
    struct Attempt;
    static void run(std::shared_ptr<Attempt> attempt);
    static Defaults defaults();
    void deliver(const std::shared_ptr<Attempt>& attempt);
    void joinWorker();

    std::chrono::milliseconds timeout_{5000};
    caf::actor_system* system_ = nullptr;
    ClientActorFactory clientActorFactory_;
    std::optional<ListenerHooks> hooks_;
    std::shared_ptr<Attempt> attempt_;
    std::thread worker_;
};
