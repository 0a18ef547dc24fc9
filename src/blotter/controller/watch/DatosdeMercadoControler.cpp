/*
 * Builds the widget from its generated form and keeps a pointer to the form's tab pane for
 * callers.
 */
#include "blotter/controller/watch/DatosdeMercadoControler.h"

#include "ui_DatosdeMercado.h"

#include <QtWidgets/QTabWidget>

DatosdeMercadoControler::DatosdeMercadoControler(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DatosdeMercado>()) {
    ui_->setupUi(this);
    tpMkData_ = ui_->tpMkData;
}

DatosdeMercadoControler::~DatosdeMercadoControler() = default;
