#include "blotter/model/OrdersModel.h"

#include "blotter/base/UiThread.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/orders/ReportCheck.h"
#include "module/protocolbuff/utils/BurstLog.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <utility>

namespace {

constexpr const char* kLoggerName = "cl.nq.blotter.model.OrdersModel";

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get(kLoggerName);
    return logger;
}

// Refused reports come in floods (a server replaying another desk's orders): one line a burst.
BurstLog& badNumberLog() {
    static BurstLog burst(kLoggerName, spdlog::level::warn, "Reportes descartados por números que ninguna orden tiene");
    return burst;
}

BurstLog& withoutIdLog() {
    static BurstLog burst(kLoggerName, spdlog::level::warn, "Reportes sin identificador de orden, descartados");
    return burst;
}

BurstLog& doubtLog() {
    static BurstLog burst(kLoggerName, spdlog::level::warn, "Reportes listados con la fila marcada para revisar");
    return burst;
}

BurstLog& foreignLog() {
    static BurstLog burst(kLoggerName, spdlog::level::warn, "Reportes de cuentas ajenas al usuario, descartados");
    return burst;
}

BurstLog& otherAccountLog() {
    static BurstLog burst(kLoggerName, spdlog::level::warn,
                          "Reportes con la cuenta cambiada respecto de la orden listada, descartados");
    return burst;
}

BurstLog& heldDroppedLog() {
    static BurstLog burst(kLoggerName, spdlog::level::warn,
                          "Reportes descartados: sin lugar para esperar el registro del usuario");
    return burst;
}

// Whether a report names this user as its order's owner (user names compare without case).
bool namesOwner(const messages::Order& order, const std::string& username) {
    const auto& named = order.operator_();
    return !named.empty() &&
           std::equal(named.begin(), named.end(), username.begin(), username.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A row that takes a newer report keeps when its order was entered (a first report without a
// time has nothing to keep).
void replaceKeepingEntry(messages::Order& shown, const messages::Order& report) {
    if (!shown.has_time()) {
        shown = report;
        return;
    }
    const auto entered = shown.time();
    shown = report;
    *shown.mutable_time() = entered;
}

// Whether a report shows what the row shows already (its entry time apart).
bool showsSame(const messages::Order& shown, const messages::Order& report) {
    messages::Order next = report;
    if (shown.has_time())
        *next.mutable_time() = shown.time();
    return next.SerializeAsString() == shown.SerializeAsString();
}

// A basket's rows stand in the arrival order of their orders' earliest reports (number 0 goes
// last, as handled); a row shows its order's newest report.
OrdersModel::ReportEffect basketRow(OrdersModel::BasketState& state, const messages::Order& order, std::uint64_t seq) {
    if (state.removed.count(order.id()) != 0) {
        // Taken out unsent; a report of it beyond pending says it went out after all (another
        // session, an earlier press): it is shown again, so it can be cancelled.
        if (order.ordstatus() == messages::PENDING_NEW)
            return OrdersModel::ReportEffect::Ignored;
        state.removed.erase(order.id());
    }
    auto& rows = state.orders;
    const auto placeFor = [&rows](std::uint64_t s) {
        return std::upper_bound(rows.begin(), rows.end(), s,
                                [](std::uint64_t v, const OrdersModel::OrderRow& r) { return v < r.first; });
    };
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const OrdersModel::OrderRow& r) { return r.order.id() == order.id(); });
    if (row == rows.end()) {
        const std::uint64_t first = seq != 0 ? seq : (rows.empty() ? 0 : rows.back().first);
        rows.insert(seq == 0 ? rows.end() : placeFor(seq),
                    {order, seq, first, report_check::doubt(order).value_or(""), order.cumqty()});
        return OrdersModel::ReportEffect::Appended;
    }
    auto effect = OrdersModel::ReportEffect::Ignored;
    if (seq > row->seq) {
        row->review = report_check::doubt(order, row->executed).value_or("");
        row->executed = std::max(row->executed, order.cumqty());
        replaceKeepingEntry(row->order, order);
        row->seq = seq;
        effect = OrdersModel::ReportEffect::Replaced;
    }
    if (seq != 0 && seq < row->first) {
        OrdersModel::OrderRow moved = std::move(*row);
        moved.first = seq;
        if (order.has_time())
            *moved.order.mutable_time() = order.time();
        rows.erase(row);
        rows.insert(placeFor(seq), std::move(moved));
        effect = OrdersModel::ReportEffect::Replaced;
    }
    return effect;
}

}  // namespace

OrdersModel& OrdersModel::instance() {
    static OrdersModel* model = [] {
        auto* m = new OrdersModel(UserModel::instance());
        UiThread::adopt(m);
        return m;
    }();
    return *model;
}

