#include "blotter/controller/watch/TradeGeneralesController.h"

#include "blotter/controller/watch/TapeTable.h"
#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/model/market/TradeSortProxy.h"
#include "module/protocolbuff/utils/Corredoras.h"
#include "ui_TradeGenerales.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <vector>

namespace {

// The open tapes (UI thread only).
std::vector<TradeGeneralesController*>& tapes() {
    static std::vector<TradeGeneralesController*> t;
    return t;
}

}  // namespace

TradeGeneralesController::TradeGeneralesController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TradeGenerales>()), allbrokercode_(Corredoras::getAll()) {
    ui_->setupUi(this);
    model_ = new TradeGeneralTableModel(this);
    sorted_ = new TradeSortProxy(this);
    sorted_->setSourceModel(model_);
    auto* table = ui_->marketDataTradeTable;
    table->setModel(sorted_);
    table->setSortingEnabled(true);
    // Newest first; the user may sort by any other column.
    table->sortByColumn(TradeGeneralTableModel::TimeColumn, Qt::DescendingOrder);
    setUpTapeTable(table)->setFloor(TradeGeneralTableModel::SettlTypeColumn, 10);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, &TradeGeneralesController::columnsResized);
    tapes().push_back(this);
}

TradeGeneralesController::~TradeGeneralesController() {
    auto& t = tapes();
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

QTableView* TradeGeneralesController::marketDataTradeTable() const { return ui_->marketDataTradeTable; }
int TradeGeneralesController::leastWidth() const { return tapeLeastWidth(ui_->marketDataTradeTable); }
int TradeGeneralesController::shownWidth() const { return tapeShownWidth(ui_->marketDataTradeTable); }
void TradeGeneralesController::setTableName(const QString& name) { ui_->marketDataTradeTable->setObjectName(name); }

void TradeGeneralesController::setDayMode(bool day) { sorted_->setDayMode(day); }

void TradeGeneralesController::appended(std::size_t first, std::size_t count) {
    for (auto* tape : std::vector<TradeGeneralesController*>(tapes())) {
        TradeGeneralTableModel* model = tape->model_;
        // Out of sight the new rows would still be sorted in and laid out at every frame, for no
        // one: the tape takes them all at once as its window comes back into sight.
        if (WindowsInSight::catchUpWhenSeen(tape, model, [model = QPointer<TradeGeneralTableModel>(model)] {
                if (model)
                    model->flush();
            }))
            model->keep(first, count);
        else
            model->appended(first, count);
    }
}
