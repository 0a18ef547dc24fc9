#pragma once

#include <QtCore/QAbstractTableModel>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "blotter/base/FollowerMark.h"
#include "blotter/model/market/OrderBookEntry.h"

// One side of a book (bids or asks) as a table model, rows in the order the server sent them.
// Changed on the UI thread only. A refill compares the new rows with the shown ones and emits
// at most one ranged dataChanged for the rows whose texts changed, plus one insert or one
// remove at the end, so a live book never redraws cell by cell. Most books are shown by no
// view: their refills may be kept unbuilt (replaceLater) and built when something reads the
// side or connects to it.
class BookSideModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Side { Bid, Ask };
    enum Column { PriceColumn = 0, SizeColumn, OperatorColumn, AccountColumn, SymbolColumn, ColumnCount };
    // Raw value of a cell: price and size as numbers, the other columns as text.
    static constexpr int SortRole = Qt::UserRole;
    // Owner of the level (an Owner value); the views' delegate colours the cell by it.
    static constexpr int OwnerRole = Qt::UserRole + 1;
    // The side of the model (a Side value), also through a proxy.
    static constexpr int SideRole = Qt::UserRole + 2;
    // Owner of the level as the ten-book window's panes mark it (an Owner value: OwnAccount,
    // HouseOperator or Plain).
    static constexpr int PaneOwnerRole = Qt::UserRole + 3;

    // Whose level it is, as the logged-in user sees it. No colours here: the UI picks them.
    enum class Owner { Plain = 0, OwnAccount = 1, HouseOperator = 2, HouseAccount = 3 };
    using OwnerClassifier = std::function<Owner(const OrderBookEntry&)>;
    using Row = std::shared_ptr<const OrderBookEntry>;

    explicit BookSideModel(Side side, QObject* parent = nullptr);

    Side side() const { return side_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A run of neighbouring rows whose texts changed, over the columns that changed in it.
    struct ChangedCells {
        int first, last, left, right;
        bool operator==(const ChangedCells&) const = default;
    };
    // Any thread: the runs of the rows both sides hold (the common rows, by position) whose texts
    // differ between `was` and `now`; a row held by both is unchanged. No null rows.
    static std::vector<ChangedCells> changesBetween(const std::vector<Row>& was, const std::vector<Row>& now);

    // UI thread. The side becomes exactly these rows; returns the rows it no longer holds, so
    // that the caller chooses the thread that releases them.
    std::vector<Row> replaceAll(std::vector<Row> rows);
    // UI thread. As replaceAll, for rows made elsewhere together with their changes against the
    // rows the side shows (changesBetween(rows(), rows), no null rows): the side only swaps them in.
    std::vector<Row> swapIn(std::vector<Row> rows, const std::vector<ChangedCells>& changes);
    // UI thread. One remove of every row.
    void clear();

    using Build = std::function<std::vector<Row>()>;
    using Release = std::function<void(std::vector<Row>)>;
    // UI thread: whether a view or proxy follows the side.
    bool watched() const;
    // UI thread: `hook` runs whenever something connects to the side (its owner then hands it
    // what it keeps for sides nobody follows at the next frame).
    void setOnFollowed(std::function<void()> hook) { onFollowed_ = std::move(hook); }
    // UI thread, for a side nobody watches: the side becomes what `build` makes, built when
    // the side is next read or connected to (a refill replaced before then is never built);
    // the rows it replaces go to `release`, as replaceAll returns them. A failing build leaves
    // the rows as they were.
    void replaceLater(Build build, Release release);
    // UI thread: whether rows given to replaceLater wait to be built.
    bool waitsToBeBuilt() const { return static_cast<bool>(unbuilt_); }

    // The level shown on a row (the first row is the best level); null out of range.
    Row entryAt(int row) const;
    const std::vector<Row>& rows() const {
        build();
        return rows_;
    }
    bool isEmpty() const { return rows().empty(); }

    // Who owns a level, decided by the session (the user's record and the house settings; see
    // BookOwnerRules). Read at every data() call; every side tells its views that the owners of
    // its rows changed. UI thread only. Without a classifier every level is Owner::Plain.
    static void setOwnerClassifier(OwnerClassifier classifier);
    static Owner ownerOf(const OrderBookEntry& entry);
    // Both rules at once (the views' and the panes'), with one notice to the sides.
    static void setOwnerClassifiers(OwnerClassifier classifier, OwnerClassifier paneClassifier);
    static Owner paneOwnerOf(const OrderBookEntry& entry);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    // The first and last column whose texts differ between two rows of a level; (-1, -1) when none.
    static std::pair<int, int> changedColumns(const OrderBookEntry& was, const OrderBookEntry& now);
    void ownersChanged();
    // `changes`: those of rows against rows_, or null to work them out when someone follows.
    std::vector<Row> replaceWith(std::vector<Row> rows, const std::vector<ChangedCells>* changes);
    // On the side's thread: brings the kept answer of who follows the side up to date (false
    // elsewhere). askWatched asks Qt: whether anything follows, and whether dataChanged has a receiver.
    bool followers() const;
    std::pair<bool, bool> askWatched() const;
    // Builds a refill kept unbuilt. Nobody watched the side since it was kept: no signals.
    void build() const;

    Side side_;
    mutable std::vector<Row> rows_;
    mutable Build unbuilt_;
    mutable Release release_;
    mutable FollowerMark followers_;        // watched: read by any thread, kept by the side's
    mutable bool changesFollowed_ = false;  // the side's thread
    std::function<void()> onFollowed_;
};
