// The watch-list tabs of the main window: each portfolio answer applied with its own content.
#include "PrincipalFixture.h"

#include "blotter/adaptor/ClientActor.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "sessions.pb.h"
#include "blotter/controller/account/PositionsController.h"
#include "module/protocolbuff/generator/TopicGenerator.h"

#include <QtWidgets/QTableView>

#include <functional>
#include <set>
#include <thread>

namespace {

using Principal = PrincipalFixture;

// One answer after another, with the tabs and the selection each leaves.
TEST_F(Principal, PortfolioAnswersFollowTheTabRules) {
    open();
    // The server's answer to this window's own request carries the window's id.
    const auto own = [&](messages::PortfolioResponse r) {
        r.set_marketdatacontrollerid(window->id());
        return r;
    };
    struct Step {
        const char* what;
        messages::PortfolioResponse response;
        QStringList titles;
        QString selected;
    };
    const std::vector<Step> steps{
        {"snapshot",
         snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC", "BSANTANDER"}),
                   portfolio("3", "B", {"CHILE"})}),
         {"A", "Principal", "B", "+"},
         "Principal"},
        {"the same snapshot again reuses the tabs",
         snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC", "BSANTANDER"}),
                   portfolio("3", "B", {"CHILE"})}),
         {"A", "Principal", "B", "+"},
         "Principal"},
        {"new portfolio", own(answer(messages::NEW_PORTFOLIO, "X")), {"A", "Principal", "B", "X", "+"}, "X"},
        {"the same new portfolio twice",
         own(answer(messages::NEW_PORTFOLIO, "X")),
         {"A", "Principal", "B", "X", "+"},
         "X"},
        {"unknown status", answer(messages::UPDATE_PORTFOLIO, "A"), {"A", "Principal", "B", "X", "+"}, "X"},
        {"undeclared status",
         answer(static_cast<messages::StatusPortfolio>(42), "A"),
         {"A", "Principal", "B", "X", "+"},
         "X"},
        {"delete differs in case: nothing goes",
         answer(messages::DELETE_PORTFOLIO, "principal"),
         {"A", "Principal", "B", "X", "+"},
         "X"},
        {"delete named like the plus tab keeps it",
         answer(messages::DELETE_PORTFOLIO, "+"),
         {"A", "Principal", "B", "X", "+"},
         "X"},
        {"delete one portfolio not shown", answer(messages::DELETE_PORTFOLIO, "B"), {"A", "Principal", "X", "+"}, "X"},
        {"another window's new portfolio stays behind",
         answer(messages::NEW_PORTFOLIO, "Z"),
         {"A", "Principal", "X", "Z", "+"},
         "X"},
        {"a later snapshot drops what it no longer lists",
         snapshot({portfolio("2", "Principal", {"COPEC"}), portfolio("9", "X", {"SQM"})}),
         {"Principal", "X", "+"},
         "X"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        window->addDatosDeMercado(step.response);
        drain();
        EXPECT_EQ(tabTitles(), step.titles);
        EXPECT_EQ(selectedTitle(), step.selected);
        EXPECT_EQ(formChild<QTabWidget>(window.get(), "tpMkData")->indexOf(named("add")), step.titles.indexOf("+"));
        // The views know exactly the portfolios shown.
        QStringList shown = step.titles;
        shown.removeAll("+");
        QStringList known;
        for (const auto& [name, g] : window->marketDataPortfolioViewControllers())
            if (g)
                known << name;
        shown.sort();
        EXPECT_EQ(known, shown);
    }
    EXPECT_EQ(symbolsOf(grid("Principal")), QStringList{"COPEC"});
    EXPECT_EQ(symbolsOf(grid("X")), QStringList{"SQM"});
    // Removing by id or exact title: "+" is never removed, "x" is not "X".
    window->removePortfolioTab(QStringLiteral("+"), QStringLiteral("x"));
    EXPECT_EQ(tabTitles(), (QStringList{"Principal", "X", "+"}));
    window->removePortfolioTab(QStringLiteral("9"), std::nullopt);
    EXPECT_EQ(tabTitles(), (QStringList{"Principal", "+"}));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Principal"));  // the list in front went: its neighbour
    EXPECT_EQ(promptsShown(), 0);                             // the program's tab changes never ask for a name
}

