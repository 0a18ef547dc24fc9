/*
 * Shows the two sides of a book in a pair of tables of equal fixed width, each cut down to price
 * and size.
 */
#include "blotter/controller/book/BookHorizontalController.h"

#include "ui_BookHorizontalView.h"

#include <QtWidgets/QHeaderView>

BookHorizontalController::BookHorizontalController(QWidget* parent)
    : BookViewController(parent), ui_(std::make_unique<Ui::BookHorizontalView>()) {
    ui_->setupUi(this);
    attachTables(ui_->offerViewTable, ui_->bidViewTable, BookLevelDelegate::Layout::Horizontal);
    // Two columns plus the frame on both edges: a column width of 100 and a frame of 1 would give
    // 202.
    const int width = 2 * kColumnWidth + 2 * ui_->bidViewTable->frameWidth();
    ui_->bidViewTable->setFixedWidth(width);
    ui_->offerViewTable->setFixedWidth(width);
}

BookHorizontalController::~BookHorizontalController() = default;

void BookHorizontalController::arrangeColumns() {
    for (QTableView* table : {offerViewTable(), bidViewTable()}) {
        QHeaderView* header = table->horizontalHeader();
        // Stretching or automatic resize modes would override the widths set below.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (int column = 0; column < BookSideModel::ColumnCount; ++column)
            table->setColumnHidden(column, column != BookSideModel::PriceColumn && column != BookSideModel::SizeColumn);
        table->setColumnWidth(BookSideModel::PriceColumn, kColumnWidth);
        table->setColumnWidth(BookSideModel::SizeColumn, kColumnWidth);
    }
    // The quantities on the outer edges: the bid table reads "Cantidad", "Precio".
    QHeaderView* bids = bidViewTable()->horizontalHeader();
    // Moving a section changes its visual place only, so model column numbers stay valid. A
    // repeated call finds the size column already at 0 and leaves it.
    if (bids->visualIndex(BookSideModel::SizeColumn) != 0)
        bids->moveSection(bids->visualIndex(BookSideModel::SizeColumn), 0);
}
