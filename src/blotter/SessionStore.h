#pragma once

#include "blotter/base/Properties.h"

#include <QtCore/QString>

#include <caf/actor.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace caf {
class actor_system;
}
namespace google::protobuf {
class Message;
}

class ColumnConfig;
class SimpleWebSocketListener;
class SoundPlayer;

// The application's settings and the session's texts and switches: version, credential path,
// user name, dollar symbol, forex source, remote version, the pop-up and sound switches, the
// properties, the column settings, the sound player, the actor system, the client actor and
// the link that sends. One instance for the process; every operation is thread-safe.
class SessionStore {
public:
    static SessionStore& instance();

    // Reads a properties resource (or file) and adds its keys to properties. Throws
    // std::runtime_error when it cannot be opened or read, std::invalid_argument when its
    // escapes are malformed.
    void loadProperties(const QString& path);
    std::optional<QString> property(const QString& key) const;

    QString appVersion() const;
    void setAppVersion(const QString& version);
    std::optional<QString> credencialPath() const;
    void setCredencialPath(const QString& path);
    std::optional<QString> username() const;
    void setUsername(const std::optional<QString>& name);
    std::optional<QString> dolarSymbol() const;
    void setDolarSymbol(const std::optional<QString>& symbol);
    std::optional<QString> forexMdSource() const;
    void setForexMdSource(const std::optional<QString>& source);
    std::optional<QString> remoteVersion() const;
    void setRemoteVersion(const std::optional<QString>& version);

    std::shared_ptr<SoundPlayer> soundPlayer() const;
    void setSoundPlayer(std::shared_ptr<SoundPlayer> player);

    // Loaded from the file on the first call of the run, then the same object every time.
    std::shared_ptr<ColumnConfig> getColumnConfig();
    void saveColumnConfig();

    // Created on first use and kept until the process ends.
    static caf::actor_system& actorSystem();
    caf::actor clientActor() const;
    void setClientActor(caf::actor actor);
    SimpleWebSocketListener* clientService() const;
    void setClientService(SimpleWebSocketListener* listener);
    using Sender = std::function<bool(const google::protobuf::Message&)>;
    void setSenderForTests(Sender sender);
    // Sends through the test sender, else the listener; throws std::runtime_error when there
    // is neither.
    bool sendMessage(const google::protobuf::Message& message) const;
    // Whether a request can leave now: a test sender decides for itself, else the link is open.
    bool linkUp() const;

    // The settings (key -> text); filled once by loadProperties, read from anywhere. These and
    // the texts live in SessionSettings, where the floors below read them.
    Properties& properties;
    // Pop-up notifications on (true at start); the footer toggles it.
    std::atomic<bool>& notification;
    // Order sounds on (false at start); the link turns it on after each connection.
    std::atomic<bool>& sound;

    // Tests: forgets every text, the settings, the column settings, the player and the link,
    // and puts the switches back to their start values.
    void resetForTests();

private:
    SessionStore();

    mutable std::mutex mutex_;
    std::mutex columnMutex_;
    std::shared_ptr<ColumnConfig> columnConfig_;
    caf::actor clientActor_;
    Sender sender_;
};
