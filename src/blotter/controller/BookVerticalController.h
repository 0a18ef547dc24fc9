/*
 * Declares a book view that adds only its form; the destructor is defined where the form's
 * generated type is complete.
 */
#pragma once

#include "blotter/controller/BookViewController.h"

#include <memory>

namespace Ui {
class BookVerticalView;
}

// The vertical single-instrument book (view "BookVerticalView").
class BookVerticalController : public BookViewController {
    Q_OBJECT
public:
    explicit BookVerticalController(QWidget* parent = nullptr);
    ~BookVerticalController() override;

private:
    std::unique_ptr<Ui::BookVerticalView> ui_;
};
