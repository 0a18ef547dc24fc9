// The local trading server's shared helpers and its public operations that read its state or
// hand work to its io thread.
#include "TradingServerImpl.h"

#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

// Gives the owner of the server its readings and controls, callable from outside the io thread.
// Counters and fault switches are atomics read or stored directly, received messages are copied
// under recordMutex, and work on connections is posted to the io thread. Posted closures share
// ownership of the state they use, so it outlives the call that queued them. Sending and closing
// return before they take effect, whereas advanceMarket waits for its result.
std::shared_ptr<spdlog::logger> serverLog() {
    static auto log = LogConfig::get("cl.nq.tools.TradingServer");
    return log;
}

// Null when the message cannot be serialized into a frame; sendMessage() and flood() turn that
// into an exception, and Connection::send() ignores it.
std::shared_ptr<const std::string> frameOf(const google::protobuf::Message& m) {
    auto f = MessageUtilHV::serializeMessageByteBuffer(m);
    return f ? std::make_shared<const std::string>(std::move(*f)) : nullptr;
}

std::vector<messages::SecurityExchangeMarketData> sourcesOf(const MarketCatalog& catalog) {
    std::vector<messages::SecurityExchangeMarketData> out;
    // The local exchange first: the terminal's watch-list grids select it.
    out.push_back(messages::BCS);
    // Adds each source at its first appearance: instruments from A, BCS, A and B give BCS, A, B.
    // BCS is listed even if no instrument has it.
    for (const auto& i : catalog.instruments())
        if (std::find(out.begin(), out.end(), i.source) == out.end())
            out.push_back(i.source);
    return out;
}

// ---- public API --------------------------------------------------------------------------

TradingServer::TradingServer(ServerOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}

// The io thread uses a plain pointer to the state, so it has to be joined before impl_ is
// released.
TradingServer::~TradingServer() { stop(); }

std::uint16_t TradingServer::port() const { return impl_->boundPort.load(); }

std::string TradingServer::url() const { return "ws://127.0.0.1:" + std::to_string(port()) + impl_->options.path; }

const MarketCatalog& TradingServer::catalog() const { return impl_->catalog; }

std::vector<messages::Portfolio> TradingServer::portfolios(const std::string& username) const {
    return impl_->portfolios.portfolios(username);
}

std::vector<messages::Order> TradingServer::preselectOrders(const std::string& username) const {
    return impl_->preselects.orders(username);
}

std::optional<messages::Multibook> TradingServer::multibook(const std::string& username) const {
    return impl_->multibookOf(username);
}

std::map<std::pair<std::string, std::string>, Broker::Position> TradingServer::positions(
    const std::string& username) const {
    return impl_->broker.positions(username);
}

std::map<std::pair<std::string, std::string>, double> TradingServer::cash(const std::string& username) const {
    return impl_->broker.cash(username);
}

std::map<std::string, messages::Order> TradingServer::orders(const std::string& username) const {
    return impl_->broker.orders(username);
}

