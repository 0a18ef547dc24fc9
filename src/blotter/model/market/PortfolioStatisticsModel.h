#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <array>
#include <cstdint>
#include <vector>

class DecimalFormat;
class StatisticVO;

// The rows of one watch-list grid: the instruments' shared statistic rows (StatisticVO, owned
// by their books), one per instrument, in 18 columns. A cell's text is made when the view asks
// for it, so only the rows on screen are formatted; a number column keeps the text it made
// until its number changes. Live changes of the rows are coalesced:
// every change marks its row and one ranged dataChanged goes out at most every
// kFlushIntervalMs, so a busy feed costs a few redraws a second and a row on screen is never
// older than that plus a display frame and a repaint: within the quarter second a watch list
// promises, with room for a busy UI thread.
class PortfolioStatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // In the grid's column order; each column's settings key is ColumnConfig::fields()[column].
    enum Column {
        SymbolColumn = 0,
        SettlTypeColumn,
        ImbalanceColumn,
        MarketColumn,
        BidQtyColumn,
        BidPxColumn,
        AskPxColumn,
        AskQtyColumn,
        OpenColumn,
        CloseColumn,
        HighColumn,
        LowColumn,
        AmountColumn,
        VolumeColumn,
        VwapColumn,
        DesbalTheoricColumn,
        PriceTheoricColumn,
        AmountTheoricColumn,
        ColumnCount
    };
    // The column's style class ("buyOrder", "sellOrder" or empty).
    static constexpr int StyleClassRole = Qt::UserRole + 1;
    // The value the column sorts by (numbers as numbers).
    static constexpr int SortRole = Qt::UserRole + 2;

    struct ColumnInfo {
        const char* header;  // UTF-8
        int width;           // preferred width
    };
    static const std::array<ColumnInfo, ColumnCount>& columns();
    // The shared format of a formatted number column; null for the others.
    static const DecimalFormat* formatOf(int column);

    static constexpr int kFlushIntervalMs = 160;

    explicit PortfolioStatisticsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void append(StatisticVO* row);
    // Several rows with one insert (a watch list arriving whole); null ones are skipped.
    void append(const std::vector<StatisticVO*>& rows);
    void removeAt(int row);
    void clear();
    int indexOf(const StatisticVO* row) const;
    // Null when out of range or when the row's book is gone.
    StatisticVO* rowAt(int row) const;
    std::vector<StatisticVO*> rows() const;
    // Redraws every row (the grid's "refresh").
    void refresh();
    // UI thread. Off (its grid out of sight): the rows' changes are not followed, so statistics
    // that nothing else follows wait for the hidden models' tick. On again: every row is
    // followed and redrawn at once.
    void setFollowing(bool on);
    bool following() const { return following_; }
    // Colours of the day or the night sheet.
    void setDayMode(bool day);
    // The cell texts the grids have formatted from numbers, over every grid (UI thread; for
    // measuring what painting costs).
    static std::uint64_t textsFormatted();

private:
    void follow(StatisticVO* row);
    void markChanged(const QObject* row);
    void flush();
    void reindex();

    // The text a number column made last, for the number it made it from.
    struct CellText {
        bool known = false;
        double number = 0;
        QString text;
    };
    struct Row {
        QPointer<StatisticVO> vo;
        mutable std::array<CellText, ColumnCount> texts;
    };
    QString display(const Row& row, int column) const;

    std::vector<Row> rows_;
    QHash<const QObject*, int> positions_;
    bool dayMode_ = false;
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
    bool symbolChanged_ = false;
    bool following_ = true;
    QTimer flushTimer_;
    bool flushWaiting_ = false;  // the timer ran out; the flush waits for the frames' idle time
};
