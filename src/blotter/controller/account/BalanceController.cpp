/*
 * Shows one account's balance fields and patrimony tree, both read from AccountModel. The text of
 * the account filter is itself the chosen account; no other member holds it. Typing, picking,
 * Enter and a currency change lead to actualizarPatrimonioTableView, which looks up both halves
 * afresh. Arriving data adds its account to the suggestions, then either fills an empty filter,
 * refreshes the matching account or changes nothing on screen.
 */
#include "blotter/controller/account/BalanceController.h"

#include "blotter/controller/widgets/AccountSuggestions.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/account/PositionRows.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "ui_Balance.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.BalanceController");
    return logger;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// Builds one row of description, percentage and amount. The items have no owner until the caller
// appends the row to a parent item or the model, so each result must be appended.
QList<QStandardItem*> treeRow(const messages::ValuesPatrimonio& v) {
    QList<QStandardItem*> row{new QStandardItem(text(v.description())),
                              new QStandardItem(text(PositionRows::formatPercentage(v.porcentage()))),
                              new QStandardItem(text(PositionRows::formatAmount(v.values())))};
    for (auto* item : row)
        item->setEditable(false);
    row[1]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row[2]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

}  // namespace

BalanceController::BalanceController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Balance>()) {
    ui_->setupUi(this);
    tree_ = new QStandardItemModel(0, 3, this);
    tree_->setHorizontalHeaderLabels(
        {QStringLiteral("Descripción"), QStringLiteral("Porcentaje"), QStringLiteral("Monto")});
    auto* view = ui_->patrimonioTreeTableView;
    view->setModel(tree_);
    view->setColumnWidth(0, 345);
    view->setColumnWidth(1, 100);
    view->setColumnWidth(2, 180);
    // A few rows at least; on a short screen the tree scrolls rather than push the window's footer off.
    view->setMinimumSize(420, 120);

    ui_->divisaComboBox->addItems({QStringLiteral("CLP"), QStringLiteral("USD"), QStringLiteral("EUR")});
    ui_->divisaComboBox->setCurrentIndex(0);
    // Connected after the currencies are filled in and CLP is selected, so that setup does not
    // trigger a refresh.
    connect(ui_->divisaComboBox, &QComboBox::currentIndexChanged, this,
            [this] { logAndContinue(log(), "divisa", [this] { actualizarPatrimonioTableView(); }); });

    suggestions_ = new AccountSuggestions(ui_->accountFilter);
    connect(suggestions_, &AccountSuggestions::picked, this, [this](const QString& account) {
        logAndContinue(log(), "applyAccountSuggestion", [&] { applyAccountSuggestion(account); });
    });
    connect(ui_->accountFilter, &QLineEdit::textEdited, this,
            [this](const QString& t) { logAndContinue(log(), "accountFilter", [&] { onAccountEdited(t); }); });
    connect(ui_->accountFilter, &QLineEdit::returnPressed, this,
            [this] { logAndContinue(log(), "accountFilter", [this] { onEnter(); }); });

    auto& account = AccountModel::instance();
    connect(&account, &AccountModel::balanceChanged, this,
            [this](const messages::Balance& b) { logAndContinue(log(), "updateBalance", [&] { updateBalance(b); }); });
    connect(&account, &AccountModel::patrimonioChanged, this, [this](const messages::Patrimonio& p) {
        logAndContinue(log(), "updateTreeTableView", [&] { updateTreeTableView(p); });
    });
    connect(&account, &AccountModel::accountDataCleared, this, [this] { removeData(); });
    auto& user = UserModel::instance();
    auto fromUser = [this](const messages::User& record) {
        QStringList accounts;
        for (const auto& a : PositionRows::accountsOf(record))
            accounts.append(text(a));
        // Goes last, so that actualizarCuentas, which takes the first entry when the filter is
        // empty, prefers one of the user's accounts.
        accounts.append(QStringLiteral("Todas"));
        actualizarCuentas(accounts);
    };
    connect(&user, &UserModel::userChanged, this, fromUser);

    // What arrived before the view existed.
    if (const auto record = user.user())
        fromUser(*record);
    // Replayed after the user record because setAccounts replaces the known accounts and would
    // drop those added here. It also lets the user's first account win the empty filter; without a
    // user record, the first kept balance chooses the account.
    for (const auto& b : account.allBalances())
        updateBalance(b);
    for (const auto& p : account.allPatrimonios())
        updateTreeTableView(p);
}