OrdersModel::OrdersModel(UserModel& user) : user_(user) {
    followRecord();
    // What waited for the record is listed (or dropped) as soon as it is applied.
    connect(&user_, &UserModel::userChanged, this, [this] {
        logAndContinue(log(), "followRecord", [&] { followRecord(); });
        logAndContinue(log(), "releaseHeld", [&] { releaseHeld(); });
        announceApplied();
        logAndContinue(log(), "tellNotHeld", [&] { tellNotHeld(); });
    });
    // The broker's word on its order service, as the session's service states keep it.
    applyOrderServiceUp(user_.services().orderServiceUp());
    connect(&user_.services(), &ServiceStates::orderServiceUpChanged, this,
            [this](bool up) { applyOrderServiceUp(up); });
}

void OrdersModel::followRecord() {
    const auto user = user_.user();
    if (!user)
        return;
    std::set<std::string> accounts(user->account().begin(), user->account().end());
    accounts.insert(user->marginaccount().begin(), user->marginaccount().end());
    std::set<std::string> baskets;
    {
        std::lock_guard lock(mutex_);
        if (heldAccounts_ == accounts)
            return;
        const auto before = heldAccounts_;
        heldAccounts_ = std::move(accounts);
        // The tables read each row's mark with the row: the rows whose account came or went
        // are shown again.
        for (const auto& row : working_) {
            const bool was = !before || before->count(row.order.account()) != 0;
            if (was == (heldAccounts_->count(row.order.account()) != 0))
                continue;
            applied_.push_back(row.order);
            if (!row.order.basketid().empty())
                baskets.insert(row.order.basketid());
        }
    }
    for (const auto& id : baskets)
        basketUpdated(id);
}

bool OrdersModel::heldLocked(const std::string& account) const {
    return !heldAccounts_ || heldAccounts_->count(account) != 0;
}

std::string OrdersModel::shownReview(const OrderRow& row) const {
    if (row.unreported || heldLocked(row.order.account()))
        return row.review;
    return row.review.empty() ? std::string(kNotHeldReview) : row.review + "; " + kNotHeldReview;
}

std::vector<std::string> OrdersModel::accountsNotHeld() const {
    std::lock_guard lock(mutex_);
    std::set<std::string> out;
    for (const auto& row : working_)
        if (isLive(row.order.ordstatus()) && !row.unreported && !heldLocked(row.order.account()))
            out.insert(row.order.account());
    return {out.begin(), out.end()};
}

void OrdersModel::tellNotHeld() {
    std::vector<std::string> fresh;
    for (auto& account : accountsNotHeld())
        if (toldNotHeld_.insert(account).second)
            fresh.push_back(std::move(account));
    if (fresh.empty())
        return;
    std::string names;
    for (const auto& account : fresh)
        names += (names.empty() ? "" : ", ") + account;
    log()->warn("Órdenes trabajando en cuentas que el usuario ya no tiene: {}", LogText::escaped(names));
    emit accountsNoLongerHeld(fresh);
}

bool OrdersModel::isFinal(messages::OrderStatus status) {
    using namespace messages;
    return status == FILLED || status == CANCELED || status == REJECTED || status == DONE_FOR_DAY || status == STOPPED;
}

// ---- any thread ----

bool OrdersModel::applyOrder(const messages::Order& order, std::uint64_t seq, std::uint64_t session) {
    // What is never listed costs the UI thread nothing: a flood of reports of unknown orders
    // once took it for seconds.
    if (!screens(order, session))
        return false;
    postStep([this, order, seq, session] { fileReport(order, seq, session); });
    return true;
}

void OrdersModel::postStep(std::function<void()> step) {
    bool post = false;
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(step));
        post = !slicePosted_;
        slicePosted_ = true;
    }
    if (post)
        UiThread::post(this, [this] { runSlice(); });
}

void OrdersModel::runSlice() {
    // A burst of reports filed in one go held the UI thread for seconds: each slice is short,
    // and the next one waits behind what the event loop has to do meanwhile (input, paints).
    {
        std::lock_guard lock(inboxMutex_);
        if (inbox_.empty()) {
            slicePosted_ = false;
            return;
        }
    }
    // Queued before the steps run: one that opens a question (a nested event loop) does not
    // stop the filing behind it.
    UiThread::post(this, [this] { runSlice(); });
    struct Announce {
        OrdersModel* model;
        ~Announce() { model->announceApplied(); }
    } announce{this};
    constexpr auto kBudget = std::chrono::milliseconds(8);
    const auto until = std::chrono::steady_clock::now() + kBudget;
    for (std::size_t n = 0; n < kStepsPerSlice; ++n) {
        if (n % 16 == 0 && n > 0 && std::chrono::steady_clock::now() >= until)
            return;
        auto step = takeStep();
        if (!step)
            return;
        logAndContinue(log(), "step", [&] { step(); });
    }
}

