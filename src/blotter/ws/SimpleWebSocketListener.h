#pragma once

#include "notification.pb.h"
#include "blotter/base/OwnLine.h"
#include "blotter/ws/ListenerHooks.h"
#include "blotter/ws/ListenerTimings.h"
#include "blotter/ws/ScheduledExecutor.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "blotter/ws/WsHandler.h"

#include "module/protocolbuff/utils/CafActors.h"

#include <google/protobuf/message.h>

#include <spdlog/logger.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class WsSession;

class InboundQueue;
class GateLinkSender;
class ListenerTestAccess;

// The terminal's end of the one WebSocket link to the trading server: receives its events,
// hands every binary frame (numbered in arrival order) to the parse pool through the bounded
// inbound queue (batches, control messages first), sends the
// terminal's messages and gets the link back when it drops.
//
// Threads: link events arrive on the client's io thread and never block it; everything that
// waits for a connection (the close handling, the retry loop) runs on the listener's own
// two-thread reconnection executor, one step at a time. At most one retry loop runs at a time.
//
// Back-off: an outage lasts until the server answers the Connect of a connection (or one stays
// up ListenerTimings::stableAfter). Its first attempt is made at once; each later one waits
// longer (ListenerTimings::retryDelay), so a server that accepts and hangs up at once, refuses,
// or drops the link is tried ever less often up to the ceiling. The outage is reported to the
// client actor once, and a close like the one before it is logged at growing intervals.
class SimpleWebSocketListener : public WsHandler {
public:
    SimpleWebSocketListener(std::shared_ptr<WsClient> client, caf::actor clientActor, caf::actor_system& actorSystem,
                            messages::Component component, std::string username, std::string url,
                            UpgradeRequest upgradeRequest, ListenerHooks hooks = {}, ListenerTimings timings = {});
    // Runs shutdown() (no event reaches a destroyed listener).
    ~SimpleWebSocketListener() override;
    // Stops the retry loop, the link (its io thread joined), the timers and tells the parse pool
    // to end; the first call does it, later ones return at once. Not on the io thread.
    void shutdown();
    SimpleWebSocketListener(const SimpleWebSocketListener&) = delete;
    SimpleWebSocketListener& operator=(const SimpleWebSocketListener&) = delete;

    // Link events (io thread).
    void onWebSocketConnect(std::shared_ptr<WsSession> session) override;
    void onWebSocketBinary(std::string&& payload) override;
    void onWebSocketBinaryBatch(std::vector<std::string>& payloads) override;
    void onWebSocketText(std::string&& text) override;
    void onWebSocketReadIdle() override;
    // While the inbound queue is at its bound.
    bool holdReads(std::function<void()> resume) override;
    void onWebSocketError(const std::string& cause) override;
    void onWebSocketClose(int statusCode, const std::string& reason) override;

    // Connects and waits (connectTimeout); throws WsClient::ConnectError (a refused login is
    // declined with HTTP status 401). Not on the io thread.
    void connect();
    // Replaces one header of the upgrade request of every later connection (a changed password
    // replaces "Authorization"); any thread.
    void setUpgradeHeader(const std::string& name, const std::string& value);
    std::optional<std::string> upgradeHeader(const std::string& name) const;

    // The toolbar's reconnect action.
    void stopServiceForce();
    // Starts the retry loop unless one is running; returns at once.
    void initiateReconnection();
    // Tells the client actor the local "Error Services" notification.
    void handleDisconnection(const std::string& reason);

    // Set by the login when its own connection did not open: an unexpected close then
    // reconnects no more.
    void setReconnectDisabled(bool disabled) { reconnectDisabled_.store(disabled); }
    bool reconnectDisabled() const { return reconnectDisabled_.load(); }
    bool retryArmed() const { return retryArmed_.load(); }
    bool retryLoopRunning() const;

    bool isConnected() const;
    std::shared_ptr<WsSession> session() const;
    const caf::actor& parseRouter() const { return parseRouter_; }
    const InboundQueue& inboundQueue() const { return *inbound_; }
    std::uint64_t framesRead() const { return seq_.load(); }
    // Arrival number of the last binary frame read by any listener of this process. Numbers are
    // process-wide because books outlive a listener: a new login or link must never look older
    // than what the previous one delivered.
    static std::uint64_t lastArrival() { return arrivals_.value.load(); }
    const std::string& url() const { return url_; }

