// The core models: changes handed over from other threads are applied and signalled on the UI
// thread, a receiver gone gets nothing, and answers kept for a window not open yet.
#include "ModelTestSupport.h"

#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/model/AccountModel.h"
#include "blotter/base/FrameTick.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/service/WatchLists.h"
#include "module/protocolbuff/generator/TopicGenerator.h"

#include "support/SentMessages.h"

#include <gtest/gtest.h>

#include <QtCore/QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

using modeltest::drain;
using modeltest::onWorker;

namespace {

class CoreModels : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    void TearDown() override {
        drain();
        Repository::resetForTests();
    }
};

bool onUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The record that makes the account's reports the user's.
void userOwns(const std::string& account) {
    messages::User user;
    user.set_username("ana");
    user.add_account(account);
    UserModel::instance().setUser(user);
}

messages::TradeGeneral trade(const std::string& id) {
    messages::TradeGeneral t;
    t.set_idgenerico(id);
    return t;
}

messages::PortfolioResponse answer(messages::StatusPortfolio status, const std::string& name) {
    messages::PortfolioResponse r;
    r.set_statusportfolio(status);
    r.set_nameportfolio(name);
    return r;
}

}  // namespace

// Each slot runs on the UI thread and reads exactly the state its signal describes: the tape
// holds the rows signalled so far and no more, the working list has the count signalled, the
// kept snapshot is the one signalled.
TEST_F(CoreModels, ChangesFromAnotherThreadAreSignalledOnTheUiThreadWithTheirState) {
    auto& market = MarketModel::instance();
    auto& orders = OrdersModel::instance();
    auto& account = AccountModel::instance();
    QObject screen;
    std::size_t tapeSignalled = 0;
    std::vector<std::string> problems;
    QObject::connect(&market, &MarketModel::tradeGeneralesAppended, &screen, [&](std::size_t first, std::size_t count) {
        tapeSignalled += count;
        if (!onUiThread() || market.tradeGeneralesCount() != tapeSignalled || first + count > tapeSignalled)
            problems.push_back("tape");
    });
    std::vector<std::size_t> working;
    QObject::connect(&orders, &OrdersModel::ordersChanged, &screen, [&](std::size_t count) {
        working.push_back(count);
        if (!onUiThread() || orders.workingCount() != count)
            problems.push_back("orders");
    });
    std::vector<std::string> positions;
    QObject::connect(&account, &AccountModel::positionsChanged, &screen, [&](const messages::SnapshotPositions& s) {
        positions.push_back(s.positions(0).symbol());
        if (!onUiThread() || account.positions(s.id())->positions(0).symbol() != s.positions(0).symbol())
            problems.push_back("positions");
    });

    userOwns("CTA1");
    onWorker([&] {
        for (int i = 0; i < 5; ++i) {
            market.applyTradeGenerales(static_cast<std::uint64_t>(10 - i), {trade("a"), trade("b")}, false);
            messages::Order order;
            order.set_id("O" + std::to_string(i));
            order.set_account("CTA1");
            orders.applyOrder(order, static_cast<std::uint64_t>(i + 1));
            messages::SnapshotPositions s;
            s.set_id("P");
            s.add_positions()->set_symbol("S" + std::to_string(i));
            account.applyPositions(s, static_cast<std::uint64_t>(i + 1));
        }
        // Older than the one kept: applied to nothing, signalled to no one.
        messages::SnapshotPositions old;
        old.set_id("P");
        old.add_positions()->set_symbol("VIEJO");
        account.applyPositions(old, 1);
    });
    // Nothing is applied before the UI thread runs.
    EXPECT_EQ(market.tradeGeneralesCount(), 0u);
    EXPECT_EQ(orders.workingCount(), 0u);
    drain();

    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(tapeSignalled, 10u);
    EXPECT_EQ(working, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    // Replaced state waits coalesced: of the five, the newest is signalled, once.
    EXPECT_EQ(positions, (std::vector<std::string>{"S4"}));
    EXPECT_EQ(account.positions("P")->positions(0).symbol(), "S4");
}

// Between two display frames the market-wide tape hears nothing; at the tick it hears once of
// every trade handed over, listed in arrival order.
TEST_F(CoreModels, TradesBetweenTwoFramesAreSignalledOnceAtTheTick) {
    auto& market = MarketModel::instance();
    QObject screen;
    std::vector<std::pair<std::size_t, std::size_t>> appended;
    std::vector<std::size_t> arrived;
    QObject::connect(&market, &MarketModel::tradeGeneralesAppended, &screen,
                     [&](std::size_t first, std::size_t count) { appended.emplace_back(first, count); });
    QObject::connect(&market, &MarketModel::tradeGeneralArrived, &screen,
                     [&](std::size_t total) { arrived.push_back(total); });
    FrameTick::setManualForTests(true);
    onWorker([&] {
        market.applyTradeGenerales(3, {trade("c")}, true);
        market.applyTradeGenerales(1, {trade("a")}, true);
        market.applyTradeGenerales(2, {trade("b1"), trade("b2")}, false);
    });
    drain();
    EXPECT_TRUE(appended.empty());

    FrameTick::tick();
    FrameTick::setManualForTests(false);
    EXPECT_EQ(appended, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}}));
    EXPECT_EQ(arrived, (std::vector<std::size_t>{4}));
    std::vector<std::string> ids;
    for (const auto& t : market.tradeGenerales())
        ids.push_back(t.idgenerico());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b1", "b2", "c"}));
}

