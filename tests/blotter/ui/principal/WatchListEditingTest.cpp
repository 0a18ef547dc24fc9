// Editing watch lists against the in-process trading server: each press sends one request and
// the grid changes only when the server's answer comes back.
#include "MainWindowLoginFixture.h"
#include "../ticket/TicketFixture.h"
#include "support/FormChild.h"

#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/desk/OutGate.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"
#include "blotter/model/market/TradeListModel.h"
#include "support/MouseReach.h"
#include "tools/ServerSession.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <algorithm>
#include <map>

namespace {

using namespace std::chrono_literals;

// Drives the logged-in main window as the user ana would, with clicks, typed text and queued
// dialog answers, and compares what the window shows with what the in-process server received and
// keeps. The answers arrive through the event loop, so the tests act and then poll with qWaitFor
// until the grid, the tab or the server's record has changed. A drop of the link is played by
// closing the server's connections, with its listening turned off first when the link has to stay
// down. Tests built on the class declared here also read popups->shown, the notices recorded in
// place of real pop-ups; the others use the plain login fixture.
class WatchListsOnServer : public WithRecordedPopups<MainWindowLogin> {};

// Searches the grid's own data and not the table, so neither sorting nor scrolling affects the
// result. Null entries are skipped and the first match wins. The tests only compare the pointer
// with nullptr, to tell present from absent, and do not keep it: a later answer from the server
// can take the row away.
StatisticVO* rowOf(MarketDataPortfolioViewController* grid, const QString& symbol) {
    for (StatisticVO* row : grid->data())
        if (row && row->getSymbol() == symbol)
            return row;
    return nullptr;
}

// Counts over everything this server object has received since it started, not since the last
// call. Expected values therefore build up within a test: the snapshot asked for at login makes 1,
// the first reconnection 2, the next one 3. A server that is replaced begins again at 0.
std::size_t requestsOf(const TradingServer& server, messages::StatusPortfolio status) {
    std::size_t n = 0;
    for (const auto& r : server.receivedOf<messages::PortfolioRequest>())
        n += r.statusportfolio() == status ? 1 : 0;
    return n;
}

TEST_F(MainWindowLogin, RemovingAndAddingLtmChangesPrincipalOnTheServersAnswer) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    // Three things have to be in place before the test acts: the list's grid, the LTM row and the
    // entries of the market combo. The count comes before at(), which throws for a missing key.
    // The combo matters later, because findText gives -1 on an empty one and setCurrentIndex(-1)
    // would leave no market chosen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& grids = main->marketDataPortfolioViewControllers();
            return grids.count(QStringLiteral("Principal")) &&
                   rowOf(grids.at(QStringLiteral("Principal")), QStringLiteral("LTM")) &&
                   grids.at(QStringLiteral("Principal"))->cbMarket()->count() > 0;
        },
        10000));
    MarketDataPortfolioViewController* grid =
        main->marketDataPortfolioViewControllers().at(QStringLiteral("Principal"));
    auto* table = grid->marketDataStatisticsTable();

    // Click the LTM row, then "Remover".
    QModelIndex ltm;
    // The row is looked up by its displayed text because its position in the table depends on the
    // sort and need not match its position in grid->data().
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == QStringLiteral("LTM"))
            ltm = table->model()->index(r, 0);
    ASSERT_TRUE(ltm.isValid());
    // visualRect is in viewport coordinates, so the click goes to viewport() and not to the table
    // itself. Scrolling first brings the row into view; the centre of a row that is scrolled out
    // would lie outside the visible area and the click would miss it.
    table->scrollTo(ltm);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(ltm).center());
    ASSERT_NE(grid->selectedItem(), nullptr);
    // The test does not run the event loop between this call and the check after it, so the row
    // must still be there. It may go only during the qWaitFor that follows, when the server's
    // answer can be handled.
    grid->removeSymbol();
    EXPECT_NE(rowOf(grid, QStringLiteral("LTM")), nullptr) << "nothing changes before the answer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(grid, QStringLiteral("LTM")) == nullptr; }, 10000));
    EXPECT_EQ(requestsOf(*server, messages::REMOVE_ASSET), 1u);

    // Add it back through the form.
    grid->txtSymbol()->setText(QStringLiteral("LTM"));
    grid->cbMarket()->setCurrentIndex(grid->cbMarket()->findText(QStringLiteral("BCS")));
    grid->addSymbol();
    EXPECT_EQ(rowOf(grid, QStringLiteral("LTM")), nullptr) << "nothing changes before the answer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(grid, QStringLiteral("LTM")) != nullptr; }, 10000));
    EXPECT_EQ(requestsOf(*server, messages::ADD_ASSET), 1u);

    // A new list, then deleting it (after the confirmation).
    Dialogs::queueAnswer({true, QStringLiteral("Vigilar")});
    // Moving to the "+" tab is what starts a new list, and the question for its name takes the
    // answer queued just before. The order matters: with nothing queued, the question would have
    // no name to take. The tab "Vigilar" then appears only once the server has answered.
    formChild<QTabWidget>(main, "tpMkData")->setCurrentIndex(main->findTabByText(QStringLiteral("+")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return main->marketDataPortfolioViewControllers().count(QStringLiteral("Vigilar")) > 0; }, 10000));
    MarketDataPortfolioViewController* fresh = main->marketDataPortfolioViewControllers().at(QStringLiteral("Vigilar"));
    Dialogs::queueAnswer({true, {}});
    // Deleting asks for confirmation first, so a plain acceptance without text is queued before
    // the call. findTabByText gives a negative index when no tab has the name, which is how the
    // test sees the list gone.
    fresh->deletePorfolio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->findTabByText(QStringLiteral("Vigilar")) < 0; }, 10000));
    EXPECT_EQ(requestsOf(*server, messages::DELETE_PORTFOLIO), 1u);
    // The server keeps the lists for the next login.
    bool kept = false;
    // Reads the server's stored lists instead of the window, since the grid could show LTM without
    // the server having kept it. One match in Principal is enough to set the flag.
    for (const auto& p : server->portfolios("ana"))
        for (const auto& a : p.asset())
            kept = kept || (p.nameportfolio() == "Principal" && a.symbol() == "LTM");
    EXPECT_TRUE(kept);
}

