#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QSortFilterProxyModel>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/tcp/HeldRefill.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/model/market/BookVO.h"
#include "support/LogSinks.h"

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include "blotter/base/FrameTick.h"
#include "ModelTestSupport.h"

using modeltest::drain;
using modeltest::level;
using modeltest::ModelSignals;
using modeltest::onWorker;

namespace {

using modeltest::subscribe;

messages::IncrementalBook incremental(std::vector<messages::DataBook> bids, std::vector<messages::DataBook> asks) {
    messages::IncrementalBook b;
    b.set_id(TopicGenerator::getTopicMKD(subscribe()));
    for (auto& l : bids)
        *b.add_bids() = l;
    for (auto& l : asks)
        *b.add_asks() = l;
    return b;
}

messages::Trade trade(const std::string& id, double price = 500) {
    messages::Trade t;
    t.set_idgenerico(id);
    t.set_price(price);
    t.set_qty(10);
    t.set_symbol("SQM-B");
    return t;
}

std::vector<std::string> prices(const BookSideModel* side) {
    std::vector<std::string> out;
    for (int r = 0; r < side->rowCount(); ++r)
        out.push_back(side->data(side->index(r, BookSideModel::PriceColumn)).toString().toStdString());
    return out;
}

std::vector<std::string> tradeIds(const TradeListModel* trades) {
    std::vector<std::string> out;
    for (int r = 0; r < trades->rowCount(); ++r)
        out.push_back(trades->tradeAt(r)->idgenerico());
    return out;
}

// Counts the queued calls delivered to an object.
class QueuedCalls : public QObject {
public:
    explicit QueuedCalls(QObject* target) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

class BookVOTest : public ::testing::Test {
protected:
    void SetUp() override { drain(); }
    void TearDown() override {
        drain();
        BookSideModel::setOwnerClassifier(nullptr);
    }
    std::unique_ptr<BookVO> book = std::make_unique<BookVO>(subscribe());
};

TEST_F(BookVOTest, SnapshotFillsSidesTradesAndStatistic) {
    messages::Snapshot snap;
    snap.set_securityexchange(messages::BCS);
    *snap.add_bids() = level(500.5, 1000);
    *snap.add_bids() = level(500.4, 2000);
    *snap.add_asks() = level(500.6, 1500);
    *snap.add_trades() = trade("t1");
    snap.mutable_statistic()->set_symbol("SQM-B");
    snap.mutable_statistic()->set_last(500.5);
    snap.mutable_statistic()->set_bidpx(500.5);

    int symbolSignals = 0;
    QObject::connect(book.get(), &BookVO::symbolChanged, [&] { ++symbolSignals; });
    book->update(snap, 5);
    // Always queued: nothing shows before the UI thread runs the refill.
    EXPECT_EQ(book->getBidBook()->rowCount(), 0);
    drain();

    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"500,50", "500,40"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"500,60"}));
    EXPECT_EQ(book->getBidBook()->data(book->getBidBook()->index(0, BookSideModel::SizeColumn)).toString(), "1.000");
    EXPECT_EQ(book->getBidBook()
                  ->data(book->getBidBook()->index(0, BookSideModel::PriceColumn), BookSideModel::SortRole)
                  .toDouble(),
              500.5);
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(book->getSymbol(), "SQM-B");
    EXPECT_EQ(symbolSignals, 1);
    EXPECT_EQ(book->getStatisticVO()->getLast(), "500,50");  // book and statistic share the 0.01 tick
    EXPECT_EQ(book->getDecimalFormat()->getMaximumFractionDigits(), 2);
    EXPECT_FALSE(book->isBookEmpty());
    EXPECT_EQ(book->getBidBook()->entryAt(0)->getId(), book->getId());
}

TEST_F(BookVOTest, IncrementalBooksReplaceBothSidesInReceivedOrder) {
    // Unsorted, repeated and zero prices come out as sent.
    book->update(incremental({level(500.5, 1), level(500.7, 2), level(500.7, 3), level(0, 4)}, {level(501, 5)}), 1);
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"500,50", "500,70", "500,70", "0,0000"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"501,00"}));

    book->update(incremental({level(499, 1)}, {}), 2);
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"499,00"}));
    EXPECT_TRUE(book->getAskBook()->isEmpty());

    book->update(incremental({}, {}), 3);
    EXPECT_TRUE(book->isBookEmpty());
    EXPECT_EQ(book->appliedBookSeq(), 3u);
}

TEST_F(BookVOTest, StaleRefillsAreIgnoredWhateverThePostingOrder) {
    // Two actor threads: the newer message is posted first, the older one after it.
    onWorker([&] { book->update(incremental({level(510, 1)}, {level(511, 1)}), 7); });
    onWorker([&] { book->update(incremental({level(490, 1)}, {level(491, 1)}), 5); });
    EXPECT_TRUE(book->getBidBook()->isEmpty());  // nothing applied off the UI thread
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"510,00"}));

    // An older snapshot does not overwrite the newer book either, but its statistic and
    // trades still count.
    messages::Snapshot old;
    *old.add_bids() = level(480, 1);
    *old.add_trades() = trade("late");
    old.mutable_statistic()->set_bidpx(480);
    book->update(old, 6);
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"510,00"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"511,00"}));
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"late"}));
    EXPECT_EQ(book->getStatisticVO()->getBidPx(), "480,00");
}

