#pragma once

// An in-process trading server on a free loopback port and a listener connected to it, with
// fakes for what the listener takes from the repository, the notifier and the client actor.

#include "TradingServer.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "module/protocolbuff/tcp/TransportingObjects.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "support/ListenerTestAccess.h"

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* kTestKey = "0123456789abcdef";

// What the listener handed to the rest of the terminal.
struct Seen {
    mutable std::mutex mutex;
    std::vector<DecodedMessage> decoded;  // what the parse pool told the client actor
    std::vector<bool> sound;
    std::vector<std::pair<std::string, std::string>> warnings;
    std::vector<MessagePtr> disconnects;
    std::vector<TransportingObjects> notifications;
    std::vector<int> refusals;  // the HTTP statuses of the sessions the server refused
    // Each close told: the last frame's number it gave, and whether a new link had been made
    // current by then, and the highest number decoded by then.
    struct Lost {
        std::uint64_t lastRead = 0;
        int listenerSetBefore = 0;
        std::uint64_t decodedBefore = 0;
    };
    std::vector<Lost> lost;
    int listenerSet = 0;
    int dollarSubscriptions = 0;

    template <typename F>
    auto with(F f) const {
        std::lock_guard lock(mutex);
        return f(*this);
    }
    std::size_t decodedCount() const {
        return with([](const Seen& s) { return s.decoded.size(); });
    }
    std::size_t warningCount() const {
        return with([](const Seen& s) { return s.warnings.size(); });
    }
    std::size_t disconnectCount() const {
        return with([](const Seen& s) { return s.disconnects.size(); });
    }
    std::size_t notificationCount() const {
        return with([](const Seen& s) { return s.notifications.size(); });
    }
    std::vector<int> refusalsSeen() const {
        return with([](const Seen& s) { return s.refusals; });
    }
    bool lastSound() const {
        return with([](const Seen& s) { return !s.sound.empty() && s.sound.back(); });
    }
};

// Stands in for the listener's reconnection waits: records each wait asked for and holds its
// attempt until the test runs it, so no result depends on how long anything took.
class RetryWaits {
public:
    void ask(std::chrono::milliseconds wait, std::function<void()> attempt);
    // Waits (generously) for the next wait to be asked, then runs its attempt on this thread.
    bool runNext(std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));
    // Waits (generously) until `count` waits have been asked in all.
    bool waitForAsked(std::size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));
    std::vector<std::chrono::milliseconds> asked() const;
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::milliseconds> asked_;
    std::deque<std::function<void()>> pending_;
};

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture();
    ~LinkFixture() override;

    // Short waits and periods so the reconnection paths run in milliseconds.
    static ListenerTimings fastTimings();
    ServerOptions serverOptions() const;
    // A listener for the server's address with these credentials (not connected yet).
    std::unique_ptr<SimpleWebSocketListener> makeListener(const std::string& user = "ana",
                                                          const std::string& password = "secreto",
                                                          ListenerTimings timings = fastTimings());
    void connectListener(const std::string& user = "ana", const std::string& password = "secreto",
                         ListenerTimings timings = fastTimings());

    // Messages of one type the server received so far.
    template <typename T>
    std::size_t serverGot() const {
        return server->receivedOf<T>().size();
    }
    std::size_t dollarSubscribesReceived() const;

    caf::actor_system_config config;
    std::unique_ptr<caf::actor_system> system;
    caf::actor clientActor;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    std::unique_ptr<TradingServer> server;
    // When set before a listener is made, its reconnection waits are these (every draw 0.5).
    std::shared_ptr<RetryWaits> retryWaits;
    std::unique_ptr<SimpleWebSocketListener> listener;
};
