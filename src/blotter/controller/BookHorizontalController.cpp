/*
 * Builds the horizontal book's form and hands its offer and bid tables to the base class, which
 * fills and draws them.
 */
#include "blotter/controller/BookHorizontalController.h"

#include "ui_BookHorizontalView.h"

BookHorizontalController::BookHorizontalController(QWidget* parent)
    : BookViewController(parent), ui_(std::make_unique<Ui::BookHorizontalView>()) {
    ui_->setupUi(this);
    attachTables(ui_->offerViewTable, ui_->bidViewTable, BookLevelDelegate::Layout::Horizontal);
}

BookHorizontalController::~BookHorizontalController() = default;
