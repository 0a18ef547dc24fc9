#pragma once

// The state TradingServer's translation units share: the server's own (Impl) and a session's
// (Connection). The network types (io context, acceptor, timers, the WebSocket stream) are only
// named here and defined in TradingServerNetwork.h, so that the units that answer requests and run
// the market compile without Beast.

#include "TradingServer.h"
#include "AccountDesk.h"
#include "BasketDesk.h"
#include "Broker.h"
#include "MarketSimulator.h"
#include "NewsDesk.h"
#include "PortfolioStore.h"
#include "PreselectDesk.h"
#include "RequestBounds.h"
#include "UserDirectory.h"

#include "module/protocolbuff/utils/BurstLog.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace spdlog {
class logger;
}

std::shared_ptr<spdlog::logger> serverLog();
// The frame of a message (topic byte + payload), or null for a type without a topic.
std::shared_ptr<const std::string> frameOf(const google::protobuf::Message& m);
// The market-data sources of the catalog, the local exchange first.
std::vector<messages::SecurityExchangeMarketData> sourcesOf(const MarketCatalog& catalog);

struct Connection;

struct TradingServer::Impl : std::enable_shared_from_this<TradingServer::Impl> {
    // The io context, its thread, the acceptor and the timers (TradingServerNetwork.h).
    struct Io;

    explicit Impl(ServerOptions o);
    ~Impl();

    ServerOptions options;
    const MarketCatalog catalog{options.instruments, options.forexSymbol};
    UserDirectory directory{options.users, options.plainUsers, sourcesOf(catalog)};
    PortfolioStore portfolios{catalog};
    PreselectDesk preselects;
    // Each user's last ten-book layout, by login.
    mutable std::mutex multibookMutex;
    std::map<std::string, messages::Multibook> multibooks;
    // The custody corrections administrators sent, by account and instrument.
    mutable std::mutex correctionsMutex;
    AccountDesk::Corrections corrections;
    const std::unique_ptr<Io> io;
    std::atomic<std::uint16_t> boundPort{0};

    // io thread only
    std::map<std::uint64_t, std::weak_ptr<Connection>> connections;  // open sessions
    // Accepted connections whose upgrade is not done, the oldest first.
    std::map<std::uint64_t, std::weak_ptr<Connection>> upgrading;
    std::chrono::milliseconds acceptBackoff{0};
    // A log line at most a second for what may come by the thousand (failed accepts, closed
    // connections), with the count since the last one.
    struct Spell {
        std::chrono::steady_clock::time_point logged{};
        std::uint64_t since = 0;
        // The count to log now, or 0 while a line was written less than a second ago.
        std::uint64_t due(std::chrono::steady_clock::time_point now);
    };
    Spell acceptErrors, shedding, marketWaits;
    // Connections refused for the caps come by the burst: one line as a burst begins (nothing
    // refused for a second before), with the count of the one before.
    struct Burst {
        std::chrono::steady_clock::time_point last{};
        std::uint64_t count = 0;
        // The count of the burst before when this refusal begins a new one; empty otherwise.
        std::optional<std::uint64_t> begins(std::chrono::steady_clock::time_point now);
    };
    Burst refusals;
    // The requests refused with a notice (Connection::refuse): one line a burst, with its count.
    BurstLog refusedRequests{"cl.nq.tools.TradingServer", spdlog::level::warn, "Peticiones rechazadas"};
    std::chrono::steady_clock::time_point logNow() const {
        return options.logClock ? options.logClock() : std::chrono::steady_clock::now();
    }
    // Connections beyond the caps, read to their request to be answered 503.
    std::map<std::uint64_t, std::weak_ptr<Connection>> refusing;
    std::uint64_t nextConnection = 1;
    std::uint64_t nextServerConnect = 1;
    std::shared_ptr<const std::string> floodFrame;
    int floodLeft = 0;
    int floodPerTick = 1;
    std::chrono::microseconds floodInterval{0};
    MarketSimulator market{catalog, options.seed};
    Broker broker{market, directory};
    NewsDesk news;
    BasketDesk baskets;
    std::size_t generalCursor = 0;
    bool stopping = false;  // io thread: a timer that fired as it was cancelled does not re-arm

    std::atomic<int> upgradeDelayMs{0};
    std::atomic<int> refuseStatus{0};
    // Fault mode: when a session is hung up (TradingServer::HangUp) and with which close code.
    std::atomic<int> hangUp{0};
    std::atomic<int> hangUpCode{0};
    std::atomic<int> passwordChanges{0};  // TradingServer::PasswordChanges
    std::atomic<bool> holdUserChanges{false};
    std::atomic<bool> holdReplays{false};
    std::atomic<int> heldReplays{0};  // sessions whose replay waits for the release
    // io thread only: the answers holdUserChanges keeps, each with its session.
    std::vector<std::pair<std::weak_ptr<Connection>, std::shared_ptr<const std::string>>> heldUserAnswers;
    std::atomic<int> open{0};
    std::atomic<int> accepted{0};
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::atomic<int> upgradingNow{0};
    std::atomic<std::uint64_t> shed{0};
    std::atomic<std::uint64_t> sent{0};

