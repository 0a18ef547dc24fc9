#include "blotter/adaptor/ClientActor.h"

#include "support/LogSinks.h"

#include "ClientFakes.h"
#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/tcp/HeldRefill.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/SupersedeMarks.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <caf/send.hpp>

#include <QtCore/QEvent>

#include <google/protobuf/unknown_field_set.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include <atomic>
#include <thread>

using namespace clienttest;

namespace {

template <typename T>
MessagePtr msg(const std::function<void(T&)>& fill = {}) {
    auto m = std::make_shared<T>();
    if (fill)
        fill(*m);
    return m;
}

messages::DataBook level(double price, double size) {
    messages::DataBook l;
    l.set_price(price);
    l.set_size(size);
    l.set_securityexchange(messages::BCS);
    l.set_symbol("SQM-B");
    return l;
}

class ClientActorTest : public ::testing::Test, public ClientFixtureBase {
protected:
    void SetUp() override {
        models.connectAll();
        Repository::setDolarSymbol(QStringLiteral("USD/CLP"));
        Repository::setUsername(QStringLiteral("ana"));
        // The record the reports below are the user's by (kept without a signal: the journal
        // starts empty).
        messages::User record;
        record.set_username("ana");
        record.add_account(kAccount);
        UserModel::instance().keepUser(record);
        Repository::sound = true;
        topic = *Repository::createSuscripcion("sqm-b", messages::BCS, messages::T2, messages::CS);
        drain();
    }
    static constexpr const char* kAccount = "CTA201";
    // Without a number each message arrives after the ones before it, as frames do.
    bool run(const MessagePtr& m, std::optional<std::uint64_t> seq = std::nullopt) {
        const bool taken = ClientActor::dispatch(DecodedMessage{seq ? *seq : nextSeq++, m});
        drain();
        return taken;
    }
    std::string topic;
    std::uint64_t nextSeq = 1000;
};

struct Row {
    const char* type;
    std::function<MessagePtr()> make;
    std::function<bool(const Journal&)> effect;
};

bool bidsShown(const std::string& topic, int n) {
    auto book = Repository::book(topic);
    return book && book->getBidBook()->rowCount() == n;
}

}  // namespace

TEST_F(ClientActorTest, TheReceiveTableHasTheThirtyTwoCasesInOrder) {
    const auto table = ClientActor::receiveTable();
    ASSERT_EQ(table.size(), 32u);
    const std::vector<std::string> order{"TransportingObjects",
                                         "PortfolioResponse",
                                         "PreselectResponse",
                                         "SnapshotPositionHistory",
                                         "SnapshotPositions",
                                         "Patrimonio",
                                         "Balance",
                                         "Notification",
                                         "Snapshot",
                                         "Order",
                                         "Connect",
                                         "Pong",
                                         "Ping",
                                         "Disconnect",
                                         "OrderCancelReject",
                                         "IncrementalBook",
                                         "Rejected",
                                         "Statistic",
                                         "Trade",
                                         "News",
                                         "SnapshotNews",
                                         "NotificationResponse",
                                         "SnapshotBasket",
                                         "UserList",
                                         "User",
                                         "Multibook",
                                         "TradeGeneral",
                                         "SnapshotTradeGeneral",
                                         "SnapshotSimultaneas",
                                         "SecurityList",
                                         "SnapshotPrestamos",
                                         "BolsaStats"};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(table[i].type, order[i]) << "case " << i + 1;
    EXPECT_EQ(table[8].handler, "onSnappshot");
    EXPECT_EQ(table[16].handler, "onmkdReject");
}

// Every case reaches its handler: one message, one observable effect.
TEST_F(ClientActorTest, EveryCaseReachesItsHandler) {
    using namespace messages;
    const std::string t = topic;
    const std::vector<Row> rows{
        {"PortfolioResponse", [] { return msg<PortfolioResponse>([](auto& m) { m.set_nameportfolio("P1"); }); },
         [](const Journal& j) { return j.has("portfolio:P1"); }},
        {"PreselectResponse",
         [] {
             return msg<PreselectResponse>([](auto& m) {
                 m.add_orders();
                 m.add_orders();
             });
         },
         [](const Journal& j) { return j.has("preselect:2") && Repository::pendingPreselect()->size() == 2; }},
        {"SnapshotPositionHistory",
         [] {
             return msg<SnapshotPositionHistory>([](auto& m) {
                 m.set_id(kAccount);
                 m.add_positionshistory();
             });
         },
         [](const Journal& j) { return j.has(std::string("custody:") + kAccount); }},
        {"SnapshotPositions", [] { return msg<SnapshotPositions>([](auto& m) { m.set_id(kAccount); }); },
         [](const Journal& j) { return j.has(std::string("positions:") + kAccount); }},
        {"Patrimonio", [] { return msg<Patrimonio>([](auto& m) { m.set_cuenta(kAccount); }); },
         [](const Journal& j) { return j.has("patrimonio"); }},
        {"Balance", [] { return msg<Balance>([](auto& m) { m.set_cuenta(kAccount); }); },
         [](const Journal& j) { return j.has(std::string("balance:") + kAccount) && Repository::balance(kAccount); }},
        {"Notification",
         [] {
             return msg<Notification>([](auto& m) {
                 m.set_title("Aviso");
                 m.set_message("x");
                 m.set_level(WARN);
             });
         },
         [](const Journal& j) { return j.has("popup:Aviso|x"); }},
        {"Snapshot",
         [] {
             return msg<Snapshot>([](auto& m) {
                 m.set_symbol("SQM-B");
                 m.set_securityexchange(BCS);
                 m.set_settltype(T2);
                 *m.add_bids() = level(100, 5);
             });
         },
         [t](const Journal&) { return bidsShown(t, 1); }},
        {"Order",
         [] {
             return msg<Order>([](auto& m) {
                 m.set_id("O1");
                 m.set_account(kAccount);
                 m.set_exectype(EXEC_NEW);
             });
         },
         [](const Journal& j) { return j.has("ordersChanged:1") && j.has("sound:new"); }},
        {"Connect",
         [] {
             return msg<Connect>([](auto& m) {
                 m.set_text("hola");
                 m.set_password("x");
             });
         },
         [](const Journal& j) {
             auto sent = j.sentOf<Connect>();
             return sent.size() == 1 && sent[0].username() == "ana" && sent[0].text() == "hola" &&
                    j.has("console:Services Connection") && j.has("popup:Service|Service Connected");
         }},
        {"Pong", [] { return msg<Pong>(); }, [](const Journal& j) { return j.size() == 0 && j.sentCount() == 0; }},
        {"Ping", [] { return msg<Ping>(); }, [](const Journal& j) { return j.size() == 0 && j.sentCount() == 0; }},
        {"Disconnect", [] { return msg<Disconnect>(); },
         [](const Journal& j) {
             return j.has("accountCleared") && j.has("connected:0") && j.has("console:Error Services");
         }},
        {"OrderCancelReject", [] { return msg<OrderCancelReject>([](auto& m) { m.set_text("no"); }); },
         [](const Journal& j) { return j.has("popup:Rejected|no"); }},
        {"IncrementalBook",
         [t] {
             return msg<IncrementalBook>([t](auto& m) {
                 m.set_id(t);
                 *m.add_bids() = level(1, 1);
                 *m.add_bids() = level(2, 1);
             });
         },
         [t](const Journal&) { return bidsShown(t, 2); }},
        {"Rejected",
         [] {
             return msg<Rejected>([](auto& m) {
                 m.set_text("sin datos");
                 m.set_reason("R");
             });
         },
         [](const Journal& j) { return j.has("popup:Rechazo MKD|sin datos"); }},
        {"Statistic",
         [] {
             return msg<Statistic>([](auto& m) {
                 m.set_symbol("SQM-B");
                 m.set_securityexchange(BCS);
                 m.set_settltype(T2);
                 m.set_bidpx(10);
             });
         },
         [t](const Journal&) {
             // The book's statistic shows it, on the UI thread.
             const auto book = Repository::book(t);
             return book && book->getStatisticVO()->appliedSeq().has_value() &&
                    book->getStatisticVO()->getStatistic()->bidpx() == 10;
         }},
        {"Trade",
         [] {
             return msg<Trade>([](auto& m) {
                 m.set_symbol("SQM-B");
                 m.set_securityexchange(BCS);
                 m.set_settltype(T2);
                 m.set_idgenerico("T1");
             });
         },
         [t](const Journal&) { return Repository::book(t)->getTradesVO()->rowCount() == 1; }},
        {"News",
         [] {
             return msg<News>([](auto& m) {
                 m.set_lineoftext("L");
                 m.set_texto("T");
             });
         },
         [](const Journal& j) { return j.has("news:0:1") && j.has("popup:Noticias|L\nT"); }},
        {"SnapshotNews",
         [] {
             return msg<SnapshotNews>([](auto& m) {
                 m.add_news()->set_lineoftext("A");
                 m.add_news()->set_lineoftext("B");
             });
         },
         [](const Journal& j) { return j.has("news:1:2") && Repository::newsList().size() == 3; }},
        {"NotificationResponse",
         [] { return msg<NotificationResponse>([](auto& m) { m.add_notificationlist()->set_title("N1"); }); },
         [](const Journal& j) { return j.has("console:N1"); }},
        {"SnapshotBasket",
         [] {
             return msg<SnapshotBasket>([](auto& m) {
                 m.mutable_basket()->set_basketid("B1");
                 auto* o = m.mutable_basket()->add_orders();
                 o->set_id("BO");
                 o->set_account(kAccount);
             });
         },
         [](const Journal& j) { return j.has("basketChanged:B1") && Repository::basket("B1")->orders.size() == 1; }},
        {"UserList", [] { return msg<UserList>([](auto& m) { m.add_users(); }); },
         [](const Journal& j) { return j.has("users:1"); }},
        {"User",
         [] {
             return msg<User>([](auto& m) {
                 m.set_username("ana");
                 m.add_account(kAccount);
                 m.set_isadmin(true);
                 m.mutable_roles()->set_perfil("basico");
             });
         },
         [](const Journal& j) {
             return j.has("admin:1") && j.has("light:1") && j.has("user:ana") && Repository::user() &&
                    !j.sentOf<Subscribe>().empty();
         }},
        {"Multibook", [] { return msg<Multibook>([](auto& m) { m.set_username("ana"); }); },
         [](const Journal&) { return Repository::multibook().has_value(); }},
        {"TradeGeneral", [] { return msg<TradeGeneral>([](auto& m) { m.set_idgenerico("G1"); }); },
         [](const Journal& j) { return j.has("tape:0:1") && j.has("tapeCount:1"); }},
        {"SnapshotTradeGeneral",
         [] {
             return msg<SnapshotTradeGeneral>([](auto& m) {
                 m.add_trades();
                 m.add_trades();
             });
         },
         [](const Journal& j) {
             return j.has("tape:1:2") && !j.has("tapeCount:") && Repository::tradeGenerales().size() == 3;
         }},
        {"SnapshotSimultaneas", [] { return msg<SnapshotSimultaneas>([](auto& m) { m.set_account(kAccount); }); },
         [](const Journal& j) { return j.has(std::string("simultaneas:") + kAccount); }},
        {"SecurityList",
         [] {
             return msg<SecurityList>([](auto& m) {
                 auto* s = m.add_listsecurities();
                 s->set_symbol("CHILE");
                 s->set_securityexchange(BCS);
             });
         },
         [](const Journal& j) {
             // The dollar is held; this link was already asked for it (at the user record).
             const auto held = Repository::subscriptions();
             return Repository::security("CHILE", "BCS") && j.sentOf<Subscribe>().empty() &&
                    std::any_of(held.begin(), held.end(), [](const Subscribe& s) { return s.symbol() == "USD/CLP"; });
         }},
        {"SnapshotPrestamos", [] { return msg<SnapshotPrestamos>([](auto& m) { m.set_account(kAccount); }); },
         [](const Journal& j) { return j.has(std::string("prestamos:") + kAccount); }},
        {"BolsaStats", [] { return msg<BolsaStats>([](auto& m) { m.set_id("S"); }); },
         [](const Journal&) { return Repository::stats().has_value(); }},
    };
    ASSERT_EQ(rows.size(), 31u);  // plus the envelope, below
    std::uint64_t seq = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        {
            std::lock_guard lock(journal.mutex);
            journal.lines.clear();
        }
        journal.sent->clear();
        const auto m = row.make();
        EXPECT_EQ(m->GetDescriptor()->name(), row.type);
        EXPECT_TRUE(run(m, ++seq));
        EXPECT_TRUE(row.effect(journal));
    }
}