std::function<void()> OrdersModel::takeStep() {
    std::lock_guard lock(inboxMutex_);
    if (inbox_.empty())
        return {};
    auto step = std::move(inbox_.front());
    inbox_.pop_front();
    return step;
}

std::size_t OrdersModel::queuedSteps() const {
    std::lock_guard lock(inboxMutex_);
    return inbox_.size();
}

void OrdersModel::announceApplied() {
    if (applied_.empty())
        return;
    const auto rows = std::exchange(applied_, {});
    logAndContinue(log(), "workingOrdersApplied", [&] { emit workingOrdersApplied(rows); });
}

void OrdersModel::fileQueued() {
    if (!UiThread::isUiThread())
        return;
    // What was handed in before the call; what those steps queue behind them waits its slice.
    for (std::size_t n = queuedSteps(); n > 0; --n) {
        auto step = takeStep();
        if (!step)
            break;
        logAndContinue(log(), "step", [&] { step(); });
    }
    announceApplied();
}

std::optional<messages::Order> OrdersModel::orderNow(const messages::Order& order) {
    // A question answered in a burst: the reports still queued may say the order ended.
    fileQueued();
    if (order.basketid().empty())
        return workingOrder(order.id());
    // As basket() shows it: the working row of an order that went out, else the basket's.
    std::lock_guard lock(mutex_);
    const auto it = baskets_.find(order.basketid());
    if (it == baskets_.end())
        return std::nullopt;
    for (const auto& row : it->second.orders)
        if (row.order.id() == order.id()) {
            const auto working = workingById_.find(row.order.id());
            return working != workingById_.end() ? working->second->order : row.order;
        }
    return std::nullopt;
}

void OrdersModel::fileReport(const messages::Order& order, std::uint64_t seq, std::uint64_t session) {
    if (holds(seq, session, [this, order, seq, session] { fileReport(order, seq, session); }))
        return;
    bool admitted = false;
    logAndContinue(log(), "applyOrder", [&] {
        admitted = admits(order);
        if (!admitted)
            return;
        rememberOrder(order);
        const bool ofBasket = !order.basketid().empty();
        const bool basketRow = ofBasket && applyBasketOrder(order, seq) != ReportEffect::Ignored;
        // The tab reads the working row of an order that went out: told once that row is filed.
        const bool workingRow = fileWorkingRow(order, seq);
        if (basketRow || (ofBasket && workingRow))
            basketUpdated(order.basketid());
    });
    if (admitted)
        fileExecution(order, seq);
}

bool OrdersModel::fileWorkingRow(const messages::Order& order, std::uint64_t seq) {
    // Every order the broker works is a working order, a basket's included: Ruteo lists it
    // and "Pánico" reaches it. A basket's order still waiting to be sent stays its basket's.
    const bool works =
        order.basketid().empty() || order.ordstatus() != messages::PENDING_NEW || workingOrder(order.id());
    if (works && applyWorkingOrder(order, seq) != ReportEffect::Ignored) {
        // The row's order, not the report: an older report handled late only moves the row.
        const messages::Order row = workingOrder(order.id()).value_or(order);
        emit workingOrderApplied(row);
        applied_.push_back(row);
        emit ordersChanged(workingCount());
        followSelection(row);
        if (!toldNotHeld_.count(row.account()) && isLive(row.ordstatus())) {
            const bool held = [&] {
                std::lock_guard lock(mutex_);
                return heldLocked(row.account());
            }();
            if (!held)
                tellNotHeld();
        }
        return true;
    }
    return false;
}

void OrdersModel::fileExecution(const messages::Order& order, std::uint64_t seq) {
    if (order.exectype() != messages::EXEC_TRADE)
        return;
    // The executed row behind what is already posted, as the report's own step.
    postStep([this, order, seq] {
        logAndContinue(log(), "applyExecution", [&] {
            if (applyExecution(order, seq)) {
                emit executionApplied(order);
                emit ordersChanged(workingCount());
            }
        });
    });
}

bool OrdersModel::holds(std::uint64_t seq, std::uint64_t session, std::function<void()> step) {
    // A later link's message may come before its session's boundary and login are handled:
    // the record there is still an earlier session's.
    if (user_.hasSessionUser() && !user_.laterSessionThanRecord(session)) {
        releaseHeld();
        return false;
    }
    // Before the session's own record nothing tells the user's reports from another desk's
    // (a record an earlier session left may be another user's): they wait.
    if (held_.size() >= kMaxHeldReports) {
        ++refused_;
        heldDroppedLog().note([&] { return fmt::format("{} esperando; número de llegada {}", held_.size(), seq); });
        return true;
    }
    held_.push_back({seq, session, std::move(step)});
    return true;
}

