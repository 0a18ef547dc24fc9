/*
 * Builds one fixed random stream of numbered messages and feeds it to the client twice. The first
 * run dispatches the messages directly in ascending number and captures a digest of the resulting
 * state as the reference. The second resets the shared Repository state, shuffles the same
 * messages, serializes them and sends them through the parser pool into the client pool. A message
 * keeps its original number in both runs, so arrival order can still be told after the shuffle.
 * The test polls until the second digest equals the reference, then reports each part that
 * differs.
 */
#include "blotter/adaptor/ClientActor.h"
#include "module/protocolbuff/tcp/Frame.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/ParseMessageActor.h"

#include "ClientFakes.h"
#include "StateDigest.h"

#include "blotter.pb.h"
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
// Symbols run from S0 to S15; the generators draw a book index modulo this count, so book messages
// stay on books that makeBooks subscribed.
constexpr int kBooks = 16;
constexpr int kOrders = 300;

// The number and its message travel as a pair, so shuffling a vector of events reorders handling
// without renumbering. Copying an event shares the message and does not clone it.
struct Event {
    std::uint64_t seq;
    MessagePtr message;
};

// Used both as the configured dollar symbol and as the symbol of the dollar statistic in
// otherMessage; the two must stay equal for that statistic to count as the dollar's.
constexpr const char* kDollar = "USD/CLP";
const std::vector<std::string> kAccounts{"CTA1", "CTA2", "CTA3"};

// Position i holds the topic of symbol S followed by i. Exchange, settlement and security type
// must match what nameBook sets, or snapshots and statistics would name other books than the
// incremental changes do.
std::vector<std::string> makeBooks() {
    std::vector<std::string> topics;
    for (int i = 0; i < kBooks; ++i)
        topics.push_back(
            *Repository::createSuscripcion("S" + std::to_string(i), messages::BCS, messages::T2, messages::CS));
    return topics;
}

// Fills the fields that name an instrument's book (its topic).
template <typename M>
void nameBook(M& m, int book) {
    m.set_symbol("S" + std::to_string(book));
    m.set_securityexchange(messages::BCS);
    m.set_settltype(messages::T2);
    m.set_securitytype(messages::CS);
}

