// The news window (a copy taken when it opens) and the message console (kept and new entries,
// level colours in the night style only).
#include "blotter/Repository.h"
#include "blotter/controller/shell/NewsController.h"
#include "blotter/controller/shell/NotificationController.h"
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/NotificationTableModel.h"
#include "blotter/model/market/NewsTableModel.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <gtest/gtest.h>

#include <QtCore/QStandardPaths>
#include <QtGui/QColor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <memory>

namespace {

// Whole seconds by default, so a clock shown with milliseconds ends in .000.
google::protobuf::Timestamp stamp(std::int64_t seconds, std::int32_t nanos = 0) {
    google::protobuf::Timestamp t;
    t.set_seconds(seconds);
    t.set_nanos(nanos);
    return t;
}

// The exchange comes in as a plain int and is cast, so a test can also pass a number with no name
// in the enum. The cast keeps the number as it is: 7 stays 7, and the window test expects it to
// read UNRECOGNIZED.
messages::News news(const std::string& texto, const std::string& line, int exchange, std::int64_t seconds) {
    messages::News n;
    n.set_texto(texto);
    n.set_lineoftext(line);
    n.set_securityexchange(static_cast<messages::SecurityExchangeMarketData>(exchange));
    *n.mutable_t() = stamp(seconds);
    return n;
}

// The defaults matter to the expectations below: typeState 1 reads CONNECTION and component 0
// reads HALVANE_SERVICES. The level, type and component are ints for the sake of values outside
// their enums, such as level 9. The comments text is derived from the title, so "n0" gives "text
// of n0".
messages::Notification entry(const std::string& title, int level, std::int64_t seconds, int typeState = 1,
                             int component = 0) {
    messages::Notification n;
    n.set_title(title);
    n.set_comments("text of " + title);
    n.set_level(static_cast<messages::Level>(level));
    n.set_typestate(static_cast<messages::TypeState>(typeState));
    n.set_component(static_cast<messages::Component>(component));
    *n.mutable_time() = stamp(seconds);
    return n;
}

// Reads through the table's own model, so a row is what the user sees at that position and not the
// order of arrival. A value that is not set also comes back as an empty string, so an expected
// empty text does not tell a blank from an absent value.
QString cell(QTableView* table, int row, int column, int role = Qt::DisplayRole) {
    return table->model()->index(row, column).data(role).toString();
}

// 2024-01-15 12:34:56 UTC.
constexpr std::int64_t kJanuary = 1705322096;
// 2024-07-15 12:34:56 UTC.
constexpr std::int64_t kJuly = 1721046896;

// The repository is shared by the whole process, so the fixture empties it before and after the
// test body. Without that, entries kept by one test would change the row counts of the next.
class NewsConsole : public ::testing::Test {
protected:
    void SetUp() override {
        initBlotterResources();
        MessageUtils::registerAllSchemas();
        // Standard paths point to Qt's test locations before the repository is touched, which
        // keeps files looked up through them apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        Repository::resetForTests();
        // Remembered before night is forced, so that TearDown can put it back. The colour tests
        // depend on the mode, so the starting mode must be known.
        wasDay_ = Repository::dayMode();
        Repository::setDayMode(false);
    }
    // The day mode is put back and the repository emptied while the test paths still hold; leaving
    // test mode comes last.
    void TearDown() override {
        Repository::setDayMode(wasDay_);
        Repository::resetForTests();
        QStandardPaths::setTestModeEnabled(false);
    }
    bool wasDay_ = false;
};

}  // namespace