TEST_F(BookVOTest, RefillEmitsABoundedNumberOfSignals) {
    std::vector<messages::DataBook> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(level(500 - i, 100 + i));
    book->update(incremental(ten, ten), 1);
    ModelSignals bids(book->getBidBook());
    ModelSignals asks(book->getAskBook());

    // Same depth, every level new: one ranged dataChanged per side.
    std::vector<messages::DataBook> moved;
    for (int i = 0; i < 10; ++i)
        moved.push_back(level(501 - i, 200 + i));
    book->update(incremental(moved, moved), 2);
    EXPECT_EQ(bids.dataChanged, 1);
    EXPECT_EQ(bids.total(), 1);
    EXPECT_EQ(asks.total(), 1);

    // Deeper: the changed rows plus one insert at the end.
    std::vector<messages::DataBook> deeper = moved;
    deeper[0] = level(502, 1);
    for (int i = 0; i < 20; ++i)
        deeper.push_back(level(400 - i, 1));
    book->update(incremental(deeper, moved), 3);
    EXPECT_EQ(bids.dataChanged, 2);
    EXPECT_EQ(bids.inserted, 1);
    EXPECT_EQ(asks.total(), 1);  // the ask side repeated itself: no signal
    EXPECT_EQ(book->getBidBook()->rowCount(), 30);

    // Shallower: one remove at the end, no change of the rows that stay.
    book->update(incremental(std::vector<messages::DataBook>(deeper.begin(), deeper.begin() + 3), moved), 4);
    EXPECT_EQ(bids.removed, 1);
    EXPECT_EQ(bids.dataChanged, 2);
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"502,00", "500,00", "499,00"}));
    EXPECT_EQ(bids.reset + bids.moved + bids.layout, 0);
}

TEST_F(BookVOTest, PriceFormatIsDerivedOnceFromTheFirstPositivePrice) {
    // Rows built before any positive price have no format.
    book->update(incremental({level(0, 1)}, {level(0, 1)}), 1);
    EXPECT_FALSE(book->getDecimalFormat());
    EXPECT_FALSE(book->getBidBook()->entryAt(0)->getDecimalFormat());
    EXPECT_EQ(book->getTick(), Decimal(1, 0));

    // The first ask is 0, so the bid decides: 500 on BCS has a 0.01 tick.
    book->update(incremental({level(500, 1)}, {level(0, 1)}), 2);
    EXPECT_EQ(book->getTick(), Decimal(1, 2));
    ASSERT_TRUE(book->getDecimalFormat());
    EXPECT_EQ(book->getDecimalFormat()->getMaximumFractionDigits(), 2);

    // Prices in another band later never change the book's tick.
    book->update(incremental({level(5, 1)}, {level(6, 1)}), 3);
    EXPECT_EQ(book->getTick(), Decimal(1, 2));
    // The row itself shows its own tick's format (5 on BCS: 0.001).
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"5,0000"}));
}

TEST_F(BookVOTest, TradesKeepArrivalOrderAndTheirIdsAreTakenOnce) {
    book->addtrade(trade("a"), 10);
    book->addtrade(trade("b"), 12);
    onWorker([&] { book->addtrade(trade("c"), 11); });  // handled late by the other actor
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"a", "b"}));
    drain();
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"a", "c", "b"}));

    book->addtrade(trade("a"), 13);  // seen live, in a copy that arrived later
    messages::Snapshot snap;
    *snap.add_trades() = trade("b");  // listed from a later copy: it moves to where this one arrived
    *snap.add_trades() = trade("d");
    *snap.add_trades() = trade("e");
    ModelSignals changes(book->getTradesVO());
    book->update(snap, 9);
    drain();
    // The snapshot's trades go in as one block where their message arrived; b is listed once.
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"b", "d", "e", "a", "c"}));
    EXPECT_EQ(changes.inserted, 1);
    book->addtrade(trade("b"), 14);  // a later copy again
    drain();
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"b", "d", "e", "a", "c"}));

    // An empty id is an id like any other.
    book->addtrade(trade(""), 20);
    book->addtrade(trade(""), 21);
    EXPECT_EQ(book->getTradesVO()->rowCount(), 6);
    EXPECT_EQ(book->tradeIdCount(), 6u);
}

// Copies of one trade handed over before the UI thread applies either: the earliest is listed,
// once, where it arrived, whether the later copy was listed already or waits with it.
TEST_F(BookVOTest, AnEarlierCopyHandedOverLateIsListedOnceInItsPlace) {
    book->addtrade(trade("p"), 10);
    onWorker([&] {
        book->addtrade(trade("x"), 20);  // a later copy, handled first
        book->addtrade(trade("q"), 16);
        book->addtrade(trade("x"), 15);  // the earlier copy, in the same hand-over
    });
    drain();
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"p", "x", "q"}));
    EXPECT_EQ(book->getTradesVO()->seqAt(1), 15u);
    onWorker([&] { book->addtrade(trade("x"), 12); });  // earlier still: the listed row moves
    drain();
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"p", "x", "q"}));
    EXPECT_EQ(book->getTradesVO()->seqAt(1), 12u);
    EXPECT_EQ(book->tradeIdCount(), 3u);
}

TEST_F(BookVOTest, CreanBookEmptiesTheSidesOnly) {
    book->update(incremental({level(500, 1)}, {level(501, 1)}), 1);
    book->addtrade(trade("a"), 2);
    messages::Statistic st;
    st.set_symbol("SQM-B");
    st.set_bidpx(500);
    book->updateStatistic(st, 3);
    book->creanBook();
    EXPECT_FALSE(book->isBookEmpty());  // queued
    drain();
    EXPECT_TRUE(book->isBookEmpty());
    EXPECT_EQ(book->getTradesVO()->rowCount(), 1);
    EXPECT_EQ(book->getSymbol(), "SQM-B");
    EXPECT_TRUE(book->getDecimalFormat());
    EXPECT_EQ(book->getStatisticVO()->getBidPx(), "500,00");
}