static void clearJournal(Journal& journal) {
    {
        std::lock_guard lock(journal.mutex);
        journal.lines.clear();
    }
    journal.sent->clear();
}

TEST_F(ClientActorTest, TypesWithoutACaseChangeNothing) {
    using namespace messages;
    clearJournal(journal);
    for (const auto& m : {msg<Subscribe>(), msg<Basket>(), msg<NewOrderRequest>(), msg<PortfolioRequest>()}) {
        EXPECT_FALSE(run(m)) << m->GetTypeName();
    }
    EXPECT_EQ(journal.size(), 0u);
    EXPECT_EQ(journal.sentCount(), 0u);
}

TEST_F(ClientActorTest, AMessageNoCaseTakesIsLoggedAtDebugWithItsType) {
    auto logger = LogConfig::get(ClientActor::kLoggerName);
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%l %v");
    const auto level = logger->level();
    logsinks::add(logger, sink);
    logger->set_level(spdlog::level::debug);
    EXPECT_FALSE(run(msg<messages::NewOrderRequest>()));
    EXPECT_TRUE(run(msg<messages::Pong>()));
    logsinks::remove(logger, sink);
    logger->set_level(level);
    EXPECT_NE(out.str().find("debug"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("messages.NewOrderRequest"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Pong"), std::string::npos) << out.str();
}

TEST_F(ClientActorTest, MissingBooksAreDroppedAndBlankFieldsFollowTheirRules) {
    using namespace messages;
    const auto before = Repository::bookCount();
    // A snapshot whose statistic names another security type finds no book.
    EXPECT_TRUE(run(msg<Snapshot>([](auto& m) {
        m.set_symbol("SQM-B");
        m.set_securityexchange(BCS);
        m.set_settltype(T2);
        m.mutable_statistic()->set_securitytype(CFI);
        *m.add_bids() = level(1, 1);
    })));
    EXPECT_TRUE(run(msg<IncrementalBook>([](auto& m) {
        m.set_id("NADA");
        *m.add_bids() = level(1, 1);
    })));
    EXPECT_TRUE(bidsShown(topic, 0));
    EXPECT_EQ(Repository::bookCount(), before);
    // An incremental book is found by its id alone.
    EXPECT_TRUE(run(msg<IncrementalBook>([this](auto& m) {
        m.set_id(topic);
        m.set_symbol("OTRO");
        *m.add_asks() = level(3, 1);
    })));
    EXPECT_EQ(Repository::book(topic)->getAskBook()->rowCount(), 1);
    // Empty trade ids are taken every time; a repeated non-empty one once.
    for (const char* id : {"", "", "X", "X"})
        run(msg<TradeGeneral>([id](auto& m) { m.set_idgenerico(id); }));
    EXPECT_EQ(Repository::tradeGenerales().size(), 3u);
    EXPECT_TRUE(journal.has("tapeCount:3"));
}

TEST_F(ClientActorTest, ABatchHandsEachBookItsNewestRefillAndEveryOtherMessage) {
    using namespace messages;
    const std::string other = *Repository::createSuscripcion("chile", BCS, T2, CS);
    auto refill = [](const std::string& id, int bids) {
        return msg<IncrementalBook>([&](auto& m) {
            m.set_id(id);
            for (int i = 0; i < bids; ++i)
                *m.add_bids() = level(100 + i, 1);
        });
    };
    // Not in arrival order (a batch is not sorted by number): the newest is not the last.
    ClientActor::dispatchBatch({
        {10, refill(topic, 1)},
        {11, refill(other, 4)},
        {14, refill(topic, 3)},
        {12, msg<TradeGeneral>([](auto& m) { m.set_idgenerico("G1"); })},
        {13, refill(topic, 2)},
    });
    drain();
    EXPECT_TRUE(bidsShown(topic, 3));
    EXPECT_EQ(Repository::book(topic)->appliedBookSeq(), std::optional<std::uint64_t>(14));
    EXPECT_TRUE(bidsShown(other, 4));
    EXPECT_EQ(Repository::tradeGenerales().size(), 1u);
    // A later batch with only older refills changes nothing.
    ClientActor::dispatchBatch({{9, refill(topic, 5)}, {8, refill(topic, 6)}});
    drain();
    EXPECT_TRUE(bidsShown(topic, 3));
}

// A refill or statistic that a newer one read after it overtook while it waited, decoded, for a
// client actor is not applied: the book shows what it showed until the newer one comes, and then
// that. Trades between them are applied all the same, in their order.
TEST_F(ClientActorTest, ARefillOrStatisticOvertakenSinceItsDecodeIsNotAppliedButTradesAre) {
    using namespace messages;
    const auto refill = [&](int bids) {
        IncrementalBook m;
        m.set_id(topic);
        for (int i = 0; i < bids; ++i)
            *m.add_bids() = level(100 + i, 1);
        return m;
    };
    const auto statistic = [](double last) {
        Statistic m;
        m.set_symbol("SQM-B");
        m.set_securityexchange(BCS);
        m.set_settltype(T2);
        m.set_last(last);
        m.set_bidpx(last);
        m.mutable_ohlcv()->mutable_t()->set_seconds(600);
        m.mutable_ohlcv()->set_close(last);
        return m;
    };
    const auto tradeOf = [](const char* id) {
        Trade m;
        m.set_symbol("SQM-B");
        m.set_securityexchange(BCS);
        m.set_settltype(T2);
        m.set_idgenerico(id);
        return m;
    };
    auto marks = std::make_shared<SupersedeMarks>();
    // As the reader notes each frame and a parse actor decodes it.
    const auto read = [&](std::uint64_t seq, const google::protobuf::Message& m) {
        const std::string frame = *MessageUtilHV::serializeMessageByteBuffer(m);
        return DecodedMessage{seq, MessageUtilHV::onDeserializeMessage(frame), false, marks->note(frame, seq)};
    };
    const auto shownLast = [&] {
        const auto s = Repository::book(topic)->getStatisticVO()->getStatistic();
        return s ? s->last() : -1.0;
    };
    const auto batch = [&](std::vector<DecodedMessage> messages) {
        return DecodedBatch{std::move(messages), nullptr, marks};
    };

    ClientActor::dispatchBatch(batch({read(1, refill(1)), read(2, statistic(10))}));
    drain();
    ASSERT_EQ(Repository::book(topic)->appliedBookSeq(), std::optional<std::uint64_t>(1));
    ASSERT_EQ(shownLast(), 10);

    // All of it read before the first of these batches is handled.
    const DecodedBatch first = batch({read(3, refill(2)), read(4, tradeOf("T1")), read(5, statistic(11))});
    const DecodedBatch second = batch({read(6, tradeOf("T2")), read(7, refill(3)), read(8, statistic(12))});
    const auto before = ClientActor::overtakenInBatches();
    ClientActor::dispatchBatch(first);
    drain();
    EXPECT_EQ(Repository::book(topic)->appliedBookSeq(), std::optional<std::uint64_t>(1));
    EXPECT_EQ(shownLast(), 10);
    EXPECT_EQ(Repository::book(topic)->getTradesVO()->rowCount(), 1);
    EXPECT_EQ(marks->skippedUnapplied(), 2u);
    EXPECT_EQ(ClientActor::overtakenInBatches() - before, 2u);

    ClientActor::dispatchBatch(second);
    drain();
    EXPECT_EQ(Repository::book(topic)->appliedBookSeq(), std::optional<std::uint64_t>(7));
    EXPECT_TRUE(bidsShown(topic, 3));
    EXPECT_EQ(shownLast(), 12);
    const auto candles = Repository::book(topic)->candles().candles();
    ASSERT_EQ(candles.size(), 1u);
    EXPECT_EQ(candles[0].close, 12);
    // Both trades, each with its arrival number.
    const auto* trades = Repository::book(topic)->getTradesVO();
    ASSERT_EQ(trades->rowCount(), 2);
    std::vector<std::uint64_t> seqs{trades->seqAt(0), trades->seqAt(1)};
    std::sort(seqs.begin(), seqs.end());
    EXPECT_EQ(seqs, (std::vector<std::uint64_t>{4, 6}));
    EXPECT_EQ(marks->skippedUnapplied(), 2u);
}

TEST_F(ClientActorTest, ABookKeepsItsOwnCopyOfARefillDecodedOnABatchArena) {
    auto onArena = [&](std::weak_ptr<google::protobuf::Arena>& held, int levels) {
        auto arena = std::make_shared<google::protobuf::Arena>();
        auto* m = google::protobuf::Arena::CreateMessage<messages::IncrementalBook>(arena.get());
        m->set_id(topic);
        for (int i = 0; i < levels; ++i)
            *m->add_bids() = level(100 + i, 1);
        held = arena;
        return MessagePtr(arena, m);
    };
    std::weak_ptr<google::protobuf::Arena> held;
    ClientActor::dispatchBatch({{20, onArena(held, 3)}});
    EXPECT_TRUE(held.expired()) << "a book nobody shows holds the batch's arena";
    drain();
    EXPECT_TRUE(bidsShown(topic, 3));
    EXPECT_EQ(Repository::book(topic)->appliedBookSeq(), std::optional<std::uint64_t>(20));

    // A shown book makes its rows from the arena's message as it is handed over, and keeps
    // neither the message nor the arena for the UI thread.
    auto book = Repository::book(topic);
    QObject watcher;
    QObject::connect(book->getBidBook(), &QAbstractItemModel::rowsInserted, &watcher, [] {});
    ASSERT_TRUE(book->isShown());
    ClientActor::dispatchBatch({{21, onArena(held, 2)}});
    EXPECT_TRUE(held.expired()) << "the shown book holds the batch's arena until the UI thread runs";
    drain();
    EXPECT_TRUE(bidsShown(topic, 2));
    std::weak_ptr<google::protobuf::Arena> next;
    ClientActor::dispatchBatch({{22, onArena(next, 4)}});
    EXPECT_TRUE(held.expired()) << "the applied refill's arena is still held";
    drain();
    EXPECT_TRUE(bidsShown(topic, 4));
}

// A refill alone on its arena holds no other message: a book nobody shows keeps it as it came
// until a newer one replaces it.
TEST_F(ClientActorTest, ARefillAloneOnItsArenaIsKeptAsItCame) {
    const auto onArena = [&](std::weak_ptr<google::protobuf::Arena>& held, double price) {
        auto arena = std::make_shared<google::protobuf::Arena>();
        auto* m = google::protobuf::Arena::CreateMessage<messages::IncrementalBook>(arena.get());
        m->set_id(topic);
        *m->add_bids() = level(price, 1);
        held = arena;
        return MessagePtr(arena, m);
    };
    const auto book = Repository::book(topic);
    ASSERT_NE(book, nullptr);
    ASSERT_FALSE(book->isShown());
    std::weak_ptr<google::protobuf::Arena> first;
    ClientActor::dispatchBatch({DecodedMessage{30, onArena(first, 100), true}});
    drain();
    EXPECT_FALSE(first.expired()) << "the refill was copied";
    EXPECT_TRUE(book->getBidBook()->waitsToBeBuilt());
    EXPECT_TRUE(bidsShown(topic, 1));

    std::weak_ptr<google::protobuf::Arena> second;
    ClientActor::dispatchBatch({DecodedMessage{31, onArena(second, 101), true}});
    drain();
    ClientActor::dispatchBatch({DecodedMessage{32, onArena(second, 102), true}});
    EXPECT_TRUE(first.expired()) << "the replaced refill is still held";
    drain();
    EXPECT_EQ(book->appliedBookSeq(), std::optional<std::uint64_t>(32));
}

// A refill passed on undecoded reaches its book by the id read from it: in a batch each book
// gets its newest, as decoded ones do. A statistic alone on its arena is kept by its model as
// it came; one on a shared arena is copied.
TEST_F(ClientActorTest, HeldRefillsReachTheirBooksAndAStatisticAloneIsKeptAsItCame) {
    using namespace messages;
    const std::string other = *Repository::createSuscripcion("chile", BCS, T2, CS);
    const auto held = [](const std::string& id, int bids) {
        IncrementalBook m;
        m.set_id(id);
        for (int i = 0; i < bids; ++i)
            *m.add_bids() = level(100 + i, 1);
        return DecodedMessage{0, nullptr, true, 0, HeldRefill::of(*MessageUtilHV::serializeMessageByteBuffer(m))};
    };
    const auto at = [](std::uint64_t seq, DecodedMessage m) {
        m.seq = seq;
        return m;
    };
    ClientActor::dispatchBatch({at(40, held(topic, 1)), at(42, held(other, 2))});
    drain();
    EXPECT_TRUE(bidsShown(topic, 1));
    EXPECT_TRUE(bidsShown(other, 2));
    const auto before = ClientActor::overtakenInBatches();
    ClientActor::dispatchBatch(
        {at(41, held(topic, 5)), at(45, held(topic, 3)), at(44, held(topic, 2)), at(43, held(other, 4))});
    EXPECT_EQ(ClientActor::overtakenInBatches() - before, 2u);
    drain();
    EXPECT_TRUE(bidsShown(topic, 3));
    EXPECT_EQ(Repository::book(topic)->appliedBookSeq(), std::optional<std::uint64_t>(45));
    EXPECT_TRUE(bidsShown(other, 4));

    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone);
        auto arena = std::make_shared<google::protobuf::Arena>();
        auto* m = google::protobuf::Arena::CreateMessage<Statistic>(arena.get());
        m->set_symbol("SQM-B");
        m->set_securityexchange(BCS);
        m->set_settltype(T2);
        m->set_last(alone ? 21 : 22);
        ClientActor::dispatchBatch({DecodedMessage{alone ? 50u : 51u, MessagePtr(arena, m), alone}});
        drain();
        const auto kept = Repository::book(topic)->getStatisticVO()->getStatistic();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->last(), alone ? 21 : 22);
        EXPECT_EQ(kept.get() == m, alone);
    }
}