// One message of each replaced or growing kind besides book changes and lone order reports,
// numbered seq.
MessagePtr otherMessage(std::mt19937& rng, std::uint64_t seq) {
    // Amounts come from the message's number, so two messages for the same key carry different
    // values, and a state that kept the wrong one shows up in the digest.
    const double value = static_cast<double>(seq);
    // Drawn before the switch, even for kinds that ignore it. Adding, removing or moving any draw
    // changes the rest of the stream, since one generator feeds it all.
    const std::string account = kAccounts[rng() % kAccounts.size()];
    // Cases 0 to 20 plus the default make 22 equally likely kinds. A new case needs a larger
    // modulus, or it is never drawn.
    switch (rng() % 22) {
    case 0: {
        auto m = std::make_shared<messages::Statistic>();
        nameBook(*m, static_cast<int>(rng() % kBooks));
        m->set_last(value);
        m->set_bidpx(value - 1);
        m->set_amount(value * 10);
        return m;
    }
    case 1: {
        auto m = std::make_shared<messages::Statistic>();
        m->set_symbol(kDollar);
        m->set_securityexchange(messages::DATATEC_XBCL);
        m->set_settltype(messages::T2);
        m->set_securitytype(messages::CS);
        // Moves slowly with the number: message 5000 gives 905, message 100000 gives 1000.
        m->set_last(900 + value / 1000);
        return m;
    }
    case 2: {
        auto m = std::make_shared<messages::BolsaStats>();
        m->set_id("IPSA");
        m->set_total_volumen(value);
        return m;
    }
    case 3: {
        auto m = std::make_shared<messages::Multibook>();
        m->set_username("ana");
        auto* sub = m->add_submultibook();
        sub->set_positions(static_cast<int>(seq % 10));
        sub->mutable_subscribebook()->set_symbol("S" + std::to_string(seq % kBooks));
        return m;
    }
    case 4: {
        // Copies of one print share an id: a few ids come several times.
        auto m = std::make_shared<messages::TradeGeneral>();
        m->set_idgenerico("TG" + std::to_string(rng() % 400));
        m->set_price(value);
        m->set_symbol("S1");
        return m;
    }
    case 5: {
        auto m = std::make_shared<messages::Trade>();
        nameBook(*m, static_cast<int>(rng() % kBooks));
        // Numbered by message, so no two trades share an id and the list of trades only grows,
        // unlike the repeated ids of the general prints.
        m->set_idgenerico("T" + std::to_string(seq));
        m->set_price(value);
        m->set_qty(1);
        return m;
    }
    case 6: {
        auto m = std::make_shared<messages::Balance>();
        m->set_cuenta(kAccounts[rng() % kAccounts.size()]);
        m->set_cartera(value);
        return m;
    }
    case 7: {
        auto m = std::make_shared<messages::User>();
        m->set_username("ana");
        m->set_phone(std::to_string(seq));
        for (const auto& account : kAccounts)
            m->add_account(account);
        return m;
    }
    case 8: {
        auto m = std::make_shared<messages::News>();
        m->set_texto("noticia " + std::to_string(seq));
        return m;
    }
    case 9: {
        auto m = std::make_shared<messages::PortfolioResponse>();
        m->set_username("ana");
        m->set_nameportfolio("Lista" + std::to_string(rng() % 3));
        // Whole lists and single additions mix on the same three names, so the result depends on
        // which additions are newer than the last whole list.
        m->set_statusportfolio(rng() % 2 ? messages::SNAPSHOT_PORTFOLIO : messages::ADD_ASSET);
        m->mutable_asset()->set_symbol("S" + std::to_string(seq % kBooks));
        return m;
    }
    case 10: {
        auto m = std::make_shared<messages::PreselectResponse>();
        m->set_username("ana");
        auto* o = m->add_orders();
        o->set_id("PRE" + std::to_string(seq));
        o->set_account(account);
        return m;
    }
    case 11: {
        auto m = std::make_shared<messages::SnapshotPositionHistory>();
        m->set_id(account);
        auto* p = m->add_positionshistory();
        p->set_instrument("S1");
        p->set_account(account);
        p->set_availablequantity(value);
        return m;
    }
    case 12: {
        auto m = std::make_shared<messages::SnapshotPositions>();
        m->set_id(account);
        auto* p = m->add_positions();
        p->set_id(account + "-S1");
        p->set_account(account);
        p->set_symbol("S1");
        p->set_qtynet(value);
        return m;
    }
    case 13: {
        auto m = std::make_shared<messages::Patrimonio>();
        m->set_cuenta(account);
        // Two currencies on three accounts give six separate keys, each replaced many times in a
        // long run.
        m->set_currency(rng() % 2 ? messages::CLP : messages::USD);
        m->set_aux_valor_de_mercado(value);
        return m;
    }
    case 14: {
        // Snapshots and lone reports of three baskets share their orders' ids.
        auto m = std::make_shared<messages::SnapshotBasket>();
        const std::string id = "B" + std::to_string(rng() % 3);
        m->mutable_basket()->set_basketid(id);
        m->mutable_basket()->set_totalamount(value);
        for (int i = 0; i < 2; ++i) {
            auto* o = m->mutable_basket()->add_orders();
            // Six order ids per basket, drawn independently, so one snapshot can list the same id
            // twice; both copies then carry the same values.
            const auto n = rng() % 6;
            o->set_id(id + "-O" + std::to_string(n));
            o->set_basketid(id);
            o->set_account(kAccounts[n % kAccounts.size()]);  // an order id is on one account
            o->set_cumqty(value);
        }
        return m;
    }
    case 15: {
        auto m = std::make_shared<messages::Order>();
        const std::string id = "B" + std::to_string(rng() % 3);
        const auto n = rng() % 6;
        // Id and account must be derived exactly as in the basket snapshot above: n = 4 in basket
        // B1 gives B1-O4 on CTA2 in both.
        m->set_id(id + "-O" + std::to_string(n));
        m->set_basketid(id);
        m->set_account(kAccounts[n % kAccounts.size()]);
        m->set_ordstatus(messages::PARTIALLY_FILLED);
        m->set_cumqty(value);
        return m;
    }
    case 16: {
        auto m = std::make_shared<messages::UserList>();
        auto* u = m->add_users();
        u->set_username("ana");
        u->set_phone(std::to_string(seq));
        return m;
    }
    case 17: {
        auto m = std::make_shared<messages::SnapshotTradeGeneral>();
        for (int i = 0; i < 2; ++i) {
            auto* t = m->add_trades();
            // Same id range as the lone prints, so a snapshot can repeat a print that already came
            // alone, at another price.
            t->set_idgenerico("TG" + std::to_string(rng() % 400));
            t->set_price(value);
            t->set_symbol("S1");
        }
        return m;
    }
    case 18: {
        auto m = std::make_shared<messages::SnapshotSimultaneas>();
        m->set_account(account);
        m->add_simultaneas()->set_cantidad(std::to_string(seq));
        return m;
    }
    case 19: {
        auto m = std::make_shared<messages::SnapshotPrestamos>();
        m->set_account(account);
        m->add_prestamos()->set_monto(value);
        return m;
    }
    case 20: {
        auto m = std::make_shared<messages::SecurityList>();
        for (int i = 0; i < 2; ++i) {
            auto* security = m->add_listsecurities();
            // Forty symbols on two exchanges make at most 80 securities, so later lists overlap
            // earlier ones and the text tells which message was kept.
            security->set_symbol("I" + std::to_string(rng() % 40));
            security->set_securityexchange(rng() % 2 ? messages::BCS : messages::FH_IBKR);
            security->set_text(std::to_string(seq));
        }
        return m;
    }
    default: {
        auto m = std::make_shared<messages::SnapshotNews>();
        m->add_news()->set_texto("resumen " + std::to_string(seq));
        m->add_news()->set_texto("portada " + std::to_string(seq));
        return m;
    }
    }
}