// A screen gives itself as the connection's context: once destroyed it is told nothing, while
// a screen still open hears the same change.
TEST_F(CoreModels, ADestroyedScreenGetsNoMoreCalls) {
    auto& user = UserModel::instance();
    auto& market = MarketModel::instance();
    int closedCalls = 0;
    int openCalls = 0;
    auto closed = std::make_unique<QObject>();
    QObject open;
    for (QObject* screen : {static_cast<QObject*>(closed.get()), &open}) {
        int& calls = screen == &open ? openCalls : closedCalls;
        QObject::connect(&user, &UserModel::userChanged, screen, [&calls] { ++calls; });
        QObject::connect(&user, &UserModel::consoleAppended, screen, [&calls] { ++calls; });
        QObject::connect(&market, &MarketModel::dollarQuoteChanged, screen, [&calls] { ++calls; });
    }
    // Posted while the screen is still there, run after it is gone.
    onWorker([&] { user.applyUser(messages::User()); });
    closed.reset();
    onWorker([&] {
        messages::Notification row;
        row.set_title("Services Connection");
        user.applyConsole({row});
        market.applyDollarQuote(messages::Statistic());
    });
    drain();
    EXPECT_EQ(closedCalls, 0);
    EXPECT_EQ(openCalls, 3);
}

// The answers a main window applies when it opens: everything since the last snapshot answer
// (which lists every portfolio), in arrival order, taken once. The kept answer is the newest.
TEST_F(CoreModels, WatchListAnswersWaitForTheNextWindowFromTheLastSnapshotOn) {
    auto& market = MarketModel::instance();
    market.keepPortfolioResponse(1, answer(messages::ADD_ASSET, "antes"), true);
    market.keepPortfolioResponse(5, answer(messages::SNAPSHOT_PORTFOLIO, "foto"), true);
    market.keepPortfolioResponse(3, answer(messages::NEW_PORTFOLIO, "nuevo"), true);
    market.keepPortfolioResponse(6, answer(messages::ADD_ASSET, "sin cola"), false);

    market.keepPortfolioResponse(7, answer(messages::REMOVE_ASSET, "después"), true);
    market.keepPortfolioResponse(6, answer(messages::ADD_ASSET, "antes de quitar"), true);

    // In arrival order; what arrived before the snapshot is in it.
    std::vector<std::string> names;
    for (const auto& [seq, r] : market.takePendingPortfolioResponses())
        names.push_back(std::to_string(seq) + ":" + r.nameportfolio());
    EXPECT_EQ(names, (std::vector<std::string>{"5:foto", "6:antes de quitar", "7:después"}));
    EXPECT_TRUE(market.takePendingPortfolioResponses().empty());
    EXPECT_EQ(market.lastPortfolioResponse()->nameportfolio(), "después");

    // Through the client actor's path each answer is also signalled with its own content.
    std::vector<std::string> signalled;
    QObject screen;
    QObject::connect(&market, &MarketModel::portfolioResponse, &screen,
                     [&](const messages::PortfolioResponse& r) { signalled.push_back(r.nameportfolio()); });
    onWorker([&] {
        market.applyPortfolioResponse(8, answer(messages::NEW_PORTFOLIO, "uno"));
        market.applyPortfolioResponse(9, answer(messages::ADD_ASSET, "dos"));
    });
    drain();
    EXPECT_EQ(signalled, (std::vector<std::string>{"uno", "dos"}));
    EXPECT_EQ(market.takePendingPortfolioResponses().size(), 2u);
}

