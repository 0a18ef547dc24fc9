#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "blotter/base/SessionSettings.h"
#include "blotter/model/market/CompactTrade.h"
#include "blotter/model/market/TradeListModel.h"

namespace {

messages::Trade sample(const std::string& idGenerico, const std::string& symbol, const std::string& buyer) {
    messages::Trade t;
    t.mutable_t()->set_seconds(1768484730);
    t.mutable_t()->set_nanos(123999999);
    t.set_price(1234.5);
    t.set_qty(1500);
    t.set_amount(1851750);
    t.set_buyer(buyer);
    t.set_seller("035");
    t.set_id("T7");
    t.set_symbol(symbol);
    t.set_settltype(messages::T2);
    t.set_securityexchange(messages::BCS);
    t.set_securitytype(messages::CS);
    t.set_idgenerico(idGenerico);
    return t;
}

// Every field comes back as it came: ids short enough to sit inside the value and long ones,
// names the table holds and names too long for it, bytes a text would not carry, a trade
// without a time (not the same message as one at the epoch) and enum numbers no name has.
TEST(CompactTradeTest, GivesBackTheMessageFieldForField) {
    std::vector<std::pair<const char*, messages::Trade>> cases;
    cases.emplace_back("short ids", sample("S1-9", "SQM-B", "041"));
    cases.emplace_back("long id", sample(std::string(300, 'x') + "-42", "SQM-B", "041"));
    cases.emplace_back("long symbol", sample("S1-9", std::string(40, 's'), "041"));
    cases.emplace_back("long broker code", sample("S1-9", "SQM-B", std::string(33, '9')));
    cases.emplace_back("nul and high bytes", sample(std::string("a\0b\xc3\xb1", 5), "\xc3\x91U",
                                                    std::string("0\0"
                                                                "1",
                                                                3)));
    messages::Trade bare;
    cases.emplace_back("empty", bare);
    messages::Trade atEpoch;
    atEpoch.mutable_t();
    cases.emplace_back("time at the epoch", atEpoch);
    messages::Trade odd = sample("S1-9", "SQM-B", "041");
    odd.set_settltype(static_cast<messages::SettlType>(77));
    odd.set_securityexchange(static_cast<messages::SecurityExchangeMarketData>(-3));
    odd.mutable_t()->set_nanos(-5);
    cases.emplace_back("numbers without a name", odd);

    for (const auto& [what, message] : cases) {
        const CompactTrade compact(message);
        EXPECT_EQ(compact.toTrade().SerializeAsString(), message.SerializeAsString()) << what;
        EXPECT_EQ(compact.idgenerico(), message.idgenerico()) << what;
        EXPECT_EQ(compact.symbol(), message.symbol()) << what;
        EXPECT_EQ(compact.buyer(), message.buyer()) << what;

        messages::TradeGeneral general;
        general.ParseFromString(message.SerializeAsString());
        EXPECT_EQ(CompactTrade(general).toTradeGeneral().SerializeAsString(), message.SerializeAsString()) << what;

        // Copies and moves carry the ids, inline or not, and leave the source whole or empty.
        CompactTrade copy(compact);
        CompactTrade assigned;
        assigned = copy;
        CompactTrade moved(std::move(copy));
        CompactTrade moveAssigned = CompactTrade(sample("other", "X", "058"));
        moveAssigned = std::move(moved);
        auto& self = assigned;
        assigned = self;
        for (const CompactTrade* c : {&assigned, &moveAssigned})
            EXPECT_EQ(c->toTrade().SerializeAsString(), message.SerializeAsString()) << what;
        EXPECT_EQ(compact.toTrade().SerializeAsString(), message.SerializeAsString()) << what;
    }
}

// A list keeps its trades compact: after far more trades than its window the rows are the
// newest ones, in order, and each row shows the texts the tape makes from the message.
TEST(CompactTradeTest, ListKeepsTheNewestWithinItsWindowShowingTheMessagesTexts) {
    TradeListModel model;
    model.setCapacity(40, 5);
    std::vector<messages::Trade> sent;
    const char* brokers[] = {"041", "035", "999"};
    for (int i = 0; i < 300; ++i) {
        // Ids of every length around the inline block's size.
        messages::Trade t = sample(std::string(static_cast<std::size_t>(i % 60), 'k') + std::to_string(i),
                                   i % 2 ? "SQM-B" : "S" + std::to_string(i % 7), brokers[i % 3]);
        t.set_price(100 + i * 0.1);
        t.set_qty(i + 1);
        t.mutable_t()->set_seconds(1768484730 + i);
        t.set_securityexchange(i % 5 == 0 ? messages::BINANCE_MKD : messages::BCS);
        sent.push_back(t);
        model.insert(static_cast<std::uint64_t>(i + 1), {std::make_shared<const messages::Trade>(t)});
    }
    ASSERT_GE(model.size(), 40);
    ASSERT_LE(model.size(), 45);
    const auto first = sent.size() - static_cast<std::size_t>(model.size());
    for (int r = 0; r < model.size(); ++r) {
        const messages::Trade& t = sent[first + static_cast<std::size_t>(r)];
        const auto text = [&](int column) { return model.data(model.index(r, column)).toString(); };
        EXPECT_EQ(text(TradeListModel::TimeColumn), TradeTapeModel::timeText(t.t(), SessionSettings::zone())) << r;
        EXPECT_EQ(text(TradeListModel::PriceColumn), TradeTapeModel::priceText(t.securityexchange(), t.price())) << r;
        EXPECT_EQ(text(TradeListModel::QtyColumn), TradeTapeModel::qtyText(t.securityexchange(), t.qty())) << r;
        EXPECT_EQ(text(TradeListModel::SymbolColumn), QString::fromStdString(t.symbol())) << r;
        EXPECT_EQ(text(TradeListModel::BuyerColumn), TradeTapeModel::brokerText(t.buyer())) << r;
        EXPECT_EQ(text(TradeListModel::SellerColumn), TradeTapeModel::brokerText(t.seller())) << r;
        EXPECT_EQ(text(TradeListModel::IdColumn), QString::fromStdString(t.idgenerico())) << r;
        EXPECT_EQ(model.data(model.index(r, TradeListModel::BuyerColumn), TradeListModel::StyleClassRole).toString(),
                  TradeTapeModel::brokerClass(t.buyer()))
            << r;
        EXPECT_EQ(model.tradeAt(r)->SerializeAsString(), t.SerializeAsString()) << r;
        EXPECT_EQ(model.seqAt(r), first + static_cast<std::size_t>(r) + 1) << r;
    }
    // The window's ids are still checked: a copy of a kept trade is not listed again, one of a
    // trade gone is.
    const int before = model.size();
    model.insert(1000, {std::make_shared<const messages::Trade>(sent.back())});
    EXPECT_EQ(model.size(), before);
    model.insert(1001, {std::make_shared<const messages::Trade>(sent.front())});
    EXPECT_EQ(model.tradeAt(model.size() - 1)->idgenerico(), sent.front().idgenerico());
    EXPECT_EQ(model.seqAt(model.size() - 1), 1001u);
}

}  // namespace

