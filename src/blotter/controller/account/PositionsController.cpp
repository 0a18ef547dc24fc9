/*
 * Shows the positions of the kept snapshots, filtered by destination, account and symbol, with a
 * totals row lined up under them, and hosts the other account views in tabs. Snapshots collect in
 * snapshots_ and go to model_ in one posted step; changes in the proxy then schedule one posted
 * sum over the model's rows that meet the proxy's criteria. The totals row copies its widths and
 * scroll position from the positions table.
 */
#include "blotter/controller/account/PositionsController.h"

#include "blotter/controller/widgets/AccountSuggestions.h"
#include "blotter/controller/account/BalanceController.h"
#include "blotter/controller/widgets/GroupedHeaderView.h"
#include "blotter/controller/widgets/RowHold.h"
#include "blotter/controller/account/PositionHistoricalController.h"
#include "blotter/controller/account/PositionSimultaneasController.h"
#include "blotter/model/account/PositionsFilterProxy.h"
#include "blotter/controller/account/PrestamosController.h"
#include "blotter/model/account/PositionsTableModel.h"
#include "blotter/model/Theme.h"
#include "blotter/base/UiThread.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_PositionsView.h"

#include <QtCore/QEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PositionsController");
    return logger;
}

using Col = PositionsTableModel::Column;

// Starting shares of the table's width; the visible columns always fill it exactly.
const double kPositionWidths[PositionsTableModel::ColumnCount] = {
    65, 65, 65, 120.6, 120.6, 120.6, 120.6, 120.6, 120.6, 120.6, 120.6, 120.6, 120.6, 180, 190.1, 135.1};

// Divides the viewport's width among the visible columns by share, gives each at least its title's
// width, then settles the difference on one column. With 1000 pixels and three equal shares each
// gets 333, 999 are used and the last becomes 334. With 300 pixels and shares 1 and 2, a first
// title that needs 150 makes 150 and 200, so the wider one drops to 150.
void shareWidths(QTableView* table, const double* shares, int count) {
    double sum = 0;
    for (int c = 0; c < count; ++c)
        if (!table->isColumnHidden(c))
            sum += shares[c];
    const int total = table->viewport()->width();
    if (sum <= 0 || total <= 0)
        return;
    int used = 0;
    int last = -1;
    const auto* header = table->horizontalHeader();
    for (int c = 0; c < count; ++c) {
        if (table->isColumnHidden(c))
            continue;
        // Never narrower than the column's own title (with room for the sort mark), in the
        // style's font and padding for sections.
        const QString title = table->model() ? table->model()->headerData(c, Qt::Horizontal).toString() : QString();
        const int least = std::max(header->fontMetrics().horizontalAdvance(title) + 24, header->sectionSizeHint(c));
        const int w = std::max(least, static_cast<int>(total * shares[c] / sum));
        table->setColumnWidth(c, w);
        used += w;
        last = c;
    }
    if (last < 0)
        return;
    // The cast to int drops fractions, so a few pixels can be left over; the last visible column
    // takes them.
    if (used < total) {
        table->setColumnWidth(last, table->columnWidth(last) + total - used);
        return;
    }
    // The titles took more than their share: the widest column gives the room back.
    int widest = last;
    for (int c = 0; c < count; ++c)
        if (!table->isColumnHidden(c) && table->columnWidth(c) > table->columnWidth(widest))
            widest = c;
    // The floor is one pixel; when it applies, the columns together stay wider than the viewport.
    table->setColumnWidth(widest, std::max(1, table->columnWidth(widest) - (used - total)));
}

// The item has no owner until setItem hands it to a model, so the caller must place it. An invalid
// colour leaves the text to the style.
QStandardItem* totalsItem(const QString& text, const QColor& colour = {}) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setSelectable(false);
    if (colour.isValid())
        item->setForeground(colour);
    return item;
}

}  // namespace