    std::atomic<std::uint64_t> slowReaders{0};
    std::atomic<std::uint64_t> limited{0};

    // The last frames received, within options.keptFrames and options.keptBytes.
    mutable std::mutex recordMutex;
    std::deque<Received> records;
    std::size_t recordBytes = 0;

    // Runs f on the io thread.
    void post(std::function<void()> f);

    // The user the header logs in, when its credentials hold; disabled (when given) tells a
    // disabled user with the right password apart (answered 403, not 401).
    std::optional<std::string> authorized(const std::string& header, bool* disabled = nullptr) const;
    // A session's change of its own password (user name, new password and, in the token, the
    // current one, encrypted with the header's key); the refusal, or empty when it was changed.
    // The record the message carries is not taken: a password change changes nothing else.
    std::string changePassword(const std::string& sessionUser, const messages::User& update);
    void listen(std::uint16_t port);
    void acceptNext();
    // A connection just accepted, within the caps (ServerOptions::maxConnections and the rest):
    // the oldest unfinished upgrade (of its own address when that is what is full) makes room
    // for it, or it is closed; open sessions stay. Defined, and used, in ServerLoop.cpp only.
    template <typename Socket>
    void admit(Socket socket);
    void shedOne(Connection& c);
    // A connection refused for the caps (its answer, if any, goes out afterwards): counted,
    // and logged once a burst.
    void refusedForCaps(const std::string& why, const std::string& from);
    void upgraded(std::uint64_t id);  // the connection left its upgrade (done or refused)
    template <typename F>
    void forEachOpen(F f);
    void floodTick();
    void scheduleMarket();
    void marketStep();
    // A step of the market, or none while the server's own writing is behind (one log line a
    // second of them): the periodic steps and advanceMarket alike.
    void marketTick();
    // Whether the server itself is behind: a session has more than options.paceAboveFrames
    // waiting while its socket takes all it is given. A session whose socket is full is behind
    // of itself (it reads slower than the market) and holds nobody back: it is cut once its
    // queue is full.
    bool writingBehind();
    void scheduleNews();
    // The watch-list changes waiting for the user's other sessions go out within
    // RequestBounds::kListRelayMs (io thread).
    void scheduleRelay();
    bool relayArmed = false;  // io thread
    std::atomic<std::uint64_t> listEditsTaken{0};
    std::atomic<std::uint64_t> listEditsRefused{0};
    std::optional<messages::Multibook> multibookOf(const std::string& user) const {
        std::lock_guard lock(multibookMutex);
        auto it = multibooks.find(user);
        if (it == multibooks.end())
            return std::nullopt;
        return it->second;
    }
    // Current market values in the assets of a watch-list answer.
    void withStatistics(messages::PortfolioResponse& response) const;
    // Reports to every session of their user; fills to the instrument's subscribers. What the
    // reports change of state waits, folded, for settle.
    void deliver(const Broker::Outbox& out);
    // The state reports changed since the last settle (io thread): baskets by user and id,
    // books no print moved, users whose account views moved.
    struct Settling {
        std::map<std::pair<std::string, std::string>, messages::SnapshotBasket> baskets;
        std::set<std::size_t> books;
        std::set<std::string> users;
    };
    Settling settling;
    bool settleArmed = false;
    static constexpr std::chrono::milliseconds kSettleDelay{20};
    void scheduleSettle();
    // Sends what is settling to its sessions: each book and statistic to its subscribers, each
    // basket's newest snapshot and each user's account views to the user's sessions.
    void settle();
    // Each snapshot to every session of its user.
    void deliver(const BasketDesk::Snapshots& snapshots);
    // The user's positions, balances and patrimony, as the broker stands now.
    AccountDesk::Data accountData(const std::string& user) const;
    void record(std::uint64_t connection, std::string bytes, MessagePtr message) {
        if (options.keptFrames == 0)
            return;
        std::lock_guard lock(recordMutex);
        recordBytes += bytes.size();
        records.push_back({connection, std::move(bytes), std::move(message)});
        while (!records.empty() && (records.size() > options.keptFrames || recordBytes > options.keptBytes)) {
            recordBytes -= records.front().bytes.size();
            records.pop_front();
        }
    }
};

struct Connection : std::enable_shared_from_this<Connection> {
    // The WebSocket stream, its upgrade request and its write queue (TradingServerNetwork.h).
    struct Wire;

