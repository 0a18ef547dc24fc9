#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class WsSession;

// Events of one connection, called on the client's io thread. Implementations must not
// block and must not let an exception escape.
class WsHandler {
public:
    virtual ~WsHandler() = default;
    virtual void onWebSocketConnect(std::shared_ptr<WsSession> session) = 0;
    virtual void onWebSocketBinary(std::string&& payload) = 0;
    // The binary messages of one read, in order; the handler may take (move from) each. The
    // strings left in `payloads` (any number, whatever they hold) are reused for later payloads.
    virtual void onWebSocketBinaryBatch(std::vector<std::string>& payloads) {
        for (auto& payload : payloads)
            onWebSocketBinary(std::move(payload));
    }
    virtual void onWebSocketText(std::string&& text) = 0;
    // The reads have caught up with the socket: no frame read is waiting to be handed over.
    // Frames read in one burst can be handed on together.
    virtual void onWebSocketReadIdle() {}
    // Asked after the frames of each read are handed on: true to read no more for now, until
    // `resume` is called (from any thread, once); false to read on.
    virtual bool holdReads(std::function<void()> resume) {
        (void)resume;
        return false;
    }
    virtual void onWebSocketError(const std::string& cause) = 0;
    // code: the peer's close code, 1006 when the link ended without a closing handshake.
    virtual void onWebSocketClose(int statusCode, const std::string& reason) = 0;
};
