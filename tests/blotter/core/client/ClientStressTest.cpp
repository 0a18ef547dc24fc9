#include "blotter/adaptor/ClientActor.h"
#include "module/protocolbuff/tcp/Frame.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/ParseMessageActor.h"

#include "ClientFakes.h"

#include "marketdata.pb.h"
#include "routing.pb.h"

#include <caf/send.hpp>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

using namespace clienttest;

namespace {

// Shuffled messages pushed through the pools: the 100,000 the system is meant to hold, fewer
// under the sanitizers, which slow the actor hand-offs a great deal (the thread sanitizer most).
#if defined(__SANITIZE_THREAD__)
constexpr int kMessages = 300;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kMessages = 20000;
#else
constexpr int kMessages = 100000;
#endif
constexpr int kBooks = 16;
constexpr int kOrders = 300;

struct Event {
    std::uint64_t seq;
    MessagePtr message;
};

using Levels = std::vector<std::pair<double, double>>;
struct State {
    std::map<std::string, std::pair<Levels, Levels>> books;
    std::map<std::string, std::tuple<int, double>> orders;  // id -> status, cumQty
    std::vector<std::string> executions;                    // execIds in list order
    bool operator==(const State&) const = default;
};

Levels levelsOf(const BookSideModel& side) {
    Levels out;
    for (const auto& row : side.rows())
        out.emplace_back(row->getPriceValue(), row->getSizeValue());
    return out;
}

std::vector<std::string> makeBooks() {
    std::vector<std::string> topics;
    for (int i = 0; i < kBooks; ++i)
        topics.push_back(
            *Repository::createSuscripcion("S" + std::to_string(i), messages::BCS, messages::T2, messages::CS));
    return topics;
}

State capture(const std::vector<std::string>& topics) {
    State s;
    for (const auto& t : topics) {
        auto book = Repository::book(t);
        s.books[t] = {levelsOf(*book->getBidBook()), levelsOf(*book->getAskBook())};
    }
    for (const auto& row : Repository::workingOrders())
        s.orders[row.order.id()] = {row.order.ordstatus(), row.order.cumqty()};
    for (const auto& row : Repository::executedOrders())
        s.executions.push_back(row.order.execid());
    return s;
}

// Book refills and execution reports in arrival order: every order goes NEW, a few partial
// fills, then FILLED.
std::vector<Event> makeEvents(const std::vector<std::string>& topics) {
    std::mt19937 rng(42);
    std::vector<int> step(kOrders, 0);
    std::vector<int> fills(kOrders);
    for (auto& f : fills)
        f = 1 + static_cast<int>(rng() % 4);
    std::vector<Event> events;
    for (std::uint64_t seq = 1; events.size() < static_cast<std::size_t>(kMessages); ++seq) {
        const int o = static_cast<int>(rng() % kOrders);
        if (rng() % 10 < 6 || step[o] > fills[o]) {
            auto book = std::make_shared<messages::IncrementalBook>();
            book->set_id(topics[rng() % topics.size()]);
            const int n = 1 + static_cast<int>(rng() % 5);
            for (int i = 0; i < n; ++i) {
                auto* bid = book->add_bids();
                bid->set_price(100.0 + static_cast<double>(seq % 97) - i);
                bid->set_size(static_cast<double>(seq));
                auto* ask = book->add_asks();
                ask->set_price(200.0 + static_cast<double>(seq % 89) + i);
                ask->set_size(static_cast<double>(seq + 1));
            }
            events.push_back({seq, book});
            continue;
        }
        auto order = std::make_shared<messages::Order>();
        order->set_id("ORD" + std::to_string(o));
        const int s = step[o]++;
        if (s == 0) {
            order->set_exectype(messages::EXEC_NEW);
            order->set_ordstatus(messages::NEW);
        } else {
            order->set_exectype(messages::EXEC_TRADE);
            order->set_ordstatus(s == fills[o] ? messages::FILLED : messages::PARTIALLY_FILLED);
            order->set_cumqty(s * 100.0);
            order->set_execid(order->id() + "-" + std::to_string(s));
        }
        events.push_back({seq, order});
    }
    return events;
}

class ClientStressTest : public ::testing::Test, public ClientFixtureBase {};

}  // namespace

TEST_F(ClientStressTest, ShuffledRefillsAndReportsEndAsTheInOrderRun) {
    auto topics = makeBooks();
    const auto events = makeEvents(topics);

    for (const auto& e : events)
        ClientActor::dispatch(DecodedMessage{e.seq, e.message});
    drain();
    const State reference = capture(topics);
    ASSERT_EQ(reference.books.size(), static_cast<std::size_t>(kBooks));
    ASSERT_FALSE(reference.orders.empty());

    Repository::resetForTests();
    Repository::setSenderForTests([](const google::protobuf::Message&) { return true; });
    topics = makeBooks();

    auto shuffled = events;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    auto& system = Repository::actorSystem();
    auto clients = ClientActor::createPool(system);
    auto parsers = ParseMessageActor::createPool(system, clients);
    for (const auto& e : shuffled) {
        auto bytes = MessageUtilHV::serializeMessageByteBuffer(*e.message);
        ASSERT_TRUE(bytes);
        caf::anon_send(parsers, Frame{e.seq, std::make_shared<const std::string>(std::move(*bytes))});
    }
    EXPECT_TRUE(waitFor([&] { return capture(topics) == reference; }, std::chrono::seconds(60)));
    const State last = capture(topics);
    EXPECT_EQ(last.orders, reference.orders);
    EXPECT_EQ(last.executions, reference.executions);
    EXPECT_TRUE(last.books == reference.books);
    ParseMessageActor::stopPool(parsers);
    ClientActor::stopPool(clients);
}
