#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/base/FrameTick.h"

#include "blotter/model/MarketModel.h"
#include "blotter/model/market/TradeListModel.h"
#include "module/protocolbuff/generator/TimeGenerator.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <algorithm>

TradeGeneralTableModel::TradeGeneralTableModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &TradeGeneralTableModel::flush);
    connect(&MarketModel::instance(), &MarketModel::tradeGeneralesTrimmed, this,
            [this](std::size_t count) { trimmed(count); });
    take(MarketModel::instance().tradeGenerales());
}

void TradeGeneralTableModel::take(std::vector<messages::TradeGeneral> trades) {
    rows_.clear();
    rows_.reserve(trades.size());
    for (auto& t : trades)
        rows_.push_back(Row{std::move(t), std::nullopt});
}

const TradeGeneralTableModel::Texts& TradeGeneralTableModel::textsOf(const Row& row) {
    if (!row.texts) {
        const auto& t = row.trade;
        row.texts = Texts{TradeListModel::timeText(t.t()),
                          TradeListModel::priceText(t.securityexchange(), t.price()),
                          TradeListModel::qtyText(t.securityexchange(), t.qty()),
                          QString::fromStdString(t.symbol()),
                          TradeListModel::brokerText(t.buyer()),
                          TradeListModel::brokerText(t.seller()),
                          QString::fromStdString(messages::SettlType_Name(t.settltype()))};
    }
    return *row.texts;
}

int TradeGeneralTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TradeGeneralTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TradeGeneralTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const auto& t = row.trade;
    const int column = index.column();
    const bool broker = column == BuyerColumn || column == SellerColumn;
    const std::string& code = column == BuyerColumn ? t.buyer() : t.seller();
    switch (role) {
    case SequenceRole:
        return QVariant::fromValue<qulonglong>(static_cast<qulonglong>(index.row()));
    case SortRole:
        switch (column) {
        case TimeColumn:
            // Seconds, then nanoseconds: finer than the text shows.
            return QVariant::fromValue<qlonglong>(t.t().seconds() * 1000000000LL + t.t().nanos());
        case PriceColumn:
            return t.price();
        case QtyColumn:
            return t.qty();
        default:
            // The text columns sort by their text.
            return data(index, Qt::DisplayRole);
        }
    case Qt::DisplayRole:
        switch (column) {
        case TimeColumn:
            return textsOf(row).time;
        case PriceColumn:
            return textsOf(row).price;
        case QtyColumn:
            return textsOf(row).qty;
        case SymbolColumn:
            return textsOf(row).symbol;
        case BuyerColumn:
            return textsOf(row).buyer;
        case SellerColumn:
            return textsOf(row).seller;
        case IdColumn:
            return QString::fromStdString(t.idgenerico());
        case SettlTypeColumn:
            return textsOf(row).settlType;
        default:
            return {};
        }
    case StyleClassRole:
        return broker ? TradeListModel::brokerClass(code) : QString();
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case Qt::TextAlignmentRole:
        // Night colours; the tape's sorted view puts its window's style in their place.
        return TradeListModel::tapeCellLook(role, broker, column == PriceColumn || column == QtyColumn,
                                            broker ? TradeListModel::brokerClass(code) : QString(), false);
    default:
        return {};
    }
}

QVariant TradeGeneralTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Tiempo");
    case PriceColumn:
        return QStringLiteral("Precio");
    case QtyColumn:
        return QStringLiteral("Cant.");
    case SymbolColumn:
        return QStringLiteral("Instru.");
    case BuyerColumn:
        return QStringLiteral("Compra");
    case SellerColumn:
        return QStringLiteral("Venta");
    case IdColumn:
        return QStringLiteral("id");
    case SettlTypeColumn:
        return QStringLiteral("Liq.");
    default:
        return {};
    }
}

void TradeGeneralTableModel::appended(std::size_t first, std::size_t count) {
    if (count == 0)
        return;
    pendingFirst_ = pending_ ? std::min(pendingFirst_, first) : first;
    pending_ = true;
    // Reports come once per display frame from its tick: taken now, the rows are painted by
    // the tick's repaint, not by one more on the next turn of the loop.
    if (FrameTick::ticking())
        flush();
    else
        flushTimer_.start();
}

void TradeGeneralTableModel::reload() {
    pending_ = false;
    flushTimer_.stop();
    beginResetModel();
    take(MarketModel::instance().tradeGenerales());
    endResetModel();
}

void TradeGeneralTableModel::trimmed(std::size_t count) {
    if (count == 0)
        return;
    // Rows before the first pending one (all of them when none is) are the shared list's as
    // it was before the trim.
    const std::size_t same = pending_ ? std::min(pendingFirst_, rows_.size()) : rows_.size();
    if (count > same) {
        reload();
        return;
    }
    beginRemoveRows({}, 0, static_cast<int>(count) - 1);
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
    endRemoveRows();
    if (pending_)
        pendingFirst_ -= count;
}

void TradeGeneralTableModel::flush() {
    if (!pending_)
        return;
    pending_ = false;
    const std::size_t old = rows_.size();
    if (pendingFirst_ >= old) {
        // Rows only added at the end: copy just those.
        auto added = MarketModel::instance().tradeGenerales(old);
        if (added.empty())
            return;
        beginInsertRows({}, static_cast<int>(old), static_cast<int>(old + added.size() - 1));
        for (auto& t : added)
            rows_.push_back(Row{std::move(t), std::nullopt});
        endInsertRows();
        return;
    }
    beginResetModel();
    take(MarketModel::instance().tradeGenerales());
    endResetModel();
}

const messages::TradeGeneral* TradeGeneralTableModel::tradeAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return &rows_[static_cast<std::size_t>(row)].trade;
}