TEST_F(NewsConsole, NewsWindowShowsTheNewsKeptWhenItOpened) {
    // Three items in two batches, chosen for their edges: a named exchange, a high-numbered one
    // (16), and in the second batch markup in the text, an unknown exchange number and time zero.
    Repository::addNews(1, {news("primera", "linea 1", 0, kJanuary), news("segunda", "linea 2", 16, kJuly)});
    Repository::addNews(2, {news("<b>tercera</b>", "linea 3", 7, 0)});

    auto first = std::make_unique<NewsController>();
    auto* table = first->findChild<QTableView*>(QStringLiteral("newsTableView"));
    // A stop here, not a mere failure, because the cell checks below would have no rows to read.
    ASSERT_EQ(table->model()->rowCount(), 3);
    ASSERT_EQ(table->model()->columnCount(), 4);
    const QStringList headers{"Hora", "Texto", "Line of Text", "Security Exchange"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        EXPECT_EQ(table->horizontalHeader()->sectionSize(c), 200) << c;
    }
    // Arrival order, texts as they came (markup is not interpreted), exchange names.
    EXPECT_EQ(cell(table, 0, NewsTableModel::horaColumn), "09:34:56.000");
    EXPECT_EQ(cell(table, 0, NewsTableModel::textoColumn), "primera");
    EXPECT_EQ(cell(table, 0, NewsTableModel::lineoftextColumn), "linea 1");
    EXPECT_EQ(cell(table, 0, NewsTableModel::securityExchangeColumn), "BCS");
    EXPECT_EQ(cell(table, 1, NewsTableModel::securityExchangeColumn), "NONE_MKD");
    EXPECT_EQ(cell(table, 2, NewsTableModel::textoColumn), "<b>tercera</b>");
    // Time zero is midnight UTC on 1 January 1970, shown three hours earlier as 21:00 of the day
    // before. The January item shifts the same way, from 12:34:56 to 09:34:56. A time of zero is
    // therefore shown as a real hour and not left blank.
    EXPECT_EQ(cell(table, 2, NewsTableModel::horaColumn), "21:00:00.000");
    EXPECT_EQ(cell(table, 2, NewsTableModel::securityExchangeColumn), "UNRECOGNIZED");

    // Later news stay out of the open window; a new window has them at the end.
    Repository::addNews(3, {news("cuarta", "linea 4", 17, kJuly)});
    EXPECT_EQ(table->model()->rowCount(), 3);
    // Both the table and the list behind it must hold still; checking the table alone would miss a
    // list that grew without telling its view.
    EXPECT_EQ(first->newsList().size(), 3u);
    // Opened while the first window is still alive, so the two show different copies at the same
    // time: three rows in the first, four here.
    NewsController second;
    ASSERT_EQ(second.findChild<QTableView*>(QStringLiteral("newsTableView"))->model()->rowCount(), 4);
    EXPECT_EQ(cell(second.findChild<QTableView*>(QStringLiteral("newsTableView")), 3, NewsTableModel::textoColumn),
              "cuarta");
    EXPECT_EQ(
        cell(second.findChild<QTableView*>(QStringLiteral("newsTableView")), 3, NewsTableModel::securityExchangeColumn),
        "NUAM_MKD");
}

