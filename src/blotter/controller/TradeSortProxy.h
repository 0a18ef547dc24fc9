#pragma once

#include <QtCore/QSortFilterProxyModel>

// The sorted view of a trade tape: compares the sort role's raw values and breaks ties with
// the arrival sequence role, so equal times or prices keep a stable order under live data.
class TradeSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    TradeSortProxy(int sortRole, int sequenceRole, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int sequenceRole_;
};