// At login the user record, its roles and the instrument lists each ask for the dollar: one
// link hears it once, and a new link (its Connect) once again.
TEST_F(ClientActorTest, TheDollarIsAskedOncePerLink) {
    const auto dollarsAsked = [&] {
        const auto sent = journal.sentOf<messages::Subscribe>();
        return std::count_if(sent.begin(), sent.end(), [](const auto& s) { return s.symbol() == "USD/CLP"; });
    };
    for (int link = 1; link <= 2; ++link) {
        SCOPED_TRACE(link);
        run(msg<messages::Connect>());
        for (int k = 0; k < 3; ++k) {
            run(msg<messages::User>([](auto& m) { m.set_username("ana"); }));
            run(msg<messages::SecurityList>([](auto& m) { m.add_listsecurities()->set_symbol("CHILE"); }));
        }
        drain();
        EXPECT_EQ(dollarsAsked(), link);
    }
}

TEST_F(ClientActorTest, OneSubscriptionPerInstrumentUnderConcurrentCalls) {
    clearJournal(journal);
    std::vector<std::thread> threads;
    std::vector<std::string> topics(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            topics[i] =
                Repository::createSuscripcion("falabella", messages::BCS, messages::T2, messages::CS).value_or("");
        });
    for (auto& t : threads)
        t.join();
    drain();
    const auto sent = journal.sentOf<messages::Subscribe>();
    // One BookVO, one recorded Subscribe, asked once however many asked at once.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].symbol(), "FALABELLA");
    EXPECT_EQ(sent[0].id(), topics[0]);
    EXPECT_NE(topics[0].find("FALABELLA"), std::string::npos);
    for (const auto& t : topics)
        EXPECT_EQ(t, topics[0]);
    EXPECT_EQ(Repository::bookCount(), 2u);
    EXPECT_EQ(Repository::subscriptions().size(), 2u);
    // Once the book holds a level, asking again sends nothing.
    run(msg<messages::IncrementalBook>([&](auto& m) {
        m.set_id(topics[0]);
        *m.add_bids() = level(1, 1);
    }));
    const auto count = journal.sentOf<messages::Subscribe>().size();
    Repository::createSuscripcion("FALABELLA", messages::BCS, messages::T2, messages::CS);
    EXPECT_EQ(journal.sentOf<messages::Subscribe>().size(), count);
}

TEST_F(ClientActorTest, StateThatALaterMessageReplacesKeepsTheNewest) {
    using namespace messages;
    auto order = [](const char* id, OrderStatus status, double cum) {
        return msg<Order>([=](auto& m) {
            m.set_id(id);
            m.set_account(kAccount);
            m.set_ordstatus(status);
            m.set_cumqty(cum);
            m.set_exectype(EXEC_TRADE);
            m.set_execid(std::string(id) + std::to_string(cum));
        });
    };
    run(order("A", FILLED, 10), 30);
    run(order("A", PARTIALLY_FILLED, 5), 20);  // older: the row stays filled
    run(order("A", NEW, 0), 10);
    const auto working = Repository::workingOrders();
    ASSERT_EQ(working.size(), 1u);
    EXPECT_EQ(working[0].order.ordstatus(), FILLED);
    // Executions are listed in arrival order, each execId once.
    run(order("A", FILLED, 10), 31);
    const auto executed = Repository::executedOrders();
    ASSERT_EQ(executed.size(), 3u);
    EXPECT_EQ(executed[0].seq, 10u);
    EXPECT_EQ(executed[2].seq, 30u);
    // Keyed snapshots: an older one is not applied.
    run(msg<SnapshotPositions>([](auto& m) {
            m.set_id(kAccount);
            m.add_positions()->set_symbol("NEW");
        }),
        50);
    run(msg<SnapshotPositions>([](auto& m) {
            m.set_id(kAccount);
            m.add_positions()->set_symbol("OLD");
        }),
        40);
    ASSERT_TRUE(Repository::positions(kAccount));
    EXPECT_EQ(Repository::positions(kAccount)->positions(0).symbol(), "NEW");
    // A basket snapshot older than the kept one leaves the totals alone.
    run(msg<SnapshotBasket>([](auto& m) {
            m.mutable_basket()->set_basketid("B");
            m.mutable_basket()->set_nbuy(2);
        }),
        70);
    run(msg<SnapshotBasket>([](auto& m) {
            m.mutable_basket()->set_basketid("B");
            m.mutable_basket()->set_nbuy(1);
        }),
        60);
    EXPECT_EQ(Repository::basket("B")->totals.nbuy(), 2);
}