// Watch-list answers wait coalesced for the display frame: whatever the mix, handed over in
// bursts between frames, in order or interleaved as the client actors hand them over, the
// lists end as every answer applied in turn leaves them, and what reaches the UI thread is at
// most a frame's worth a frame.
TEST_F(CoreModels, CoalescedWatchListAnswersLeaveTheListsAsEachOneAppliedInTurn) {
    using namespace messages;
    auto& market = MarketModel::instance();
    const std::vector<std::string> names{"A", "B", "C"};
    const std::vector<std::string> symbols{"SQM", "COPEC", "CHILE", "ENELAM"};
    std::mt19937 random(86);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    const auto withAsset = [](PortfolioResponse& r, const std::string& symbol) {
        auto* statistic = r.mutable_asset()->mutable_statistic();
        statistic->set_symbol(symbol);
        statistic->set_securityexchange(BCS);
    };
    std::vector<PortfolioResponse> answers;
    for (int i = 0; i < 20000; ++i) {
        PortfolioResponse r;
        const int roll = std::uniform_int_distribution<int>(0, 99)(random);
        const auto status = roll < 40   ? ADD_ASSET
                            : roll < 80 ? REMOVE_ASSET
                            : roll < 88 ? NEW_PORTFOLIO
                            : roll < 97 ? DELETE_PORTFOLIO
                            : roll < 98 ? SNAPSHOT_PORTFOLIO
                                        : UPDATE_ASSET;
        r.set_statusportfolio(status);
        r.set_nameportfolio(pick(names));
        if (status == ADD_ASSET || status == REMOVE_ASSET || status == UPDATE_ASSET)
            withAsset(r, pick(symbols));
        if (status == SNAPSHOT_PORTFOLIO)
            for (const auto& name : names)
                if (random() % 2 == 0) {
                    auto* p = r.add_postfolio();
                    p->set_id(name);
                    p->set_nameportfolio(name);
                    for (const auto& symbol : symbols)
                        if (random() % 2 == 0)
                            *p->add_asset()->mutable_statistic() = [&] {
                                PortfolioResponse a;
                                withAsset(a, symbol);
                                return a.asset().statistic();
                            }();
                }
        answers.push_back(std::move(r));
    }
    const auto shown = [](const WatchLists& lists) {
        std::vector<std::string> out;
        for (const auto& list : lists.lists()) {
            std::string line = list.name + ":";
            for (const auto& row : list.rows)
                line += " " + row.topic;
            out.push_back(line);
        }
        return out;
    };
    WatchLists inTurn;
    WatchLists coalesced;
    std::size_t signalled = 0;
    std::size_t mostInAFrame = 0;
    std::size_t thisFrame = 0;
    QObject screen;
    // As the main window takes them: a frame's late answers worked out once, after its last.
    QObject::connect(&market, &MarketModel::portfolioResponse, &screen,
                     [&](const PortfolioResponse& r, std::uint64_t seq) {
                         ++signalled;
                         thisFrame += MarketModel::rowsOf(r);
                         mostInAFrame = std::max(mostInAFrame, thisFrame);
                         const bool frame = market.handingOverPortfolio();
                         coalesced.apply(r, seq, frame ? WatchLists::Late::AtSettle : WatchLists::Late::Now);
                     });
    QObject::connect(&market, &MarketModel::portfolioResponsesHanded, &screen, [&] {
        coalesced.settle();
        thisFrame = 0;
    });
    // Bursts of every size between frames; each frame is one turn of the loop here. After each
    // burst the window's lists are the ones its answers leave, applied one by one. Every other
    // burst comes in runs handed over in a shuffled order, as two client actors interleave.
    std::size_t at = 0;
    bool interleaved = false;
    while (at < answers.size()) {
        const std::size_t burst = std::min<std::size_t>(answers.size() - at, 1u << (random() % 11));
        std::vector<std::size_t> handed(burst);
        std::iota(handed.begin(), handed.end(), at);
        if ((interleaved = !interleaved)) {
            std::vector<std::vector<std::size_t>> runs;
            for (std::size_t i = 0; i < burst;) {
                const std::size_t run = std::min<std::size_t>(burst - i, 1 + random() % 64);
                runs.emplace_back(handed.begin() + static_cast<std::ptrdiff_t>(i),
                                  handed.begin() + static_cast<std::ptrdiff_t>(i + run));
                i += run;
            }
            std::shuffle(runs.begin(), runs.end(), random);
            handed.clear();
            for (const auto& run : runs)
                handed.insert(handed.end(), run.begin(), run.end());
        }
        onWorker([&] {
            for (const std::size_t i : handed)
                market.applyPortfolioResponse(i + 1, answers[i]);
        });
        for (std::size_t i = at; i < at + burst; ++i)
            inTurn.apply(answers[i], i + 1);
        at += burst;
        do {
            thisFrame = 0;
            QCoreApplication::sendPostedEvents(nullptr, 0);
            QCoreApplication::processEvents();
        } while (market.portfolioAnswersWaiting() > 0);
        // Handed over out of order, a list deleted and made again while answers wait may keep
        // its tab's place: each list's rows are as in turn, their order may differ.
        const auto inPlace = [&](std::vector<std::string> lines) {
            if (interleaved)
                std::sort(lines.begin(), lines.end());
            return lines;
        };
        ASSERT_EQ(inPlace(shown(coalesced)), inPlace(shown(inTurn)))
            << "after answer " << at << " burst " << burst << (interleaved ? " interleaved" : "");
    }
    EXPECT_LT(signalled, answers.size()) << "UPDATE_ASSET and folded edits are never signalled";
    // The last answer a frame takes may pass the bound by its own rows: a new list's.
    EXPECT_LE(mostInAFrame, MarketModel::kFrameRows + 16);
    // The next window starts from the same lists.
    WatchLists next;
    for (const auto& [seq, r] : market.takePendingPortfolioResponses())
        next.apply(r, seq);
    auto nextLines = shown(next);
    auto inTurnLines = shown(inTurn);
    std::sort(nextLines.begin(), nextLines.end());
    std::sort(inTurnLines.begin(), inTurnLines.end());
    EXPECT_EQ(nextLines, inTurnLines);
}

