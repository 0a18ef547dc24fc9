#include "blotter/controller/watch/TapeTable.h"

#include "blotter/controller/orders/OrderCellDelegate.h"
#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/TableText.h"
#include "blotter/model/market/TradeTapeModel.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

ColumnFit* setUpTapeTable(QTableView* table) {
    table->setColumnHidden(TradeTapeModel::IdColumn, true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    drawCellsWithoutShaping(table);
    table->setItemDelegate(new OrderCellDelegate(table));
    auto* fit = ColumnFit::install(table);
    fit->setFloor(TradeTapeModel::TimeColumn, 90);
    // After the fitting, which may resize columns as rows come.
    paceLiveTable(table);
    return fit;
}
