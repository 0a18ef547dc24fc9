// The news window's and the message console's tables: their columns, texts in the terminal's
// zone, and the raw values they sort by.
#include "blotter/model/NotificationTableModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/market/NewsTableModel.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QColor>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Built on the first call and shared by reference from then on. The tests hand this zone to the
// tables and text functions themselves, so the expected hours don't depend on the zone of the
// machine that runs them.
const QTimeZone& santiago() {
    static const QTimeZone zone(QByteArrayLiteral("America/Santiago"));
    return zone;
}

// The fields go in as given, without normalising; the out-of-range check below relies on this to
// pass -5 nanos.
google::protobuf::Timestamp stamp(std::int64_t seconds, std::int32_t nanos = 0) {
    google::protobuf::Timestamp t;
    t.set_seconds(seconds);
    t.set_nanos(nanos);
    return t;
}

// 2024-01-15 12:34:56 UTC.
constexpr std::int64_t kJanuary = 1705322096;
// 2024-07-15 12:34:56 UTC.
constexpr std::int64_t kJuly = 1721046896;

// The exchange is a plain number so that a test can give one the enumeration lacks, such as 999.
// The second text is derived from the first ("late" gives "line of late"), so a table that swapped
// the two columns would be caught.
messages::News news(const std::string& texto, std::int64_t seconds, int exchange = 0) {
    messages::News n;
    n.set_texto(texto);
    n.set_lineoftext("line of " + texto);
    n.set_securityexchange(static_cast<messages::SecurityExchangeMarketData>(exchange));
    *n.mutable_t() = stamp(seconds);
    return n;
}

// The level given here ends up in the State column, while the fixed CONNECTION fills the Type
// column.
messages::Notification entry(const std::string& title, std::int64_t seconds, int level = messages::INFO) {
    messages::Notification n;
    n.set_title(title);
    n.set_level(static_cast<messages::Level>(level));
    n.set_typestate(messages::CONNECTION);
    *n.mutable_time() = stamp(seconds);
    return n;
}

// Goes through the item model interface, so it reads a table or a sorting proxy above it alike;
// from a proxy the texts come in sorted order.
QStringList column(const QAbstractItemModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data().toString();
    return out;
}

QStringList headers(const QAbstractItemModel& m) {
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal).toString();
    return out;
}

}  // namespace

// In the first case 12:34:56 UTC less three hours is 09:34:56; the news text adds the milliseconds
// and the console's stops at the second. The two pairs around the clock changes are one second
// apart, so a fixed offset would fail on one side of each.
TEST(NewsAndConsoleTimes, AreSantiagoLocalTime) {
    struct Case {
        std::int64_t seconds;
        std::int32_t nanos;
        const char* news;
        const char* console;
    };
    const Case cases[] = {
        {kJanuary, 789'000'000, "09:34:56.789", "09:34:56"},    // summer, UTC-3
        {kJuly, 789'000'000, "08:34:56.789", "08:34:56"},       // winter, UTC-4
        {kJanuary, 999'999'999, "09:34:56.999", "09:34:56"},    // cut, not rounded
        {0, 0, "21:00:00.000", "21:00:00"},                     // unset time: the epoch
        {1712458799, 0, "23:59:59.000", "23:59:59"},            // 2024-04-07 02:59:59 UTC, last summer second
        {1712458800, 0, "23:00:00.000", "23:00:00"},            // clocks back one hour
        {1725767999, 500'000'000, "23:59:59.500", "23:59:59"},  // 2024-09-08 03:59:59.5 UTC, winter
        {1725768000, 0, "01:00:00.000", "01:00:00"},            // clocks forward: midnight skipped
        {-1, 999'000'000, "20:59:59.999", "20:59:59"},          // before the epoch
    };
    // In the case before the epoch the nanos still count forwards: -1 s plus 0.999 s is one
    // millisecond before 1970, hence 20:59:59.999.
    for (const auto& c : cases) {
        const auto t = stamp(c.seconds, c.nanos);
        EXPECT_EQ(NewsTableModel::horaText(t, santiago()), QString::fromLatin1(c.news)) << c.seconds;
        EXPECT_EQ(NotificationTableModel::hourText(t, santiago()), QString::fromLatin1(c.console)) << c.seconds;
    }
    // Out-of-range input shows something and does not overflow.
    EXPECT_FALSE(NewsTableModel::horaText(stamp(INT64_MAX, -5), santiago()).isEmpty());
    // Seconds this large no longer fit in 64 bits once turned into milliseconds. The check asks
    // for some text and leaves open which.
    EXPECT_FALSE(NotificationTableModel::hourText(stamp(INT64_MIN, 0), santiago()).isEmpty());
}