// A long burst of additions and removals of one instrument, handed over run by run from the
// newest back (as a client actor far behind the other hands its share over), waits as a few
// answers, not one each, and leaves what its newest answer makes.
TEST_F(CoreModels, AnInterleavedBurstOfEditsWaitsAsAFewAnswers) {
    using namespace messages;
    auto& market = MarketModel::instance();
    PortfolioResponse lists;
    lists.set_statusportfolio(SNAPSHOT_PORTFOLIO);
    lists.add_postfolio()->set_nameportfolio("A");
    const auto edit = [](int i) {
        PortfolioResponse r;
        r.set_statusportfolio(i % 2 == 1 ? ADD_ASSET : REMOVE_ASSET);
        r.set_nameportfolio("A");
        auto* statistic = r.mutable_asset()->mutable_statistic();
        statistic->set_symbol("CHILE");
        statistic->set_securityexchange(BCS);
        return r;
    };
    WatchLists coalesced;
    QObject screen;
    QObject::connect(
        &market, &MarketModel::portfolioResponse, &screen, [&](const PortfolioResponse& r, std::uint64_t seq) {
            coalesced.apply(r, seq, market.handingOverPortfolio() ? WatchLists::Late::AtSettle : WatchLists::Late::Now);
        });
    QObject::connect(&market, &MarketModel::portfolioResponsesHanded, &screen, [&] { coalesced.settle(); });
    constexpr int kRun = 64;
    constexpr int kRuns = 1000;
    std::size_t mostWaiting = 0;
    onWorker([&] {
        market.applyPortfolioResponse(1, lists);
        for (int run = kRuns - 1; run >= 0; --run) {
            for (int i = run * kRun; i < (run + 1) * kRun; ++i)
                market.applyPortfolioResponse(static_cast<std::uint64_t>(2 + i), edit(i));
            mostWaiting = std::max(mostWaiting, market.portfolioAnswersWaiting());
        }
    });
    EXPECT_LE(mostWaiting, MarketModel::kRefoldWaiting + 1) << "of " << kRun * kRuns;
    do {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents();
    } while (market.portfolioAnswersWaiting() > 0);
    ASSERT_EQ(coalesced.lists().size(), 1u);
    ASSERT_EQ(coalesced.lists()[0].rows.size(), 1u) << "the newest answer adds CHILE";
    EXPECT_EQ(coalesced.lists()[0].rows[0].statistic.symbol(), "CHILE");
}

