/*
 * Copies the table's and its horizontal header's fonts, changes only the style strategy and sets
 * them back, so family and size stay as they were.
 */
#include "blotter/controller/widgets/TableText.h"

#include <QtGui/QFont>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

void drawCellsWithoutShaping(QTableView* table) {
    if (!table)
        return;
    QFont cells = table->font();
    cells.setStyleStrategy(QFont::PreferNoShaping);
    table->setFont(cells);
    QFont header = table->horizontalHeader()->font();
    header.setStyleStrategy(QFont::PreferNoShaping);
    table->horizontalHeader()->setFont(header);
}
