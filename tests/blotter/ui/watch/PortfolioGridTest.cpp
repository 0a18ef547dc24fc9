// The watch-list grid: its 18 columns and their texts, the column menu and the settings file,
// and the add form's refusals.
#include "blotter/core/model/ModelTestSupport.h"
#include "blotter/Repository.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/utils/ColumnConfig.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/GridFormats.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "support/Cover.h"
#include "support/EventCount.h"
#include "support/SentMessages.h"
#include "support/TempDir.h"
#include "support/UiSettle.h"
#include "../Readability.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Model = PortfolioStatisticsModel;

// Pins the half-even rule on its two telling cases: 2.5 goes down to the even 2 and 3.5 up to the
// even 4, where rounding half up would give 3 and 4. The Chilean locale groups with "." and puts
// "," before the decimals.
TEST(GridFormats, SharedFormatsRoundHalfEvenWithTheLocaleSymbols) {
    const QLocale chile(QLocale::Spanish, QLocale::Chile);
    const auto f0 = GridFormats::make("#,##0", chile);
    const auto f2 = GridFormats::make("#,##0.00", chile);
    const auto f4 = GridFormats::make("#,##0.0000", chile);
    struct Case {
        // A reference and not a copy, so the formats must be declared before the table of cases
        // and live as long as it does.
        const DecimalFormat& format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {f0, 2.5, "2"},
        {f0, 3.5, "4"},
        {f0, 1234567.891, "1.234.568"},
        {f2, 1234567.891, "1.234.567,89"},
        {f4, 1234567.891, "1.234.567,8910"},
        {f0, 0, "0"},
        {f2, 0, "0,00"},
        {f4, 0, "0,0000"},
        {f2, -1500.5, "-1.500,50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format.format(c.value), c.text) << c.value;
}

// Each test gets a temporary settings folder, the user "ana" and no stored header layout. The
// repository, the home folder and the preferences are shared by the whole process, so TearDown has
// to undo each of them.
class PortfolioGrid : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        ConfigManager::setHomeFolder(QString::fromStdString(dir.path().string()));
        Repository::setUsername(QStringLiteral("ana"));
        // The header layout lies in QSettings and not in the file under the temporary folder, so a
        // value already there is set aside and removed; otherwise a column order from an earlier
        // run would decide what the tests see.
        savedHeader = QSettings().value(QString::fromLatin1(MarketDataPortfolioViewController::kHeaderKey));
        QSettings().remove(QString::fromLatin1(MarketDataPortfolioViewController::kHeaderKey));
    }
    void TearDown() override {
        QSettings prefs;
        // An invalid value means there was no such key before the test, so the key is removed
        // again and not written back empty.
        if (savedHeader.isValid())
            prefs.setValue(QString::fromLatin1(MarketDataPortfolioViewController::kHeaderKey), savedHeader);
        else
            prefs.remove(QString::fromLatin1(MarketDataPortfolioViewController::kHeaderKey));
        ConfigManager::setHomeFolder(std::nullopt);
        Repository::resetForTests();
    }
    // A file that cannot be opened reads as empty text, so isEmpty() holds for a settings file
    // that was never written.
    QString settingsText() const {
        QFile file(ConfigManager::resolveFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // A new grid as after a restart: the settings are read from the file again.
    std::unique_ptr<MarketDataPortfolioViewController> restart() {
        // The old grid goes first; in "grid = restart()" it would otherwise live until the
        // assignment, and the repository would be reset and a second grid built while it was still
        // there.
        grid.reset();
        Repository::resetForTests();
        Repository::setUsername(QStringLiteral("ana"));
        return std::make_unique<MarketDataPortfolioViewController>();
    }

    TempDir dir;
    QVariant savedHeader;
    // As a member with an initializer it is built before SetUp runs; a test that needs a grid made
    // from the settings file as it stands takes one from restart().
    std::unique_ptr<MarketDataPortfolioViewController> grid = std::make_unique<MarketDataPortfolioViewController>();
};

TEST_F(PortfolioGrid, ShowsEighteenColumnsInOrderAndANewRowInEachColumnsFormat) {
    const QStringList& headers = modeltest::watchListHeaders();
    ASSERT_EQ(grid->model()->columnCount(), 18);
    auto* header = grid->marketDataStatisticsTable()->horizontalHeader();
    for (int c = 0; c < 18; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        EXPECT_FALSE(header->isSectionHidden(c)) << "no saved settings: every column shows";
        EXPECT_EQ(grid->columnAction(c)->text(), headers[c]);
        EXPECT_TRUE(grid->columnAction(c)->isChecked());
    }
    // Must be read before any column is switched: saving on construction would write a file the
    // user never asked for.
    EXPECT_TRUE(settingsText().isEmpty()) << "building a grid writes no settings";

    // A row before its statistic: zero in each column's own format.
    messages::Subscribe subscribe;
    subscribe.set_symbol("LTM");
    StatisticVO row(subscribe);
    // The model keeps the pointer and reads the row when asked, so the setters called on the row
    // further down show in the same cells without another append.
    grid->model()->append(&row);
    const auto text = [&](int column) { return grid->model()->index(0, column).data().toString(); };
    // The expected zeros come from the shared formatters and not from literals, so this part
    // checks which format a column uses; how the formats write a number is pinned by the
    // GridFormats test.
    const QString zero0 = QString::fromStdString(GridFormats::formatter0dec().format(0.0));
    const QString zero2 = QString::fromStdString(GridFormats::formatter2dec().format(0.0));
    const QString zero4 = QString::fromStdString(GridFormats::formatter4dec().format(0.0));
    for (int c : {Model::VolumeColumn, Model::BidQtyColumn, Model::AskQtyColumn})
        EXPECT_EQ(text(c), zero0) << c;
    for (int c : {Model::OpenColumn, Model::AmountColumn, Model::CloseColumn})
        EXPECT_EQ(text(c), zero2) << c;
    for (int c : {Model::HighColumn, Model::LowColumn, Model::VwapColumn})
        EXPECT_EQ(text(c), zero4) << c;
    EXPECT_EQ(text(Model::ImbalanceColumn), QStringLiteral("0,00"));
    // Ten million must come out in full, grouped and with two decimals, not in exponent form. The
    // volume of 2.5 below becomes "2" by the half-even rule.
    row.setImbalance(1e7);
    row.setVolume(2.5);
    EXPECT_EQ(text(Model::ImbalanceColumn), QStringLiteral("10.000.000,00"));
    EXPECT_EQ(text(Model::VolumeColumn), QStringLiteral("2"));
    EXPECT_EQ(grid->model()->index(0, Model::BidPxColumn).data(Model::StyleClassRole).toString(),
              QStringLiteral("buyOrder"));
    EXPECT_EQ(grid->model()->index(0, Model::AskPxColumn).data(Model::StyleClassRole).toString(),
              QStringLiteral("sellOrder"));
    // The row lives on this test's stack while the grid belongs to the fixture and outlives it, so
    // the model must let go of the pointer here.
    grid->model()->clear();
}

// A watch list arriving whole goes in with one insert; a repeated instrument and a book
// without a statistic are left out, and each row added so follows its statistic.
TEST_F(PortfolioGrid, AWholeListGoesInWithOneInsertAndEachRowFollowsItsStatistic) {
    // Market, settlement and security type are the same for all, so the symbol alone tells one
    // instrument from another and a repeated symbol is a repeated instrument.
    auto statistic = [](const char* symbol, double volume) {
        messages::Statistic s;
        s.set_symbol(symbol);
        s.set_securityexchange(messages::BCS);
        s.set_settltype(messages::T2);
        s.set_securitytype(messages::CS);
        s.set_tradevolume(volume);
        return s;
    };
    const auto ltm = Repository::createBook(statistic("LTM", 1));
    const auto sqm = Repository::createBook(statistic("SQM-B", 2));
    messages::Subscribe bare;
    bare.set_symbol("CAP");
    const BookVO withoutStatistic(bare);
    int inserts = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, grid.get(), [&] { ++inserts; });
    // Five entries for two rows: LTM comes twice, one book has no statistic and one pointer is
    // null. The counter must still read one, as each insert makes the view and the sort work
    // again.
    grid->addModelVos({ltm.get(), sqm.get(), ltm.get(), &withoutStatistic, nullptr});
    EXPECT_EQ(inserts, 1);
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // The row is the book's own statistic object and not a copy, which is what lets a later change
    // in the book reach the grid.
    EXPECT_EQ(grid->model()->rowAt(0), ltm->getStatisticVO());
    EXPECT_EQ(grid->model()->rowAt(1), sqm->getStatisticVO());

    int changed = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, grid.get(),
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         // Counts a change if its range covers row 1: 1 to 1 and 0 to 1 count, 0
                         // to 0 does not. Updates of the first row therefore cannot pass for the
                         // second.
                         changed += first.row() <= 1 && last.row() >= 1 ? 1 : 0;
                     });
    sqm->getStatisticVO()->setVolume(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed > 0; }, 2000)) << "the second row follows its statistic";
    EXPECT_EQ(grid->model()->index(1, Model::VolumeColumn).data().toString(), QStringLiteral("7"));
}