// After a reconnection the terminal asks for the lists again and the rows come back; a link
// that stays down long enough for the session to end empties the grids first.
TEST_F(MainWindowLogin, WatchListsAreAskedForAgainAfterEachReconnection) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    std::vector<std::string> listed;
    // The expected symbols are taken from the server's own copy of the list, so the test follows
    // whatever the server starts with. More than one is required, so that a grid that came back
    // with a single row cannot pass for the whole list.
    for (const auto& p : server->portfolios("ana"))
        if (p.nameportfolio() == WatchLists::kPrincipal)
            for (const auto& a : p.asset())
                listed.push_back(a.statistic().symbol());
    ASSERT_GT(listed.size(), 1u);
    // Looks the grid up at each call instead of holding a pointer, so the conditions below stay
    // valid if a reconnection replaces the grid. It gives nullptr while there is no such list.
    const auto principal = [&]() -> MarketDataPortfolioViewController* {
        const auto& grids = main->marketDataPortfolioViewControllers();
        const auto it = grids.find(QStringLiteral("Principal"));
        return it == grids.end() ? nullptr : it->second;
    };
    // Equal sizes together with every listed symbol being found rule out both missing and repeated
    // rows. With listed A, B, C, a grid holding A, B, B has the right size but fails on C, and one
    // holding A, B, C, C fails on size. The loaded keys have to match in number too, so rows and
    // keys cannot drift apart unnoticed.
    const auto showsTheList = [&] {
        auto* grid = principal();
        if (!grid || grid->data().size() != listed.size() || grid->loadedKeys().size() != listed.size())
            return false;
        return std::all_of(listed.begin(), listed.end(),
                           [&](const std::string& s) { return rowOf(grid, QString::fromStdString(s)) != nullptr; });
    };
    ASSERT_TRUE(QTest::qWaitFor(showsTheList, 10000));
    ASSERT_EQ(requestsOf(*server, messages::SNAPSHOT_PORTFOLIO), 1u);
    // Snapshot answers the window has applied (its own handler was connected first).
    int snapshotsApplied = 0;
    const auto counting = QObject::connect(&MarketModel::instance(), &MarketModel::portfolioResponse,
                                           [&](const messages::PortfolioResponse& r, std::uint64_t) {
                                               if (r.statusportfolio() == messages::SNAPSHOT_PORTFOLIO)
                                                   ++snapshotsApplied;
                                           });
    // The user's own tab stays in front through the reconnections.
    auto* tabs = formChild<QTabWidget>(main, "tpMkData");
    const int international = main->findTabByText(QStringLiteral("Internacional"));
    ASSERT_GE(international, 0);
    tabs->setCurrentIndex(international);

    // Back at once: asked again, each row once.
    server->dropAll();
    // The login's request plus one for this reconnection makes 2. This only shows that the server
    // was asked; that the answer took effect is waited for separately through snapshotsApplied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsOf(*server, messages::SNAPSHOT_PORTFOLIO) == 2; }, 10000));
    // The answer applied before the next drop: the rows shown until then are the old ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshotsApplied == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(showsTheList, 10000));

    // Down for a while: the grid and its keys empty together, then fill again.
    server->setListening(false);
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return principal() && principal()->data().empty() && principal()->loadedKeys().empty(); }, 10000));
    EXPECT_EQ(main->findTabByText(QStringLiteral("Principal")) >= 0, true) << "the tab stays";
    // The test does nothing but listen again; connecting, logging in and asking for the lists are
    // left to the terminal. The count of 3 is the login, the quick reconnection and this one.
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsOf(*server, messages::SNAPSHOT_PORTFOLIO) == 3; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(showsTheList, 10000));
    EXPECT_EQ(tabs->currentIndex(), international);
    QObject::disconnect(counting);
}

