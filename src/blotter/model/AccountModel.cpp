#include "blotter/model/AccountModel.h"

#include "blotter/base/UiThread.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.AccountModel");
    return logger;
}

// One record per account and currency: another account's record never displaces this one's.
std::string patrimonioKey(const std::string& cuenta, int currency) {
    return std::to_string(currency) + '\x1f' + cuenta;
}

}  // namespace

AccountModel& AccountModel::instance() {
    static AccountModel* model = [] {
        auto* m = new AccountModel();
        UiThread::adopt(m);
        return m;
    }();
    return *model;
}

AccountModel::AccountModel() = default;

// Keeps the value on the UI thread and, when it was newer, emits the signal with it.
#define APPLY(NAME, TYPE, STORE, SIG)                                                                                  \
    void AccountModel::NAME(const messages::TYPE& value, std::uint64_t seq) {                                          \
        UiThread::post(this, [this, value, seq] {                                                                      \
            logAndContinue(log(), #NAME, [&] {                                                                         \
                if (STORE(seq, value))                                                                                 \
                    emit SIG(value);                                                                                   \
            });                                                                                                        \
        });                                                                                                            \
    }
APPLY(applyPositions, SnapshotPositions, keepPositions, positionsChanged)
APPLY(applyBalance, Balance, keepBalance, balanceChanged)
APPLY(applyPatrimonio, Patrimonio, keepPatrimonio, patrimonioChanged)
APPLY(applySimultaneas, SnapshotSimultaneas, keepSimultaneas, simultaneasChanged)
APPLY(applyPrestamos, SnapshotPrestamos, keepPrestamos, prestamosChanged)
#undef APPLY

void AccountModel::applyCustody(const messages::SnapshotPositionHistory& snapshot, std::uint64_t seq) {
    if (snapshot.positionshistory().empty())
        return;
    UiThread::post(this, [this, snapshot, seq] {
        logAndContinue(log(), "applyCustody", [&] {
            if (keepCustody(seq, snapshot))
                emit custodyChanged(snapshot);
        });
    });
}

void AccountModel::applyLinkDropped() {
    UiThread::post(this, [this] {
        logAndContinue(log(), "applyLinkDropped", [&] {
            clearAccountData();
            emit accountDataCleared();
        });
    });
}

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
    custody_.clear();
}

void AccountModel::forgetUser() {
    resetForTests();
    emit accountDataCleared();
}

void AccountModel::resetForTests() {
    std::lock_guard lock(mutex_);
    positions_.clear();
    custody_.clear();
    balance_.clear();
    patrimonio_.clear();
    simultaneas_.clear();
    prestamos_.clear();
}
