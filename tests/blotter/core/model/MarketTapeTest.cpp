// The market-wide tape's copies of the shared list: a bounded list whose trims every copy
// follows, without a reset, also while new rows are still on their way to it.
#include "blotter/Repository.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/model/market/TradeSortProxy.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <string>

namespace {

using Model = TradeGeneralTableModel;

messages::TradeGeneral trade(const std::string& id, std::int64_t seconds) {
    messages::TradeGeneral t;
    t.set_idgenerico(id);
    t.mutable_t()->set_seconds(seconds);
    t.set_symbol("LTM");
    t.set_buyer("035");
    t.set_seller("035");
    t.set_securityexchange(messages::BCS);
    return t;
}

// A copy of the shared list as a tape shows it: newest first.
struct Tape {
    Model model;
    TradeSortProxy sorted;
    Tape() {
        sorted.setSourceModel(&model);
        sorted.sort(Model::TimeColumn, Qt::DescendingOrder);
    }
    QString newestId() const { return sorted.index(0, Model::IdColumn).data().toString(); }
};

class MarketTape : public ::testing::Test {
protected:
    void SetUp() override { Repository::resetForTests(); }
    void TearDown() override { Repository::resetForTests(); }
    // The shared list takes a trade, its id taken first as the client actor takes it; the copies
    // hear of it as the client actor tells them.
    void add(std::initializer_list<Tape*> tapes, bool taken = true) {
        const std::string id = "t" + std::to_string(seq_);
        EXPECT_TRUE(Repository::takeTradeGeneralId(id, seq_ + 1));
        const std::size_t first = Repository::addTradeGenerales(seq_ + 1, {trade(id, 1700000000 + seq_)});
        ++seq_;
        for (Tape* tape : tapes)
            tape->model.appended(first, 1);
        if (taken)
            QCoreApplication::processEvents();
    }
    std::uint64_t seq_ = 0;
};

TEST_F(MarketTape, TrimmingTheSharedListDropsTheOldestAndEveryCopyFollows) {
    Tape one, two;
    for (int i = 0; i < 6; ++i)
        add({&one, &two});
    auto& market = MarketModel::instance();
    EXPECT_EQ(market.trimTradeGenerales(5, 2), 0u) << "within the slack nothing goes";
    EXPECT_EQ(market.trimTradeGenerales(3, 2), 3u);
    emit market.tradeGeneralesTrimmed(3);
    ASSERT_EQ(Repository::tradeGeneralesCount(), 3u);
    EXPECT_EQ(Repository::tradeGenerales().front().idgenerico(), "t3");
    for (const Tape* tape : {&one, &two}) {
        EXPECT_EQ(tape->model.rowCount(), 3);
        EXPECT_EQ(tape->newestId(), QStringLiteral("t5"));
    }
    // A trimmed id may be listed again (its record went with its row); a kept one is still held.
    EXPECT_TRUE(Repository::takeTradeGeneralId("t0", 100));
    EXPECT_FALSE(Repository::takeTradeGeneralId("t4", 100));
}

// A trim drops the same oldest rows from every copy without a reset (a reset would sort the
// whole list again), also while the frame's new rows are still on their way to it.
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
        seq_ = 0;
        Tape tape;
        for (int i = 0; i < 6; ++i)
            add({&tape});
        for (int i = 0; i < c.pendingBeforeTrim; ++i)
            add({&tape}, false);
        int resets = 0;
        QObject::connect(&tape.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        auto& market = MarketModel::instance();
        const std::size_t gone = market.trimTradeGenerales(c.cap, 0);
        emit market.tradeGeneralesTrimmed(gone);
        QCoreApplication::processEvents();

        const auto shared = Repository::tradeGenerales();
        ASSERT_EQ(tape.model.rowCount(), static_cast<int>(shared.size()));
        for (std::size_t r = 0; r < shared.size(); ++r)
            EXPECT_EQ(tape.model.tradeAt(static_cast<int>(r))->idgenerico(), shared[r].idgenerico()) << r;
        EXPECT_EQ(resets, c.reset ? 1 : 0);
        EXPECT_EQ(tape.newestId(), QString::fromStdString(shared.back().idgenerico()));
    }
}

}  // namespace
