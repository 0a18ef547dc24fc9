#pragma once

#include "blotter.pb.h"

#include <QtWidgets/QWidget>

#include <memory>

class AccountSuggestions;
class QLineEdit;
class QTableView;
class RowFilterProxy;
class SimultaneasTableModel;
namespace Ui {
class PositionSimultaneas;
}

// The simultaneous operations tab "Simultaneas" (view "PositionSimultaneas"): the operations of
// the last snapshot of every account, read-only, filtered by account. The accounts offered
// start from the user's record and grow with the snapshots. UI thread only.
class PositionSimultaneasController : public QWidget {
    Q_OBJECT
public:
    explicit PositionSimultaneasController(QWidget* parent = nullptr);
    ~PositionSimultaneasController() override;

    // Shows the rows of every kept snapshot again; a new account joins the suggestions.
    void addSnapshot(const messages::SnapshotSimultaneas& snapshot);
    // Empties the table; the kept snapshots come back with the next one.
    void clear();

    QLineEdit* accountFilter() const;
    QTableView* tableView() const;
    SimultaneasTableModel* model() const { return model_; }
    AccountSuggestions* accountSuggestions() const { return suggestions_; }

private:
    void applyFilter();

    std::unique_ptr<Ui::PositionSimultaneas> ui_;
    SimultaneasTableModel* model_ = nullptr;
    RowFilterProxy* proxy_ = nullptr;
    AccountSuggestions* suggestions_ = nullptr;
};
