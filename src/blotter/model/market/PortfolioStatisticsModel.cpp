/*
 * Presents shared statistic objects as table rows and merges their frequent change signals into
 * few view updates. A change signal reaches markChanged(), which widens one dirty row range and
 * starts a timer; when it runs out, flush() waits for the time between frames and emits a single
 * dataChanged for the range. Views then call data(), where display() formats a number only if it
 * differs from the one behind the cached text. The model holds its rows through QPointer and does
 * not own them, so a row can outlive its object and then shows blank cells. positions_ maps each
 * object to its row and must be kept in step with rows_.
 */
#include "blotter/model/market/PortfolioStatisticsModel.h"

#include "blotter/base/FrameTick.h"
#include "blotter/model/Theme.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QColor>

#include <algorithm>
#include <bit>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.MarketDataPortfolioViewController");
    return l;
}

using C = PortfolioStatisticsModel;

// The zero at the end is for the text columns, which callers do not ask for: they check formatOf()
// or isNumber() first. A new number column must be added here as well, or it would show and sort
// as 0.
double numberOf(const StatisticVO& vo, int column) {
    switch (column) {
    case C::ImbalanceColumn:
        return vo.getImbalance();
    case C::BidQtyColumn:
        return vo.getBidQty();
    case C::AskQtyColumn:
        return vo.getAskQty();
    case C::OpenColumn:
        return vo.getOpen();
    case C::CloseColumn:
        return vo.getClose();
    case C::HighColumn:
        return vo.getHigh();
    case C::LowColumn:
        return vo.getLow();
    case C::AmountColumn:
        return vo.getAmount();
    case C::VolumeColumn:
        return vo.getVolume();
    case C::VwapColumn:
        return vo.getVwap();
    case C::BidPxColumn:
        return vo.getBidPxValue();
    case C::AskPxColumn:
        return vo.getAskPxValue();
    case C::DesbalTheoricColumn:
        return vo.getDesbalTheoricValue();
    case C::PriceTheoricColumn:
        return vo.getPriceTheoricValue();
    case C::AmountTheoricColumn:
        return vo.getAmountTheoricValue();
    default:
        return 0;
    }
}

// Covers the columns without a shared format: three plain texts and five that bring their own
// formatted text. Any other column gives an empty string.
QString textOf(const StatisticVO& vo, int column) {
    switch (column) {
    case C::SymbolColumn:
        return vo.getSymbol();
    case C::SettlTypeColumn:
        return vo.getSettlType();
    case C::MarketColumn:
        return vo.getSecurityExchange();
    case C::BidPxColumn:
        return vo.getBidPx();
    case C::AskPxColumn:
        return vo.getAskPx();
    case C::DesbalTheoricColumn:
        return vo.getDesbalTheoric();
    case C::PriceTheoricColumn:
        return vo.getPriceTheoric();
    case C::AmountTheoricColumn:
        return vo.getAmountTheoric();
    default:
        return {};
    }
}

// The price columns keep the statistic's own texts (its tick's decimals) but sort by value.
bool isNumber(int column) {
    // Decides how a column sorts. By value 9 comes before 10, while as text "10" would come before
    // "9".
    return C::formatOf(column) != nullptr || column == C::BidPxColumn || column == C::AskPxColumn ||
           column == C::DesbalTheoricColumn || column == C::PriceTheoricColumn || column == C::AmountTheoricColumn;
}

std::uint64_t& formatted() {
    static std::uint64_t count = 0;
    return count;
}

}  // namespace

const std::array<PortfolioStatisticsModel::ColumnInfo, PortfolioStatisticsModel::ColumnCount>&
PortfolioStatisticsModel::columns() {
    // The entries are indexed by the Column enumeration, so their order must match it: BidPxColumn
    // is 5 and entry 5 is "Px Compra". Reordering one without the other puts headers over the
    // wrong data.
    static const std::array<ColumnInfo, ColumnCount> c{{
        {"Instrumento", 65},
        {"Condición", 30},
        {"Variación Porcentual", 65},
        {"Mercado", 55},
        {"Qty Compra", 65},
        {"Px Compra", 65},
        {"Px Venta", 65},
        {"Qty Venta", 65},
        {"Apertura", 65},
        {"Ultimo", 65},
        {"Mayor", 65},
        {"Menor", 65},
        {"Monto", 95},
        {"Volumen", 65},
        {"VWAP", 50},
        {"Desbalance teórico", 75},
        {"Precio teórico", 75},
        {"Monto teórico", 75},
    }};
    return c;
}

