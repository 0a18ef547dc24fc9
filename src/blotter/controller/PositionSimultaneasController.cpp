/*
 * Shows the simultaneas held by the shared AccountModel in a table filtered by account. Each
 * snapshot signal adds its account to the suggestions and rebuilds the rows from the whole of
 * AccountModel. The filter field drives two separate paths: typing refreshes the suggestions,
 * while a text change from typing or from code installs a new row predicate on the proxy.
 */
#include "blotter/controller/PositionSimultaneasController.h"

#include "blotter/controller/AccountSuggestions.h"
#include "blotter/controller/ColumnFit.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/RowFilterProxy.h"
#include "blotter/model/SimultaneasRows.h"
#include "blotter/model/SimultaneasTableModel.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_PositionSimultaneas.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PositionSimultaneasController");
    return logger;
}

}  // namespace

PositionSimultaneasController::PositionSimultaneasController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PositionSimultaneas>()) {
    ui_->setupUi(this);
    model_ = new SimultaneasTableModel(this);
    proxy_ = new RowFilterProxy(SimultaneasTableModel::SortRole, this);
    proxy_->setSourceModel(model_);
    auto* table = ui_->tableView;
    table->setModel(proxy_);
    // Done after setModel, because the header has no sections to hide until the table has its
    // model.
    for (int c = 0; c < SimultaneasTableModel::ColumnCount; ++c)
        table->setColumnHidden(c, SimultaneasTableModel::isHiddenColumn(c));
    table->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 means no sort column, so the table starts unsorted although the indicator is
    // enabled.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ColumnFit::install(table);

    suggestions_ = new AccountSuggestions(ui_->accountFilter);
    // textEdited fires for user edits only, not for setText. Picking a suggestion or converting to
    // upper case therefore doesn't run this handler again, yet still filters through textChanged.
    connect(ui_->accountFilter, &QLineEdit::textEdited, this,
            [this](const QString& t) { logAndContinue(log(), "accountFilter", [&] { onAccountEdited(t); }); });
    connect(suggestions_, &AccountSuggestions::picked, this, [this](const QString& account) {
        ui_->accountFilter->setText(account.toUpper());
        suggestions_->hide();
    });
    connect(ui_->accountFilter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    applyFilter();

    // The user's accounts once; later accounts come with their snapshots.
    if (const auto record = UserModel::instance().user())
        for (const auto& a : record->account())
            suggestions_->addAccount(QString::fromStdString(a));
    auto& account = AccountModel::instance();
    connect(&account, &AccountModel::simultaneasChanged, this, [this](const messages::SnapshotSimultaneas& s) {
        logAndContinue(log(), "addSnapshot", [&] { addSnapshot(s); });
    });
    for (const auto& s : account.allSimultaneas())
        suggestions_->addAccount(QString::fromStdString(s.account()));
    model_->setRows(SimultaneasRows::rowsOf(account.allSimultaneas()));
}

PositionSimultaneasController::~PositionSimultaneasController() = default;

QLineEdit* PositionSimultaneasController::accountFilter() const { return ui_->accountFilter; }
QTableView* PositionSimultaneasController::tableView() const { return ui_->tableView; }

// The snapshot itself supplies only the account; the rows come from AccountModel, which must
// already hold it when this runs.
void PositionSimultaneasController::addSnapshot(const messages::SnapshotSimultaneas& snapshot) {
    suggestions_->addAccount(QString::fromStdString(snapshot.account()));
    model_->setRows(SimultaneasRows::rowsOf(AccountModel::instance().allSimultaneas()));
}

// Empties the table only: filter text and suggestions stay, and the next snapshot brings back
// everything AccountModel holds.
void PositionSimultaneasController::clear() { model_->setRows({}); }

void PositionSimultaneasController::applyFilter() {
    const std::string text = ui_->accountFilter->text().toStdString();
    // The text is captured by value, so each change needs a new predicate. The row number indexes
    // the source model's rows, not the sorted or filtered position, and at() throws if it is out
    // of range.
    proxy_->setPredicate([this, text](int row) {
        return SimultaneasRows::predicateByAccount(model_->rows().at(static_cast<std::size_t>(row)), text);
    });
}

void PositionSimultaneasController::onAccountEdited(const QString& typed) {
    // Typing "ab1" puts "AB1" in the field, which filters again through textChanged. Text already
    // in upper case is left alone, so the cursor isn't moved.
    const QString upper = typed.toUpper();
    if (upper != typed) {
        ui_->accountFilter->setText(upper);
        ui_->accountFilter->setCursorPosition(static_cast<int>(typed.size()));
    }
    suggestions_->refresh(upper);
}
