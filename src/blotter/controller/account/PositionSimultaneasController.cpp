/*
 * Lists the operations of the snapshots kept in AccountModel, filtered by account. A new snapshot
 * rebuilds the whole row list from AccountModel and adds its account to the suggestions. The
 * constructor installs the filter and connects to AccountModel before it loads the first rows, so
 * the first load and later snapshots both end in setRows behind the same filter.
 */
#include "blotter/controller/account/PositionSimultaneasController.h"

#include "blotter/controller/widgets/AccountSuggestions.h"
#include "blotter/controller/account/AccountTab.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/RowFilterProxy.h"
#include "blotter/model/account/SimultaneasRows.h"
#include "blotter/model/account/SimultaneasTableModel.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_PositionSimultaneas.h"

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
    QList<int> hidden;
    for (int c = 0; c < SimultaneasTableModel::ColumnCount; ++c)
        if (SimultaneasTableModel::isHiddenColumn(c))
            hidden.append(c);
    AccountTab::setUpTable(ui_->tableView, proxy_, hidden);

    AccountTab::followLink(this, proxy_);
    suggestions_ = AccountTab::wireFilter(ui_->accountFilter, log(), AccountSuggestions::Caret::AtEnd);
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
    // The same rebuild that addSnapshot does, run once for the snapshots kept before this tab
    // existed.
    model_->setRows(SimultaneasRows::rowsOf(account.allSimultaneas()));
}

// Defined here because the header merely declares Ui::PositionSimultaneas, and unique_ptr needs
// the whole type to delete it.
PositionSimultaneasController::~PositionSimultaneasController() = default;

QLineEdit* PositionSimultaneasController::accountFilter() const { return ui_->accountFilter; }
QTableView* PositionSimultaneasController::tableView() const { return ui_->tableView; }

// The snapshot gives just its account name; the rows are read from AccountModel. That model must
// therefore hold the snapshot before this runs, or the new operations wait for the next call.
void PositionSimultaneasController::addSnapshot(const messages::SnapshotSimultaneas& snapshot) {
    suggestions_->addAccount(QString::fromStdString(snapshot.account()));
    model_->setRows(SimultaneasRows::rowsOf(AccountModel::instance().allSimultaneas()));
}

void PositionSimultaneasController::clear() { model_->setRows({}); }

void PositionSimultaneasController::applyFilter() {
    const std::string text = ui_->accountFilter->text().toStdString();
    // The row number is the model's own, before sorting and filtering, and the text is a copy from
    // the last change of the field; at() throws on a row past the end.
    proxy_->setPredicate([this, text](int row) {
        return SimultaneasRows::predicateByAccount(model_->rows().at(static_cast<std::size_t>(row)), text);
    });
}