// Both floating tapes open with their titles and columns, follow the live trades, and go away
// whole when closed. WATCH_SCREENSHOTS=folder saves them and the main window for a person to look at.
TEST_F(MainWindowLogin, FloatingTapesShowTheirColumnsAndAreDeletedOnClose) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    // One of the two tapes follows an instrument, so the test waits until some statistic counts as
    // selected before opening it. No row is clicked here: the window makes that first selection
    // itself.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return MarketDataPortfolioViewController::lastSelectedStatistic().has_value(); }, 10000));
    // QPointer turns null when the widget is destroyed. That lets the last check of this test tell
    // a deleted tape from one that was merely hidden by close().
    QPointer<QWidget> general = main->abrirTradeGeneral();
    QPointer<QWidget> instrument = main->abrirTradeMKD();
    ASSERT_TRUE(general && instrument);
    EXPECT_EQ(general->windowTitle(), QStringLiteral("Trade General"));
    EXPECT_TRUE(instrument->windowTitle().startsWith(QStringLiteral("Trade ")));
    EXPECT_GE(general->width(), 600) << "every header fits at the size it opens with";
    auto* tape = general->findChild<QTableView*>(QStringLiteral("marketDataTradeTable"));
    auto* own = instrument->findChild<QTableView*>(QStringLiteral("marketDataTradeTable"));
    ASSERT_TRUE(tape && own);
    EXPECT_EQ(tape->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Liq."));
    EXPECT_EQ(own->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tiempo"));
    // The instrument's trades come from the simulated market; market-wide ones are given here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return own->model()->rowCount() > 0; }, 15000));
    // With this code as the user's own broker, the four trades below cover the different rows a
    // tape can show: own as buyer in the first, own as seller in the second, and not involved in
    // the last two. The code is held by the class and not by one tape, which is why the test sets
    // it again before it ends.
    TradeListModel::setOwnBrokerCode(QStringLiteral("041"));
    const char* brokers[][2] = {{"041", "035"}, {"070", "041"}, {"086", "999"}, {"035", "058"}};
    // Odd trades are LTM at 13.9 and even ones SQM-B at 41250, each a second later than the one
    // before. The last, i = 3, is therefore LTM, so "13,90" in row 0 shows that the newest trade
    // is on top; with the oldest first, the SQM-B price would be there.
    for (int i = 0; i < 4; ++i) {
        messages::TradeGeneral t;
        t.mutable_t()->set_seconds(1700000000 + i);
        t.set_symbol(i % 2 ? "LTM" : "SQM-B");
        t.set_price(i % 2 ? 13.9 : 41250);
        t.set_qty(1500 + i);
        t.set_buyer(brokers[i][0]);
        t.set_seller(brokers[i][1]);
        t.set_idgenerico("g" + std::to_string(i));
        t.set_settltype(messages::T2);
        // The trade is stored first and announced afterwards. The call gives back the position
        // where the trade was put, and appended() is told that one row was added from there, so
        // the tape can only read a row that already exists.
        const std::size_t first = Repository::addTradeGenerales(1000000 + static_cast<std::uint64_t>(i), {t});
        TradeGeneralesController::appended(first, 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return tape->model()->rowCount() >= 4; }, 5000));
    EXPECT_EQ(tape->model()->index(0, 1).data().toString(), QStringLiteral("13,90")) << "newest first";

    // Skipped unless the variable is set, since getenv gives a null pointer otherwise. Day mode is
    // a setting of the whole program, so the pictures end by turning it off again. The short waits
    // let the windows repaint before they are grabbed.
    if (const char* folder = std::getenv("WATCH_SCREENSHOTS")) {
        const QString at = QString::fromLocal8Bit(folder);
        QTest::qWait(300);
        general->grab().save(at + QStringLiteral("/trade-general-night.png"));
        instrument->grab().save(at + QStringLiteral("/trade-instrument-night.png"));
        stage->resize(1600, 1000);
        Repository::setDayMode(true);
        QTest::qWait(300);
        stage->grab().save(at + QStringLiteral("/main-day.png"));
        Repository::setDayMode(false);
        QTest::qWait(300);
        stage->grab().save(at + QStringLiteral("/main-night.png"));
    }
    TradeListModel::setOwnBrokerCode(QString());
    general->close();
    instrument->close();
    // Waits instead of checking at once, because a closed widget may be deleted later from the
    // event loop. Both pointers must be null, so a tape that only hides itself fails here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !general && !instrument; }, 5000));
}