    static constexpr const char* kLoggerName = "cl.nq.blotter.ws.SimpleWebSocketListener";

private:
    // Only the outgoing gate's sender (built with the gate) sends through the link, so no
    // request can skip the gate's checks; the link's own tests reach it through their friend.
    friend class GateLinkSender;
    friend class ListenerTestAccess;

    // Frames the message and queues it on the open link; any thread. Returns whether it went
    // out (false: not connected, no topic for its type, or a framing failure, each logged).
    bool sendMessage(const google::protobuf::Message& message);

    bool connectOnce();
    void handleClose(int statusCode, const std::string& reason, bool established);
    void retryTask(std::uint64_t loop);
    // A reconnection the server refused for the user: no more tries, and the terminal hears why.
    void refuseSession(int httpStatus);
    // The server's answer when the upgrade's user is no longer let in (401: the credentials no
    // longer hold; 403: disabled or removed): trying again cannot help. 0 for any other failure.
    static int refusalStatus(const std::exception& e);
    void stopRetryLoop();
    // The next try of the loop `loop` after the wait the outage has reached (mutex_ held).
    void scheduleTryLocked(std::uint64_t loop);
    // What a frame read is to the link's state (io thread): the server's Connect answer and
    // every other frame pass as they are; a later Connect or Disconnect of the same connection
    // that changes its service's state passes marked as that state; one that repeats it does
    // not pass.
    enum class LinkStateFrame { Pass, ServiceChange, Repeated };
    LinkStateFrame linkStateOf(const std::string& payload);
    void scheduleSound(ListenerTimings::ms delay, bool fallbackWhenRefused);
    void soundTask();
    void sendConnect();
    std::string currentUsername() const;

    std::shared_ptr<spdlog::logger> log_;
    std::shared_ptr<WsClient> client_;
    caf::actor clientActor_;
    messages::Component component_;
    std::string username_;
    std::string url_;
    UpgradeRequest upgradeRequest_;
    ListenerHooks hooks_;
    ListenerTimings timings_;
    caf::actor parseRouter_;
    std::shared_ptr<InboundQueue> inbound_;

    // Payload strings whose frames are done, back from the parse actors for the reader to reuse;
    // at most kMaxRoom bytes of them. Any thread.
    class SpareStrings {
    public:
        static constexpr std::size_t kMaxRoom = 8 * 1024 * 1024;
        void give(std::vector<std::string>& strings) noexcept;
        void takeAll(std::vector<std::string>& out);

    private:
        std::mutex mutex_;
        std::vector<std::string> strings_;
        std::size_t room_ = 0;
    };
    std::shared_ptr<SpareStrings> spares_ = std::make_shared<SpareStrings>();

    mutable std::mutex mutex_;  // session_, soundTimer_, the loop and outage state, upgradeRequest_
    std::shared_ptr<WsSession> session_;
    std::shared_ptr<ScheduledExecutor> soundTimer_;
    // The retry loop: whether one runs and its number (a try of an older loop does nothing).
    bool loopRunning_ = false;
    std::uint64_t loop_ = 0;
    // The outage: attempts made since the link was last established, whether the client actor
    // has been told, and the closes like the last one in a row (for the log).
    std::uint32_t attempts_ = 0;
    bool downReported_ = false;
    int lastCloseCode_ = 0;
    std::string lastCloseReason_;
    std::uint32_t sameCloses_ = 0;
    std::chrono::steady_clock::time_point openedAt_{};
    std::uint64_t jitterState_;
    std::atomic<bool> established_{false};  // the current connection had the server's Connect
    std::uint64_t repeatedConnects_ = 0;    // its Connects that repeated a state (io thread)
    std::uint64_t serverDisconnects_ = 0;   // its Disconnects that repeated a state (io thread)
    // The state last handed on of each service on the current connection, by component number
    // (numbers the protocol does not declare share one key): at most one entry per declared
    // component (io thread).
    std::map<int, bool> serviceUp_;
    // Held by the close handling and each try, so the two never decide at once.
    std::mutex reconnectMutex_;
    std::mutex connectMutex_;  // one connection attempt at a time
    std::atomic<bool> retryArmed_{true};
    std::atomic<bool> reconnectDisabled_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> seq_{0};
    // Counted per batch by the link's thread, read by the workers' neighbours: a line of its own.
    static inline OwnLine<std::atomic<std::uint64_t>> arrivals_{};
    std::unique_ptr<ScheduledExecutor> reconnectScheduler_;
};
