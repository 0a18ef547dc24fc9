#pragma once

#include "blotter/controller/book/BookViewController.h"

#include <memory>

namespace Ui {
class BookHorizontalView;
}

// The horizontal single-instrument book (view "BookHorizontalView"): the bids ("Cantidad",
// "Precio") beside the offers ("Precio", "Cantidad"), so the best bid and the best offer share
// the first row with their prices in the middle. Columns 121 px wide; the bid table is fixed at
// their sum and neither table takes extra width.
class BookHorizontalController : public BookViewController {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 121;

    explicit BookHorizontalController(QWidget* parent = nullptr);
    ~BookHorizontalController() override;

protected:
    void arrangeColumns() override;

private:
    std::unique_ptr<Ui::BookHorizontalView> ui_;
};