// Every list's rows follow its sort mark from the first snapshot on, and "Remover" with no row
// chosen says so.
TEST_F(WatchListsOnServer, EveryListIsSortedByItsMarkAndRemoverSaysWhenNoRowIsChosen) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    std::map<std::string, std::size_t> listed;
    for (const auto& p : server->portfolios("ana"))
        listed[p.nameportfolio()] = static_cast<std::size_t>(p.asset_size());
    ASSERT_GE(listed.size(), 2u);
    // Ready means that each of the server's lists has a grid whose table shows as many rows as the
    // list has instruments. Checking the order earlier could pass on a table that is still empty,
    // as an empty sequence counts as sorted.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& grids = main->marketDataPortfolioViewControllers();
            return std::all_of(listed.begin(), listed.end(), [&](const auto& l) {
                const auto it = grids.find(QString::fromStdString(l.first));
                return it != grids.end() &&
                       it->second->marketDataStatisticsTable()->model()->rowCount() == static_cast<int>(l.second);
            });
        },
        10000));
    // Sorted by instrument, ascending, as the mark says: the rows as the table shows them.
    const auto shownOf = [](QTableView* table) {
        // Reads through the table's own model from row 0 down, so the strings come out in the
        // order the user sees and not in the order the rows were stored.
        QStringList shown;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            shown << table->model()->index(r, PortfolioStatisticsModel::SymbolColumn).data().toString();
        return shown;
    };
    for (const auto& [name, grid] : main->marketDataPortfolioViewControllers()) {
        QTableView* table = grid->marketDataStatisticsTable();
        const auto* header = table->horizontalHeader();
        ASSERT_EQ(header->sortIndicatorSection(), PortfolioStatisticsModel::SymbolColumn) << name.toStdString();
        ASSERT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder) << name.toStdString();
        // A blank cell makes this false, since blanks sort to the front and would otherwise pass
        // as ordered. The comparison ignores case, so "chile", "COPEC", "LTM" is in order,
        // although a plain comparison puts small letters after capitals. It is polled because a
        // row can appear before its symbol is filled in.
        const auto inOrder = [&] {
            const QStringList shown = shownOf(table);
            return !shown.contains(QString()) &&
                   std::is_sorted(shown.begin(), shown.end(), [](const QString& a, const QString& b) {
                       return a.compare(b, Qt::CaseInsensitive) < 0;
                   });
        };
        EXPECT_TRUE(QTest::qWaitFor(inOrder, 5000))
            << name.toStdString() << ": " << shownOf(table).join(u' ').toStdString();
    }

    // A list whose row nobody chose: "Remover" says so.
    MarketDataPortfolioViewController* international =
        main->marketDataPortfolioViewControllers().at(QStringLiteral("Internacional"));
    auto* tabs = formChild<QTabWidget>(main, "tpMkData");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                      tabs->tabBar()->tabRect(main->findTabByText(QStringLiteral("Internacional"))).center());
    // The grid is itself the page of its tab, so comparing the widgets proves that the click
    // reached the right list. The button has to be on the visible page for a user's click to reach
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->currentWidget() == international; }, 5000));
    ASSERT_EQ(international->selectedItem(), nullptr);
    QPushButton* remover = international->btnRemover();
    ASSERT_TRUE(remover->isVisible());
    // Emptied just before the press, so the first notice recorded afterwards belongs to this press
    // and not to the login.
    popups->shown.clear();
    ASSERT_TRUE(clickAsUser(remover));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
    EXPECT_EQ(popups->shown.front().second.toStdString(), "Symbolo no selecionado");
    EXPECT_EQ(requestsOf(*server, messages::REMOVE_ASSET), 0u);
}