void OrdersModel::releaseHeld() {
    if (held_.empty() || !user_.hasSessionUser())
        return;
    // What a later link sent keeps waiting for that link's record.
    std::vector<Held> held;
    std::vector<Held> later;
    for (auto& h : held_)
        (user_.laterSessionThanRecord(h.session) ? later : held).push_back(std::move(h));
    held_ = std::move(later);
    if (held.empty())
        return;
    // In arrival order; number 0 (what the terminal tells itself) last, as handled.
    const auto last = [](std::uint64_t seq) { return seq == 0 ? std::numeric_limits<std::uint64_t>::max() : seq; };
    std::stable_sort(held.begin(), held.end(), [&](const Held& a, const Held& b) { return last(a.seq) < last(b.seq); });
    const std::size_t refusedBefore = refused_;
    for (auto& h : held)
        logAndContinue(log(), "releaseHeld", [&] { h.step(); });
    log()->info("{} reportes esperaron el registro del usuario: {} descartados", held.size(), refused_ - refusedBefore);
}

std::size_t OrdersModel::heldReports() const { return held_.size(); }

void OrdersModel::applyLinkDropped() {
    // At once, on the calling thread: the gate refuses what acts on an order from now on,
    // whatever is still queued for the UI thread.
    {
        std::lock_guard lock(knowledgeMutex_);
        dropped_ = true;
    }
    postStep([this] {
        logAndContinue(log(), "applyLinkDropped", [&] {
            // The rows stay, shown as last known while the link is down (UserModel's
            // connection state): the new session replays every order over them by id, and its
            // executions are known by their exec id. The selection stays; the gate refuses to
            // send while the link is down.
            emit linkDropped();
            emit ordersKnowledgeChanged();
        });
    });
}

void OrdersModel::applyLinkLost(std::uint64_t lastRead) {
    {
        std::lock_guard lock(knowledgeMutex_);
        lostAt_ = std::max(lostAt_, lastRead);
    }
    UiThread::post(this, [this] { emit ordersKnowledgeChanged(); });
}

void OrdersModel::applyOrderServiceUp(bool up) {
    bool changed = false;
    {
        std::lock_guard lock(knowledgeMutex_);
        changed = orderServiceUp_ != up;
        orderServiceUp_ = up;
    }
    if (changed)
        UiThread::post(this, [this] { emit ordersKnowledgeChanged(); });
}

OrdersKnowledge OrdersModel::ordersKnowledge() const {
    // Read before the model's own lock: UserModel's lock is never taken under it.
    const std::uint64_t since = user_.sessionSince();
    std::lock_guard lock(knowledgeMutex_);
    if (!orderServiceUp_)
        return OrdersKnowledge::ServiceDown;
    // A session began after the last replay end filed (a drop's boundary or the server's
    // Connect, with or without a drop told): its own replay is not in yet.
    if (dropped_ || (since != 0 && replayedAt_ <= since) || (lostAt_ != 0 && replayedAt_ <= lostAt_))
        return OrdersKnowledge::Replaying;
    return OrdersKnowledge::Known;
}

void OrdersModel::applyReplayEnd(std::uint64_t seq, std::uint64_t session) {
    postStep([this, seq, session] { fileReplayEnd(seq, session); });
}

void OrdersModel::fileReplayEnd(std::uint64_t seq, std::uint64_t session) {
    // After the session's own record, in arrival order with the replay it waited with.
    if (holds(seq, session, [this, seq, session] { fileReplayEnd(seq, session); }))
        return;
    const std::uint64_t since = user_.sessionSince();
    if (seq == 0 || seq <= since)
        return;
    std::size_t marked = 0;
    std::set<std::string> baskets;
    {
        std::lock_guard lock(mutex_);
        // A report of this session handled after this step clears the mark again (by number,
        // whatever order they are handled in).
        for (auto& row : working_) {
            if (row.unreported || row.seq >= since || !isLive(row.order.ordstatus()))
                continue;
            row.unreported = true;
            row.review = kUnreportedReview;
            --live_;
            applied_.push_back(row.order);
            if (!row.order.basketid().empty())
                baskets.insert(row.order.basketid());
            ++marked;
        }
    }
    if (marked != 0) {
        log()->info("{} órdenes que la nueva sesión no informa", marked);
        emit ordersChanged(workingCount());
        // The basket tabs read the same rows: they take the mark too.
        for (const auto& id : baskets)
            basketUpdated(id);
    }
    {
        std::lock_guard lock(knowledgeMutex_);
        replayedAt_ = std::max(replayedAt_, seq);
        dropped_ = false;
    }
    emit replayEnded();
    emit ordersKnowledgeChanged();
}