// Under another window the grid stops following its rows once a change finds it there, so their
// statistics wait for the hidden models' tick; back in sight it follows them again and shows the
// newest figures at once.
TEST_F(PortfolioGrid, UnderAnotherWindowTheRowsWaitAndShowTheNewestOnceBackInSight) {
    // holds() is true while the window is covered and its updates are held back, and false once it
    // is in sight; the asserts below rely on that sense.
    WindowsInSight sight;
    messages::Statistic s = modeltest::statisticOf("LTM");
    s.set_tradevolume(1);
    const auto ltm = Repository::createBook(s);
    grid->addModelVos({ltm.get()});
    grid->resize(1200, 300);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    const QAbstractItemModel* shown = grid->marketDataStatisticsTable()->model();
    const auto volume = [&] { return shown->index(0, Model::VolumeColumn).data().toString(); };
    // The statistic arrives from another thread, as a feed would bring it. The join keeps s from
    // being changed while it is read and makes sure the update has been handed over when feed
    // returns, though the UI loop has not turned yet. The sequence numbers rise from 2, after the
    // book's first statistic.
    const auto feed = [&](double tradeVolume, std::uint64_t seq) {
        s.set_tradevolume(tradeVolume);
        std::thread([&] { ltm->updateStatistic(s, seq); }).join();
    };

    const auto cover = coverWindow(*grid);
    ASSERT_TRUE(cover);
    settleUi();
    ASSERT_TRUE(sight.holds(grid.get()));
    feed(5, 2);
    // Covering the window is not enough to stop the following: it is this first change, finding
    // the grid out of sight, that does it, so the test waits for it before it counts anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->model()->following(); }, 5000))
        << "a change finds the grid out of sight";
    // Connected only now, after the following has stopped, so that the signals of the change to 5
    // are not counted.
    int changed = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, grid.get(), [&] { ++changed; });
    feed(9, 3);
    settleUi();
    EXPECT_EQ(changed, 0) << "nothing tells the grid";

    // The 9 was never signalled; it can show now only because the model is redrawn whole on coming
    // back, which the count above zero and the text below confirm.
    cover->hide();
    settleUi();
    ASSERT_FALSE(sight.holds(grid.get()));
    EXPECT_TRUE(grid->model()->following());
    EXPECT_GT(changed, 0) << "redrawn whole";
    EXPECT_EQ(volume(), QStringLiteral("9"));
    // One more change after the return, since a redraw alone would pass the checks above even if
    // the model had not taken up its rows again.
    feed(11, 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return volume() == QStringLiteral("11"); }, 5000)) << "followed again";
}