// Book changes and execution reports in arrival order, with every other kind between them:
// every order goes NEW, a few partial fills, FILLED, and some are then reported CANCELED too.
std::vector<Event> makeEvents(const std::vector<std::string>& topics) {
    // The fixed seed gives the same stream on each run, and a build with a smaller message count
    // gets the beginning of the longer stream.
    std::mt19937 rng(42);
    // Reports already made for each order; it is also the index of the order's next report.
    std::vector<int> step(kOrders, 0);
    std::vector<int> fills(kOrders);
    for (auto& f : fills)
        f = 1 + static_cast<int>(rng() % 4);
    std::vector<Event> events;
    // Each pass adds exactly one event, so numbers run from 1 to kMessages without gaps or
    // repeats.
    for (std::uint64_t seq = 1; events.size() < static_cast<std::size_t>(kMessages); ++seq) {
        const int o = static_cast<int>(rng() % kOrders);
        // Of ten values, 0 is a whole book, 1 to 3 a book change, 4 to 6 an order report and 7 to
        // 9 another kind.
        const auto kind = rng() % 10;
        if (kind >= 7) {
            events.push_back({seq, otherMessage(rng, seq)});
            continue;
        }
        if (kind == 0) {
            // A whole book again, as after a subscription.
            auto snapshot = std::make_shared<messages::Snapshot>();
            nameBook(*snapshot, static_cast<int>(rng() % kBooks));
            for (int i = 0; i < 3; ++i) {
                auto* bid = snapshot->add_bids();
                // Prices never cross, whatever mix of messages a book holds: bids reach at most 96
                // here and 196 in the changes below, while asks start at 210 here and at 200
                // below.
                bid->set_price(90.0 + static_cast<double>(seq % 7) - i);
                bid->set_size(static_cast<double>(seq));
                auto* ask = snapshot->add_asks();
                ask->set_price(210.0 + static_cast<double>(seq % 5) + i);
                ask->set_size(static_cast<double>(seq + 2));
            }
            snapshot->mutable_statistic()->set_last(static_cast<double>(seq));
            events.push_back({seq, snapshot});
            continue;
        }
        // One order in three gets a second final report after its fill.
        const int last = fills[o] + (o % 3 == 0 ? 1 : 0);
        // Orders with no reports left yield a book change instead. With two fills, order 3 has
        // last = 3 and reports at steps 0 to 3 (new, partial, filled, canceled); order 4 has last
        // = 2 and stops after filled.
        if (kind < 4 || step[o] > last) {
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
        order->set_account(kAccounts[static_cast<std::size_t>(o) % kAccounts.size()]);
        const int s = step[o]++;
        if (s == 0) {
            order->set_exectype(messages::EXEC_NEW);
            order->set_ordstatus(messages::NEW);
        } else if (s > fills[o]) {
            // Only orders whose index divides by three get here, always after their FILLED. Two
            // final states compete, so the shuffled run must settle on the same one as the ordered
            // run.
            order->set_exectype(messages::EXEC_CANCELED);
            order->set_ordstatus(messages::CANCELED);
        } else {
            order->set_exectype(messages::EXEC_TRADE);
            order->set_ordstatus(s == fills[o] ? messages::FILLED : messages::PARTIALLY_FILLED);
            // Cumulative, not per fill: an order with three fills reports 100, 200 and 300.
            order->set_cumqty(s * 100.0);
            // Order id plus step, such as ORD7-2, keeps each fill a distinct execution.
            order->set_execid(order->id() + "-" + std::to_string(s));
        }
        events.push_back({seq, order});
    }
    return events;
}

class ClientStressTest : public ::testing::Test, public ClientFixtureBase {};

}  // namespace

