#pragma once

#include <QtCore/QAbstractProxyModel>

// A flat table model with its rows in reverse order: the source's last row is row 0. The
// vertical book draws its offers through it, so the best offer (the source's row 0) sits at the
// bottom of the offer table, next to the bids. Columns, roles and headers pass through.
class ReversedRowsProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ReversedRowsProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int sourceRows() const;
    int flip(int row) const { return sourceRows() - 1 - row; }

    QList<QMetaObject::Connection> connections_;
};
