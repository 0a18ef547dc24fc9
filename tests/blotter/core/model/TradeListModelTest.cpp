#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "blotter/model/market/TradeListModel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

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
    EXPECT_EQ(cell(model, 0, TradeListModel::PriceColumn), "1.234,5000");   // BCS tick 0.1
    EXPECT_EQ(cell(model, 0, TradeListModel::QtyColumn), "1.500");          // no decimals on BCS
    EXPECT_EQ(cell(model, 1, TradeListModel::QtyColumn), "0,2500000");      // seven on the crypto sources
    EXPECT_EQ(cell(model, 0, TradeListModel::BuyerColumn), "NQC");
    EXPECT_EQ(cell(model, 0, TradeListModel::SellerColumn), "999");  // unknown code as it came
    EXPECT_EQ(model.data(model.index(0, TradeListModel::PriceColumn), TradeListModel::SortRole).toDouble(), 1234.5);
    EXPECT_EQ(model.data(model.index(0, TradeListModel::TimeColumn), TradeListModel::SortRole).toLongLong(),
              1768484730123999999LL);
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

// The tapes' cells from bare values: Santiago time, price by the market's tick and quantity by
// the market, with Spanish symbols.
TEST(TradeListModelTest, TapeCellTextsFollowTheMarket) {
    struct Case {
        messages::SecurityExchangeMarketData source;
        double value;
        bool price;
        const char* text;
    };
    const Case cases[] = {
        {messages::BCS, 0, true, "0,0000"},       {messages::BCS, 10, true, "10,00"},
        {messages::BCS, 250.125, true, "250,12"}, {messages::BCS, 1000, true, "1.000,0000"},
        {messages::BCS, 10000, true, "10.000"},   {messages::BCS, 150000, true, "150.000"},
        {messages::FH_IBKR, 12.5, true, "12,50"}, {messages::BVC, 1234.6, false, "1.235"},
    };
    for (const auto& c : cases) {
        const QString text =
            c.price ? TradeListModel::priceText(c.source, c.value) : TradeListModel::qtyText(c.source, c.value);
        EXPECT_EQ(text.toStdString(), c.text) << messages::SecurityExchangeMarketData_Name(c.source) << " " << c.value;
    }
    google::protobuf::Timestamp epoch;
    const QTimeZone santiago(QByteArrayLiteral("America/Santiago"));
    EXPECT_EQ(TradeListModel::timeText(epoch, santiago), QStringLiteral("21:00:00.000"));
    google::protobuf::Timestamp later;
    later.set_seconds(1700000000);
    later.set_nanos(123999999);
    EXPECT_EQ(TradeListModel::timeText(later, santiago), QStringLiteral("19:13:20.123"));

    TradeListModel::setOwnBrokerCode("041");
    EXPECT_EQ(TradeListModel::brokerClass("041"), QStringLiteral("nq"));
    EXPECT_EQ(TradeListModel::brokerClass("035"), QStringLiteral("notnq"));
    EXPECT_EQ(TradeListModel::brokerClass("999"), QString());
    EXPECT_EQ(TradeListModel::brokerText("035"), QStringLiteral("LVC"));
    TradeListModel::setOwnBrokerCode(QString());
}

}  // namespace