BalanceController::~BalanceController() = default;

QLineEdit* BalanceController::accountFilter() const { return ui_->accountFilter; }
QComboBox* BalanceController::divisaComboBox() const { return ui_->divisaComboBox; }
QTreeView* BalanceController::patrimonioTreeTableView() const { return ui_->patrimonioTreeTableView; }

// The order is a contract with showBalance: index 0 is the account and indexes 1 to 16 line up
// with its amounts array. A field added or moved here needs the same change there.
QList<QLineEdit*> BalanceController::balanceFields() const {
    return {ui_->cuentaField,
            ui_->carteraField,
            ui_->cupoField,
            ui_->saldoDisponibleField,
            ui_->garantiasConstituidasField,
            ui_->garantiasExigidasField,
            ui_->garantiasReservadasField,
            ui_->limiteFinancieroField,
            ui_->garantiasDisponibleField,
            ui_->ordenesActivasComprasField,
            ui_->ordenesActivasVentasField,
            ui_->ordenesCalzadasComprasField,
            ui_->ordenesCalzadasVentasField,
            ui_->ordenesCestaComprasField,
            ui_->ordenesCestaVentasField,
            ui_->rendimientoField,
            ui_->totalField};
}

void BalanceController::updateBalance(const messages::Balance& balance) {
    const QString cuenta = text(balance.cuenta());
    suggestions_->addAccount(cuenta);
    // An empty filter adopts this account and reads the figures back from AccountModel, which must
    // therefore hold the balance already. A matching filter shows the argument directly. The match
    // is exact, including case; a balance for another account just adds a suggestion.
    if (ui_->accountFilter->text().isEmpty())
        applyAccountSuggestion(cuenta);
    else if (ui_->accountFilter->text() == cuenta)
        showBalance(balance);
}

// The argument supplies just the account; the tree is looked up again by account and currency. If
// the USD patrimony arrives while CLP is selected, the CLP tree is rebuilt, so figures in the
// wrong currency do not appear.
void BalanceController::updateTreeTableView(const messages::Patrimonio& patrimonio) {
    const QString cuenta = text(patrimonio.cuenta());
    suggestions_->addAccount(cuenta);
    if (ui_->accountFilter->text().isEmpty())
        applyAccountSuggestion(cuenta);
    else if (ui_->accountFilter->text() == cuenta)
        actualizarPatrimonioTableView();
}

void BalanceController::actualizarCuentas(const QStringList& accounts) {
    suggestions_->setAccounts(accounts);
    // A filter that already has text is kept even if the new list lacks that account.
    if (ui_->accountFilter->text().isEmpty() && !accounts.isEmpty())
        applyAccountSuggestion(accounts.first());
}

void BalanceController::applyAccountSuggestion(const QString& account) {
    // Written as listed: a program write is not upper-cased.
    ui_->accountFilter->setText(account);
    // setText does not emit textEdited, so onAccountEdited stays out of this path and the refresh
    // below has to be called explicitly.
    ui_->accountFilter->setCursorPosition(static_cast<int>(account.size()));
    suggestions_->hide();
    actualizarPatrimonioTableView();
}

// followTyped runs first because it may rewrite the field, for example to upper case, and the
// refresh reads the field rather than the typed argument. A partly typed account matches nothing
// kept, so the view empties until the text is a full account.
void BalanceController::onAccountEdited(const QString& typed) {
    suggestions_->followTyped(typed, AccountSuggestions::Caret::AtEnd);
    actualizarPatrimonioTableView();
}

// An exact known account wins over the suggestions, so typing "12" and Enter chooses "12" even if
// "123" is listed first. Otherwise the first suggestion is taken, and with none Enter changes
// nothing.
void BalanceController::onEnter() {
    const QString typed = ui_->accountFilter->text();
    if (!typed.isEmpty() && suggestions_->accounts().contains(typed))
        applyAccountSuggestion(typed);
    else if (const auto shown = suggestions_->suggestions(); !shown.isEmpty())
        applyAccountSuggestion(shown.first());
}

