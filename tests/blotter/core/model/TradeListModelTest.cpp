#include <gtest/gtest.h>

#include <memory>

#include "blotter/model/TradeListModel.h"

namespace {

std::shared_ptr<const messages::Trade> trade(messages::SecurityExchangeMarketData exchange, double price, double qty) {
    auto t = std::make_shared<messages::Trade>();
    // 2026-01-15 13:45:30.123456789 UTC: 10:45:30 in Santiago (UTC-3 in summer).
    t->mutable_t()->set_seconds(1768484730);
    t->mutable_t()->set_nanos(123999999);
    t->set_securityexchange(exchange);
    t->set_price(price);
    t->set_qty(qty);
    t->set_buyer("041");
    t->set_seller("999");
    return t;
}

QString cell(const TradeListModel& m, int row, int column, int role = Qt::DisplayRole) {
    return m.data(m.index(row, column), role).toString();
}

TEST(TradeListModelTest, CellsShowZoneTimeTickPriceSourceQuantityAndBrokerNames) {
    TradeListModel model;
    model.insert(1, {trade(messages::BCS, 1234.5, 1500), trade(messages::BINANCE_MKD, 0.5, 0.25)});
    EXPECT_EQ(cell(model, 0, TradeListModel::TimeColumn), "10:45:30.123");  // sub-millisecond part dropped
    EXPECT_EQ(cell(model, 0, TradeListModel::PriceColumn), "1,234.5000");   // BCS tick 0.1
    EXPECT_EQ(cell(model, 0, TradeListModel::QtyColumn), "1,500");          // no decimals on BCS
    EXPECT_EQ(cell(model, 1, TradeListModel::QtyColumn), "0.2500000");      // seven on the crypto sources
    EXPECT_EQ(cell(model, 0, TradeListModel::BuyerColumn), "NQC");
    EXPECT_EQ(cell(model, 0, TradeListModel::SellerColumn), "999");  // unknown code as it came
    EXPECT_EQ(model.data(model.index(0, TradeListModel::PriceColumn), TradeListModel::SortRole).toDouble(), 1234.5);
    EXPECT_EQ(model.data(model.index(0, TradeListModel::TimeColumn), TradeListModel::SortRole).toLongLong(),
              1768484730123LL);
}

TEST(TradeListModelTest, OwnBrokerCellsAreMarked) {
    TradeListModel model;
    model.insert(1, {trade(messages::BCS, 10, 1)});
    EXPECT_FALSE(model.data(model.index(0, TradeListModel::BuyerColumn), TradeListModel::OwnBrokerRole).toBool());
    TradeListModel::setOwnBrokerCode("041");
    EXPECT_TRUE(model.data(model.index(0, TradeListModel::BuyerColumn), TradeListModel::OwnBrokerRole).toBool());
    EXPECT_FALSE(model.data(model.index(0, TradeListModel::SellerColumn), TradeListModel::OwnBrokerRole).toBool());
    EXPECT_TRUE(model.data(model.index(0, TradeListModel::BuyerColumn), Qt::ForegroundRole).isValid());
    TradeListModel::setOwnBrokerCode(QString());
}

}  // namespace