    Connection(std::shared_ptr<TradingServer::Impl> s, std::unique_ptr<Wire> w, std::uint64_t id);
    ~Connection();

    std::shared_ptr<TradingServer::Impl> server;
    const std::unique_ptr<Wire> wire;
    std::uint64_t id;
    std::string address;   // the peer's
    std::string user;      // as the upgrade's credentials log in
    bool session = false;  // a Connect was answered
    std::string refusal;   // why its upgrade is answered 503 whatever it asks (the caps were full)
    // What the session may still send now (frames), refilled with the time.
    double tokens = 0;
    std::chrono::steady_clock::time_point refilled = std::chrono::steady_clock::now();
    std::uint64_t limitedNow = 0;  // frames dropped since the flood began
    std::chrono::steady_clock::time_point lastLimited;
    // A flood ends when the session drops nothing for this long (or ends): one line as it
    // begins, one as it ends, whatever the refills let through between.
    static constexpr std::chrono::seconds kFloodQuiet{1};
    std::set<std::string> subscribed;
    // The replay of the user's orders to this session: the orders as listed at its Connect and
    // the next one to send (ServerRequests.cpp).
    std::vector<std::string> replayIds;
    std::size_t replayNext = 0;
    // (basket id, order id) of the orders the user's baskets carried at the Connect: their
    // last state comes with the basket's snapshot, after the last page.
    std::set<std::pair<std::string, std::string>> replayCarried;
    bool replaying = false;
    bool replayHeld = false;  // counted in heldReplays
    bool isOpen = false;
    bool ended = false;

    // ---- the upgrade (ServerUpgrade.cpp, ServerHandshake.cpp)
    void start();
    void upgrade();
    // Sessions a user may hold while the other users hold `others`: a terminal and its
    // reconnection at least (kLeastShare), else half of the room they leave.
    static constexpr std::size_t kLeastShare = 2;
    static std::size_t sessionShare(const ServerOptions& o, std::size_t others);
    void handshake();
    // ---- the frames in (ServerReads.cpp)
    void read();
    // Takes a token for a frame just read; false when the session sends faster than the bucket
    // allows, and the frame is dropped unread (logged once when a flood begins and once when it ends).
    bool admit();
    // Whether the frame just read, dropped by the bucket, is a cancel of one of the user's
    // working orders: taken all the same.
    bool cancelsWorkingOrder();
    // The flood's summing-up line, if one is on.
    void endFlood();
    // ---- the frames out and the end of the session (ServerWrites.cpp)
    void end();
    void send(std::shared_ptr<const std::string> frame, bool text = false);
    void send(const google::protobuf::Message& m) { send(frameOf(m)); }
    void writeNext();
    void close(int code, const std::string& reason);
    void drop();
    // The fault mode's end of a session: a close frame with its code, or no close frame at all.
    void hangUp();

    // ---- the answers to what the session sends (ServerRequests.cpp)
    void answer(const google::protobuf::Message& m);
    void refuseUsers(const std::string& why);
    // A request the server will not take: the user is told why, and the log counts it
    // (one line a burst).
    void refuse(const std::string& title, const std::string& why);
    void noteRefusal(const std::string& title, const std::string& why);
    static messages::Notification refusalNotice(const std::string& title, const std::string& why);
    // Baskets and pre-typed orders are kept on the user's own accounts only.
    std::optional<std::string> foreignAccountIn(const messages::Basket& basket) const;
    void answerPreselect(const messages::PreselectRequest& request);
    // Only an administrator corrects custody; the account's custody, corrected, goes back to
    // every session of the user.
    void answerCustodyCorrection(const messages::PositionHistory& correction);
    void answerPortfolio(const messages::PortfolioRequest& request);
    // What the session may still edit of its lists (RequestBounds::kListEdits), refilled with
    // the time; a refusal is told once a flood (nothing refused for kFloodQuiet before).
    double listTokens = RequestBounds::kListEdits;
    std::chrono::steady_clock::time_point listRefilled = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point listRefusedLast{};
    bool takeListEdit();
    // Changes of the user's lists another session made, waiting for the relay, folded: an
    // asset added and removed again meanwhile leaves the removal, a list made and deleted
    // the deletion, the same addition twice one; the lists end as every change applied in
    // turn leaves them.
    std::vector<messages::PortfolioResponse> relayPending;
    void relay(const messages::PortfolioResponse& change);
    // The next page of the replay when the write queue has room for it; after the last, the
    // rest of the Connect answer.
    void continueReplay();
};

template <typename F>
void TradingServer::Impl::forEachOpen(F f) {
    std::vector<std::shared_ptr<Connection>> live;
    for (auto& [id, weak] : connections)
        if (auto c = weak.lock())
            live.push_back(c);
    for (auto& c : live)
        f(*c);
}
