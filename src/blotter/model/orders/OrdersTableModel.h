#pragma once

#include "routing.pb.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One order per row in the 31 columns of the orders tables. The display text follows the
// columns' formats; lessThan orders rows on each column's raw value (numbers and times as
// numbers, enumerations by their declaration order, texts and names as texts). UI thread only.
class OrdersTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Time,
        Side,
        Symbol,
        SettlType,
        Market,
        Broker,
        OrdType,
        Qty,
        Iceberg,
        Px,
        Amount,
        LastPx,
        LastQty,
        AvgPrice,
        ExecQty,
        Leave,
        Tif,
        HandlInst,
        Id,
        ClOrdID,
        OrderID,
        ExecID,
        ExecType,
        Status,
        Text,
        Account,
        Username,
        Basket,
        Spread,
        Limit,
        Strategy,
        ColumnCount
    };
    struct ColumnInfo {
        const char* header;  // UTF-8
        int width;
        int minimumWidth;  // 0: none
        bool shownAtStart;
    };
    explicit OrdersTableModel(QObject* parent = nullptr);

    static const ColumnInfo& columnInfo(int column);
    // The basket layout's extra column of "X" buttons, after the 31.
    static constexpr int DeleteColumn = ColumnCount;
    void setDeleteColumn(bool shown);
    bool hasDeleteColumn() const { return deleteColumn_; }

    // The columns the compact layout hides.
    static const std::vector<Column>& lightHiddenColumns();

    // A row whose report is not plain truth (report_check::doubt) reads its status plus
    // " (revisar)", and the status cell's tip says why. `review` is the orders model's reason
    // when it has one (it knows the order's earlier reports); without it the row's own report
    // is checked.
    //
    // Replaces the row with the order's id (only the cells that changed are signalled), or
    // appends one.
    void upsert(const messages::Order& order, const std::optional<std::string>& review = std::nullopt);
    // The rows of a burst, each as upsert takes it; the new ones appended in one insertion (a
    // sorted view above redoes its mapping once per insertion, not once per row). `reviews`,
    // parallel to `orders` where given, as upsert's `review`.
    void upsertAll(const std::vector<messages::Order>& orders, const std::vector<std::string>& reviews = {});
    // Appends a row whatever its id (executed rows: one per execution).
    void append(const messages::Order& order);
    // `reviews`, parallel to `orders` where given, as upsert's `review`.
    void setOrders(const std::vector<messages::Order>& orders, const std::vector<std::string>& reviews = {});
    void removeRowAt(int row);
    // The rows of a buy or a sell are white on the night style; on the day style they keep the
    // sheet's text colour, white being unreadable there.
    void setDayMode(bool day);
    // While the link is down every row is the last one known: grey, italic, with a tip saying so.
    void setLastKnown(bool lastKnown);
    bool lastKnown() const { return lastKnown_; }
    // The text colour of the rows while they are the last known.
    static QColor lastKnownText(bool day);
    void clear();

    const messages::Order& orderAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const std::vector<messages::Order>& orders() const { return rows_; }
    // Why the row is marked for review; empty when it is not.
    const QString& reviewAt(int row) const { return reviews_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell texts, as the table shows them.
    static QString text(const messages::Order& order, int column);
    // Whether row `left` comes before row `right` in the column's ascending order.
    bool lessThan(int left, int right, int column) const;
    // "HH:mm:ss.zzz" in Santiago, one second after the order's time.
    static QString timeText(const messages::Order& order);
    static constexpr const char* kLastKnownTip = "Sin conexión con el servidor: último dato conocido.";
    // The status word of the status column ("NUEVA", "CALZADA", ...).
    static QString statusText(messages::OrderStatus status);

private:
    using RowTexts = std::array<QString, ColumnCount>;
    static QString reviewOf(const messages::Order& order, const std::optional<std::string>& review);
    void reindex(int from);
    // Each column's sort key of a row, kept beside the rows so a sort compares plain numbers
    // in one array instead of reading every order.
    void setKeys(int row);
    // Inside begin/endInsertRows: the order as the last row, with its review, texts and keys.
    void pushRow(const messages::Order& order, const std::optional<std::string>& review);
    void rebuildKeys();
    // The row's cell texts, formatted the first time the row is drawn and dropped whenever the
    // row changes: a repaint reads them instead of formatting numbers and times again.
    const RowTexts& textsAt(int row) const;

    std::vector<messages::Order> rows_;
    std::vector<QString> reviews_;                          // parallel to rows_
    mutable std::vector<std::unique_ptr<RowTexts>> texts_;  // parallel to rows_
    std::array<std::vector<quint64>, ColumnCount> keys_;    // by column, parallel to rows_
    QHash<QString, int> rowById_;                           // upserted rows only
    bool dayMode_ = false;
    bool deleteColumn_ = false;
    bool lastKnown_ = false;
};
