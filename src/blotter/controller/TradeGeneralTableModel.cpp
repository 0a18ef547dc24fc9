#include "blotter/controller/TradeGeneralTableModel.h"

#include "blotter/Repository.h"
#include "module/protocolbuff/generator/TimeGenerator.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QColor>

#include <algorithm>

namespace {

const QLocale& numbers() {
    static const QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

qint64 epochMillis(const messages::TradeGeneral& t) { return TimeGenerator::toEpochMillis(t.t()); }

}  // namespace

TradeGeneralTableModel::TradeGeneralTableModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &TradeGeneralTableModel::flush);
    rows_ = Repository::tradeGenerales();
}

int TradeGeneralTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TradeGeneralTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TradeGeneralTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const auto& t = rows_[static_cast<std::size_t>(index.row())];
    if (role == SequenceRole)
        return QVariant::fromValue<qulonglong>(static_cast<qulonglong>(index.row()));
    if (role == SortRole) {
        switch (index.column()) {
        case TimeColumn:
            return QVariant::fromValue<qlonglong>(epochMillis(t));
        case SymbolColumn:
            return QString::fromStdString(t.symbol());
        case PriceColumn:
            return t.price();
        case QtyColumn:
            return t.qty();
        case AmountColumn:
            return t.amount();
        case BuyerColumn:
            return QString::fromStdString(t.buyer());
        case SellerColumn:
            return QString::fromStdString(t.seller());
        default:
            return {};
        }
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TimeColumn:
            return QDateTime::fromMSecsSinceEpoch(epochMillis(t), Repository::zoneID())
                .toString(QStringLiteral("HH:mm:ss"));
        case SymbolColumn:
            return QString::fromStdString(t.symbol());
        case PriceColumn:
            return numbers().toString(t.price(), 'f', 2);
        case QtyColumn:
            return numbers().toString(t.qty(), 'f', 0);
        case AmountColumn:
            return numbers().toString(t.amount(), 'f', 0);
        case BuyerColumn:
            return QString::fromStdString(t.buyer());
        case SellerColumn:
            return QString::fromStdString(t.seller());
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() >= PriceColumn && index.column() <= AmountColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TradeGeneralTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Hora");
    case SymbolColumn:
        return QStringLiteral("Nemo");
    case PriceColumn:
        return QStringLiteral("Precio");
    case QtyColumn:
        return QStringLiteral("Cantidad");
    case AmountColumn:
        return QStringLiteral("Monto");
    case BuyerColumn:
        return QStringLiteral("Comprador");
    case SellerColumn:
        return QStringLiteral("Vendedor");
    default:
        return {};
    }
}

void TradeGeneralTableModel::appended(std::size_t first, std::size_t count) {
    if (count == 0)
        return;
    pendingFirst_ = pending_ ? std::min(pendingFirst_, first) : first;
    pending_ = true;
    flushTimer_.start();
}

void TradeGeneralTableModel::reload() {
    pending_ = false;
    flushTimer_.stop();
    beginResetModel();
    rows_ = Repository::tradeGenerales();
    endResetModel();
}

void TradeGeneralTableModel::flush() {
    if (!pending_)
        return;
    pending_ = false;
    const std::size_t old = rows_.size();
    if (pendingFirst_ >= old) {
        // Rows only added at the end: copy just those.
        auto added = Repository::tradeGenerales(old);
        if (added.empty())
            return;
        beginInsertRows({}, static_cast<int>(old), static_cast<int>(old + added.size() - 1));
        rows_.insert(rows_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        endInsertRows();
        return;
    }
    beginResetModel();
    rows_ = Repository::tradeGenerales();
    endResetModel();
}

const messages::TradeGeneral* TradeGeneralTableModel::tradeAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}