TEST(NewsTable, ListsTheNewsInTheirOrderAndSortsTheTimeByInstant) {
    NewsTableModel model(santiago());
    EXPECT_EQ(headers(model), (QStringList{"Hora", "Texto", "Line of Text", "Security Exchange"}));
    // Connected before the rows are set, so that the one reset of setRows is counted.
    modeltest::ModelSignals changes(&model);
    // 23:59:59 and, one second later, 00:00:00 of the next day: the texts sort the other way.
    model.setRows({news("late", 1705374000, 16), news("early", 1705373999), news("odd", kJanuary, 999)});
    EXPECT_EQ(changes.reset, 1);
    // The table keeps the order it was given; sorting is left to a proxy above it.
    EXPECT_EQ(column(model, NewsTableModel::horaColumn), (QStringList{"00:00:00.000", "23:59:59.000", "09:34:56.000"}));
    EXPECT_EQ(column(model, NewsTableModel::securityExchangeColumn), (QStringList{"NONE_MKD", "BCS", "UNRECOGNIZED"}));
    EXPECT_EQ(model.index(0, NewsTableModel::lineoftextColumn).data().toString(), QStringLiteral("line of late"));
    EXPECT_FALSE(model.index(0, NewsTableModel::textoColumn).data(Qt::ForegroundRole).isValid());

    // By instant the order is odd (09:34:56), early (23:59:59), late (00:00:00 the next day).
    // Sorted on the shown texts it would be late, odd, early, which is why the proxy must be set
    // to SortRole.
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(NewsTableModel::SortRole);
    sorted.sort(NewsTableModel::horaColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(sorted, NewsTableModel::textoColumn), (QStringList{"odd", "early", "late"}));
    sorted.sort(NewsTableModel::textoColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(sorted, NewsTableModel::textoColumn), (QStringList{"early", "late", "odd"}));
}

// The constructor's flag picks the style: false is night, true is day. Both give an error row its
// class, and the night table also gives it a background.
TEST(ConsoleTable, AddsEntriesInOneInsertSortsByInstantAndColoursByLevelAtNightOnly) {
    NotificationTableModel night(false, santiago());
    EXPECT_EQ(headers(night), (QStringList{"Hour", "Action", "Type", "Message", "Title", "Comments",
                                           "Security Exchange", "Component", "State"}));
    modeltest::ModelSignals changes(&night);
    night.append({entry("late", 1705374000), entry("early", 1705373999, messages::ERROR)});
    // An empty batch must not announce an insertion: Qt's row range includes its last row, so it
    // can't express zero rows. The count below therefore stays at one.
    night.append({});
    EXPECT_EQ(changes.inserted, 1);
    ASSERT_EQ(night.rows().size(), 2u);
    EXPECT_EQ(column(night, NotificationTableModel::time), (QStringList{"00:00:00", "23:59:59"}));
    EXPECT_EQ(column(night, NotificationTableModel::type), (QStringList{"CONNECTION", "CONNECTION"}));
    EXPECT_EQ(column(night, NotificationTableModel::state), (QStringList{"INFO", "ERROR"}));
    EXPECT_EQ(night.index(1, NotificationTableModel::title).data(NotificationTableModel::RowClassRole).toString(),
              QStringLiteral("row-error"));
    EXPECT_EQ(night.index(1, NotificationTableModel::action).data(Qt::BackgroundRole).value<QColor>(),
              QColor("#c62828"));

    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&night);
    sorted.setSortRole(NotificationTableModel::SortRole);
    // Newest first by instant; on the texts "23:59:59" would come before "00:00:00".
    sorted.sort(NotificationTableModel::time, Qt::DescendingOrder);
    EXPECT_EQ(column(sorted, NotificationTableModel::title), (QStringList{"late", "early"}));

    // By day the row class is still there, but the model returns no colours of its own and leaves
    // them to the view's style.
    NotificationTableModel day(true, santiago());
    day.append({entry("early", 1705373999, messages::ERROR)});
    EXPECT_EQ(day.index(0, NotificationTableModel::title).data(NotificationTableModel::RowClassRole).toString(),
              QStringLiteral("row-error"));
    EXPECT_FALSE(day.index(0, NotificationTableModel::title).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(day.index(0, NotificationTableModel::title).data(Qt::ForegroundRole).isValid());
}

namespace {

// A console left open under a flood keeps the newest rows the user model keeps, the oldest
// leaving first, whether they come in one batch or many.
TEST(ConsoleTable, KeepsTheNewestRowsOfAFlood) {
    // The expectations are written in terms of the user model's limit, so they hold when that
    // number changes.
    const std::size_t kept = UserModel::kConsoleKept;
    NotificationTableModel model(false, santiago());
    std::size_t removed = 0;
    // Adds up the rows and not the signals, since a trim may be announced in one range or in
    // several.
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        removed += static_cast<std::size_t>(last - first + 1);
    });
    // Titles carry the row's place in the whole flood, so the first and last title tell exactly
    // which rows are left.
    const auto rows = [](std::size_t from, std::size_t count) {
        std::vector<messages::Notification> out(count);
        for (std::size_t i = 0; i < count; ++i)
            out[i].set_title("fila " + std::to_string(from + i));
        return out;
    };
    // Stops ten short of the limit, so that the next batch of 30 crosses it.
    model.append(rows(0, kept - 10));
    model.append(rows(kept - 10, 30));  // 20 beyond: the oldest 20 go
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), kept);
    EXPECT_EQ(removed, 20u);
    EXPECT_EQ(model.rows().front().title(), "fila 20");
    // This batch's titles run from kept + 20 to 4 * kept + 19. Its last kept rows start at 3 *
    // kept + 20, so everything listed before and the first two thirds of the batch itself are
    // gone.
    model.append(rows(kept + 20, 3 * kept));  // more than it keeps in one batch
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), kept);
    EXPECT_EQ(model.rows().front().title(), "fila " + std::to_string(3 * kept + 20));
    EXPECT_EQ(model.rows().back().title(), "fila " + std::to_string(4 * kept + 19));
}

}  // namespace
