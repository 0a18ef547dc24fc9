#pragma once

#include "blotter/model/ArrivalOrder.h"
#include "blotter/model/OrdersKnowledge.h"

#include "bktstrategy.pb.h"
#include "routing.pb.h"

#include <QtCore/QObject>

class UserModel;

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The user's orders: working and executed rows, baskets, the pre-typed orders and the order
// chosen in the blotter, of one session, living on the UI thread; instance() is the terminal's
// current session's. The reports are admitted against the record of the session's own user
// model, handed in. The apply* operations may be called from any thread: the change is made on
// the UI thread and signalled there. The other operations are thread-safe reads and writes of
// the state itself.
//
// `session` numbers name the link a message came through (UserModel): a message of a later link
// than the record's waits for that link's record. 0 names none.
class OrdersModel : public QObject {
    Q_OBJECT
public:
    struct OrderRow {
        messages::Order order;
        std::uint64_t seq = 0;    // the report shown
        std::uint64_t first = 0;  // the order's earliest report: the row's place among the others
        std::string review;       // why the report shown is not plain truth (report_check::doubt)
        double executed = 0;      // the most its reports have shown executed
        // A later session's complete replay did not list it: the broker no longer reports it.
        bool unreported = false;
    };
    enum class ReportEffect { Appended, Replaced, Ignored };
    struct BasketState {
        messages::Basket totals;        // the last snapshot's basket (its own orders cleared)
        std::uint64_t totalsSeq = 0;    // 0: no snapshot yet (rows came from order reports)
        std::vector<OrderRow> orders;   // one row per order id
        std::set<std::string> removed;  // ids the user took out: no later report brings them back
    };

    // The terminal's current session's, admitting against UserModel::instance().
    static OrdersModel& instance();
    // A session's own orders, admitted against that session's user (made on the UI thread;
    // `user` outlives it).
    explicit OrdersModel(UserModel& user);

    // ---- any thread ----
    // One execution report: its basket's row or the working row, then, for a trade, the
    // executed row. Only the user's reports are listed: one with numbers no order can have, one
    // that names an account the user record does not list, or one whose account is not that of
    // the order already listed under its id, is dropped and logged (one line a burst, with the
    // count); false when it is dropped at once, on the calling thread, without reaching the UI
    // thread. What arrives before the user record waits for it (at most kMaxHeldReports), then
    // is listed or dropped by the same checks.
    bool applyOrder(const messages::Order& order, std::uint64_t seq, std::uint64_t session = 0);
    // A basket snapshot; its orders pass the same checks as the reports (and wait the same way).
    // Each order it shows is filed as a report is: its basket's row, its working row once it
    // went out, and its executed row when it shows a trade.
    void applyBasket(const messages::Basket& basket, std::uint64_t seq, std::uint64_t session = 0);
    // Baskets kept at most, as many as the server keeps for a user: a snapshot of a basket
    // beyond them is refused (each basket is a tab with its charts).
    static constexpr std::size_t kBasketsKept = 200;
    // Any thread: whether a snapshot of this basket may be applied (false: a new one beyond
    // kBasketsKept).
    bool admitsBasket(const std::string& basketID);
    // Whether a new basket would be admitted now.
    bool basketRoom() const;
    // How many reports and basket orders were dropped by those checks, or for want of room
    // while they waited for the record.
    std::size_t refusedReports() const { return refused_; }
    // Reports and snapshots waiting for the user record (UI thread).
    std::size_t heldReports() const;
    static constexpr std::size_t kMaxHeldReports = 10'000;
    // Writes the pending lines of the dropped reports now (tests).
    static void flushRefusalLogs();
    // With its arrival number: an older list than the one applied is dropped.
    void applyPreselect(std::vector<messages::Order> orders, std::uint64_t seq = 0);
    // The link dropped: the rows are kept as last known until the new session's replay
    // updates them (emits linkDropped); ordersKnowledge() says Replaying at once, on the
    // calling thread.
    void applyLinkDropped();
    // The link closed, told or not (an immediate reconnection tells no drop): what the terminal
    // knows of the orders is old from here, so ordersKnowledge() says Replaying at once, until
    // a replay end read after `lastRead` (the arrival number of the closed link's last frame).
    // The rows and screens are left alone. Any thread.
    void applyLinkLost(std::uint64_t lastRead);
    // The session's replay of the user's orders is complete (its arrival number): a working row
    // still live that no report of this session reached says the broker no longer reports it,
    // and "Trabajando" counts it no more, until a report of it comes. A marker of an earlier
    // session is ignored.
    void applyReplayEnd(std::uint64_t seq, std::uint64_t session = 0);
    static constexpr const char* kUnreportedReview = "el servidor ya no informa esta orden";
    // A row on an account the user's record no longer lists: the broker still works the order
    // for the user, so it stays listed and within reach of "Cancelar" and "Pánico".
    static constexpr const char* kNotHeldReview = "la cuenta ya no es del usuario: la orden sigue en el servidor";
    // The broker announced its order service down (false) or up again (true); up until told.
    // The caller owns the state: a new connection's Connect of the service says up again.
    // Read at once by ordersKnowledge(); ordersKnowledgeChanged follows on the UI thread.
    void applyOrderServiceUp(bool up);

