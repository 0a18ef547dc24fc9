#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QTimer>

#include <cstddef>
#include <optional>
#include <vector>

#include "blotter/model/market/TradeListModel.h"
#include "marketdata.pb.h"

// The market-wide trades (Repository::tradeGenerales) as a table. Each tape view holds its own
// copy of the shared list: the client actor reports where rows were inserted, the model
// coalesces a burst of reports and takes one fresh copy per burst (one insert at the end, or a
// reset when rows landed in the middle). When the shared list drops its oldest rows (it keeps
// a bounded number, MarketModel::kTradeGeneralesCap) the copy drops the same rows, with one
// remove: a reset would have the sorted view sort the whole list again. A row's texts are made
// once, when a view first asks for them.
class TradeGeneralTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The instrument tape's columns in the same places, then the settlement type.
    enum Column {
        TimeColumn = TradeListModel::TimeColumn,
        PriceColumn = TradeListModel::PriceColumn,
        QtyColumn = TradeListModel::QtyColumn,
        SymbolColumn = TradeListModel::SymbolColumn,
        BuyerColumn = TradeListModel::BuyerColumn,
        SellerColumn = TradeListModel::SellerColumn,
        IdColumn = TradeListModel::IdColumn,
        SettlTypeColumn = TradeListModel::ColumnCount,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;
    // "nq" on the house's broker cells, "notnq" on other known brokers, empty otherwise.
    static constexpr int StyleClassRole = Qt::UserRole + 1;
    static constexpr int SequenceRole = Qt::UserRole + 2;

    explicit TradeGeneralTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows [first, first + count) of the shared list are new; applied at once during a frame tick,
    // otherwise on the next turn of the loop.
    void appended(std::size_t first, std::size_t count);
    // Takes the shared list now (also what a pending burst does).
    void reload();
    // The shared list dropped its `count` oldest rows.
    void trimmed(std::size_t count);
    const messages::TradeGeneral* tradeAt(int row) const;

private:
    void flush();

    struct Texts {
        QString time;
        QString price;
        QString qty;
        QString symbol;
        QString buyer;
        QString seller;
        QString settlType;
    };
    struct Row {
        messages::TradeGeneral trade;
        mutable std::optional<Texts> texts;
    };
    static const Texts& textsOf(const Row& row);
    void take(std::vector<messages::TradeGeneral> trades);

    std::vector<Row> rows_;
    std::size_t pendingFirst_ = 0;
    bool pending_ = false;
    QTimer flushTimer_;
};