TEST_F(Principal, SnapshotChoosesTheFirstRowOfPrincipalAndSubscribesEveryInstrument) {
    listed({"SQM", "COPEC", "CHILE"});
    open();
    showWindow();
    window->addDatosDeMercado(
        snapshot({portfolio("1", "A", {"SQM", "COPEC"}), portfolio("2", "Principal", {"COPEC", "CHILE"})}));
    drain();
    // Every instrument subscribed, one book each, one row per grid.
    std::set<std::string> symbols;
    for (const auto& s : sentOf<messages::Subscribe>())
        symbols.insert(s.symbol());
    EXPECT_EQ(symbols, (std::set<std::string>{"CHILE", "COPEC", "SQM"}));
    EXPECT_EQ(Repository::bookCount(), 3u);
    EXPECT_EQ(symbolsOf(grid("A")), (QStringList{"SQM", "COPEC"}));
    EXPECT_EQ(symbolsOf(grid("Principal")), (QStringList{"COPEC", "CHILE"}));

    // The grid shows its rows by instrument: the first row shown is chosen.
    auto* principal = grid("Principal");
    ASSERT_NE(principal->selectedRow(), nullptr);
    EXPECT_EQ(principal->selectedRow()->getSymbol(), QStringLiteral("CHILE"));
    ASSERT_TRUE(MarketDataPortfolioViewController::lastSelectedStatistic());
    EXPECT_EQ(MarketDataPortfolioViewController::lastSelectedStatistic()->symbol(), "CHILE");
    // The ticket shows the chosen row, and the window's book follows it.
    auto* symbol = named<QLineEdit>("ticket");
    EXPECT_EQ(symbol->text(), QStringLiteral("CHILE"));
    EXPECT_EQ(window->subscribeBook(), TopicGenerator::getTopicMKD(statistic("CHILE")));
    EXPECT_TRUE(principal->btnRemover()->isEnabled());

    // The user chooses another list and one of its rows: the ticket and the book follow.
    clickTab(window->findTabByText("A"));
    EXPECT_EQ(selectedTitle(), QStringLiteral("A"));
    EXPECT_EQ(promptsShown(), 0);
    clickRow(grid("A"), 1);
    EXPECT_EQ(symbol->text(), QStringLiteral("SQM"));
    EXPECT_EQ(MarketDataPortfolioViewController::lastSelectedStatistic()->symbol(), "SQM");
    EXPECT_EQ(window->subscribeBook(), TopicGenerator::getTopicMKD(statistic("SQM")));
    EXPECT_TRUE(grid("A")->btnRemover()->isEnabled());
}

TEST_F(Principal, SnapshotWithoutPrincipalLeavesTheSelectionAndChoosesNoRow) {
    open();
    window->addDatosDeMercado(snapshot({portfolio("1", "A", {"SQM"}), portfolio("3", "principal", {"CHILE"})}));
    drain();
    EXPECT_EQ(tabTitles(), (QStringList{"A", "principal", "+"}));
    EXPECT_EQ(selectedTitle(), QStringLiteral("+"));
    EXPECT_FALSE(MarketDataPortfolioViewController::lastSelectedStatistic());
    EXPECT_TRUE(window->subscribeBook().empty());
    EXPECT_EQ(promptsShown(), 0);
}

