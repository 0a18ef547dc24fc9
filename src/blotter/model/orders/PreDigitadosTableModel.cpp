/*
 * Holds a list of orders, replaced as a whole, and serves it to a view as a read-only table. Cell
 * texts are borrowed from the orders tables through a column map, so both show a field alike,
 * while SortRole gives raw numbers where text would sort wrongly. The day flag affects the Side
 * colours alone.
 */
#include "blotter/model/orders/PreDigitadosTableModel.h"

#include "blotter/model/Theme.h"

#include "blotter/model/orders/OrdersTableModel.h"

#include <QtGui/QColor>

#include <limits>

namespace {

constexpr const char* kHeaders[] = {"Hora",   "Lado",  "Símbolo", "Condición", "Mercado", "Cantidad",
                                    "Precio", "Monto", "Cuenta",  "Límite",    "Eliminar"};
// Checks the count only: headers in another order than the Column enumeration would still compile,
// under the wrong titles.
static_assert(sizeof(kHeaders) / sizeof(kHeaders[0]) == PreDigitadosTableModel::ColumnCount);

// Each column shows what the orders tables show for the same field.
constexpr OrdersTableModel::Column kSame[] = {
    OrdersTableModel::Time,    OrdersTableModel::Side,  OrdersTableModel::Symbol, OrdersTableModel::SettlType,
    OrdersTableModel::Market,  OrdersTableModel::Qty,   OrdersTableModel::Px,     OrdersTableModel::Amount,
    OrdersTableModel::Account, OrdersTableModel::Limit,
};
// Delete must stay the last column: its number is also the count of mapped columns, and text()
// uses it as the bound for indexing kSame.
static_assert(sizeof(kSame) / sizeof(kSame[0]) == PreDigitadosTableModel::Delete);

double amountOf(const messages::Order& o) { return o.price() * o.orderqty(); }

}  // namespace

PreDigitadosTableModel::PreDigitadosTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PreDigitadosTableModel::setOrders(std::vector<messages::Order> orders) {
    beginResetModel();
    rows_ = std::move(orders);
    endResetModel();
}

void PreDigitadosTableModel::setDayMode(bool day) {
    if (day == dayMode_)
        return;
    dayMode_ = day;
    // With no rows the last index would be row -1, which is invalid, so nothing is signalled.
    if (!rows_.empty())
        emit dataChanged(index(0, Side), index(rowCount() - 1, Side), {Qt::ForegroundRole});
}

QString PreDigitadosTableModel::text(const messages::Order& o, int column) {
    if (column < 0 || column >= Delete)
        return {};
    return OrdersTableModel::text(o, kSame[column]);
}

int PreDigitadosTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PreDigitadosTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PreDigitadosTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& o = orderAt(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return text(o, column);
    case Qt::TextAlignmentRole:
        if (column == Qty || column == Px || column == Amount || column == Limit)
            return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (column != Side)
            return {};
        if (o.side() == messages::BUY)
            return Theme::buyOrderText(dayMode_);
        if (o.side() == messages::SELL || o.side() == messages::SELL_SHORT)
            return Theme::sellOrderText(dayMode_);
        return {};
    case SortRole:
        switch (column) {
        case Time:
            // Nanoseconds in one 64-bit integer: 2 s and 5 ns give 2000000005. The cast comes
            // before the multiplication so that it is done in 64 bits.
            return static_cast<qlonglong>(o.time().seconds()) * 1'000'000'000LL + o.time().nanos();
        case Side: {
            const auto* v = messages::Side_descriptor()->FindValueByNumber(o.side());
            // The position in the enumeration's declaration, not its wire number; a value unknown
            // to the descriptor sorts last in ascending order.
            return v ? v->index() : std::numeric_limits<int>::max();
        }
        case Qty:
            return o.orderqty();
        case Px:
            return o.price();
        case Amount:
            return amountOf(o);
        case Limit:
            return o.limit();
        default:
            // The remaining columns sort by their displayed text; Delete yields an empty one.
            return text(o, column);
        }
    default:
        return {};
    }
}

QVariant PreDigitadosTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A first click on a header sorts from the lowest value up.
    if (role == Qt::InitialSortOrderRole)
        return static_cast<int>(Qt::AscendingOrder);
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles hold accented letters, so the bytes are decoded explicitly as UTF-8.
    return QString::fromUtf8(kHeaders[section]);
}
