/*
 * Shows custody rows, sums them and passes corrections to the account desk. Snapshots come from
 * AccountModel and are merged into model_; proxy_ filters and sorts what the table shows, so a
 * view index must go through rowAt before it names a row of the model. An edit travels from
 * delegate_ to onCorrected and on to the desk, and reaches model_ once the desk reports it sent.
 * The constructor connects to the shared models first, then loads what they already hold.
 */
#include "blotter/controller/account/PositionHistoricalController.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/AccountSuggestions.h"
#include "blotter/controller/account/AccountTab.h"
#include "blotter/controller/account/CustodyEditDelegate.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/account/CustodyTableModel.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/model/account/PositionRows.h"
#include "blotter/model/RowFilterProxy.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_PositionHistoricalView.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PositionHistoricalController");
    return logger;
}

using Col = CustodyTableModel::Column;

QString text(const std::string& s) { return QString::fromStdString(s); }

// The header of the column that shows a field.
QString labelOf(const CustodyTableModel& model, CustodyRows::Field field) {
    // The columns are tried in order and the first match gives the name, so the question uses the
    // same words as the table. A field without a column gives an empty label.
    for (int column = 0; column < CustodyTableModel::ColumnCount; ++column)
        if (CustodyTableModel::fieldOf(column) == field)
            return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return {};
}

// What the administrator is asked before a correction goes out: whose holding and what changes.
Dialogs::Message confirmation(const CustodyTableModel& model, const AccountDesk::CustodyCorrection& form,
                              const messages::PositionHistory& now) {
    QString change;
    // The correction must name a field by the time this runs. An instrument is text and is shown
    // as it stands; the other fields go through numberOf and editText, so the old and new figures
    // are written alike.
    if (*form.field == CustodyRows::Field::Instrument) {
        change = QStringLiteral("Instrumento: %1 → %2").arg(text(form.row.instrument()), text(now.instrument()));
    } else {
        // One arg call with all four values fills the places in a single pass, so a percent sign
        // and digit inside an instrument or label are not taken for another place.
        change = QStringLiteral("Instrumento: %1\n%2: %3 → %4")
                     .arg(text(form.row.instrument()), labelOf(model, *form.field),
                          text(CustodyRows::editText(CustodyRows::numberOf(form.row, *form.field))),
                          text(CustodyRows::editText(CustodyRows::numberOf(now, *form.field))));
    }
    Dialogs::Message m;
    m.icon = QMessageBox::Question;
    m.title = QStringLiteral("Posiciones de custodia");
    m.header = QStringLiteral("¿Enviar la corrección?");
    m.text = QStringLiteral("Cuenta: %1\n%2").arg(text(form.row.account()), change);
    return m;
}

}  // namespace