// The rows follow the sort mark also when an instrument is named after its row is listed (a
// book made for a snapshot learns its name on the UI thread's next turn).
TEST_F(PortfolioGrid, RowsFollowTheSortMarkWhenAnInstrumentIsNamedLate) {
    const auto statistic = modeltest::statisticOf;
    // ZETA is listed first and MEDIO second, so the expected MEDIO, ZETA already needs the sort by
    // instrument and not the order of arrival.
    const auto late = Repository::createBook(statistic("ZETA"));
    const auto mid = Repository::createBook(statistic("MEDIO"));
    grid->addModelVos({late.get(), mid.get()});
    QTableView* table = grid->marketDataStatisticsTable();
    // Reads the table's model, which is the sorted one; grid->model() would give the rows as they
    // were added.
    auto shown = [&] {
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            out << table->model()->index(r, Model::SymbolColumn).data().toString();
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shown() == QStringList({"MEDIO", "ZETA"});
        },
        2000))
        << shown().join(u' ').toStdString();
    // Renaming ZETA to ALFA has to carry its row from the second place to the first, with no
    // insert or click to set off a sort.
    late->getStatisticVO()->setSymbol(QStringLiteral("ALFA"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return shown() == QStringList({"ALFA", "MEDIO"});
        },
        2000))
        << shown().join(u' ').toStdString();
}