TEST_F(BookVOTest, SymbolIsFilledOnceFromANonBlankStatistic) {
    EXPECT_TRUE(book->getSymbol().isEmpty());
    messages::Statistic blank;
    blank.set_symbol("  ");
    blank.set_last(2.5);
    book->updateStatistic(blank, 1);
    EXPECT_TRUE(book->getSymbol().isEmpty());
    EXPECT_EQ(book->getStatisticVO()->getLast(), "2,5000");  // applied all the same (fallback format)

    messages::Statistic first;
    first.set_symbol("SQM-B");
    book->updateStatistic(first, 2);
    messages::Statistic other;
    other.set_symbol("OTRO");
    book->updateStatistic(other, 3);
    EXPECT_EQ(book->getSymbol(), "SQM-B");
}

TEST_F(BookVOTest, ConstructionFromAStatisticSetsIdentityAndFormat) {
    messages::Statistic st;
    st.set_symbol("SQM-B");
    st.set_securityexchange(messages::BCS);
    st.set_settltype(messages::T2);
    st.set_securitytype(messages::CS);
    st.mutable_ohlcv()->set_close(50000);
    BookVO fromStatistic(st, 1);
    drain();
    EXPECT_EQ(fromStatistic.getId(), TopicGenerator::getTopicMKD(st));
    EXPECT_EQ(fromStatistic.getSymbol(), "SQM-B");
    EXPECT_EQ(fromStatistic.getSettlType(), "T2");
    EXPECT_EQ(fromStatistic.getSecurityExchange(), "BCS");
    EXPECT_EQ(fromStatistic.getTick(), Decimal(1, 0));
    EXPECT_EQ(fromStatistic.getStatisticVO()->getSymbol(), "SQM-B");
}

// The sides carry no colours: they hand out their side and each level's owner, and tell their
// views when the owner rules change, although no row did.
TEST_F(BookVOTest, SidesHandOutSideAndOwnerAndRepaintWhenTheRulesChange) {
    book->update(incremental({level(500, 1, "ACC1"), level(499, 1, "", "HOUSE"), level(498, 1)}, {level(501, 1)}), 1);
    drain();
    const BookSideModel* bids = book->getBidBook();
    const BookSideModel* asks = book->getAskBook();
    for (int role : {int(Qt::ForegroundRole), int(Qt::BackgroundRole)})
        EXPECT_FALSE(bids->data(bids->index(0, 0), role).isValid());
    EXPECT_EQ(bids->data(bids->index(0, 0), BookSideModel::SideRole).toInt(), int(BookSideModel::Side::Bid));
    EXPECT_EQ(asks->data(asks->index(0, 1), BookSideModel::SideRole).toInt(), int(BookSideModel::Side::Ask));
    EXPECT_EQ(bids->data(bids->index(0, 0), BookSideModel::OwnerRole).toInt(), int(BookSideModel::Owner::Plain));

    std::vector<QList<int>> bidRoles;
    int askChanges = 0;
    const auto bidConnection =
        QObject::connect(bids, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             EXPECT_EQ(from.row(), 0);
                             EXPECT_EQ(to.row(), 2);
                             bidRoles.push_back(roles);
                         });
    const auto askConnection = QObject::connect(asks, &QAbstractItemModel::dataChanged, [&] { ++askChanges; });
    BookSideModel::setOwnerClassifier([](const OrderBookEntry& e) {
        if (e.getAccount() == "ACC1")
            return BookSideModel::Owner::OwnAccount;
        if (e.getOperator() == "HOUSE")
            return BookSideModel::Owner::HouseOperator;
        return BookSideModel::Owner::Plain;
    });
    drain();
    ASSERT_EQ(bidRoles.size(), 1u);
    EXPECT_EQ(bidRoles[0], (QList<int>{BookSideModel::OwnerRole, BookSideModel::PaneOwnerRole}));
    EXPECT_EQ(askChanges, 1);
    EXPECT_EQ(bids->data(bids->index(0, 0), BookSideModel::OwnerRole).toInt(), int(BookSideModel::Owner::OwnAccount));
    EXPECT_EQ(bids->data(bids->index(1, 1), BookSideModel::OwnerRole).toInt(),
              int(BookSideModel::Owner::HouseOperator));
    EXPECT_EQ(bids->data(bids->index(2, 0), BookSideModel::OwnerRole).toInt(), int(BookSideModel::Owner::Plain));

    // An empty side has nothing to repaint.
    BookSideModel empty(BookSideModel::Side::Bid);
    int emptyChanges = 0;
    QObject::connect(&empty, &QAbstractItemModel::dataChanged, [&] { ++emptyChanges; });
    BookSideModel::setOwnerClassifier(nullptr);
    drain();
    EXPECT_EQ(emptyChanges, 0);
    EXPECT_EQ(bids->data(bids->index(0, 0), BookSideModel::OwnerRole).toInt(), int(BookSideModel::Owner::Plain));
    QObject::disconnect(bidConnection);
    QObject::disconnect(askConnection);
}

