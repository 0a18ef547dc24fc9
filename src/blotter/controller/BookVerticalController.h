#pragma once

#include <QtWidgets/QWidget>

#include <memory>

class BookSideModel;
class BookVO;
class QTableView;
namespace Ui {
class BookVerticalView;
}

// The vertical single-instrument book (view "BookVerticalView"): the offer and bid tables.
// Whoever shows the view binds the tables to a book's sides; unbound they show an empty side.
class BookVerticalController : public QWidget {
    Q_OBJECT
public:
    explicit BookVerticalController(QWidget* parent = nullptr);
    ~BookVerticalController() override;

    QTableView* offerViewTable() const;
    QTableView* bidViewTable() const;
    // Both tables show these sides (null: an empty side).
    void setSides(BookSideModel* ask, BookSideModel* bid);
    void bind(const BookVO& book);
    // Both tables show a new empty side.
    void clear();

private:
    void setupTable(QTableView* table);

    std::unique_ptr<Ui::BookVerticalView> ui_;
    std::unique_ptr<BookSideModel> emptyAsk_;
    std::unique_ptr<BookSideModel> emptyBid_;
};
