/*
 * Builds the stacked book, offers over bids, on top of BookViewController, which binds the models
 * and calls back into this class. Each binding runs offerModelFor(), which points one long-lived
 * reversing proxy at the new offer side, and then arrangeColumns(), which sizes the columns and
 * evens the split. Showing the widget repeats the sizing, since the price width depends on the
 * font the tables have by then.
 */
#include "blotter/controller/book/BookVerticalController.h"

#include "blotter/model/ReversedRowsProxy.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_BookVerticalView.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QHeaderView>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.BookVerticalController");
    return l;
}

}  // namespace

BookVerticalController::BookVerticalController(QWidget* parent)
    : BookViewController(parent), ui_(std::make_unique<Ui::BookVerticalView>()) {
    ui_->setupUi(this);
    // Needed before attachTables(), which binds the empty sides at once and so already calls
    // offerModelFor() and arrangeColumns() on this object.
    reversedOffers_ = new ReversedRowsProxy(this);
    for (QTableView* table :
         {static_cast<QTableView*>(ui_->offerViewTable), static_cast<QTableView*>(ui_->bidViewTable)})
        table->setFixedHeight(kTableHeight);
    ui_->offerViewTable->setBottomAligned(true);
    attachTables(ui_->offerViewTable, ui_->bidViewTable, BookLevelDelegate::Layout::Vertical);
    hideTableHeader(ui_->bidViewTable);
    hideTableHeader(ui_->offerViewTable);
    centreDivider();
}

BookVerticalController::~BookVerticalController() = default;

QSplitter* BookVerticalController::bookSplit() const { return ui_->bookSplit; }

void BookVerticalController::applyHeaderVisibility(QTableView* table, bool show) {
    if (table)
        table->horizontalHeader()->setVisible(show);
}

QAbstractItemModel* BookVerticalController::offerModelFor(BookSideModel* ask) {
    // Rows are turned end for end: of five offers, the best at source row 0 shows at view row 4.
    reversedOffers_->setSourceModel(ask);
    return reversedOffers_;
}

void BookVerticalController::arrangeColumns() {
    // Price then quantity in both tables, sharing the table's width.
    for (QTableView* table : {offerViewTable(), bidViewTable()}) {
        for (int column = 0; column < BookSideModel::ColumnCount; ++column)
            table->setColumnHidden(column, column != BookSideModel::PriceColumn && column != BookSideModel::SizeColumn);
        // Both columns stretch for now; fitPriceColumn() then pins the price.
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    fitPriceColumn();
    centreDivider();
}

// The price column keeps a whole four-decimal price (in the bold of the day style too); the
// quantity takes the rest, so a narrow book cuts neither.
void BookVerticalController::fitPriceColumn() {
    for (QTableView* table : {offerViewTable(), bidViewTable()}) {
        QFont bold = table->font();
        bold.setBold(true);
        // A sample text 70 px wide gives a column of 70 + 14 = 84 px.
        const int price = QFontMetrics(bold).horizontalAdvance(QStringLiteral("00.000,0000")) + kCellPadding;
        auto* header = table->horizontalHeader();
        header->setSectionResizeMode(BookSideModel::PriceColumn, QHeaderView::Fixed);
        header->resizeSection(BookSideModel::PriceColumn, price);
        header->setSectionResizeMode(BookSideModel::SizeColumn, QHeaderView::Stretch);
    }
}

void BookVerticalController::noSelection() { BLOG_WARN(log(), "Selected item is null."); }

void BookVerticalController::showEvent(QShowEvent* event) {
    BookViewController::showEvent(event);
    fitPriceColumn();
    centreDivider();
}

// Only the equality of the two numbers counts: QSplitter shares out the height it really has in
// their proportion.
void BookVerticalController::centreDivider() { ui_->bookSplit->setSizes({kTableHeight, kTableHeight}); }