TEST_F(BookVOTest, SeveralThreadsFeedingOneBookEndOnTheNewestState) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::uint64_t seq = static_cast<std::uint64_t>(i * kThreads + w + 1);
                book->update(incremental({level(static_cast<double>(seq), 1)}, {}), seq);
                book->addtrade(trade("t" + std::to_string(seq)), seq);
                messages::Statistic st;
                st.set_last(static_cast<double>(seq));
                book->updateStatistic(st, seq);
            }
        });
    }
    for (auto& t : workers)
        t.join();
    drain();
    const std::uint64_t newest = kThreads * kPerThread;
    EXPECT_EQ(book->appliedBookSeq(), newest);
    EXPECT_EQ(book->getBidBook()->entryAt(0)->getPriceValue(), static_cast<double>(newest));
    EXPECT_EQ(book->getStatisticVO()->appliedSeq(), newest);
    ASSERT_EQ(book->getTradesVO()->rowCount(), static_cast<int>(newest));
    for (int r = 0; r < book->getTradesVO()->rowCount(); ++r)
        EXPECT_EQ(book->getTradesVO()->seqAt(r), static_cast<std::uint64_t>(r + 1));
}

TEST_F(BookVOTest, BurstWhileTheUiThreadIsBusyIsAppliedByOneCall) {
    QueuedCalls bookCalls(book.get());
    QueuedCalls statisticCalls(book->getStatisticVO());
    QueuedCalls frameCalls(&FrameTick::instance());
    ModelSignals trades(book->getTradesVO());
    constexpr int kMessages = 400;
    std::vector<std::uint64_t> order(kMessages);
    for (int i = 0; i < kMessages; ++i)
        order[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(i + 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    // Two actor threads, each handed every other message in the pools' shuffled order, while
    // the UI thread runs nothing.
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&, w] {
            for (std::size_t i = static_cast<std::size_t>(w); i < order.size(); i += 2) {
                const std::uint64_t seq = order[i];
                book->update(
                    incremental({level(static_cast<double>(seq), 1)}, {level(static_cast<double>(seq) + 1, 1)}), seq);
                book->addtrade(trade("t" + std::to_string(seq)), seq);
                messages::Statistic st;
                st.set_last(static_cast<double>(seq));
                book->updateStatistic(st, seq);
            }
        });
    }
    for (auto& t : workers)
        t.join();
    EXPECT_TRUE(book->getBidBook()->isEmpty());
    drain();

    // One frame tick applies it all; nothing is posted to the book or its statistic.
    EXPECT_EQ(frameCalls.count, 1);
    EXPECT_EQ(bookCalls.count, 0);
    EXPECT_EQ(statisticCalls.count, 0);
    EXPECT_EQ(book->appliedBookSeq(), static_cast<std::uint64_t>(kMessages));
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{std::to_string(kMessages) + ",00"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{std::to_string(kMessages + 1) + ",00"}));
    EXPECT_EQ(book->getStatisticVO()->appliedSeq(), static_cast<std::uint64_t>(kMessages));
    // Every trade, in arrival order, with one insert.
    ASSERT_EQ(book->getTradesVO()->rowCount(), kMessages);
    for (int r = 0; r < kMessages; ++r)
        EXPECT_EQ(book->getTradesVO()->tradeAt(r)->idgenerico(), "t" + std::to_string(r + 1));
    EXPECT_EQ(trades.inserted, 1);

    // Once applied, the next hand-over posts again; a trade handled late still lands where it
    // arrived.
    onWorker([&] {
        book->update(incremental({level(900, 1)}, {}), kMessages + 2);
        book->addtrade(trade("late"), 7);
        book->addtrade(trade("next"), kMessages + 2);
    });
    drain();
    EXPECT_EQ(frameCalls.count, 2);
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"900,00"}));
    EXPECT_EQ(book->getTradesVO()->tradeAt(7)->idgenerico(), "late");
    EXPECT_EQ(book->getTradesVO()->tradeAt(kMessages + 1)->idgenerico(), "next");
}

TEST_F(BookVOTest, ClearDropsTheRefillsHandedOverBeforeItOnly) {
    // Handed over before the clear: not shown, and an older one arriving later stays out.
    onWorker([&] {
        book->update(incremental({level(510, 1)}, {}), 5);
        book->creanBook();
        book->update(incremental({level(490, 1)}, {}), 3);
    });
    drain();
    EXPECT_TRUE(book->isBookEmpty());
    EXPECT_EQ(book->appliedBookSeq(), 5u);

    // Handed over after the clear: shown.
    onWorker([&] {
        book->update(incremental({level(520, 1)}, {}), 6);
        book->creanBook();
        book->update(incremental({level(530, 1)}, {}), 8);
    });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"530,00"}));
    book->creanBook();
    drain();
    EXPECT_TRUE(book->isBookEmpty());
    EXPECT_EQ(book->appliedBookSeq(), 8u);
}

}  // namespace