// "Remover" acts on the row the grid shows chosen, read when it is pressed: a row chosen before
// a reconnection that no longer shows chosen is not removed, and the row removed leaves no
// highlight on a neighbour the ticket does not show.
TEST_F(WatchListsOnServer, RemoverActsOnlyOnTheRowShownChosen) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const auto principal = [&]() -> MarketDataPortfolioViewController* {
        const auto& grids = main->marketDataPortfolioViewControllers();
        const auto it = grids.find(QStringLiteral("Principal"));
        return it == grids.end() ? nullptr : it->second;
    };
    std::size_t listed = 0;
    for (const auto& p : server->portfolios("ana"))
        if (p.nameportfolio() == WatchLists::kPrincipal)
            listed = static_cast<std::size_t>(p.asset_size());
    // Two symbols are used by name below, and the removal needs rows left over: the highlight
    // could jump to a neighbour only if there is one.
    ASSERT_GE(listed, 3u);
    const auto showsAll = [&] { return principal() && principal()->data().size() == listed; };
    ASSERT_TRUE(QTest::qWaitFor(showsAll, 10000));
    MarketDataPortfolioViewController* grid = principal();
    QTableView* table = grid->marketDataStatisticsTable();
    // Clicks the row as the table shows it and returns false when the symbol is not there, so the
    // caller's assertion stops the test instead of going on with nothing chosen. It holds table by
    // reference, as the highlight count below does, so both follow the new table once the variable
    // is assigned again after the reconnection.
    const auto clickRow = [&](const QString& symbol) {
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            const QModelIndex at = table->model()->index(r, PortfolioStatisticsModel::SymbolColumn);
            if (at.data().toString() == symbol) {
                table->scrollTo(at);
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(at).center());
                return true;
            }
        }
        return false;
    };
    const auto highlighted = [&] { return table->selectionModel()->selectedRows().size(); };
    QPushButton* remover = grid->btnRemover();

    // Chosen, then the link drops and comes back: the grid shows no row chosen, so nothing goes.
    ASSERT_TRUE(clickRow(QStringLiteral("CHILE")));
    ASSERT_EQ(highlighted(), 1);
    server->setListening(false);
    server->dropAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return principal() && principal()->data().empty(); }, 10000));
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsOf(*server, messages::SNAPSHOT_PORTFOLIO) == 2; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(showsAll, 10000));
    // Grid, table and button are fetched again because the session ended in between and the
    // earlier pointers may not be the ones now on screen.
    grid = principal();
    table = grid->marketDataStatisticsTable();
    remover = grid->btnRemover();
    ASSERT_EQ(highlighted(), 0);
    popups->shown.clear();
    ASSERT_TRUE(clickAsUser(remover));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000));
    EXPECT_EQ(popups->shown.front().second.toStdString(), "Symbolo no selecionado");
    // The notice alone does not prove that nothing was sent. This pause gives a request sent by
    // mistake time to reach the server before the count is expected to be 0.
    QTest::qWait(200);
    EXPECT_EQ(requestsOf(*server, messages::REMOVE_ASSET), 0u);

    // Chosen and removed: that row goes, and no other row is left highlighted.
    ASSERT_TRUE(clickRow(QStringLiteral("LTM")));
    ASSERT_EQ(highlighted(), 1);
    ASSERT_TRUE(clickAsUser(remover));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(grid, QStringLiteral("LTM")) == nullptr; }, 10000));
    const auto removes = server->receivedOf<messages::PortfolioRequest>();
    ASSERT_EQ(requestsOf(*server, messages::REMOVE_ASSET), 1u);
    // The count shows that there was one removal; this shows which. CHILE was chosen before the
    // reconnection, so a choice remembered from then would turn up here under the wrong symbol.
    for (const auto& r : removes) {
        if (r.statusportfolio() == messages::REMOVE_ASSET) {
            EXPECT_EQ(r.asset().symbol(), "LTM");
        }
    }
    // When the current row is removed, a Qt view moves its current index to a neighbouring row,
    // which can also become selected. Both the selection and the current index are checked, since
    // either can remain without the other.
    QTest::qWait(100);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_FALSE(table->currentIndex().isValid());
}

}  // namespace