// The chosen account's patrimony in the chosen currency and its balance; what is not known
// shows empty, never another account's figures.
void BalanceController::actualizarPatrimonioTableView() {
    const std::string account = ui_->accountFilter->text().toStdString();
    const QString currencyText = ui_->divisaComboBox->currentText();
    if (account.empty() || currencyText.isEmpty()) {
        removeData();
        return;
    }
    messages::Currency currency{};
    // The combo box texts must equal the names of the Currency enum values, since the parse
    // matches names exactly.
    if (!messages::Currency_Parse(currencyText.toStdString(), &currency)) {
        BLOG_ERROR(log(), "Divisa inválida seleccionada: {}", LogText::escaped(currencyText.toStdString()));
        removeData();
        return;
    }
    auto& model = AccountModel::instance();
    // The two lookups are independent: an account with a balance but no patrimony in this currency
    // shows its fields beside an empty tree.
    if (const auto patrimonio = model.patrimonio(account, currency))
        rebuildTree(*patrimonio);
    else
        tree_->removeRows(0, tree_->rowCount());
    if (const auto balance = model.balance(account))
        showBalance(*balance);
    else
        clearFields();
}

void BalanceController::showBalance(const messages::Balance& b) {
    const double amounts[] = {b.cartera(),
                              b.cupo(),
                              b.saldodisponible(),
                              b.garantiasconstituidas(),
                              b.garantiasexigidas(),
                              b.garantiasreservadas(),
                              b.limitefinanciero(),
                              b.garantiasdisponible(),
                              b.ordenesactivascompras(),
                              b.ordenesactivasventas(),
                              b.ordenescalzadascompras(),
                              b.ordenescalzadasventas(),
                              b.ordenescestacompras(),
                              b.ordenescestaventas(),
                              b.rendimiento(),
                              b.total()};
    const auto fields = balanceFields();
    fields[0]->setText(text(b.cuenta()));
    // Shifted by one because field 0 holds the account: amounts[4], garantiasexigidas, goes to
    // fields[5], garantiasExigidasField.
    for (int i = 0; i < 16; ++i)
        fields[i + 1]->setText(text(PositionRows::formatAmount(amounts[i])));
}

void BalanceController::clearFields() {
    for (auto* field : balanceFields())
        field->clear();
}

// Leaves the filter text and AccountModel untouched, so the next arrival for the same account
// still matches and fills the view again.
void BalanceController::removeData() {
    tree_->removeRows(0, tree_->rowCount());
    clearFields();
}

// Replaces the whole tree: activos at the root, with liquidez, renta fija, renta variable and
// derivados below it. Removing rows instead of clearing the model keeps the column headers.
void BalanceController::rebuildTree(const messages::Patrimonio& p) {
    tree_->removeRows(0, tree_->rowCount());
    auto root = treeRow(p.activos());
    auto liquidez = treeRow(p.liquidez());
    // Children hang from the item in column 0, where a tree view looks for them.
    for (const auto* v : {&p.caja(), &p.cuenta_transitorias_por_cobrar_pagar(), &p.garantia_efectivo()})
        liquidez[0]->appendRow(treeRow(*v));
    root[0]->appendRow(liquidez);
    root[0]->appendRow(treeRow(p.renta_fija()));
    auto variable = treeRow(p.renta_variable());
    for (const auto* v : {&p.acciones_nacionales(), &p.simultaneas(), &p.prestamos(), &p.accionesextranjeras(),
                          &p.fondos_mutos(), &p.fondo_inversion_renta_variable(), &p.activos_inmobiliarios(),
                          &p.efts_renta_variable(), &p.inversiones_alternativas()})
        variable[0]->appendRow(treeRow(*v));
    root[0]->appendRow(variable);
    root[0]->appendRow(treeRow(p.derivados()));
    // The finished tree joins the model in one step, so the view sees a single inserted row rather
    // than each child. Nodes the user had expanded close again on each rebuild.
    tree_->appendRow(root);
    ui_->patrimonioTreeTableView->collapseAll();
}