// The user record drives the admin and compact flags, each record on its own (a later record
// without the right takes it away), and the signals say so.
TEST_F(CoreModels, TheUserRecordSetsTheAdminAndCompactFlags) {
    auto& user = UserModel::instance();
    std::vector<std::string> heard;
    QObject screen;
    QObject::connect(&user, &UserModel::adminChanged, &screen,
                     [&](bool on) { heard.push_back(on ? "admin" : "-admin"); });
    QObject::connect(&user, &UserModel::lightChanged, &screen,
                     [&](bool on) { heard.push_back(on ? "light" : "-light"); });
    const struct {
        bool admin;
        const char* perfil;
    } records[] = {{true, "avanzado"}, {false, "basico"}, {true, "operador avanzado"}};
    for (const auto& r : records) {
        messages::User u;
        u.set_isadmin(r.admin);
        u.mutable_roles()->set_perfil(r.perfil);
        onWorker([&] { user.applyUser(u); });
        drain();
        EXPECT_EQ(Repository::isAdmin.load(), r.admin) << r.perfil;
        EXPECT_EQ(Repository::isLight.load(), std::string(r.perfil).find("avanzado") == std::string::npos) << r.perfil;
        EXPECT_EQ(Repository::user()->roles().perfil(), r.perfil);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"admin", "-light", "-admin", "light", "admin", "-light"}));

    // The signals' types travel over a queued connection too.
    std::vector<std::string> queued;
    QObject::connect(
        &user, &UserModel::userChanged, &screen, [&](const messages::User& u) { queued.push_back(u.username()); },
        Qt::QueuedConnection);
    QObject::connect(
        &user, &UserModel::consoleAppended, &screen,
        [&](const std::vector<messages::Notification>& rows) { queued.push_back(rows.at(0).title()); },
        Qt::QueuedConnection);
    messages::User u;
    u.set_username("ana");
    user.setUser(u);
    messages::Notification row;
    row.set_title("Services Connection");
    user.appendConsole({row});
    EXPECT_TRUE(queued.empty());
    drain();
    EXPECT_EQ(queued, (std::vector<std::string>{"ana", "Services Connection"}));
}

