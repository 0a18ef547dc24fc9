// The screen's record form (text form, equality, hash), kept apart from its wiring.
#include "blotter/controller/watch/DatosdeMercadoControler.h"

#include "blotter/utils/FieldHash.h"

#include <QtWidgets/QTabWidget>

// Two holders are equal when they point at the same pane, or when both have none.
bool DatosdeMercadoControler::equals(const DatosdeMercadoControler& other) const {
    return tpMkData_ == other.tpMkData_;
}

// Built from the same pointer that equals compares.
std::int32_t DatosdeMercadoControler::hashCode() const { return FieldHash().identity(tpMkData_).value(); }

// Without a pane the result is "DatosdeMercadoControler(tpMkData=null)".
QString DatosdeMercadoControler::toString() const {
    return QStringLiteral("DatosdeMercadoControler(tpMkData=") +
           (tpMkData_ ? QStringLiteral("QTabWidget(") + tpMkData_->objectName() + QStringLiteral(")")
                      : QStringLiteral("null")) +
           QStringLiteral(")");
}
