#pragma once

#include "blotter/model/SessionModels.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"
#include "module/protocolbuff/tcp/TransportingObjects.h"

#include "module/protocolbuff/utils/CafActors.h"
#include "sessions.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SessionSettings;
class SupersedeMarks;

namespace messages {
class PortfolioResponse;
class PreselectResponse;
class SnapshotPositionHistory;
class SnapshotPositions;
class Patrimonio;
class Balance;
class Notification;
class Snapshot;
class Order;
class Connect;
class Pong;
class Ping;
class Disconnect;
class OrderCancelReject;
class IncrementalBook;
class Rejected;
class Statistic;
class Trade;
class News;
class SnapshotNews;
class NotificationResponse;
class SnapshotBasket;
class UserList;
class User;
class Multibook;
class TradeGeneral;
class SnapshotTradeGeneral;
class SnapshotSimultaneas;
class SecurityList;
class SnapshotPrestamos;
class BolsaStats;
}  // namespace messages

// The single consumer of what the server sends: every decoded message (and the few the
// terminal tells itself) goes through the receive table, whose handlers hand it to the books
// and the models (market, orders, account, user), which apply it on the UI thread and signal
// the open screens.
//
// It runs as a pool of instances behind a round-robin router, one pool a link; each instance
// takes its messages one at a time and keeps no state of its own but the session it files into
// (the models and the link's number its pool was made with). Messages carry their arrival number:
// state that a later message replaces is only replaced by a newer one (the books and the
// models check it). Nothing thrown by a handler leaves it: the message is logged and dropped
// and the instance goes on; a message no case takes is logged at debug level.
class ClientActor : public HandoffOrderedActor {
public:
    static constexpr const char* kLoggerName = "cl.nq.blotter.adaptor.ClientActor";
    // How the broker's reason for an order refused for its account begins.
    static constexpr const char* kAccountRefused = "Cuenta no autorizada";

    // `models`: the session it files into (none: the terminal's current one); `link`: its
    // pool's number (0: none).
    explicit ClientActor(caf::actor_config& cfg, SessionModels models = {}, std::uint64_t link = 0);

    // The round-robin pool of `routees` client actors (0: as many as PoolSizes::clientActors
    // says for this machine), filing into `models` (none: the terminal's current session's),
    // numbered after every pool made before it. The caller keeps the handle (the login stores
    // it in the repository); stopPool ends it.
    static caf::actor createPool(caf::actor_system& system, std::size_t routees = 0, SessionModels models = {});
    // How the actors answer the server's Connect: through the gate, set once at start.
    using Answer = std::function<bool(const messages::Connect&)>;
    static void setConnectAnswer(Answer answer);
    static Answer connectAnswer();
    static void stopPool(const caf::actor& pool);
    // The session whose switches, dollar symbol and user name the handlers read; handed once at
    // start (a fresh session's values before that).
    static void setSession(SessionSettings& session);

    caf::behavior make_behavior() override;
    void preStart() {}

    // One case of the receive table: the message type and its handler's name.
    struct Case {
        std::string type;
        std::string handler;
    };
    // The 32 cases in the order they are tried.
    static std::vector<Case> receiveTable();

    // Runs the handler of the message's case on the calling thread; false when no case takes
    // it (no effect). Never throws. The envelope case is not here: it needs an instance.
    static bool dispatch(const DecodedMessage& decoded) noexcept;
    // Same, for the session of these models, as read by the link numbered `link` (a pool's
    // instance runs its messages so).
    static bool dispatch(const DecodedMessage& decoded, const SessionModels& models, std::uint64_t link) noexcept;
    // Runs a batch's messages in its order, as dispatch does, except a book refill that a newer
    // refill of the same book in the batch overtakes: the newer one replaces it before any
    // display frame could show it, so it is not handed to the book. Never throws.
    static void dispatchBatch(const std::vector<DecodedMessage>& batch) noexcept;
    // Same, and a refill or statistic its marks say a newer one read since has overtaken is not
    // handed on either (counted there as unapplied).
    static void dispatchBatch(const DecodedBatch& batch) noexcept;
    // Process-wide tallies for the benchmarks: messages that came in batches, and those of them
    // left out because a newer one of the same key followed in the batch or was read since.
    static std::uint64_t batchedMessages();
    static std::uint64_t overtakenInBatches();
    // Benchmarks: called on the client actor's thread once a batch's messages are handed on
    // (null: nothing is called). It must not throw.
    using BatchProbe = void (*)(const std::vector<DecodedMessage>& batch) noexcept;
    static void setBatchProbe(BatchProbe probe);

