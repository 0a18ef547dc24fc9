#include "blotter/model/market/PortfolioStatisticsModel.h"

#include "blotter/model/Theme.h"

#include "blotter/model/market/StatisticVO.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QColor>

#include <algorithm>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.MarketDataPortfolioViewController");
    return l;
}

using C = PortfolioStatisticsModel;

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
    default:
        return 0;
    }
}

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

bool isNumber(int column) { return column == C::ImbalanceColumn || C::formatOf(column) != nullptr; }

QString display(const StatisticVO& vo, int column) {
    if (column == C::ImbalanceColumn)
        return QString::fromStdString(NumberGenerator::shortestText(vo.getImbalance()));
    const DecimalFormat* format = C::formatOf(column);
    if (!format)
        return textOf(vo, column);
    try {
        return QString::fromStdString(format->format(numberOf(vo, column)));
    } catch (const std::exception& e) {
        // A failed number leaves no stale text behind.
        BLOG_ERROR(log(), "Error formateando {} {}", C::columns()[static_cast<std::size_t>(column)].header, e.what());
        return QString();
    }
}

}  // namespace

const std::array<PortfolioStatisticsModel::ColumnInfo, PortfolioStatisticsModel::ColumnCount>&
PortfolioStatisticsModel::columns() {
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

const DecimalFormat* PortfolioStatisticsModel::formatOf(int column) {
    switch (column) {
    case BidQtyColumn:
    case AskQtyColumn:
    case VolumeColumn:
        return &GridFormats::formatter0dec();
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

PortfolioStatisticsModel::PortfolioStatisticsModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    // On time: a coarse timer may fire a twentieth of its interval late.
    flushTimer_.setTimerType(Qt::PreciseTimer);
    flushTimer_.setInterval(kFlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &PortfolioStatisticsModel::flush);
}

int PortfolioStatisticsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PortfolioStatisticsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PortfolioStatisticsModel::data(const QModelIndex& index, int role) const {
    const StatisticVO* vo = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!vo)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display(*vo, column);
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
        if (isNumber(column) || column == BidPxColumn || column == AskPxColumn)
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
    for (StatisticVO* row : added)
        if (row)
            rows.push_back(row);
    if (rows.empty())
        return;
    const int at = static_cast<int>(rows_.size());
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    for (StatisticVO* row : rows) {
        positions_.insert(row, static_cast<int>(rows_.size()));
        rows_.emplace_back(row);
    }
    endInsertRows();
    for (StatisticVO* row : rows)
        follow(row);
}

void PortfolioStatisticsModel::follow(StatisticVO* row) {
    auto mark = [this, row] { markChanged(row); };
    connect(row, &StatisticVO::symbolChanged, this, [this, row] {
        symbolChanged_ = true;
        markChanged(row);
    });
    connect(row, &StatisticVO::settlTypeChanged, this, mark);
    connect(row, &StatisticVO::imbalanceChanged, this, mark);
    connect(row, &StatisticVO::securityExchangeChanged, this, mark);
    connect(row, &StatisticVO::bidQtyChanged, this, mark);
    connect(row, &StatisticVO::bidPxChanged, this, mark);
    connect(row, &StatisticVO::askPxChanged, this, mark);
    connect(row, &StatisticVO::askQtyChanged, this, mark);
    connect(row, &StatisticVO::openChanged, this, mark);
    connect(row, &StatisticVO::closeChanged, this, mark);
    connect(row, &StatisticVO::highChanged, this, mark);
    connect(row, &StatisticVO::lowChanged, this, mark);
    connect(row, &StatisticVO::amountChanged, this, mark);
    connect(row, &StatisticVO::volumeChanged, this, mark);
    connect(row, &StatisticVO::vwapChanged, this, mark);
    connect(row, &StatisticVO::desbalTheoricChanged, this, mark);
    connect(row, &StatisticVO::priceTheoricChanged, this, mark);
    connect(row, &StatisticVO::amountTheoricChanged, this, mark);
}

void PortfolioStatisticsModel::removeAt(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    StatisticVO* vo = rows_[static_cast<std::size_t>(row)].data();
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    reindex();
    endRemoveRows();
    // The same row may be listed once only, so its connections go with it.
    if (vo)
        disconnect(vo, nullptr, this, nullptr);
    dirtyFirst_ = dirtyLast_ = -1;
}

void PortfolioStatisticsModel::clear() {
    beginResetModel();
    for (auto& row : rows_)
        if (row)
            disconnect(row.data(), nullptr, this, nullptr);
    rows_.clear();
    positions_.clear();
    endResetModel();
    dirtyFirst_ = dirtyLast_ = -1;
}

void PortfolioStatisticsModel::reindex() {
    positions_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i])
            positions_.insert(rows_[i].data(), static_cast<int>(i));
}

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

std::vector<StatisticVO*> PortfolioStatisticsModel::rows() const {
    std::vector<StatisticVO*> out;
    out.reserve(rows_.size());
    for (const auto& r : rows_)
        out.push_back(r.data());
    return out;
}

void PortfolioStatisticsModel::refresh() {
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1));
}

void PortfolioStatisticsModel::setDayMode(bool day) {
    if (day == dayMode_)
        return;
    dayMode_ = day;
    refresh();
}

void PortfolioStatisticsModel::markChanged(const QObject* row) {
    // Many changes a second on large lists: look the row up, not along the list.
    const auto it = positions_.constFind(row);
    if (it == positions_.constEnd())
        return;
    const int at = it.value();
    dirtyFirst_ = dirtyFirst_ < 0 ? at : std::min(dirtyFirst_, at);
    dirtyLast_ = std::max(dirtyLast_, at);
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void PortfolioStatisticsModel::flush() {
    const int last = std::min(dirtyLast_, static_cast<int>(rows_.size()) - 1);
    // Leaving the instrument column out when it did not change spares the sorted view a re-sort.
    const int firstColumn = symbolChanged_ ? SymbolColumn : SymbolColumn + 1;
    if (dirtyFirst_ >= 0 && last >= dirtyFirst_)
        emit dataChanged(index(dirtyFirst_, firstColumn), index(last, ColumnCount - 1));
    dirtyFirst_ = dirtyLast_ = -1;
    symbolChanged_ = false;
}