// Null also tells display() to take the statistic's own text, so giving a column a format here
// switches it to numberOf() and the cell cache.
const DecimalFormat* PortfolioStatisticsModel::formatOf(int column) {
    switch (column) {
    case BidQtyColumn:
    case AskQtyColumn:
    case VolumeColumn:
        return &GridFormats::formatter0dec();
    case ImbalanceColumn:
    case OpenColumn:
    case CloseColumn:
    case AmountColumn:
        return &GridFormats::formatter2dec();
    case HighColumn:
    case LowColumn:
    case VwapColumn:
        return &GridFormats::formatter4dec();
    default:
        return nullptr;
    }
}

std::uint64_t PortfolioStatisticsModel::textsFormatted() { return formatted(); }

QString PortfolioStatisticsModel::display(const Row& row, int column) const {
    // Needs a live object: data() checks that through rowAt() before it calls this.
    const StatisticVO& vo = *row.vo;
    const DecimalFormat* format = formatOf(column);
    if (!format)
        return textOf(vo, column);
    const double number = numberOf(vo, column);
    CellText& cell = row.texts[static_cast<std::size_t>(column)];
    // Comparing bits lets a NaN match itself. With == it would never match, and the cell would be
    // formatted again on every paint.
    if (cell.known && std::bit_cast<std::uint64_t>(cell.number) == std::bit_cast<std::uint64_t>(number))
        return cell.text;
    try {
        cell.text = QString::fromStdString(format->format(number));
        ++formatted();
        cell.number = number;
        // Set only after the formatting has succeeded, so a cached text always belongs to the
        // number stored beside it.
        cell.known = true;
        return cell.text;
    } catch (const std::exception& e) {
        // A failed number leaves no stale text behind.
        cell.known = false;
        BLOG_ERROR(log(), "Error formateando {} {}", columns()[static_cast<std::size_t>(column)].header, e.what());
        return QString();
    }
}

PortfolioStatisticsModel::PortfolioStatisticsModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    // On time: a coarse timer may fire a twentieth of its interval late.
    flushTimer_.setTimerType(Qt::PreciseTimer);
    flushTimer_.setInterval(kFlushIntervalMs);
    // The list's repaint then falls between display frames, never just before a tick.
    connect(&flushTimer_, &QTimer::timeout, this, [this] {
        // By now the timer is no longer active, yet the flush has not run. This flag covers that
        // gap, so that changes arriving in it join the pending flush instead of starting another
        // timer.
        flushWaiting_ = true;
        FrameTick::betweenFrames(this, [this] {
            flushWaiting_ = false;
            flush();
        });
    });
}

int PortfolioStatisticsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PortfolioStatisticsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PortfolioStatisticsModel::data(const QModelIndex& index, int role) const {
    // Null covers both an invalid position and a row whose object has been destroyed; either way
    // every role gets an empty value.
    const StatisticVO* vo = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!vo)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display(rows_[static_cast<std::size_t>(index.row())], column);
    case SortRole:
        return isNumber(column) ? QVariant(numberOf(*vo, column)) : QVariant(textOf(*vo, column));
    case StyleClassRole:
        if (column == BidPxColumn)
            return QStringLiteral("buyOrder");
        if (column == AskPxColumn)
            return QStringLiteral("sellOrder");
        return QString();
    case Qt::ForegroundRole:
        if (column == BidPxColumn)
            return Theme::buyOrderText(dayMode_);
        if (column == AskPxColumn)
            return Theme::sellOrderText(dayMode_);
        return {};
    case Qt::TextAlignmentRole:
        // The two price columns are named here because they have no shared format but are aligned
        // like the other numbers.
        if (formatOf(column) || column == BidPxColumn || column == AskPxColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant PortfolioStatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(columns()[static_cast<std::size_t>(section)].header);
}

void PortfolioStatisticsModel::append(StatisticVO* row) { append(std::vector<StatisticVO*>{row}); }

void PortfolioStatisticsModel::append(const std::vector<StatisticVO*>& added) {
    std::vector<StatisticVO*> rows;
    rows.reserve(added.size());
    // Nulls are dropped before the insert is announced, because the announced range must match the
    // rows really added.
    for (StatisticVO* row : added)
        if (row)
            rows.push_back(row);
    if (rows.empty())
        return;
    const int at = static_cast<int>(rows_.size());
    // The last row is inclusive: with 3 rows present and 2 added, the range is 3 to 4.
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    for (StatisticVO* row : rows) {
        // The size before the push is the index the new row is about to get, so this must come
        // before push_back.
        positions_.insert(row, static_cast<int>(rows_.size()));
        rows_.push_back(Row{row, {}});
    }
    endInsertRows();
    // While following is off the rows are only listed; setFollowing(true) connects them later.
    if (following_)
        for (StatisticVO* row : rows)
            follow(row);
}

