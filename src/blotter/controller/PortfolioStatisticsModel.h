#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <vector>

class StatisticVO;

// The rows of one watch-list grid: the instruments' shared statistic rows (StatisticVO, owned
// by their books), one per instrument. Live changes of the rows are coalesced: every change
// marks its row and one ranged dataChanged goes out on the next turn of the loop.
class PortfolioStatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        SymbolColumn = 0,
        BidQtyColumn,
        BidPxColumn,
        AskPxColumn,
        AskQtyColumn,
        LastColumn,
        DeltaColumn,
        VolumeColumn,
        ColumnCount
    };

    explicit PortfolioStatisticsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void append(StatisticVO* row);
    void removeAt(int row);
    void clear();
    int indexOf(const StatisticVO* row) const;
    // Null when out of range or when the row's book is gone.
    StatisticVO* rowAt(int row) const;
    std::vector<StatisticVO*> rows() const;
    // Redraws every row (the grid's "refresh").
    void refresh();
    // Bid colours of the day or the night sheet (the offer is red in both).
    void setDayMode(bool day);

private:
    void markChanged(const QObject* row);
    void flush();

    std::vector<QPointer<StatisticVO>> rows_;
    bool dayMode_ = false;
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
    QTimer flushTimer_;
};