    // ---- what the terminal knows of the broker's orders (any thread; emits nothing) ----
    // Known once this session's replay has ended (before the first session nothing was listed
    // that the broker could have changed); Replaying from a drop, or a new session's boundary,
    // until that session's replay has ended; ServiceDown while the order service is announced
    // down. What the outgoing gate reads before anything acts on an existing order or a basket.
    OrdersKnowledge ordersKnowledge() const;

    // ---- the state (thread-safe; these emit nothing) ----
    // An order's report without basket: the first one adds a row; a later one replaces the
    // row when it is newer than the report shown and the row is not final, or when it is a
    // final report that arrived before the one shown. Rows stand in the arrival order of their
    // orders' earliest reports, whatever order the reports are handled in, and keep the time of
    // that earliest report (when the order was entered, not when it was last changed).
    ReportEffect applyWorkingOrder(const messages::Order& order, std::uint64_t seq);
    // A trade report: one row per execId, in arrival order; an execId seen twice keeps the copy
    // that arrived first, in its place.
    bool applyExecution(const messages::Order& order, std::uint64_t seq);
    std::vector<OrderRow> workingOrders() const;
    std::vector<OrderRow> executedOrders() const;
    std::size_t workingCount() const;
    // The working rows whose order still works (isLive) as the broker reports it (not
    // unreported): what "Trabajando (N)" counts.
    std::size_t liveCount() const;
    // NEW, PARTIALLY_FILLED, REPLACED and the pending steps: an order on the market.
    static bool isLive(messages::OrderStatus status);
    // The first report of each order id, as kept for the order screens.
    std::optional<messages::Order> orderMap(const std::string& id) const;
    // The working row's order (the newest report applied) for an order id.
    std::optional<messages::Order> workingOrder(const std::string& id) const;
    // Why the working row of an order id is marked for review; empty when it is not.
    std::string workingReview(const std::string& id) const;
    // Whether a later session's complete replay left the order out (OrderRow::unreported).
    bool unreported(const std::string& id) const;
    // The accounts of the live rows that the user's record no longer lists, sorted.
    std::vector<std::string> accountsNotHeld() const;
    bool rememberOrder(const messages::Order& order);
    // A basket snapshot: totals replaced when newer; each of its orders by the basket row rule.
    // Returns whether the basket was new.
    bool applyBasketSnapshot(const messages::Basket& basket, std::uint64_t seq);
    // One order report of a basket: its row replaced when newer, else appended (its time that of
    // the order's earliest report, as a working row's).
    ReportEffect applyBasketOrder(const messages::Order& order, std::uint64_t seq);
    // A basket's state; each of its orders that went out reads as its working row (the same
    // row Ruteo shows), one not sent yet as its basket's row.
    std::optional<BasketState> basket(const std::string& basketID) const;
    // The user took this order out of its basket's tab: its row goes and stays gone.
    void removeBasketOrder(const std::string& basketID, const std::string& id);
    std::vector<std::string> basketIds() const;
    // The last pre-typed list; absent before the server sent one.
    std::optional<std::vector<messages::Order>> preselect() const;
    void keepPreselect(std::vector<messages::Order> orders);
    std::optional<std::vector<messages::Order>> takePreselect();

