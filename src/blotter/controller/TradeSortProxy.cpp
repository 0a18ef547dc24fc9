/*
 * Orders trades by the sort role and falls back on their arrival sequence.
 */
#include "blotter/controller/TradeSortProxy.h"

#include <QtCore/QVariant>

TradeSortProxy::TradeSortProxy(int sortRole, int sequenceRole, QObject* parent)
    : QSortFilterProxyModel(parent), sequenceRole_(sequenceRole) {
    setSortRole(sortRole);
    setDynamicSortFilter(true);
}

bool TradeSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    const auto order = QVariant::compare(a, b);
    if (order != QPartialOrdering::Equivalent && order != QPartialOrdering::Unordered)
        return order == QPartialOrdering::Less;
    // Reached on equal or incomparable values: for equal times with sequences 7 and 8, ascending
    // gives 7, 8 and descending 8, 7.
    return left.data(sequenceRole_).toULongLong() < right.data(sequenceRole_).toULongLong();
}
