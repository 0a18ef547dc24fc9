// CAF before Qt: Qt's keyword macros break CAF's headers.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/thread_hook.hpp>

#include "module/protocolbuff/utils/PoolSizes.h"
#include "module/protocolbuff/utils/ThreadLatency.h"
#include <caf/atom.hpp>

#include "blotter/adaptor/ClientActor.h"

#include <algorithm>
#include <thread>

#include "blotter/SessionStore.h"

#include "blotter/Repository.h"
#include "blotter/base/SessionSettings.h"
#include "blotter/service/SessionConnector.h"
#include "blotter/utils/ColumnConfig.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/SoundPlayer.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include <QtCore/QFile>

#include <stdexcept>
#include <string_view>

SessionStore& SessionStore::instance() {
    // Never destroyed: actors may still read it while static objects go away at exit.
    static SessionStore* store = new SessionStore();
    return *store;
}

SessionStore::SessionStore()
    : properties(SessionSettings::instance().properties),
      notification(SessionSettings::instance().notification),
      sound(SessionSettings::instance().sound) {}

namespace {

// The floors below reach the link and the login's defaults only through what is handed to them
// here, before main runs (both slots are made on first use, so the order of the static objects
// does not matter).
[[maybe_unused]] const bool wired = [] {
    SessionConnector::setDefaults({[]() -> caf::actor_system& { return SessionStore::actorSystem(); },
                                   [](caf::actor_system& system) { return ClientActor::createPool(system); },
                                   [] { return Repository::listenerHooks(); }});
    return true;
}();

}  // namespace

void SessionStore::loadProperties(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("No se pudo abrir " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("No se pudo leer " + path.toStdString() + ": " + file.errorString().toStdString());
    properties.load(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::optional<QString> SessionStore::property(const QString& key) const {
    return SessionSettings::instance().property(key);
}

#define TEXT(GET, SET, TYPE)                                                                                           \
    TYPE SessionStore::GET() const { return SessionSettings::instance().GET(); }                                       \
    void SessionStore::SET(const TYPE& value) { SessionSettings::instance().SET(value); }
TEXT(appVersion, setAppVersion, QString)
TEXT(username, setUsername, std::optional<QString>)
TEXT(dolarSymbol, setDolarSymbol, std::optional<QString>)
TEXT(forexMdSource, setForexMdSource, std::optional<QString>)
TEXT(remoteVersion, setRemoteVersion, std::optional<QString>)
#undef TEXT

std::optional<QString> SessionStore::credencialPath() const { return SessionSettings::instance().credencialPath(); }
void SessionStore::setCredencialPath(const QString& path) { SessionSettings::instance().setCredencialPath(path); }

std::shared_ptr<SoundPlayer> SessionStore::soundPlayer() const { return SessionSettings::instance().soundPlayer(); }
void SessionStore::setSoundPlayer(std::shared_ptr<SoundPlayer> player) {
    SessionSettings::instance().setSoundPlayer(std::move(player));
}

std::shared_ptr<ColumnConfig> SessionStore::getColumnConfig() {
    std::lock_guard lock(columnMutex_);
    if (!columnConfig_)
        columnConfig_ = std::make_shared<ColumnConfig>(ConfigManager::loadConfig());
    return columnConfig_;
}

void SessionStore::saveColumnConfig() {
    // Saving before the first read saves what the file holds (or the defaults).
    ConfigManager::saveConfig(*getColumnConfig());
}

namespace {

// The workers run the parse and client actors, a frame's way to the models: short slices, so
// that a woken worker does not wait behind another program's long one.
class PipelineThreads : public caf::thread_hook {
public:
    void init(caf::actor_system&) override {}
    void thread_started() override { ThreadLatency::requestShortSlice(); }
    void thread_terminates() override {}
};

}  // namespace

caf::actor_system& SessionStore::actorSystem() {
    // Never destroyed: actors may still run while static objects go away at exit.
    static caf::actor_system_config* config = [] {
        auto* c = new caf::actor_system_config();
        // The pools get their frames in batches (a few thousand messages a second even under a
        // flood), so a few workers sleeping on a shared queue keep up; the default
        // work-stealing workers, one per core, spend their idle time polling. How many: see
        // PoolSizes.
        c->set("scheduler.policy", caf::atom("sharing"));
        c->set("scheduler.max-threads", PoolSizes::actorThreads());
        c->add_thread_hook<PipelineThreads>();
        return c;
    }();
    static caf::actor_system* system = new caf::actor_system(*config);
    return *system;
}

caf::actor SessionStore::clientActor() const {
    std::lock_guard lock(mutex_);
    return clientActor_;
}
void SessionStore::setClientActor(caf::actor actor) {
    std::lock_guard lock(mutex_);
    clientActor_ = std::move(actor);
}
SimpleWebSocketListener* SessionStore::clientService() const { return SessionSettings::instance().clientService(); }
void SessionStore::setClientService(SimpleWebSocketListener* listener) {
    SessionSettings::instance().setClientService(listener);
}
void SessionStore::setSenderForTests(Sender sender) {
    std::lock_guard lock(mutex_);
    sender_ = std::move(sender);
}

bool SessionStore::sendMessage(const google::protobuf::Message& message) const {
    Sender sender;
    {
        std::lock_guard lock(mutex_);
        sender = sender_;
    }
    if (sender)
        return sender(message);
    SimpleWebSocketListener* listener = clientService();
    if (!listener)
        throw std::runtime_error("No hay conexión con el servidor para enviar " + message.GetTypeName());
    return listener->sendMessage(message);
}

bool SessionStore::linkUp() const {
    {
        std::lock_guard lock(mutex_);
        if (sender_)
            return true;
    }
    const SimpleWebSocketListener* listener = clientService();
    return listener && listener->isConnected();
}

void SessionStore::resetForTests() {
    SessionSettings::instance().resetForTests();
    {
        std::lock_guard lock(mutex_);
        clientActor_ = caf::actor();
        sender_ = nullptr;
    }
    {
        std::lock_guard lock(columnMutex_);
        columnConfig_.reset();
    }
}