// The two client actors may hand over a newer copy before an older one: each single value keeps
// the newest by arrival number, and what the terminal tells itself (number 0) always counts.
TEST_F(CoreModels, SingleValuesKeepTheNewestByArrivalNumber) {
    struct Case {
        const char* what;
        std::function<void(std::uint64_t seq, const std::string& tag)> apply;
        std::function<std::string()> kept;
    };
    auto& user = UserModel::instance();
    auto& market = MarketModel::instance();
    auto& orders = OrdersModel::instance();
    const std::vector<Case> cases{
        {"user record",
         [&](std::uint64_t seq, const std::string& tag) {
             messages::User u;
             u.set_username(tag);
             user.applyUser(u, seq);
         },
         [&] { return user.user() ? user.user()->username() : ""; }},
        {"user list",
         [&](std::uint64_t seq, const std::string& tag) {
             messages::UserList l;
             l.add_users()->set_username(tag);
             user.applyUserList(l, seq);
         },
         [&] { return user.userList() ? user.userList()->users(0).username() : ""; }},
        {"pre-typed orders",
         [&](std::uint64_t seq, const std::string& tag) {
             messages::Order o;
             o.set_symbol(tag);
             orders.applyPreselect({o}, seq);
         },
         [&] { return orders.preselect() ? orders.preselect()->at(0).symbol() : ""; }},
        {"dollar quote",
         [&](std::uint64_t seq, const std::string& tag) {
             messages::Statistic s;
             s.set_id(tag);
             market.applyDollarQuote(s, seq);
         },
         [&] { return market.dolarStatistic() ? market.dolarStatistic()->id() : ""; }},
        {"exchange statistics",
         [&](std::uint64_t seq, const std::string& tag) {
             messages::BolsaStats s;
             s.set_id(tag);
             market.setStats(s, seq);
         },
         [&] { return market.stats() ? market.stats()->id() : ""; }},
        {"multibook",
         [&](std::uint64_t seq, const std::string& tag) {
             messages::Multibook m;
             m.set_username(tag);
             market.setMultibook(m, seq);
         },
         [&] { return market.multibook() ? market.multibook()->username() : ""; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        onWorker([&] {
            c.apply(7, "newer");
            c.apply(4, "older");
        });
        drain();
        EXPECT_EQ(c.kept(), "newer");
        onWorker([&] { c.apply(7, "same number"); });
        drain();
        EXPECT_EQ(c.kept(), "newer");
        onWorker([&] { c.apply(0, "own"); });
        drain();
        EXPECT_EQ(c.kept(), "own");
        onWorker([&] { c.apply(5, "older than the last numbered"); });
        drain();
        EXPECT_EQ(c.kept(), "own");
    }
}

// A screen that mirrors the working list from the signal must end with the newest report even
// when an older one is handled last (it only moves the row).
TEST_F(CoreModels, ALateOlderReportSignalsTheRowsNewestOrder) {
    auto& orders = OrdersModel::instance();
    QObject screen;
    std::vector<messages::OrderStatus> signalled;
    QObject::connect(&orders, &OrdersModel::workingOrderApplied, &screen,
                     [&](const messages::Order& o) { signalled.push_back(o.ordstatus()); });
    userOwns("CTA1");
    messages::Order report;
    report.set_id("o-1");
    report.set_account("CTA1");
    report.set_ordstatus(messages::NEW);
    orders.applyOrder(report, 3);
    report.set_ordstatus(messages::PENDING_NEW);
    orders.applyOrder(report, 2);
    drain();
    ASSERT_FALSE(signalled.empty());
    EXPECT_EQ(signalled.back(), messages::NEW);
    ASSERT_TRUE(orders.workingOrder("o-1").has_value());
    EXPECT_EQ(orders.workingOrder("o-1")->ordstatus(), messages::NEW);
}

// A burst of reports from the link is filed in slices, the UI thread back in its event loop
// between them, and ends as filing them one by one would: every order listed once in arrival
// order with its newest report, the executions in arrival order.
TEST_F(CoreModels, ABurstOfReportsIsFiledInSlicesInArrivalOrder) {
    auto& orders = OrdersModel::instance();
    OrdersTableModel table;
    QObject screen;
    QObject::connect(&orders, &OrdersModel::workingOrderApplied, &screen,
                     [&](const messages::Order& o) { table.upsert(o); });
    userOwns("CTA1");
    const int count = 3 * static_cast<int>(OrdersModel::kStepsPerSlice) + 7;
    std::vector<std::string> fills;
    onWorker([&] {
        std::uint64_t seq = 0;
        for (int i = 0; i < count; ++i) {
            messages::Order report;
            report.set_id("O" + std::to_string(i));
            report.set_account("CTA1");
            report.set_ordstatus(messages::NEW);
            report.set_exectype(messages::EXEC_NEW);
            report.set_orderqty(100);
            report.set_leaves(100);
            orders.applyOrder(report, ++seq);
            if (i % 5 == 4) {
                // A fill of an order two back.
                report.set_id("O" + std::to_string(i - 2));
                report.set_ordstatus(messages::PARTIALLY_FILLED);
                report.set_exectype(messages::EXEC_TRADE);
                report.set_execid("E" + std::to_string(i));
                report.set_cumqty(10);
                report.set_leaves(90);
                orders.applyOrder(report, ++seq);
                fills.push_back(report.execid());
            }
        }
    });
    // One pass of the event loop files some, not all.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_GT(orders.workingCount(), 0u);
    EXPECT_LT(orders.workingCount(), static_cast<std::size_t>(count));
    drain();

    const auto working = orders.workingOrders();
    ASSERT_EQ(working.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(table.rowCount(), count);
    for (int i = 0; i < count; ++i) {
        const bool filled = i + 2 < count && (i + 2) % 5 == 4;
        const auto status = filled ? messages::PARTIALLY_FILLED : messages::NEW;
        const auto& row = working[static_cast<std::size_t>(i)].order;
        ASSERT_EQ(row.id(), "O" + std::to_string(i));
        EXPECT_EQ(row.ordstatus(), status) << row.id();
        EXPECT_EQ(table.orderAt(i).id(), row.id());
        EXPECT_EQ(table.orderAt(i).ordstatus(), status) << row.id();
    }
    std::vector<std::string> executed;
    for (const auto& row : orders.executedOrders())
        executed.push_back(row.order.execid());
    EXPECT_EQ(executed, fills);
}

namespace {

struct Report {
    messages::Order order;
    std::uint64_t seq;
};

// What a row shows, to compare two filings of the same reports.
std::vector<std::string> rowsShown(const std::vector<OrdersModel::OrderRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.order.id() + " " + std::to_string(r.first) + "/" + std::to_string(r.seq) + " " +
                      std::to_string(static_cast<int>(r.order.ordstatus())) + " " + r.review);
    return out;
}

}  // namespace

// The two client actors hand their batches over interleaved, so the UI thread handles reports
// out of arrival order, an order's later report often before its first. Filed in slices, the
// rows end as filing every report one by one in arrival order leaves them; the UI thread is
// back in its event loop several times before the last is filed.
TEST_F(CoreModels, ReportsHandedOverInInterleavedBatchesEndAsFiledOneByOne) {
    auto& orders = OrdersModel::instance();
    userOwns("CTA1");
    // Every order's NEW; every third one later filled in part, every fifth cancelled.
    const int count = 2 * static_cast<int>(OrdersModel::kStepsPerSlice);
    std::vector<Report> arrived;
    std::uint64_t seq = 100;
    const auto arrive = [&](int i, messages::OrderStatus status) {
        messages::Order o;
        o.set_id("O" + std::to_string(i));
        o.set_account("CTA1");
        o.set_ordstatus(status);
        o.set_orderqty(100);
        // A cancel keeps what its order executed before it.
        o.set_cumqty(status == messages::PARTIALLY_FILLED || (status == messages::CANCELED && i % 3 == 0) ? 10 : 0);
        o.set_leaves(status == messages::CANCELED ? 0 : 100 - o.cumqty());
        arrived.push_back({o, ++seq});
    };
    for (int i = 0; i < count; ++i) {
        arrive(i, messages::NEW);
        if (i >= 3 && i % 3 == 0)
            arrive(i - 3, messages::PARTIALLY_FILLED);
        if (i >= 7 && i % 5 == 0)
            arrive(i - 7, messages::CANCELED);
    }

    for (const auto& r : arrived) {
        orders.applyOrder(r.order, r.seq);
        drain();
    }
    const auto oneByOne = rowsShown(orders.workingOrders());
    ASSERT_EQ(oneByOne.size(), static_cast<std::size_t>(count));
    Repository::resetForTests();
    userOwns("CTA1");

    // Batches of unequal sizes: the second actor's batch goes first, each handled backwards.
    std::vector<Report> handled;
    for (std::size_t at = 0, size = 37; at < arrived.size(); at += 2 * size, size = size * 3 % 101 + 20) {
        const auto batch = [&](std::size_t from) {
            const auto b = arrived.begin() + static_cast<std::ptrdiff_t>(std::min(from, arrived.size()));
            const auto e = arrived.begin() + static_cast<std::ptrdiff_t>(std::min(from + size, arrived.size()));
            handled.insert(handled.end(), std::make_reverse_iterator(e), std::make_reverse_iterator(b));
        };
        batch(at + size);
        batch(at);
    }
    ASSERT_EQ(handled.size(), arrived.size());
    // A table following the model as the working table does: one insertion a slice at most.
    OrdersTableModel table;
    QObject screen;
    QObject::connect(&orders, &OrdersModel::workingOrdersApplied, &screen,
                     [&](const std::vector<messages::Order>& rows) { table.upsertAll(rows); });
    int insertions = 0;
    QObject::connect(&table, &QAbstractItemModel::rowsInserted, &screen, [&] { ++insertions; });
    onWorker([&] {
        for (const auto& r : handled)
            orders.applyOrder(r.order, r.seq);
    });
    std::size_t turns = 0;
    std::vector<std::size_t> listed;
    while (orders.queuedSteps() > 0 && turns < 10 * handled.size()) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        ++turns;
        listed.push_back(orders.workingCount());
    }
    EXPECT_GE(turns, (handled.size() + OrdersModel::kStepsPerSlice - 1) / OrdersModel::kStepsPerSlice);
    ASSERT_FALSE(listed.empty());
    EXPECT_LT(listed.front(), static_cast<std::size_t>(count)) << "all filed in the first turn";
    EXPECT_EQ(rowsShown(orders.workingOrders()), oneByOne);
    EXPECT_LE(insertions, static_cast<int>(turns));
    ASSERT_EQ(table.rowCount(), count);
    for (int r = 0; r < count; ++r) {
        const auto& shown = table.orderAt(r);
        EXPECT_EQ(shown.ordstatus(), orders.workingOrder(shown.id()).value_or(messages::Order()).ordstatus())
            << shown.id();
    }
}

// A question answered while a burst is being filed checks the order against every report
// handed in so far: a cancel queued behind more than a slice of other reports is seen, and its
// order is not asked to cancel again; the other order asked about still is.
TEST_F(CoreModels, AQuestionAnsweredInABurstSeesTheReportsStillQueued) {
    auto& orders = OrdersModel::instance();
    SentMessages sent;
    Repository::setUsername(QStringLiteral("ana"));
    userOwns("CTA1");
    const auto report = [](const std::string& id, messages::OrderStatus status) {
        messages::Order o;
        o.set_id(id);
        o.set_account("CTA1");
        o.set_ordstatus(status);
        o.set_orderqty(100);
        o.set_leaves(status == messages::CANCELED ? 0 : 100);
        return o;
    };
    orders.applyOrder(report("A", messages::NEW), 1);
    orders.applyOrder(report("B", messages::NEW), 2);
    drain();
    const auto a = orders.workingOrder("A");
    const auto b = orders.workingOrder("B");
    ASSERT_TRUE(a && b);

    const BatchResult result = Repository::orderDesk().panic({*a, *b}, [&](const Outgoing&) {
        // While the question is open the link hands in a burst that ends with A cancelled, and
        // the UI thread has filed one slice of it.
        onWorker([&] {
            std::uint64_t seq = 2;
            for (std::size_t i = 0; i < OrdersModel::kStepsPerSlice + 50; ++i)
                orders.applyOrder(report("X" + std::to_string(i), messages::NEW), ++seq);
            orders.applyOrder(report("A", messages::CANCELED), ++seq);
        });
        QCoreApplication::sendPostedEvents(nullptr, 0);
        EXPECT_GT(orders.queuedSteps(), 0u);
        return true;
    });
    const auto cancels = sent.of<messages::OrderCancelRequest>();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].id(), "B");
    ASSERT_EQ(result.refused.size(), 1);
    EXPECT_TRUE(result.refused[0].contains(QString::fromUtf8("terminó"))) << result.refused[0].toStdString();
}

// The pipeline's lookups remember what each thread found: a book added or a model cleared since
// a thread's last lookup is seen at its next one, and no thread keeps a let-go book alive.
TEST_F(CoreModels, ABookLookUpSeesEveryChangeToTheBooksSinceTheLastOne) {
    auto& market = MarketModel::instance();
    messages::Statistic statistic;
    statistic.set_symbol("SQM-B");
    statistic.set_securityexchange(messages::BCS);
    statistic.set_settltype(messages::T2);
    statistic.set_securitytype(messages::CS);
    const std::string topic = TopicGenerator::getTopicMKD(statistic);
    EXPECT_EQ(market.book(topic), nullptr);
    auto made = market.createBook(statistic);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(market.book(topic), made);
    onWorker([&] { EXPECT_EQ(market.book(topic), made); });
    EXPECT_EQ(market.book(topic), made);

    std::weak_ptr<BookVO> gone = made;
    made.reset();
    Repository::resetForTests();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(market.book(topic), nullptr);
    auto again = market.createBook(statistic);
    EXPECT_EQ(market.book(topic), again);
}
