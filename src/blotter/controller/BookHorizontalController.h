#pragma once

#include <QtWidgets/QWidget>

#include <memory>

class BookSideModel;
class BookVO;
class QTableView;
namespace Ui {
class BookHorizontalView;
}

// The horizontal single-instrument book (view "BookHorizontalView"): the offer and bid tables.
// Whoever shows the view binds the tables to a book's sides; unbound they show an empty side.
class BookHorizontalController : public QWidget {
    Q_OBJECT
public:
    explicit BookHorizontalController(QWidget* parent = nullptr);
    ~BookHorizontalController() override;

    QTableView* offerViewTable() const;
    QTableView* bidViewTable() const;
    // Both tables show these sides (null: an empty side).
    void setSides(BookSideModel* ask, BookSideModel* bid);
    void bind(const BookVO& book);
    // Both tables show a new empty side.
    void clear();

private:
    void setupTable(QTableView* table);

    std::unique_ptr<Ui::BookHorizontalView> ui_;
    std::unique_ptr<BookSideModel> emptyAsk_;
    std::unique_ptr<BookSideModel> emptyBid_;
};
