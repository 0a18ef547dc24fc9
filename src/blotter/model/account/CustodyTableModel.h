#pragma once

#include "blotter.pb.h"
#include "blotter/model/account/CustodyRows.h"

#include <QtCore/QAbstractTableModel>

#include <optional>
#include <vector>

// The rows of the custody positions table, in the order they first arrived: one row per
// account and instrument, each account's rows as its last snapshot lists them. Every figure shows in the custody number
// format; SortRole gives the raw values, so every number column sorts by value. EditRole gives
// an editable cell's start text, in the table's own convention with every digit it holds.
// Cells are editable only while an administrator is logged in. UI thread only.
class CustodyTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Account,
        Instrument,
        AvailableQuantity,
        Ph,
        Pm,
        AveragePurchasePrice,
        PurchaseAmount,
        MarketPrice,
        MarketValue,
        PriceVariation,
        QtyGarantia,
        QtyPlazo,
        Simultaneous,
        Guarantee,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;

    explicit CustodyTableModel(QObject* parent = nullptr);

    // One batch: the rows of the snapshot's accounts it no longer lists go, the replaced rows
    // change in place, the new ones are appended, and the totals are summed once.
    void merge(const messages::SnapshotPositionHistory& snapshot);
    void clear();
    // Replaces the first row equal to `old` in every field; false (and nothing changes) when no
    // row is, because a merge replaced it meanwhile.
    bool replace(const messages::PositionHistory& old, const messages::PositionHistory& now);
    const std::vector<messages::PositionHistory>& rows() const { return rows_; }
    const CustodyRows::Totals& totals() const { return totals_; }

    void setEditable(bool editable);
    bool editable() const { return editable_; }
    // The field an editable column corrects; none for the others.
    static std::optional<CustodyRows::Field> fieldOf(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void totalsChanged(const CustodyRows::Totals& totals);

private:
    void sumTotals();

    std::vector<messages::PositionHistory> rows_;
    CustodyRows::Totals totals_;
    bool editable_ = false;
};