// Between two display frames the views see nothing; at the tick they see the newest refill
// once, and the trades of every message in arrival order.
TEST_F(BookVOTest, AFrameTickAppliesTheNewestRefillAndEveryTradeOnce) {
    FrameTick::setManualForTests(true);
    ModelSignals bids(book->getBidBook());
    ModelSignals trades(book->getTradesVO());
    onWorker([&] {
        book->update(incremental({level(501, 1)}, {}), 2);
        book->addtrade(trade("b"), 3);
        book->update(incremental({level(503, 1)}, {}), 4);
        book->update(incremental({level(502, 1)}, {}), 3);  // handled late: never shown
        book->addtrade(trade("a"), 1);
    });
    drain();
    EXPECT_FALSE(book->appliedBookSeq().has_value());
    EXPECT_EQ(bids.total() + trades.total(), 0);

    FrameTick::tick();
    EXPECT_EQ(book->appliedBookSeq(), 4u);
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"503,00"}));
    EXPECT_EQ(bids.total(), 1);
    EXPECT_EQ(tradeIds(book->getTradesVO()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(trades.inserted, 1);
    FrameTick::setManualForTests(false);
}

// A book that nothing shows hands its changes over at the hidden models' tick, a few frames
// apart. A view taking a side has them at the next frame, and so has a view of its trades; while
// either follows, every frame shows the newest. A reader pricing from a hidden book has them at
// once.
TEST_F(BookVOTest, ABookNothingShowsWaitsForTheHiddenModelsTick) {
    modeltest::PacedClock clock(std::chrono::milliseconds(20), std::chrono::hours(2000));
    const auto frame = [&] { clock.nextFrame(); };
    const auto refill = [&](double price, std::uint64_t seq) {
        onWorker([&] { book->update(incremental({level(price, 1)}, {}), seq); });
    };
    refill(500, 1);
    FrameTick::tick();
    ASSERT_EQ(book->appliedBookSeq(), 1u);

    refill(501, 2);
    frame();
    EXPECT_EQ(book->appliedBookSeq(), 1u) << "hidden: waits";
    {
        ModelSignals view(book->getBidBook());
        frame();
        EXPECT_EQ(book->appliedBookSeq(), 2u) << "taken by a view";
        EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"501,00"}));
        refill(502, 3);
        frame();
        EXPECT_EQ(book->appliedBookSeq(), 3u) << "shown";
    }
    refill(503, 4);
    frame();
    {
        ModelSignals tape(book->getTradesVO());
        frame();
        EXPECT_EQ(book->appliedBookSeq(), 4u) << "its trades taken by a view";
        refill(504, 5);
        frame();
        EXPECT_EQ(book->appliedBookSeq(), 5u) << "its trades followed";
    }
    // The first hand-over after the tape went still counts it: the UI thread finds it gone then.
    refill(505, 6);
    frame();
    EXPECT_EQ(book->appliedBookSeq(), 6u);
    refill(506, 7);
    frame();
    EXPECT_EQ(book->appliedBookSeq(), 6u) << "hidden again";
    book->catchUp();
    EXPECT_EQ(book->appliedBookSeq(), 7u);
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"506,00"}));

    refill(507, 8);
    for (int k = 0; k < FrameTick::kUnseenFrames && book->appliedBookSeq() != 8u; ++k)
        frame();
    EXPECT_EQ(book->appliedBookSeq(), 8u) << "the hidden models' tick comes round";
}

// The rows a refill replaces were made on an actor's thread and are released there, by the
// book's next hand-over, not on the UI thread; none is kept longer than that.
TEST_F(BookVOTest, ReplacedRowsAreReleasedByTheNextHandOver) {
    onWorker([&] { book->update(incremental({level(500, 1)}, {level(501, 1)}), 1); });
    drain();
    std::weak_ptr<const OrderBookEntry> first = book->getBidBook()->entryAt(0);
    onWorker([&] { book->update(incremental({level(502, 1)}, {level(503, 1)}), 2); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"502,00"}));
    EXPECT_FALSE(first.expired());
    onWorker([&] { book->update(incremental({level(504, 1)}, {}), 3); });
    EXPECT_TRUE(first.expired());
}

// So are the messages of refills nobody looked at (a book no view shows keeps them unbuilt).
TEST_F(BookVOTest, UnbuiltRefillsAreReleasedByTheNextHandOver) {
    auto message = std::make_shared<const messages::IncrementalBook>(incremental({level(500, 1)}, {level(501, 1)}));
    std::weak_ptr<const messages::IncrementalBook> first = message;
    onWorker([&] { book->update(std::move(message), 1); });
    drain();
    onWorker([&] { book->update(incremental({level(502, 1)}, {level(503, 1)}), 2); });
    drain();
    ASSERT_EQ(book->appliedBookSeq(), 2u);
    EXPECT_FALSE(first.expired()) << "replaced on the UI thread";
    onWorker([&] { book->update(incremental({level(504, 1)}, {}), 3); });
    EXPECT_TRUE(first.expired());
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"504,00"}));
}

// A refill on an arena of its own is kept unbuilt by a book no view shows, as a copy would be; one
// on an arena it shares with other messages is built at once, so as not to hold them.
TEST_F(BookVOTest, AnUnshownBookKeepsARefillUnbuiltOnlyWhenItsArenaIsItsOwn) {
    const auto onArena = [](messages::IncrementalBook source) {
        auto arena = std::make_shared<google::protobuf::Arena>();
        auto* m = google::protobuf::Arena::CreateMessage<messages::IncrementalBook>(arena.get());
        *m = std::move(source);
        return std::shared_ptr<const messages::IncrementalBook>(arena, m);
    };
    struct Case {
        bool alone;
        bool keptUnbuilt;
    };
    std::uint64_t seq = 0;
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.alone);
        auto message = onArena(incremental({level(500 + seq, 1)}, {level(501 + seq, 1)}));
        ++seq;
        onWorker([&] { book->update(std::move(message), seq, c.alone); });
        drain();
        ASSERT_EQ(book->appliedBookSeq(), seq);
        EXPECT_EQ(book->getBidBook()->waitsToBeBuilt(), c.keptUnbuilt);
        EXPECT_EQ(book->getAskBook()->waitsToBeBuilt(), c.keptUnbuilt);
        EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{std::to_string(499 + seq) + ",00"}));
    }
}

