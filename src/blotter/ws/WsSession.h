#pragma once

#include <cstdint>
#include <string>

// One open WebSocket connection of the server link. Thread-safe: sends are queued and
// written one at a time in the order given.
class WsSession {
public:
    virtual ~WsSession() = default;
    virtual bool isOpen() const = 0;
    // Queues one binary message; false when the connection is no longer open.
    virtual bool sendBinary(std::string frame) = 0;
    // Starts the closing handshake with this code; the close event follows.
    virtual void close(int code, const std::string& reason) = 0;
    // Drops the connection without a closing handshake.
    virtual void abort() = 0;
    virtual std::uint64_t id() const = 0;
};
