#include "controller/BookVerticalController.h"

#include "model/BookSideModel.h"
#include "model/BookVO.h"
#include "ui_BookVerticalView.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

BookVerticalController::BookVerticalController(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::BookVerticalView>()),
      emptyAsk_(std::make_unique<BookSideModel>(BookSideModel::Side::Ask)),
      emptyBid_(std::make_unique<BookSideModel>(BookSideModel::Side::Bid)) {
    ui_->setupUi(this);
    setupTable(ui_->offerViewTable);
    setupTable(ui_->bidViewTable);
    clear();
}

BookVerticalController::~BookVerticalController() = default;

QTableView* BookVerticalController::offerViewTable() const { return ui_->offerViewTable; }
QTableView* BookVerticalController::bidViewTable() const { return ui_->bidViewTable; }

void BookVerticalController::setupTable(QTableView* table) {
    // Live tables: fixed row heights, no resizing to contents.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void BookVerticalController::setSides(BookSideModel* ask, BookSideModel* bid) {
    ui_->offerViewTable->setModel(ask ? ask : emptyAsk_.get());
    ui_->bidViewTable->setModel(bid ? bid : emptyBid_.get());
    // A narrow pane: price, size and broker; the account and symbol columns stay out.
    for (QTableView* table : {ui_->offerViewTable, ui_->bidViewTable})
        for (int column : {BookSideModel::AccountColumn, BookSideModel::SymbolColumn})
            table->setColumnHidden(column, true);
}

void BookVerticalController::bind(const BookVO& book) { setSides(book.getAskBook(), book.getBidBook()); }

void BookVerticalController::clear() { setSides(nullptr, nullptr); }