    // UI thread: keeps the list and emits preselectChanged.
    void setPreselect(const std::vector<messages::Order>& orders);

    // Empties the working and executed rows with their keys (emits ordersCleared).
    void clearOrders();

    // ---- the order chosen in the blotter (UI thread) ----
    // The order the blotter's action bar and the ticket work on; none when nothing is chosen.
    // The order the user chose in the blotter, as its newest report stands; none once it has
    // ended (filled, cancelled, rejected…) or left the tables (a dropped link clears them).
    std::optional<messages::Order> selectedOrder() const;
    // A status after which an order takes no replace or cancel.
    static bool isFinal(messages::OrderStatus status);
    // Emits selectedOrderChanged when the choice changes (another order, or none).
    void setSelectedOrder(const std::optional<messages::Order>& order);

    // UI thread: another user logs in: nothing of the previous user's orders, baskets or
    // pre-typed list stays (emits ordersCleared and selectedOrderChanged).
    void forgetUser();

    void resetForTests();

    // The most steps (reports, snapshots) the UI thread takes before it returns to its event loop.
    static constexpr std::size_t kStepsPerSlice = 512;
    // Steps handed to the UI thread and not run yet.
    std::size_t queuedSteps() const;
    // UI thread: files now every step handed in so far, ahead of the slices that would have.
    void fileQueued();
    // UI thread: the order as the terminal knows it with every report handed in so far (its
    // basket's row for a basket's order, else its working row); none when it knows it no more.
    std::optional<messages::Order> orderNow(const messages::Order& order);

signals:
    // The order lists changed; workingCount rows are working.
    void ordersChanged(std::size_t workingCount);
    // The working row of this order was appended or replaced by it.
    void workingOrderApplied(const messages::Order& order);
    // The rows of workingOrderApplied since the last time, in that order: once a slice, for a
    // table that takes a burst's new rows in one insertion.
    void workingOrdersApplied(const std::vector<messages::Order>& rows);
    // An executed row was appended.
    void executionApplied(const messages::Order& order);
    // The working and executed rows were emptied.
    void ordersCleared();
    // The link dropped: what was sent and not yet answered may never have arrived.
    void linkDropped();
    // A session's replay of the orders ended: what the rows show is what the broker reports.
    void replayEnded();
    // ordersKnowledge() may have changed (a drop, a replay's end, the order service's state);
    // a new session's boundary without a drop is read when asked, not signalled.
    void ordersKnowledgeChanged();
    // The basket with this id changed (new, its totals or one of its orders): read basket(id).
    void basketChanged(const std::string& basketID);
    void preselectChanged(const std::vector<messages::Order>& orders);
    // The chosen order changed: read selectedOrder().
    void selectedOrderChanged();
    // Live orders work on these accounts, which the user's record no longer lists; each
    // account told once (until another user logs in).
    void accountsNoLongerHeld(const std::vector<std::string>& accounts);

private:
    // Any thread: queues the step behind every step of this model queued before it; the UI
    // thread runs them in slices (runSlice), in that order.
    void postStep(std::function<void()> step);
    void runSlice();
    // UI thread: emits workingOrdersApplied with what was applied since it last did.
    void announceApplied();
    // The oldest queued step, taken off the queue; empty when none is queued.
    std::function<void()> takeStep();
    // UI thread: the selected order takes its newest report, and goes once it has ended.
    void followSelection(const messages::Order& row);
    void basketUpdated(const std::string& basketID);
    // The rows, baskets, pre-typed list and selection forgotten; the queued steps kept.
    void forgetState();
    // UI thread: the report's or snapshot's step, once the user record is there.
    void fileReport(const messages::Order& order, std::uint64_t seq, std::uint64_t session);
    void fileBasket(const messages::Basket& basket, std::uint64_t seq, std::uint64_t session);
    // UI thread: an admitted order's working row (a basket's only once it went out), and its
    // executed row for a trade. fileWorkingRow: whether the working row changed.
    bool fileWorkingRow(const messages::Order& order, std::uint64_t seq);
    void fileExecution(const messages::Order& order, std::uint64_t seq);
    void fileReplayEnd(std::uint64_t seq, std::uint64_t session);
    // UI thread: true when there is no record of the step's session yet and the step was kept
    // for it (or dropped for want of room); with one, what was kept for it is run first.
    bool holds(std::uint64_t seq, std::uint64_t session, std::function<void()> step);
    // UI thread: runs what waited for the record applied, in arrival order.
    void releaseHeld();
    // UI thread: whether the report may be listed (logs and counts it when not).
    bool admits(const messages::Order& order);
    // Any thread: false for a report admits() would refuse as well, told from what is known
    // off the UI thread (logged and counted); the UI thread checks what passes again.
    bool screens(const messages::Order& order, std::uint64_t session);
    void refuseBadNumber(const messages::Order& order, const std::string& bad);
    void refuseWithoutId(const messages::Order& order);
    // applyWorkingOrder under the lock; `doubt` says why the row is marked, if it is.
    ReportEffect fileWorkingOrder(const messages::Order& order, std::uint64_t seq, std::optional<std::string>& doubt);
    void refuseForeign(const messages::Order& order);
    // UI thread: the accounts the record lists now; the rows whose mark changed are shown again
    // and the accounts newly left with live rows told.
    void followRecord();
    // UI thread: tells the accounts of live rows not held that were not told yet.
    void tellNotHeld();
    // Under mutex_: the review a row shows, with the mark of an account not held.
    std::string shownReview(const OrderRow& row) const;
    bool heldLocked(const std::string& account) const;
    void refuseOtherAccount(const messages::Order& order, const std::string& account);
    BasketState& basketEntry(const std::string& basketID, bool& created, std::uint64_t seq);

