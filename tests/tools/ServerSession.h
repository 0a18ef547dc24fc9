/*
 * Opens a WebSocket link to the test server and turns its binary frames into a list of messages
 * that tests can query. The constructor authenticates the upgrade, and connect() then sends the
 * Connect message. Incoming frames are decoded and appended to a list guarded by a mutex, from
 * which of() filters by type and waitFor() polls until enough have arrived.
 */
#pragma once

// A bare session with the local trading server, for tests that speak its link directly.

#include "TradingServer.h"

#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "blotter/ws/WsHandler.h"
#include "blotter/ws/WsSession.h"
#include "sessions.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* kSessionKey = "0123456789abcdef";

// A bare session: every binary frame the server sends, decoded, in arrival order.
class ServerSession : public WsHandler {
public:
    // `key`: the server's cipher key (ServerOptions::cipherKey).
    ServerSession(TradingServer& server, const std::string& user, const std::string& password,
                  const std::string& key = kSessionKey) {
        MessageUtils::registerAllSchemas();
        UpgradeRequest request;
        request.setHeader("Authorization", UpgradeRequest::authorizationValue(user, password, key).value());
        session_ = client_.connect(server.url(), request, this, std::chrono::milliseconds(2000));
    }
    ~ServerSession() override {
        // The callbacks use mutex_ and got_, which are destroyed before client_ because they are
        // declared after it, so the client is stopped here while both still exist.
        session_->abort();
        client_.stop();
    }

    void send(const google::protobuf::Message& m) {
        // A failed ASSERT returns only from send(); the calling test records the failure and runs
        // on.
        ASSERT_TRUE(session_->sendBinary(*MessageUtilHV::serializeMessageByteBuffer(m)));
    }
    void connect(const std::string& username) {
        messages::Connect c;
        c.set_username(username);
        c.set_component(messages::HALVANE_SERVICES);
        send(c);
    }

    // Forgets what arrived so far.
    void clear() {
        std::lock_guard lock(mutex_);
        got_.clear();
    }
    std::vector<MessagePtr> all() const {
        std::lock_guard lock(mutex_);
        return got_;
    }
    template <typename T>
    std::vector<T> of() const {
        std::vector<T> out;
        // all() hands back a copy, so the lock is not held while filtering.
        for (const auto& m : all())
            if (m->GetDescriptor() == T::descriptor())
                out.push_back(static_cast<const T&>(*m));
        return out;
    }
    // Counts everything since the start or the last clear(): with one T already received,
    // waitFor<T>(1) succeeds at once and the next one needs waitFor<T>(2).
    template <typename T>
    bool waitFor(std::size_t count) const {
        return TradingServer::waitUntil([&] { return of<T>().size() >= count; });
    }

    void onWebSocketConnect(std::shared_ptr<WsSession>) override {}
    void onWebSocketBinary(std::string&& payload) override {
        // A payload that yields no message is skipped and leaves no entry.
        if (auto m = MessageUtilHV::onDeserializeMessage(payload)) {
            std::lock_guard lock(mutex_);
            got_.push_back(std::move(m));
        }
    }
    void onWebSocketText(std::string&&) override {}
    void onWebSocketError(const std::string&) override {}
    void onWebSocketClose(int code, const std::string&) override { closeCode_ = code; }
    // The code of the server's close frame; 0 while the session is open.
    int closeCode() const { return closeCode_.load(); }

private:
    std::atomic<int> closeCode_{0};
    WsClient client_;
    std::shared_ptr<WsSession> session_;
    mutable std::mutex mutex_;
    std::vector<MessagePtr> got_;
};
