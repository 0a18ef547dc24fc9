/*
 * Wraps the generated blotter view and keeps a pointer to the most recently built instance, which
 * current() returns.
 */
#include "blotter/controller/RoutingController.h"

#include "ui_RoutingView.h"

#include <QtCore/QPointer>

namespace {

// QPointer turns null by itself when the widget is destroyed, so the destructor has nothing to
// unregister.
QPointer<RoutingController>& registered() {
    static QPointer<RoutingController> p;
    return p;
}

}  // namespace

RoutingController::RoutingController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::RoutingView>()) {
    ui_->setupUi(this);
    registered() = this;
}

// Defined here because unique_ptr needs the complete Ui::RoutingView to delete it.
RoutingController::~RoutingController() = default;

RoutingController* RoutingController::current() { return registered().data(); }

QPushButton* RoutingController::best() const { return ui_->best; }
QPushButton* RoutingController::hit() const { return ui_->hit; }
QPushButton* RoutingController::replaceOrder() const { return ui_->replaceOrder; }
QTabWidget* RoutingController::tabRouting() const { return ui_->tabRouting; }
