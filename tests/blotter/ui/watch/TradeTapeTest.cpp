// The market-wide tape: newest trade first, broker mnemonics styled from the row, the id column
// hidden. How its copy follows the bounded shared list is tested with the model in the core.
#include "blotter/Repository.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/model/market/TradeListModel.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <string>

namespace {

using Model = TradeGeneralTableModel;

// Only the id, the time and the two brokers vary between trades; the fixed price 13.9 and quantity
// 1500 are what the tape test expects to read as 13,90 and 1.500.
messages::TradeGeneral trade(const std::string& id, std::int64_t seconds, const char* buyer, const char* seller) {
    messages::TradeGeneral t;
    t.set_idgenerico(id);
    t.mutable_t()->set_seconds(seconds);
    t.set_symbol("LTM");
    t.set_price(13.9);
    t.set_qty(1500);
    t.set_buyer(buyer);
    t.set_seller(seller);
    t.set_securityexchange(messages::BCS);
    t.set_settltype(messages::T2);
    return t;
}

// The repository and the house's broker code are static state that outlives a test, so both are
// reset on the way in and on the way out. With 041 as the house, a test can tell its own cells
// from those of other brokers.
class MarketTape : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        TradeListModel::setOwnBrokerCode("041");
    }
    void TearDown() override {
        TradeListModel::setOwnBrokerCode(QString());
        Repository::resetForTests();
    }
    // Storing comes first, because appended() needs the position the repository returns. The turn
    // of the event loop lets queued work finish before the test reads the table.
    void add(std::uint64_t seq, const messages::TradeGeneral& t) {
        const std::size_t first = Repository::addTradeGenerales(seq, {t});
        TradeGeneralesController::appended(first, 1);
        QCoreApplication::processEvents();
    }
    // Reads through the model the table itself holds, so row 0 is the view's top row and the text
    // is what a cell displays.
    QString shown(const TradeGeneralesController& tape, int row, int column) const {
        auto* m = tape.marketDataTradeTable()->model();
        return m->index(row, column).data().toString();
    }
};

TEST_F(MarketTape, ListsTheNewestTradeFirstWithBrokerMnemonicsAndItsColumns) {
    TradeGeneralesController tape;
    auto* table = tape.marketDataTradeTable();
    const QStringList headers{"Tiempo", "Precio", "Cant.", "Instru.", "Compra", "Venta", "id", "Liq."};
    for (int c = 0; c < Model::ColumnCount; ++c)
        EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // Hidden in the view only: the model still has the column, and its header was checked in the
    // loop above.
    EXPECT_TRUE(table->isColumnHidden(Model::IdColumn));
    EXPECT_FALSE(table->isColumnHidden(Model::SettlTypeColumn));

    // The trades are 60 seconds apart, so the later one, b, must take row 0. 1700000000 is
    // 22:13:20 UTC and is expected as 19:13:20, three hours behind.
    add(1, trade("a", 1700000000, "041", "035"));
    add(2, trade("b", 1700000060, "035", "999"));
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(shown(tape, 0, Model::TimeColumn), QStringLiteral("19:14:20.000"));
    EXPECT_EQ(shown(tape, 1, Model::TimeColumn), QStringLiteral("19:13:20.000"));
    // 035 and 041 have mnemonics, LVC and NQC; 999 has none and shows as its bare code.
    EXPECT_EQ(shown(tape, 0, Model::BuyerColumn), QStringLiteral("LVC"));
    EXPECT_EQ(shown(tape, 0, Model::SellerColumn), QStringLiteral("999"));
    EXPECT_EQ(shown(tape, 1, Model::BuyerColumn), QStringLiteral("NQC"));
    EXPECT_EQ(shown(tape, 0, Model::PriceColumn), QStringLiteral("13,90"));
    EXPECT_EQ(shown(tape, 0, Model::QtyColumn), QStringLiteral("1.500"));
    EXPECT_EQ(shown(tape, 0, Model::SettlTypeColumn), QStringLiteral("T2"));
    // The style comes from each row: the same cell position changes class with its row.
    auto style = [&](int row, int column) {
        return table->model()->index(row, column).data(Model::StyleClassRole).toString();
    };
    // Row 1 was bought by the house (041), row 0 by 035, another broker with a mnemonic; the
    // seller 999 gets no class at all.
    EXPECT_EQ(style(1, Model::BuyerColumn), QStringLiteral("nq"));
    EXPECT_EQ(style(0, Model::BuyerColumn), QStringLiteral("notnq"));
    EXPECT_EQ(style(0, Model::SellerColumn), QString());
    // The new trade pushes the others down a row, so the buyer cell at the top goes from 035
    // (notnq) to 999 (no class).
    add(3, trade("c", 1700000120, "999", "041"));
    EXPECT_EQ(style(0, Model::BuyerColumn), QString()) << "no stale class on the row that moved in";
    EXPECT_EQ(style(0, Model::SellerColumn), QStringLiteral("nq"));
}

}  // namespace