void OrdersModel::clearOrders() {
    applied_.clear();
    {
        std::lock_guard lock(mutex_);
        working_.clear();
        workingById_.clear();
        workingByFirst_.clear();
        live_ = 0;
        executed_.clear();
        executedIds_.clear();
    }
    emit ordersCleared();
    emit ordersChanged(0);
    // Nothing is shown any more: nothing can be acted on.
    setSelectedOrder(std::nullopt);
}

void OrdersModel::followSelection(const messages::Order& row) {
    {
        std::lock_guard lock(mutex_);
        if (!selected_ || selected_->id() != row.id())
            return;
    }
    setSelectedOrder(isFinal(row.ordstatus()) ? std::nullopt : std::optional<messages::Order>(row));
}

bool OrdersModel::admitsBasket(const std::string& basketID) {
    std::lock_guard lock(admittedBasketsMutex_);
    if (admittedBaskets_.count(basketID) != 0)
        return true;
    if (admittedBaskets_.size() >= kBasketsKept)
        return false;
    admittedBaskets_.insert(basketID);
    return true;
}

bool OrdersModel::basketRoom() const {
    std::lock_guard lock(admittedBasketsMutex_);
    return admittedBaskets_.size() < kBasketsKept;
}

void OrdersModel::applyBasket(const messages::Basket& basket, std::uint64_t seq, std::uint64_t session) {
    postStep([this, basket, seq, session] { fileBasket(basket, seq, session); });
}

void OrdersModel::fileBasket(const messages::Basket& basket, std::uint64_t seq, std::uint64_t session) {
    if (holds(seq, session, [this, basket, seq, session] { fileBasket(basket, seq, session); }))
        return;
    messages::Basket admitted = basket;
    logAndContinue(log(), "applyBasket", [&] {
        admitted.clear_orders();
        for (auto order : basket.orders()) {
            if (!admits(order))
                continue;
            if (order.basketid().empty())
                order.set_basketid(basket.basketid());
            *admitted.add_orders() = std::move(order);
        }
        applyBasketSnapshot(admitted, seq);
        // Each order a snapshot shows is the broker's word on it as much as a report is (the
        // replay of a new session carries a basket's orders only here): the same working row,
        // by the same arrival rule. The tab, which reads those rows, is told after them.
        for (const auto& order : admitted.orders()) {
            rememberOrder(order);
            fileWorkingRow(order, seq);
        }
        basketUpdated(basket.basketid());
    });
    // Its last execution, when that is what it shows; one without an exec id names none.
    for (const auto& order : admitted.orders())
        if (!order.execid().empty())
            fileExecution(order, seq);
}

void OrdersModel::applyPreselect(std::vector<messages::Order> orders, std::uint64_t seq) {
    postStep([this, orders = std::move(orders), seq] {
        if (!preselectSeq_.take(seq))
            return;
        logAndContinue(log(), "applyPreselect", [&] { setPreselect(orders); });
    });
}

void OrdersModel::setPreselect(const std::vector<messages::Order>& orders) {
    keepPreselect(orders);
    emit preselectChanged(orders);
}

bool OrdersModel::screens(const messages::Order& order, std::uint64_t session) {
    // No id names no row: filed, it would be a row of its own that no later report reaches.
    if (order.id().empty()) {
        refuseWithoutId(order);
        return false;
    }
    if (const auto bad = report_check::badNumber(order)) {
        refuseBadNumber(order, *bad);
        return false;
    }
    // Refused only when no record handed in names the account: the UI thread's check, later,
    // would refuse it too (a record applied there was handed in first).
    if (user_.knowsAccount(order.account(), session).value_or(true))
        return true;
    // One that names this user as its owner, or an order listed already: the UI thread tells
    // whose it is. Another desk's, the broker naming its owner, is refused here.
    if (const auto name = user_.knownUsername(session); !name || namesOwner(order, *name))
        return true;
    {
        std::lock_guard lock(mutex_);
        if (orderMap_.count(order.id()) != 0)
            return true;
    }
    refuseForeign(order);
    return false;
}

void OrdersModel::refuseBadNumber(const messages::Order& order, const std::string& bad) {
    ++refused_;
    badNumberLog().note(
        [&] { return fmt::format("orden {}: {}", LogText::escaped(order.id()), LogText::escaped(bad)); });
}

void OrdersModel::refuseWithoutId(const messages::Order& order) {
    ++refused_;
    withoutIdLog().note([&] {
        return fmt::format("cuenta {}, clOrdId {}, estado {}", LogText::escaped(order.account()),
                           LogText::escaped(order.clordid()), static_cast<int>(order.ordstatus()));
    });
}

void OrdersModel::refuseForeign(const messages::Order& order) {
    ++refused_;
    foreignLog().note([&] {
        return fmt::format("orden {} de la cuenta {}", LogText::escaped(order.id()), LogText::escaped(order.account()));
    });
}

