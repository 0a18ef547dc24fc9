#pragma once

#include "blotter/base/Properties.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace google::protobuf {
class Message;
}

class SimpleWebSocketListener;
class SoundPlayer;

// The session's plain values, for every floor of the core: the settings, the texts set at start
// or at login, the pop-up and sound switches, the time zone, and the link to send through. The
// session store fills them and forwards its own operations here. Thread-safe.
class SessionSettings {
public:
    static SessionSettings& instance();

    // The settings (key -> text); filled once at start, read from anywhere.
    Properties properties;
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

    // Pop-up notifications on (true at start); the footer toggles it.
    std::atomic<bool> notification{true};
    // Order sounds on (false at start); the link turns it on after each connection.
    std::atomic<bool> sound{false};

    // Plays the order sounds (none until the application gives one).
    std::shared_ptr<SoundPlayer> soundPlayer() const;
    void setSoundPlayer(std::shared_ptr<SoundPlayer> player);

    // Time zone of every time column and of the daily shutdown.
    static const QTimeZone& zone();

    // The open link (none before the login and after it closes).
    SimpleWebSocketListener* clientService() const;
    void setClientService(SimpleWebSocketListener* listener);

    // Tests: forgets the settings, every text, the player and the open link, and puts the switches back to
    // their start values (the way to send stays).
    void resetForTests();

private:
    SessionSettings() = default;

    struct Texts {
        QString appVersion;
        std::optional<QString> credencialPath;
        std::optional<QString> username;
        std::optional<QString> dolarSymbol;
        std::optional<QString> forexMdSource;
        std::optional<QString> remoteVersion;
        std::shared_ptr<SoundPlayer> soundPlayer;
    };
    mutable std::mutex mutex_;
    Texts texts_;
    SimpleWebSocketListener* clientService_ = nullptr;
};
