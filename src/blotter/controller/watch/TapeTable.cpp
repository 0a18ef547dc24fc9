#include "blotter/controller/watch/TapeTable.h"

#include "blotter/controller/orders/OrderCellDelegate.h"
#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/TableText.h"
#include "blotter/model/market/TradeTapeModel.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <algorithm>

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

int tapeLeastWidth(const QTableView* table) {
    if (!table || !table->model())
        return 0;
    const QFontMetrics header = table->horizontalHeader()->fontMetrics();
    QFont bold = table->font();
    bold.setBold(true);
    const QFontMetrics cells(bold);
    const char* samples[] = {"00:00:00.000", "00.000,0000", "000.000"};
    int width = 2 * table->frameWidth();
    for (int c = 0; c < 3; ++c) {
        const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
        width +=
            std::max(header.horizontalAdvance(title) + 24, cells.horizontalAdvance(QLatin1String(samples[c])) + 12);
    }
    return width;
}
