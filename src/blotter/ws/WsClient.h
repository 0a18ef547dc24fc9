#pragma once

#include "blotter/ws/UpgradeRequest.h"
#include "module/protocolbuff/tcp/InboundLimits.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <thread>

class WsHandler;
class WsSession;

// The WebSocket client of the server link: Beast over Asio on one io thread of its own,
// "ws://" and "wss://" (TLS with the system trust store, peer and host name verified).
// Plain "ws://" is only allowed to a loopback host, since the upgrade request carries the
// user's credentials.
class WsClient {
public:
    struct Policy {
        std::size_t maxTextMessageSize = InboundLimits::kMaxTextMessage;
        std::size_t maxBinaryMessageSize = InboundLimits::kMaxBinaryMessage;
        std::chrono::milliseconds idleTimeout{300'000};
    };

    // A connection that did not open. The cause is set where it failed, so nobody has to read
    // it back from the text (which carries addresses and ports); httpStatus is the server's
    // answer to a refused upgrade (401 for bad credentials), 0 when there was none. Tls: the
    // secure channel failed (its handshake, the certificate or the host name); Handshake: the
    // WebSocket upgrade failed without an HTTP answer that refuses it.
    class ConnectError : public std::runtime_error {
    public:
        enum class Cause { Other, Declined, TimedOut, Unreachable, Tls, Handshake };
        explicit ConnectError(const std::string& what, Cause cause = Cause::Other, int httpStatus = 0,
                              std::string peerReason = {})
            : std::runtime_error(what), cause_(cause), httpStatus_(httpStatus), peerReason_(std::move(peerReason)) {}
        Cause cause() const { return cause_; }
        int httpStatus() const { return httpStatus_; }
        // Declined: what the server's answer said (its body, else its reason phrase), as it came.
        const std::string& peerReason() const { return peerReason_; }

    private:
        Cause cause_;
        int httpStatus_;
        std::string peerReason_;
    };

    WsClient();
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    void setPolicy(const Policy& policy);
    Policy policy() const;

    // Trusts one more certificate authority (PEM) beside the system store, for a server with a
    // private authority. Call before the first connect(): handshakes read the trust store.
    void trust(const std::string& pemCertificate);

    // Starts the io thread; a running client is left as it is.
    void start();
    // Drops every connection, ends every connect() still waiting (it throws at once) and joins
    // the io thread.
    void stop();
    bool isRunning() const;
    bool onIoThread() const;

    // Connects and waits at most `timeout` for the upgrade. On success the handler has
    // already been given the session (onWebSocketConnect) when this returns. Throws
    // ConnectError on any failure. Must not be called on the io thread.
    std::shared_ptr<WsSession> connect(const std::string& url, const UpgradeRequest& request, WsHandler* handler,
                                       std::chrono::milliseconds timeout);

private:
    boost::asio::ssl::context tls_;  // outlives the io context and the streams in it
    std::once_flag systemStoreRead_;
    boost::asio::io_context ioc_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
    std::atomic<std::thread::id> ioThreadId_{};
    mutable std::mutex mutex_;
    // Held by start() and by stop() until the io thread is joined, so a restart never runs a
    // second io thread beside one still finishing its handlers.
    std::mutex lifecycle_;
    Policy policy_;
    // Upgrades still waited for, each with the call that settles it as failed (stop()).
    std::map<std::uint64_t, std::function<void()>> pending_;
    std::uint64_t nextPending_ = 0;
};
