#pragma once

// The terminal's side of a benchmark's link, opened as a login opens it: the user's
// authorization, the repository's hooks (warnings logged, no dollar quote) and the listener
// handed to the repository as the session's client service.

#include "blotter/Repository.h"
#include "blotter/adaptor/ClientActor.h"
#include "blotter/ws/ListenerHooks.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <caf/all.hpp>

#include "FrameSender.h"

#include <memory>
#include <string>

template <typename Listener = SimpleWebSocketListener>
std::unique_ptr<Listener> openBenchListener(const caf::actor& clientPool, const char* user, const char* key,
                                            const std::string& url, bool deflate, const char* logName) {
    UpgradeRequest request;
    request.setHeader("Authorization", UpgradeRequest::authorizationValue(user, user, key).value());
    request.permessageDeflate = deflate;
    ListenerHooks hooks = Repository::listenerHooks();
    hooks.dolarSymbol = {};
    hooks.notifyWarning = [logName](const std::string& title, const std::string& message) {
        BLOG_WARN(LogConfig::get(logName), "{}: {}", title, message);
    };
    auto listener = std::make_unique<Listener>(std::make_shared<WsClient>(), clientPool, Repository::actorSystem(),
                                               messages::HALVANE_SERVICES, user, url, request, hooks);
    listener->connect();
    Repository::setClientService(listener.get());
    return listener;
}

// The loopback sender, the client actor pool and the listener over them, opened as a login opens
// them and closed as a logout does: the listener and the pool go before the sender.
template <typename Listener = SimpleWebSocketListener>
struct BenchSession {
    std::unique_ptr<FrameSender> sender;
    caf::actor clientPool;
    std::unique_ptr<Listener> listener;

    BenchSession(const char* user, const char* key, bool deflate, const char* logName)
        : sender(std::make_unique<FrameSender>(deflate)) {
        Repository::setUsername(QString::fromLatin1(user));
        clientPool = ClientActor::createPool(Repository::actorSystem());
        Repository::setClientActor(clientPool);
        listener = openBenchListener<Listener>(clientPool, user, key, sender->url(), deflate, logName);
    }
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    ~BenchSession() {
        Repository::setClientService(nullptr);
        listener.reset();
        ClientActor::stopPool(clientPool);
        Repository::setClientActor(caf::actor());
        clientPool = nullptr;
        sender.reset();
    }

    bool opened() const { return sender->connected() && listener->isConnected(); }
};
