/*
 * Carries account data from any thread to the UI thread and keeps the newest value per key. An
 * apply call leaves its value in waiting_ and one posted task takes the whole batch, stores each
 * value and signals those the store accepted. A dropped link takes over the waiting batch and
 * raises waitingGeneration_, which makes the older task return. waitingMutex_ guards the queue and
 * mutex_ the stores; they are never held together, and signals go out with neither held, so a slot
 * may call the getters.
 */
#include "blotter/model/AccountModel.h"

#include "blotter/base/UiThread.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.AccountModel");
    return logger;
}

// One record per account and currency: another account's record never displaces this one's.
std::string patrimonioKey(const std::string& cuenta, int currency) {
    // The separator keeps the two parts apart: without it, currency 1 with account "23" and
    // currency 12 with account "3" would both give "123".
    return std::to_string(currency) + '\x1f' + cuenta;
}

}  // namespace

AccountModel& AccountModel::instance() {
    // Built once, by whichever thread asks first, and handed to UiThread::adopt before any caller
    // gets it. It is never deleted, so references to it stay valid until the process ends.
    static AccountModel* model = [] {
        auto* m = new AccountModel();
        UiThread::adopt(m);
        return m;
    }();
    return *model;
}

AccountModel::AccountModel() = default;

template <typename T>
void AccountModel::wait(WaitingByKey<T> Waiting::*field, const std::string& key, std::uint64_t seq, const T& value) {
    bool post = false;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(waitingMutex_);
        (waiting_.*field).put(key, seq, value);
        // The exchange returns the old flag, so only the first value of a batch posts a task.
        // Three balances of one account numbered 5, 7 and 6 make one task and one entry, holding
        // 7. The generation is read under the same lock, so it belongs to this batch.
        post = !std::exchange(waitingPosted_, true);
        generation = waitingGeneration_;
    }
    if (post)
        postWaiting(generation);
}

// Waits, the newest per key, for the one UI task that keeps and signals what came meanwhile.
#define APPLY(NAME, TYPE, FIELD, KEYEXPR)                                                                              \
    void AccountModel::NAME(const messages::TYPE& value, std::uint64_t seq) {                                          \
        wait(&Waiting::FIELD, KEYEXPR, seq, value);                                                                    \
    }
// Each key must tell apart what the matching KEEP key below tells apart: a coarser one here would
// merge two accounts before they reach the store.
APPLY(applyPositions, SnapshotPositions, positions, value.id())
APPLY(applyBalance, Balance, balance, value.cuenta())
APPLY(applyPatrimonio, Patrimonio, patrimonio, patrimonioKey(value.cuenta(), value.currency()))
APPLY(applySimultaneas, SnapshotSimultaneas, simultaneas, value.account())
APPLY(applyPrestamos, SnapshotPrestamos, prestamos, value.account())
#undef APPLY

void AccountModel::applyCustody(const messages::SnapshotPositionHistory& snapshot, std::uint64_t seq) {
    // Stopped before it waits, since an empty snapshot with a higher number would replace a filled
    // one still waiting.
    if (snapshot.positionshistory().empty())
        return;
    wait(&Waiting::custody, snapshot.id(), seq, snapshot);
}

void AccountModel::postWaiting(std::uint64_t generation) {
    UiThread::post(this, [this, generation] {
        Waiting taken;
        {
            std::lock_guard lock(waitingMutex_);
            // A drop since took what waited before it, and posted what comes after it anew.
            if (generation != waitingGeneration_)
                return;
            // The batch and the flag change under one lock: a value arriving later finds the flag
            // false and posts the next task.
            taken = std::exchange(waiting_, Waiting{});
            waitingPosted_ = false;
        }
        keepAndSignal(taken);
    });
}

void AccountModel::keepAndSignal(const Waiting& taken) {
    logAndContinue(log(), "applyAccountData", [&] {
#define KEEP_AND_SIGNAL(FIELD, STORE, SIG)                                                                             \
    for (const auto& [seq, value] : taken.FIELD.entries)                                                               \
        if (STORE(seq, value))                                                                                         \
            emit SIG(value);
        // Signals go out kind by kind in this order, not in arrival order across kinds. A value
        // the store refuses is not signalled: with 7 kept, a waiting 7 or 6 emits nothing.
        KEEP_AND_SIGNAL(positions, keepPositions, positionsChanged)
        KEEP_AND_SIGNAL(custody, keepCustody, custodyChanged)
        KEEP_AND_SIGNAL(balance, keepBalance, balanceChanged)
        KEEP_AND_SIGNAL(patrimonio, keepPatrimonio, patrimonioChanged)
        KEEP_AND_SIGNAL(simultaneas, keepSimultaneas, simultaneasChanged)
        KEEP_AND_SIGNAL(prestamos, keepPrestamos, prestamosChanged)
#undef KEEP_AND_SIGNAL
    });
}

