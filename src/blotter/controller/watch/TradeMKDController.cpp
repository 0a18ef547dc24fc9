/*
 * Shows one instrument's trades through a sort proxy whose source list can be swapped while the
 * table stays. The list is either own_, which this class fills, or one handed in, which it only
 * shows; freshOwn, setItems and showOwn change backing_ and the proxy's source together. The
 * posted calls queue their work to the UI thread through post, so they touch own_, backing_ and
 * ownSeq_ only there.
 */
#include "blotter/controller/watch/TradeMKDController.h"

#include "blotter/controller/watch/TapeTable.h"
#include "blotter/model/market/TradeSortProxy.h"
#include "module/protocolbuff/utils/Corredoras.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_TradeMkd.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.TradeMKDController");
    return l;
}

}  // namespace

TradeMKDController::TradeMKDController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TradeMkd>()), allbrokercode_(Corredoras::getAll()) {
    ui_->setupUi(this);
    logAndContinue(log(), "initialize", [this] {
        sorted_ = new TradeSortProxy(this);
        sorted_->setSourceModel(freshOwn());
        auto* table = ui_->marketDataTradeTable;
        table->setModel(sorted_);
        table->setSortingEnabled(true);
        setUpTapeTable(table);
        table->sortByColumn(TradeListModel::TimeColumn, Qt::DescendingOrder);
        // Connected after setUpTapeTable, which replaces the horizontal header; a connection made
        // to the earlier header would go with it.
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, &TradeMKDController::columnsResized);
    });
}

// Defined here because destroying ui_ needs the full Ui::TradeMkd type, which the header only
// declares.
TradeMKDController::~TradeMKDController() = default;

QTableView* TradeMKDController::marketDataTradeTable() const { return ui_->marketDataTradeTable; }
int TradeMKDController::leastWidth() const { return tapeLeastWidth(ui_->marketDataTradeTable); }
int TradeMKDController::shownWidth() const { return tapeShownWidth(ui_->marketDataTradeTable); }

// The returned list stays owned by own_ and lasts until the next call of this method.
TradeListModel* TradeMKDController::freshOwn() {
    auto old = std::move(own_);
    own_ = std::make_unique<TradeListModel>();
    backing_ = own_.get();
    // The view lets go of the old list before it goes.
    if (sorted_)
        sorted_->setSourceModel(own_.get());
    old.reset();
    return own_.get();
}

void TradeMKDController::setItems(TradeListModel* trades) {
    if (!trades) {
        freshOwn();
        return;
    }
    // Handing over the list already shown keeps the user's sort. If the shown list was destroyed,
    // backing_ reads null, so a new list at the same address is not mistaken for it.
    if (trades == backing_)
        return;
    backing_ = trades;
    sorted_->setSourceModel(trades);
    ui_->marketDataTradeTable->sortByColumn(TradeListModel::TimeColumn, Qt::DescendingOrder);
}

// The step is queued even when the caller is on the UI thread. With this as the context, Qt drops
// the step if the tape is destroyed first. The where pointer is kept without copying its text, so
// it must outlive the step, as a string literal does.
void TradeMKDController::post(std::function<void()> step, const char* where) {
    QMetaObject::invokeMethod(
        this, [step = std::move(step), where] { logAndContinue(log(), where, step); }, Qt::QueuedConnection);
}

void TradeMKDController::bindTrades(TradeListModel* trades) {
    // If the list is destroyed before the step runs, the guard reads null and the tape keeps what
    // it shows; passing that null to setItems would swap in an empty list.
    QPointer<TradeListModel> guarded(trades);
    post(
        [this, guarded] {
            if (guarded)
                setItems(guarded.data());
        },
        "bindTrades");
}

void TradeMKDController::sortByTimeDesc() {
    post([this] { ui_->marketDataTradeTable->sortByColumn(TradeListModel::TimeColumn, Qt::DescendingOrder); },
         "sortByTimeDesc");
}

// Unlike setItems, this leaves the table's sort alone, and own_ still has what it held before
// another list was shown.
void TradeMKDController::showOwn() {
    if (backing_ == own_.get())
        return;
    backing_ = own_.get();
    sorted_->setSourceModel(own_.get());
}

void TradeMKDController::setTrades(std::vector<TradePtr> trades) {
    // The number keeps rising across fresh lists: setTrades, addTrades and setTrades again insert
    // with 1, 2 and 3.
    post([this, trades = std::move(trades)]() mutable { freshOwn()->insert(++ownSeq_, std::move(trades)); },
         "setTrades");
}

void TradeMKDController::addTrade(TradePtr trade) { addTrades({std::move(trade)}); }

void TradeMKDController::addTrades(std::vector<TradePtr> trades) {
    post(
        [this, trades = std::move(trades)]() mutable {
            showOwn();
            // The sorted view places them by the table's current order.
            own_->insert(++ownSeq_, std::move(trades));
        },
        "addTrades");
}

void TradeMKDController::setDayMode(bool day) { sorted_->setDayMode(day); }
