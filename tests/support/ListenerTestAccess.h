#pragma once

#include "blotter/ws/SimpleWebSocketListener.h"

#include <google/protobuf/message.h>

// The link's own tests send raw frames through the listener; the terminal sends only through
// its gate, which alone may reach the listener's send.
class ListenerTestAccess {
public:
    static bool send(SimpleWebSocketListener& listener, const google::protobuf::Message& message) {
        return listener.sendMessage(message);
    }
};
