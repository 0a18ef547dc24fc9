/*
 * Serves a replaceable list of news messages to Qt views as a read-only table of text. The owner
 * hands over a complete vector through setRows(), and views then pull cells through data(), which
 * converts the protobuf fields on each request and caches nothing. Display and sort requests share
 * one path, except that the time column sorts by its number.
 */
#include "blotter/model/market/NewsTableModel.h"

#include "blotter/base/ShownText.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QDateTime>

NewsTableModel::NewsTableModel(const QTimeZone& zone, QObject* parent) : QAbstractTableModel(parent), zone_(zone) {}

void NewsTableModel::setRows(std::vector<messages::News> rows) {
    // The swap must sit between the two reset calls: views drop their indexes and row counts on
    // reset, and would otherwise keep positions from the old vector.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int NewsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int NewsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant NewsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case horaColumn:
        return QStringLiteral("Hora");
    case textoColumn:
        return QStringLiteral("Texto");
    case lineoftextColumn:
        return QStringLiteral("Line of Text");
    case securityExchangeColumn:
        return QStringLiteral("Security Exchange");
    default:
        return {};
    }
}

QVariant NewsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const auto& n = rows_[static_cast<std::size_t>(index.row())];
    // Sorting uses the whole instant, since the shown text has no date: 23:59 of one day sorts
    // before 00:01 of the next, though its text is greater.
    if (role == SortRole && index.column() == horaColumn)
        return QVariant::fromValue<qlonglong>(TimeGenerator::toEpochMillis(n.t()));
    if (role != Qt::DisplayRole && role != SortRole)
        return {};
    switch (index.column()) {
    case horaColumn:
        return horaText(n.t(), zone_);
    case textoColumn:
        return ShownText::of(n.texto());
    case lineoftextColumn:
        return ShownText::of(n.lineoftext());
    case securityExchangeColumn:
        return securityExchangeText(n.securityexchange());
    default:
        return {};
    }
}

QString NewsTableModel::horaText(const google::protobuf::Timestamp& t, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(TimeGenerator::toEpochMillis(t), zone)
        .toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString NewsTableModel::securityExchangeText(int number) {
    // The parameter is a plain int because a protobuf enum field can carry a number its
    // enumeration does not define.
    return QString::fromStdString(
        MessageUtils::enumName(google::protobuf::GetEnumDescriptor<messages::SecurityExchangeMarketData>(), number));
}