// A statistic brings numbers; the grid's texts are made when a cell is painted. A row below
// the screen costs no formatting however often it changes, and a burst of statistics for a
// shown row goes out as one change, painted with the newest texts, each made once.
TEST_F(PortfolioGrid, OnlyPaintedCellsAreFormattedAndABurstShowsOnceWithTheNewest) {
    const auto statistic = [](int row, double bid, double volume) {
        char symbol[16];
        // Three digits with leading zeros make the text order the same as the number order, S000
        // to S199, so the sort by instrument keeps row 0 at the top and row 199 far below the
        // screen.
        std::snprintf(symbol, sizeof symbol, "S%03d", row);
        messages::Statistic s;
        s.set_symbol(symbol);
        s.set_securityexchange(messages::BCS);
        s.set_settltype(messages::T2);
        s.set_securitytype(messages::CS);
        s.set_bidpx(bid);
        s.set_askpx(bid + 1);
        s.set_tradevolume(volume);
        return s;
    };
    constexpr int kRows = 200;
    std::vector<std::unique_ptr<StatisticVO>> rows;
    std::vector<StatisticVO*> added;
    for (int r = 0; r < kRows; ++r) {
        rows.push_back(std::make_unique<StatisticVO>(statistic(r, 100 + r, 10), 1));
        added.push_back(rows.back().get());
    }
    grid->model()->append(added);
    QTableView* table = grid->marketDataStatisticsTable();
    EventCount paints(QEvent::Paint);
    table->viewport()->installEventFilter(&paints);
    grid->resize(1800, 320);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000));
    // Settling and painting once more before counting gives the cells on screen their texts, so
    // the counts below hold only what the updates cause.
    settleUi();
    table->viewport()->repaint();
    const QAbstractItemModel* shown = table->model();
    const QRect screen = table->viewport()->rect();
    // The whole test rests on this: the first row is on screen and the last is not. If all the
    // rows fitted, the check on the unseen row would mean nothing.
    ASSERT_TRUE(screen.intersects(table->visualRect(shown->index(0, Model::BidPxColumn))));
    ASSERT_FALSE(screen.intersects(table->visualRect(shown->index(kRows - 1, Model::BidPxColumn))));

    std::vector<std::pair<int, int>> changes;
    int paintsAtChange = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, grid.get(),
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         changes.emplace_back(from.row(), to.row());
                         // Keeps the paint count at the moment of the change, so that a higher
                         // count later proves a paint that came after it and not one already under
                         // way.
                         paintsAtChange = paints.count;
                     });
    // Both counters are running totals shared by all rows, so only the difference between two
    // readings says anything.
    const auto made = [] { return StatisticVO::textsFormatted() + Model::textsFormatted(); };
    // The rows were made with sequence 1, so the updates go on from 2, and each takes a higher
    // number than the one before.
    std::uint64_t seq = 2;

    std::uint64_t before = made();
    for (int i = 0; i < 5; ++i)
        rows.back()->update(statistic(kRows - 1, 500 + i, 20 + i), seq++);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }, 5000));
    const int paintsBefore = paints.count;
    table->viewport()->repaint();
    // Proves that the viewport was really painted after the change; without a paint, an unchanged
    // count would say nothing about formatting.
    ASSERT_GT(paints.count, paintsBefore);
    EXPECT_EQ(made(), before) << "a row off screen is not formatted";

    changes.clear();
    before = made();
    // The five updates go in without a turn of the event loop, so they are all waiting when the
    // model comes to report. The last has i = 4: bid 204, ask 205, volume 34, and those are the
    // texts expected.
    for (int i = 0; i < 5; ++i)
        rows.front()->update(statistic(0, 200 + i, 30 + i), seq++);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty() && paints.count > paintsAtChange; }, 5000));
    settleUi();
    ASSERT_EQ(changes.size(), 1u) << "five statistics, one change";
    EXPECT_EQ(changes[0], std::make_pair(0, 0));
    EXPECT_EQ(shown->index(0, Model::BidPxColumn).data().toString(), QStringLiteral("204,00"));
    EXPECT_EQ(shown->index(0, Model::AskPxColumn).data().toString(), QStringLiteral("205,00"));
    EXPECT_EQ(shown->index(0, Model::VolumeColumn).data().toString(), QStringLiteral("34"));
    // The three reads above come before this count and add nothing to it: the texts made for the
    // paint are kept and handed out again until the value changes.
    EXPECT_EQ(made() - before, 3u) << "the bid, the ask and the volume, each once";
}