void PortfolioStatisticsModel::setFollowing(bool on) {
    // Besides saving work, this prevents double connections: following twice would connect each
    // signal a second time, and every change would be handled twice.
    if (on == following_)
        return;
    following_ = on;
    for (const auto& row : rows_) {
        // The object is gone, and Qt removed its connections when it was destroyed.
        if (!row.vo)
            continue;
        if (on)
            follow(row.vo.data());
        else
            disconnect(row.vo.data(), nullptr, this, nullptr);
    }
    // What changed meanwhile, instrument names among it.
    if (on)
        refresh();
}

void PortfolioStatisticsModel::follow(StatisticVO* row) {
    // The row as a whole, not its thirty properties: its texts are made when painted.
    connect(row, &StatisticVO::valuesChanged, this, [this, row] { markChanged(row); });
    connect(row, &StatisticVO::symbolChanged, this, [this, row] {
        symbolChanged_ = true;
        markChanged(row);
    });
}

void PortfolioStatisticsModel::removeAt(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // Taken before the erase, which destroys the QPointer that holds it.
    StatisticVO* vo = rows_[static_cast<std::size_t>(row)].vo.data();
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    // Every later row moves up: removing row 2 of 5 turns rows 3 and 4 into 2 and 3, and the old
    // map would mark the wrong rows.
    reindex();
    endRemoveRows();
    // The same row may be listed once only, so its connections go with it.
    if (vo)
        disconnect(vo, nullptr, this, nullptr);
    dirtyFirst_ = dirtyLast_ = -1;
}

void PortfolioStatisticsModel::clear() {
    beginResetModel();
    // Disconnecting comes before the rows are cleared, since they hold the only pointers used to
    // reach the objects.
    for (auto& row : rows_)
        if (row.vo)
            disconnect(row.vo.data(), nullptr, this, nullptr);
    rows_.clear();
    positions_.clear();
    endResetModel();
    // A timer already running is left alone: when it fires, flush() finds no dirty range and emits
    // nothing.
    dirtyFirst_ = dirtyLast_ = -1;
}

void PortfolioStatisticsModel::reindex() {
    positions_.clear();
    // Rows whose object is gone get no entry but still count, so the positions of the rows after
    // them stay right.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].vo)
            positions_.insert(rows_[i].vo.data(), static_cast<int>(i));
}

int PortfolioStatisticsModel::indexOf(const StatisticVO* row) const {
    // Searches the rows themselves and not positions_. Passing null finds the first row whose
    // object is gone.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].vo.data() == row)
            return static_cast<int>(i);
    return -1;
}

StatisticVO* PortfolioStatisticsModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<std::size_t>(row)].vo.data();
}

std::vector<StatisticVO*> PortfolioStatisticsModel::rows() const {
    std::vector<StatisticVO*> out;
    out.reserve(rows_.size());
    // Entries of destroyed objects are kept as null, so an index into the result is also a row
    // number of the model.
    for (const auto& r : rows_)
        out.push_back(r.vo.data());
    return out;
}

void PortfolioStatisticsModel::refresh() {
    // An empty table has no last row, and the range would be built from invalid indexes.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1));
}

void PortfolioStatisticsModel::setDayMode(bool day) {
    if (day == dayMode_)
        return;
    // Must be set before the redraw, because data() reads it when views ask for the price colours
    // again.
    dayMode_ = day;
    refresh();
}

void PortfolioStatisticsModel::markChanged(const QObject* row) {
    // Many changes a second on large lists: look the row up, not along the list.
    const auto it = positions_.constFind(row);
    if (it == positions_.constEnd())
        return;
    const int at = it.value();
    // One range stands for all changed rows: marks at 7, 3 and 10 give 3 to 10. Unchanged rows in
    // between are announced too, but their number cells reuse the cached texts.
    dirtyFirst_ = dirtyFirst_ < 0 ? at : std::min(dirtyFirst_, at);
    dirtyLast_ = std::max(dirtyLast_, at);
    // A running timer is not restarted. Otherwise a steady feed would keep pushing the flush away
    // and the view would never update.
    if (!flushTimer_.isActive() && !flushWaiting_)
        flushTimer_.start();
}

void PortfolioStatisticsModel::flush() {
    // Keeps the range inside the current rows, so that the end index is valid.
    const int last = std::min(dirtyLast_, static_cast<int>(rows_.size()) - 1);
    // Leaving the instrument column out when it did not change spares the sorted view a re-sort.
    const int firstColumn = symbolChanged_ ? SymbolColumn : SymbolColumn + 1;
    if (dirtyFirst_ >= 0 && last >= dirtyFirst_)
        emit dataChanged(index(dirtyFirst_, firstColumn), index(last, ColumnCount - 1));
    // Clearing the range and the symbol flag makes the next change start a new range with the
    // instrument column left out again.
    dirtyFirst_ = dirtyLast_ = -1;
    symbolChanged_ = false;
}
