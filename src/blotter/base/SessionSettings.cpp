#include "blotter/base/SessionSettings.h"

#include <google/protobuf/message.h>

#include <stdexcept>
#include <utility>

SessionSettings& SessionSettings::instance() {
    // Never destroyed: actors may still read it while static objects go away at exit.
    static SessionSettings* settings = new SessionSettings();
    return *settings;
}

std::optional<QString> SessionSettings::property(const QString& key) const {
    auto value = properties.getProperty(key.toStdString());
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

#define TEXT(GET, SET, TYPE)                                                                                           \
    TYPE SessionSettings::GET() const {                                                                                \
        std::lock_guard lock(mutex_);                                                                                  \
        return texts_.GET;                                                                                             \
    }                                                                                                                  \
    void SessionSettings::SET(const TYPE& value) {                                                                     \
        std::lock_guard lock(mutex_);                                                                                  \
        texts_.GET = value;                                                                                            \
    }
TEXT(appVersion, setAppVersion, QString)
TEXT(username, setUsername, std::optional<QString>)
TEXT(dolarSymbol, setDolarSymbol, std::optional<QString>)
TEXT(forexMdSource, setForexMdSource, std::optional<QString>)
TEXT(remoteVersion, setRemoteVersion, std::optional<QString>)
#undef TEXT

std::optional<QString> SessionSettings::credencialPath() const {
    std::lock_guard lock(mutex_);
    return texts_.credencialPath;
}
void SessionSettings::setCredencialPath(const QString& path) {
    std::lock_guard lock(mutex_);
    texts_.credencialPath = path;
}

std::shared_ptr<SoundPlayer> SessionSettings::soundPlayer() const {
    std::lock_guard lock(mutex_);
    return texts_.soundPlayer;
}
void SessionSettings::setSoundPlayer(std::shared_ptr<SoundPlayer> player) {
    std::lock_guard lock(mutex_);
    texts_.soundPlayer = std::move(player);
}

const QTimeZone& SessionSettings::zone() {
    static const QTimeZone zone(QByteArrayLiteral("America/Santiago"));
    return zone;
}

SimpleWebSocketListener* SessionSettings::clientService() const {
    std::lock_guard lock(mutex_);
    return clientService_;
}
void SessionSettings::setClientService(SimpleWebSocketListener* listener) {
    std::lock_guard lock(mutex_);
    clientService_ = listener;
}

void SessionSettings::resetForTests() {
    properties.clear();
    {
        std::lock_guard lock(mutex_);
        texts_ = Texts{};
        clientService_ = nullptr;
    }
    notification = true;
    sound = false;
}
