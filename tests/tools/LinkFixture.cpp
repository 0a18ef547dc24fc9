/*
 * Sets up a local trading server and a client listener wired to it, and records what the listener
 * reports so that tests can check it. Decoded messages reach a small actor and hook calls reach
 * lambdas; both write to one shared Seen record under its mutex. The constructor starts the actor
 * system, the actor and the server, and connectListener then builds a listener and logs in. When
 * retryWaits is set before the listener is made, reconnect attempts are queued there and run when
 * the test calls runNext.
 */
#include "LinkFixture.h"

#include "marketdata.pb.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/ws/UpgradeRequest.h"
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"

#include <caf/all.hpp>

#include <algorithm>

void RetryWaits::ask(std::chrono::milliseconds wait, std::function<void()> attempt) {
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(wait);
        pending_.push_back(std::move(attempt));
    }
    // runNext and waitForAsked wait on this one condition variable for different things, so waking
    // a single waiter could pick the wrong one.
    changed_.notify_all();
}

// Runs the oldest queued attempt on the caller's thread. If none arrives within the timeout it
// returns false and runs nothing.
bool RetryWaits::runNext(std::chrono::milliseconds timeout) {
    std::function<void()> attempt;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return !pending_.empty(); }))
            return false;
        attempt = std::move(pending_.front());
        pending_.pop_front();
    }
    // Called with the mutex released: an attempt that fails may schedule the next one through ask,
    // which takes the same mutex and would deadlock.
    attempt();
    return true;
}

// Counts requests since the start, not those still queued: runNext leaves asked_ alone, so after
// three asks and two runs a count of 3 is met while pending() gives 1.
bool RetryWaits::waitForAsked(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return asked_.size() >= count; });
}

std::vector<std::chrono::milliseconds> RetryWaits::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

std::size_t RetryWaits::pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

LinkFixture::LinkFixture() {
    MessageUtils::registerAllSchemas();
    system = std::make_unique<caf::actor_system>(config);
    // Spawned with an argument: CAF's spawn of a function without arguments binds a null
    // reference internally (flagged by the UB sanitizer).
    clientActor = system->spawn(
        [](HandoffOrderedActor*, std::shared_ptr<Seen> s) -> caf::behavior {
            return {[s](const DecodedMessage& d) {
                        std::lock_guard lock(s->mutex);
                        s->decoded.push_back(d);
                    },
                    [s](const DecodedBatch& b) {
                        std::lock_guard lock(s->mutex);
                        // A batch is flattened in order into the same list as single messages, so
                        // tests need not know how messages were grouped.
                        s->decoded.insert(s->decoded.end(), b.messages.begin(), b.messages.end());
                    }};
        },
        seen);
    server = std::make_unique<TradingServer>(serverOptions());
    server->start();
}

LinkFixture::~LinkFixture() {
    // The listener goes first because it was built with the actor and a reference to the system.
    // The actor is told to exit and its handle dropped before the system, whose destructor waits
    // for running actors.
    listener.reset();
    server.reset();
    caf::anon_send_exit(clientActor, caf::exit_reason::user_shutdown);
    clientActor = nullptr;
    system.reset();
}

ListenerTimings LinkFixture::fastTimings() {
    ListenerTimings t;
    t.connectTimeout = std::chrono::milliseconds(1000);
    t.retryPeriod = std::chrono::milliseconds(40);
    t.soundDelay = std::chrono::milliseconds(30);
    t.soundAfterReconnect = std::chrono::milliseconds(60);
    t.soundFallback = std::chrono::milliseconds(30);
    return t;
}

ServerOptions LinkFixture::serverOptions() const {
    ServerOptions o;
    o.port = 0;
    o.users = {{"ana", "secreto"}};
    // makeListener encodes the Authorization header with this same key, so the two must change
    // together.
    o.cipherKey = kTestKey;
    o.updateIntervalMs = 0;
    return o;
}

