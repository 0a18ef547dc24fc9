/*
 * Rebuilds the loans table from what AccountModel keeps, whichever way a refresh starts:
 * construction, typing in the filter and an arriving snapshot all end in refreshFromFilter. The
 * snapshot a signal carries supplies the account for the suggestions, while the rows are read
 * again from AccountModel. The rows shown thus depend on the kept loans and the filter text alone.
 */
#include "blotter/controller/account/PrestamosController.h"

#include "blotter/controller/widgets/AccountSuggestions.h"
#include "blotter/controller/account/AccountTab.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/account/PrestamosRows.h"
#include "blotter/model/account/PrestamosTableModel.h"
#include "blotter/model/RowFilterProxy.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_PrestamosView.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PrestamosController");
    return logger;
}

}  // namespace

PrestamosController::PrestamosController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PrestamosView>()) {
    ui_->setupUi(this);
    model_ = new PrestamosTableModel(this);
    proxy_ = new RowFilterProxy(PrestamosTableModel::SortRole, this);
    proxy_->setSourceModel(model_);
    AccountTab::setUpTable(ui_->tableView, proxy_);

    AccountTab::followLink(this, proxy_);
    suggestions_ = AccountTab::wireFilter(ui_->accountFilter, log(), AccountSuggestions::Caret::AtEnd);
    connect(ui_->accountFilter, &QLineEdit::textChanged, this, [this] { refreshFromFilter(); });

    // Without a user record the suggestions start from the kept loans alone.
    if (const auto record = UserModel::instance().user())
        for (const auto& a : record->account())
            suggestions_->addAccount(QString::fromStdString(a));
    auto& account = AccountModel::instance();
    connect(&account, &AccountModel::prestamosChanged, this, [this](const messages::SnapshotPrestamos& s) {
        logAndContinue(log(), "updateTableView", [&] { updateTableView(s); });
    });
    // Loans kept before the tab existed.
    for (const auto& s : account.allPrestamos())
        suggestions_->addAccount(QString::fromStdString(s.account()));
    refreshFromFilter();
}

// Defined here because unique_ptr needs the complete Ui::PrestamosView to delete it, and the
// header only declares that type.
PrestamosController::~PrestamosController() = default;

QLineEdit* PrestamosController::accountFilter() const { return ui_->accountFilter; }
QTableView* PrestamosController::tableView() const { return ui_->tableView; }

// The rows are not taken from the argument: AccountModel must already hold the snapshot, or the
// call adds the account to the suggestions without showing its new loans.
void PrestamosController::updateTableView(const messages::SnapshotPrestamos& snapshot) {
    suggestions_->addAccount(QString::fromStdString(snapshot.account()));
    refreshFromFilter();
    // Only while the user works in the field: a snapshot never opens the pop-up elsewhere.
    if (ui_->accountFilter->hasFocus() && !ui_->accountFilter->text().isEmpty())
        suggestions_->refresh(ui_->accountFilter->text());
}

void PrestamosController::refreshFromFilter() {
    // Replaces the whole row set, so loans that stop matching the filter drop out.
    model_->setRows(
        PrestamosRows::rowsFor(AccountModel::instance().allPrestamos(), ui_->accountFilter->text().toStdString()));
}