// A book no view shows keeps its newest refill unbuilt: whatever reads its sides, or starts
// following them (a view, a proxy), sees that refill, and from then on every refill signals.
TEST_F(BookVOTest, ASideNobodyFollowsShowsTheNewestRefillToWhoeverComesLater) {
    for (std::uint64_t seq = 1; seq <= 3; ++seq) {
        const double step = static_cast<double>(seq);
        onWorker([&] {
            book->update(incremental({level(500 + step, 1), level(490, 2)}, {level(510 + step, 1)}), seq);
        });
    }
    drain();
    EXPECT_EQ(book->appliedBookSeq(), 3u);
    EXPECT_FALSE(book->isBookEmpty());
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"513,00"}));

    QSortFilterProxyModel follower;
    follower.setSourceModel(book->getBidBook());
    ModelSignals seen(&follower);
    ASSERT_EQ(follower.rowCount(), 2);
    EXPECT_EQ(follower.index(0, BookSideModel::PriceColumn).data().toString(), QStringLiteral("503,00"));

    onWorker([&] { book->update(incremental({level(520, 1)}, {level(530, 1)}), 4); });
    drain();
    EXPECT_EQ(follower.rowCount(), 1);
    EXPECT_EQ(follower.index(0, BookSideModel::PriceColumn).data().toString(), QStringLiteral("520,00"));
    EXPECT_GT(seen.total(), 0) << "a followed side tells of its refills";
    // An older refill arriving late changes nothing, followed or not.
    onWorker([&] { book->update(incremental({level(1, 1)}, {level(2, 1)}), 2); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"520,00"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"530,00"}));
}

// A shown book's refill keeps the row of every level it shows already (wherever the level
// moved) and makes rows only for the new levels: the texts are the new book's, and the view is
// told of the rows whose texts changed alone.
TEST_F(BookVOTest, AShownRefillKeepsTheRowsOfTheLevelsItShowsAlready) {
    BookSideModel* bids = book->getBidBook();
    ModelSignals seen(bids);  // followed, as a view follows it
    onWorker([&] { book->update(incremental({level(500, 1), level(499, 2), level(498, 3)}, {}), 1); });
    drain();
    ASSERT_EQ(prices(bids), (std::vector<std::string>{"500,00", "499,00", "498,00"}));
    const auto first = bids->entryAt(0);
    const auto third = bids->entryAt(2);

    std::vector<std::pair<int, int>> changed;
    QObject listening;  // ends the connection with the test
    QObject::connect(
        bids, &QAbstractItemModel::dataChanged, &listening,
        [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from.row(), to.row()); });
    // The middle level's size changes.
    onWorker([&] { book->update(incremental({level(500, 1), level(499, 7), level(498, 3)}, {}), 2); });
    drain();
    EXPECT_EQ(bids->entryAt(0), first);
    EXPECT_EQ(bids->entryAt(2), third);
    EXPECT_EQ(bids->data(bids->index(1, BookSideModel::SizeColumn)).toString(), QStringLiteral("7"));
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 1}}));

    // A new best level pushes the others down; one of them changes its account.
    onWorker([&] {
        book->update(incremental({level(501, 4), level(500, 1), level(499, 7, "CTA1"), level(498, 3)}, {}), 3);
    });
    drain();
    EXPECT_EQ(prices(bids), (std::vector<std::string>{"501,00", "500,00", "499,00", "498,00"}));
    EXPECT_EQ(bids->entryAt(1), first) << "moved down a row";
    EXPECT_EQ(bids->entryAt(3), third);
    EXPECT_EQ(bids->data(bids->index(2, BookSideModel::AccountColumn)).toString(), QStringLiteral("CTA1"));
}

// A quiet book whose sides are read one at a time: each side shows the newest refill when read,
// also the side left waiting while the other was read.
TEST_F(BookVOTest, ASideReadBetweenRefillsLeavesTheOtherShowingTheNewest) {
    onWorker([&] { book->update(incremental({level(500, 1)}, {level(510, 1)}), 1); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"500,00"}));
    for (std::uint64_t seq = 2; seq <= 4; ++seq) {
        const double step = static_cast<double>(seq);
        onWorker([&] { book->update(incremental({level(500 + step, 1)}, {level(510 + step, 1)}), seq); });
        drain();
    }
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"514,00"}));
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"504,00"}));
    onWorker([&] { book->update(incremental({}, {level(520, 1)}), 5); });
    drain();
    EXPECT_TRUE(prices(book->getBidBook()).empty());
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"520,00"}));
}

namespace {

// A refill as the parse pool passes it on undecoded; `broken`: one of its levels does not decode,
// though its id and levels read.
std::shared_ptr<const HeldRefill> held(const messages::IncrementalBook& book, bool broken = false) {
    std::string frame = *MessageUtilHV::serializeMessageByteBuffer(book);
    if (broken)
        frame += std::string("\x12\x02\xff\xff", 4);  // a bid whose bytes are no fields
    return HeldRefill::of(frame);
}

// The error lines of the book, its sides and the codec.
class ErrorLines {
public:
    ErrorLines() {
        sink_->set_level(spdlog::level::err);
        for (const char* name :
             {"cl.nq.blotter.model.BookVO", "cl.nq.blotter.model.BookSideModel", MessageUtilHV::kLoggerName})
            logsinks::add(loggers_.emplace_back(LogConfig::get(name)), sink_);
    }
    ~ErrorLines() {
        for (const auto& logger : loggers_)
            logsinks::remove(logger, sink_);
    }
    std::size_t count() const {
        const std::string all = text_.str();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    }

private:
    std::ostringstream text_;
    spdlog::sink_ptr sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(text_);
    std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

}  // namespace

// A refill passed on undecoded is decoded only when something reads its levels: overtaken before
// that, it is never decoded (a broken one costs nothing, not even a log line); the newest one read
// shows; one that does not decode when read leaves the sides showing what they showed, with a
// log line, whether nobody followed the book or a view does.
TEST_F(BookVOTest, AHeldRefillIsDecodedOnlyWhenItsLevelsAreRead) {
    ErrorLines errors;
    // The first refill sets the price format.
    onWorker([&] { book->update(held(incremental({level(500, 1)}, {level(510, 1)})), 1); });
    drain();
    ASSERT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"500,00"}));

    onWorker([&] {
        book->update(held(incremental({level(501, 1)}, {level(511, 1)}), true), 2);
        book->update(held(incremental({level(502, 1), level(490, 2)}, {})), 3);
    });
    drain();
    EXPECT_EQ(book->appliedBookSeq(), 3u);
    EXPECT_TRUE(book->getBidBook()->waitsToBeBuilt());
    EXPECT_FALSE(book->isBookEmpty());
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"502,00", "490,00"}));
    EXPECT_TRUE(prices(book->getAskBook()).empty());
    EXPECT_EQ(errors.count(), 0u) << "the broken refill was overtaken undecoded";

    // Nobody follows the book: the broken one is read when a side is.
    onWorker([&] { book->update(held(incremental({level(503, 1)}, {level(513, 1)}), true), 4); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"502,00", "490,00"}));
    EXPECT_GT(errors.count(), 0u);

    // Followed: decoded as it is applied.
    ModelSignals seen(book->getBidBook());
    onWorker([&] { book->update(held(incremental({level(504, 1)}, {level(514, 1)})), 5); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"504,00"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"514,00"}));
    const std::size_t before = errors.count();
    onWorker([&] { book->update(held(incremental({level(505, 1)}, {level(515, 1)}), true), 6); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"504,00"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"514,00"}));
    EXPECT_GT(errors.count(), before);
    // A later good one shows.
    onWorker([&] { book->update(held(incremental({level(506, 1)}, {})), 7); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"506,00"}));
    EXPECT_TRUE(book->getAskBook()->isEmpty());
}

