// CAF before Qt: Qt's keyword macros break CAF's headers.
#include <caf/actor.hpp>

#include "blotter/base/SessionSettings.h"

#include <QtCore/QFile>

#include <google/protobuf/message.h>

#include <stdexcept>
#include <string_view>
#include <utility>

// Defined here because its members need the complete caf::actor type, which the header only
// declares. mutex_ guards both fields.
struct SessionSettings::Actors {
    caf::actor clientActor;
    caf::actor openedActor;
};

SessionSettings::SessionSettings() : actors_(std::make_unique<Actors>()) {}
// Must stay in this file: destroying the unique_ptr needs the complete Actors type.
SessionSettings::~SessionSettings() = default;

SessionSettings& SessionSettings::instance() {
    // Never destroyed: actors may still read it while static objects go away at exit.
    static SessionSettings* settings = new SessionSettings();
    return *settings;
}

std::optional<QString> SessionSettings::property(const QString& key) const {
    // Both conversions use UTF-8, the encoding Properties keeps its texts in. The lookup relies on
    // the lock inside Properties, not on mutex_.
    auto value = properties.getProperty(key.toStdString());
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

void SessionSettings::loadProperties(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("No se pudo abrir " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll reports a failure only through error(), so this check keeps a partly read file from
    // being loaded as if it were whole.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("No se pudo leer " + path.toStdString() + ": " + file.errorString().toStdString());
    properties.load(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Defines a locked getter and setter for one text. GET names both the getter and the field of
// Texts, so a new entry needs a field with exactly that name and both declarations in the header.
// The getter returns a copy, since a reference would be read after the lock is gone.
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
    // The caller gets its own share, so a player replaced meanwhile stays alive until that caller
    // lets go.
    std::lock_guard lock(mutex_);
    return texts_.soundPlayer;
}
void SessionSettings::setSoundPlayer(std::shared_ptr<SoundPlayer> player) {
    std::lock_guard lock(mutex_);
    texts_.soundPlayer = std::move(player);
}

const QTimeZone& SessionSettings::zone() {
    // Built on the first call; the language makes that initialisation thread-safe, and the object
    // is constant afterwards, so no lock is needed.
    static const QTimeZone zone(QByteArrayLiteral("America/Santiago"));
    return zone;
}

SimpleWebSocketListener* SessionSettings::clientService() const {
    // The lock covers the pointer, not the listener: this is a borrowed pointer and does not keep
    // its target alive.
    std::lock_guard lock(mutex_);
    return clientService_;
}
void SessionSettings::setClientService(SimpleWebSocketListener* listener) {
    std::lock_guard lock(mutex_);
    clientService_ = listener;
}

caf::actor SessionSettings::clientActor() const {
    std::lock_guard lock(mutex_);
    return actors_->clientActor;
}
void SessionSettings::setClientActor(caf::actor actor) {
    std::lock_guard lock(mutex_);
    actors_->clientActor = std::move(actor);
}

SessionSettings::Sender SessionSettings::sender() const {
    // Returns a copy so that the caller can run it with mutex_ free. The mutex is not recursive,
    // so a sender run under it would deadlock on calling any locked accessor here.
    std::lock_guard lock(mutex_);
    return sender_;
}
void SessionSettings::setSender(Sender sender) {
    std::lock_guard lock(mutex_);
    sender_ = std::move(sender);
}

std::shared_ptr<SimpleWebSocketListener> SessionSettings::openedLink() const {
    std::lock_guard lock(mutex_);
    return openedLink_;
}
caf::actor SessionSettings::openedActor() const {
    std::lock_guard lock(mutex_);
    return actors_->openedActor;
}
void SessionSettings::keepOpened(std::shared_ptr<SimpleWebSocketListener> link, caf::actor actor) {
    // Declared outside the inner block so that it outlives the lock. If it holds the last
    // reference, the link's destructor runs with mutex_ free and may use the session.
    std::shared_ptr<SimpleWebSocketListener> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(openedLink_, std::move(link));
        // Link and actor change under one lock, but openedLink() and openedActor() lock
        // separately, so two calls around a new login can return halves of different pairs.
        actors_->openedActor = std::move(actor);
    }
    // A link the session no longer holds goes here, outside the lock.
}

// Merges into the table: a known symbol takes the new type, and symbols absent from the argument
// stay.
void SessionSettings::registerFunds(const std::map<QString, messages::SecurityType>& funds) {
    std::lock_guard lock(mutex_);
    for (const auto& [symbol, type] : funds)
        funds_[symbol] = type;
}

std::optional<messages::SecurityType> SessionSettings::fundType(const QString& symbol) const {
    std::lock_guard lock(mutex_);
    auto it = funds_.find(symbol);
    if (it == funds_.end())
        return std::nullopt;
    return it->second;
}

void SessionSettings::resetForTests() {
    // Properties has its own lock, so it is cleared before mutex_ is taken and the two are never
    // held together.
    properties.clear();
    {
        std::lock_guard lock(mutex_);
        texts_ = Texts{};
        clientService_ = nullptr;
        sender_ = nullptr;
        actors_->clientActor = caf::actor();
    }
    // The switches are atomics outside mutex_; these values must match their initialisers in the
    // header.
    notification = true;
    sound = false;
}