PositionsController::PositionsController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PositionsView>()) {
    ui_->setupUi(this);
    // The order matters: buildTable replaces the table's header and makes proxy_, which
    // buildTotals and wireFilters connect to, and setUser further down needs the suggestions that
    // wireFilters makes.
    buildTable();
    buildTotals();
    balanceViewController_ = new BalanceController(ui_->tabSaldo);
    balanceViewController_->setObjectName(QStringLiteral("balanceView"));
    ui_->saldoLayout->addWidget(balanceViewController_);
    buildAccountTabs();
    wireFilters();

    auto& user = UserModel::instance();
    connect(&user, &UserModel::userChanged, this,
            [this](const messages::User& record) { logAndContinue(log(), "setUser", [&] { setUser(record); }); });
    connect(&user, &UserModel::dayModeChanged, this, [this](bool day) {
        // The totals' colours are set on the items, so a change of mode needs the row rebuilt; the
        // last sums are shown again without a new calculation.
        model_->setDayMode(day);
        loadTotal(totals_);
    });
    model_->setDayMode(user.dayMode());
    if (const auto record = user.user())
        setUser(*record);
}

// QWidget's destructor hides the tables after this object's own part is gone: their resizes,
// scrolls and events must no longer reach it.
PositionsController::~PositionsController() {
    auto* table = ui_->tablePositions;
    table->horizontalHeader()->disconnect(this);
    table->horizontalScrollBar()->disconnect(this);
    table->viewport()->removeEventFilter(this);
    table->horizontalHeader()->removeEventFilter(this);
    ui_->accountFilter->removeEventFilter(this);
}

QComboBox* PositionsController::getSecurityExchangeFilter() const { return ui_->securityExchangeFilter; }
QLineEdit* PositionsController::accountFilter() const { return ui_->accountFilter; }
QLineEdit* PositionsController::symbolFilter() const { return ui_->symbolFilter; }
QTableView* PositionsController::tablePositions() const { return ui_->tablePositions; }
QTableView* PositionsController::tvTotals() const { return ui_->tvTotals; }
QTabWidget* PositionsController::tabPane() const { return ui_->tabPane; }

void PositionsController::buildTable() {
    model_ = new PositionsTableModel(this);
    proxy_ = new PositionsFilterProxy(this);
    proxy_->setSourceModel(model_);
    auto* table = ui_->tablePositions;
    header_ = new GroupedHeaderView(table);
    header_->setObjectName(QStringLiteral("positionsHeader"));
    // Replaces the header the table came with, so it must happen before anything connects to
    // horizontalHeader(), as buildTotals does.
    table->setHorizontalHeader(header_);
    // The rows hold still while the trader's pointer rests on them.
    RowHold::install(table, proxy_,
                     [](const QModelIndex& row) {
                         // The key that tells rows apart. A hidden column still answers through
                         // its index, so one symbol in two accounts gives two keys, such as "A1|X"
                         // and "A2|X".
                         return row.siblingAtColumn(Col::Account).data().toString() + QLatin1Char('|') +
                                row.siblingAtColumn(Col::Symbol).data().toString();
                     },
                     {QString::fromUtf8("posición nueva"), QStringLiteral("posiciones nuevas")});
    // Each group runs from its first to its last column; alignTotals measures its spans by the
    // same columns, so the two must change together.
    header_->setGroups({{Col::BuySent, Col::BuyCashBought, QStringLiteral("Compra")},
                        {Col::SellSent, Col::SellCash, QStringLiteral("Venta")},
                        {Col::NetQty, Col::NetAmount, QStringLiteral("NETO")}});
    for (int c : {Col::Account, Col::BuySent, Col::BuyWorking, Col::SellSent, Col::SellWorking})
        table->setColumnHidden(c, true);
    // Fixed sections and no stretch leave the widths to shareWidths; a section dragged by the user
    // would break the exact fill.
    header_->setSectionResizeMode(QHeaderView::Fixed);
    header_->setStretchLastSection(false);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSortingEnabled(true);
    table->sortByColumn(Col::Symbol, Qt::AscendingOrder);
    table->viewport()->installEventFilter(this);
    header_->installEventFilter(this);
}

