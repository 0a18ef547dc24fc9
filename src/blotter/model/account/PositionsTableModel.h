#pragma once

#include "blotter.pb.h"

#include <QtCore/QAbstractTableModel>

#include <vector>

// The rows of the intraday positions table: the positions as received, one row each, never
// merged. Numbers show with five decimals; buy figures in the buy colour, sell figures in the
// sell colour, net figures uncoloured. SortRole gives raw values ("Mercado" by the
// destinations' declaration order). UI thread only.
class PositionsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Symbol,
        Market,
        Account,
        BuySent,
        BuyWorking,
        BuyTrade,
        BuyPx,
        BuyCashBought,
        SellSent,
        SellWorking,
        SellTrade,
        SellPx,
        SellCash,
        NetQty,
        NetPx,
        NetAmount,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;

    explicit PositionsTableModel(QObject* parent = nullptr);

    // Replaces every row at once.
    void setRows(std::vector<messages::Position> rows);
    const std::vector<messages::Position>& rows() const { return rows_; }
    void setDayMode(bool day);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static double number(const messages::Position& p, int column);

private:
    std::vector<messages::Position> rows_;
    bool day_ = false;
};