namespace {

std::shared_ptr<const messages::Trade> withId(const std::string& id) {
    auto t = std::make_shared<messages::Trade>(*trade(messages::BCS, 100, 1));
    t->set_idgenerico(id);
    return t;
}

// The list keeps the newest rows; the oldest leave in one block once the slack is used, and
// their ids leave the duplicate check with them.
TEST(TradeListModelTest, OldestRowsLeaveInBlocksAndTheirIdsWithThem) {
    TradeListModel model;
    model.setCapacity(4, 2);
    int removed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        EXPECT_EQ(first, 0);
        removed += last - first + 1;
    });
    for (int i = 1; i <= 6; ++i)
        model.insert(static_cast<std::uint64_t>(i), {withId("t" + std::to_string(i))});
    EXPECT_EQ(model.rowCount(), 6);  // within the slack
    EXPECT_EQ(removed, 0);
    model.insert(7, {withId("t7")});
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(model.tradeAt(0)->idgenerico(), "t4");

    model.insert(8, {withId("t5")});  // still listed: a later copy is a duplicate
    EXPECT_EQ(model.rowCount(), 4);
    model.insert(std::vector<TradeListModel::Batch>{{9, {withId("t1")}}});  // gone: listed again
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.tradeAt(4)->idgenerico(), "t1");

    // A block larger than the whole window, into an empty list, either way: its newest stay.
    for (const bool batch : {false, true}) {
        TradeListModel empty;
        empty.setCapacity(4, 2);
        QObject::connect(&empty, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [](const QModelIndex&, int first, int last) { EXPECT_LE(first, last); });
        std::vector<TradeListModel::TradePtr> block;
        for (int i = 1; i <= 8; ++i)
            block.push_back(withId("b" + std::to_string(i)));
        if (batch)
            empty.insert(std::vector<TradeListModel::Batch>{{1, std::move(block)}});
        else
            empty.insert(1, std::move(block));
        ASSERT_EQ(empty.rowCount(), 4);
        EXPECT_EQ(empty.tradeAt(0)->idgenerico(), "b5");
        EXPECT_EQ(empty.tradeAt(3)->idgenerico(), "b8");
    }
}

// Every subscribed instrument keeps a list: over a day of trades each stays within its window,
// in rows and in the room held for rows, and keeps the newest in order, whichever way they come.
// Once full it never takes new room: a list that took it again each time a bigger batch came
// copied and freed its whole window each time.
TEST(TradeListModelTest, ADayOfTradesStaysWithinTheWindowAndKeepsTheNewest) {
    struct Case {
        const char* name;
        std::size_t perMessage;
        bool batches;
    };
    const Case cases[] = {{"one trade a message", 1, false},
                          {"batches of three", 3, true},
                          {"batches of one to three", 0, true},
                          {"blocks of 40", 40, false}};
    constexpr std::size_t kWindow = TradeListModel::kCapacity + TradeListModel::kSlack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeListModel model;
        std::size_t most = 0;
        std::size_t n = 0;
        std::size_t roomWhenFull = 0;
        std::size_t turnsWithOtherRoom = 0;
        for (std::uint64_t seq = 1; n < 20 * kWindow; ++seq) {
            const std::size_t count = c.perMessage > 0 ? c.perMessage : 1 + seq % 3;
            std::vector<TradeListModel::TradePtr> trades;
            for (std::size_t k = 0; k < count; ++k)
                trades.push_back(withId("t" + std::to_string(n++)));
            if (c.batches)
                model.insert(std::vector<TradeListModel::Batch>{{seq, std::move(trades)}});
            else
                model.insert(seq, std::move(trades));
            most = std::max(most, model.room());
            if (roomWhenFull == 0 && static_cast<std::size_t>(model.size()) + count > kWindow)
                roomWhenFull = model.room();
            else if (roomWhenFull != 0 && model.room() != roomWhenFull)
                ++turnsWithOtherRoom;
        }
        EXPECT_LE(most, kWindow);
        EXPECT_EQ(turnsWithOtherRoom, 0u);
        const auto size = static_cast<std::size_t>(model.size());
        EXPECT_GE(size, TradeListModel::kCapacity);
        EXPECT_LE(size, kWindow);
        std::vector<std::string> kept, newest;
        for (std::size_t r = 0; r < size; ++r) {
            kept.push_back(model.tradeAt(static_cast<int>(r))->idgenerico());
            newest.push_back("t" + std::to_string(n - size + r));
        }
        EXPECT_EQ(kept, newest);
    }
}

}  // namespace

