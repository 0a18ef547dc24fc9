// How the local trading server's market and broker reach the sessions: each market step's
// books, prints and statistics to their subscribers, and the broker's reports, fills and account
// views to the sessions of their user.
#include "TradingServerImpl.h"

#include "module/protocolbuff/generator/TopicGenerator.h"
#include "marketdata.pb.h"
#include "routing.pb.h"

void TradingServer::Impl::deliver(const Broker::Outbox& out) {
    auto toUser = [&](const std::string& user, const google::protobuf::Message& m) {
        const auto frame = frameOf(m);
        forEachOpen([&](Connection& c) {
            if (c.user == user)
                c.send(frame);
        });
    };
    std::set<std::string> reported;
    for (const auto& [user, report] : out.reports) {
        toUser(user, report);
        reported.insert(user);
    }
    for (const auto& [user, reject] : out.cancelRejects)
        toUser(user, reject);
    for (const auto& [user, basket] : baskets.onReports(out.reports))
        toUser(user, basket);
    for (const auto n : out.moved) {
        const auto& topic = catalog.topic(n);
        std::vector<std::shared_ptr<const std::string>> frames{frameOf(market.book(n))};
        for (const auto& [index, trade] : out.trades)
            if (index == n)
                frames.push_back(frameOf(trade));
        frames.push_back(frameOf(market.statistic(n)));
        forEachOpen([&](Connection& c) {
            if (!c.subscribed.count(topic))
                return;
            for (const auto& f : frames)
                c.send(f);
        });
    }
    // A report moves what the user's account views show (working orders, fills, cash).
    for (const auto& user : reported) {
        const auto account = accountData(user);
        for (const auto& m : account.positions)
            toUser(user, m);
        for (const auto& m : account.balances)
            toUser(user, m);
        for (const auto& m : account.patrimonios)
            toUser(user, m);
    }
}

void TradingServer::Impl::deliver(const BasketDesk::Snapshots& snapshots) {
    for (const auto& [owner, snapshot] : snapshots) {
        const auto frame = frameOf(snapshot);
        // A copy: clang before 16 refuses a lambda that captures a structured binding.
        forEachOpen([&frame, user = owner](Connection& c) {
            if (c.user == user)
                c.send(frame);
        });
    }
}

AccountDesk::Data TradingServer::Impl::accountData(const std::string& user) const {
    AccountDesk::Corrections kept;
    {
        std::lock_guard lock(correctionsMutex);
        kept = corrections;
    }
    return AccountDesk::of(directory.record(user), broker.positions(user), broker.cash(user), broker.ordered(user),
                           market, kept);
}

void TradingServer::Impl::withStatistics(messages::PortfolioResponse& response) const {
    auto fill = [&](messages::Asset& asset) {
        if (const auto n = catalog.indexOf(TopicGenerator::getTopicMKD(asset.statistic())))
            *asset.mutable_statistic() = market.statistic(*n);
    };
    for (auto& p : *response.mutable_postfolio())
        for (auto& a : *p.mutable_asset())
            fill(a);
    if (response.has_asset())
        fill(*response.mutable_asset());
}

void TradingServer::Impl::marketStep() {
    market.advance();
    const auto& instruments = catalog.instruments();
    // The market-wide tape gets one of the local exchange's prints a step, in turn, so that it
    // grows at a pace a terminal keeps up with for a whole day.
    std::shared_ptr<const std::string> general;
    for (std::size_t k = 0; options.tradeGenerals && k < instruments.size(); ++k) {
        const std::size_t n = (generalCursor + k) % instruments.size();
        if (market.traded(n) && instruments[n].source == messages::BCS) {
            general = frameOf(market.tradeGeneral(n));
            generalCursor = n + 1;
            break;
        }
    }
    // The step's own prints, taken before resting orders fill against the new book.
    std::vector<std::shared_ptr<const std::string>> stepTrades(instruments.size());
    for (std::size_t n = 0; n < instruments.size(); ++n)
        if (market.traded(n))
            stepTrades[n] = frameOf(market.trade(n));
    auto fills = broker.afterMarketStep();
    std::vector<std::vector<std::shared_ptr<const std::string>>> fillTrades(instruments.size());
    for (const auto& [n, trade] : fills.trades)
        fillTrades[n].push_back(frameOf(trade));
    fills.trades.clear();
    fills.moved.clear();  // the step sends every subscribed book anyway
    deliver(fills);
    // Each message is made once a step, however many sessions want it.
    struct Frames {
        std::shared_ptr<const std::string> book, trade, statistic;
        std::vector<std::shared_ptr<const std::string>> fills;
    };
    std::vector<std::optional<Frames>> made(instruments.size());
    auto framesOf = [&](std::size_t n) -> const Frames& {
        if (!made[n])
            made[n] = Frames{frameOf(market.book(n)), stepTrades[n], frameOf(market.statistic(n)), fillTrades[n]};
        return *made[n];
    };
    forEachOpen([&](Connection& c) {
        if (!c.isOpen)
            return;
        for (std::size_t n = 0; n < instruments.size(); ++n) {
            if (c.subscribed.empty())
                break;
            if (!c.subscribed.count(catalog.topic(n)))
                continue;
            const auto& f = framesOf(n);
            c.send(f.book);
            c.send(f.trade);
            for (const auto& fill : f.fills)
                c.send(fill);
            c.send(f.statistic);
        }
        if (c.session)
            c.send(general);
    });
}
