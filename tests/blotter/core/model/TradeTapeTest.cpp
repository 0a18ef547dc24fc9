// The one tape model behind both trade tapes: the instrument's list and the market-wide copy
// show the same columns, headers and look, differ only where their layout says, and sort
// through the tape's sorted view with the arrival order breaking ties.
#include "blotter/Repository.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/model/market/TradeListModel.h"
#include "blotter/model/market/TradeSortProxy.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <memory>
#include <string>

namespace {

struct Fields {
    const char* id;
    std::int64_t seconds;
    const char* buyer;
    const char* seller;
    double price = 13.9;
};

template <typename Trade>
Trade make(const Fields& f) {
    Trade t;
    t.set_idgenerico(f.id);
    t.mutable_t()->set_seconds(f.seconds);
    t.set_symbol("LTM");
    t.set_price(f.price);
    t.set_qty(1500);
    t.set_buyer(f.buyer);
    t.set_seller(f.seller);
    t.set_securityexchange(messages::BCS);
    t.set_settltype(messages::T2);
    return t;
}

QStringList headers(const QAbstractItemModel& m) {
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList column(const QAbstractItemModel& m, int c, int role = Qt::DisplayRole) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data(role).toString();
    return out;
}

// Both tapes over the same trades, each through its own sorted view.
class TradeTape : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        TradeTapeModel::setOwnBrokerCode(QStringLiteral("041"));
    }
    void TearDown() override {
        TradeTapeModel::setOwnBrokerCode(QString());
        Repository::resetForTests();
    }
    // The instrument's list and the market-wide copy, holding these trades in this order, each
    // from a message of its own.
    void fill(std::initializer_list<Fields> trades) {
        std::uint64_t seq = 0;
        for (const Fields& f : trades) {
            instrument.insert(++seq, {std::make_shared<messages::Trade>(make<messages::Trade>(f))});
            MarketModel::instance().addTradeGenerales(seq, {make<messages::TradeGeneral>(f)});
        }
        market = std::make_unique<TradeGeneralTableModel>();
        instrumentView.setSourceModel(&instrument);
        marketView.setSourceModel(market.get());
    }

    TradeListModel instrument;
    std::unique_ptr<TradeGeneralTableModel> market;
    TradeSortProxy instrumentView;
    TradeSortProxy marketView;
};