TEST_F(ClientActorTest, ABasketSnapshotWithoutItsBasketIsAnEmptyUntitledBasket) {
    clearJournal(journal);
    EXPECT_TRUE(run(msg<messages::SnapshotBasket>()));
    EXPECT_TRUE(journal.has("basketChanged:"));
    const auto basket = Repository::basket("");
    ASSERT_TRUE(basket);
    EXPECT_NE(basket->totalsSeq, 0u) << "its totals row is shown";
    EXPECT_TRUE(basket->orders.empty());
    EXPECT_EQ(basket->totals.nbuy(), 0);
}

TEST_F(ClientActorTest, TheConnectReplyIsTheServersOwnMessageWithTheUserNameReplaced) {
    messages::Connect server;
    server.set_id("c-1");
    server.set_destination("mesa");
    server.set_text("hola");
    server.set_component(static_cast<messages::Component>(3));
    server.set_username("servidor");
    server.set_password("del-servidor");
    server.GetReflection()->MutableUnknownFields(&server)->AddVarint(99, 7);
    run(std::make_shared<messages::Connect>(server));
    const auto sent = journal.sentOf<messages::Connect>();
    ASSERT_EQ(sent.size(), 1u);
    messages::Connect expected = server;
    expected.set_username("ana");
    EXPECT_EQ(sent[0].SerializeAsString(), expected.SerializeAsString());
    EXPECT_EQ(sent[0].GetReflection()->GetUnknownFields(sent[0]).field_count(), 1);
}

TEST_F(ClientActorTest, OrderRowsStandInArrivalOrderWhateverOrderTheyAreHandledIn) {
    using namespace messages;
    auto report = [](const char* id, OrderStatus status, const char* execId) {
        return msg<Order>([=](auto& m) {
            m.set_id(id);
            m.set_account(kAccount);
            m.set_ordstatus(status);
            m.set_exectype(execId[0] ? EXEC_TRADE : EXEC_NEW);
            m.set_execid(execId);
        });
    };
    // Handled in this order; they arrived as the numbers say.
    run(report("B", NEW, ""), 20);
    run(report("A", PARTIALLY_FILLED, "E2"), 35);
    run(report("C", PARTIALLY_FILLED, "E1"), 40);
    run(report("A", NEW, ""), 10);
    run(report("C", PARTIALLY_FILLED, "E1"), 33);  // the same trade, as first sent
    const auto working = Repository::workingOrders();
    ASSERT_EQ(working.size(), 3u);
    EXPECT_EQ(working[0].order.id(), "A");
    EXPECT_EQ(working[0].order.ordstatus(), PARTIALLY_FILLED) << "the newest report still shows";
    EXPECT_EQ(working[1].order.id(), "B");
    EXPECT_EQ(working[2].order.id(), "C");
    const auto executed = Repository::executedOrders();
    ASSERT_EQ(executed.size(), 2u);
    EXPECT_EQ(executed[0].order.execid(), "E1");
    EXPECT_EQ(executed[0].seq, 33u);
    EXPECT_EQ(executed[1].order.execid(), "E2");
}

TEST_F(ClientActorTest, ATapeTradeSeenTwiceStandsWhereItsFirstCopyArrived) {
    auto trade = [](const char* id) { return msg<messages::TradeGeneral>([id](auto& m) { m.set_idgenerico(id); }); };
    auto tape = [] {
        std::vector<std::string> ids;
        for (const auto& t : Repository::tradeGenerales())
            ids.push_back(t.idgenerico());
        return ids;
    };
    run(trade("G1"), 50);
    run(trade("G2"), 45);
    run(trade("G1"), 40);  // the copy that arrived first, handled last
    EXPECT_EQ(tape(), (std::vector<std::string>{"G1", "G2"}));
    run(trade("G1"), 60);  // a later copy again: nothing changes
    EXPECT_EQ(tape(), (std::vector<std::string>{"G1", "G2"}));

    // Both copies handled before either reaches the UI thread, the earlier one's task first.
    ASSERT_TRUE(Repository::takeTradeGeneralId("G3", 80));
    ASSERT_TRUE(Repository::takeTradeGeneralId("G3", 70));
    messages::TradeGeneral g3;
    g3.set_idgenerico("G3");
    MarketModel::instance().applyTradeGenerales(70, {g3}, true);
    MarketModel::instance().applyTradeGenerales(80, {g3}, true);
    drain();
    EXPECT_EQ(tape(), (std::vector<std::string>{"G1", "G2", "G3"}));
}

TEST_F(ClientActorTest, EachPortfolioResponseIsAppliedWithItsOwnContent) {
    using namespace messages;
    // Both are handled before the UI thread runs either task.
    ClientActor::dispatch({1, msg<PortfolioResponse>([](auto& m) {
                               m.set_nameportfolio("uno");
                               m.set_statusportfolio(NEW_PORTFOLIO);
                           })});
    ClientActor::dispatch({2, msg<PortfolioResponse>([](auto& m) {
                               m.set_nameportfolio("dos");
                               m.set_statusportfolio(ADD_ASSET);
                           })});
    drain();
    EXPECT_TRUE(journal.has("portfolio:uno"));
    EXPECT_TRUE(journal.has("portfolio:dos"));
    EXPECT_EQ(Repository::portfolioResponse()->nameportfolio(), "dos");
}

TEST_F(ClientActorTest, WhatArrivesBeforeItsScreenIsKeptForIt) {
    using namespace messages;
    models.disconnectAll();
    run(msg<PortfolioResponse>([](auto& m) { m.set_nameportfolio("tarde"); }));
    run(msg<Order>([](auto& m) {
        m.set_id("O9");
        m.set_account(kAccount);
    }));
    run(msg<User>([](auto& m) { m.set_username("ana"); }));
    EXPECT_EQ(Repository::takePendingPortfolioResponses().size(), 1u);
    EXPECT_EQ(Repository::workingOrders().size(), 1u);
    EXPECT_TRUE(Repository::user());
    EXPECT_FALSE(journal.has("portfolio:"));
    EXPECT_FALSE(journal.has("ordersChanged:"));
    EXPECT_FALSE(journal.has("user:"));
}

TEST_F(ClientActorTest, NewsSentAgainAfterAReconnectionAreListedOnce) {
    // An item is its headline, source and time.
    const auto item = [](const std::string& line, std::int64_t seconds, const std::string& text = "texto",
                         messages::SecurityExchangeMarketData source = messages::BCS) {
        messages::News n;
        n.set_lineoftext(line);
        n.set_texto(text);
        n.set_securityexchange(source);
        n.mutable_t()->set_seconds(seconds);
        return n;
    };
    const auto snapshotOf = [](const std::vector<messages::News>& items) {
        return msg<messages::SnapshotNews>([&](auto& m) {
            for (const auto& n : items)
                *m.add_news() = n;
        });
    };
    const auto snapshot = snapshotOf({item("uno", 100), item("dos", 200)});
    run(snapshot);
    run(msg<messages::News>([&](auto& m) { m = item("tres", 300); }));
    // "Reconectar": the server sends its snapshot again, then one new item and one it had sent.
    run(snapshot);
    run(snapshotOf({item("dos", 200), item("cuatro", 400)}));
    // The same item again with its text corrected or an unknown field added is still that item;
    // the same headline at another time or from another source is another item.
    auto marked = item("uno", 100, "texto corregido");
    marked.GetReflection()->MutableUnknownFields(&marked)->AddVarint(99, 1);
    run(snapshotOf({marked, item("dos", 201), item("tres", 300, "texto", messages::NASDAQ)}));
    std::vector<std::string> lines;
    for (const auto& n : Repository::newsList())
        lines.push_back(n.lineoftext() + "@" + std::to_string(n.t().seconds()));
    EXPECT_EQ(lines, (std::vector<std::string>{"uno@100", "dos@200", "tres@300", "cuatro@400", "dos@201", "tres@300"}));
    EXPECT_EQ(Repository::newsList()[0].texto(), "texto") << "the item listed first stays";
    EXPECT_EQ(Repository::newsList()[5].securityexchange(), messages::NASDAQ);
    EXPECT_TRUE(journal.has("news:3:1")) << "only the new item is announced to the window";

    // Copies handled out of arrival order: the one that arrived first is listed, in its place.
    run(snapshotOf({item("cinco", 500, "segunda copia")}), 2000);
    run(snapshotOf({item("cinco", 500, "primera copia")}), 1500);
    run(snapshotOf({item("seis", 600)}), 1800);
    const auto news = Repository::newsList();
    ASSERT_EQ(news.size(), 8u);
    EXPECT_EQ(news[6].lineoftext(), "cinco");
    EXPECT_EQ(news[6].texto(), "primera copia");
    EXPECT_EQ(news[7].lineoftext(), "seis");
}

TEST_F(ClientActorTest, NewsWithPopUpsOffIsStillKept) {
    Repository::notification = false;
    run(msg<messages::News>([](auto& m) { m.set_texto("T"); }));
    EXPECT_EQ(Repository::newsList().size(), 1u);
    EXPECT_TRUE(journal.has("news:0:1"));
    EXPECT_FALSE(journal.has("popup:"));
}