std::unique_ptr<SimpleWebSocketListener> LinkFixture::makeListener(const std::string& user, const std::string& password,
                                                                   ListenerTimings timings) {
    UpgradeRequest request;
    request.setHeader("Authorization", UpgradeRequest::authorizationValue(user, password, kTestKey).value());
    auto s = seen;
    // The hooks are built before the listener exists, so they share this slot, filled after
    // construction. It does not own the listener, and createSuscripcion must not run while it is
    // still null.
    auto holder = std::make_shared<SimpleWebSocketListener*>(nullptr);
    ListenerHooks hooks;
    hooks.username = [user] { return user; };
    hooks.setSound = [s](bool on) {
        std::lock_guard lock(s->mutex);
        s->sound.push_back(on);
    };
    hooks.setWebSocketListener = [s](SimpleWebSocketListener*) {
        std::lock_guard lock(s->mutex);
        ++s->listenerSet;
    };
    hooks.dolarSymbol = [] { return std::string("USD/CLP"); };
    // Stands in for the repository: subscribes through the listener.
    hooks.createSuscripcion = [s, holder](const std::string& symbol, messages::SecurityExchangeMarketData source,
                                          messages::SettlType settl, messages::SecurityType type) {
        {
            // The lock covers the count alone and is released before sending, so the send never
            // runs with the record's mutex held.
            std::lock_guard lock(s->mutex);
            ++s->dollarSubscriptions;
        }
        messages::Subscribe sub;
        sub.set_symbol(symbol);
        sub.set_securityexchange(source);
        sub.set_settltype(settl);
        sub.set_securitytype(type);
        sub.set_book(true);
        sub.set_statistic(true);
        sub.set_trade(true);
        ListenerTestAccess::send(**holder, sub);
    };
    hooks.notifyWarning = [s](const std::string& title, const std::string& message) {
        std::lock_guard lock(s->mutex);
        s->warnings.emplace_back(title, message);
    };
    hooks.tellDisconnect = [s](MessagePtr m, std::uint64_t) {
        std::lock_guard lock(s->mutex);
        s->disconnects.push_back(std::move(m));
    };
    hooks.linkLost = [s](std::uint64_t lastRead) {
        std::lock_guard lock(s->mutex);
        // Highest sequence number the actor had recorded when the loss was reported, or 0 if none.
        // With lastRead 7 and decoded 5 and 6, the entry holds 7 and 6, showing one message read
        // but not yet recorded.
        std::uint64_t decoded = 0;
        for (const auto& d : s->decoded)
            decoded = std::max(decoded, d.seq);
        s->lost.push_back({lastRead, s->listenerSet, decoded});
    };
    hooks.sessionRefused = [s](int status) {
        std::lock_guard lock(s->mutex);
        s->refusals.push_back(status);
    };
    hooks.tellNotification = [s](const TransportingObjects& n) {
        std::lock_guard lock(s->mutex);
        s->notifications.push_back(n);
    };
    if (auto waits = retryWaits) {
        hooks.scheduleRetry = [waits](std::chrono::milliseconds wait, std::function<void()> attempt) {
            waits->ask(wait, std::move(attempt));
        };
        // A constant jitter makes the requested waits repeatable, so tests can compare them with
        // exact values.
        hooks.retryJitter = [] { return 0.5; };
    }
    auto l = std::make_unique<SimpleWebSocketListener>(std::make_shared<WsClient>(), clientActor, *system,
                                                       messages::HALVANE_SERVICES, user, server->url(), request, hooks,
                                                       timings);
    *holder = l.get();
    // Returning the unique_ptr moves ownership but not the object, so the pointer kept in holder
    // stays valid.
    return l;
}

void LinkFixture::connectListener(const std::string& user, const std::string& password, ListenerTimings timings) {
    listener = makeListener(user, password, timings);
    listener->connect();
    // A failed ASSERT leaves this function but not the calling test.
    ASSERT_TRUE(listener->isConnected());
    // The server may register the connection a little after the client sees it open, hence the
    // wait. The count must be exactly one.
    ASSERT_TRUE(TradingServer::waitUntil([&] { return server->openConnections() == 1; }));
}

// Counts what arrived at the server, whereas dollarSubscriptions counts hook calls. A USD/CLP
// request with another settlement, source or type is left out.
std::size_t LinkFixture::dollarSubscribesReceived() const {
    std::size_t n = 0;
    for (const auto& s : server->receivedOf<messages::Subscribe>())
        if (s.symbol() == "USD/CLP" && s.securityexchange() == messages::DATATEC_XBCL &&
            s.settltype() == messages::T2 && s.securitytype() == messages::CS)
            ++n;
    return n;
}
