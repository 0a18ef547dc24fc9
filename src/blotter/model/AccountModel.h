#pragma once

#include "blotter.pb.h"
#include "blotter/model/ArrivalOrder.h"

#include <QtCore/QObject>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The account views' data: intraday positions, custody, balance, patrimony, simultaneous
// operations and stock loans, each kept per key with the newest by arrival number. One per
// session, living on the UI thread; instance() is the terminal's current session's. The apply*
// operations may be called from any thread: the change is made on the UI thread and signalled
// there, with the value applied.
class AccountModel : public QObject {
    Q_OBJECT
public:
    static AccountModel& instance();
    // A session's own account data (made on the UI thread).
    AccountModel();

    // ---- any thread ----
    void applyPositions(const messages::SnapshotPositions& snapshot, std::uint64_t seq);
    // A snapshot without rows changes nothing.
    void applyCustody(const messages::SnapshotPositionHistory& snapshot, std::uint64_t seq);
    void applyBalance(const messages::Balance& balance, std::uint64_t seq);
    void applyPatrimonio(const messages::Patrimonio& patrimonio, std::uint64_t seq);
    void applySimultaneas(const messages::SnapshotSimultaneas& snapshot, std::uint64_t seq);
    void applyPrestamos(const messages::SnapshotPrestamos& snapshot, std::uint64_t seq);
    // The link dropped: what the server filled for custody goes; the balances and patrimony
    // stay kept (the views empty their fields and show them again when asked).
    void applyLinkDropped();

    // ---- the state (thread-safe; these emit nothing). keep*: false when an equal or newer
    // one was kept already.
    bool keepPositions(std::uint64_t seq, const messages::SnapshotPositions& snapshot);
    std::optional<messages::SnapshotPositions> positions(const std::string& id) const;
    std::vector<messages::SnapshotPositions> allPositions() const;
    bool keepCustody(std::uint64_t seq, const messages::SnapshotPositionHistory& snapshot);
    std::optional<messages::SnapshotPositionHistory> custody(const std::string& id) const;
    // What a tab opened later shows: every kept snapshot, by key.
    std::vector<messages::SnapshotPositionHistory> allCustody() const;
    bool keepBalance(std::uint64_t seq, const messages::Balance& balance);
    std::optional<messages::Balance> balance(const std::string& cuenta) const;
    bool keepPatrimonio(std::uint64_t seq, const messages::Patrimonio& patrimonio);
    // The latest per account and currency.
    std::optional<messages::Patrimonio> patrimonio(const std::string& cuenta, int currency) const;
    std::vector<messages::Balance> allBalances() const;
    std::vector<messages::Patrimonio> allPatrimonios() const;
    bool keepSimultaneas(std::uint64_t seq, const messages::SnapshotSimultaneas& snapshot);
    std::optional<messages::SnapshotSimultaneas> simultaneas(const std::string& account) const;
    std::vector<messages::SnapshotSimultaneas> allSimultaneas() const;
    bool keepPrestamos(std::uint64_t seq, const messages::SnapshotPrestamos& snapshot);
    std::optional<messages::SnapshotPrestamos> prestamos(const std::string& account) const;
    std::vector<messages::SnapshotPrestamos> allPrestamos() const;
    void clearAccountData();
    // UI thread: another user logs in: no position, balance or custody of the previous user
    // stays (emits accountDataCleared).
    void forgetUser();

    void resetForTests();

signals:
    void positionsChanged(const messages::SnapshotPositions& snapshot);
    void custodyChanged(const messages::SnapshotPositionHistory& snapshot);
    void balanceChanged(const messages::Balance& balance);
    void patrimonioChanged(const messages::Patrimonio& patrimonio);
    void simultaneasChanged(const messages::SnapshotSimultaneas& snapshot);
    void prestamosChanged(const messages::SnapshotPrestamos& snapshot);
    // The link dropped: custody was emptied and the balance views clear their fields.
    void accountDataCleared();

private:
    // What the apply* operations left for the UI thread, the newest per key with its number.
    // In the order each key first came (a view shows the first account to arrive), each key
    // with its newest value.
    template <typename T>
    struct WaitingByKey {
        std::vector<std::pair<std::uint64_t, T>> entries;
        std::unordered_map<std::string, std::size_t> at;
        void put(const std::string& key, std::uint64_t seq, const T& value) {
            const auto [it, added] = at.try_emplace(key, entries.size());
            if (added)
                entries.emplace_back(seq, value);
            else if (seq > entries[it->second].first)
                entries[it->second] = {seq, value};
        }
    };
    struct Waiting {
        WaitingByKey<messages::SnapshotPositions> positions;
        WaitingByKey<messages::SnapshotPositionHistory> custody;
        WaitingByKey<messages::Balance> balance;
        WaitingByKey<messages::Patrimonio> patrimonio;
        WaitingByKey<messages::SnapshotSimultaneas> simultaneas;
        WaitingByKey<messages::SnapshotPrestamos> prestamos;
    };
    // Puts `value` of `key` in `field` to wait, and posts the task that takes what waits unless
    // one is posted already.
    template <typename T>
    void wait(WaitingByKey<T> Waiting::*field, const std::string& key, std::uint64_t seq, const T& value);
    // The task that takes what waits, posted with the generation it was asked in.
    void postWaiting(std::uint64_t generation);
    // UI thread: keeps each value newer than the one kept and signals it.
    void keepAndSignal(const Waiting& taken);

    std::mutex waitingMutex_;
    Waiting waiting_;
    std::uint64_t waitingGeneration_ = 0;  // a drop's task takes what waited before it
    bool waitingPosted_ = false;
    bool dropWaiting_ = false;  // a drop's task is posted and has not run
    mutable std::mutex mutex_;
    arrival::Newest<messages::SnapshotPositions> positions_;
    arrival::Newest<messages::SnapshotPositionHistory> custody_;
    arrival::Newest<messages::Balance> balance_;
    arrival::Newest<messages::Patrimonio> patrimonio_;
    arrival::Newest<messages::SnapshotSimultaneas> simultaneas_;
    arrival::Newest<messages::SnapshotPrestamos> prestamos_;
};
