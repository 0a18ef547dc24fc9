#pragma once

#include "blotter.pb.h"
#include "blotter/desk/AccountDesk.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class AccountSuggestions;
class CustodyEditDelegate;
class CustodyTableModel;
class QLineEdit;
class QTableView;
class RowFilterProxy;
namespace Ui {
class PositionHistoricalView;
}

// The custody positions tab "Históricas" (view "PositionHistoricalView"): the custody positions
// of the user's accounts, each account's rows as its last snapshot lists them, filtered by
// account and instrument. An administrator corrects an instrument or a figure in place, typed in
// the table's own number convention and confirmed in a question that names the account, the
// instrument and the old and new values; the correction is kept only when it went out. A click on a row fills the main
// window's ticket. UI thread only.
class PositionHistoricalController : public QWidget {
    Q_OBJECT
public:
    explicit PositionHistoricalController(QWidget* parent = nullptr);
    ~PositionHistoricalController() override;

    // Merges the snapshot's records (one batch).
    void addPositions(const messages::SnapshotPositionHistory& snapshot);
    // No rows; the filters and the accounts stay. (A dropped link keeps the rows, marked as
    // the last known, until it is back.)
    void clear();
    // Editing follows the user's roles; the accounts become the suggestions.
    void setUser(const messages::User& user);

    QLineEdit* accountFilter() const;
    QLineEdit* symbolFilter() const;
    QTableView* tableView() const;
    CustodyTableModel* model() const { return model_; }
    AccountSuggestions* accountSuggestions() const { return suggestions_; }

signals:
    // A clicked row; the screen that holds this view gives it to its ticket.
    void custodyPicked(const messages::PositionHistory& position);

private:
    void applyFilters();
    void onCorrected(AccountDesk::CustodyCorrection form);
    void fillTicket(const QModelIndex& index);
    void showTotals();
    std::optional<messages::PositionHistory> rowAt(const QModelIndex& viewIndex) const;

    std::unique_ptr<Ui::PositionHistoricalView> ui_;
    CustodyTableModel* model_ = nullptr;
    RowFilterProxy* proxy_ = nullptr;
    CustodyEditDelegate* delegate_ = nullptr;
    AccountSuggestions* suggestions_ = nullptr;
};