void OrdersModel::refuseOtherAccount(const messages::Order& order, const std::string& account) {
    ++refused_;
    otherAccountLog().note([&] {
        return fmt::format("orden {} de la cuenta {}, listada en la cuenta {}", LogText::escaped(order.id()),
                           LogText::escaped(order.account()), LogText::escaped(account));
    });
}

void OrdersModel::flushRefusalLogs() {
    badNumberLog().flush();
    withoutIdLog().flush();
    doubtLog().flush();
    foreignLog().flush();
    otherAccountLog().flush();
    heldDroppedLog().flush();
}

bool OrdersModel::admits(const messages::Order& order) {
    if (order.id().empty()) {
        refuseWithoutId(order);
        return false;
    }
    if (const auto bad = report_check::badNumber(order)) {
        refuseBadNumber(order, *bad);
        return false;
    }
    // An id names one order on one account: a report under it for another account is not
    // that order's, whoever's account it is.
    const auto known = orderMap(order.id());
    if (known && known->account() != order.account()) {
        refuseOtherAccount(order, known->account());
        return false;
    }
    // Reports wait for the record (holds), so there is one here; none only when called early.
    const auto user = user_.user();
    if (!user) {
        refuseForeign(order);
        return false;
    }
    std::vector<std::string> accounts(user->account().begin(), user->account().end());
    accounts.insert(accounts.end(), user->marginaccount().begin(), user->marginaccount().end());
    if (report_check::isUsersAccount(order.account(), accounts))
        return true;
    // An account taken from the user does not take the user's orders on it out of sight: the
    // broker works them for the user still. The owner the broker names, or the order listed
    // already under that account, says they are the user's; another desk's stay out.
    if (known || namesOwner(order, user->username()))
        return true;
    refuseForeign(order);
    return false;
}

void OrdersModel::basketUpdated(const std::string& basketID) {
    // The compact layout too: its users send baskets from the basket window and work them there.
    emit basketChanged(basketID);
}

// ---- the state ----

namespace {

// Rows ordered by an arrival number: the place after every row that arrived no later. Number 0
// (what the terminal tells itself) goes last, as it is handled.
template <typename Key>
std::vector<OrdersModel::OrderRow>::iterator placeFor(std::vector<OrdersModel::OrderRow>& rows, std::uint64_t seq,
                                                      Key key) {
    if (seq == 0)
        return rows.end();
    return std::upper_bound(rows.begin(), rows.end(), seq,
                            [&](std::uint64_t s, const OrdersModel::OrderRow& r) { return s < key(r); });
}

}  // namespace

std::optional<messages::Order> OrdersModel::workingOrder(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = workingById_.find(id);
    if (it == workingById_.end())
        return std::nullopt;
    return it->second->order;
}

OrdersModel::ReportEffect OrdersModel::applyWorkingOrder(const messages::Order& order, std::uint64_t seq) {
    std::optional<std::string> doubt;
    const auto effect = [&] {
        std::lock_guard lock(mutex_);
        return fileWorkingOrder(order, seq, doubt);
    }();
    if (doubt)
        doubtLog().note(
            [&] { return fmt::format("orden {}: {}", LogText::escaped(order.id()), LogText::escaped(*doubt)); });
    return effect;
}

std::string OrdersModel::workingReview(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = workingById_.find(id);
    return it == workingById_.end() ? std::string() : shownReview(*it->second);
}

bool OrdersModel::unreported(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = workingById_.find(id);
    return it != workingById_.end() && it->second->unreported;
}