// With nothing kept, the window must still build its table and title. Zero rows is a valid state,
// not a reason to fail on opening.
TEST_F(NewsConsole, NewsWindowOpensEmptyWithoutNews) {
    NewsController window;
    EXPECT_EQ(window.findChild<QTableView*>(QStringLiteral("newsTableView"))->model()->rowCount(), 0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Consola de Noticias"));
}

TEST_F(NewsConsole, ConsoleShowsKeptEntriesAndNewOnesNewestFirst) {
    // Put in before the console exists, so this row can come only from what was already kept.
    Repository::addConsoleNotifications({entry("Services Connection", messages::INFO, kJanuary)});

    auto console = std::make_unique<NotificationController>();
    EXPECT_EQ(console->findChild<QGroupBox*>(QStringLiteral("titledPane"))->title(), "Message Console");
    EXPECT_FALSE(console->findChild<QGroupBox*>(QStringLiteral("titledPane"))->isCheckable());
    auto* table = console->findChild<QTableView*>(QStringLiteral("notificationTableView"));
    ASSERT_EQ(table->model()->rowCount(), 1);

    // The client actor's path: kept in the user model, which tells every open console.
    const std::vector<messages::Notification> later{
        entry("Error Services", messages::FATAL, kJanuary + 60, messages::DISCONNECTION, messages::QUELM)};
    // One call has to do both jobs: the open console gains a row at once, and the repository count
    // at the end of the test shows the entry was kept as well.
    UserModel::instance().appendConsole(later);

    ASSERT_EQ(table->model()->rowCount(), 2);
    ASSERT_EQ(console->getData().size(), 2u);
    // The data list is in order of arrival while the table is newest first. The new entry is
    // therefore at index 1 here and in row 0 below; code that maps a table row to this list must
    // not use the row number as it stands.
    EXPECT_EQ(console->getData()[1].title(), "Error Services");
    const QStringList headers{"Hour",      "Action", "Type", "Message", "Title", "Comments", "Security Exchange",
                              "Component", "State"};
    for (int c = 0; c < NotificationTableModel::ColumnCount; ++c)
        EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // Newest first.
    EXPECT_EQ(cell(table, 0, NotificationTableModel::time), "09:35:56");
    EXPECT_EQ(cell(table, 0, NotificationTableModel::type), "DISCONNECTION");
    EXPECT_EQ(cell(table, 0, NotificationTableModel::title), "Error Services");
    EXPECT_EQ(cell(table, 0, NotificationTableModel::comments), "text of Error Services");
    EXPECT_EQ(cell(table, 0, NotificationTableModel::component), "QUELM");
    EXPECT_EQ(cell(table, 0, NotificationTableModel::state), "FATAL");
    // The older entry was built with the helper's defaults, so these names come from typeState 1
    // and component 0.
    EXPECT_EQ(cell(table, 1, NotificationTableModel::type), "CONNECTION");
    EXPECT_EQ(cell(table, 1, NotificationTableModel::state), "INFO");
    EXPECT_EQ(cell(table, 1, NotificationTableModel::component), "HALVANE_SERVICES");
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(cell(table, r, NotificationTableModel::action).isEmpty());

    // A closed console hears nothing more; the rows stay kept.
    console.reset();
    // The console is gone by now, so this call must not reach the destroyed window. It sends the
    // same entry again, and the count rises to 3 (one kept at the start, then two appends), which
    // shows that duplicates are not merged.
    UserModel::instance().appendConsole(later);
    EXPECT_EQ(Repository::consoleNotifications().size(), 3u);
}

TEST_F(NewsConsole, ConsoleRowsAreColouredByLevelInTheNightStyleOnly) {
    // The expected look of one row. The class and the state text hold in both styles, the two
    // colours at night only.
    struct Case {
        int level;
        const char* rowClass;
        QColor background;
        QColor foreground;
        const char* state;
    };
    // ERROR and FATAL share a class but keep their own state text. UNKNOWN_STATE and 9, which is
    // not a level, both fall back to the look of INFO, so an odd level still gives a coloured row.
    const Case cases[] = {
        {messages::SUCCESS, "row-success", QColor("green"), QColor("white"), "SUCCESS"},
        {messages::WARN, "row-warn", QColor("orange"), QColor("black"), "WARN"},
        {messages::ERROR, "row-error", QColor("#c62828"), QColor("white"), "ERROR"},
        {messages::FATAL, "row-error", QColor("#c62828"), QColor("white"), "FATAL"},
        {messages::INFO, "row-info", QColor("blue"), QColor("white"), "INFO"},
        {messages::UNKNOWN_STATE, "row-info", QColor("blue"), QColor("white"), "UNKNOWN_STATE"},
        {9, "row-info", QColor("blue"), QColor("white"), "UNRECOGNIZED"},
    };
    // Entry i is i seconds older than the first, so newest-first sorting puts case i in row i. All
    // carry type 7, which has no name, to cover the UNRECOGNIZED type on the way.
    std::vector<messages::Notification> rows;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows.push_back(entry("n" + std::to_string(i), cases[i].level, kJanuary - static_cast<int>(i), 7));
    Repository::addConsoleNotifications(rows);

    // The mode is set before the console is built, and each pass builds a new one over the same
    // kept entries. Switching the style under an open console is not covered here.
    for (bool day : {false, true}) {
        Repository::setDayMode(day);
        NotificationController console;
        auto* model = console.findChild<QTableView*>(QStringLiteral("notificationTableView"))->model();
        // Must stop on a mismatch, since the rows below index the array of cases.
        ASSERT_EQ(model->rowCount(), static_cast<int>(std::size(cases)));
        // Rows are newest first, that is in the order of the cases.
        for (int r = 0; r < model->rowCount(); ++r) {
            const auto& c = cases[r];
            const auto index = model->index(r, NotificationTableModel::title);
            // Confirms that row and case match before the colours are compared; with another
            // order, the colour failures would mislead.
            ASSERT_EQ(index.data().toString(), QString("n%1").arg(r));
            // Checked outside the day branch on purpose: the class is handed out in both styles,
            // and only the brushes disappear by day.
            EXPECT_EQ(index.data(NotificationTableModel::RowClassRole).toString(), c.rowClass) << r;
            EXPECT_EQ(model->index(r, NotificationTableModel::state).data().toString(), c.state) << r;
            EXPECT_EQ(model->index(r, NotificationTableModel::type).data().toString(), "UNRECOGNIZED") << r;
            // A few columns with different kinds of content, one of them empty, to show that the
            // colour belongs to the row and not to a cell's value.
            for (int column : {int(NotificationTableModel::time), int(NotificationTableModel::action),
                               int(NotificationTableModel::state)}) {
                const auto bg = model->index(r, column).data(Qt::BackgroundRole);
                const auto fg = model->index(r, column).data(Qt::ForegroundRole);
                if (day) {
                    // An invalid value, not a white or transparent colour: by day the model must
                    // give no colour at all, or it would override the style's own.
                    EXPECT_FALSE(bg.isValid()) << r;
                    EXPECT_FALSE(fg.isValid()) << r;
                } else {
                    EXPECT_EQ(bg.value<QColor>(), c.background) << r;
                    EXPECT_EQ(fg.value<QColor>(), c.foreground) << r;
                }
            }
        }
    }
}

TEST_F(NewsConsole, ConsoleColumnsKeepTheirMinimumAndMaximumWidths) {
    // Checks each width against its bounds and returns the sum for the caller to compare. A
    // maximum of zero or less means the column has no upper bound, so the second check is skipped
    // for it.
    auto check = [](const QList<int>& widths, int total) {
        int sum = 0;
        for (int c = 0; c < NotificationTableModel::ColumnCount; ++c) {
            EXPECT_GE(widths[c], NotificationController::minimumWidth(c)) << c << " at " << total;
            if (NotificationController::maximumWidth(c) > 0) {
                EXPECT_LE(widths[c], NotificationController::maximumWidth(c)) << c << " at " << total;
            }
            sum += widths[c];
        }
        return sum;
    };
    // Narrower than the minimums: every column at its minimum (the table scrolls).
    EXPECT_EQ(check(NotificationController::columnWidths(500), 500), 990);
    // Wider: the columns fill the table exactly, fixed ones unchanged.
    for (int total : {990, 1000, 1333, 2500}) {
        const auto widths = NotificationController::columnWidths(total);
        EXPECT_EQ(check(widths, total), total);
        EXPECT_EQ(widths[NotificationTableModel::time], 100);
        EXPECT_EQ(widths[NotificationTableModel::type], 150);
    }
    // With plenty of room this column stops at its maximum of 180; the surplus must go to columns
    // that can still grow, or the sum above would fall short of 2500.
    EXPECT_EQ(NotificationController::columnWidths(2500)[NotificationTableModel::action], 180);
    // A column the user drags stays within its bounds; the others take up the rest.
    auto dragged = NotificationController::columnWidths(1400, NotificationTableModel::action, 400);
    EXPECT_EQ(dragged[NotificationTableModel::action], 180);
    EXPECT_EQ(check(dragged, 1400), 1400);
    // The same limit from below: asking 10 gives the minimum of 150.
    dragged = NotificationController::columnWidths(1400, NotificationTableModel::message, 10);
    EXPECT_EQ(dragged[NotificationTableModel::message], 150);

    // The shown window applies them.
    NotificationController console;
    console.resize(1300, 300);
    console.show();
    // Showing and resizing leave layout work in the event queue; the section sizes are read after
    // it has run.
    QApplication::processEvents();
    auto* header = console.findChild<QTableView*>(QStringLiteral("notificationTableView"))->horizontalHeader();
    int sum = 0;
    for (int c = 0; c < NotificationTableModel::ColumnCount; ++c)
        sum += header->sectionSize(c);
    EXPECT_EQ(header->sectionSize(NotificationTableModel::time), 100);
    // Compared with the viewport, not with the 1300 of the window, because frames and margins take
    // their part before the columns get theirs.
    EXPECT_EQ(sum, console.findChild<QTableView*>(QStringLiteral("notificationTableView"))->viewport()->width());
    // A resize made straight on the header stands in for the user's drag. The window must answer
    // it by putting the fixed column back to 100.
    header->resizeSection(NotificationTableModel::time, 300);
    EXPECT_EQ(header->sectionSize(NotificationTableModel::time), 100);
}

// Headers and values are not cut: what they need raises a column's minimum, up to its maximum.
TEST_F(NewsConsole, ConsoleColumnsMakeRoomForTheirHeadersAndValues) {
    // One entry per column with the width its content needs; zero asks for nothing beyond the
    // usual minimum.
    QList<int> content(NotificationTableModel::ColumnCount, 0);
    content[NotificationTableModel::time] = 140;   // beyond its maximum of 100
    content[NotificationTableModel::title] = 160;  // beyond its minimum of 100
    content[NotificationTableModel::component] = 130;
    // The -1 means no column is being dragged. Title alone lifts the sum of the minimums from 990
    // to 1050, past the 1000 given, so the sum is not compared here; content goes before an exact
    // fit.
    const auto widths = NotificationController::columnWidths(1000, -1, 0, content);
    EXPECT_EQ(widths[NotificationTableModel::time], 100);
    EXPECT_GE(widths[NotificationTableModel::title], 160);
    EXPECT_GE(widths[NotificationTableModel::component], 130);

    // The open console, in a window too narrow for the even share.
    Repository::addConsoleNotifications(
        {entry("Services Connection", messages::INFO, kJanuary, messages::CONNECTION, messages::HALVANE_SERVICES)});
    NotificationController console;
    console.setStyleSheet(StyleSheet::night());  // as the footer opens it: bold headers
    console.resize(1100, 300);
    console.show();
    QApplication::processEvents();
    auto* table = console.findChild<QTableView*>(QStringLiteral("notificationTableView"));
    // Works on a copy of the header's font, made bold by hand, so the text is measured at its
    // widest. Measuring in the plain font would let a cut bold header pass.
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics values(table->font()), headers(bold);
    for (int c :
         {NotificationTableModel::title, NotificationTableModel::component, NotificationTableModel::securityExchange}) {
        const int width = table->horizontalHeader()->sectionSize(c);
        // Strictly greater: a section exactly as wide as its text would leave no room for the
        // cell's margins.
        EXPECT_GT(width, headers.horizontalAdvance(table->model()->headerData(c, Qt::Horizontal).toString())) << c;
        EXPECT_GT(width, values.horizontalAdvance(table->model()->index(0, c).data().toString())) << c;
    }
}