// The user sorts by a price column: the rows follow the prices' values, not their texts ("9,00"
// before "10,00"), and a live price that crosses another keeps the order and its mark true.
TEST_F(PortfolioGrid, PriceColumnsSortByValueAndStaySortedAsPricesMove) {
    const auto statistic = [](const char* symbol, double bid, double ask) {
        messages::Statistic s;
        s.set_symbol(symbol);
        s.set_securityexchange(messages::BCS);
        s.set_settltype(messages::T2);
        s.set_securitytype(messages::CS);
        s.set_bidpx(bid);
        s.set_askpx(ask);
        return s;
    };
    // Bids and asks whose texts order differently from their values.
    std::vector<std::unique_ptr<StatisticVO>> rows;
    // By value the bids run 9, 10, 100, which is BBB, AAA, CCC; as texts "10,00" and "100,00" come
    // before "9,00", which gives AAA, CCC, BBB. A sort by text would therefore fail here.
    rows.push_back(std::make_unique<StatisticVO>(statistic("AAA", 10, 90), 1));
    rows.push_back(std::make_unique<StatisticVO>(statistic("BBB", 9, 100), 1));
    rows.push_back(std::make_unique<StatisticVO>(statistic("CCC", 100, 1000), 1));
    grid->model()->append(std::vector<StatisticVO*>{rows[0].get(), rows[1].get(), rows[2].get()});
    QTableView* table = grid->marketDataStatisticsTable();
    grid->resize(1800, 320);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    auto* header = table->horizontalHeader();
    const auto order = [&] {
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            out << table->model()->index(r, Model::SymbolColumn).data().toString();
        return out;
    };
    // A real click on the header goes the user's way through the sort indicator. It lands in the
    // middle of the section, away from the borders, where a press would start a resize.
    const auto clickHeader = [&](int column) {
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    };
    const struct {
        int column;
        QStringList ascending;
    } cases[] = {
        {Model::BidPxColumn, {"BBB", "AAA", "CCC"}},  // 9 < 10 < 100
        {Model::AskPxColumn, {"AAA", "BBB", "CCC"}},  // 90 < 100 < 1000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        clickHeader(c.column);
        ASSERT_EQ(header->sortIndicatorSection(), c.column);
        QStringList expected = c.ascending;
        // Which way the first click sorts is not fixed here: the test reads the mark and turns the
        // expected order to match, then asks that the second click reverse it.
        if (header->sortIndicatorOrder() == Qt::DescendingOrder)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(order(), expected);
        clickHeader(c.column);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(order(), expected) << "the second click turns the order";
    }

    // Sorted by bid, ascending: BBB's bid jumps past CCC's and its row moves to the end.
    clickHeader(Model::BidPxColumn);
    // The direction after one click depends on the clicks made in the loop above, so a second
    // click is given when the first one lands on descending.
    if (header->sortIndicatorOrder() != Qt::AscendingOrder)
        clickHeader(Model::BidPxColumn);
    ASSERT_EQ(order(), (QStringList{"BBB", "AAA", "CCC"}));
    // The bid goes from 9 to 1000, past both 10 and 100, so the row must travel from the first
    // place to the last. The sequence 2 follows the 1 the row was made with.
    rows[1]->update(statistic("BBB", 1000, 1001), 2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return order() == QStringList({"AAA", "CCC", "BBB"});
        },
        2000))
        << order().join(u' ').toStdString();
    // The rows have to move under the user's sort, not replace it: the mark must still name the
    // bid column, ascending.
    EXPECT_EQ(header->sortIndicatorSection(), Model::BidPxColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

// At 1366x768 the grid is wider than its pane: the cell the pane's edge cuts shows its number
// elided ("17.449.8…"), never digits running into the edge as if the number ended there.
TEST_F(PortfolioGrid, TheCellThePanesEdgeCutsIsElidedNotCut) {
    messages::Statistic s;
    s.set_symbol("LARGO");
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    // Every numeric field gets the same eight-digit value, here and in the price bar below, so
    // whichever number column the pane's edge meets has a long text to shorten.
    for (auto set : {&messages::Statistic::set_amount, &messages::Statistic::set_bidpx, &messages::Statistic::set_askpx,
                     &messages::Statistic::set_bidqty, &messages::Statistic::set_askqty, &messages::Statistic::set_vwap,
                     &messages::Statistic::set_tradevolume, &messages::Statistic::set_imbalance,
                     &messages::Statistic::set_amounttheoric, &messages::Statistic::set_pricetheoric,
                     &messages::Statistic::set_desbaltheoric})
        (s.*set)(17449820);
    for (auto set : {&messages::Ohlcv::set_open, &messages::Ohlcv::set_close, &messages::Ohlcv::set_high,
                     &messages::Ohlcv::set_low})
        (s.mutable_ohlcv()->*set)(17449820);
    StatisticVO row(s, 1);
    grid->model()->append(&row);
    QTableView* table = grid->marketDataStatisticsTable();
    grid->resize(1366, 768);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    settleUi();
    // If the columns fitted the pane, no cell would be cut and the loop below would have nothing
    // to look at.
    ASSERT_GT(table->horizontalScrollBar()->maximum(), 0) << "the grid is wider than 1366";
    // Item views leave the focus frame margin plus one pixel free on either side of a cell's text;
    // the same measure is used here to tell the margin from the room for text.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    int cutCells = 0;
    // Each pane width a few pixels apart puts the edge at another point of a cell.
    for (int trim : {0, 20, 40, 60}) {
        SCOPED_TRACE(trim);
        grid->resize(1366 - trim, 768);
        settleUi();
        const int width = table->viewport()->width();
        const QImage image = table->viewport()->grab().toImage();
        for (int c = 0; c < Model::ColumnCount; ++c) {
            const QModelIndex index = table->model()->index(0, c);
            const QRect cell = table->visualRect(index);
            // A cell is cut when it starts before the edge and its last pixel lies at or beyond
            // the pane's width. With a margin of 3 and a pane of 1000, that means a left below 994
            // and a right of 1000 or more; a right of 999 just fits.
            if (cell.left() >= width - 2 * margin || cell.right() < width)
                continue;  // not the cell at the edge, or too little of it shows to hold a mark
            ++cutCells;
            const QString text = index.data().toString();
            // The last pixels before the edge are the cell's margin: nothing is drawn in them.
            const auto edge =
                readability::measure(image, QRect(width - margin, cell.top() + 1, margin, cell.height() - 2));
            EXPECT_FALSE(edge.hasInk) << text.toStdString() << " runs into the pane's edge";
            // What shows of the cell says it goes on: the elision mark, when there is room for it.
            const auto visible =
                readability::measure(image, QRect(cell.left(), cell.top() + 1, width - cell.left(), cell.height() - 2));
            const QFontMetrics metrics(table->font());
            const int room = width - cell.left() - 2 * margin;
            // Asked only when the text is too wide and the mark itself would fit. It checks that
            // something is drawn; that the drawing stops before the margin is the check above.
            if (metrics.horizontalAdvance(text) > room && metrics.horizontalAdvance(QString::fromUtf8("…")) <= room) {
                EXPECT_TRUE(visible.hasInk) << text.toStdString() << " shows nothing";
            }
        }
    }
    // Without this the test would pass with every cell skipped.
    EXPECT_GT(cutCells, 0) << "some width puts the pane's edge inside a cell";
    grid->model()->clear();
}

TEST_F(PortfolioGrid, ColumnMenuHidesAColumnSavesItAndARestartKeepsItUntilReset) {
    grid->columnAction(Model::VolumeColumn)->setChecked(false);
    auto* header = grid->marketDataStatisticsTable()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(Model::VolumeColumn));
    // Compares the file's text, key and spacing included, so a change in how the settings are
    // written shows up here too. The next line makes sure that a column nobody touched is not
    // written as hidden.
    EXPECT_TRUE(settingsText().contains(QStringLiteral("\"volumeGen\": false"))) << settingsText().toStdString();
    EXPECT_FALSE(settingsText().contains(QStringLiteral("\"vwapGen\": false")));

    // The user moves "Monto" first; order and settings come back after a restart.
    header->moveSection(header->visualIndex(Model::AmountColumn), 0);
    grid = restart();
    // The old header went with the old grid, so the pointer has to be fetched again after each
    // restart.
    header = grid->marketDataStatisticsTable()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(Model::VolumeColumn));
    EXPECT_FALSE(grid->columnAction(Model::VolumeColumn)->isChecked());
    EXPECT_FALSE(header->isSectionHidden(Model::VwapColumn));
    EXPECT_EQ(header->logicalIndex(0), Model::AmountColumn);

    // "Restablecer columnas" brings all 18 back, in their own order, and says so in the file.
    QAction* reset = grid->columnMenu()->findChild<QAction*>(QStringLiteral("resetColumns"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QStringLiteral("Restablecer columnas"));
    reset->trigger();
    // The same header as before the trigger: the reset must reach the open grid at once, both in
    // what shows and in the order, where each column's place equals its own number.
    for (int c = 0; c < 18; ++c) {
        EXPECT_FALSE(header->isSectionHidden(c)) << c;
        EXPECT_EQ(header->logicalIndex(c), c);
    }
    EXPECT_FALSE(settingsText().contains(QStringLiteral("false")));
    // One more restart shows that the reset was also saved; a reset of the open grid alone would
    // bring the hidden volume column back here.
    grid = restart();
    EXPECT_FALSE(grid->marketDataStatisticsTable()->horizontalHeader()->isSectionHidden(Model::VolumeColumn));
}