// Runs the ticks on the io thread and waits for them, so the server must be running and the caller
// must not be that thread. An exception skips the remaining steps and is rethrown here.
void TradingServer::advanceMarket(int steps) {
    std::promise<void> done;
    auto result = done.get_future();
    impl_->post([impl = impl_, steps, &done] {
        try {
            for (int k = 0; k < steps; ++k)
                impl->marketTick();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

// Returns a copy made under the lock, which later messages or clearReceived() do not alter.
std::vector<TradingServer::Received> TradingServer::received() const {
    std::lock_guard lock(impl_->recordMutex);
    return {impl_->records.begin(), impl_->records.end()};
}

void TradingServer::clearReceived() {
    std::lock_guard lock(impl_->recordMutex);
    impl_->records.clear();
    // Reset under the same lock as the records, so keptBytes() never reports bytes of records
    // already cleared.
    impl_->recordBytes = 0;
}

std::size_t TradingServer::keptBytes() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->recordBytes;
}

std::uint64_t TradingServer::slowReadersDropped() const { return impl_->slowReaders.load(); }
std::uint64_t TradingServer::rateLimitedFrames() const { return impl_->limited.load(); }
std::uint64_t TradingServer::listEditsTaken() const { return impl_->listEditsTaken.load(); }
std::uint64_t TradingServer::listEditsRefused() const { return impl_->listEditsRefused.load(); }

int TradingServer::openConnections() const { return impl_->open.load(); }
int TradingServer::acceptedUpgrades() const { return impl_->accepted.load(); }
int TradingServer::answeredUpgrades() const { return impl_->answered.load(); }
int TradingServer::refusedUpgrades() const { return impl_->refused.load(); }
int TradingServer::upgradingConnections() const { return impl_->upgradingNow.load(); }
std::uint64_t TradingServer::shedConnections() const { return impl_->shed.load(); }
std::uint64_t TradingServer::framesSent() const { return impl_->sent.load(); }

// Polls every 2 ms on the calling thread. The condition is tested before the deadline, so it is
// tried once even with a zero timeout, and once more after the last sleep.
bool TradingServer::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void TradingServer::sendFrame(std::string bytes) {
    auto frame = std::make_shared<const std::string>(std::move(bytes));
    impl_->post([impl = impl_, frame] { impl->forEachOpen([&](Connection& c) { c.send(frame); }); });
}

void TradingServer::sendMessage(const google::protobuf::Message& message) {
    // Serialized on the caller's thread, so a message without a topic throws here and nothing is
    // posted.
    auto frame = frameOf(message);
    if (!frame)
        throw std::invalid_argument("message type without a topic: " + message.GetDescriptor()->name());
    sendFrame(*frame);
}

void TradingServer::closeAll(int code, const std::string& reason) {
    impl_->post([impl = impl_, code, reason] { impl->forEachOpen([&](Connection& c) { c.close(code, reason); }); });
}

void TradingServer::dropAll() {
    impl_->post([impl = impl_] { impl->forEachOpen([](Connection& c) { c.drop(); }); });
}

// Ids grow with each accepted connection, so the highest one open is the newest. It has to be
// known before the first drop, hence two passes, both in one handler so that no connection is
// accepted in between.
void TradingServer::dropAllButNewest() {
    impl_->post([impl = impl_] {
        std::uint64_t newest = 0;
        impl->forEachOpen([&](Connection& c) { newest = std::max(newest, c.id); });
        impl->forEachOpen([&](Connection& c) {
            if (c.id != newest)
                c.drop();
        });
    });
}

void TradingServer::setUpgradeDelay(std::chrono::milliseconds delay) {
    impl_->upgradeDelayMs.store(static_cast<int>(delay.count()));
}

// 0 turns the refusals off; another value is sent as the HTTP status of later upgrades that ask
// for the right path.
void TradingServer::setRefuseUpgrade(int httpStatus) { impl_->refuseStatus.store(httpStatus); }

void TradingServer::setPasswordChanges(PasswordChanges mode) { impl_->passwordChanges.store(static_cast<int>(mode)); }

void TradingServer::holdUserChanges(bool hold) { impl_->holdUserChanges.store(hold); }

void TradingServer::releaseUserChanges() {
    impl_->post([impl = impl_] {
        auto held = std::move(impl->heldUserAnswers);
        // A moved-from container is not guaranteed to be empty, so it is cleared explicitly.
        impl->heldUserAnswers.clear();
        for (auto& [weak, frame] : held)
            if (auto c = weak.lock(); c && c->isOpen)
                c->send(frame);
    });
}

void TradingServer::holdReplays() { impl_->holdReplays.store(true); }

void TradingServer::releaseReplays() {
    impl_->post([impl = impl_] {
        // Cleared before the loop, since continueReplay() checks it and would hold the sessions
        // again.
        impl->holdReplays.store(false);
        impl->forEachOpen([](Connection& c) {
            if (c.replayHeld) {
                // Cleared together with the count, so that end() does not subtract the same
                // session a second time.
                c.replayHeld = false;
                c.server->heldReplays.fetch_sub(1);
            }
            c.continueReplay();
        });
    });
}

int TradingServer::heldReplays() const { return impl_->heldReplays.load(); }

void TradingServer::setHangUp(HangUp when, int closeCode) {
    // Stored before the mode: a handler that sees the new mode then also reads the new code.
    impl_->hangUpCode.store(closeCode);
    impl_->hangUp.store(static_cast<int>(when));
}

void TradingServer::sendMalformedFrame() {
    // Topic 5 (Subscribe) followed by a field header whose length runs past the end.
    sendFrame(std::string("\x05\x0a\x7f\x01", 4));
}

// An empty string is still a non-null frame, so send() does not discard it.
void TradingServer::sendEmptyFrame() { sendFrame(std::string()); }

void TradingServer::sendTextFrame(std::string text) {
    auto frame = std::make_shared<const std::string>(std::move(text));
    // The true flag sends it as a WebSocket text message and puts it in the Control lane.
    impl_->post([impl = impl_, frame] { impl->forEachOpen([&](Connection& c) { c.send(frame, true); }); });
}

void TradingServer::sendUnknownTopicFrame() { sendFrame(std::string("\x7e\x08\x01", 3)); }

// Zero bytes gives an empty frame. A size above maxQueuedBytes makes send() drop the session as
// soon as the frame is queued, so that option must be larger for the frame to reach a client.
void TradingServer::sendOversizedFrame(std::size_t bytes) {
    std::string frame(bytes, '\0');
    if (!frame.empty())
        frame[0] = '\x05';
    sendFrame(std::move(frame));
}