void PositionsController::buildAccountTabs() {
    // A tab that fails to load stays empty; the others and the window go on.
    logAndContinue(log(), "positionHistoricalView", [this] {
        auto* view = new PositionHistoricalController(ui_->tabHistoricas);
        view->setObjectName(QStringLiteral("positionHistoricalView"));
        ui_->tabHistoricasLayout->addWidget(view);
        connect(view, &PositionHistoricalController::custodyPicked, this, &PositionsController::custodyPicked);
        // Set last, so a constructor that throws leaves the member as it was. The tab is the
        // view's parent and owns it.
        positionHistoricalView_ = view;
    });
    logAndContinue(log(), "simultaneasView", [this] {
        auto* view = new PositionSimultaneasController(ui_->tabSimultaneas);
        view->setObjectName(QStringLiteral("simultaneasView"));
        ui_->tabSimultaneasLayout->addWidget(view);
        simultaneasView_ = view;
    });
    logAndContinue(log(), "prestamosView", [this] {
        auto* view = new PrestamosController(ui_->tabPrestamos);
        view->setObjectName(QStringLiteral("prestamosView"));
        ui_->tabPrestamosLayout->addWidget(view);
        prestamosView_ = view;
    });
}

void PositionsController::buildTotals() {
    // Columns go by their logical numbers here, in loadTotal and in alignTotals. The move of
    // section 2 to place 1 further down changes just the order on screen, to 0, 2, 1, 3, 4, so
    // "Total Buy" stays column 2.
    totalsModel_ = new QStandardItemModel(1, 5, this);
    totalsModel_->setHorizontalHeaderLabels(
        {QString(), QString(), QStringLiteral("Total Buy"), QStringLiteral("Total Sell"), QStringLiteral("Total Net")});
    auto* totals = ui_->tvTotals;
    totals->setModel(totalsModel_);
    totals->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    totals->horizontalHeader()->setSectionsClickable(false);
    totals->verticalHeader()->setDefaultSectionSize(22);
    // The bar is hidden, yet its value still scrolls the row: alignTotals sets it from the
    // positions table.
    totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each total under the column it sums: the label over the columns before "Compra"'s amount,
    // the buy total under that amount, the spare column over "Venta"'s first columns, the sell
    // total under its amount, and the net total across "NETO", its figure at the amount's edge.
    totals->horizontalHeader()->moveSection(2, 1);
    auto* positions = ui_->tablePositions;
    connect(positions->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { alignTotals(); });
    connect(positions->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { alignTotals(); });
    connect(positions->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { alignTotals(); });
    // The first row: no label and zeros, until the first rows arrive.
    loadTotal({0.0, 0.0, 0.0});
}

void PositionsController::wireFilters() {
    suggestions_ = new AccountSuggestions(ui_->accountFilter);
    // textEdited comes from typing alone, textChanged from setText too. Picking an account
    // therefore filters the rows without the text being treated as typed.
    connect(ui_->accountFilter, &QLineEdit::textEdited, this,
            [this](const QString& text) { logAndContinue(log(), "accountFilter", [&] { onAccountEdited(text); }); });
    connect(ui_->accountFilter, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    connect(ui_->symbolFilter, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    connect(ui_->securityExchangeFilter, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(suggestions_, &AccountSuggestions::picked, this, [this](const QString& account) {
        // The account as listed, not upper-cased.
        ui_->accountFilter->setText(account);
        ui_->accountFilter->setCursorPosition(static_cast<int>(account.size()));
        suggestions_->hide();
    });
    ui_->accountFilter->installEventFilter(this);
    // One new filter or snapshot can set off several of these signals; scheduleTotals folds them
    // into one sum.
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, [this] { scheduleTotals(); });
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleTotals(); });
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { scheduleTotals(); });
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, [this] { scheduleTotals(); });
}

void PositionsController::onAccountEdited(const QString& text) {
    suggestions_->followTyped(text, AccountSuggestions::Caret::Kept);
}

