/*
 * Sorts a trade tape by its raw sort values and recolours its text for the window it is shown in.
 * Everything except the foreground role and replaced column titles passes through from the source
 * model.
 */
#include "blotter/model/market/TradeSortProxy.h"

#include "blotter/model/market/TradeTapeModel.h"

#include <QtCore/QVariant>

TradeSortProxy::TradeSortProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(TradeTapeModel::SortRole);
    setDynamicSortFilter(true);
}

QVariant TradeSortProxy::data(const QModelIndex& index, int role) const {
    if (role != Qt::ForegroundRole)
        return QSortFilterProxyModel::data(index, role);
    // The source answers foreground with night colours, so the colour is worked out again from the
    // style class and this view's day_.
    const QString style = QSortFilterProxyModel::data(index, TradeTapeModel::StyleClassRole).toString();
    return TradeTapeModel::tapeCellLook(role, !style.isEmpty(), false, style, day_);
}

QVariant TradeSortProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && headers_.contains(section))
        return headers_.value(section);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

void TradeSortProxy::setHeaderTexts(QMap<int, QString> texts) {
    headers_ = std::move(texts);
    // Without columns the last section would be -1.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TradeSortProxy::setDayMode(bool day) {
    if (day == day_)
        return;
    day_ = day;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

bool TradeSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    const auto order = QVariant::compare(a, b);
    // Equal values, and ones Qt cannot order, fall through to the arrival number: two trades at
    // 10.5 numbered 7 and 9 put 7 first when ascending.
    if (order != QPartialOrdering::Equivalent && order != QPartialOrdering::Unordered)
        return order == QPartialOrdering::Less;
    return left.data(TradeTapeModel::SequenceRole).toULongLong() <
           right.data(TradeTapeModel::SequenceRole).toULongLong();
}