TEST_F(TradeTape, BothTapesShowTheSameColumnsTextsAndLookTheMarketOneWithItsSettlement) {
    fill({{"a", 1700000000, "041", "035", 1234.5}, {"b", 1700000060, "035", "999"}});
    const QStringList seven{"Tiempo", "Precio", "Cant.", "Instru.", "Compra", "Venta", "id"};
    EXPECT_EQ(headers(instrumentView), seven);
    EXPECT_EQ(headers(marketView), seven + QStringList{"Liq."});
    EXPECT_EQ(instrument.columnCount(), TradeListModel::ColumnCount);
    EXPECT_EQ(market->columnCount(), TradeGeneralTableModel::ColumnCount);
    EXPECT_FALSE(instrument.headerData(TradeTapeModel::SettlTypeColumn, Qt::Horizontal).isValid());

    for (const QAbstractItemModel* tape :
         {static_cast<const QAbstractItemModel*>(&instrument), static_cast<const QAbstractItemModel*>(market.get())}) {
        SCOPED_TRACE(tape->metaObject()->className());
        ASSERT_EQ(tape->rowCount(), 2);
        EXPECT_EQ(column(*tape, TradeTapeModel::TimeColumn), (QStringList{"19:13:20.000", "19:14:20.000"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::PriceColumn), (QStringList{"1.234,5000", "13,90"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::QtyColumn), (QStringList{"1.500", "1.500"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::SymbolColumn), (QStringList{"LTM", "LTM"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::BuyerColumn), (QStringList{"NQC", "LVC"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::SellerColumn), (QStringList{"LVC", "999"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::IdColumn), (QStringList{"a", "b"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::BuyerColumn, TradeTapeModel::StyleClassRole),
                  (QStringList{"nq", "notnq"}));
        EXPECT_EQ(column(*tape, TradeTapeModel::SellerColumn, TradeTapeModel::StyleClassRole),
                  (QStringList{"notnq", ""}));
        EXPECT_TRUE(tape->index(0, TradeTapeModel::BuyerColumn).data(TradeTapeModel::OwnBrokerRole).toBool());
        EXPECT_FALSE(tape->index(0, TradeTapeModel::SellerColumn).data(TradeTapeModel::OwnBrokerRole).toBool());

        // The house on blue, known brokers bold, brokers centred and numbers to the right.
        const auto own = tape->index(0, TradeTapeModel::BuyerColumn);
        EXPECT_EQ(own.data(Qt::BackgroundRole).value<QColor>(), TradeTapeModel::kOwnBrokerBackground);
        EXPECT_TRUE(own.data(Qt::FontRole).value<QFont>().bold());
        EXPECT_EQ(own.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
        const auto other = tape->index(1, TradeTapeModel::BuyerColumn);
        EXPECT_FALSE(other.data(Qt::BackgroundRole).isValid());
        EXPECT_TRUE(other.data(Qt::FontRole).value<QFont>().bold());
        const auto unknown = tape->index(1, TradeTapeModel::SellerColumn);
        EXPECT_FALSE(unknown.data(Qt::FontRole).isValid());
        EXPECT_FALSE(unknown.data(Qt::ForegroundRole).isValid());
        EXPECT_EQ(unknown.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
        for (int c : {int(TradeTapeModel::PriceColumn), int(TradeTapeModel::QtyColumn)})
            EXPECT_EQ(tape->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                      Qt::AlignRight | Qt::AlignVCenter)
                << c;
        for (int c : {int(TradeTapeModel::TimeColumn), int(TradeTapeModel::SymbolColumn)})
            EXPECT_FALSE(tape->index(0, c).data(Qt::TextAlignmentRole).isValid()) << c;
    }
    EXPECT_EQ(column(*market, TradeTapeModel::SettlTypeColumn), (QStringList{"T2", "T2"}));
}

// The instrument tape sorts its brokers by code, the market-wide one by the name it shows.
TEST_F(TradeTape, SortKeysAreRawValuesAndTheBrokersFollowEachTapesLayout) {
    fill({{"a", 1700000002, "999", "035", 20},
          {"b", 1700000001, "041", "041", 3},
          {"c", 1700000003, "035", "999", 100}});
    EXPECT_EQ(instrument.index(0, TradeTapeModel::TimeColumn).data(TradeTapeModel::SortRole).toLongLong(),
              1700000002000000000LL);
    EXPECT_EQ(market->index(0, TradeTapeModel::TimeColumn).data(TradeTapeModel::SortRole).toLongLong(),
              1700000002000000000LL);

    for (TradeSortProxy* view : {&instrumentView, &marketView}) {
        view->sort(TradeTapeModel::TimeColumn, Qt::DescendingOrder);
        EXPECT_EQ(column(*view, TradeTapeModel::IdColumn), (QStringList{"c", "a", "b"}));
        view->sort(TradeTapeModel::PriceColumn, Qt::AscendingOrder);  // 3 < 20 < 100, not as texts
        EXPECT_EQ(column(*view, TradeTapeModel::IdColumn), (QStringList{"b", "a", "c"}));
    }
    // Codes 035 < 041 < 999; shown names "999" < "LVC" < "NQC".
    instrumentView.sort(TradeTapeModel::BuyerColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(instrumentView, TradeTapeModel::IdColumn), (QStringList{"c", "b", "a"}));
    marketView.sort(TradeTapeModel::BuyerColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(marketView, TradeTapeModel::IdColumn), (QStringList{"a", "c", "b"}));
}

TEST_F(TradeTape, EqualKeysKeepTheArrivalOrderAndLateRowsFindTheirPlace) {
    fill({{"a", 1700000000, "035", "035"}, {"b", 1700000000, "035", "035"}, {"c", 1700000000, "035", "035"}});
    for (TradeSortProxy* view : {&instrumentView, &marketView}) {
        view->sort(TradeTapeModel::TimeColumn, Qt::DescendingOrder);
        EXPECT_EQ(column(*view, TradeTapeModel::IdColumn), (QStringList{"c", "b", "a"}));
        view->sort(TradeTapeModel::PriceColumn, Qt::AscendingOrder);
        EXPECT_EQ(column(*view, TradeTapeModel::IdColumn), (QStringList{"a", "b", "c"}));
        view->sort(TradeTapeModel::TimeColumn, Qt::DescendingOrder);
    }
    // A trade that arrives with an equal time goes first in the newest-first view; one with an
    // older time goes by its time.
    instrument.insert(10, {std::make_shared<messages::Trade>(make<messages::Trade>({"d", 1700000000, "035", "035"})),
                           std::make_shared<messages::Trade>(make<messages::Trade>({"e", 1699999999, "035", "035"}))});
    EXPECT_EQ(column(instrumentView, TradeTapeModel::IdColumn), (QStringList{"d", "c", "b", "a", "e"}));
}

// Each view gives its window's style: a known broker's text is white at night and the day
// sheet's own colour by day; the house's stays white on its blue.
TEST_F(TradeTape, EachSortedViewGivesTheTextColourOfItsWindowsStyle) {
    fill({{"a", 1700000000, "041", "035"}});
    TradeSortProxy day;
    day.setSourceModel(&instrument);
    modeltest::ModelSignals changes(&day);
    day.setDayMode(true);
    EXPECT_EQ(changes.dataChanged, 1);
    day.setDayMode(true);
    EXPECT_EQ(changes.dataChanged, 1) << "no change, no signal";
    EXPECT_TRUE(day.dayMode());
    const auto colour = [](const TradeSortProxy& view, int c) { return view.index(0, c).data(Qt::ForegroundRole); };
    EXPECT_EQ(colour(instrumentView, TradeTapeModel::SellerColumn).value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(colour(day, TradeTapeModel::SellerColumn).isValid());
    EXPECT_EQ(colour(day, TradeTapeModel::BuyerColumn).value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(colour(day, TradeTapeModel::TimeColumn).isValid());
    EXPECT_FALSE(colour(instrumentView, TradeTapeModel::TimeColumn).isValid());

    // A screen's own titles take the place of the tape's.
    day.setHeaderTexts({{TradeTapeModel::QtyColumn, QStringLiteral("Cantidad")}});
    EXPECT_EQ(day.headerData(TradeTapeModel::QtyColumn, Qt::Horizontal).toString(), QStringLiteral("Cantidad"));
    EXPECT_EQ(day.headerData(TradeTapeModel::PriceColumn, Qt::Horizontal).toString(), QStringLiteral("Precio"));
}

}  // namespace

// A tape read from top to bottom (every new trade is painted once) keeps the texts of a
// bounded number of rows, shows the same texts after they went, and a sort by a text column
// makes none.
TEST_F(TradeTape, EachTapeKeepsTheTextsOfABoundedNumberOfRowsAndShowsTheSameTexts) {
    constexpr int rows = 2348;
    static_assert(TradeTapeModel::kMaxRowTexts + 100 < rows);
    instrument.setCapacity(static_cast<std::size_t>(rows), 0);
    for (int i = 0; i < rows; ++i) {
        const std::string id = "t" + std::to_string(i);
        const Fields f{id.c_str(), 1700000000 + i, i % 2 ? "041" : "035", "999", 10.0 + i};
        instrument.insert(static_cast<std::uint64_t>(i + 1),
                          {std::make_shared<messages::Trade>(make<messages::Trade>(f))});
        MarketModel::instance().addTradeGenerales(static_cast<std::uint64_t>(i + 1), {make<messages::TradeGeneral>(f)});
    }
    market = std::make_unique<TradeGeneralTableModel>();
    for (TradeTapeModel* tape :
         {static_cast<TradeTapeModel*>(&instrument), static_cast<TradeTapeModel*>(market.get())}) {
        SCOPED_TRACE(tape->metaObject()->className());
        ASSERT_EQ(tape->rowCount(), rows);
        TradeSortProxy view;
        view.setSourceModel(tape);
        view.sort(TradeTapeModel::BuyerColumn, Qt::AscendingOrder);
        view.sort(TradeTapeModel::SymbolColumn, Qt::AscendingOrder);
        EXPECT_EQ(tape->rowsWithTexts(), 0u) << "a sort made texts";

        const QStringList firstTimes = column(*tape, TradeTapeModel::TimeColumn);
        const QStringList firstBuyers = column(*tape, TradeTapeModel::BuyerColumn);
        EXPECT_LE(tape->rowsWithTexts(), TradeTapeModel::kMaxRowTexts);
        EXPECT_GT(tape->rowsWithTexts(), 0u);
        EXPECT_EQ(firstTimes.front(), "19:13:20.000");
        EXPECT_EQ(firstTimes.back(), "19:52:27.000");  // 2,347 s later
        EXPECT_EQ(firstBuyers.mid(0, 2), (QStringList{"LVC", "NQC"}));
        // Read again: the rows whose texts went make the same ones.
        EXPECT_EQ(column(*tape, TradeTapeModel::TimeColumn), firstTimes);
        EXPECT_EQ(column(*tape, TradeTapeModel::BuyerColumn), firstBuyers);
        EXPECT_LE(tape->rowsWithTexts(), TradeTapeModel::kMaxRowTexts);
    }
}
