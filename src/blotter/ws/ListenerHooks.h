#pragma once

#include "marketdata.pb.h"
#include "routing.pb.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"

#include <chrono>
#include <functional>
#include <string>

class SimpleWebSocketListener;
class TransportingObjects;

// What the server link needs from the rest of the terminal (repository, notifier, client
// actor). Every member may be empty: an empty member is skipped, except the two client-actor
// ones, which then tell the listener's client actor directly. Members are called from the
// link's reconnection threads and from its sound timer, never from the io thread.
struct ListenerHooks {
    // The logged-in user name put into every Connect (Repository.username); empty: the
    // listener's own user name.
    std::function<std::string()> username;
    // Switches the order sounds on or off (Repository.sound).
    std::function<void(bool)> setSound;
    // Makes this listener the one the screens send through (Repository.webSocketListener).
    std::function<void(SimpleWebSocketListener*)> setWebSocketListener;
    // The dollar quote's symbol (Repository.dolarSymbol); empty or returning "": no subscription.
    std::function<std::string()> dolarSymbol;
    // Repository.createSuscripcion(symbol, source, settlement type, security type).
    std::function<void(const std::string&, messages::SecurityExchangeMarketData, messages::SettlType,
                       messages::SecurityType)>
        createSuscripcion;
    // Notifier warning pop-up (title, message).
    std::function<void(const std::string&, const std::string&)> notifyWarning;
    // The local Disconnect of an unexpected close, for the client actor, with the drop's
    // arrival number: every frame the dropped link read has a lower one.
    std::function<void(MessagePtr, std::uint64_t)> tellDisconnect;
    // The link closed, whether a drop is told or it reconnects at once, with the arrival
    // number of the last frame it read: called before anything is sent on a new link.
    std::function<void(std::uint64_t)> linkLost;
    // The local "Error Services" notification, wrapped, for the client actor.
    std::function<void(const TransportingObjects&)> tellNotification;
    // The server refused a reconnection with this HTTP status (401: the password changed or
    // the user was disabled); the listener tries no more.
    std::function<void(int httpStatus)> sessionRefused;
    // Runs a reconnection attempt once the wait has passed; empty: the listener's reconnection
    // executor. Tests take the waits and run the attempts themselves.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> scheduleRetry;
    // The random draw that shortens each reconnection wait, in [0, 1); empty: a pseudo-random
    // generator.
    std::function<double()> retryJitter;
};