TEST_F(ClientActorTest, AnAdminFlagThatTurnsFalseHidesAdminAgain) {
    using namespace messages;
    run(msg<User>([](auto& m) {
        m.set_isadmin(true);
        m.mutable_roles()->set_perfil("avanzado");
    }));
    EXPECT_TRUE(Repository::isAdmin);
    EXPECT_FALSE(Repository::isLight);
    EXPECT_TRUE(journal.has("light:0"));
    run(msg<User>([](auto& m) {
        m.set_isadmin(false);
        m.mutable_roles()->set_perfil("avanzado");
    }));
    EXPECT_FALSE(Repository::isAdmin);
    EXPECT_TRUE(journal.has("admin:0"));
}

TEST_F(ClientActorTest, TheDollarQuoteFollowsTheSymbolFromAnySource) {
    using namespace messages;
    run(msg<Statistic>([](auto& m) {
        m.set_symbol("USD/CLP");
        m.set_securityexchange(BCS);
        m.set_bidpx(900);
    }));
    EXPECT_TRUE(journal.has("dollar:USD/CLP"));
    EXPECT_EQ(Repository::dolarStatistic()->bidpx(), 900);
}

// The pools may hand the message that makes the dollar's book over after newer quotes, or an
// older quote after a newer one: the book ends with the newest quote either way.
TEST_F(ClientActorTest, TheDollarsBookShowsTheNewestQuoteWhenTheBookIsMadeLate) {
    using namespace messages;
    Statistic dollar;
    dollar.set_symbol("USD/CLP");
    dollar.set_securityexchange(DATATEC_XBCL);
    dollar.set_settltype(T2);
    dollar.set_securitytype(CS);
    const auto quote = [&](double last) {
        auto m = std::make_shared<Statistic>(dollar);
        m->set_last(last);
        return m;
    };
    const auto shownLast = [&] {
        const auto book = Repository::book(TopicGenerator::getTopicMKD(dollar));
        const auto s = book ? book->getStatisticVO()->getStatistic() : nullptr;
        return s ? s->last() : -1.0;
    };
    ASSERT_EQ(shownLast(), -1.0);
    run(quote(919.5), 20);
    run(quote(918.0), 12);
    // The listing that makes the book arrived first (number 10) but is handled last.
    run(msg<SecurityList>(), 10);
    EXPECT_EQ(shownLast(), 919.5);
    EXPECT_EQ(Repository::dolarStatistic()->last(), 919.5);
    run(quote(917.0), 15);
    EXPECT_EQ(shownLast(), 919.5);
    run(quote(920.25), 21);
    EXPECT_EQ(shownLast(), 920.25);
}

TEST_F(ClientActorTest, AFailingStepIsLoggedAndHandlingGoesOn) {
    Repository::setSenderForTests([](const google::protobuf::Message&) -> bool { throw std::runtime_error("caído"); });
    EXPECT_TRUE(run(msg<messages::Connect>()));
    EXPECT_TRUE(journal.has("console:Services Connection"));
    // A subscription that cannot be sent is still recorded, and asked for once a link takes it.
    EXPECT_TRUE(Repository::createSuscripcion("CHILE", messages::BCS, messages::T2, messages::CS));
    EXPECT_EQ(Repository::subscriptions().size(), 2u);
    // Shared with the sender, which stays installed (and callable from the actors) after this scope.
    auto asked = std::make_shared<std::vector<std::string>>();
    Repository::setSenderForTests([asked](const google::protobuf::Message& m) {
        if (const auto* s = dynamic_cast<const messages::Subscribe*>(&m))
            asked->push_back(s->symbol());
        return true;
    });
    Repository::enviasubscripcionAll();
    Repository::enviasubscripcionAll();
    EXPECT_EQ(std::count(asked->begin(), asked->end(), "CHILE"), 1);
}

// Through the pool: the envelope's message is re-told to the instance and handled by its own case.
TEST_F(ClientActorTest, ThePoolHandlesEnvelopesAndMessages) {
    auto pool = ClientActor::createPool(Repository::actorSystem());
    auto notification = msg<messages::Notification>([](auto& m) {
        m.set_title("Error Services");
        m.set_message("m");
        m.set_level(messages::FATAL);
    });
    caf::anon_send(pool, TransportingObjects(notification));
    caf::anon_send(pool, DecodedMessage{5, msg<messages::Balance>([](auto& m) { m.set_cuenta(kAccount); })});
    EXPECT_TRUE(waitFor(
        [&] { return journal.has("popup:Error Services|m") && journal.has(std::string("balance:") + kAccount); }));
    ClientActor::stopPool(pool);
}

