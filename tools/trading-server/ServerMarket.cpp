// How the local trading server's market and broker reach the sessions: each market step's
// books, prints and statistics to their subscribers, and the broker's reports, fills and account
// views to the sessions of their user.
#include "TradingServerNetwork.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include "module/protocolbuff/generator/TopicGenerator.h"
#include "marketdata.pb.h"
#include "routing.pb.h"

#include <algorithm>
#include <array>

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
    // What reports change of state (a basket's snapshot, a book no print moved, the account
    // views) goes out once for all the reports of a spell (settle): a "Pánico" of thousands of
    // orders queues a report each and not a dozen frames each.
    for (auto& [user, basket] : baskets.onReports(out.reports)) {
        // Each holds the basket's totals and the orders reported: the newest totals, and every
        // order reported in its newest state.
        auto [at, fresh] = settling.baskets.try_emplace({user, basket.basket().basketid()}, basket);
        if (fresh)
            continue;
        std::set<std::string> reported;
        for (const auto& o : basket.basket().orders())
            reported.insert(o.id());
        for (const auto& o : at->second.basket().orders())
            if (!reported.count(o.id()))
                *basket.mutable_basket()->add_orders() = o;
        at->second = std::move(basket);
    }
    for (const auto n : out.moved) {
        if (std::none_of(out.trades.begin(), out.trades.end(), [n](const auto& t) { return t.first == n; })) {
            settling.books.insert(n);
            continue;
        }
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
    settling.users.insert(reported.begin(), reported.end());
    scheduleSettle();
}

void TradingServer::Impl::scheduleSettle() {
    if (settleArmed || stopping || (settling.baskets.empty() && settling.books.empty() && settling.users.empty()))
        return;
    settleArmed = true;
    io->settleTimer.expires_after(kSettleDelay);
    io->settleTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        self->settleArmed = false;
        if (!ec)
            self->settle();
    });
}

void TradingServer::Impl::settle() {
    const Settling now = std::exchange(settling, {});
    auto toUser = [&](const std::string& user, const google::protobuf::Message& m) {
        const auto frame = frameOf(m);
        forEachOpen([&](Connection& c) {
            if (c.user == user)
                c.send(frame);
        });
    };
    try {
        for (const auto n : now.books) {
            const auto& topic = catalog.topic(n);
            const std::array<std::shared_ptr<const std::string>, 2> frames{frameOf(market.book(n)),
                                                                           frameOf(market.statistic(n))};
            forEachOpen([&](Connection& c) {
                if (!c.subscribed.count(topic))
                    return;
                for (const auto& f : frames)
                    c.send(f);
            });
        }
        for (const auto& [key, basket] : now.baskets)
            toUser(key.first, basket);
        for (const auto& user : now.users) {
            const auto account = accountData(user);
            for (const auto& m : account.positions)
                toUser(user, m);
            for (const auto& m : account.balances)
                toUser(user, m);
            for (const auto& m : account.patrimonios)
                toUser(user, m);
        }
    } catch (const std::exception& e) {
        BLOG_ERROR(serverLog(), "settle failed: {}", e.what());
    }
}

void TradingServer::Impl::deliver(const BasketDesk::Snapshots& snapshots) {
    for (const auto& [owner, snapshot] : snapshots) {
        // Newer than what settles of the same basket.
        settling.baskets.erase({owner, snapshot.basket().basketid()});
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
