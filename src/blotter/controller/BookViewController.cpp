/*
 * Switches a pair of tables between the sides of a book and two empty models owned by the view. A
 * derived view calls attachTables() once its form exists; before that setSides(), bind() and
 * clear() would use null tables.
 */
#include "blotter/controller/BookViewController.h"

#include "blotter/model/BookSideModel.h"
#include "blotter/model/BookVO.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

BookViewController::BookViewController(QWidget* parent)
    : QWidget(parent),
      emptyAsk_(std::make_unique<BookSideModel>(BookSideModel::Side::Ask)),
      emptyBid_(std::make_unique<BookSideModel>(BookSideModel::Side::Bid)) {}

BookViewController::~BookViewController() = default;

void BookViewController::attachTables(QTableView* offer, QTableView* bid, BookLevelDelegate::Layout layout) {
    offer_ = offer;
    bid_ = bid;
    for (QTableView* table : {offer_, bid_}) {
        // setItemDelegate() does not take ownership, so the table is made the delegate's parent
        // and deletes it.
        table->setItemDelegate(new BookLevelDelegate(layout, table));
        // Live tables: fixed row heights, no resizing to contents.
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(22);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    clear();
}

void BookViewController::setSides(BookSideModel* ask, BookSideModel* bid) {
    offer_->setModel(ask ? ask : emptyAsk_.get());
    bid_->setModel(bid ? bid : emptyBid_.get());
    // A narrow pane: price, size and broker; the account and symbol columns stay out.
    for (QTableView* table : {offer_, bid_})
        for (int column : {BookSideModel::AccountColumn, BookSideModel::SymbolColumn})
            table->setColumnHidden(column, true);
}

BookLevelDelegate* BookViewController::levelDelegate(const QTableView* table) const {
    // Also null when the table has a delegate of another type.
    return table ? qobject_cast<BookLevelDelegate*>(table->itemDelegate()) : nullptr;
}

void BookViewController::bind(const BookVO& book) { setSides(book.getAskBook(), book.getBidBook()); }

void BookViewController::clear() { setSides(nullptr, nullptr); }