namespace {

// With the link down, "Agregar" and a new list are refused with the gate's reason, never dropped
// with only a log line.
TEST_F(WatchListsOnServer, EditsWhileTheLinkIsDownSayWhyTheyDidNotGo) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& grids = main->marketDataPortfolioViewControllers();
            return grids.count(QStringLiteral("Internacional")) &&
                   grids.at(QStringLiteral("Internacional"))->cbMarket()->count() > 0;
        },
        10000));
    MarketDataPortfolioViewController* grid =
        main->marketDataPortfolioViewControllers().at(QStringLiteral("Internacional"));
    auto* tabs = formChild<QTabWidget>(main, "tpMkData");
    const int tab = main->findTabByText(QStringLiteral("Internacional"));
    ASSERT_GE(tab, 0);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->currentIndex() == tab; }, 5000));
    server->setListening(false);
    server->dropAll();
    // Waits until the terminal itself knows that the link is gone. Dropping the connections on the
    // server's side is noticed later, and a press before that would not exercise the refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Repository::clientService()->isConnected(); }, 10000));
    const auto before = server->receivedOf<messages::PortfolioRequest>().size();
    Notifier::INSTANCE().resetForTests();
    Notifier::INSTANCE().setPresenter(popups);
    popups->shown.clear();
    // An instrument the list does not hold yet.
    QString absent;
    // Takes the first symbol that is not in the grid; the isEmpty test keeps later ones from
    // replacing it. If the list holds LTM but not CENCOSUD, the result is CENCOSUD.
    for (const char* symbol : {"LTM", "CENCOSUD", "ENELAM", "FALABELLA", "CHILE", "SQM-B", "COPEC"})
        if (absent.isEmpty() && !rowOf(grid, QString::fromLatin1(symbol)))
            absent = QString::fromLatin1(symbol);
    ASSERT_FALSE(absent.isEmpty());
    typeInto(grid->txtSymbol(), absent);
    grid->cbMarket()->setCurrentIndex(grid->cbMarket()->findText(QStringLiteral("BCS")));
    ASSERT_TRUE(clickAsUser(formChild<QPushButton>(grid, "btnAgregar")));
    // Looks through all the notices and not just the first, because the loss of the link can raise
    // notices of its own.
    const auto told = [&] {
        for (const auto& p : popups->shown)
            if (p.second == QString::fromUtf8(OutGate::kNoLink))
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(told, 5000))
        << (popups->shown.empty() ? std::string("no pop-up") : popups->shown.back().second.toStdString());

    Dialogs::takeShown();
    Dialogs::queueAnswer({true, QStringLiteral("Vigilar")});
    formChild<QTabWidget>(main, "tpMkData")->setCurrentIndex(main->findTabByText(QStringLiteral("+")));
    std::vector<Dialogs::Shown> shown;
    // takeShown hands over the dialogs and forgets them, so each poll adds to the vector instead
    // of replacing it. Two are expected in order: the question for the name at index 0 and the
    // refusal at index 1. Here the reason comes in an alert, while for "Agregar" it came as a
    // pop-up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto& d : Dialogs::takeShown())
                shown.push_back(std::move(d));
            return shown.size() >= 2;
        },
        5000))
        << shown.size();
    EXPECT_EQ(shown[1].kind, Dialogs::Kind::Alert);
    EXPECT_EQ(shown[1].message.text, QString::fromUtf8(OutGate::kNoLink));
    EXPECT_EQ(server->receivedOf<messages::PortfolioRequest>().size(), before);
    server->setListening(true);
}

}  // namespace

