#pragma once

#include "blotter/controller/BookLevelDelegate.h"

#include <QtWidgets/QWidget>

#include <memory>

class BookSideModel;
class BookVO;
class QTableView;

// What the single-instrument book views share: the offer and bid tables of their form. Whoever
// shows a view binds the tables to a book's sides; unbound they show an empty side.
class BookViewController : public QWidget {
    Q_OBJECT
public:
    ~BookViewController() override;

    QTableView* offerViewTable() const { return offer_; }
    QTableView* bidViewTable() const { return bid_; }
    // The delegate that draws a table's level cells.
    BookLevelDelegate* levelDelegate(const QTableView* table) const;
    // Both tables show these sides (null: an empty side).
    void setSides(BookSideModel* ask, BookSideModel* bid);
    void bind(const BookVO& book);
    // Both tables show a new empty side.
    void clear();

protected:
    explicit BookViewController(QWidget* parent);
    // Called once by the view after its form is set up; the tables' cells are drawn by a
    // level delegate of the view's layout.
    void attachTables(QTableView* offer, QTableView* bid, BookLevelDelegate::Layout layout);

private:
    QTableView* offer_ = nullptr;
    QTableView* bid_ = nullptr;
    std::unique_ptr<BookSideModel> emptyAsk_;
    std::unique_ptr<BookSideModel> emptyBid_;
};