// Two terminals of the user on one settings folder: a column the other hid after this one read
// the file stays hidden when this one hides another, and this one's own choice goes in too.
TEST_F(PortfolioGrid, AColumnChoiceKeepsWhatAnotherTerminalWroteMeanwhile) {
    // Hiding a first column makes this terminal write the file, so it has its own settings in hand
    // before the other terminal changes them.
    grid->columnAction(Model::HighColumn)->setChecked(false);
    // Plays the second terminal: it loads the file, hides one more column and saves, and this grid
    // is not told.
    ColumnConfig other = ConfigManager::loadConfig();
    other.vwapGen = false;
    ConfigManager::saveConfig(other);

    // The save must start from the file as it now is and change one entry in it. Writing out the
    // settings this grid remembers would turn the other terminal's VWAP column back on.
    grid->columnAction(Model::VolumeColumn)->setChecked(false);
    for (const char* hidden : {"\"volumeGen\": false", "\"vwapGen\": false", "\"highpriceGen\": false"})
        EXPECT_TRUE(settingsText().contains(QString::fromLatin1(hidden))) << hidden << settingsText().toStdString();
    EXPECT_FALSE(grid->marketDataStatisticsTable()->horizontalHeader()->isSectionHidden(Model::VwapColumn))
        << "this terminal's grid does not change under the user";
    grid = restart();
    EXPECT_TRUE(grid->marketDataStatisticsTable()->horizontalHeader()->isSectionHidden(Model::VwapColumn));
}

