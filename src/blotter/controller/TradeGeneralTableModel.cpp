/*
 * Serves the market-wide trades to Qt views from its own copy of the Repository list, held in
 * rows_. Notices of new trades reach appended(), which only records the lowest changed index and
 * starts a timer; flush() then brings the copy up to date once for the whole burst. A trim signal
 * goes through reload(), which replaces the copy at once. Views see rows change only inside the
 * begin/end calls, so rowCount() and data() always agree with what was announced.
 */
#include "blotter/controller/TradeGeneralTableModel.h"

#include "blotter/Repository.h"
#include "blotter/model/TradeListModel.h"
#include "module/protocolbuff/generator/TimeGenerator.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <algorithm>

TradeGeneralTableModel::TradeGeneralTableModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    // A zero interval fires when control returns to the event loop, so notices arriving in one go
    // share a single flush.
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &TradeGeneralTableModel::flush);
    connect(&MarketModel::instance(), &MarketModel::tradeGeneralesTrimmed, this, [this] { reload(); });
    // A plain assignment is enough here: no view can be attached yet, so no reset has to be
    // announced.
    rows_ = Repository::tradeGenerales();
}

int TradeGeneralTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent, meaning a cell, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TradeGeneralTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TradeGeneralTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const auto& t = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const bool broker = column == BuyerColumn || column == SellerColumn;
    // For columns other than the two brokers this holds the seller, so use it only where broker is
    // true.
    const std::string& code = column == BuyerColumn ? t.buyer() : t.seller();
    switch (role) {
    case SequenceRole:
        // The position in the current copy, not a lasting identifier: after a reset the same trade
        // may have another number.
        return QVariant::fromValue<qulonglong>(static_cast<qulonglong>(index.row()));
    case SortRole:
        switch (column) {
        // For example, 2 seconds and 5 nanoseconds give the key 2000000005.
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
            return TradeListModel::timeText(t.t());
        case PriceColumn:
            return TradeListModel::priceText(t.securityexchange(), t.price());
        case QtyColumn:
            return TradeListModel::qtyText(t.securityexchange(), t.qty());
        case SymbolColumn:
            return QString::fromStdString(t.symbol());
        case BuyerColumn:
        case SellerColumn:
            return TradeListModel::brokerText(code);
        case IdColumn:
            return QString::fromStdString(t.idgenerico());
        case SettlTypeColumn:
            return QString::fromStdString(messages::SettlType_Name(t.settltype()));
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
    // Vertical headers and other roles keep Qt's defaults, such as row numbers counted from 1.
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
    // Keeps the lowest index of the burst: notices at 102 and then 100 leave 100. Without a
    // pending notice the old value is stale and is overwritten.
    pendingFirst_ = pending_ ? std::min(pendingFirst_, first) : first;
    pending_ = true;
    flushTimer_.start();
}

void TradeGeneralTableModel::reload() {
    // The full copy below covers what was pending; a flush left queued could reset the views a
    // second time.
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
    // A first index at or past the held size means no held row is affected. One below it falls
    // through to the full reset.
    if (pendingFirst_ >= old) {
        // Rows only added at the end: copy just those.
        auto added = Repository::tradeGenerales(old);
        // An empty range must not be announced, as its last row would come before its first.
        if (added.empty())
            return;
        // The last row is inclusive: with 100 rows held and 3 added, rows 100 to 102 are
        // announced.
        beginInsertRows({}, static_cast<int>(old), static_cast<int>(old + added.size() - 1));
        rows_.insert(rows_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        endInsertRows();
        return;
    }
    beginResetModel();
    rows_ = Repository::tradeGenerales();
    endResetModel();
}

// Returns null for a row out of range. The pointer refers into rows_, so a later flush or reload
// can invalidate it; copy the trade to keep it longer.
const messages::TradeGeneral* TradeGeneralTableModel::tradeAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}