// Names are numbered once for every thread: names first met on several threads at once, from
// messages gone since, read back as they came on another, and do so again when met again.
TEST(CompactTradeTest, NamesMetOnSeveralThreadsReadBackAsTheyCame) {
    constexpr int kThreads = 4;
    constexpr int kNames = 60;
    const auto symbolOf = [](int i) { return "NOMBRE-HILOS-" + std::to_string(i); };
    const auto buyerOf = [](int t, int i) { return std::to_string(700 + (i + t) % kNames); };
    std::vector<std::optional<CompactTrade>> made(kThreads * kNames * 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round)
                for (int i = 0; i < kNames; ++i) {
                    auto message = std::make_unique<messages::Trade>(sample("G", symbolOf(i), buyerOf(t, i)));
                    made[static_cast<std::size_t>((round * kThreads + t) * kNames + i)].emplace(*message);
                }
        });
    for (auto& thread : threads)
        thread.join();
    for (int round = 0; round < 2; ++round)
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kNames; ++i) {
                const auto back = made[static_cast<std::size_t>((round * kThreads + t) * kNames + i)]->toTrade();
                EXPECT_EQ(back.symbol(), symbolOf(i));
                EXPECT_EQ(back.buyer(), buyerOf(t, i));
                EXPECT_EQ(back.seller(), "035");
            }
}
