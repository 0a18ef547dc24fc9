/*
 * Connects in the constructor with itself as the handler, keeps the returned session for send(),
 * and aborts it before stopping the client in the destructor.
 */
#pragma once
// A second, bare session of a user with the local trading server, as another terminal of the
// same user would open it: it sends requests and reads nothing back.
#include "TradingServer.h"

#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"
#include "blotter/ws/WsHandler.h"
#include "blotter/ws/WsSession.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"

#include <chrono>
#include <memory>
#include <string>

class OtherSession : public WsHandler {
public:
    OtherSession(const TradingServer& server, const std::string& user, const std::string& password,
                 const std::string& cipherKey) {
        UpgradeRequest request;
        // With no header value the connection is still attempted, just without Authorization.
        if (const auto header = UpgradeRequest::authorizationValue(user, password, cipherKey))
            request.setHeader("Authorization", *header);
        // A null session is not reported here; it shows up later as send() returning false.
        session_ = client_.connect(server.url(), request, this, std::chrono::milliseconds(5000));
    }
    ~OtherSession() override {
        if (session_)
            session_->abort();
        client_.stop();
    }
    // The client holds this object's address as its handler, so the object must stay in place;
    // these declarations also suppress the implicit moves.
    OtherSession(const OtherSession&) = delete;
    OtherSession& operator=(const OtherSession&) = delete;

    // False without a session, when serializing yields nothing, or when sendBinary() returns
    // false.
    bool send(const google::protobuf::Message& m) {
        const auto bytes = MessageUtilHV::serializeMessageByteBuffer(m);
        return session_ && bytes && session_->sendBinary(*bytes);
    }

    // A close or error leaves session_ set, so send() still calls sendBinary() afterwards.
    void onWebSocketConnect(std::shared_ptr<WsSession>) override {}
    void onWebSocketBinary(std::string&&) override {}
    void onWebSocketText(std::string&&) override {}
    void onWebSocketError(const std::string&) override {}
    void onWebSocketClose(int, const std::string&) override {}

private:
    WsClient client_;
    std::shared_ptr<WsSession> session_;
};
