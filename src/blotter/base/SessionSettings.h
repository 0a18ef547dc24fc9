#pragma once

#include "blotter/base/Properties.h"

#include "routing.pb.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// CAF's headers must come before Qt's keyword macros, which this header may follow.
namespace caf {
class actor;
}
namespace google::protobuf {
class Message;
}

class SimpleWebSocketListener;
class SoundPlayer;

// The session's one owner: the settings, the texts set at start or at login, the pop-up and sound
// switches, the time zone, the link and the client actor the login opened, the link every request
// goes through, and the fund table. Made at start-up; the facade hands it to the floors below,
// which never take it from the global. Thread-safe.
class SessionSettings {
public:
    static SessionSettings& instance();

    // The settings (key -> text); filled once at start, read from anywhere.
    Properties properties;
    std::optional<QString> property(const QString& key) const;
    // Reads a properties resource (or file) and adds its keys to properties. Throws
    // std::runtime_error when it cannot be opened or read, std::invalid_argument when its
    // escapes are malformed.
    void loadProperties(const QString& path);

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

    // Pop-up notifications on (true at start); the footer toggles it.
    std::atomic<bool> notification{true};
    // Order sounds on (false at start); the link turns it on after each connection.
    std::atomic<bool> sound{false};

    // Plays the order sounds (none until the application gives one).
    std::shared_ptr<SoundPlayer> soundPlayer() const;
    void setSoundPlayer(std::shared_ptr<SoundPlayer> player);

    // Time zone of every time column and of the daily shutdown.
    static const QTimeZone& zone();

    // The link requests go through (none before the login and after it closes).
    SimpleWebSocketListener* clientService() const;
    void setClientService(SimpleWebSocketListener* listener);
    // The client actor the link's messages go to.
    caf::actor clientActor() const;
    void setClientActor(caf::actor actor);
    // Tests: what requests go through instead of the link (empty: the link).
    using Sender = std::function<bool(const google::protobuf::Message&)>;
    Sender sender() const;
    void setSender(Sender sender);

    // The link the last login opened and the client actor it started: the session's own, kept
    // until the session ends (UI thread).
    std::shared_ptr<SimpleWebSocketListener> openedLink() const;
    caf::actor openedActor() const;
    void keepOpened(std::shared_ptr<SimpleWebSocketListener> link, caf::actor actor);

    // The fund symbols and the security type they are registered with.
    void registerFunds(const std::map<QString, messages::SecurityType>& funds);
    // Absent for any symbol not registered.
    std::optional<messages::SecurityType> fundType(const QString& symbol) const;

    // Tests: forgets the settings, every text, the player, the link and client actor in use and
    // the test sender, and puts the switches back to their start values (what the login opened
    // stays until the session ends; the fund table stays).
    void resetForTests();

private:
    SessionSettings();
    ~SessionSettings();

    struct Texts {
        QString appVersion;
        std::optional<QString> credencialPath;
        std::optional<QString> username;
        std::optional<QString> dolarSymbol;
        std::optional<QString> forexMdSource;
        std::optional<QString> remoteVersion;
        std::shared_ptr<SoundPlayer> soundPlayer;
    };
    // The actors are CAF's, kept out of this header.
    struct Actors;
    mutable std::mutex mutex_;
    Texts texts_;
    SimpleWebSocketListener* clientService_ = nullptr;
    std::shared_ptr<SimpleWebSocketListener> openedLink_;
    Sender sender_;
    std::unique_ptr<Actors> actors_;
    std::map<QString, messages::SecurityType> funds_;
};