namespace {

// "Eliminar Portafolio" answered after what happened to the list while its question was open:
// another session of the user deleted it (or deleted it and made it again: another list under
// the same name), the server restarted without it, or it is still there. The program lives; a
// list that went gets nothing sent and a notice says so; one still there is deleted as asked.
TEST_F(WatchListsOnServer, ADeleteAnsweredAfterItsListWentSendsNothingAndSaysSo) {
    PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
    ASSERT_NE(main, nullptr);
    const std::string key = EncryptionUtil::deploymentKey().value();
    // A second login of the same user, which changes the lists behind the window's back. It is
    // held by pointer because the restart case has to end it before the server goes and open
    // another on the new one.
    auto elsewhere = std::make_unique<ServerSession>(*server, "ana", "Se cre:to", key);
    elsewhere->connect("ana");
    const QString audx = QStringLiteral("AUDX");
    // Without a symbol the request concerns the list alone, as for making or deleting it. With
    // one, the instrument is written both in the asset and in its statistic: "LTM" gives the id
    // "otra-LTM".
    const auto request = [](messages::StatusPortfolio status, const char* symbol = nullptr) {
        messages::PortfolioRequest r;
        r.set_statusportfolio(status);
        r.set_nameportfolio("AUDX");
        r.set_username("ana");
        if (symbol) {
            auto* asset = r.mutable_asset();
            asset->set_symbol(symbol);
            asset->set_securityexchange(messages::BCS);
            auto* s = asset->mutable_statistic();
            s->set_symbol(symbol);
            s->set_id(std::string("otra-") + symbol);
            s->set_securityexchange(messages::BCS);
            s->set_settltype(messages::T2);
            s->set_securitytype(messages::CS);
        }
        return r;
    };
    const auto shown = [&] { return main->findTabByText(audx) >= 0; };
    // Deletes the terminal asked for, as the server received them (the other session's carry no
    // window id).
    const auto deletesAsked = [&] {
        std::size_t n = 0;
        for (const auto& r : server->receivedOf<messages::PortfolioRequest>())
            n += r.statusportfolio() == messages::DELETE_PORTFOLIO && !r.marketdatacontrollerid().empty() ? 1 : 0;
        return n;
    };
    const auto gridOf = [&]() -> MarketDataPortfolioViewController* {
        const auto& grids = main->marketDataPortfolioViewControllers();
        const auto it = grids.find(audx);
        return it == grids.end() ? nullptr : it->second;
    };

    enum class Meanwhile { Deleted, DeletedAndMadeAgain, RestartedWithout, Changed };
    // accept is the answer given to the question and sent is whether a delete must then reach the
    // server. Together they fix what is expected: sent means the tab goes, accept without sent
    // means a notice, and neither means silence.
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool accept;
        bool sent;
    };
    const Case cases[] = {
        {"deleted by another session, Aceptar", Meanwhile::Deleted, true, false},
        {"deleted by another session, Cancelar", Meanwhile::Deleted, false, false},
        {"deleted and made again by another session, Aceptar", Meanwhile::DeletedAndMadeAgain, true, false},
        // Its rows are not what the question names: the list is still the one asked about.
        {"still there, an instrument added by another session, Cancelar", Meanwhile::Changed, false, false},
        {"still there, an instrument added by another session, Aceptar", Meanwhile::Changed, true, true},
        {"the server restarted without it, Aceptar", Meanwhile::RestartedWithout, true, false},
        {"the server restarted without it, Cancelar", Meanwhile::RestartedWithout, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What a case leaves behind carries over to the next, so the list is made only when it is
        // gone. After "deleted and made again" the tab is still there and is used as it stands;
        // after a plain deletion a new one is asked for from the other session.
        if (!shown()) {
            elsewhere->send(request(messages::NEW_PORTFOLIO));
            ASSERT_TRUE(QTest::qWaitFor(shown, 10000));
        }
        auto* tabs = formChild<QTabWidget>(main, "tpMkData");
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(main->findTabByText(audx)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gridOf() && tabs->currentWidget() == gridOf(); }, 5000));
        // The grid can be destroyed while its own question is still open, so it is watched through
        // a QPointer. When the list is made again under the same name, the tab's text looks
        // unchanged, and only this pointer shows that the old list went.
        QPointer<MarketDataPortfolioViewController> grid = gridOf();
        const std::size_t before = deletesAsked();
        // Each case's notice shows anew: the notifier keeps back a text it showed lately.
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
        popups->shown.clear();
        Dialogs::takeShown();

