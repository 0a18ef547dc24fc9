#include "blotter/controller/watch/DatosdeMercadoControler.h"

#include "blotter/utils/FieldHash.h"
#include "ui_DatosdeMercado.h"

#include <QtWidgets/QTabWidget>

DatosdeMercadoControler::DatosdeMercadoControler(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DatosdeMercado>()) {
    ui_->setupUi(this);
    tpMkData_ = ui_->tpMkData;
}

DatosdeMercadoControler::~DatosdeMercadoControler() = default;

std::int32_t DatosdeMercadoControler::hashCode() const { return FieldHash().identity(tpMkData_).value(); }

QString DatosdeMercadoControler::toString() const {
    return QStringLiteral("DatosdeMercadoControler(tpMkData=") +
           (tpMkData_ ? QStringLiteral("QTabWidget(") + tpMkData_->objectName() + QStringLiteral(")")
                      : QStringLiteral("null")) +
           QStringLiteral(")");
}
