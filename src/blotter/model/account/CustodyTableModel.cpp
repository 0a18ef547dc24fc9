/*
 * Feeds Qt views from a list of position messages and keeps a set of totals in step with it. A
 * snapshot goes through CustodyRows::merge, whose result is replayed here as row removals, one
 * insertion and one change signal, so views follow without a full reset. Each path that alters the
 * rows ends in sumTotals, after the views have been told. Cell texts, sort values and edit texts
 * are derived from the stored message on each request, with fieldOf deciding which columns can be
 * edited.
 */
#include "blotter/model/account/CustodyTableModel.h"

#include "blotter/base/ShownText.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    // The static is set on the first call, so the logger is fetched when first needed rather than
    // during program start-up.
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PositionHistoricalController");
    return logger;
}

// Indexed by section in headerData, so the order has to follow the Column enum. A column added
// there without a text here would leave a null entry and a blank header.
const char* const kHeaders[CustodyTableModel::ColumnCount] = {"Cuenta",
                                                              "Instrumento",
                                                              "Cantidad Disponible",
                                                              "PH",
                                                              "PM",
                                                              "Precio Promedio Compra",
                                                              "Monto Compra",
                                                              "Precio Mercado",
                                                              "Valor Mercado",
                                                              "Var. Precio %",
                                                              "Qty Garantia",
                                                              "Qty Plazo",
                                                              "Simultanea",
                                                              "Garantía"};

QString text(const std::string& s) { return QString::fromStdString(s); }

// The number a column shows; none for the text columns.
std::optional<double> numberIn(const messages::PositionHistory& p, int column) {
    // Instrument has a field because it can be edited, but it holds text, so it is kept out of the
    // numeric path and ends at nullopt.
    if (const auto field = CustodyTableModel::fieldOf(column); field && *field != CustodyRows::Field::Instrument)
        return CustodyRows::numberOf(p, *field);
    // This figure and the guarantee below have no entry in fieldOf, so they are read straight from
    // the message: shown and sorted as numbers, yet not editable.
    if (column == CustodyTableModel::QtyGarantia)
        return p.garantia();
    if (column == CustodyTableModel::Guarantee)
        return p.guarantee();
    return std::nullopt;
}

}  // namespace

CustodyTableModel::CustodyTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CustodyTableModel::merge(const messages::SnapshotPositionHistory& snapshot) {
    // An empty snapshot is a no-op: no row is removed and totalsChanged is not emitted.
    if (snapshot.positionshistory().empty())
        return;
    // The merge is worked out in full before rows_ is touched. The steps below only bring the
    // views to result.rows through the notifications Qt requires.
    auto result = CustodyRows::merge(rows_, snapshot);
    for (const auto& record : result.dropped)
        BLOG_WARN(log(), "Position with missing instrument: {}", CustodyRows::logKey(record));
    // Runs from the back so that, with ascending indexes, the ones still to come stay valid. For
    // removed rows 1 and 3, row 3 goes first and 1 still names the same row; the other way round,
    // 3 would hit what used to be row 4.
    for (auto it = result.removed.rbegin(); it != result.removed.rend(); ++it) {
        const int row = static_cast<int>(*it);
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
    // Counted after the removals, so it is the index of the first appended row. With 5 rows left
    // and 2 appended, rows 5 to 6 are announced.
    const int before = static_cast<int>(rows_.size());
    if (result.appended > 0) {
        beginInsertRows({}, before, before + static_cast<int>(result.appended) - 1);
        // The assignment has to sit between the begin and end calls, because views may read the
        // new rows as soon as endInsertRows signals. It also brings in the new values of the
        // replaced rows.
        rows_ = std::move(result.rows);
        endInsertRows();
    } else {
        rows_ = std::move(result.rows);
    }
    if (!result.replaced.empty()) {
        // One signal spans the lowest to the highest replaced row: for rows 2 and 7, rows 2 to 7
        // are refreshed, unchanged ones included. The emptiness check above matters because
        // minmax_element would return end iterators, which must not be dereferenced.
        const auto [low, high] = std::minmax_element(result.replaced.begin(), result.replaced.end());
        emit dataChanged(index(static_cast<int>(*low), 0), index(static_cast<int>(*high), ColumnCount - 1));
    }
    sumTotals();
}

void CustodyTableModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
    sumTotals();
}

bool CustodyTableModel::replace(const messages::PositionHistory& old, const messages::PositionHistory& now) {
    const auto at = CustodyRows::indexOf(rows_, old);
    if (!at)
        return false;
    rows_[*at] = now;
    const int row = static_cast<int>(*at);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    sumTotals();
    return true;
}

void CustodyTableModel::setEditable(bool editable) {
    if (editable_ == editable)
        return;
    editable_ = editable;
    // Qt has no separate signal for changed flags, so the whole table is reported as changed.
    // Without rows the lower corner would be row -1, hence the check.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// Used both by numberIn to read a value and by flags to allow editing, so adding a case here also
// makes that column editable.
std::optional<CustodyRows::Field> CustodyTableModel::fieldOf(int column) {
    using F = CustodyRows::Field;
    switch (column) {
    case Instrument:
        return F::Instrument;
    case AvailableQuantity:
        return F::AvailableQuantity;
    case Ph:
        return F::Ph;
    case Pm:
        return F::Pm;
    case AveragePurchasePrice:
        return F::AveragePurchasePrice;
    case PurchaseAmount:
        return F::PurchaseAmount;
    case MarketPrice:
        return F::MarketPrice;
    case MarketValue:
        return F::MarketValue;
    case PriceVariation:
        return F::PriceVariation;
    case QtyPlazo:
        return F::CompraPlazo;
    default:
        return std::nullopt;
    }
}

void CustodyTableModel::sumTotals() {
    // Stored before the signal goes out, so a slot that calls totals() sees the same figures it
    // was handed.
    totals_ = CustodyRows::calculateTotals(rows_);
    emit totalsChanged(totals_);
}

int CustodyTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a table, so the count is 0 there.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CustodyTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant CustodyTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& p = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const auto number = numberIn(p, column);
    switch (role) {
    case Qt::DisplayRole:
        if (number)
            return text(CustodyRows::custodyNumber(*number));
        if (column == Account)
            return ShownText::of(p.account());
        if (column == Instrument)
            return ShownText::of(p.instrument());
        if (column == Simultaneous)
            return p.simultaneous() ? QStringLiteral("Sí") : QStringLiteral("No");
        return {};
    case Qt::EditRole:
        // Takes the instrument from the message directly instead of through ShownText::of, so the
        // editor starts from the stored text.
        if (column == Instrument)
            return text(p.instrument());
        if (number)
            return text(CustodyRows::editText(*number));
        return {};
    case SortRole:
        if (number)
            return *number;
        // Columns without a number sort by their displayed text, which puts "No" before "Sí" in
        // the simultaneous column.
        return data(index, Qt::DisplayRole);
    default:
        return {};
    }
}

QVariant CustodyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CustodyTableModel::flags(const QModelIndex& index) const {
    auto f = QAbstractTableModel::flags(index);
    if (editable_ && index.isValid() && fieldOf(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