TEST_F(PortfolioGrid, FormOffersItsChoicesAndRefusesAnIncompleteAdd) {
    QStringList settl, types;
    for (int i = 0; i < grid->settlTypeBox()->count(); ++i)
        settl << grid->settlTypeBox()->itemText(i);
    for (int i = 0; i < grid->securityTypeBox()->count(); ++i)
        types << grid->securityTypeBox()->itemText(i);
    EXPECT_EQ(settl, (QStringList{"CASH", "NEXT_DAY", "T2"}));
    EXPECT_EQ(grid->settlTypeBox()->currentText(), QStringLiteral("T2"));
    EXPECT_EQ(types, (QStringList{"CS", "CFI", "MON"}));

    SentMessages sent;
    grid->setPortfolioName(QStringLiteral("Principal"));
    grid->txtSymbol()->setText(QStringLiteral("ltm"));
    // The text was set by code and not typed, so the upper-casing has to work on that path as
    // well.
    EXPECT_EQ(grid->txtSymbol()->text(), QStringLiteral("LTM")) << "the instrument is upper-cased";
    // The market box is empty until fillMarkets has been given a user, so this add lacks its
    // market although the symbol is there.
    grid->addSymbol();  // no market to choose yet
    EXPECT_EQ(sent.size(), 0u);

    // The markets offered come from the user's roles; the first one listed, BCS, becomes the
    // current choice.
    messages::User user;
    user.mutable_roles()->add_destinomkd(messages::BCS);
    user.mutable_roles()->add_destinomkd(messages::DATATEC_XBCL);
    grid->fillMarkets(user);
    EXPECT_EQ(grid->cbMarket()->currentText(), QStringLiteral("BCS"));
    grid->txtSymbol()->setText(QStringLiteral("   "));
    grid->addSymbol();  // blank symbol
    Repository::setUsername(std::nullopt);
    // The symbol is made good again, so the missing user is the one thing left to refuse the add.
    grid->txtSymbol()->setText(QStringLiteral("LTM"));
    grid->addSymbol();  // no user
    EXPECT_EQ(sent.size(), 0u);

    Repository::setUsername(QStringLiteral("ana"));
    // The blank at the end must not reach the server: the request below carries "LTM", both on the
    // asset and on its statistic.
    grid->txtSymbol()->setText(QStringLiteral("LTM "));
    grid->addSymbol();
    const auto requests = sent.of<messages::PortfolioRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].statusportfolio(), messages::ADD_ASSET);
    EXPECT_EQ(requests[0].nameportfolio(), "Principal");
    EXPECT_EQ(requests[0].username(), "ana");
    EXPECT_EQ(requests[0].asset().symbol(), "LTM");
    EXPECT_EQ(requests[0].asset().statistic().symbol(), "LTM");
    EXPECT_EQ(requests[0].asset().statistic().settltype(), messages::T2);
    EXPECT_EQ(requests[0].asset().securityexchange(), messages::BCS);
    // The id is made for the request and cannot be foretold, so the test asks only that there is
    // one.
    EXPECT_FALSE(requests[0].asset().statistic().id().empty());
    EXPECT_TRUE(grid->data().empty()) << "the row waits for the server's answer";

    // The dollar market fixes the instrument.
    grid->cbMarket()->setCurrentIndex(grid->cbMarket()->findText(QStringLiteral("DATATEC_XBCL")));
    EXPECT_EQ(grid->txtSymbol()->text(), QStringLiteral("USD/CLP"));
    EXPECT_FALSE(grid->txtSymbol()->isEnabled());

    // Remove needs a chosen row; Principal is never deleted.
    grid->removeSymbol();
    grid->deletePorfolio();
    // The count is of all requests since the start, so it is still the one accepted add: neither
    // the removal without a chosen row nor the deletion of Principal sent anything.
    EXPECT_EQ(sent.of<messages::PortfolioRequest>().size(), 1u);
}

}  // namespace
