#pragma once

#include "blotter.pb.h"

#include <QtWidgets/QWidget>

#include <memory>

class AccountSuggestions;
class PrestamosTableModel;
class QLineEdit;
class QTableView;
class RowFilterProxy;
namespace Ui {
class PrestamosView;
}

// The stock loans tab "Préstamos" (view "PrestamosView"): the latest loans of every account,
// narrowed to the accounts whose code contains the filter text. Loans that arrived before the
// tab existed show when it opens. UI thread only.
class PrestamosController : public QWidget {
    Q_OBJECT
public:
    explicit PrestamosController(QWidget* parent = nullptr);
    ~PrestamosController() override;

    // The account's loans replace the ones it had; a new account joins the suggestions.
    void updateTableView(const messages::SnapshotPrestamos& snapshot);

    QLineEdit* accountFilter() const;
    QTableView* tableView() const;
    PrestamosTableModel* model() const { return model_; }
    AccountSuggestions* accountSuggestions() const { return suggestions_; }

private:
    void refreshFromFilter();

    std::unique_ptr<Ui::PrestamosView> ui_;
    PrestamosTableModel* model_ = nullptr;
    RowFilterProxy* proxy_ = nullptr;
    AccountSuggestions* suggestions_ = nullptr;
};
