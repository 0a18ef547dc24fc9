#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtGui/QColor>

#include <functional>
#include <memory>
#include <vector>

#include "blotter/model/OrderBookEntry.h"

// One side of a book (bids or asks) as a table model, rows in the order the server sent them.
// Changed on the UI thread only. A refill compares the new rows with the shown ones and emits
// at most one ranged dataChanged for the rows whose texts changed, plus one insert or one
// remove at the end, so a live book never redraws cell by cell.
class BookSideModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Side { Bid, Ask };
    enum Column { PriceColumn = 0, SizeColumn, OperatorColumn, AccountColumn, SymbolColumn, ColumnCount };
    // Raw value of a cell: price and size as numbers, the other columns as text.
    static constexpr int SortRole = Qt::UserRole;
    // Owner of the level (an Owner value), for delegates that draw the highlight border.
    static constexpr int OwnerRole = Qt::UserRole + 1;

    // Whose level it is, as the logged-in user sees it.
    enum class Owner { None = 0, OwnAccount = 1, House = 2 };
    using OwnerClassifier = std::function<Owner(const OrderBookEntry&)>;
    using Row = std::shared_ptr<const OrderBookEntry>;

    static inline const QColor kBidColor{QStringLiteral("green")};
    static inline const QColor kAskColor{QStringLiteral("red")};
    static inline const QColor kHighlightText{QStringLiteral("#ffffff")};
    static inline const QColor kOwnAccountBackground{QStringLiteral("#3e782b")};
    static inline const QColor kOwnAccountBorder{QStringLiteral("#856714")};
    static inline const QColor kHouseBackground{QStringLiteral("#2b3178")};
    static inline const QColor kHouseBorder{QStringLiteral("#e01919")};

    explicit BookSideModel(Side side, QObject* parent = nullptr);

    Side side() const { return side_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // UI thread. The side becomes exactly these rows.
    void replaceAll(std::vector<Row> rows);
    // UI thread. One remove of every row.
    void clear();

    // The level shown on a row (the first row is the best level); null out of range.
    Row entryAt(int row) const;
    const std::vector<Row>& rows() const { return rows_; }
    bool isEmpty() const { return rows_.empty(); }

    // Who owns a level, decided by the session (the user's accounts, the house broker code);
    // read at every data() call, so a change shows at the next refill. UI thread only.
    // Without a classifier every level is Owner::None.
    static void setOwnerClassifier(OwnerClassifier classifier);
    static Owner ownerOf(const OrderBookEntry& entry);

private:
    Side side_;
    std::vector<Row> rows_;
};
