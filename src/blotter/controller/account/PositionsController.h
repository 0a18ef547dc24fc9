#pragma once

#include "blotter.pb.h"
#include "blotter/model/account/PositionRows.h"

#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <string>

class AccountSuggestions;
class BalanceController;
class GroupedHeaderView;
class PositionHistoricalController;
class PositionSimultaneasController;
class PositionsFilterProxy;
class PrestamosController;
class PositionsTableModel;
class QComboBox;
class QLineEdit;
class QStandardItemModel;
class QTabWidget;
class QTableView;
namespace Ui {
class PositionsView;
}

// The "Posiciones" area (view "PositionsView"): tabs "Diarias" (the intraday positions of every
// snapshot received, one snapshot kept per id, filtered by destination, account and instrument,
// with a totals row over the rows shown), "Históricas" (custody positions), "Saldo" (the balance
// view), "Simultaneas" (simultaneous operations) and "Préstamos" (stock loans). The destinations and accounts follow
// the user's record. UI thread only.
class PositionsController : public QWidget {
    Q_OBJECT
public:
    explicit PositionsController(QWidget* parent = nullptr);
    ~PositionsController() override;

    // Keeps the snapshot under its id (replacing the one kept there) and shows the rows of
    // every kept snapshot; snapshots arriving together are shown in one step.
    void addSnpashot(const messages::SnapshotPositions& snapshot);
    // Empties the table; the kept snapshots stay and show again with the next snapshot.
    void clear();
    const std::map<std::string, messages::SnapshotPositions>& snapshots() const { return snapshots_; }

    // The destinations of the user's roles, then ALL_SECURITY_EXCHANGE, the first one selected;
    // the user's accounts become the suggestions.
    void setUser(const messages::User& user);
    // The trading desktop's view: only ALL_SECURITY_EXCHANGE and XSGO, XSGO selected.
    void blockDestinos();
    void updateAllAccounts(const QStringList& accounts);
    void enableAccountFilter(bool enabled);

    QComboBox* getSecurityExchangeFilter() const;
    QLineEdit* accountFilter() const;
    QLineEdit* symbolFilter() const;
    QTableView* tablePositions() const;
    QTableView* tvTotals() const;
    QTabWidget* tabPane() const;
    AccountSuggestions* accountSuggestions() const { return suggestions_; }
    BalanceController* balanceViewController() const { return balanceViewController_; }
    // The tabs "Históricas", "Simultaneas" and "Préstamos"; null when one failed to load.
    PositionHistoricalController* positionHistoricalView() const { return positionHistoricalView_; }
    PositionSimultaneasController* simultaneasView() const { return simultaneasView_; }
    PrestamosController* prestamosView() const { return prestamosView_; }
    PositionsTableModel* positionsModel() const { return model_; }
    // The totals now shown (an empty cell for a sum that is not finite).
    const PositionRows::Totals& totals() const { return totals_; }

signals:
    // A row of "Históricas" was clicked: the holder fills its ticket with it.
    void custodyPicked(const messages::PositionHistory& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void alignTotals();
    void buildTable();
    void buildTotals();
    void buildAccountTabs();
    void wireFilters();
    void applySnapshots();
    void applyFilters();
    void scheduleTotals();
    void calculateTotal();
    void loadTotal(const PositionRows::Totals& totals);
    void onAccountEdited(const QString& text);

    std::unique_ptr<Ui::PositionsView> ui_;
    PositionsTableModel* model_ = nullptr;
    PositionsFilterProxy* proxy_ = nullptr;
    GroupedHeaderView* header_ = nullptr;
    QStandardItemModel* totalsModel_ = nullptr;
    AccountSuggestions* suggestions_ = nullptr;
    BalanceController* balanceViewController_ = nullptr;
    PositionHistoricalController* positionHistoricalView_ = nullptr;
    PositionSimultaneasController* simultaneasView_ = nullptr;
    PrestamosController* prestamosView_ = nullptr;
    std::map<std::string, messages::SnapshotPositions> snapshots_;
    PositionRows::Totals totals_{0.0, 0.0, 0.0};
    bool snapshotPending_ = false;
    bool totalsPending_ = false;
    bool nonFiniteLogged_ = false;
    bool labelled_ = false;  // the totals row reads "Totales" (the shown positions changed once)
};
