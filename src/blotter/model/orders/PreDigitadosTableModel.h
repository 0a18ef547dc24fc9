#pragma once

#include "routing.pb.h"

#include <QtCore/QAbstractTableModel>

#include <vector>

// The pre-typed orders, one per row: time, side, symbol, settlement, destination, quantity,
// price, amount, account, limit and the delete cell, each cell written as the orders tables
// write the same field; the side coloured; SortRole gives each column's raw value (the
// instant, the side's declaration order, numbers as numbers, texts as texts). UI thread only.
class PreDigitadosTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Side, Symbol, SettlType, Market, Qty, Px, Amount, Account, Limit, Delete, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;

    explicit PreDigitadosTableModel(QObject* parent = nullptr);

    // The whole list in one change.
    void setOrders(std::vector<messages::Order> orders);
    const std::vector<messages::Order>& orders() const { return rows_; }
    const messages::Order& orderAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The side colours read on the day style's light background, or the night one's dark one.
    void setDayMode(bool day);

    static QString text(const messages::Order& order, int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<messages::Order> rows_;
    bool dayMode_ = false;
};
