#include "controller/BookHorizontalController.h"

#include "model/BookSideModel.h"
#include "model/BookVO.h"
#include "ui_BookHorizontalView.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

BookHorizontalController::BookHorizontalController(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::BookHorizontalView>()),
      emptyAsk_(std::make_unique<BookSideModel>(BookSideModel::Side::Ask)),
      emptyBid_(std::make_unique<BookSideModel>(BookSideModel::Side::Bid)) {
    ui_->setupUi(this);
    setupTable(ui_->offerViewTable);
    setupTable(ui_->bidViewTable);
    clear();
}

BookHorizontalController::~BookHorizontalController() = default;

QTableView* BookHorizontalController::offerViewTable() const { return ui_->offerViewTable; }
QTableView* BookHorizontalController::bidViewTable() const { return ui_->bidViewTable; }

void BookHorizontalController::setupTable(QTableView* table) {
    // Live tables: fixed row heights, no resizing to contents.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void BookHorizontalController::setSides(BookSideModel* ask, BookSideModel* bid) {
    ui_->offerViewTable->setModel(ask ? ask : emptyAsk_.get());
    ui_->bidViewTable->setModel(bid ? bid : emptyBid_.get());
    // A narrow pane: price, size and broker; the account and symbol columns stay out.
    for (QTableView* table : {ui_->offerViewTable, ui_->bidViewTable})
        for (int column : {BookSideModel::AccountColumn, BookSideModel::SymbolColumn})
            table->setColumnHidden(column, true);
}

void BookHorizontalController::bind(const BookVO& book) { setSides(book.getAskBook(), book.getBidBook()); }

void BookHorizontalController::clear() { setSides(nullptr, nullptr); }