OrdersModel::ReportEffect OrdersModel::fileWorkingOrder(const messages::Order& order, std::uint64_t seq,
                                                        std::optional<std::string>& doubt) {
    const auto known = workingById_.find(order.id());
    if (known == workingById_.end()) {
        if (isLive(order.ordstatus()))
            ++live_;
        // Number 0 (what the terminal tells itself) goes last, as it is handled.
        const std::uint64_t first = seq != 0 ? seq : (working_.empty() ? 0 : working_.back().first);
        // After every row that arrived no later; equal numbers keep their handling order.
        const auto next = seq == 0 ? workingByFirst_.end() : workingByFirst_.upper_bound(seq);
        const auto at = next == workingByFirst_.end() ? working_.end() : next->second;
        doubt = report_check::doubt(order);
        const auto row = working_.insert(at, {order, seq, first, doubt.value_or(""), order.cumqty()});
        workingByFirst_.emplace_hint(next, first, row);
        workingById_.emplace(order.id(), row);
        return ReportEffect::Appended;
    }
    const auto row = known->second;
    auto effect = ReportEffect::Ignored;
    const bool counted = isLive(row->order.ordstatus()) && !row->unreported;
    // The row shows the order's earliest final report once one is handled, else its newest
    // report: the same whichever order the reports are handled in.
    const bool rowFinal = isFinal(row->order.ordstatus());
    const bool takes = rowFinal ? seq != 0 && seq < row->seq && isFinal(order.ordstatus())
                                : seq > row->seq || (seq != 0 && isFinal(order.ordstatus()));
    if (takes && showsSame(row->order, order)) {
        // The same state again (a basket's snapshot repeats every order it holds): nothing to
        // show, but the row is as new as the message that said it.
        row->seq = seq;
        if (row->unreported) {
            row->unreported = false;
            row->review = report_check::doubt(row->order).value_or("");
            effect = ReportEffect::Replaced;
        }
    } else if (takes) {
        // Only a newer report can say the executed quantity went back: an earlier one handled
        // late may well show less.
        const bool newer = seq > row->seq;
        doubt = report_check::doubt(order, newer ? std::optional(row->executed) : std::nullopt);
        row->review = doubt.value_or("");
        row->executed = std::max(row->executed, order.cumqty());
        replaceKeepingEntry(row->order, order);
        row->seq = seq;
        row->unreported = false;
        effect = ReportEffect::Replaced;
    }
    live_ = live_ - (counted ? 1 : 0) + (isLive(row->order.ordstatus()) && !row->unreported ? 1 : 0);
    if (seq != 0 && seq < row->first) {
        // An earlier report handled late: the row moves to where that report arrived and takes
        // its time.
        const auto [from, to] = workingByFirst_.equal_range(row->first);
        if (const auto kept = std::find_if(from, to, [&](const auto& entry) { return entry.second == row; });
            kept != to)
            workingByFirst_.erase(kept);
        row->first = seq;
        if (order.has_time())
            *row->order.mutable_time() = order.time();
        const auto next = workingByFirst_.upper_bound(seq);
        working_.splice(next == workingByFirst_.end() ? working_.end() : next->second, working_, row);
        workingByFirst_.emplace_hint(next, seq, row);
        effect = ReportEffect::Replaced;
    }
    return effect;
}

bool OrdersModel::applyExecution(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    const auto bySeq = [](const OrderRow& r) { return r.seq; };
    // No structured binding: the lambda below uses it, which clang 14 cannot capture.
    const auto inserted = executedIds_.try_emplace(order.execid(), seq);
    const auto known = inserted.first;
    if (!inserted.second) {
        // The same execution twice: only a copy that arrived earlier takes the row's place.
        if (seq == 0 || known->second == 0 || seq >= known->second)
            return false;
        const auto old = std::find_if(executed_.begin(), executed_.end(), [&](const OrderRow& r) {
            return r.seq == known->second && r.order.execid() == order.execid();
        });
        if (old != executed_.end())
            executed_.erase(old);
        known->second = seq;
    }
    executed_.insert(placeFor(executed_, seq, bySeq), {order, seq, seq, {}, order.cumqty()});
    return true;
}

std::vector<OrdersModel::OrderRow> OrdersModel::workingOrders() const {
    std::lock_guard lock(mutex_);
    std::vector<OrderRow> out(working_.begin(), working_.end());
    for (auto& row : out)
        row.review = shownReview(row);
    return out;
}
std::vector<OrdersModel::OrderRow> OrdersModel::executedOrders() const {
    std::lock_guard lock(mutex_);
    return executed_;
}
std::size_t OrdersModel::workingCount() const {
    std::lock_guard lock(mutex_);
    return working_.size();
}
std::size_t OrdersModel::liveCount() const {
    std::lock_guard lock(mutex_);
    return live_;
}
bool OrdersModel::isLive(messages::OrderStatus status) {
    using namespace messages;
    switch (status) {
    case NEW:
    case PARTIALLY_FILLED:
    case REPLACED:
    case PENDING_NEW:
    case PENDING_REPLACE:
    case PENDING_CANCEL:
        return true;
    default:
        return false;
    }
}
std::optional<messages::Order> OrdersModel::orderMap(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = orderMap_.find(id);
    if (it == orderMap_.end())
        return std::nullopt;
    return it->second;
}
bool OrdersModel::rememberOrder(const messages::Order& order) {
    std::lock_guard lock(mutex_);
    return orderMap_.emplace(order.id(), order).second;
}

OrdersModel::BasketState& OrdersModel::basketEntry(const std::string& basketID, bool& created, std::uint64_t seq) {
    auto it = baskets_.find(basketID);
    created = it == baskets_.end();
    const auto listed = [&] {
        return std::find_if(basketOrder_.begin(), basketOrder_.end(),
                            [&](const auto& entry) { return entry.second == basketID; });
    };
    if (created) {
        it = baskets_.emplace(basketID, BasketState{}).first;
        const std::uint64_t first = seq != 0 ? seq : (basketOrder_.empty() ? 0 : basketOrder_.back().first);
        arrival::insert(basketOrder_, first, std::vector<std::string>{basketID});
    } else if (seq != 0) {
        // The baskets stand in the arrival order of their first message, whichever is handled first.
        const auto at = listed();
        if (at != basketOrder_.end() && seq < at->first) {
            basketOrder_.erase(at);
            arrival::insert(basketOrder_, seq, std::vector<std::string>{basketID});
        }
    }
    return it->second;
}