    // Handlers (client actor thread; the models post UI work).
    static void onPortfolioResponse(const messages::PortfolioResponse& m, std::uint64_t seq);
    static void onPreselectResponse(const messages::PreselectResponse& m, std::uint64_t seq);
    static void onSnapshotPositionHistory(const messages::SnapshotPositionHistory& m, std::uint64_t seq);
    static void onPositionSnappshot(const messages::SnapshotPositions& m, std::uint64_t seq);
    static void onPatrimonio(const messages::Patrimonio& m, std::uint64_t seq);
    static void onBalance(const messages::Balance& m, std::uint64_t seq);
    static void onNotification(const messages::Notification& m, std::uint64_t seq);
    static void onSnappshot(const messages::Snapshot& m, std::uint64_t seq);
    static void onOrder(const messages::Order& m, std::uint64_t seq);
    static void onConnect(const messages::Connect& m, std::uint64_t seq);
    static void onPong(const messages::Pong& m, std::uint64_t seq);
    static void onPing(const messages::Ping& m, std::uint64_t seq);
    // The link's own Disconnect (the local one of a drop): the end of the session.
    static void onDisconnect(const messages::Disconnect& m, std::uint64_t seq);
    // A server's Connect or Disconnect of a service on the connection it keeps (the listener
    // marks it serviceState): the service's state (ServiceStates), not the session's.
    static void onServiceConnect(const messages::Connect& m, std::uint64_t seq);
    static void onServiceDisconnect(const messages::Disconnect& m, std::uint64_t seq);
    static void onCancelReject(const messages::OrderCancelReject& m, std::uint64_t seq);
    static void onIncrementalBook(const messages::IncrementalBook& m, std::uint64_t seq);
    static void onmkdReject(const messages::Rejected& m, std::uint64_t seq);
    static void onStatistic(const messages::Statistic& m, std::uint64_t seq);
    static void onTrade(const messages::Trade& m, std::uint64_t seq);
    static void onNews(const messages::News& m, std::uint64_t seq);
    static void onSnapshotNews(const messages::SnapshotNews& m, std::uint64_t seq);
    static void onNotificationResponse(const messages::NotificationResponse& m, std::uint64_t seq);
    static void onBasketMessage(const messages::SnapshotBasket& m, std::uint64_t seq);
    static void onUserList(const messages::UserList& m, std::uint64_t seq);
    static void onUser(const messages::User& m, std::uint64_t seq);
    static void onMultibook(const messages::Multibook& m, std::uint64_t seq);
    static void onTradeGeneral(const messages::TradeGeneral& m, std::uint64_t seq);
    static void onSnapshotTradeGeneral(const messages::SnapshotTradeGeneral& m, std::uint64_t seq);
    static void onSnapshotSimultaneas(const messages::SnapshotSimultaneas& m, std::uint64_t seq);
    static void onSecurityList(const messages::SecurityList& m, std::uint64_t seq);
    static void onSnapshotPrestamos(const messages::SnapshotPrestamos& m, std::uint64_t seq);
    static void onBolsaStats(const messages::BolsaStats& m, std::uint64_t seq);

private:
    // The console row of a Disconnect ("Error Services").
    static void addDisconnectRow(const messages::Disconnect& m);
    static void addConnectRow(const messages::Connect& m);
    // The server's Connect with this session's user name: the server may rely on any field it
    // sent, unknown ones included.
    static messages::Connect answerTo(const messages::Connect& m);
    // `kept`: the statistic itself, alone on its arena, kept without a copy (null: copied).
    static void applyStatistic(const messages::Statistic& m, std::uint64_t seq,
                               std::shared_ptr<const messages::Statistic> kept);
    static void dispatchMarked(const std::vector<DecodedMessage>& batch, SupersedeMarks* marks) noexcept;
    // Case 1: the wrapped message goes to this instance's own mailbox, behind what waits there.
    void onTransportingObjects(const TransportingObjects& envelope);

    SessionModels models_;
    std::uint64_t link_ = 0;
};
