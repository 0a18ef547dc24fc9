/*
 * Presents a list of simultaneas records as a read-only table whose columns follow the field
 * numbers of the message. data() fetches a cell's text through protobuf reflection in textOf; the
 * column tests then decide whether it is formatted by SimultaneasRows, sorted as a double or
 * passed on as text. setRows swaps the list inside a model reset, so views drop their indexes and
 * read everything anew.
 */
#include "blotter/model/account/SimultaneasTableModel.h"

#include "blotter/base/ShownText.h"
#include "blotter/model/account/SimultaneasRows.h"

namespace {

// Indexed by column, so the order must stay that of the field numbers: entry 10, "Qty", heads
// field 11.
const char* const kHeaders[SimultaneasTableModel::ColumnCount] = {
    "T. Sim",  "Det. Sim", "Id CLien.", "NC",    "F. Ope",   "F. Ven",     "N Cli",         "Plazo",        "Plazo Rem",
    "Nemo",    "Qty",      "Tasa",      "PX PH", "PX Plazo", "PX Mercado", "Monto Contado", "Costo Diario", "M Present",
    "M Plazo", "Cod Ins",  "Qty Ori",   "Vende", "Compra",   "F.F.PH",     "F.FAC.TP"};

}  // namespace

SimultaneasTableModel::SimultaneasTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SimultaneasTableModel::setRows(std::vector<messages::Simultaneas> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Together the three tests cover columns 10 to 18 without a gap: 10 is Cantidad, 11 to 14 the
// decimal ones, 15 to 18 the amounts.
bool SimultaneasTableModel::isNumberColumn(int column) {
    return column == Cantidad || (column >= MontoContado && column <= MontoPlazo) || isDecimalColumn(column);
}

bool SimultaneasTableModel::isDecimalColumn(int column) { return column >= Tasa && column <= PxMercado; }

bool SimultaneasTableModel::isHiddenColumn(int column) {
    return column == 0 || column == 1 || column == 19 || (column >= 21 && column <= 24);
}

std::string SimultaneasTableModel::textOf(const messages::Simultaneas& row, int column) {
    // Protobuf numbers fields from 1 and the table from 0, so column 10 reads field 11. A number
    // the message does not define gives a null field and an empty text. GetString works on
    // singular string fields only, so a shown field of another type would need its own branch.
    const auto* field = messages::Simultaneas::descriptor()->FindFieldByNumber(column + 1);
    return field ? row.GetReflection()->GetString(row, field) : std::string();
}

int SimultaneasTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SimultaneasTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SimultaneasTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const bool number = isNumberColumn(column);
    switch (role) {
    case Qt::DisplayRole: {
        const auto raw = textOf(row, column);
        if (isDecimalColumn(column))
            return QString::fromStdString(SimultaneasRows::everyDecimal(raw));
        return ShownText::of(number ? SimultaneasRows::wholeNumber(raw) : raw);
    }
    case SortRole: {
        const auto raw = textOf(row, column);
        // A number column can return doubles for some rows and strings for others, so whatever
        // sorts on SortRole has to cope with both types.
        if (number)
            if (const auto value = SimultaneasRows::numberOf(raw))
                return *value;
        return QString::fromStdString(raw);
    }
    case Qt::TextAlignmentRole:
        if (number)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant SimultaneasTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