namespace {

// A day of trades keeps the newest window of rows and ids: the oldest go in blocks, an id that
// left the window is taken again, one inside it is still a duplicate.
TEST_F(BookVOTest, TradesAndTheirIdsAreKeptOverABoundedWindow) {
    constexpr std::size_t kDay = 3 * (TradeListModel::kCapacity + TradeListModel::kSlack);
    for (std::size_t i = 0; i < kDay; ++i)
        book->addtrade(trade("t" + std::to_string(i)), 100 + i);
    drain();
    const auto* trades = book->getTradesVO();
    EXPECT_GE(static_cast<std::size_t>(trades->rowCount()), TradeListModel::kCapacity);
    EXPECT_LE(static_cast<std::size_t>(trades->rowCount()), TradeListModel::kCapacity + TradeListModel::kSlack);
    EXPECT_GE(book->tradeIdCount(), TradeListModel::kCapacity);
    EXPECT_LE(book->tradeIdCount(), TradeListModel::kCapacity + TradeListModel::kSlack);
    EXPECT_EQ(trades->tradeAt(trades->rowCount() - 1)->idgenerico(), "t" + std::to_string(kDay - 1));

    book->addtrade(trade("t" + std::to_string(kDay - 2)), 100 + kDay);  // inside the window
    book->addtrade(trade("t0"), 101 + kDay);                            // long gone
    drain();
    // The copy inside the window is not listed again (how far past its window the list has
    // grown depends on when it filed, so the ids are counted, not the rows).
    int copies = 0;
    for (int row = 0; row < trades->rowCount(); ++row)
        copies += trades->tradeAt(row)->idgenerico() == "t" + std::to_string(kDay - 2);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(trades->tradeAt(trades->rowCount() - 1)->idgenerico(), "t0");
    EXPECT_LE(static_cast<std::size_t>(trades->rowCount()), TradeListModel::kCapacity + TradeListModel::kSlack);
}

}  // namespace

namespace {

using Changes = std::vector<BookSideModel::ChangedCells>;

// Every cell's text of a side, row by row.
std::vector<std::vector<std::string>> texts(const BookSideModel* side) {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < side->rowCount(); ++r) {
        auto& row = out.emplace_back();
        for (int c = 0; c < BookSideModel::ColumnCount; ++c)
            row.push_back(side->data(side->index(r, c)).toString().toStdString());
    }
    return out;
}

// The cells a side's dataChanged signals named since the last take.
class ChangesSeen {
public:
    explicit ChangesSeen(BookSideModel* side) {
        QObject::connect(side, &QAbstractItemModel::dataChanged, &context_,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             seen_.push_back({from.row(), to.row(), from.column(), to.column()});
                         });
    }
    Changes take() { return std::exchange(seen_, {}); }

private:
    QObject context_;
    Changes seen_;
};

constexpr int kPrice = BookSideModel::PriceColumn;
constexpr int kSize = BookSideModel::SizeColumn;
constexpr int kLast = BookSideModel::ColumnCount - 1;

}  // namespace

