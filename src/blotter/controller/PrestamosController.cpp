/*
 * Fills the loans table with the rows that PrestamosRows returns for the account text in the
 * filter field. A change of that text and a new snapshot from AccountModel both lead to
 * refreshFromFilter, which rebuilds the rows from the loans that model keeps, so no second copy
 * has to be kept in step here. Account names from the user's record and from the snapshots feed a
 * suggestion pop-up.
 */
#include "blotter/controller/PrestamosController.h"

#include "blotter/controller/AccountSuggestions.h"
#include "blotter/controller/ColumnFit.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/PrestamosRows.h"
#include "blotter/model/PrestamosTableModel.h"
#include "blotter/model/RowFilterProxy.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_PrestamosView.h"

#include <QtWidgets/QHeaderView>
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
    auto* table = ui_->tableView;
    table->setModel(proxy_);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 asks Qt for the model's natural order instead of a sort by some column.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ColumnFit::install(table);

    suggestions_ = new AccountSuggestions(ui_->accountFilter);
    // textEdited fires for typing but not for setText, so picking a suggestion does not ask for
    // suggestions again.
    connect(ui_->accountFilter, &QLineEdit::textEdited, this,
            [this](const QString& t) { logAndContinue(log(), "accountFilter", [&] { onAccountEdited(t); }); });
    connect(suggestions_, &AccountSuggestions::picked, this, [this](const QString& account) {
        ui_->accountFilter->setText(account.toUpper());
        suggestions_->hide();
    });
    // textChanged also fires for setText, which is how a picked account reaches the table without
    // a call of its own.
    connect(ui_->accountFilter, &QLineEdit::textChanged, this, [this] { refreshFromFilter(); });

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
    // No signal has fired for the starting text, so the first fill is made by hand.
    refreshFromFilter();
}

PrestamosController::~PrestamosController() = default;

QLineEdit* PrestamosController::accountFilter() const { return ui_->accountFilter; }
QTableView* PrestamosController::tableView() const { return ui_->tableView; }

void PrestamosController::updateTableView(const messages::SnapshotPrestamos& snapshot) {
    suggestions_->addAccount(QString::fromStdString(snapshot.account()));
    refreshFromFilter();
    // Only while the user works in the field: a snapshot never opens the pop-up elsewhere.
    if (ui_->accountFilter->hasFocus() && !ui_->accountFilter->text().isEmpty())
        suggestions_->refresh(ui_->accountFilter->text());
}

// Takes the whole set again rather than the one snapshot that changed, so the table cannot drift
// from the model.
void PrestamosController::refreshFromFilter() {
    model_->setRows(
        PrestamosRows::rowsFor(AccountModel::instance().allPrestamos(), ui_->accountFilter->text().toStdString()));
}

void PrestamosController::onAccountEdited(const QString& typed) {
    const QString upper = typed.toUpper();
    // Rewrites the field only when upper-casing changed something: "ab1" becomes "AB1", while
    // "AB1" is left alone. The setText call raises textChanged, not textEdited, so this method is
    // not entered again.
    if (upper != typed) {
        ui_->accountFilter->setText(upper);
        ui_->accountFilter->setCursorPosition(static_cast<int>(upper.size()));
    }
    suggestions_->refresh(upper);
}
