/*
 * Declares a book view that adds only its form; the destructor is defined where the form's
 * generated type is complete.
 */
#pragma once

#include "blotter/controller/BookViewController.h"

#include <memory>

namespace Ui {
class BookHorizontalView;
}

// The horizontal single-instrument book (view "BookHorizontalView").
class BookHorizontalController : public BookViewController {
    Q_OBJECT
public:
    explicit BookHorizontalController(QWidget* parent = nullptr);
    ~BookHorizontalController() override;

private:
    std::unique_ptr<Ui::BookHorizontalView> ui_;
};
