/*
 * Presents a list of stock loans as a read-only table that setRows replaces as a whole. data
 * formats the three numeric columns with the shared grid formatters and passes the dates and the
 * term through as text. For sorting it returns the raw numbers and falls back to the displayed
 * text for the other columns.
 */
#include "blotter/model/account/PrestamosTableModel.h"

#include "blotter/base/ShownText.h"
#include "blotter/utils/GridFormats.h"

namespace {

// Read by section number in headerData, so the order has to match the Column enum.
const char* const kHeaders[PrestamosTableModel::ColumnCount] = {
    "Nemotécnico", "Cantidad Vigente", "Precio ayer", "Monto", "Fecha ingreso", "Plazo", "Fecha Vencimiento"};

}  // namespace

PrestamosTableModel::PrestamosTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PrestamosTableModel::setRows(std::vector<messages::Prestamos> rows) {
    // Views must not read rows between these two calls; the old indexes are void once the reset
    // ends.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PrestamosTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PrestamosTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PrestamosTableModel::data(const QModelIndex& index, int role) const {
    // Guards the vector access below: an invalid index or a row past the end yields an empty
    // value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& p = rows_[static_cast<std::size_t>(index.row())];
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Nemotecnico:
            return ShownText::of(p.nemotecnico());
        case CantidadVigente:
            return text(GridFormats::formatter0dec().format(p.cantidad_vigente()));
        case PrecioAyer:
            return text(GridFormats::formatter4dec().format(p.precio_ayer()));
        case Monto:
            return text(GridFormats::formatter0dec().format(p.monto()));
        case FechaIngreso:
            return text(p.fecha_ingreso());
        case Plazo:
            return text(p.plazo_pimo());
        case FechaVencimiento:
            return text(p.fecha_vto());
        default:
            return {};
        }
    case SortRole:
        switch (index.column()) {
        case CantidadVigente:
            return p.cantidad_vigente();
        case PrecioAyer:
            return p.precio_ayer();
        case Monto:
            return p.monto();
        default:
            // The remaining columns are text, so the dates and the term are ordered as the strings
            // that were sent, not as calendar dates or numbers.
            return data(index, Qt::DisplayRole);
        }
    default:
        return {};
    }
}

QVariant PrestamosTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The section check keeps the array read in range; other sections, roles and the vertical
    // header go to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
