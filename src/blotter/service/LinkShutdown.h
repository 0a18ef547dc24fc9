#pragma once

#include <caf/actor.hpp>

#include <chrono>
#include <memory>

class SimpleWebSocketListener;

// The ordered end of a session, for the program's close while Qt still runs: the link's
// reconnection and the link itself stop (its io thread joined), then the parse pool ends after
// the frames it holds, then the client pool after the messages it holds. It returns once no
// actor of either pool runs, so nothing touches the models or posts to the UI thread afterwards.
class LinkShutdown {
public:
    // Each pool gets `limit` to end; one that does not is logged and left. Not on the io thread
    // nor in an actor.
    static void stop(std::shared_ptr<SimpleWebSocketListener> listener, const caf::actor& clientPool,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));
};
