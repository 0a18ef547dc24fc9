/*
 * Presents a list of positions as a read-only table whose content is replaced as a whole by
 * setRows. data answers each role from the stored message: number picks the figure for a column,
 * PositionRows supplies its text, and Theme supplies the colours for the current day mode. The
 * column ranges of the enum decide which cells are text, buy, sell or net, so its order carries
 * meaning.
 */
#include "blotter/model/account/PositionsTableModel.h"

#include "blotter/base/ShownText.h"
#include "blotter/model/Theme.h"
#include "blotter/model/account/PositionRows.h"

namespace {

// Indexed by section, in the order of the Column enum. The repeated titles differ only by
// position: entries 3 to 7 belong to the buy side, 8 to 12 to the sell side and 13 to 15 to the
// net figures.
const char* const kHeaders[PositionsTableModel::ColumnCount] = {
    "Instrumento", "Mercado",    "Cuenta",     "Enviadas", "Trabajando", "Ejecutadas", "Precio", "Monto",
    "Enviadas",    "Trabajando", "Ejecutadas", "Precio",   "Monto",      "Cantidad",   "Precio", "Monto"};

// A range test that holds only while the buy columns stay next to each other in the enum; a column
// inserted between the two ends would take the buy colour. isSell works the same way.
bool isBuy(int column) {
    return column >= PositionsTableModel::BuySent && column <= PositionsTableModel::BuyCashBought;
}
bool isSell(int column) { return column >= PositionsTableModel::SellSent && column <= PositionsTableModel::SellCash; }

}  // namespace

PositionsTableModel::PositionsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PositionsTableModel::setRows(std::vector<messages::Position> rows) {
    // The reset pair lets the new list have any size and order. Views drop their selection and
    // indexes, and references taken earlier from rows() should not be kept across this call.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void PositionsTableModel::setDayMode(bool day) {
    if (day_ == day)
        return;
    day_ = day;
    // Only the text colour depends on the mode, so only that role is announced. The check for rows
    // avoids building an index for row -1.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::ForegroundRole});
}

int PositionsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PositionsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

double PositionsTableModel::number(const messages::Position& p, int column) {
    switch (column) {
    case BuySent:
        return p.sentbuy();
    case BuyWorking:
        return p.workingbuy();
    case BuyTrade:
        return p.tradebuy();
    case BuyPx:
        return p.pxbuy();
    case BuyCashBought:
        return p.cashboughtbuy();
    case SellSent:
        return p.sentsell();
    case SellWorking:
        return p.workingsell();
    case SellTrade:
        return p.tradesell();
    case SellPx:
        return p.pxsell();
    case SellCash:
        return p.cashsell();
    case NetQty:
        return p.qtynet();
    case NetPx:
        return p.pxnet();
    case NetAmount:
        return p.amountnet();
    default:
        // Text columns end here with 0.0, which is no figure of theirs; data handles those columns
        // before it calls this method.
        return 0.0;
    }
}

QVariant PositionsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& p = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    // Account is the last of the leading text columns, so any column after it is a figure and is
    // aligned right.
    const bool text = column <= Account;
    switch (role) {
    case Qt::DisplayRole:
        if (column == Symbol)
            return ShownText::of(p.symbol());
        if (column == Account)
            return ShownText::of(p.account());
        if (column == Market)
            return QString::fromStdString(PositionRows::destinationName(p.securityexchange()));
        return QString::fromStdString(PositionRows::positionNumber(number(p, column)));
    case SortRole:
        if (column == Symbol)
            return QString::fromStdString(p.symbol());
        if (column == Account)
            return QString::fromStdString(p.account());
        // Shown by name but sorted by place in the enum's declaration, so the order on screen need
        // not be alphabetical.
        if (column == Market)
            return PositionRows::destinationOrder(p.securityexchange());
        // Returns the double itself: as texts, "10,00000" would sort before "9,00000".
        return number(p, column);
    case Qt::TextAlignmentRole:
        if (!text)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (isBuy(column))
            return Theme::buyOrderText(day_);
        if (isSell(column))
            return Theme::sellOrderText(day_);
        // An empty variant leaves the view's default colour for the text and net columns.
        return {};
    default:
        return {};
    }
}

QVariant PositionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
