// The main window and the client actor meet only through the models: what the server sent
// before the window opened is shown when it opens, what it sends later follows, and a closed
// window is told nothing.
#include "blotter/adaptor/ClientActor.h"

#include "PrincipalFixture.h"

#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/model/market/TradeTapeModel.h"

#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/orders/PreDigitadosController.h"
#include "routing.pb.h"

#include <QtWidgets/QTableView>

namespace {

using MainWindowModels = PrincipalFixture;

// Fills a fresh T through the callback before returning it as a MessagePtr. A lambda can't tell
// the compiler what T is, so callers must name it, as in message<messages::User>(...); the
// lambda's own `auto& m` then becomes messages::User&.
template <typename T>
MessagePtr message(const std::function<void(T&)>& fill) {
    auto m = std::make_shared<T>();
    fill(*m);
    return m;
}

// Hands one message to the actor's dispatch under the given arrival number. The ASSERT leaves only
// this helper: a refused message fails the test, naming its type, but the lines after the call
// still run.
void receive(std::uint64_t seq, const MessagePtr& m) {
    ASSERT_TRUE(ClientActor::dispatch(DecodedMessage{seq, m})) << m->GetTypeName();
}

// A snapshot with a single COPEC position, filed under an account id.
MessagePtr positions(const std::string& id) {
    return message<messages::SnapshotPositions>([id](auto& m) {
        m.set_id(id);
        m.add_positions()->set_symbol("COPEC");
    });
}

MessagePtr trade(const std::string& id) {
    return message<messages::TradeGeneral>([id](auto& m) { m.set_idgenerico(id); });
}

// Runs in three phases on one rising sequence: messages 1 to 6 before the window exists, 7 to 10
// while it is open, 11 to 14 after it is gone.
TEST_F(MainWindowModels, WhatArrivedBeforeTheWindowIsShownWhenItOpensAndLaterChangesFollow) {
    receive(1, std::make_shared<messages::PortfolioResponse>(snapshot({portfolio("2", "Principal", {"COPEC"})})));
    receive(2, std::make_shared<messages::PortfolioResponse>(answer(messages::NEW_PORTFOLIO, "X")));
    // The user's accounts: account data of any other is refused.
    receive(3, message<messages::User>([](auto& m) {
                m.set_username("ana");
                for (const char* account : {"cuenta-1", "cuenta-2", "cuenta-3"})
                    m.add_account(account);
                m.mutable_roles()->set_perfil("basico");
            }));
    // Must follow message 3, which names cuenta-1 among the user's accounts; sent earlier, it
    // would be refused.
    receive(4, positions("cuenta-1"));
    receive(5, message<messages::PreselectResponse>([](auto& m) {
                m.add_orders()->set_symbol("SQM-B");
                m.add_orders()->set_symbol("CHILE");
            }));
    receive(6, trade("G1"));
    // Drained before open(), so the window has to take its first contents from what the models
    // hold.
    drain();

    auto* w = open();
    EXPECT_EQ(tabTitles(), (QStringList{"Principal", "X", "+"}));
    EXPECT_EQ(symbolsOf(grid("Principal")), QStringList{"COPEC"});
    // Comes from the profile "basico" in message 3.
    EXPECT_TRUE(w->isLightMode());
    EXPECT_EQ(w->positionsViewController()->snapshots().count("cuenta-1"), 1u);
    // Fatal on a wrong size, because the next line reads element 1.
    ASSERT_EQ(w->preselectOrdersController()->data().size(), 2u);
    EXPECT_EQ(w->preselectOrdersController()->data()[1].symbol(), "CHILE");

    // Later changes reach the open window; the tape's tab counts the rows it holds.
    receive(7, positions("cuenta-2"));
    receive(8, std::make_shared<messages::PortfolioResponse>(answer(messages::NEW_PORTFOLIO, "Y")));
    receive(9, trade("G2"));
    // Carries a profile and no accounts, yet cuenta-3 is still expected to be accepted below: the
    // account list of message 3 stays in force.
    receive(10, message<messages::User>([](auto& m) { m.mutable_roles()->set_perfil("avanzado"); }));
    drain();
    EXPECT_EQ(w->positionsViewController()->snapshots().count("cuenta-2"), 1u);
    EXPECT_EQ(tabTitles(), (QStringList{"Principal", "X", "Y", "+"}));
    auto* tapes = w->findChild<QTabWidget*>(QStringLiteral("tabPaneTradeGeneral"));
    ASSERT_NE(tapes, nullptr);
    // The tab is found through its page, not by position. Its 2 is G1 from before the opening plus
    // G2.
    EXPECT_EQ(tapes->tabText(tapes->indexOf(w->findChild<QWidget*>(QStringLiteral("tabGenerales")))),
              QStringLiteral("Trades Generales (2)"));
    EXPECT_FALSE(w->isLightMode());

    // Closed: the models keep what comes, and nothing reaches the window that was.
    window.reset();
    // From here w points to a destroyed window, so the checks below read the Repository only.
    receive(11, positions("cuenta-3"));
    receive(12, std::make_shared<messages::PortfolioResponse>(answer(messages::NEW_PORTFOLIO, "Z")));
    receive(13, trade("G3"));
    // Message 10 had set "avanzado", so the light mode checked at the end can only come from this
    // record.
    receive(14, message<messages::User>([](auto& m) { m.mutable_roles()->set_perfil("basico"); }));
    drain();
    EXPECT_TRUE(Repository::positions("cuenta-3"));
    EXPECT_EQ(Repository::tradeGeneralesCount(), 3u);
    EXPECT_TRUE(Repository::isLight.load());
}

// Two answers handled in the other order than they arrived: the window shows what the
// later one left.
TEST_F(MainWindowModels, AWatchListRemovalHandledBeforeTheOlderAdditionKeepsTheAssetOut) {
    receive(1, std::make_shared<messages::PortfolioResponse>(snapshot({portfolio("2", "Principal", {"COPEC"})})));
    drain();
    open();
    // Number 3 is handled before number 2, with no drain between. Going by handling order, SQM
    // would be added last and the grid would read COPEC, SQM.
    receive(3, std::make_shared<messages::PortfolioResponse>(answer(messages::REMOVE_ASSET, "Principal", "SQM")));
    receive(2, std::make_shared<messages::PortfolioResponse>(answer(messages::ADD_ASSET, "Principal", "SQM")));
    drain();
    EXPECT_EQ(symbolsOf(grid("Principal")), QStringList{"COPEC"});
}

// Names of values the schema does not declare read "UNRECOGNIZED"; every side shows its own name.
TEST_F(MainWindowModels, UndeclaredNumbersReadUnrecognizedAndEachSideItsLabel) {
    auto* w = open();
    receive(1, message<messages::SnapshotPositions>([](auto& m) {
                m.set_id("cuenta-1");
                auto* p = m.add_positions();
                p->set_symbol("COPEC");
                p->set_securityexchange(static_cast<messages::SecurityExchangeRouting>(77));
            }));
    receive(2, message<messages::PreselectResponse>([](auto& m) {
                // Plain ints, since 77 and 3 have no enumerator to name them. Each row has at most
                // one undeclared value, so a wrong label points to either the side or the
                // exchange.
                const std::pair<int, int> sides[] = {{messages::SELL_SHORT, messages::XSGO},
                                                     {messages::SELL, messages::XSGO},
                                                     {messages::BUY, 77},
                                                     {3, messages::XSGO}};
                for (auto [side, exchange] : sides) {
                    auto* o = m.add_orders();
                    o->set_symbol("SQM-B");
                    o->set_side(static_cast<messages::Side>(side));
                    o->set_securityexchange(static_cast<messages::SecurityExchangeRouting>(exchange));
                }
            }));
    // A market-wide trade on a settlement the terminal does not know: "Liq." says so.
    receive(3, message<messages::TradeGeneral>([](auto& m) {
                m.set_idgenerico("G9");
                m.set_symbol("LTM");
                m.set_settltype(static_cast<messages::SettlType>(77));
            }));
    drain();
    const auto* tape = w->tradeGeneralesController()->marketDataTradeTable()->model();
    ASSERT_EQ(tape->rowCount(), 1);
    // Ties the column constant to the "Liq." heading before its cell is read.
    ASSERT_EQ(tape->headerData(TradeTapeModel::SettlTypeColumn, Qt::Horizontal).toString(), QStringLiteral("Liq."));
    EXPECT_EQ(tape->index(0, TradeTapeModel::SettlTypeColumn).data().toString(), QStringLiteral("UNRECOGNIZED"));

    const auto* positions = w->positionsViewController()->tablePositions()->model();
    ASSERT_EQ(positions->rowCount(), 1);
    // Column 1 holds the exchange here; in the pre-typed orders below, column 1 is the side and
    // column 4 the exchange.
    EXPECT_EQ(positions->index(0, 1).data().toString(), QStringLiteral("UNRECOGNIZED"));

    const auto* preselect = w->preselectOrdersController()->tableExecutionReports()->model();
    ASSERT_EQ(preselect->rowCount(), 4);
    // Both lists follow the order of the pairs sent above: row 2, for example, is {BUY, 77} and
    // reads "BUY" and "UNRECOGNIZED".
    const QStringList sides{"SELL_SHORT", "SELL", "BUY", "UNRECOGNIZED"};
    const QStringList exchanges{"XSGO", "XSGO", "UNRECOGNIZED", "XSGO"};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(preselect->index(r, 1).data().toString(), sides[r]) << r;
        EXPECT_EQ(preselect->index(r, 4).data().toString(), exchanges[r]) << r;
    }
}

}  // namespace
