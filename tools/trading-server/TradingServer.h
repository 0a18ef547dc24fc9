#pragma once

#include "Broker.h"
#include "MarketCatalog.h"
#include "ServerOptions.h"
#include "blotter.pb.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"

#include <google/protobuf/message.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

struct Connection;

// The local trading server: a WebSocket server on 127.0.0.1 that speaks the server link as the
// terminal expects it (one topic byte + message per binary frame). It checks the
// "Authorization" upgrade header against its users (401 otherwise); answers Connect with its
// security lists, the logged-in user's record with roles, their account data, baskets, orders
// and pre-typed orders as they stand, and a news snapshot; answers
// subscriptions with market data of a seeded simulated market that moves every
// `updateIntervalMs`; keeps each user's watch lists (PortfolioRequest), pre-typed orders (PreselectRequest) and
// ten-book layout (Multibook, sent back after each Connect); is the broker the terminal's orders go to (Broker:
// execution reports, fills that move the market, positions and cash); sends each account's custody positions,
// simultaneous operations and stock loans, and takes custody corrections and the user directory's lists and
// changes from an administrator only (a refusal is a warning Notification); keeps the last frames it
// received in a bounded ring; drops a session whose write queue fills (it stopped reading) and the frames
// a session sends beyond its token bucket (ServerOptions' bounds); caps its connections and closes the
// oldest unfinished upgrade to make room (open sessions stay); refuses a request with a field beyond its
// bound or one no screen could show back (RequestBounds), and bounds what a user keeps so that a login of
// theirs always fits its write queue; and has fault modes for the reliability tests. Requests act for the user the
// upgrade logged in, not for the user name a message carries. Every public operation is thread-safe; the network and
// the market run on one io thread of its own.
class TradingServer {
public:
    struct Received {
        std::uint64_t connection = 0;
        std::string bytes;   // the whole frame
        MessagePtr message;  // decoded, or null when it does not decode
    };

    explicit TradingServer(ServerOptions options);
    ~TradingServer();
    TradingServer(const TradingServer&) = delete;
    TradingServer& operator=(const TradingServer&) = delete;

    // Listens on 127.0.0.1; throws std::runtime_error when it cannot.
    void start();
    void stop();
    std::uint16_t port() const;
    std::string url() const;  // ws://127.0.0.1:<port><path>
    const MarketCatalog& catalog() const;
    // The watch lists the server keeps for a user.
    std::vector<messages::Portfolio> portfolios(const std::string& username) const;
    // The pre-typed orders the server keeps for a user (PreselectRequest), in the order added.
    std::vector<messages::Order> preselectOrders(const std::string& username) const;
    // The ten-book layout a user last sent (Multibook); sent back after each Connect of theirs.
    std::optional<messages::Multibook> multibook(const std::string& username) const;

    // ---- the broker (read from any thread)
    // Per account and instrument topic: bought and sold quantity and amount.
    std::map<std::pair<std::string, std::string>, Broker::Position> positions(const std::string& username) const;
    // Per account and currency, after the fills so far.
    std::map<std::pair<std::string, std::string>, double> cash(const std::string& username) const;
    // The last report of each of the user's orders, by the terminal's order id.
    std::map<std::string, messages::Order> orders(const std::string& username) const;
    // Runs `steps` market steps on the io thread and returns when they are done (tests; the
    // periodic steps of `updateIntervalMs` run as well when set). A step comes to nothing while
    // the server's own writing is behind, as a periodic one does (ServerOptions::paceAboveFrames).
    void advanceMarket(int steps = 1);

    // ---- what it saw
    // The last frames received (ServerOptions::keptFrames and keptBytes bound them), oldest first.
    std::vector<Received> received() const;
    // Decoded messages of one type, in arrival order.
    template <typename T>
    std::vector<T> receivedOf() const {
        std::vector<T> out;
        for (const auto& r : received())
            if (r.message && r.message->GetDescriptor() == T::descriptor())
                out.push_back(static_cast<const T&>(*r.message));
        return out;
    }
    void clearReceived();
    std::size_t keptBytes() const;  // of the frames received() holds
    // Sessions dropped because they let their write queue fill (they stopped reading).
    std::uint64_t slowReadersDropped() const;
    // Frames dropped unread because a session sent them faster than its bucket allows.
    std::uint64_t rateLimitedFrames() const;
    // Watch-list edits the sessions made that were taken, and those refused for their rate.
    std::uint64_t listEditsTaken() const;
    std::uint64_t listEditsRefused() const;
    int openConnections() const;
    int acceptedUpgrades() const;  // upgrades completed since start
    // Upgrades with valid credentials whose answer went out or failed since start, the late
    // answers of a delayed upgrade included.
    int answeredUpgrades() const;
    int refusedUpgrades() const;       // upgrades answered with an HTTP error
    int upgradingConnections() const;  // accepted, their upgrade not done yet
    // Connections closed or refused for the caps (ServerOptions::maxConnections and the rest):
    // unfinished upgrades that made room for newer ones, and connections beyond the open
    // sessions or a user's share (answered 503).
    std::uint64_t shedConnections() const;
    std::uint64_t framesSent() const;
    // Polls condition until it holds or the timeout passes (a safety net for tests, not a measure:
    // long enough for a sanitizer build on a loaded machine).
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000));

    // ---- sending (to every open connection)
    void sendFrame(std::string bytes);
    void sendMessage(const google::protobuf::Message& message);

    // ---- fault modes
    void closeAll(int code, const std::string& reason = "");
    void dropAll();  // TCP closed without a close frame
    // Every connection dropped but the newest one (another workstation of the user that stays).
    void dropAllButNewest();
    void setUpgradeDelay(std::chrono::milliseconds delay);
    void setRefuseUpgrade(int httpStatus);  // 0 accepts again
    // Hangs up every later session right after its upgrade, or on its Connect (before the
    // answer), with a close frame of closeCode or, for 0, by dropping the TCP connection.
    enum class HangUp { Never, AfterUpgrade, OnConnect };
    void setHangUp(HangUp when, int closeCode = 0);
    // Password changes: taken when valid (as normal), all refused, or never answered.
    enum class PasswordChanges { Answer, Refuse, Ignore };
    void setPasswordChanges(PasswordChanges mode);
    // Changes to the user directory are made, but while held their answers (the list or the
    // refusal) wait until releaseUserChanges; those of a session that ended are lost.
    void holdUserChanges(bool hold);
    void releaseUserChanges();
    // While held, a session's replay of the user's orders (with the baskets, the pre-typed list
    // and the news that close it) waits after the user record, as on a slow line or a broker
    // with many orders; live reports still go. releaseReplays lets every waiting replay go.
    void holdReplays();
    void releaseReplays();
    // Sessions whose replay waits for releaseReplays.
    int heldReplays() const;
    void setListening(bool listening);  // false: TCP connects are refused
    void sendMalformedFrame();          // valid topic, payload that does not parse
    void sendEmptyFrame();
    void sendTextFrame(std::string text);
    void sendUnknownTopicFrame();
    void sendOversizedFrame(std::size_t bytes);
    // Sends `count` copies of the message at about `perSecond` (0: as fast as possible).
    void flood(const google::protobuf::Message& message, int perSecond, int count);
    void stopFlood();

private:
    friend struct Connection;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
