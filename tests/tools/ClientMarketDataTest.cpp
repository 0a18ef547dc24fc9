// The terminal's receiving side against the local trading server: log in, subscribe, and the
// book fills and follows the market.

#include "blotter/adaptor/ClientActor.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/ws/UpgradeRequest.h"
#include "blotter/ws/WsClient.h"

#include "LinkFixture.h"
#include "blotter/Repository.h"
#include "TradingServer.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/model/market/BookVO.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter.pb.h"
#include "blotter/model/UserModel.h"
#include "marketdata.pb.h"
#include "sessions.pb.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace {

ListenerTimings timings() {
    ListenerTimings t;
    t.connectTimeout = std::chrono::milliseconds(2000);
    t.retryPeriod = std::chrono::milliseconds(40);
    t.soundDelay = std::chrono::milliseconds(30);
    return t;
}

bool pumpUntil(const std::function<bool()>& condition) {
    return TradingServer::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, 0);
            return condition();
        },
        std::chrono::milliseconds(10000));
}

class ClientMarketDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageUtils::registerAllSchemas();
        Repository::resetForTests();
        Repository::setUsername(QStringLiteral("ana"));
        Repository::setDolarSymbol(QStringLiteral("USD/CLP"));
        ServerOptions options;
        options.port = 0;
        options.users = {{"ana", "secreto"}};
        options.cipherKey = kTestKey;
        // Slow enough for the sanitizer builds' terminal to keep up with two instruments.
        options.updateIntervalMs = 100;
        server = std::make_unique<TradingServer>(options);
        server->start();
        pool = ClientActor::createPool(Repository::actorSystem());
        Repository::setClientActor(pool);
    }
    void TearDown() override {
        Repository::setClientService(nullptr);
        listener.reset();
        ClientActor::stopPool(pool);
        server.reset();
        QCoreApplication::sendPostedEvents(nullptr, 0);
        Repository::resetForTests();
    }
    void login() {
        UpgradeRequest request;
        request.setHeader("Authorization", UpgradeRequest::authorizationValue("ana", "secreto", kTestKey).value());
        listener = std::make_unique<SimpleWebSocketListener>(
            std::make_shared<WsClient>(), pool, Repository::actorSystem(), messages::HALVANE_SERVICES, "ana",
            server->url(), request, Repository::listenerHooks(), timings());
        Repository::setClientService(listener.get());
        listener->connect();
        ASSERT_TRUE(listener->isConnected());
        // The login's own Connect opens the session on the server.
        messages::Connect connect;
        connect.set_username("ana");
        connect.set_component(messages::HALVANE_SERVICES);
        ASSERT_TRUE(ListenerTestAccess::send(*listener, connect));
    }

    std::unique_ptr<TradingServer> server;
    caf::actor pool;
    std::unique_ptr<SimpleWebSocketListener> listener;
};

}  // namespace

TEST_F(ClientMarketDataTest, ASubscribedBookFillsAndFollowsTheMarket) {
    login();
    // The server's Connect is answered with the user name and its security lists are filed
    // (which also subscribes the dollar quote).
    ASSERT_TRUE(pumpUntil([&] { return Repository::security("SQM-B", "BCS").has_value(); }));
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& c : server->receivedOf<messages::Connect>())
            if (c.username() == "ana" && !c.id().empty() && c.password().empty())
                return true;
        return false;
    }));

    // The user's record re-sends every recorded subscription: let it land first.
    ASSERT_TRUE(pumpUntil([&] { return Repository::user().has_value(); }));
    EXPECT_EQ(Repository::user()->username(), "ana");

    const auto topic = Repository::createSuscripcion("sqm-b", messages::BCS, messages::T2, messages::CS);
    ASSERT_TRUE(topic);
    auto book = Repository::book(*topic);
    ASSERT_TRUE(book);
    ASSERT_TRUE(pumpUntil([&] { return book->getBidBook()->rowCount() > 0 && book->getAskBook()->rowCount() > 0; }));
    // The symbol is filled by its own queued update, which may land after the first rows.
    EXPECT_TRUE(pumpUntil([&] { return book->getSymbol() == QStringLiteral("SQM-B"); }))
        << book->getSymbol().toStdString();

    // The market moves: newer refills replace the sides and trades keep coming.
    const auto firstSeq = book->appliedBookSeq().value_or(0);
    const int firstTrades = book->getTradesVO()->rowCount();
    ASSERT_TRUE(pumpUntil([&] {
        return book->appliedBookSeq().value_or(0) > firstSeq + 5 && book->getTradesVO()->rowCount() > firstTrades + 2;
    }));
    EXPECT_GT(book->getBidBook()->entryAt(0)->getPriceValue(), 0.0);
    EXPECT_LT(book->getBidBook()->entryAt(0)->getPriceValue(), book->getAskBook()->entryAt(0)->getPriceValue());

    // The dollar quote came through its own subscription.
    auto dolar = Repository::book(TopicGenerator::topic("USD/CLP", messages::DATATEC_XBCL, messages::T2, messages::CS));
    ASSERT_TRUE(dolar);
    EXPECT_TRUE(pumpUntil([&] { return Repository::dolarStatistic().has_value(); }));

    // One Subscribe per instrument left the terminal.
    int sqm = 0;
    for (const auto& s : server->receivedOf<messages::Subscribe>())
        sqm += s.symbol() == "SQM-B" ? 1 : 0;
    EXPECT_EQ(sqm, 1);
}

// A server repeating its Connect on one connection is answered once: a burst of them sends no
// burst back, and what follows them on the link is still handled.
TEST_F(ClientMarketDataTest, ABurstOfTheServersConnectIsAnsweredOnce) {
    login();
    ASSERT_TRUE(pumpUntil([&] { return server->receivedOf<messages::Connect>().size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return Repository::user().has_value(); }));
    const std::size_t lists = server->receivedOf<messages::PortfolioRequest>().size();

    messages::Connect again;
    again.set_text("otra vez");
    server->flood(again, 0, 5000);
    messages::News after;
    after.set_lineoftext("tras la ráfaga");
    after.set_texto("fin");
    server->sendMessage(after);
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& n : UserModel::instance().newsList())
            if (n.lineoftext() == "tras la ráfaga")
                return true;
        return false;
    }));
    EXPECT_EQ(server->receivedOf<messages::Connect>().size(), 2u);
    EXPECT_EQ(server->receivedOf<messages::PortfolioRequest>().size(), lists);
    EXPECT_TRUE(listener->isConnected());
}
