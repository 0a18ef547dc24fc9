// The market-wide tape: newest trade first, broker mnemonics styled from the row, and a bounded
// shared list whose trims every open tape follows.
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
    void add(std::uint64_t seq, const messages::TradeGeneral& t) {
        const std::size_t first = Repository::addTradeGenerales(seq, {t});
        TradeGeneralesController::appended(first, 1);
        QCoreApplication::processEvents();
    }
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
    EXPECT_TRUE(table->isColumnHidden(Model::IdColumn));
    EXPECT_FALSE(table->isColumnHidden(Model::SettlTypeColumn));

    add(1, trade("a", 1700000000, "041", "035"));
    add(2, trade("b", 1700000060, "035", "999"));
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(shown(tape, 0, Model::TimeColumn), QStringLiteral("19:14:20.000"));
    EXPECT_EQ(shown(tape, 1, Model::TimeColumn), QStringLiteral("19:13:20.000"));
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
    EXPECT_EQ(style(1, Model::BuyerColumn), QStringLiteral("nq"));
    EXPECT_EQ(style(0, Model::BuyerColumn), QStringLiteral("notnq"));
    EXPECT_EQ(style(0, Model::SellerColumn), QString());
    add(3, trade("c", 1700000120, "999", "041"));
    EXPECT_EQ(style(0, Model::BuyerColumn), QString()) << "no stale class on the row that moved in";
    EXPECT_EQ(style(0, Model::SellerColumn), QStringLiteral("nq"));
}

TEST_F(MarketTape, TrimmingTheSharedListDropsTheOldestAndOpenTapesFollow) {
    TradeGeneralesController tape;
    for (int i = 0; i < 6; ++i)
        add(static_cast<std::uint64_t>(i + 1), trade("t" + std::to_string(i), 1700000000 + i, "035", "035"));
    auto& market = MarketModel::instance();
    EXPECT_EQ(market.trimTradeGenerales(5, 2), 0u) << "within the slack nothing goes";
    EXPECT_EQ(market.trimTradeGenerales(3, 2), 3u);
    emit market.tradeGeneralesTrimmed(3);
    ASSERT_EQ(Repository::tradeGeneralesCount(), 3u);
    EXPECT_EQ(Repository::tradeGenerales().front().idgenerico(), "t3");
    EXPECT_EQ(tape.model()->rowCount(), 3);
    EXPECT_EQ(shown(tape, 0, Model::IdColumn), QStringLiteral("t5"));
    // A trimmed id may be listed again (its record went with its row).
    EXPECT_TRUE(Repository::takeTradeGeneralId("t0", 0));
}

// A trim drops the same oldest rows from every tape's copy without a reset (a reset would
// sort the whole list again), also while the frame's new rows are still on their way to it.
TEST_F(MarketTape, ATrimDropsTheOldestRowsWithoutAResetAndKeepsTheNewOnes) {
    struct Case {
        const char* name;
        int pendingBeforeTrim;  // rows appended but not yet taken by the tape when the trim comes
        std::size_t cap;
        bool reset;  // the rows that go were not all taken yet: the tape takes the list again
    };
    const Case cases[] = {
        {"nothing pending", 0, 3, false}, {"new rows pending", 2, 3, false}, {"more gone than taken", 4, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Repository::resetForTests();
        TradeGeneralesController tape;
        std::uint64_t seq = 0;
        auto append = [&](bool take) {
            const std::string id = "t" + std::to_string(seq);
            const std::size_t first = Repository::addTradeGenerales(++seq, {trade(id, 1700000000 + seq, "035", "035")});
            TradeGeneralesController::appended(first, 1);
            if (take)
                QCoreApplication::processEvents();
        };
        for (int i = 0; i < 6; ++i)
            append(true);
        for (int i = 0; i < c.pendingBeforeTrim; ++i)
            append(false);
        int resets = 0;
        QObject::connect(tape.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
        auto& market = MarketModel::instance();
        const std::size_t gone = market.trimTradeGenerales(c.cap, 0);
        emit market.tradeGeneralesTrimmed(gone);
        QCoreApplication::processEvents();

        const auto shared = Repository::tradeGenerales();
        ASSERT_EQ(tape.model()->rowCount(), static_cast<int>(shared.size()));
        for (std::size_t r = 0; r < shared.size(); ++r)
            EXPECT_EQ(tape.model()->tradeAt(static_cast<int>(r))->idgenerico(), shared[r].idgenerico()) << r;
        EXPECT_EQ(resets, c.reset ? 1 : 0);
        EXPECT_EQ(shown(tape, 0, Model::IdColumn), QString::fromStdString(shared.back().idgenerico()));
    }
}

}  // namespace
