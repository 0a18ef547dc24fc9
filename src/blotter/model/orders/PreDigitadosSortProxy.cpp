/*
 * Hands sorts on to the base class except one by the button column; column -1 still passes, and
 * brings back the source model's order.
 */
#include "blotter/model/orders/PreDigitadosSortProxy.h"

#include "blotter/model/orders/PreDigitadosTableModel.h"

PreDigitadosSortProxy::PreDigitadosSortProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(PreDigitadosTableModel::SortRole);
}

void PreDigitadosSortProxy::sort(int column, Qt::SortOrder order) {
    if (column != PreDigitadosTableModel::Delete)
        QSortFilterProxyModel::sort(column, order);
}
