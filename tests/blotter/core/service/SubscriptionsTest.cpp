// The main window's and the watch lists' market-data requests.
#include "blotter/service/Subscriptions.h"

#include "blotter/Repository.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "support/SentMessages.h"

#include <gtest/gtest.h>

namespace {

// A ticket gets a request only when its destination has a market-data source and that source lists
// the symbol. Each row of the table checks one destination and security type against both
// conditions.
TEST(Subscriptions, TheTicketsDestinationBecomesItsMarketDataSource) {
    Repository::resetForTests();
    // SQM-B is listed on these two sources only, so a destination that leads to another source
    // yields no request.
    for (auto source : {messages::BCS, messages::BVC}) {
        messages::Security listed;
        listed.set_symbol("SQM-B");
        listed.set_securityexchange(source);
        Repository::putSecurity(listed);
    }
    const struct {
        messages::SecurityExchangeRouting destination;
        messages::SecurityType type;
        // Empty when no request is expected for the row.
        std::optional<messages::SecurityExchangeMarketData> exchange;
        messages::SecurityType quoted;
    } cases[] = {
        {messages::XSGO, messages::CS, messages::BCS, messages::CS},
        {messages::XSGO, messages::CFI, messages::BCS, messages::CS},  // CFI is quoted as CS
        {messages::XSGO_OFS, messages::CFI, messages::BCS, messages::CS},
        {messages::XBOG, messages::CS, messages::BVC, messages::CS},
        {messages::XBCL, messages::CS, std::nullopt, messages::CS},      // no market-data source
        {messages::IB_SMART, messages::CS, std::nullopt, messages::CS},  // its source does not list it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(messages::SecurityExchangeRouting_Name(c.destination));
        const auto request = Subscriptions::forTicket("SQM-B", c.destination, messages::T2, c.type);
        // Compares presence in both directions: an unexpected request fails as much as a missing
        // one. After it, a row without a request is skipped before anything is dereferenced.
        ASSERT_EQ(request.has_value(), c.exchange.has_value());
        if (!request)
            continue;
        EXPECT_EQ(request->securityexchange(), *c.exchange);
        EXPECT_EQ(request->securitytype(), c.quoted);
        EXPECT_EQ(request->settltype(), messages::T2);
        // The topic is built from the quoted type, not the one asked for. XSGO with CFI must give
        // the topic of SQM-B, BCS, T2 and CS.
        EXPECT_EQ(request->id(), TopicGenerator::topic("SQM-B", *c.exchange, messages::T2, c.quoted));
        EXPECT_EQ(request->depth(), messages::FULL_BOOK);
        EXPECT_TRUE(request->book() && request->statistic() && request->trade());
    }
    // XSGO does have a source, as the first row shows, but no source lists ZZ, so the listing
    // alone decides here.
    EXPECT_FALSE(Subscriptions::forTicket("ZZ", messages::XSGO, messages::T2, messages::CS));
    Repository::resetForTests();
}

// Unlike a ticket, an order keeps its own security type: CFI stays CFI in the topic, along with
// the order's CASH settlement.
TEST(Subscriptions, AnOrderIsSubscribedAsItNamesItselfOnAMarketThatListsIt) {
    Repository::resetForTests();
    // Each symbol is listed on one market only, so a request for it proves which source the
    // destination was turned into.
    for (auto [symbol, source] : {std::pair{"COPEC", messages::BCS}, std::pair{"USD/CLP", messages::DATATEC_XBCL}}) {
        messages::Security listed;
        listed.set_symbol(symbol);
        listed.set_securityexchange(source);
        Repository::putSecurity(listed);
    }
    messages::Order order;
    order.set_symbol("COPEC");
    order.set_securityexchange(messages::XSGO);
    order.set_settltype(messages::CASH);
    order.set_securitytype(messages::CFI);
    const auto request = Subscriptions::forOrder(order);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id(), TopicGenerator::topic("COPEC", messages::BCS, messages::CASH, messages::CFI));
    // The dollar's destination is asked on the dollar's market, for what that market lists.
    order.set_securityexchange(messages::XBCL);
    // XBCL leads to DATATEC_XBCL, which lists USD/CLP but not COPEC, so the order gets no request
    // until its symbol changes.
    EXPECT_FALSE(Subscriptions::forOrder(order));
    order.set_symbol("USD/CLP");
    ASSERT_TRUE(Subscriptions::forOrder(order));
    EXPECT_EQ(Subscriptions::forOrder(order)->id(),
              TopicGenerator::topic("USD/CLP", messages::DATATEC_XBCL, messages::CASH, messages::CFI));
    // A destination without a market-data source, not at all.
    order.set_securityexchange(messages::NUAM);
    // The symbol is still the listed USD/CLP; only the destination changed, so that is what
    // prevents the request.
    EXPECT_FALSE(Subscriptions::forOrder(order));
    Repository::resetForTests();
}

// One call to subscribe must do three things: return the topic, leave a book under it in the
// Repository and send a single Subscribe.
TEST(Subscriptions, AWatchListInstrumentGoesThroughTheRepository) {
    Repository::resetForTests();
    SentMessages sent;
    messages::Statistic statistic;
    // Lower case on purpose: the topic, the book's key and the message sent must all carry SQM.
    statistic.set_symbol("sqm");
    statistic.set_securityexchange(messages::BCS);
    statistic.set_settltype(messages::T2);
    statistic.set_securitytype(messages::CS);
    const auto topic = Subscriptions::subscribe(statistic);
    const std::string expected = TopicGenerator::topic("SQM", messages::BCS, messages::T2, messages::CS);
    EXPECT_EQ(topic, expected);
    EXPECT_TRUE(Repository::book(expected));
    const auto subscribes = sent.of<messages::Subscribe>();
    ASSERT_EQ(subscribes.size(), 1u);
    // Comparing the serialized bytes covers every field at once, so the message sent must equal
    // what request builds for the same instrument.
    EXPECT_EQ(subscribes[0].SerializeAsString(),
              Subscriptions::request("SQM", messages::BCS, messages::T2, messages::CS).SerializeAsString());
    Repository::resetForTests();
}

}  // namespace
