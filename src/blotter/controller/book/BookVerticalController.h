#pragma once

#include "blotter/controller/book/BookViewController.h"

#include <memory>

class QSplitter;
class ReversedRowsProxy;
namespace Ui {
class BookVerticalView;
}

// The vertical single-instrument book (view "BookVerticalView"): the offers above the bids in a
// split of two tables 170 px high, the divider in the middle. The offer table draws its rows
// bottom-up through a reversing proxy, so the best offer sits right above the divider and the
// best bid right below it; both show price then quantity, with no header row.
class BookVerticalController : public BookViewController {
    Q_OBJECT
public:
    static constexpr int kTableHeight = 170;

    explicit BookVerticalController(QWidget* parent = nullptr);
    ~BookVerticalController() override;

    QSplitter* bookSplit() const;
    // Shows or hides a table's column header row; a null table is left alone.
    static void applyHeaderVisibility(QTableView* table, bool show);
    static void hideTableHeader(QTableView* table) { applyHeaderVisibility(table, false); }

protected:
    void arrangeColumns() override;
    void noSelection() override;
    QAbstractItemModel* offerModelFor(BookSideModel* ask) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitPriceColumn();
    static constexpr int kCellPadding = 14;
    void centreDivider();

    std::unique_ptr<Ui::BookVerticalView> ui_;
    ReversedRowsProxy* reversedOffers_ = nullptr;
};
