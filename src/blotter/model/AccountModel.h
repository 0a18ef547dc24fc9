#pragma once

#include "blotter.pb.h"
#include "blotter/model/ArrivalOrder.h"

#include <QtCore/QObject>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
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
    mutable std::mutex mutex_;
    arrival::Newest<messages::SnapshotPositions> positions_;
    arrival::Newest<messages::SnapshotPositionHistory> custody_;
    arrival::Newest<messages::Balance> balance_;
    arrival::Newest<messages::Patrimonio> patrimonio_;
    arrival::Newest<messages::SnapshotSimultaneas> simultaneas_;
    arrival::Newest<messages::SnapshotPrestamos> prestamos_;
};