bool OrdersModel::applyBasketSnapshot(const messages::Basket& basket, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    bool created = false;
    auto& state = basketEntry(basket.basketid(), created, seq);
    if (state.totalsSeq == 0 || seq > state.totalsSeq) {
        state.totals = basket;
        state.totals.clear_orders();
        state.totalsSeq = seq == 0 ? 1 : seq;
    }
    for (const auto& order : basket.orders())
        basketRow(state, order, seq);
    return created;
}

OrdersModel::ReportEffect OrdersModel::applyBasketOrder(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    bool created = false;
    auto& state = basketEntry(order.basketid(), created, seq);
    return basketRow(state, order, seq);
}

std::optional<OrdersModel::BasketState> OrdersModel::basket(const std::string& basketID) const {
    std::lock_guard lock(mutex_);
    auto it = baskets_.find(basketID);
    if (it == baskets_.end())
        return std::nullopt;
    const BasketState& kept = it->second;
    BasketState state{kept.totals, kept.totalsSeq, {}, kept.removed};
    state.orders.reserve(kept.orders.size());
    // An order that went out reads as its working row, the one Ruteo shows, in its basket's
    // place; one not sent yet has only its basket's.
    for (const auto& row : kept.orders) {
        const auto working = workingById_.find(row.order.id());
        if (working == workingById_.end()) {
            state.orders.push_back(row);
            continue;
        }
        OrderRow shown = *working->second;
        shown.first = row.first;
        shown.review = shownReview(shown);
        state.orders.push_back(std::move(shown));
    }
    return state;
}
void OrdersModel::removeBasketOrder(const std::string& basketID, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = baskets_.find(basketID);
    if (it == baskets_.end())
        return;
    auto& state = it->second;
    state.removed.insert(id);
    std::erase_if(state.orders, [&](const OrderRow& r) { return r.order.id() == id; });
}

std::vector<std::string> OrdersModel::basketIds() const {
    std::lock_guard lock(mutex_);
    return arrival::values(basketOrder_);
}

std::optional<std::vector<messages::Order>> OrdersModel::preselect() const {
    std::lock_guard lock(mutex_);
    return preselect_;
}
void OrdersModel::keepPreselect(std::vector<messages::Order> orders) {
    std::lock_guard lock(mutex_);
    preselect_ = std::move(orders);
}
std::optional<std::vector<messages::Order>> OrdersModel::takePreselect() {
    std::lock_guard lock(mutex_);
    return std::exchange(preselect_, std::nullopt);
}

void OrdersModel::forgetUser() {
    std::vector<std::string> baskets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [seq, id] : basketOrder_)
            baskets.push_back(id);
    }
    // What is queued or waits for a record stays: it may be the new session's, and is filed
    // against the new user's record like the rest.
    forgetState();
    emit ordersCleared();
    emit ordersChanged(0);
    for (const auto& id : baskets)
        emit basketChanged(id);
    emit selectedOrderChanged();
}

void OrdersModel::resetForTests() {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.clear();
    }
    held_.clear();
    refused_ = 0;
    forgetState();
    std::lock_guard lock(knowledgeMutex_);
    replayedAt_ = 0;
    dropped_ = false;
    lostAt_ = 0;
    orderServiceUp_ = true;
}

void OrdersModel::forgetState() {
    applied_.clear();
    {
        std::lock_guard lock(admittedBasketsMutex_);
        admittedBaskets_.clear();
    }
    std::lock_guard lock(mutex_);
    working_.clear();
    workingById_.clear();
    workingByFirst_.clear();
    live_ = 0;
    executed_.clear();
    executedIds_.clear();
    orderMap_.clear();
    baskets_.clear();
    basketOrder_.clear();
    preselect_.reset();
    preselectSeq_ = {};
    selected_.reset();
    heldAccounts_.reset();
    toldNotHeld_.clear();
}

std::optional<messages::Order> OrdersModel::selectedOrder() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void OrdersModel::setSelectedOrder(const std::optional<messages::Order>& order) {
    {
        std::lock_guard lock(mutex_);
        const bool same = order.has_value() == selected_.has_value() &&
                          (!order || order->SerializeAsString() == selected_->SerializeAsString());
        if (same)
            return;
        selected_ = order;
    }
    emit selectedOrderChanged();
}