namespace {

// A book's batch: one checked trade, as BookVO hands its new trades over.
TradeListModel::Batch bookBatch(std::uint64_t seq) {
    messages::Trade t;
    t.set_idgenerico("k" + std::to_string(seq));
    t.set_price(static_cast<double>(seq));
    TradeListModel::Batch batch{seq, {}};
    batch.checked = true;
    batch.compact.emplace_back(t);
    return batch;
}

std::vector<std::uint64_t> seqs(const TradeListModel& m) {
    std::vector<std::uint64_t> out;
    for (int row = 0; row < m.size(); ++row)
        out.push_back(m.seqAt(row));
    return out;
}

}  // namespace

// A list nothing follows keeps a book's batches and files them together; read, followed, or
// with up to its slack's worth kept, it lists the newest rows that filing each batch at once
// lists (how far past its window it grew before the oldest went depends on when it filed).
TEST(TradeListModelTest, AListNobodyFollowsFilesItsBatchesTogetherAndListsTheSame) {
    // Mostly in order, a few handled late, past the window more than once.
    std::vector<std::uint64_t> order;
    for (std::uint64_t s = 1; s <= 133; ++s)
        order.push_back(s % 17 == 0 ? s - 9 : s);
    const auto feed = [&](TradeListModel& m, bool file, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (file)
                m.file({bookBatch(order[i] * 10 + i % 7)});
            else
                m.insert(std::vector<TradeListModel::Batch>{bookBatch(order[i] * 10 + i % 7)});
        }
    };
    const auto newest = [](const TradeListModel& m) {
        const auto all = seqs(m);
        return std::vector<std::uint64_t>(all.end() - std::min<std::ptrdiff_t>(40, std::ssize(all)), all.end());
    };
    TradeListModel reference;
    reference.setCapacity(40, 10);
    feed(reference, false, 0, order.size());

    TradeListModel kept;
    kept.setCapacity(40, 10);
    feed(kept, true, 0, 4);
    EXPECT_EQ(kept.heldForTests(), 4u);  // under half the slack: nothing filed yet
    feed(kept, true, 4, 10);
    EXPECT_LT(kept.heldForTests(), 10u);  // by the slack's worth: filed
    feed(kept, true, 10, order.size());
    EXPECT_EQ(newest(kept), newest(reference));  // reading files what is kept
    EXPECT_EQ(kept.heldForTests(), 0u);
    EXPECT_GE(kept.size(), 40);
    EXPECT_LE(kept.size(), 50);

    // Followed: each batch is filed as it comes, and told.
    TradeListModel followed;
    followed.setCapacity(40, 10);
    int told = 0;
    QObject::connect(&followed, &QAbstractItemModel::rowsInserted, [&] { ++told; });
    feed(followed, true, 0, 5);
    EXPECT_EQ(followed.heldForTests(), 0u);
    EXPECT_EQ(told, 5);

    // Followed once batches are kept: the follower is told of them on the next turn of the
    // event loop, not while it connects.
    TradeListModel late;
    late.setCapacity(40, 10);
    feed(late, true, 0, 4);
    int lateTold = 0;
    QObject::connect(&late, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { lateTold += last - first + 1; });
    EXPECT_EQ(lateTold, 0);
    EXPECT_EQ(late.heldForTests(), 4u);
    QCoreApplication::sendPostedEvents(&late, QEvent::MetaCall);
    EXPECT_EQ(lateTold, 4);
    EXPECT_EQ(late.heldForTests(), 0u);
    TradeListModel fourAtOnce;
    fourAtOnce.setCapacity(40, 10);
    feed(fourAtOnce, false, 0, 4);
    EXPECT_EQ(seqs(late), seqs(fourAtOnce));

    // Its follower gone (the receiver destroyed): the list keeps its batches again.
    TradeListModel left;
    left.setCapacity(40, 10);
    {
        QObject follower;
        QObject::connect(&left, &QAbstractItemModel::rowsInserted, &follower, [] {});
        feed(left, true, 0, 2);
        EXPECT_EQ(left.heldForTests(), 0u);
    }
    feed(left, true, 2, 4);
    EXPECT_EQ(left.heldForTests(), 2u);
}