PositionHistoricalController::PositionHistoricalController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PositionHistoricalView>()) {
    ui_->setupUi(this);
    model_ = new CustodyTableModel(this);
    proxy_ = new RowFilterProxy(CustodyTableModel::SortRole, this);
    proxy_->setSourceModel(model_);
    auto* table = ui_->tableView;
    AccountTab::setUpTable(
        table, proxy_,
        {Col::Ph, Col::Pm, Col::AveragePurchasePrice, Col::PurchaseAmount, Col::MarketValue, Col::PriceVariation});
    // The delegate works with view indexes, so it is lent rowAt to reach the row behind the filter
    // and the sort.
    delegate_ = new CustodyEditDelegate([this](const QModelIndex& index) { return rowAt(index); }, this);
    table->setItemDelegate(delegate_);
    connect(delegate_, &CustodyEditDelegate::corrected, this, [this](const AccountDesk::CustodyCorrection& form) {
        logAndContinue(log(), "corrección de custodia", [&] { onCorrected(form); });
    });
    connect(table, &QTableView::clicked, this,
            [this](const QModelIndex& index) { logAndContinue(log(), "fillTicket", [&] { fillTicket(index); }); });

    suggestions_ = AccountTab::wireFilter(ui_->accountFilter, log(), AccountSuggestions::Caret::Kept);
    connect(ui_->accountFilter, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    connect(ui_->symbolFilter, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    connect(model_, &CustodyTableModel::totalsChanged, this, [this] { showTotals(); });
    applyFilters();
    showTotals();

    auto& account = AccountModel::instance();
    connect(&account, &AccountModel::custodyChanged, this, [this](const messages::SnapshotPositionHistory& s) {
        logAndContinue(log(), "addPositions", [&] { addPositions(s); });
    });
    // A dropped link leaves the rows as the last known; once it is back, what the server sent
    // since takes their place.
    AccountTab::followLink(this, proxy_, [this] {
        logAndContinue(log(), "custody after reconnection", [this] {
            // Emptied first, so an account that allCustody no longer lists does not leave its old
            // rows behind.
            model_->clear();
            for (const auto& snapshot : AccountModel::instance().allCustody())
                addPositions(snapshot);
        });
    });
    auto& user = UserModel::instance();
    connect(&user, &UserModel::userChanged, this,
            [this](const messages::User& u) { logAndContinue(log(), "setUser", [&] { setUser(u); }); });
    // What arrived before the tab existed.
    if (const auto record = user.user())
        setUser(*record);
    for (const auto& snapshot : account.allCustody())
        addPositions(snapshot);
}

// Defined here, where Ui::PositionHistoricalView is complete: unique_ptr cannot delete a type that
// the header merely declares.
PositionHistoricalController::~PositionHistoricalController() = default;

QLineEdit* PositionHistoricalController::accountFilter() const { return ui_->accountFilter; }
QLineEdit* PositionHistoricalController::symbolFilter() const { return ui_->symbolFilter; }
QTableView* PositionHistoricalController::tableView() const { return ui_->tableView; }

void PositionHistoricalController::addPositions(const messages::SnapshotPositionHistory& snapshot) {
    model_->merge(snapshot);
}

void PositionHistoricalController::clear() { model_->clear(); }

void PositionHistoricalController::setUser(const messages::User& user) {
    const bool admin = CustodyRows::hasAdminAccess(user);
    // An edit open when the right goes is closed with nothing committed.
    if (!admin)
        if (auto* editor = ui_->tableView->indexWidget(ui_->tableView->currentIndex()))
            emit delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    // This flag is what onCorrected copies into the form, so a correction is judged by the right
    // held when it is sent. The edit triggers below just decide how the view opens an editor.
    model_->setEditable(admin);
    ui_->tableView->setEditTriggers(admin ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
    QStringList accounts;
    for (const auto& a : PositionRows::accountsOf(user))
        accounts.append(text(a));
    suggestions_->setAccounts(accounts);
}

void PositionHistoricalController::applyFilters() {
    // The texts are copied into the predicate, which stays in the proxy after this call ends. It
    // gets a row of the source model, not of the view, and at() throws if that row is past the
    // end.
    const std::string account = ui_->accountFilter->text().toStdString();
    const std::string symbol = ui_->symbolFilter->text().toStdString();
    proxy_->setPredicate([this, account, symbol](int row) {
        const auto& p = model_->rows().at(static_cast<std::size_t>(row));
        const bool byAccount = CustodyRows::findByFilterAccount(p, account);
        const bool bySymbol = CustodyRows::findByFilterSymbol(p, symbol);
        return byAccount && bySymbol;
    });
}

// An index outside the table gives nothing, and so does a row past the end: with three rows, 2
// passes and 3 does not. The result is a copy, so later changes of the model do not touch it.
std::optional<messages::PositionHistory> PositionHistoricalController::rowAt(const QModelIndex& viewIndex) const {
    const auto source = proxy_->mapToSource(viewIndex);
    if (!source.isValid() || source.row() >= static_cast<int>(model_->rows().size()))
        return std::nullopt;
    return model_->rows()[static_cast<std::size_t>(source.row())];
}

void PositionHistoricalController::onCorrected(AccountDesk::CustodyCorrection form) {
    // The desk decides; the table shows the corrected row once it went out.
    form.editable = model_->editable();
    // A pointer to the model's live rows, not a copy: what the desk reads through it is what the
    // table holds at that moment, even after a merge.
    form.shown = &model_->rows();
    for (const auto& symbol : MarketModel::instance().getAllSymbols())
        form.instruments.push_back(symbol.toStdString());
    // The lambda refers to this function's own form and is stored inside it, so it is good just
    // for the duration of the correctCustody call and must not be kept for later.
    form.confirm = [this, &form](const messages::PositionHistory& now) {
        return Dialogs::confirm(this, confirmation(*model_, form, now));
    };
    const auto result = Repository::accountDesk().correctCustody(form);
    if (result.reply.sent()) {
        // The row as it was before the edit tells the model which one to replace; no view index is
        // kept for this, as sorting or filtering could have moved it.
        model_->replace(form.row, result.corrected);
        return;
    }
    // Nothing to say: the user said no, or the correction was never allowed.
    if (result.reply.text.isEmpty())
        return;
    // A refusal: the row changed under the edit; not sent: the link is down.
    const auto icon = result.reply.status == DeskReply::Status::Refused ? QMessageBox::Warning : QMessageBox::Critical;
    Dialogs::alert(this, {icon, result.reply.title, result.reply.header, result.reply.text});
}

// A click that maps to no row emits nothing.
void PositionHistoricalController::fillTicket(const QModelIndex& index) {
    if (const auto row = rowAt(index))
        emit custodyPicked(*row);
}

void PositionHistoricalController::showTotals() {
    // These sums come from the model, not from the proxy, so typing in a filter leaves them as
    // they are.
    const auto& t = model_->totals();
    auto put = [](QLineEdit* field, double v) { field->setText(text(CustodyRows::custodyNumber(v))); };
    put(ui_->totalAvailableField, t.available);
    put(ui_->totalPhField, t.ph);
    put(ui_->totalPmField, t.pm);
    put(ui_->totalOperationsField, t.operations);
    put(ui_->totalSimultaneousField, t.simultaneous);
    put(ui_->totalGuaranteesField, t.guarantees);
}