bool PositionsController::eventFilter(QObject* watched, QEvent* event) {
    // Again when the style changes: the day and night sheets give the titles different widths.
    if ((watched == ui_->tablePositions->viewport() && event->type() == QEvent::Resize) ||
        (watched == header_ && event->type() == QEvent::StyleChange))
        shareWidths(ui_->tablePositions, kPositionWidths, PositionsTableModel::ColumnCount);
    else if (watched == ui_->accountFilter && event->type() == QEvent::FocusIn)
        suggestions_->setSuppressed(false);
    else if (watched == ui_->accountFilter && event->type() == QEvent::FocusOut &&
             static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Skipped when a popup takes the focus: that popup may be the suggestion list itself,
        // which would then close as it opens.
        suggestions_->setSuppressed(true);
        suggestions_->hide();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- rows ----

void PositionsController::addSnpashot(const messages::SnapshotPositions& snapshot) {
    // A later snapshot with the same id takes the place of the earlier one; other ids stay. Three
    // arrivals before the UI thread is free still make one rebuild.
    snapshots_[snapshot.id()] = snapshot;
    if (snapshotPending_)
        return;
    snapshotPending_ = true;
    UiThread::post(this, [this] {
        // Cleared before the work, so a snapshot that comes during it posts again and a failure
        // cannot leave the flag set.
        snapshotPending_ = false;
        logAndContinue(log(), "addSnpashot", [this] { applySnapshots(); });
    });
}

void PositionsController::applySnapshots() {
    suggestions_->setSuppressed(true);
    suggestions_->hide();
    // The positions of every kept snapshot are joined, since setRows is given the table's full
    // content; passing just the newest would leave out the other ids.
    std::vector<messages::Position> rows;
    for (const auto& [id, snapshot] : snapshots_)
        rows.insert(rows.end(), snapshot.positions().begin(), snapshot.positions().end());
    model_->setRows(std::move(rows));
}

// Posted, like the rebuild. snapshots_ is untouched, so the next applySnapshots brings the kept
// rows back.
void PositionsController::clear() {
    UiThread::post(this, [this] { model_->setRows({}); });
}

// ---- filters ----

void PositionsController::applyFilters() {
    // Stays empty when no item is chosen or the item has no data; otherwise it is the number
    // stored with the item, not its text.
    std::optional<int> destination;
    const auto value = ui_->securityExchangeFilter->currentData();
    if (ui_->securityExchangeFilter->currentIndex() >= 0 && value.isValid())
        destination = value.toInt();
    proxy_->setCriteria(destination, ui_->accountFilter->text(), ui_->symbolFilter->text());
}

void PositionsController::setUser(const messages::User& user) {
    auto* combo = ui_->securityExchangeFilter;
    {
        // Clearing and refilling moves the current index, and each move would run applyFilters on
        // a half-filled list. The block ends before the single call below.
        const QSignalBlocker block(combo);
        combo->clear();
        for (int d : user.roles().destinorouting())
            combo->addItem(QString::fromStdString(PositionRows::destinationName(d)), d);
        combo->addItem(QStringLiteral("ALL_SECURITY_EXCHANGE"), static_cast<int>(messages::ALL_SECURITY_EXCHANGE));
        // Place 0 is the user's first destination, or ALL_SECURITY_EXCHANGE when the roles list
        // none, as that item is added last.
        combo->setCurrentIndex(0);
    }
    applyFilters();
    QStringList accounts;
    for (const auto& a : PositionRows::accountsOf(user))
        accounts.append(QString::fromStdString(a));
    updateAllAccounts(accounts);
}

void PositionsController::blockDestinos() {
    auto* combo = ui_->securityExchangeFilter;
    {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(QStringLiteral("ALL_SECURITY_EXCHANGE"), static_cast<int>(messages::ALL_SECURITY_EXCHANGE));
        combo->addItem(QStringLiteral("XSGO"), static_cast<int>(messages::XSGO));
        // Place 1 is XSGO, the second item added above. A later setUser fills the list anew from
        // the roles.
        combo->setCurrentIndex(1);
    }
    applyFilters();
}

void PositionsController::updateAllAccounts(const QStringList& accounts) {
    suggestions_->setSuppressed(true);
    suggestions_->hide();
    suggestions_->setAccounts(accounts);
}

void PositionsController::enableAccountFilter(bool enabled) { ui_->accountFilter->setEnabled(enabled); }

// ---- totals ----

void PositionsController::alignTotals() {
    using Col = PositionsTableModel;
    QTableView* positions = ui_->tablePositions;
    const QHeaderView* header = positions->horizontalHeader();
    // Adds up the visible columns from one to the other, both included; a hidden column counts as
    // nothing. With both ends alike it gives one column's width.
    const auto span = [&](int from, int to) {
        int width = 0;
        for (int c = from; c <= to; ++c)
            if (!positions->isColumnHidden(c))
                width += header->sectionSize(c);
        return width;
    };
    QHeaderView* totals = ui_->tvTotals->horizontalHeader();
    // The rows' own left edge, whatever the positions table's frame and vertical header take.
    const int lead =
        positions->viewport()->mapTo(this, QPoint(0, 0)).x() - ui_->tvTotals->viewport()->mapTo(this, QPoint(0, 0)).x();
    // With lead 1 and visible columns of 65 and 120 before the buy amount, the label is 186 wide.
    // The floor at zero covers a lead so negative that the sum would be below it.
    totals->resizeSection(0, std::max(0, lead + span(Col::Symbol, Col::BuyCashBought - 1)));
    totals->resizeSection(2, span(Col::BuyCashBought, Col::BuyCashBought));
    totals->resizeSection(1, span(Col::SellSent, Col::SellCash - 1));
    totals->resizeSection(3, span(Col::SellCash, Col::SellCash));
    totals->resizeSection(4, span(Col::NetQty, Col::NetAmount));
    // The range goes first because setValue clamps to it. It is copied because the totals row's
    // own layout need not give the same maximum.
    ui_->tvTotals->horizontalScrollBar()->setRange(0, positions->horizontalScrollBar()->maximum());
    ui_->tvTotals->horizontalScrollBar()->setValue(positions->horizontalScrollBar()->value());
}

void PositionsController::scheduleTotals() {
    // Once per batch of changes: the sums are made when the UI thread is next free.
    if (totalsPending_)
        return;
    totalsPending_ = true;
    UiThread::post(this, [this] {
        // Cleared first, as in addSnpashot: a change during the sum schedules another.
        totalsPending_ = false;
        logAndContinue(log(), "Error calculando totales", [this] { calculateTotal(); });
    });
}

void PositionsController::calculateTotal() {
    // Picked from the model by the proxy's criteria rather than read from the proxy, so the order
    // of the shown rows plays no part.
    std::vector<messages::Position> shown;
    for (const auto& p : model_->rows())
        if (PositionRows::accepts(p, proxy_->destination(), proxy_->account(), proxy_->symbol()))
            shown.push_back(p);
    // The row is labelled once the shown positions first change: the empty lists of a first
    // snapshot change nothing, and the row keeps the empty label it starts with.
    labelled_ = labelled_ || !shown.empty();
    const auto totals = PositionRows::calculateTotal(shown);
    // Warns once per run of sums that are not finite: with bad, bad, good, bad the first and the
    // fourth are logged. The row is loaded in either case.
    if (!totals.allFinite()) {
        if (!nonFiniteLogged_)
            BLOG_WARN(log(), "Totales sin valor: una posición trae un monto que no es un número finito");
        nonFiniteLogged_ = true;
    } else {
        nonFiniteLogged_ = false;
    }
    loadTotal(totals);
}

void PositionsController::loadTotal(const PositionRows::Totals& totals) {
    // Kept for the change of day mode, which hands this same object back to be drawn in the other
    // colours.
    totals_ = totals;
    const bool day = UserModel::instance().dayMode();
    // A total without a value leaves its cell empty, while a zero is written as a number.
    auto text = [](const std::optional<double>& v) {
        return v ? QString::fromStdString(PositionRows::positionNumber(*v)) : QString();
    };
    // setItem takes ownership and deletes the item it replaces, so new items are made at each call
    // and no pointer to an old one may be kept.
    totalsModel_->setItem(0, 0, totalsItem(labelled_ ? QStringLiteral("Totales") : QString()));
    totalsModel_->setItem(0, 1, totalsItem(QString()));
    QStandardItem* cells[3] = {totalsItem(text(totals.buy), Theme::buyOrderText(day)),
                               totalsItem(text(totals.sell), Theme::sellOrderText(day)), totalsItem(text(totals.net))};
    for (int i = 0; i < 3; ++i) {
        cells[i]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        totalsModel_->setItem(0, 2 + i, cells[i]);
    }
}