namespace {

// Counts the tasks run on the UI thread (every post is a meta-call event).
class PostedTasks : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// The lines one logger writes, from any thread.
class LoggedLines {
public:
    explicit LoggedLines(const std::string& name)
        : logger_(LogConfig::get(name)), sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
        logsinks::add(logger_, sink_);
    }
    ~LoggedLines() { logsinks::remove(logger_, sink_); }
    std::size_t count(const std::string& part) {
        sink_->flush();
        const std::string text = out_.str();
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

private:
    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace

// A server replaying another desk's orders: 20,000 reports of orders never seen, on an account
// not the user's, each naming its owner as the broker does. Once they kept the UI thread busy for
// seconds (a task, a sound and a flushed log line each); none of them reaches it now, and the log
// tells of the burst in one line.
TEST_F(ClientActorTest, AFloodOfReportsOfUnknownOrdersLeavesTheUiThreadAloneAndLogsOneLine) {
    using namespace messages;
    User user;
    user.set_username("ana");
    user.add_account("CTA201");
    UserModel::instance().setUser(user);
    drain();
    OrdersModel::flushRefusalLogs();
    LoggedLines lines("cl.nq.blotter.model.OrdersModel");
    const auto report = [](const std::string& id, const std::string& account, OrderStatus status = NEW,
                           const std::string& owner = {}) {
        return msg<Order>([&](auto& m) {
            m.set_id(id);
            m.set_account(account);
            m.set_operator_(owner);
            m.set_ordstatus(status);
            m.set_exectype(EXEC_NEW);
            m.set_orderqty(100);
            m.set_price(1000);
        });
    };
    constexpr int kFlood = 20000;
    const std::size_t refusedBefore = OrdersModel::instance().refusedReports();
    PostedTasks posted;
    QCoreApplication::instance()->installEventFilter(&posted);
    std::thread actor([&] {
        for (int i = 0; i < kFlood; ++i)
            ClientActor::dispatch(
                DecodedMessage{nextSeq++, report("AJENA-" + std::to_string(i), "CTA104", NEW, "luis")});
    });
    actor.join();
    drain();
    QCoreApplication::instance()->removeEventFilter(&posted);
    EXPECT_EQ(posted.count, 0);
    EXPECT_FALSE(journal.has("sound:"));
    EXPECT_EQ(OrdersModel::instance().refusedReports() - refusedBefore, static_cast<std::size_t>(kFlood));
    EXPECT_TRUE(Repository::workingOrders().empty());
    OrdersModel::flushRefusalLogs();
    EXPECT_EQ(lines.count("Reportes de cuentas ajenas al usuario"), 1u);
    EXPECT_EQ(lines.count("descartados: 20000 en "), 1u);
    EXPECT_EQ(lines.count("el primero: orden AJENA-0 de la cuenta CTA104"), 1u);

    // The user's own order is listed; a later report under its id on an account not the user's
    // is not the order's, though the first is not yet applied when the second is handled.
    std::thread later([&] {
        ClientActor::dispatch(DecodedMessage{nextSeq++, report("PROPIA", "CTA201")});
        ClientActor::dispatch(DecodedMessage{nextSeq++, report("PROPIA", "CTA104", CANCELED)});
    });
    later.join();
    drain();
    drain();
    ASSERT_EQ(Repository::workingOrders().size(), 1u);
    EXPECT_EQ(Repository::workingOrders()[0].order.ordstatus(), NEW);
    EXPECT_EQ(Repository::workingOrders()[0].order.account(), "CTA201");
    EXPECT_TRUE(journal.has("sound:new"));
    EXPECT_EQ(OrdersModel::instance().refusedReports() - refusedBefore, static_cast<std::size_t>(kFlood) + 1);
    OrdersModel::flushRefusalLogs();
    EXPECT_EQ(lines.count("Reportes de cuentas ajenas al usuario"), 2u) << "the other account's report, refused";
    EXPECT_EQ(lines.count("orden PROPIA de la cuenta CTA104"), 1u);
}

// The broker's burst: 100,000 notifications of some twenty bytes in one write. Once each was a
// task of the UI thread and a notice of its own, and the terminal froze; now they reach it as one
// task with the newest few and a count.
TEST_F(ClientActorTest, ABurstOfNotificationsCostsTheUiThreadOneTask) {
    using namespace messages;
    constexpr int kBurst = 100000;
    PostedTasks posted;
    QCoreApplication::instance()->installEventFilter(&posted);
    std::thread actor([&] {
        for (int i = 0; i < kBurst; ++i)
            ClientActor::dispatch(DecodedMessage{nextSeq++, msg<Notification>([&](auto& m) {
                                                     m.set_title("Aviso " + std::to_string(i % 7));
                                                     m.set_message("n" + std::to_string(i));
                                                     m.set_level(WARN);
                                                 })});
    });
    actor.join();
    drain();
    QCoreApplication::instance()->removeEventFilter(&posted);
    EXPECT_EQ(posted.count, 1);
    std::size_t popups = 0;
    {
        std::lock_guard lock(journal.mutex);
        for (const auto& line : journal.lines)
            popups += line.rfind("popup:", 0) == 0;
    }
    EXPECT_EQ(popups, Notifier::kPendingKept + 1);
    EXPECT_TRUE(journal.has("popup:Aviso 4|n" + std::to_string(kBurst - 1)));
    EXPECT_TRUE(journal.has(std::string("popup:") + Notifier::kLeftOutTitle + "|Llegaron " +
                            std::to_string(kBurst - Notifier::kPendingKept)));
}

namespace {

std::size_t linesWith(const Journal& j, const std::string& part) {
    std::lock_guard lock(j.mutex);
    return static_cast<std::size_t>(std::count_if(
        j.lines.begin(), j.lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// An answer of list "L", about one instrument when a symbol is given.
MessagePtr watchAnswer(messages::StatusPortfolio status, const std::string& symbol) {
    return msg<messages::PortfolioResponse>([&](auto& m) {
        m.set_statusportfolio(status);
        m.set_nameportfolio("L");
        if (!symbol.empty())
            m.mutable_asset()->mutable_statistic()->set_symbol(symbol);
    });
}

}  // namespace

// Each other kind the broker sends that makes a notice or a row, 100,000 in one burst: the UI
// thread gets a task or two whatever their number, and what is kept is the newest few and a
// count. (Order reports are the user's data and are all filed: see the own-order burst.)
TEST_F(ClientActorTest, ABurstOfAnyKindThatMakesANoticeOrARowCostsABoundedAmount) {
    using namespace messages;
    constexpr int kBurst = 100000;
    const auto popups = [&] {
        std::lock_guard lock(journal.mutex);
        return static_cast<std::size_t>(std::count_if(journal.lines.begin(), journal.lines.end(),
                                                      [](const auto& l) { return l.rfind("popup:", 0) == 0; }));
    };
    const std::string leftOut = std::to_string(kBurst - Notifier::kPendingKept);
    int refusals = 0;
    QString refused;
    QObject::connect(&UserModel::instance(), &UserModel::usersRefused, &UserModel::instance(),
                     [&](const QString& reason) {
                         ++refusals;
                         refused = reason;
                     });
    struct Kind {
        const char* name;
        std::function<MessagePtr(int)> make;
        int tasks;
        std::function<void()> check;
    };
    // The i-th answer of the user directory: a list naming one user.
    const auto userList = [](StatusUser status, int i) {
        return msg<UserList>([status, i](auto& m) {
            m.set_statususer(status);
            m.add_users()->set_username("u" + std::to_string(i));
        });
    };
    // What the administration screen is told the user lists answered.
    int answered = 0;
    int answerSignals = 0;
    QObject answers;
    QObject::connect(&UserModel::instance(), &UserModel::userListAnswered, &answers, [&](messages::StatusUser, int n) {
        answered += n;
        ++answerSignals;
    });
    const Kind kinds[] = {
        {"News",
         [](int i) {
             return msg<News>([i](auto& m) {
                 m.set_lineoftext("titular " + std::to_string(i));
                 m.set_texto("t");
             });
         },
         2,  // the list's and the notices'
         [&] {
             const auto news = UserModel::instance().newsList();
             ASSERT_EQ(news.size(), UserModel::kNewsKept);
             EXPECT_EQ(news.back().lineoftext(), "titular " + std::to_string(kBurst - 1));
             EXPECT_EQ(news.front().lineoftext(), "titular " + std::to_string(kBurst - UserModel::kNewsKept));
             EXPECT_EQ(popups(), Notifier::kPendingKept + 1);
         }},
        {"NotificationResponse (console rows)",
         [](int i) {
             return msg<NotificationResponse>(
                 [i](auto& m) { m.add_notificationlist()->set_title("fila " + std::to_string(i)); });
         },
         1,
         [&] {
             const auto rows = UserModel::instance().consoleNotifications();
             ASSERT_EQ(rows.size(), UserModel::kConsoleKept);
             EXPECT_EQ(rows[rows.size() - 2].title(), "fila " + std::to_string(kBurst - 1));
             EXPECT_EQ(rows.back().title(), UserModel::kLeftOutTitle);
             EXPECT_NE(rows.back().comments().find(std::to_string(kBurst - UserModel::kConsoleKept + 1)),
                       std::string::npos)
                 << rows.back().comments();
         }},
        {"Rejected (market data)",
         [](int i) { return msg<Rejected>([i](auto& m) { m.set_text("r" + std::to_string(i)); }); }, 1,
         [&] {
             EXPECT_EQ(popups(), Notifier::kPendingKept + 1);
             EXPECT_TRUE(journal.has("popup:Rechazo MKD|r" + std::to_string(kBurst - 1)));
             EXPECT_TRUE(journal.has(std::string("popup:") + Notifier::kLeftOutTitle + "|Llegaron " + leftOut));
         }},
        {"OrderCancelReject",
         [](int i) { return msg<OrderCancelReject>([i](auto& m) { m.set_text("c" + std::to_string(i)); }); }, 1,
         [&] {
             EXPECT_EQ(popups(), Notifier::kPendingKept + 1);
             EXPECT_TRUE(journal.has("popup:Rejected|c" + std::to_string(kBurst - 1)));
         }},
        {"Notification of the user directory",
         [](int i) {
             return msg<Notification>([i](auto& m) {
                 m.set_title("Usuarios");
                 m.set_message("u" + std::to_string(i));
                 m.set_level(WARN);
             });
         },
         2,  // the refusal's and the notices'
         [&] {
             EXPECT_EQ(refusals, 1);
             EXPECT_EQ(refused, QString::fromStdString("u" + std::to_string(kBurst - 1)));
             EXPECT_EQ(popups(), Notifier::kPendingKept + 1);
         }},
        // Watch-list answers wait coalesced for the display frame (MarketModel): what the
        // window is signalled and what waits for the next window are the lists' end state.
        {"PortfolioResponse UPDATE_ASSET (changes no list)",
         [](int i) { return watchAnswer(UPDATE_ASSET, "S" + std::to_string(i)); }, 0,
         [&] {
             EXPECT_EQ(linesWith(journal, "portfolio:"), 0u);
             EXPECT_TRUE(MarketModel::instance().takePendingPortfolioResponses().empty());
         }},
        {"PortfolioResponse ADD_ASSET and REMOVE_ASSET of one instrument, by turns",
         [](int i) { return watchAnswer(i % 2 == 0 ? ADD_ASSET : REMOVE_ASSET, "SQM"); }, 1,
         [&] {
             EXPECT_EQ(linesWith(journal, "portfolio:L"), 1u);
             const auto pending = MarketModel::instance().takePendingPortfolioResponses();
             ASSERT_EQ(pending.size(), 1u);
             EXPECT_EQ(pending[0].second.statusportfolio(), REMOVE_ASSET);
         }},
        {"PortfolioResponse NEW_PORTFOLIO and DELETE_PORTFOLIO of one list, by turns",
         [](int i) { return watchAnswer(i % 2 == 0 ? NEW_PORTFOLIO : DELETE_PORTFOLIO, ""); }, 1,
         [&] {
             EXPECT_EQ(linesWith(journal, "portfolio:L"), 1u);
             const auto pending = MarketModel::instance().takePendingPortfolioResponses();
             ASSERT_EQ(pending.size(), 1u);
             EXPECT_EQ(pending[0].second.statusportfolio(), DELETE_PORTFOLIO);
         }},
        {"PortfolioResponse SNAPSHOT_PORTFOLIO, the same one again",
         [](int) {
             static const MessagePtr snapshot = msg<PortfolioResponse>([](auto& m) {
                 m.set_statusportfolio(SNAPSHOT_PORTFOLIO);
                 for (int l = 0; l < 3; ++l) {
                     auto* p = m.add_postfolio();
                     p->set_nameportfolio("L" + std::to_string(l));
                     for (int a = 0; a < 20; ++a)
                         p->add_asset()->mutable_statistic()->set_symbol("S" + std::to_string(a));
                 }
             });
             return snapshot;
         },
         1,
         [&] {
             EXPECT_EQ(linesWith(journal, "portfolio:"), 1u);
             EXPECT_EQ(MarketModel::instance().takePendingPortfolioResponses().size(), 1u);
         }},
        // Kept state, the newest by arrival, read when asked: no UI task.
        {"Multibook", [](int i) { return msg<Multibook>([i](auto& m) { m.set_username("u" + std::to_string(i)); }); },
         0, [&] { EXPECT_EQ(MarketModel::instance().multibook()->username(), "u" + std::to_string(kBurst - 1)); }},
        {"BolsaStats", [](int i) { return msg<BolsaStats>([i](auto& m) { m.set_id("b" + std::to_string(i)); }); }, 0,
         [&] { EXPECT_EQ(MarketModel::instance().stats()->id(), "b" + std::to_string(kBurst - 1)); }},
        {"Pong (the heartbeat's answer: nothing to do)",
         [](int i) { return msg<Pong>([i](auto& m) { m.set_id(std::to_string(i)); }); }, 0,
         [&] { EXPECT_EQ(popups(), 0u); }},
        // The administration screen's answers: a run of one kind folds into its newest list,
        // which says what they all made, with how many answers it stands for; answers that do
        // not fold wait up to a bound and go a slice a UI turn.
        {"UserList UPDATE_USER (each answers a change)", [&](int i) { return userList(UPDATE_USER, i); }, 1,
         [&] {
             EXPECT_EQ(answered, kBurst);
             EXPECT_EQ(answerSignals, 1);
             EXPECT_EQ(UserModel::instance().userList()->users(0).username(), "u" + std::to_string(kBurst - 1));
         }},
        {"UserList ADD_USER and REMOVE_USER, by turns",
         [&](int i) { return userList(i % 2 == 0 ? ADD_USER : REMOVE_USER, i); },
         static_cast<int>(UserModel::kListsWaiting / UserModel::kListsPerTurn),
         [&] {
             EXPECT_EQ(answered, kBurst);
             EXPECT_EQ(answerSignals, static_cast<int>(UserModel::kListsWaiting));
             EXPECT_EQ(UserModel::instance().userList()->users(0).username(), "u" + std::to_string(kBurst - 1));
         }},
        // Kinds of the topic table no handler of the terminal takes: dropped as they come.
        {"Simultaneas", [](int) { return msg<Simultaneas>(); }, 0, [&] { EXPECT_EQ(popups(), 0u); }},
        {"Basket", [](int i) { return msg<Basket>([i](auto& m) { m.set_basketid("B" + std::to_string(i)); }); }, 0,
         [&] { EXPECT_TRUE(Repository::basketIds().empty()); }},
        {"PositionHistory", [](int) { return msg<PositionHistory>(); }, 0, [&] { EXPECT_EQ(popups(), 0u); }},
    };
    // The other kinds the terminal receives have bursts of their own: order reports (the
    // own-order burst and CoreModels' filing in slices), the user record and account data (the
    // bursts below), baskets and the bound of watch lists (WatchListsAndBaskets...), books,
    // statistics, trades and the market-wide tape (the frame-coalesced BookVO and tape tests:
    // a task a frame's slice), the instrument lists (SecurityList: one task), pre-typed orders
    // and the news snapshot (filed in slices), the link's Connect and Disconnect (the link
    // hands on one of each a connection: its own tests). Subscribe, Unsubscribe, NewOrderRequest,
    // OrderReplaceRequest, OrderCancelRequest, PortfolioRequest, PreselectRequest, Ping and
    // PreConnect are requests the terminal sends, never answers it handles.
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        answered = 0;
        answerSignals = 0;
        std::vector<MessagePtr> burst;
        burst.reserve(kBurst);
        for (int i = 0; i < kBurst; ++i)
            burst.push_back(kind.make(i));
        PostedTasks posted;
        QCoreApplication::instance()->installEventFilter(&posted);
        std::thread actor([&] {
            for (const auto& m : burst)
                ClientActor::dispatch(DecodedMessage{nextSeq++, m});
        });
        actor.join();
        drain();
        QCoreApplication::instance()->removeEventFilter(&posted);
        EXPECT_EQ(posted.count, kind.tasks);
        EXPECT_EQ(UserModel::instance().pendingForUi(), 0u);
        EXPECT_EQ(MarketModel::instance().portfolioAnswersWaiting(), 0u);
        kind.check();
        UserModel::instance().resetForTests();
        MarketModel::instance().resetForTests();
        Notifier::INSTANCE().resetForTests();
        std::lock_guard lock(journal.mutex);
        journal.lines.clear();
    }
    QObject::disconnect(&UserModel::instance(), &UserModel::usersRefused, &UserModel::instance(), nullptr);
}

// A report on an account not the user's whose id forges a log line (a newline, a header, an
// escape sequence, a direction override): the refusal quotes it escaped, on its own line.
TEST_F(ClientActorTest, AReportsIdCannotForgeALineInTheLog) {
    using namespace messages;
    User user;
    user.set_username("ana");
    user.add_account("CTA201");
    UserModel::instance().setUser(user);
    drain();
    OrdersModel::flushRefusalLogs();
    LoggedLines lines("cl.nq.blotter.model.OrdersModel");
    const std::string forged = "X\n[2099-01-01 00:00:00,000] [ERROR] linea falsa\x1B[31m\xE2\x80\xAE";
    std::thread actor([&] {
        ClientActor::dispatch(DecodedMessage{nextSeq++, msg<Order>([&](auto& m) {
                                                 m.set_id(forged);
                                                 m.set_account("CTA104\r");
                                                 m.set_ordstatus(NEW);
                                                 m.set_exectype(EXEC_NEW);
                                                 m.set_orderqty(100);
                                                 m.set_price(1000);
                                             })});
    });
    actor.join();
    drain();
    OrdersModel::flushRefusalLogs();
    EXPECT_TRUE(Repository::workingOrders().empty());
    EXPECT_EQ(lines.count("orden X\\x0A[2099-01-01 00:00:00,000] [ERROR] linea falsa\\x1B[31m\\u202E de la cuenta "
                          "CTA104\\x0D"),
              1u);
    EXPECT_EQ(lines.count("\n[2099"), 0u);
    EXPECT_EQ(lines.count("\x1B"), 0u);
    EXPECT_EQ(lines.count("\r"), 0u);
    EXPECT_EQ(lines.count("\xE2\x80\xAE"), 0u);
}

// An order the broker refuses for its account (one the administrator just took away, say) is
// said in a notice naming why, not only in the row's reason; another refusal is the row's alone.
TEST_F(ClientActorTest, AnOrderRefusedForItsAccountRaisesANoticeNamingWhy) {
    using namespace messages;
    const auto rejected = [](const std::string& id, const std::string& text) {
        return msg<Order>([&](auto& m) {
            m.set_id(id);
            m.set_clordid("CL-" + id);
            m.set_account(kAccount);
            m.set_ordstatus(REJECTED);
            m.set_exectype(EXEC_REJECTED);
            m.set_orderqty(100);
            m.set_price(1000);
            m.set_text(text);
        });
    };
    run(rejected("R-1", "Precio fuera de rango"));
    run(rejected("R-2", std::string("Cuenta no autorizada: ") + kAccount));
    EXPECT_EQ(linesWith(journal, "popup:Orden rechazada|"), 1u);
    EXPECT_TRUE(
        journal.has(std::string("popup:Orden rechazada|Orden CL-R-2 rechazada: Cuenta no autorizada: ") + kAccount));
    EXPECT_EQ(linesWith(journal, "sound:rejected"), 2u);
}

// A burst of the user's own reports played one sound per report, each a task of its own on the UI
// thread; now each kind plays once for the burst, and again for a report after it.
TEST_F(ClientActorTest, ABurstOfOwnReportsPlaysEachSoundOnce) {
    using namespace messages;
    const auto report = [](int n, ExecutionType exec) {
        return msg<Order>([&](auto& m) {
            m.set_id("PROPIA-" + std::to_string(n));
            m.set_account(kAccount);
            m.set_ordstatus(exec == EXEC_TRADE ? PARTIALLY_FILLED : exec == EXEC_REJECTED ? REJECTED : NEW);
            m.set_exectype(exec);
            m.set_orderqty(100);
            m.set_price(1000);
        });
    };
    const auto plays = [&](const std::string& line) {
        std::lock_guard lock(journal.mutex);
        return std::count(journal.lines.begin(), journal.lines.end(), line);
    };
    std::thread actor([&] {
        for (int i = 0; i < 300; ++i)
            ClientActor::dispatch(DecodedMessage{nextSeq++, report(i, i % 3 == 0 ? EXEC_TRADE : EXEC_NEW)});
    });
    actor.join();
    drain();
    EXPECT_EQ(plays("sound:new"), 1);
    EXPECT_EQ(plays("sound:trade"), 1);
    EXPECT_EQ(plays("sound:rejected"), 0);
    EXPECT_EQ(Repository::workingOrders().size(), 300u);

    ClientActor::dispatch(DecodedMessage{nextSeq++, report(1000, EXEC_NEW)});
    ClientActor::dispatch(DecodedMessage{nextSeq++, report(1001, EXEC_REJECTED)});
    drain();
    EXPECT_EQ(plays("sound:new"), 2);
    EXPECT_EQ(plays("sound:rejected"), 1);
}

namespace {

// One kind of replaced state: the message numbered i for an account, the journal line of the
// user's account, and the value kept for it (the i of the message it came from).
struct StateKind {
    const char* type;
    std::function<MessagePtr(int, const std::string&)> make;
    std::string signal;
    std::function<std::optional<int>(const std::string&)> kept;
};

}  // namespace

// A broker's burst of replaced state, the user's own account interleaved with accounts that are
// not the user's: the UI thread takes it in one task, signals the user's account once with the
// newest, and keeps nothing of the others.
TEST_F(ClientActorTest, ABurstOfAccountDataIsOneUiTaskOfTheNewestOfTheUsersOwn) {
    using namespace messages;
    const auto number = [](double v) { return std::optional<int>(static_cast<int>(v)); };
    const std::vector<StateKind> kinds{
        {"Balance",
         [](int i, const std::string& a) {
             return msg<Balance>([&](auto& m) {
                 m.set_cuenta(a);
                 m.set_cartera(i);
             });
         },
         std::string("balance:") + kAccount,
         [&](const std::string& a) {
             const auto b = Repository::balance(a);
             return b ? number(b->cartera()) : std::nullopt;
         }},
        {"Patrimonio",
         [](int i, const std::string& a) {
             return msg<Patrimonio>([&](auto& m) {
                 m.set_cuenta(a);
                 m.mutable_caja()->set_values(i);
             });
         },
         "patrimonio",
         [&](const std::string& a) {
             const auto p = Repository::patrimonio(a, 0);
             return p ? number(p->caja().values()) : std::nullopt;
         }},
        {"SnapshotPositions",
         [](int i, const std::string& a) {
             return msg<SnapshotPositions>([&](auto& m) {
                 m.set_id(a);
                 m.add_positions()->set_qtynet(i);
             });
         },
         std::string("positions:") + kAccount,
         [&](const std::string& a) {
             const auto p = Repository::positions(a);
             return p && p->positions_size() == 1 ? number(p->positions(0).qtynet()) : std::nullopt;
         }},
        {"SnapshotPositionHistory",
         [](int i, const std::string& a) {
             return msg<SnapshotPositionHistory>([&](auto& m) {
                 m.set_id(a);
                 m.add_positionshistory()->set_availablequantity(i);
             });
         },
         std::string("custody:") + kAccount,
         [&](const std::string& a) {
             const auto c = Repository::custody(a);
             return c && c->positionshistory_size() == 1 ? number(c->positionshistory(0).availablequantity())
                                                         : std::nullopt;
         }},
    };
    constexpr int kBurst = 2000;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        journal.lines.clear();
        PostedTasks posted;
        QCoreApplication::instance()->installEventFilter(&posted);
        std::thread actor([&] {
            for (int i = 1; i <= kBurst; ++i) {
                ClientActor::dispatch(DecodedMessage{nextSeq++, kind.make(i, kAccount)});
                ClientActor::dispatch(DecodedMessage{nextSeq++, kind.make(i, "AJENA-" + std::to_string(i))});
            }
        });
        actor.join();
        drain();
        QCoreApplication::instance()->removeEventFilter(&posted);
        EXPECT_EQ(posted.count, 1);
        EXPECT_EQ(linesWith(journal, kind.signal), 1u);
        EXPECT_EQ(kind.kept(kAccount), kBurst);
        EXPECT_EQ(kind.kept("AJENA-1"), std::nullopt);
        EXPECT_EQ(kind.kept("AJENA-" + std::to_string(kBurst)), std::nullopt);
    }
}

// A burst of the user's record, each naming one more account: the UI thread applies the newest
// once, and every account named is the user's for the reports that follow.
TEST_F(ClientActorTest, ABurstOfUserRecordsAppliesTheNewestOnce) {
    using namespace messages;
    constexpr int kBurst = 5000;
    const auto account = [](int i) { return "CTA-" + std::to_string(i); };
    std::thread actor([&] {
        for (int i = 1; i <= kBurst; ++i)
            ClientActor::dispatch(DecodedMessage{nextSeq++, msg<User>([&](auto& m) {
                                                     m.set_username("ana");
                                                     m.add_account(account(i));
                                                 })});
    });
    actor.join();
    drain();
    EXPECT_EQ(linesWith(journal, "user:ana"), 1u);
    ASSERT_TRUE(Repository::user());
    ASSERT_EQ(Repository::user()->account_size(), 1);
    EXPECT_EQ(Repository::user()->account(0), account(kBurst));
    for (const int i : {1, kBurst / 2, kBurst})
        EXPECT_EQ(UserModel::instance().knowsAccount(account(i)), std::optional<bool>(true)) << i;
    EXPECT_EQ(UserModel::instance().knowsAccount("AJENA"), std::optional<bool>(false));
}

// Watch lists and baskets beyond what the server keeps for a user are refused with one notice
// for the whole burst; a list deleted makes room for a new one.
TEST_F(ClientActorTest, WatchListsAndBasketsBeyondTheirBoundAreRefusedWithOneNotice) {
    using namespace messages;
    const auto list = [](StatusPortfolio status, const std::string& name) {
        return msg<PortfolioResponse>([&](auto& m) {
            m.set_statusportfolio(status);
            m.set_nameportfolio(name);
        });
    };
    const auto lists = static_cast<int>(MarketModel::kWatchListsKept);
    for (int i = 0; i < lists + 50; ++i)
        run(list(NEW_PORTFOLIO, "L" + std::to_string(i)));
    EXPECT_EQ(linesWith(journal, "portfolio:L"), MarketModel::kWatchListsKept);
    EXPECT_EQ(linesWith(journal, "popup:Listas de seguimiento|"), 1u);
    run(list(DELETE_PORTFOLIO, "L0"));
    run(list(NEW_PORTFOLIO, "NUEVA"));
    EXPECT_TRUE(journal.has("portfolio:NUEVA"));
    // A snapshot of more lists than the bound shows only those admitted, so each can change later.
    std::vector<int> shown;
    QObject context;
    QObject::connect(&MarketModel::instance(), &MarketModel::portfolioResponse, &context,
                     [&](const PortfolioResponse& r, std::uint64_t) {
                         if (r.statusportfolio() == SNAPSHOT_PORTFOLIO)
                             shown.push_back(r.postfolio_size());
                     });
    run(msg<PortfolioResponse>([&](auto& m) {
        m.set_statusportfolio(SNAPSHOT_PORTFOLIO);
        for (int i = 0; i < lists + 20; ++i)
            m.add_postfolio()->set_nameportfolio("S" + std::to_string(i));
    }));
    EXPECT_EQ(shown, std::vector<int>{lists});
    EXPECT_EQ(linesWith(journal, "popup:Listas de seguimiento|"), 1u) << "still the burst's one notice";
    run(list(NEW_PORTFOLIO, "S" + std::to_string(lists - 1)));
    EXPECT_TRUE(journal.has("portfolio:S" + std::to_string(lists - 1))) << "a list shown takes its changes";

    const auto baskets = static_cast<int>(OrdersModel::kBasketsKept);
    for (int i = 0; i < baskets + 50; ++i)
        run(msg<SnapshotBasket>([&](auto& m) { m.mutable_basket()->set_basketid("B" + std::to_string(i)); }));
    EXPECT_EQ(Repository::basketIds().size(), OrdersModel::kBasketsKept);
    EXPECT_FALSE(Repository::basket("B" + std::to_string(baskets)));
    EXPECT_EQ(linesWith(journal, "popup:Baskets|"), 1u);
    // A basket kept takes its newer snapshots.
    run(msg<SnapshotBasket>([](auto& m) {
        m.mutable_basket()->set_basketid("B0");
        m.mutable_basket()->set_nbuy(3);
    }));
    EXPECT_EQ(Repository::basket("B0")->totals.nbuy(), 3);
}

namespace {

// A server's Connect or Disconnect of one service on the connection it keeps, as the listener
// hands it on.
DecodedMessage serviceState(bool up, messages::Component component, std::uint64_t seq) {
    MessagePtr m;
    if (up)
        m = msg<messages::Connect>([&](auto& c) { c.set_component(component); });
    else
        m = msg<messages::Disconnect>([&](auto& d) { d.set_component(component); });
    DecodedMessage decoded{seq, m};
    decoded.serviceState = true;
    return decoded;
}

}  // namespace

// A service's Disconnect and Connect on the connection kept are that service's state: the
// session goes on (no boundary, nothing held for a new record, the link still up), each
// component's state is kept by arrival, the order service follows the components that carry
// orders, and a service coming back is answered like the session's Connect. The link's own
// drop forgets them all.
TEST_F(ClientActorTest, AServicesDisconnectAndConnectAreItsStateNotTheSessions) {
    using namespace messages;
    auto& services = UserModel::instance().services();
    run(msg<Connect>());
    run(msg<User>([](auto& m) {
        m.set_username("ana");
        m.add_account(kAccount);
    }));
    const auto report = [](const std::string& id) {
        return msg<Order>([&](auto& m) {
            m.set_id(id);
            m.set_account(kAccount);
            m.set_ordstatus(NEW);
            m.set_exectype(EXEC_NEW);
            m.set_orderqty(100);
            m.set_price(1000);
        });
    };
    const auto listed = [](const std::string& id) {
        const auto working = Repository::workingOrders();
        return std::any_of(working.begin(), working.end(),
                           [&](const OrdersModel::OrderRow& r) { return r.order.id() == id; });
    };
    const auto answers = [&] { return journal.sentOf<Connect>().size(); };
    ASSERT_EQ(answers(), 1u) << "the session's Connect";
    clearJournal(journal);
    const std::size_t opened = answers();

    ClientActor::dispatch(serviceState(false, QUELM_BCS, nextSeq++));
    drain();
    EXPECT_FALSE(services.orderServiceUp());
    EXPECT_EQ(services.down(), std::vector<int>{QUELM_BCS});
    EXPECT_TRUE(journal.has("console:Error Services"));
    EXPECT_FALSE(journal.has("connected:0")) << "the link is up";
    EXPECT_FALSE(journal.has("accountCleared"));
    run(report("TRAS-CAIDA"));
    EXPECT_TRUE(listed("TRAS-CAIDA")) << "reports go on after a service's Disconnect";

    // An older state handled late changes nothing; the newer Connect is answered, once.
    const std::uint64_t upSeq = nextSeq + 1;
    ClientActor::dispatch(serviceState(true, QUELM_BCS, upSeq));
    ClientActor::dispatch(serviceState(false, QUELM_BCS, upSeq - 1));
    drain();
    EXPECT_TRUE(services.orderServiceUp());
    EXPECT_TRUE(services.down().empty());
    ASSERT_EQ(answers(), opened + 1);
    EXPECT_EQ(journal.sentOf<Connect>().back().component(), QUELM_BCS);
    EXPECT_EQ(journal.sentOf<Connect>().back().username(), "ana");
    nextSeq = upSeq + 1;
    run(report("TRAS-VUELTA"));
    EXPECT_TRUE(listed("TRAS-VUELTA"));

    // The price monitor carries no orders.
    ClientActor::dispatch(serviceState(false, ALGO_MONITOR_PRICE, nextSeq++));
    drain();
    EXPECT_TRUE(services.orderServiceUp());
    EXPECT_EQ(services.down(), std::vector<int>{ALGO_MONITOR_PRICE});

    // A number the protocol does not declare is one service, down like any other.
    ClientActor::dispatch(serviceState(false, static_cast<Component>(99), nextSeq++));
    drain();
    EXPECT_FALSE(services.orderServiceUp());
    EXPECT_EQ(services.down(), (std::vector<int>{ServiceStates::kUnrecognized, ALGO_MONITOR_PRICE}));

    run(msg<Disconnect>());
    EXPECT_TRUE(journal.has("connected:0"));
    EXPECT_TRUE(services.states().empty());
    EXPECT_TRUE(services.orderServiceUp());
}

// A broker's burst of a service going down and up, 100,000 times in one write: the UI thread
// gets one task for the states, one for the answer and one for the console rows (and one for
// the orders model when the order service ends down); the newest
// state wins, and only a service up at the end is answered, once.
TEST_F(ClientActorTest, ABurstOfAServiceGoingDownAndUpIsShownAndAnsweredAsItsNewestState) {
    using namespace messages;
    auto& services = UserModel::instance().services();
    run(msg<Connect>());
    int changes = 0;
    QObject context;
    QObject::connect(&services, &ServiceStates::statesChanged, &context, [&] { ++changes; });
    constexpr int kBurst = 100000;
    for (const bool endsUp : {true, false}) {
        SCOPED_TRACE(endsUp ? "ends up" : "ends down");
        const std::size_t before = journal.sentOf<Connect>().size();
        changes = 0;
        PostedTasks posted;
        QCoreApplication::instance()->installEventFilter(&posted);
        std::thread actor([&] {
            // Down first, so that the last one of the burst is up when it has an odd count.
            for (int i = 0; i < kBurst + (endsUp ? 0 : 1); ++i)
                ClientActor::dispatch(serviceState(i % 2 == 1, QUELM, nextSeq++));
        });
        actor.join();
        drain();
        QCoreApplication::instance()->removeEventFilter(&posted);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(services.orderServiceUp(), endsUp);
        EXPECT_EQ(journal.sentOf<Connect>().size(), before + (endsUp ? 1 : 0));
        // The orders model hears of the order service once more when it ends down.
        EXPECT_EQ(posted.count, endsUp ? 3 : 4);
        EXPECT_LE(UserModel::instance().consoleNotifications().size(), UserModel::kConsoleKept + 1);
    }
}
