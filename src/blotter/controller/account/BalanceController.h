#pragma once

#include "blotter.pb.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>

class AccountSuggestions;
class QComboBox;
class QLineEdit;
class QStandardItemModel;
class QTreeView;
namespace Ui {
class Balance;
}

// The balance view (view "Balance", tab "Saldo"): "Saldo de cartera", the seventeen fields of
// the latest balance of the chosen account, and "Patrimonio", the tree of the latest patrimony
// of that account in the chosen currency ("CLP", "USD", "EUR"). The account is typed (with
// suggestions) or comes with the first balance, patrimony or account list that arrives while
// none is chosen. The link dropping empties the fields and the tree; what was kept stays.
// UI thread only.
class BalanceController : public QWidget {
    Q_OBJECT
public:
    explicit BalanceController(QWidget* parent = nullptr);
    ~BalanceController() override;

    // The arrivals (kept by the account model already).
    void updateBalance(const messages::Balance& balance);
    void updateTreeTableView(const messages::Patrimonio& patrimonio);
    // Empties the fields and the tree.
    void removeData();
    // The user's accounts: they replace the known ones; the first is chosen when none is.
    void actualizarCuentas(const QStringList& accounts);
    // Chooses the account: its patrimony in the selected currency and its balance show.
    void applyAccountSuggestion(const QString& account);

    QLineEdit* accountFilter() const;
    QComboBox* divisaComboBox() const;
    QTreeView* patrimonioTreeTableView() const;
    AccountSuggestions* accountSuggestions() const { return suggestions_; }
    // The seventeen fields, in their order on the screen.
    QList<QLineEdit*> balanceFields() const;

private:
    void actualizarPatrimonioTableView();
    void showBalance(const messages::Balance& balance);
    void clearFields();
    void rebuildTree(const messages::Patrimonio& patrimonio);
    void onAccountEdited(const QString& text);
    void onEnter();

    std::unique_ptr<Ui::Balance> ui_;
    QStandardItemModel* tree_ = nullptr;
    AccountSuggestions* suggestions_ = nullptr;
};