void AccountModel::applyLinkDropped() {
    // What came before the drop is kept before it clears; what comes after waits behind it. A
    // burst of drops is one task.
    Waiting before;
    {
        std::lock_guard lock(waitingMutex_);
        // A drop is already posted and nothing has come since, so a second would add nothing. If a
        // value did come in between, this drop needs its own task to keep that value and then
        // clear.
        if (dropWaiting_ && !waitingPosted_)
            return;
        before = std::exchange(waiting_, Waiting{});
        // The task posted for this batch still holds the old number and returns without taking
        // anything. With the flag down, the next apply call posts a task under the new number.
        ++waitingGeneration_;
        waitingPosted_ = false;
        dropWaiting_ = true;
    }
    UiThread::post(this, [this, before = std::move(before)] {
        {
            std::lock_guard lock(waitingMutex_);
            dropWaiting_ = false;
        }
        // Balances and the other kinds that came before the drop thus survive it, while custody is
        // signalled and then emptied.
        keepAndSignal(before);
        logAndContinue(log(), "applyLinkDropped", [&] {
            clearAccountData();
            emit accountDataCleared();
        });
    });
}

// keep returns false unless the number is higher than the one stored for the key, so a value
// numbered 0 is stored only when its key has none.
#define KEEP(NAME, FIELD, TYPE, KEYEXPR)                                                                               \
    bool AccountModel::keep##NAME(std::uint64_t seq, const messages::TYPE& value) {                                    \
        std::lock_guard lock(mutex_);                                                                                  \
        return FIELD.keep(KEYEXPR, seq, value);                                                                        \
    }
KEEP(Positions, positions_, SnapshotPositions, value.id())
KEEP(Custody, custody_, SnapshotPositionHistory, value.id())
KEEP(Balance, balance_, Balance, value.cuenta())
KEEP(Patrimonio, patrimonio_, Patrimonio, patrimonioKey(value.cuenta(), value.currency()))
KEEP(Simultaneas, simultaneas_, SnapshotSimultaneas, value.account())
KEEP(Prestamos, prestamos_, SnapshotPrestamos, value.account())
#undef KEEP

std::optional<messages::SnapshotPositions> AccountModel::positions(const std::string& id) const {
    // The getters return copies made under the lock, which stay valid after later changes but do
    // not follow them.
    std::lock_guard lock(mutex_);
    return positions_.get(id);
}
std::vector<messages::SnapshotPositions> AccountModel::allPositions() const {
    std::lock_guard lock(mutex_);
    return positions_.all();
}
std::optional<messages::SnapshotPositionHistory> AccountModel::custody(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return custody_.get(id);
}
std::vector<messages::SnapshotPositionHistory> AccountModel::allCustody() const {
    std::lock_guard lock(mutex_);
    return custody_.all();
}
std::vector<messages::SnapshotSimultaneas> AccountModel::allSimultaneas() const {
    std::lock_guard lock(mutex_);
    return simultaneas_.all();
}
std::vector<messages::SnapshotPrestamos> AccountModel::allPrestamos() const {
    std::lock_guard lock(mutex_);
    return prestamos_.all();
}
std::optional<messages::Balance> AccountModel::balance(const std::string& cuenta) const {
    std::lock_guard lock(mutex_);
    return balance_.get(cuenta);
}
std::optional<messages::Patrimonio> AccountModel::patrimonio(const std::string& cuenta, int currency) const {
    std::lock_guard lock(mutex_);
    return patrimonio_.get(patrimonioKey(cuenta, currency));
}
std::vector<messages::Balance> AccountModel::allBalances() const {
    std::lock_guard lock(mutex_);
    return balance_.all();
}
std::vector<messages::Patrimonio> AccountModel::allPatrimonios() const {
    std::lock_guard lock(mutex_);
    // Sorted by patrimonioKey, so by the currency's digits as text and then by account: currency
    // 10 comes before 2.
    return patrimonio_.all();
}
std::optional<messages::SnapshotSimultaneas> AccountModel::simultaneas(const std::string& account) const {
    std::lock_guard lock(mutex_);
    return simultaneas_.get(account);
}
std::optional<messages::SnapshotPrestamos> AccountModel::prestamos(const std::string& account) const {
    std::lock_guard lock(mutex_);
    return prestamos_.get(account);
}

void AccountModel::clearAccountData() {
    std::lock_guard lock(mutex_);
    // The arrival numbers go with the values, so the next snapshot of a key is kept whatever its
    // number. The other stores keep theirs and still refuse older ones.
    custody_.clear();
}

void AccountModel::forgetUser() {
    // Emptied before the signal, so a view that reads the model from its slot finds no old values.
    resetForTests();
    emit accountDataCleared();
}

void AccountModel::resetForTests() {
    {
        std::lock_guard lock(waitingMutex_);
        waiting_ = Waiting{};
        // A task posted by postWaiting before this finds another generation and returns, leaving
        // alone whatever waits by then.
        ++waitingGeneration_;
        waitingPosted_ = false;
        dropWaiting_ = false;
    }
    std::lock_guard lock(mutex_);
    positions_.clear();
    custody_.clear();
    balance_.clear();
    patrimonio_.clear();
    simultaneas_.clear();
    prestamos_.clear();
}
