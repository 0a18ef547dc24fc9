/*
 * Shows a flat source upside down through one formula, flip(), shared by index mapping, row
 * headers and the forwarded change signals. Views read cells through the base class's data(),
 * which asks mapToSource() for the source cell. setSourceModel() ties each of the source's "about
 * to" signals and its partner to the matching begin and end here, so the pairs must stay matched.
 * Counts are read live from the source, and without one the table is empty.
 */
#include "blotter/model/ReversedRowsProxy.h"

ReversedRowsProxy::ReversedRowsProxy(QObject* parent) : QAbstractProxyModel(parent) {}

int ReversedRowsProxy::sourceRows() const { return sourceModel() ? sourceModel()->rowCount() : 0; }

void ReversedRowsProxy::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // Old connections go first: setting the same source twice would otherwise run each lambda
    // twice and open two inserts for one.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Row numbers are taken before the source changes: `n` is its count at that moment.
        connections_ << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                [this](const QModelIndex&, int first, int last) {
                                    const int n = sourceRows();
                                    // The block lands at the mirrored gap. With n = 5, inserting
                                    // source rows 0 to 1 opens proxy rows 5 to 6, and appending at
                                    // source row 5 opens proxy row 0.
                                    beginInsertRows(QModelIndex(), n - first, n - first + (last - first));
                                });
        connections_ << connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
        connections_ << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                [this](const QModelIndex&, int first, int last) {
                                    const int n = sourceRows();
                                    // `last` mirrors to the smaller proxy row, so it gives the
                                    // start: with n = 5, source rows 0 to 1 are proxy rows 3 to 4.
                                    beginRemoveRows(QModelIndex(), n - 1 - last, n - 1 - first);
                                });
        connections_ << connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
        connections_ << connect(source, &QAbstractItemModel::dataChanged, this,
                                [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                                    if (!from.isValid() || !to.isValid())
                                        return;
                                    // Rows swap ends but columns do not: of 5 rows, source rows 1
                                    // to 2 become proxy rows 2 to 3, so the top left corner takes
                                    // its row from `to` and its column from `from`.
                                    emit dataChanged(index(flip(to.row()), from.column()),
                                                     index(flip(from.row()), to.column()), roles);
                                });
        connections_ << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connections_ << connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
        connections_ << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                [this] { emit layoutAboutToBeChanged(); });
        connections_ << connect(source, &QAbstractItemModel::layoutChanged, this, [this] { emit layoutChanged(); });
        connections_ << connect(source, &QAbstractItemModel::headerDataChanged, this,
                                [this](Qt::Orientation o, int first, int last) {
                                    if (o == Qt::Horizontal)
                                        emit headerDataChanged(o, first, last);
                                });
        connections_ << connect(source, &QObject::destroyed, this, [this] { setSourceModel(nullptr); });
    }
    endResetModel();
}

QModelIndex ReversedRowsProxy::mapToSource(const QModelIndex& proxyIndex) const {
    if (!sourceModel() || !proxyIndex.isValid())
        return {};
    return sourceModel()->index(flip(proxyIndex.row()), proxyIndex.column());
}

QModelIndex ReversedRowsProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceModel() || !sourceIndex.isValid())
        return {};
    // flip() is its own inverse (of 5 rows, 1 gives 3 and 3 gives 1), so both directions use it.
    return index(flip(sourceIndex.row()), sourceIndex.column());
}

QModelIndex ReversedRowsProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ReversedRowsProxy::parent(const QModelIndex&) const { return {}; }

int ReversedRowsProxy::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : sourceRows(); }

int ReversedRowsProxy::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QVariant ReversedRowsProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!sourceModel())
        return {};
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    // A vertical section is a proxy row: of 5 rows, section 0 takes the source's header 4.
    return sourceModel()->headerData(flip(section), orientation, role);
}