// A followed book's refill is made into rows by the worker that hands it over, with the cells it
// changes; the UI thread swaps them in. What shows, and what the view is told, are what building
// the rows on the UI thread gave: the reference book has its follower come only after each
// hand-over, so its rows are built as they are applied.
TEST_F(BookVOTest, APreparedRefillShowsWhatBuildingItOnTheUiThreadShows) {
    struct Case {
        const char* what;
        std::vector<messages::DataBook> bids;
        Changes changed;  // the bid side's, after the one before
    };
    const std::vector<Case> cases = {
        {"first", {level(500, 1), level(499, 2), level(498, 3)}, {}},
        {"new best level", {level(501, 4), level(500, 1), level(499, 2), level(498, 3)}, {{0, 2, kPrice, kSize}}},
        {"changed quantity", {level(501, 4), level(500, 9), level(499, 2), level(498, 3)}, {{1, 1, kSize, kSize}}},
        {"removed level", {level(501, 4), level(499, 2), level(498, 3)}, {{1, 2, kPrice, kSize}}},
        {"account of a level", {level(501, 4), level(499, 2), level(498, 3, "CTA1")}, {{2, 2, 0, kLast}}},
        {"same again", {level(501, 4), level(499, 2), level(498, 3, "CTA1")}, {}},
        {"whole side replaced", {level(400, 1), level(399, 1)}, {{0, 1, kPrice, kSize}}},
        {"emptied", {}, {}},
        {"refilled", {level(450, 5)}, {}},
    };
    auto reference = std::make_unique<BookVO>(subscribe());
    ChangesSeen bidsSeen(book->getBidBook());
    ChangesSeen asksSeen(book->getAskBook());
    std::uint64_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto message = incremental(c.bids, {level(510, 1)});
        ++seq;
        onWorker([&] { book->update(message, seq); });
        Changes referenceChanged;
        {
            onWorker([&] { reference->update(message, seq); });
            ChangesSeen follower(reference->getBidBook());
            ChangesSeen askFollower(reference->getAskBook());
            drain();
            referenceChanged = follower.take();
        }
        EXPECT_EQ(texts(book->getBidBook()), texts(reference->getBidBook()));
        EXPECT_EQ(texts(book->getAskBook()), texts(reference->getAskBook()));
        EXPECT_EQ(bidsSeen.take(), c.changed);
        EXPECT_EQ(referenceChanged, c.changed);
        EXPECT_TRUE(asksSeen.take().empty()) << "the ask side repeated itself";
    }
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"450,00"}));
    EXPECT_EQ(book->appliedBookSeq(), seq);
}

// The changes a prepared refill brings are against the refill prepared before it: when a display
// frame skipped that one, or the sides changed another way since, the view is told what changed
// against what it showed.
TEST_F(BookVOTest, APreparedRefillTellsTheChangesSinceWhatTheSideShowed) {
    BookSideModel* bids = book->getBidBook();
    ChangesSeen seen(bids);
    onWorker([&] { book->update(incremental({level(500, 1), level(499, 2), level(498, 3)}, {}), 1); });
    drain();
    seen.take();

    // 2 (row 0's size) is overtaken before the frame by 3 (row 2's size, against 2).
    onWorker([&] {
        book->update(incremental({level(500, 5), level(499, 2), level(498, 3)}, {}), 2);
        book->update(incremental({level(500, 5), level(499, 2), level(498, 7)}, {}), 3);
    });
    drain();
    EXPECT_EQ(seen.take(), (Changes{{0, 0, kSize, kSize}, {2, 2, kSize, kSize}}));
    EXPECT_EQ(texts(bids)[2][kSize], "7");

    // A snapshot between two refills: the next one is told against the snapshot's rows.
    messages::Snapshot snapshot;
    *snapshot.add_bids() = level(500, 5);
    *snapshot.add_bids() = level(480, 2);
    *snapshot.add_bids() = level(498, 7);
    book->update(snapshot, 4);
    drain();
    EXPECT_EQ(seen.take(), (Changes{{1, 1, kPrice, kPrice}}));
    onWorker([&] { book->update(incremental({level(500, 5), level(499, 2), level(498, 7)}, {}), 5); });
    drain();
    EXPECT_EQ(seen.take(), (Changes{{1, 1, kPrice, kPrice}}));
    EXPECT_EQ(prices(bids), (std::vector<std::string>{"500,00", "499,00", "498,00"}));

    // Cleared: the next refill inserts its rows, no change of rows that are gone.
    book->creanBook();
    drain();
    onWorker([&] { book->update(incremental({level(500, 1)}, {}), 6); });
    drain();
    EXPECT_TRUE(seen.take().empty());
    EXPECT_EQ(prices(bids), (std::vector<std::string>{"500,00"}));
}

// Two workers prepare refills of one followed book out of order: the older, prepared after the
// newer was handed over, never shows, in the same frame or a later one.
TEST_F(BookVOTest, AnOlderPreparedRefillNeverReplacesANewerOne) {
    ModelSignals followed(book->getBidBook());
    onWorker([&] { book->update(incremental({level(500, 1)}, {level(510, 1)}), 1); });
    drain();
    onWorker([&] { book->update(incremental({level(507, 1)}, {level(517, 1)}), 7); });
    onWorker([&] { book->update(incremental({level(505, 1)}, {level(515, 1)}), 5); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"507,00"}));
    onWorker([&] { book->update(held(incremental({level(506, 1)}, {level(516, 1)})), 6); });
    drain();
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"507,00"}));
    EXPECT_EQ(prices(book->getAskBook()), (std::vector<std::string>{"517,00"}));
    EXPECT_EQ(book->appliedBookSeq(), 7u);
}

// A followed book's undecoded refill is decoded by the worker that hands it over: one that does
// not decode is reported there, and the UI thread is handed nothing for it.
TEST_F(BookVOTest, AFollowedBooksHeldRefillIsDecodedByItsWorker) {
    onWorker([&] { book->update(held(incremental({level(500, 1)}, {level(510, 1)})), 1); });
    drain();
    ModelSignals followed(book->getBidBook());
    ErrorLines errors;
    QueuedCalls frameCalls(&FrameTick::instance());
    onWorker([&] { book->update(held(incremental({level(501, 1)}, {level(511, 1)}), true), 2); });
    EXPECT_GT(errors.count(), 0u) << "reported before the UI thread ran";
    drain();
    EXPECT_EQ(frameCalls.count, 0);
    EXPECT_EQ(prices(book->getBidBook()), (std::vector<std::string>{"500,00"}));
    EXPECT_EQ(book->appliedBookSeq(), 1u);
}
