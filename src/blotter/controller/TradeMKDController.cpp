/*
 * Shows one instrument's trades in a table by putting a sort proxy between the trade list and the
 * view. The table and proxy are joined once, and binding another list swaps the proxy's source, so
 * the chosen sort carries over. Calls that may come from elsewhere are posted to this widget's
 * event loop and run in posting order.
 */
#include "blotter/controller/TradeMKDController.h"
#include "blotter/controller/TableText.h"

#include "blotter/controller/ColumnFit.h"
#include "blotter/controller/TradeSortProxy.h"
#include "blotter/model/TradeListModel.h"
#include "ui_TradeMkd.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.TradeMKDController");
    return l;
}

}  // namespace

TradeMKDController::TradeMKDController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TradeMkd>()), empty_(std::make_unique<TradeListModel>()) {
    ui_->setupUi(this);
    sorted_ = new TradeSortProxy(TradeListModel::SortRole, TradeListModel::SequenceRole, this);
    sorted_->setSourceModel(empty_.get());
    auto* table = ui_->marketDataTradeTable;
    table->setModel(sorted_);
    table->setSortingEnabled(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    drawCellsWithoutShaping(table);
    // Every header and value whole: a narrow pane scrolls sideways rather than cut them.
    ColumnFit::install(table);
    table->sortByColumn(TradeListModel::TimeColumn, Qt::DescendingOrder);
}

TradeMKDController::~TradeMKDController() = default;

QTableView* TradeMKDController::marketDataTradeTable() const { return ui_->marketDataTradeTable; }

TradeListModel* TradeMKDController::boundTrades() const {
    return qobject_cast<TradeListModel*>(sorted_->sourceModel());
}

// Each unbinding reuses the one empty_ list, so the proxy has a real TradeListModel as its source
// for boundTrades to cast.
void TradeMKDController::setTrades(TradeListModel* trades) { sorted_->setSourceModel(trades ? trades : empty_.get()); }

void TradeMKDController::bindTrades(TradeListModel* trades) {
    QPointer<TradeListModel> guarded(trades);
    // Noted before posting, because a null guarded later could mean either "unbind" or "list
    // deleted while the call waited". The first shows the empty list; the second leaves the
    // current binding alone.
    const bool empty = trades == nullptr;
    QMetaObject::invokeMethod(
        this,
        [this, guarded, empty] {
            logAndContinue(log(), "bindTrades", [&] {
                if (empty || guarded)
                    setTrades(guarded.data());
            });
        },
        Qt::QueuedConnection);
}

void TradeMKDController::sortByTimeDesc() {
    QMetaObject::invokeMethod(
        this, [this] { ui_->marketDataTradeTable->sortByColumn(TradeListModel::TimeColumn, Qt::DescendingOrder); },
        Qt::QueuedConnection);
}
