/*
 * Builds the vertical book's form and hands its offer and bid tables to the base class, which
 * fills and draws them.
 */
#include "blotter/controller/BookVerticalController.h"

#include "ui_BookVerticalView.h"

BookVerticalController::BookVerticalController(QWidget* parent)
    : BookViewController(parent), ui_(std::make_unique<Ui::BookVerticalView>()) {
    ui_->setupUi(this);
    attachTables(ui_->offerViewTable, ui_->bidViewTable, BookLevelDelegate::Layout::Vertical);
}

BookVerticalController::~BookVerticalController() = default;