// A list's name as the broker sent it is kept; its tab shows a direction override as text.
TEST_F(Principal, AWatchListsTabShowsTheBrokersControlCharactersAsText) {
    open();
    const std::string name = "A\xE2\x80\xAE"
                             "B";
    window->addDatosDeMercado(snapshot({portfolio("1", name, {"SQM"})}));
    drain();
    EXPECT_EQ(tabTitles(), (QStringList{QStringLiteral("A\\u202EB"), "+"}));
    EXPECT_NE(grid(QString::fromStdString(name)), nullptr);
}

TEST_F(Principal, AssetsComeAndGoInTheirOwnPortfolio) {
    open();
    window->addDatosDeMercado(snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC"})}));
    auto subscribed = [this](const std::string& symbol) {
        int n = 0;
        for (const auto& s : sentOf<messages::Subscribe>())
            n += s.symbol() == symbol;
        return n;
    };

    window->addDatosDeMercado(answer(messages::ADD_ASSET, "A", "CHILE"));
    window->addDatosDeMercado(answer(messages::ADD_ASSET, "A", "CHILE"));
    EXPECT_EQ(symbolsOf(grid("A")), (QStringList{"SQM", "CHILE"}));
    EXPECT_GE(subscribed("CHILE"), 1);

    // A portfolio without a tab: the book exists, nothing is shown or subscribed.
    window->addDatosDeMercado(answer(messages::ADD_ASSET, "Nadie", "ENELAM"));
    EXPECT_TRUE(Repository::book(TopicGenerator::getTopicMKD(statistic("ENELAM"))));
    EXPECT_EQ(subscribed("ENELAM"), 0);

    window->addDatosDeMercado(answer(messages::REMOVE_ASSET, "A", "SQM"));
    EXPECT_EQ(symbolsOf(grid("A")), QStringList{"CHILE"});
    // The instrument's book and subscription stay.
    EXPECT_TRUE(Repository::book(TopicGenerator::getTopicMKD(statistic("SQM"))));
    window->addDatosDeMercado(answer(messages::REMOVE_ASSET, "Nadie", "CHILE"));
    EXPECT_EQ(symbolsOf(grid("A")), QStringList{"CHILE"});
}

// The broker's burst of watch-list answers, handed over faster than the window's frames: answers
// that change no list, an instrument added and removed by turns and the lists' snapshot again.
// The window shows the lists they leave, having been handed a few answers, not the burst.
TEST_F(Principal, ABurstOfWatchListAnswersShowsTheListsItLeavesFromAFewAnswers) {
    open();
    const std::uint64_t base = SimpleWebSocketListener::lastArrival() + 100;
    const auto lists = snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC"})});
    auto deliver = [](std::uint64_t seq, const messages::PortfolioResponse& m) {
        ClientActor::dispatch(DecodedMessage{seq, std::make_shared<messages::PortfolioResponse>(m)});
    };
    deliver(base, lists);
    drain();
    ASSERT_EQ(symbolsOf(grid("A")), QStringList{"SQM"});
    int handed = 0;
    const auto counting =
        QObject::connect(&MarketModel::instance(), &MarketModel::portfolioResponse, window.get(), [&] { ++handed; });
    constexpr int kBurst = 100000;
    std::thread broker([&] {
        std::uint64_t seq = base + 1;
        for (int i = 0; i < kBurst; ++i) {
            auto update = answer(messages::UPDATE_ASSET, "A", "SQM");
            deliver(seq++, update);
        }
        for (int i = 0; i < kBurst; ++i)
            deliver(seq++, answer(i % 2 == 0 ? messages::ADD_ASSET : messages::REMOVE_ASSET, "A", "CHILE"));
        deliver(seq++, answer(messages::ADD_ASSET, "Principal", "CHILE"));
        for (int i = 0; i < kBurst; ++i)
            deliver(seq++, lists);
    });
    broker.join();
    ASSERT_TRUE(QTest::qWaitFor([] { return MarketModel::instance().portfolioAnswersWaiting() == 0; }, 10000));
    drain();
    QObject::disconnect(counting);
    EXPECT_EQ(symbolsOf(grid("A")), QStringList{"SQM"});
    EXPECT_EQ(symbolsOf(grid("Principal")), QStringList{"COPEC"}) << "the snapshot after the addition";
    EXPECT_EQ(window->findTabByText(QStringLiteral("A")), 0);
    EXPECT_EQ(window->findTabByText(QStringLiteral("Principal")), 1);
    EXPECT_LE(handed, 3) << "the removal, the addition and the snapshot";
}

// The client actors hand their answers over interleaved: bursts handed over from two threads,
// each answer older than some handed before it, leave the lists their last answers make.
TEST_F(Principal, AnInterleavedBurstOfWatchListAnswersShowsTheListsItLeaves) {
    open();
    std::uint64_t seq = SimpleWebSocketListener::lastArrival() + 100;
    const auto lists = snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC"})});
    auto deliver = [](std::uint64_t n, const messages::PortfolioResponse& m) {
        ClientActor::dispatch(DecodedMessage{n, std::make_shared<messages::PortfolioResponse>(m)});
    };
    // `count` answers numbered from `first`, the even ones from one thread, the odd from another.
    const auto twoActors = [&](std::uint64_t first, int count,
                               const std::function<messages::PortfolioResponse(int)>& nth) {
        std::vector<std::thread> actors;
        for (int parity = 0; parity < 2; ++parity)
            actors.emplace_back([&, parity] {
                for (int i = parity; i < count; i += 2)
                    deliver(first + static_cast<std::uint64_t>(i), nth(i));
            });
        for (auto& actor : actors)
            actor.join();
        EXPECT_TRUE(QTest::qWaitFor([] { return MarketModel::instance().portfolioAnswersWaiting() == 0; }, 10000));
        drain();
    };
    deliver(seq++, lists);
    drain();
    constexpr int kBurst = 20000;
    twoActors(seq, kBurst,
              [](int i) { return answer(i % 2 == 0 ? messages::ADD_ASSET : messages::REMOVE_ASSET, "A", "CHILE"); });
    seq += kBurst;
    EXPECT_EQ(symbolsOf(grid("A")), QStringList{"SQM"}) << "the last answer removes CHILE";
    twoActors(seq, kBurst,
              [](int i) { return answer(i % 2 == 0 ? messages::REMOVE_ASSET : messages::ADD_ASSET, "A", "CHILE"); });
    seq += kBurst;
    EXPECT_EQ(symbolsOf(grid("A")), (QStringList{"SQM", "CHILE"})) << "the last answer adds CHILE";
    twoActors(seq, kBurst, [&](int) { return lists; });
    EXPECT_EQ(symbolsOf(grid("A")), QStringList{"SQM"});
    EXPECT_EQ(symbolsOf(grid("Principal")), QStringList{"COPEC"});
    EXPECT_EQ(window->findTabByText(QStringLiteral("A")), 0);
    EXPECT_EQ(window->findTabByText(QStringLiteral("Principal")), 1);
}

// A dropped link empties the lists at the drop's own arrival number: an answer read before
// the drop but handled after it brings no row back; one read after it does.
TEST_F(Principal, AnAnswerReadBeforeADropNeverBringsRowsBackAfterIt) {
    listed({"SQM", "COPEC", "CHILE"});
    open();
    // Numbered as frames are, above anything read so far.
    const std::uint64_t base = SimpleWebSocketListener::lastArrival() + 100;
    auto deliver = [](std::uint64_t seq, const google::protobuf::Message& m) {
        std::shared_ptr<google::protobuf::Message> copy(m.New());
        copy->CopyFrom(m);
        ClientActor::dispatch(DecodedMessage{seq, copy});
        drain();
    };
    deliver(base + 1, snapshot({portfolio("2", "Principal", {"COPEC"})}));
    ASSERT_EQ(symbolsOf(grid("Principal")), (QStringList{"COPEC"}));

    messages::Disconnect drop;
    drop.set_text("caída");
    deliver(base + 3, drop);
    EXPECT_TRUE(symbolsOf(grid("Principal")).isEmpty());
    // Read before the drop (its number is below it), handled after it.
    deliver(base + 2, snapshot({portfolio("2", "Principal", {"COPEC", "SQM"})}));
    EXPECT_TRUE(symbolsOf(grid("Principal")).isEmpty()) << symbolsOf(grid("Principal")).join(u' ').toStdString();
    // The next link's answer.
    deliver(base + 4, snapshot({portfolio("2", "Principal", {"CHILE"})}));
    EXPECT_EQ(symbolsOf(grid("Principal")), (QStringList{"CHILE"}));
}

TEST_F(Principal, AnswersThatArrivedBeforeTheWindowAreAppliedWhenItOpens) {
    Repository::keepPortfolioResponse(1, snapshot({portfolio("2", "Principal", {"COPEC"})}), true);
    Repository::keepPortfolioResponse(2, answer(messages::NEW_PORTFOLIO, "X"), true);
    messages::SnapshotPositions positions;
    positions.set_id("cuenta-1");
    positions.add_positions();
    ASSERT_TRUE(Repository::keepPositions(3, positions));
    open();
    EXPECT_EQ(tabTitles(), (QStringList{"Principal", "X", "+"}));
    EXPECT_TRUE(Repository::takePendingPortfolioResponses().empty());
    EXPECT_EQ(window->positionsViewController()->snapshots().count("cuenta-1"), 1u);
}

// Choosing "+" asks for a name; a taken name is refused, a new one requested with the window's id.
TEST_F(Principal, PlusTabAsksForANewPortfolio) {
    open();
    showWindow();
    window->addDatosDeMercado(snapshot({portfolio("2", "Principal", {"COPEC"})}));
    drain();
    sent->clear();
    ASSERT_EQ(promptsShown(), 0);

    // Taken names: a tab's exact title, "+" included.
    for (const char* taken : {"Principal", "+"}) {
        SCOPED_TRACE(taken);
        clickTab(window->findTabByText("Principal"));
        Dialogs::queueAnswer({true, QString::fromLatin1(taken)});
        clickPlus();
        const auto shown = Dialogs::takeShown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].kind, Dialogs::Kind::Text);
        EXPECT_EQ(shown[0].message.title, QStringLiteral("Nuevo Portafolio"));
        EXPECT_EQ(shown[1].kind, Dialogs::Kind::Alert);
        EXPECT_EQ(shown[1].message.text, QStringLiteral("El nombre del portafolio ya existe"));
        EXPECT_TRUE(sentOf<messages::PortfolioRequest>().empty());
        EXPECT_EQ(selectedTitle(), QStringLiteral("+"));
    }

    clickTab(window->findTabByText("Principal"));
    Dialogs::queueAnswer({true, QStringLiteral(" principal ")});
    clickPlus();
    clickTab(window->findTabByText("Principal"));
    Dialogs::queueAnswer({false, {}});  // cancelled
    clickPlus();
    EXPECT_EQ(promptsShown(), 2);
    const auto requests = sentOf<messages::PortfolioRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].statusportfolio(), messages::NEW_PORTFOLIO);
    EXPECT_EQ(requests[0].nameportfolio(), " principal ");
    EXPECT_EQ(requests[0].username(), "ana");
    EXPECT_EQ(requests[0].marketdatacontrollerid(), window->id());

    // The server's answer opens the new tab; choosing it asks nothing.
    auto created = answer(messages::NEW_PORTFOLIO, " principal ");
    created.set_marketdatacontrollerid(window->id());
    window->addDatosDeMercado(created);
    drain();
    EXPECT_EQ(selectedTitle(), QStringLiteral(" principal "));
    clickTab(window->findTabByText("Principal"));
    clickTab(window->findTabByText(" principal "));
    EXPECT_EQ(promptsShown(), 0);
}

}  // namespace
