// The instrument tape: its columns, the list it is handed shown newest first, the posted
// hand-offs, and the text colours of its own window's style.
#include "blotter/Repository.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/model/market/TradeSortProxy.h"
#include "blotter/model/market/TradeListModel.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QTableView>

#include <functional>
#include <memory>
#include <string>

namespace {

using Trade = TradeListModel::TradePtr;

// 10:00:0s Santiago time on 2026-01-15 (UTC-3).
Trade trade(const std::string& id, int second, const char* buyer = "035") {
    // The id and the second tell one trade from another and every other field but the buyer is
    // fixed, so a test that gets the order wrong cannot be rescued by a different price or
    // quantity.
    auto t = std::make_shared<messages::Trade>();
    t->set_idgenerico(id);
    // 1768482000 is 13:00:00 UTC, which is 10:00:00 at UTC-3, so second 3 is shown as
    // "10:00:03.000".
    t->mutable_t()->set_seconds(1768482000 + second);
    t->set_symbol("LTM");
    t->set_price(13.9);
    t->set_qty(1500);
    t->set_buyer(buyer);
    t->set_seller("999");
    t->set_securityexchange(messages::BCS);
    return t;
}

// Reads through the table's own model, so the times come out in the order the user sees and not in
// the order the backing list holds them.
QStringList times(const TradeMKDController& tape) {
    QStringList out;
    auto* m = tape.marketDataTradeTable()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, TradeListModel::TimeColumn).data().toString();
    return out;
}

// Runs the events already posted to this thread; the tests call it to let a queued hand-off take
// effect.
void drain() { QCoreApplication::processEvents(); }

// The repository and the house's broker code are static and outlive a test, so both are put back
// to a known state around each one.
class InstrumentTape : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    void TearDown() override {
        TradeListModel::setOwnBrokerCode(QString());
        Repository::resetForTests();
    }
};