// Every part of the state that messages replace or grow ends the same whether the messages are
// handled one by one in arrival order or shuffled through the parse and client pools.
TEST_F(ClientStressTest, ShuffledMessagesThroughThePoolsEndInTheInOrderState) {
    Repository::setDolarSymbol(QString::fromLatin1(kDollar));
    auto topics = makeBooks();
    // Made once for both runs. The book changes hold the topics of the first makeBooks call, so
    // the second call has to yield the same strings.
    const auto events = makeEvents(topics);

    for (const auto& e : events)
        ClientActor::dispatch(DecodedMessage{e.seq, e.message});
    // Work that dispatch left queued has to finish before the capture, or the reference would miss
    // the last messages.
    drain();
    const StateDigest reference = captureState(kAccounts);
    // Guards the comparison: two empty states would also be equal.
    ASSERT_FALSE(OrdersModel::instance().workingOrders().empty());
    ASSERT_FALSE(MarketModel::instance().tradeGenerales().empty());

    // The reset comes first, so that nothing of the ordered run can satisfy the comparison; the
    // sender, dollar symbol and books are then set up again before any message arrives.
    Repository::resetForTests();
    Repository::setSenderForTests([](const google::protobuf::Message&) { return true; });
    Repository::setDolarSymbol(QString::fromLatin1(kDollar));
    topics = makeBooks();

    auto shuffled = events;
    // Shuffles a copy, with a generator separate from the one that built the stream.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    auto& system = Repository::actorSystem();
    // The client pool is created first because the parsers are given it as their destination.
    auto clients = ClientActor::createPool(system);
    auto parsers = ParseMessageActor::createPool(system, clients);
    for (const auto& e : shuffled) {
        // The ordered run took the message objects directly; here they go through bytes, so
        // anything lost in serializing or parsing also shows as a difference.
        auto bytes = MessageUtilHV::serializeMessageByteBuffer(*e.message);
        ASSERT_TRUE(bytes) << e.message->GetTypeName();
        auto frame = std::make_shared<const std::string>(std::move(*bytes));
        // Sending does not wait for handling, so the loop can end with frames still pending. The
        // frame carries the original number, not the shuffled position.
        caf::anon_send(parsers, Frame{e.seq, std::move(frame)});
    }
    const bool same =
        waitFor([&] { return captureState(kAccounts).digest() == reference.digest(); }, std::chrono::seconds(60));
    // Captured anew after the wait: on a timeout it shows how far the state got, and after a match
    // it still catches a change made by a message handled later.
    const StateDigest last = captureState(kAccounts);
    EXPECT_TRUE(same);
    // Cuts each part to 600 characters to keep failures readable, and marks a part that one of the
    // states lacks.
    const auto excerpt = [](const StateDigest& d, const std::string& part) {
        const auto it = d.parts.find(part);
        return it == d.parts.end() ? std::string("(none)") : it->second.substr(0, 600);
    };
    for (const auto& part : last.differingParts(reference))
        ADD_FAILURE() << "differs: " << part << "\nshuffled:\n"
                      << excerpt(last, part) << "\nin order:\n"
                      << excerpt(reference, part);
    // Parsers stop before the clients they feed, the reverse of creation.
    ParseMessageActor::stopPool(parsers);
    ClientActor::stopPool(clients);
}
