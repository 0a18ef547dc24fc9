#pragma once

#include <QtCore/QSortFilterProxyModel>

// The pre-typed orders as their table shows them, sorted on PreDigitadosTableModel::SortRole;
// "Eliminar" is no sort key: a sort by it leaves the order as it was.
class PreDigitadosSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit PreDigitadosSortProxy(QObject* parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
};
