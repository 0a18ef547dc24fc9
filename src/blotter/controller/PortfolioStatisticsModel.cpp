/*
 * Serves statistic rows to a table view and turns their change signals into few repaints.
 * Appending a row connects its signals to a marking step, which widens a range of dirty row
 * indexes and starts a timer; when the timer fires, the range goes out as one notification and is
 * reset. The rows are held by weak pointers, so an entry can turn null while still counting as a
 * row.
 */
#include "blotter/controller/PortfolioStatisticsModel.h"

#include "blotter/model/StatisticVO.h"

#include <QtGui/QColor>

#include <algorithm>

// Single shot with interval 0 fires once control is back in the event loop, so the changes made
// within one handler share a single flush.
PortfolioStatisticsModel::PortfolioStatisticsModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &PortfolioStatisticsModel::flush);
}

int PortfolioStatisticsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PortfolioStatisticsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PortfolioStatisticsModel::data(const QModelIndex& index, int role) const {
    // A row whose statistic was destroyed stays in the table as blank cells until it is removed.
    const StatisticVO* vo = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!vo)
        return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case SymbolColumn:
            return vo->getSymbol();
        case BidQtyColumn:
            // Fixed notation without decimals keeps large amounts readable: 12000000 stays in
            // digits, where the default format would give 1.2e+07.
            return QString::number(vo->getBidQty(), 'f', 0);
        case BidPxColumn:
            return vo->getBidPx();
        case AskPxColumn:
            return vo->getAskPx();
        case AskQtyColumn:
            return QString::number(vo->getAskQty(), 'f', 0);
        case LastColumn:
            return vo->getLast();
        case DeltaColumn:
            return vo->getDelta();
        case VolumeColumn:
            return QString::number(vo->getVolume(), 'f', 0);
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() == BidPxColumn || index.column() == BidQtyColumn)
            return QColor(dayMode_ ? QStringLiteral("#3d8636") : QStringLiteral("#18fc00"));
        if (index.column() == AskPxColumn || index.column() == AskQtyColumn)
            return QColor(QStringLiteral("#e50606"));
    }
    if (role == Qt::TextAlignmentRole && index.column() != SymbolColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant PortfolioStatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SymbolColumn:
        return QStringLiteral("Nemo");
    case BidQtyColumn:
        return QStringLiteral("Cant. Compra");
    case BidPxColumn:
        return QStringLiteral("Compra");
    case AskPxColumn:
        return QStringLiteral("Venta");
    case AskQtyColumn:
        return QStringLiteral("Cant. Venta");
    case LastColumn:
        return QString::fromUtf8("Último");
    case DeltaColumn:
        return QStringLiteral("Var %");
    case VolumeColumn:
        return QStringLiteral("Volumen");
    default:
        return {};
    }
}

void PortfolioStatisticsModel::append(StatisticVO* row) {
    if (!row)
        return;
    const int at = static_cast<int>(rows_.size());
    beginInsertRows({}, at, at);
    rows_.emplace_back(row);
    endInsertRows();
    // The lambda keeps the row's pointer rather than its index, because removals above it shift
    // the index. The current index is looked up when the signal arrives.
    auto mark = [this, row] { markChanged(row); };
    connect(row, &StatisticVO::symbolChanged, this, mark);
    connect(row, &StatisticVO::bidQtyChanged, this, mark);
    connect(row, &StatisticVO::bidPxChanged, this, mark);
    connect(row, &StatisticVO::askPxChanged, this, mark);
    connect(row, &StatisticVO::askQtyChanged, this, mark);
    connect(row, &StatisticVO::lastChanged, this, mark);
    connect(row, &StatisticVO::deltaChanged, this, mark);
    connect(row, &StatisticVO::volumeChanged, this, mark);
}

void PortfolioStatisticsModel::removeAt(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    StatisticVO* vo = rows_[static_cast<std::size_t>(row)].data();
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    // The same row may be listed once only, so its connections go with it.
    if (vo)
        disconnect(vo, nullptr, this, nullptr);
    dirtyFirst_ = dirtyLast_ = -1;
}

void PortfolioStatisticsModel::clear() {
    beginResetModel();
    // Entries already null are skipped: Qt dropped their connections when the object was
    // destroyed. Rows that live on must be disconnected, or they would keep calling this model.
    for (auto& row : rows_)
        if (row)
            disconnect(row.data(), nullptr, this, nullptr);
    rows_.clear();
    endResetModel();
    // The old indexes mean nothing after a reset. A timer still running then finds -1 and emits
    // nothing, unless a row was marked in between.
    dirtyFirst_ = dirtyLast_ = -1;
}

// Linear search by address, -1 when not listed. A null argument matches the first entry whose
// statistic is gone.
int PortfolioStatisticsModel::indexOf(const StatisticVO* row) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].data() == row)
            return static_cast<int>(i);
    return -1;
}

StatisticVO* PortfolioStatisticsModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<std::size_t>(row)].data();
}

// Null entries are kept, so position i here is the same row as rowAt(i).
std::vector<StatisticVO*> PortfolioStatisticsModel::rows() const {
    std::vector<StatisticVO*> out;
    out.reserve(rows_.size());
    for (const auto& r : rows_)
        out.push_back(r.data());
    return out;
}

void PortfolioStatisticsModel::refresh() {
    // With no rows the last index would be invalid, so nothing is emitted.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1));
}

void PortfolioStatisticsModel::setDayMode(bool day) {
    if (day == dayMode_)
        return;
    dayMode_ = day;
    refresh();
}

// Grows the dirty range to include this row. Marks on rows 7, 3 and 5 give 3 to 7, so rows 4 and 6
// are redrawn too, in exchange for one signal. The pointer is only compared, and an unlisted row
// is ignored.
void PortfolioStatisticsModel::markChanged(const QObject* row) {
    const int at = indexOf(static_cast<const StatisticVO*>(row));
    if (at < 0)
        return;
    dirtyFirst_ = dirtyFirst_ < 0 ? at : std::min(dirtyFirst_, at);
    dirtyLast_ = std::max(dirtyLast_, at);
    flushTimer_.start();
}

void PortfolioStatisticsModel::flush() {
    // Capped at the current last row, so the emitted range can't pass the end; with an empty table
    // this is -1 and the test below fails.
    const int last = std::min(dirtyLast_, static_cast<int>(rows_.size()) - 1);
    if (dirtyFirst_ >= 0 && last >= dirtyFirst_)
        emit dataChanged(index(dirtyFirst_, 0), index(last, ColumnCount - 1));
    dirtyFirst_ = dirtyLast_ = -1;
}
