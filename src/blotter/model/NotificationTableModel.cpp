/*
 * Serves a capped list of notifications to Qt views as a flat table. append() brings rows in and
 * drops the oldest ones, while data() answers each role from the row's stored notification without
 * caching anything. Display and sorting share text(), except that the time column sorts by its
 * timestamp. Row class and colours come from Theme by level, the colours also by the day_ flag
 * fixed at construction.
 */
#include "blotter/model/NotificationTableModel.h"

#include "blotter/base/ShownText.h"
#include "blotter/model/Theme.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <array>

namespace {

// Indexed by column number, so the order must follow the Column enum. A column added there without
// a header here would leave a null entry, as the array's size comes from ColumnCount.
constexpr std::array<const char*, NotificationTableModel::ColumnCount> kHeaders{
    "Hour", "Action", "Type", "Message", "Title", "Comments", "Security Exchange", "Component", "State"};

template <typename E>
QString nameOf(int number) {
    return QString::fromStdString(MessageUtils::enumName(google::protobuf::GetEnumDescriptor<E>(), number));
}

}  // namespace

NotificationTableModel::NotificationTableModel(bool day, const QTimeZone& zone, QObject* parent)
    : QAbstractTableModel(parent), day_(day), zone_(zone) {}

void NotificationTableModel::append(const std::vector<messages::Notification>& rows) {
    if (rows.empty())
        return;
    // The newest rows only, as many as the user model keeps: a console left open under a burst
    // stays the size of one.
    const std::size_t kept = UserModel::kConsoleKept;
    // With a limit of 3 and five rows given, from points at the third, so the two oldest of the
    // batch are never inserted.
    const auto from = rows.size() > kept ? rows.end() - static_cast<std::ptrdiff_t>(kept) : rows.begin();
    const std::size_t adding = static_cast<std::size_t>(rows.end() - from);
    // Room is made before the insert, so the table never exceeds the limit. With a limit of 3, two
    // rows held and two coming, gone is 1 and row 0 leaves. Qt takes the last row as inclusive,
    // hence gone - 1.
    if (rows_.size() + adding > kept) {
        const auto gone = static_cast<int>(rows_.size() + adding - kept);  // adding <= kept
        beginRemoveRows({}, 0, gone - 1);
        rows_.erase(rows_.begin(), rows_.begin() + gone);
        endRemoveRows();
    }
    // Read after the removal, which shifts the end of the list. adding is at least 1 here because
    // an empty batch has returned already, so the inclusive range is valid.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(adding) - 1);
    rows_.insert(rows_.end(), from, rows.end());
    endInsertRows();
}

int NotificationTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int NotificationTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant NotificationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeaders[static_cast<std::size_t>(section)]);
}

QVariant NotificationTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const auto& n = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(n, index.column());
    case SortRole:
        // The shown text holds only the time of day: sorted by it, 00:00:01 would come before
        // 23:59:59 of the previous day.
        if (index.column() == time)
            return QVariant::fromValue<qlonglong>(TimeGenerator::toEpochMillis(n.time()));
        return text(n, index.column());
    case RowClassRole:
        return Theme::consoleRowClass(n.level());
    case Qt::BackgroundRole: {
        const auto c = Theme::consoleRow(n.level(), day_);
        // An invalid colour means the theme sets none. The empty QVariant then leaves the view its
        // own default.
        return c.background.isValid() ? QVariant(c.background) : QVariant();
    }
    case Qt::ForegroundRole: {
        const auto c = Theme::consoleRow(n.level(), day_);
        return c.foreground.isValid() ? QVariant(c.foreground) : QVariant();
    }
    default:
        return {};
    }
}

QVariant NotificationTableModel::text(const messages::Notification& n, int column) const {
    switch (column) {
    case time:
        return hourText(n.time(), zone_);
    case action:
        return QString();
    case type:
        return nameOf<messages::TypeState>(n.typestate());
    case message:
        return ShownText::of(n.message());
    case title:
        return ShownText::of(n.title());
    case comments:
        return ShownText::of(n.comments());
    case securityExchange:
        return ShownText::of(n.securityexchange());
    case component:
        return nameOf<messages::Component>(n.component());
    case state:
        return nameOf<messages::Level>(n.level());
    default:
        return {};
    }
}

QString NotificationTableModel::hourText(const google::protobuf::Timestamp& t, const QTimeZone& zone) {
    // The zone is applied only here, when the text is made; 0 ms gives "00:00:00" in UTC and
    // "21:00:00" at UTC-3.
    return QDateTime::fromMSecsSinceEpoch(TimeGenerator::toEpochMillis(t), zone).toString(QStringLiteral("HH:mm:ss"));
}