    UserModel& user_;  // the session's user: what its reports are admitted against
    mutable std::mutex mutex_;
    mutable std::mutex inboxMutex_;
    std::deque<std::function<void()>> inbox_;
    bool slicePosted_ = false;              // a runSlice is queued or running
    std::vector<messages::Order> applied_;  // UI thread: for workingOrdersApplied
    arrival::Latest preselectSeq_;          // UI thread
    std::list<OrderRow> working_;           // by first arrival
    std::unordered_map<std::string, std::list<OrderRow>::iterator> workingById_;
    // working_'s rows by their `first`, in working_'s order: where a report's row goes is a
    // lookup, not a walk (two client actors hand over their batches interleaved).
    std::multimap<std::uint64_t, std::list<OrderRow>::iterator> workingByFirst_;
    std::size_t live_ = 0;  // working rows whose order isLive and that are not unreported
    std::atomic<std::size_t> refused_{0};
    std::vector<OrderRow> executed_;
    std::unordered_map<std::string, std::uint64_t> executedIds_;  // execId -> arrival of its row
    std::unordered_map<std::string, messages::Order> orderMap_;
    struct Held {
        std::uint64_t seq;
        std::uint64_t session;
        std::function<void()> step;
    };
    std::vector<Held> held_;  // UI thread: in handling order
    std::map<std::string, BasketState> baskets_;
    mutable std::mutex admittedBasketsMutex_;
    std::unordered_set<std::string> admittedBaskets_;                 // the baskets admitsBasket let in
    std::vector<std::pair<std::uint64_t, std::string>> basketOrder_;  // by first arrival
    std::optional<std::vector<messages::Order>> preselect_;
    std::optional<messages::Order> selected_;
    // The record's accounts (held by mutex_); none known before the first record.
    std::optional<std::set<std::string>> heldAccounts_;
    std::set<std::string> toldNotHeld_;  // UI thread
    // What ordersKnowledge() reads, under knowledgeMutex_ (taken alone, never with mutex_).
    mutable std::mutex knowledgeMutex_;
    std::uint64_t replayedAt_ = 0;  // arrival number of the last replay end filed
    bool dropped_ = false;          // a drop that no replay end has followed yet
    std::uint64_t lostAt_ = 0;      // the last frame read before the link last closed
    bool orderServiceUp_ = true;
};