TEST_F(InstrumentTape, ShowsAHandedListNewestFirstWithItsSevenColumns) {
    TradeMKDController tape;
    auto* table = tape.marketDataTradeTable();
    const QStringList headers{"Tiempo", "Precio", "Cant.", "Instru.", "Compra", "Venta", "id"};
    ASSERT_EQ(table->model()->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_TRUE(table->isColumnHidden(TradeListModel::IdColumn));

    TradeListModel book;
    // The seconds go in as 1, 3, 2, so neither the insertion order nor its reverse gives the
    // expected 3, 2, 1: the rows must really be sorted by time.
    book.insert(1, {trade("a", 1), trade("b", 3), trade("c", 2)});
    // The price sort is set before the hand-over to prove that setItems returns to newest first;
    // as all the prices are equal, a price sort left in place could not give the time order.
    table->sortByColumn(TradeListModel::PriceColumn, Qt::AscendingOrder);  // the user's sort
    tape.setItems(&book);
    EXPECT_EQ(tape.getTradesBacking(), &book);
    EXPECT_EQ(times(tape), (QStringList{"10:00:03.000", "10:00:02.000", "10:00:01.000"}));
    EXPECT_EQ(table->model()->index(0, TradeListModel::SymbolColumn).data().toString(), QStringLiteral("LTM"));
    EXPECT_EQ(table->model()->index(0, TradeListModel::IdColumn).data().toString(), QStringLiteral("b"));
    // The trade goes into the book and not through the tape, so its arrival on top shows that the
    // tape follows the list it was handed and did not copy it.
    book.insert(2, {trade("d", 4)});
    EXPECT_EQ(times(tape).front(), QStringLiteral("10:00:04.000")) << "a new trade lands at its time";

    // No list: a fresh empty one of the tape's own; the book's list is left as it was.
    tape.setItems(nullptr);
    EXPECT_NE(tape.getTradesBacking(), &book);
    EXPECT_EQ(table->model()->rowCount(), 0);
    // Three trades from the first insert and one from the second: letting go of the book must not
    // clear it.
    EXPECT_EQ(book.size(), 4);
}

// Each hand-off is posted: nothing has changed when the call returns, the step has run after
// the loop turns, and a list handed to the tape is never written to.
TEST_F(InstrumentTape, HandOffsArePostedAndNeverWriteTheBoundList) {
    struct Case {
        const char* name;
        std::function<void(TradeMKDController&, TradeListModel&)> call;
        QStringList shown;
        int bookSize;
    };
    // The tape starts with the book's seconds 1 and 2, yet after addTrade it shows just second 5:
    // adding to a tape bound to a handed list moves it to a list of its own, and the book keeps
    // its two trades.
    const Case cases[] = {
        {"bindTrades",
         [](TradeMKDController& t, TradeListModel& b) { t.bindTrades(&b); },
         {"10:00:02.000", "10:00:01.000"},
         2},
        {"setTrades",
         [](TradeMKDController& t, TradeListModel&) { t.setTrades({trade("x", 5)}); },
         {"10:00:05.000"},
         2},
        {"addTrade", [](TradeMKDController& t, TradeListModel&) { t.addTrade(trade("x", 5)); }, {"10:00:05.000"}, 2},
        {"addTrades",
         [](TradeMKDController& t, TradeListModel&) {
             // Handed over oldest first, so the expected 7 before 5 comes from the tape's sort and
             // not from the argument's order.
             t.addTrades({trade("x", 5), trade("y", 7)});
         },
         {"10:00:07.000", "10:00:05.000"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeListModel book;
        book.insert(1, {trade("a", 1), trade("b", 2)});
        TradeMKDController tape;
        // bindTrades starts from an unbound tape, since binding a book already shown would change
        // nothing to look at. The others start bound, so a write to the handed list would show in
        // its size.
        if (std::string(c.name) != "bindTrades")
            tape.setItems(&book);
        const QStringList before = times(tape);
        c.call(tape, book);
        EXPECT_EQ(times(tape), before) << "changed inside the call";
        drain();
        EXPECT_EQ(times(tape), c.shown);
        EXPECT_EQ(book.size(), c.bookSize);
    }

    // sortByTimeDesc is posted like the hand-offs: with the table sorted ascending first, second 1
    // stays on top when the call returns and second 2 takes its place after the loop turns.
    TradeMKDController tape;
    TradeListModel book;
    book.insert(1, {trade("a", 1), trade("b", 2)});
    tape.setItems(&book);
    tape.marketDataTradeTable()->sortByColumn(TradeListModel::TimeColumn, Qt::AscendingOrder);
    tape.sortByTimeDesc();
    EXPECT_EQ(times(tape).front(), QStringLiteral("10:00:01.000"));
    drain();
    EXPECT_EQ(times(tape).front(), QStringLiteral("10:00:02.000"));
}

// Both tapes take their colours from the style of the window they are in, not from the
// user's preference: the same trades may show in a day window and a night one at once.
TEST_F(InstrumentTape, BrokerCellsTakeTheirWindowsStyle) {
    TradeListModel::setOwnBrokerCode(QStringLiteral("041"));
    Repository::setDayMode(true);  // the preference says day; the windows decide
    TradeListModel book;
    book.insert(1, {trade("a", 1, "041"), trade("b", 2, "035")});
    // This tape is never told a mode and is expected in night colours although the preference set
    // above says day, so the preference cannot be what it reads.
    TradeMKDController night;
    TradeMKDController day;
    night.setItems(&book);
    day.setItems(&book);
    day.setDayMode(true);
    // An invalid variant means the model names no colour and leaves the text to the style sheet,
    // which is why the day checks ask for isValid and not for a particular colour.
    auto foreground = [](const TradeMKDController& tape, int row) {
        return tape.marketDataTradeTable()->model()->index(row, TradeListModel::BuyerColumn).data(Qt::ForegroundRole);
    };
    // Row 0 is the newest: the other broker "035"; row 1 the house.
    EXPECT_EQ(foreground(night, 0).value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(foreground(day, 0).isValid()) << "a known broker reads in the day sheet's own colour";
    EXPECT_EQ(foreground(night, 1).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(foreground(day, 1).value<QColor>(), QColor(Qt::white)) << "white on the house's blue";

    messages::TradeGeneral g;
    g.set_idgenerico("g");
    g.set_buyer("035");
    g.set_seller("041");
    // The inner call stores the trade and its result is passed on to appended; both come before
    // the controller is built, so its first row is there to be read.
    TradeGeneralesController::appended(Repository::addTradeGenerales(1, {g}), 1);
    TradeGeneralesController market;
    market.setDayMode(true);
    const auto* m = market.marketDataTradeTable()->model();
    EXPECT_FALSE(m->index(0, TradeListModel::BuyerColumn).data(Qt::ForegroundRole).isValid());
    // The same controller and the same cell: switching the mode must change the answer of a model
    // already in use.
    market.setDayMode(false);
    EXPECT_EQ(m->index(0, TradeListModel::BuyerColumn).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    Repository::setDayMode(false);
}

TEST_F(InstrumentTape, TwoCopiesWithEqualTradesAreNotEqual) {
    TradeListModel book;
    book.insert(1, {trade("a", 1)});
    TradeMKDController one;
    TradeMKDController other;
    one.setItems(&book);
    other.setItems(&book);
    EXPECT_TRUE(one.equals(one));
    EXPECT_FALSE(one.equals(other));
    EXPECT_EQ(one.hashCode(), one.hashCode());
    // Taken before the insert below, as both tapes read the live book and a later call would
    // already count the new trade.
    const int before = one.hashCode();
    book.insert(2, {trade("b", 2)});
    EXPECT_NE(one.hashCode(), before) << "the lists count by content";
    EXPECT_TRUE(one.toString().startsWith(QStringLiteral("TradeMKDController(marketDataTradeTable=")));
    EXPECT_TRUE(one.toString().contains(QStringLiteral(", clientActor=null, allbrokercode={")));
}

}  // namespace
