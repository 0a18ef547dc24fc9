#include "blotter/controller/orders/PreDigitadosController.h"

#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/controller/widgets/ButtonCellDelegate.h"
#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/PreDigitadosSortProxy.h"
#include "blotter/model/orders/PreDigitadosTableModel.h"
#include "blotter/model/UserModel.h"
#include "ui_PreDigitadosView.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.PreDigitadosController");
    return l;
}

constexpr int kDeleteWidth = 60;

}  // namespace

PreDigitadosController::PreDigitadosController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PreDigitadosView>()) {
    ui_->setupUi(this);
    model_ = new PreDigitadosTableModel(this);
    sortedData_ = new PreDigitadosSortProxy(this);
    sortedData_->setSourceModel(model_);
    logAndContinue(log(), "Error init PreDigitados", [this] { initialize(); });
}

PreDigitadosController::~PreDigitadosController() = default;

void PreDigitadosController::initialize() {
    auto* table = ui_->tableExecutionReports;
    table->setModel(sortedData_);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setSortingEnabled(true);
    auto* header = table->horizontalHeader();
    header->setSectionsClickable(true);
    // The columns fill the table; every header and value shows whole, a narrow pane scrolls
    // sideways rather than cut a price or an amount.
    fit_ = ColumnFit::install(table);
    table->sortByColumn(PreDigitadosTableModel::Time, Qt::AscendingOrder);
    addDeleteColumn();

    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        logAndContinue(log(), "orderChosen", [&] {
            const QModelIndex source = sortedData_->mapToSource(current);
            if (source.isValid())
                emit orderChosen(model_->orderAt(source.row()));
        });
    });
    // "Eliminar" does not sort: a click on its header leaves the order as it was.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this, header](int column, Qt::SortOrder) {
        if (column != PreDigitadosTableModel::Delete)
            return;
        QSignalBlocker block(header);
        header->setSortIndicator(sortedData_->sortColumn(), sortedData_->sortOrder());
    });
    connectModels();

    if (auto pending = Repository::takePendingPreselect(); pending && !pending->empty()) {
        listArrived_ = true;
        setPreselect(*pending);
        return;
    }
    requestPreselectSnapshotIfNeeded();
}

void PreDigitadosController::connectModels() {
    // The models emit on this thread; this widget as context ends the connections with it.
    connect(&OrdersModel::instance(), &OrdersModel::preselectChanged, this,
            [this](const std::vector<messages::Order>& orders) {
                listArrived_ = true;
                setPreselect(orders);
            });
    connect(&UserModel::instance(), &UserModel::connectionChanged, this,
            [this](bool connected) { logAndContinue(log(), "connectionChanged", [&] { onConnection(connected); }); });
}

// Every Connect but the session's first is a new session (the link reconnects without a local
// Disconnect too), and the server may never have seen the request.
void PreDigitadosController::onConnection(bool connected) {
    if (!requestedPreselectSnapshot_ || listArrived_)
        return;
    if (!connected) {
        requestMayBeLost_ = true;
        firstConnectPending_ = false;
        return;
    }
    if (firstConnectPending_ && !requestMayBeLost_) {
        firstConnectPending_ = false;
        return;
    }
    firstConnectPending_ = false;
    requestMayBeLost_ = Repository::orderDesk().requestPreTyped() != Sending::Sent;
}

void PreDigitadosController::requestPreselectSnapshotIfNeeded() {
    if (requestedPreselectSnapshot_)
        return;
    requestedPreselectSnapshot_ = true;
    firstConnectPending_ = !UserModel::instance().connected();
    requestMayBeLost_ = Repository::orderDesk().requestPreTyped() != Sending::Sent;
}

void PreDigitadosController::addDeleteColumn() {
    if (deleteColumn_)
        return;
    deleteColumn_ = true;
    auto* table = ui_->tableExecutionReports;
    auto* button = new ButtonCellDelegate(QStringLiteral("X"), table);
    table->setItemDelegateForColumn(PreDigitadosTableModel::Delete, button);
    table->setColumnWidth(PreDigitadosTableModel::Delete, kDeleteWidth);
    // First in view: a pane narrower than the other columns' whole texts scrolls them sideways,
    // and "X" stays where the table starts.
    QHeaderView* header = table->horizontalHeader();
    header->moveSection(header->visualIndex(PreDigitadosTableModel::Delete), 0);
    if (fit_)
        fit_->setFloor(PreDigitadosTableModel::Delete, kDeleteWidth);
    connect(button, &ButtonCellDelegate::clicked, this, [this](const QModelIndex& index) {
        logAndContinue(log(), "REMOVE_PRESELECT", [&] { deleteShownRow(index.row()); });
    });
}

void PreDigitadosController::deleteShownRow(int row) {
    const QModelIndex source = sortedData_->mapToSource(sortedData_->index(row, 0));
    if (!source.isValid())
        return;
    // The row goes when the server's next list comes without it.
    Repository::orderDesk().removePreTyped(model_->orderAt(source.row()));
}

void PreDigitadosController::setDayMode(bool day) { model_->setDayMode(day); }

QTableView* PreDigitadosController::tableExecutionReports() const { return ui_->tableExecutionReports; }

const std::vector<messages::Order>& PreDigitadosController::data() const { return model_->orders(); }

std::vector<messages::Order> PreDigitadosController::shownOrders() const {
    std::vector<messages::Order> out;
    for (int r = 0; r < sortedData_->rowCount(); ++r)
        out.push_back(model_->orderAt(sortedData_->mapToSource(sortedData_->index(r, 0)).row()));
    return out;
}

void PreDigitadosController::setPreselect(const std::vector<messages::Order>& orders) { model_->setOrders(orders); }