        Dialogs::Answer answer{c.accept, {}};
        // Runs while the question is on screen, before the queued answer is given. Each branch
        // waits until the window has taken in the change; otherwise the answer could come first
        // and the case would test an ordinary deletion.
        answer.whileOpen = [&] {
            switch (c.meanwhile) {
            case Meanwhile::Deleted:
                elsewhere->send(request(messages::DELETE_PORTFOLIO));
                EXPECT_TRUE(QTest::qWaitFor([&] { return !shown() && !grid; }, 10000));
                break;
            case Meanwhile::DeletedAndMadeAgain:
                elsewhere->send(request(messages::DELETE_PORTFOLIO));
                EXPECT_TRUE(QTest::qWaitFor([&] { return !grid; }, 10000));
                elsewhere->send(request(messages::NEW_PORTFOLIO));
                EXPECT_TRUE(QTest::qWaitFor(shown, 10000));
                break;
            case Meanwhile::Changed:
                elsewhere->send(request(messages::ADD_ASSET, "LTM"));
                EXPECT_TRUE(QTest::qWaitFor([&] { return grid && rowOf(grid, QStringLiteral("LTM")); }, 10000));
                break;
            case Meanwhile::RestartedWithout: {
                // The server keeps its lists in memory: started again, it has only its own.
                const std::uint16_t port = server->port();
                // The port is read while the old server still exists, and the other session ends
                // before the server it was opened on. The new server takes the same port and key,
                // so the terminal can find it again and log in without help from the test.
                elsewhere.reset();
                server.reset();
                ServerOptions o = options();
                o.port = port;
                o.cipherKey = key;
                server = std::make_unique<TradingServer>(o);
                server->start();
                EXPECT_TRUE(QTest::qWaitFor([&] { return !shown() && !grid; }, 30000));
                elsewhere = std::make_unique<ServerSession>(*server, "ana", "Se cre:to", key);
                elsewhere->connect("ana");
                break;
            }
            }
        };
        Dialogs::queueAnswer(answer);
        ASSERT_TRUE(clickAsUser(formChild<QPushButton>(grid.data(), "btnEliminar")));
        const auto asked = Dialogs::takeShown();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].message.header, QString::fromUtf8("¿Eliminar portafolio \"AUDX\"?"));

        // A restarted server has received nothing yet, so the earlier count does not apply. After
        // the accepted delete in the fifth case, before is 1 when the sixth begins, while the new
        // server starts from 0.
        const std::size_t sendsBefore = c.meanwhile == Meanwhile::RestartedWithout ? 0 : before;
        if (c.sent) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return deletesAsked() == sendsBefore + 1 && !shown(); }, 10000));
            const auto requests = server->receivedOf<messages::PortfolioRequest>();
            EXPECT_EQ(requests.back().nameportfolio(), "AUDX");
        } else {
            // An unchanged count alone could mean that a delete is still on its way, so the
            // arrival of what was sent is asserted before counting.
            ASSERT_TRUE(sentSoFarArrived());
            EXPECT_EQ(deletesAsked(), sendsBefore);
        }
        const auto told = [&] {
            return std::any_of(popups->shown.begin(), popups->shown.end(), [](const auto& p) {
                return p.second == QString::fromUtf8("El portafolio \"AUDX\" ya no existe: no se envió nada");
            });
        };
        // The notice is due only when the user accepted and nothing could be sent. Cancelling
        // stays silent even if the list went, and so does a delete that was carried out.
        if (c.accept && !c.sent)
            EXPECT_TRUE(QTest::qWaitFor(told, 5000));
        else
            EXPECT_FALSE(told());
        // The window goes on: the tabs answer and the lists are what the server keeps.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                bool kept = false;
                for (const auto& p : server->portfolios("ana"))
                    kept = kept || p.nameportfolio() == "AUDX";
                return shown() == kept;
            },
            10000));
    }
}

}  // namespace
