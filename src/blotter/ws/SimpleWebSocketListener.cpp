#include "blotter/ws/SimpleWebSocketListener.h"

#include "module/protocolbuff/generator/TimeGenerator.h"
#include "sessions.pb.h"
#include "module/protocolbuff/tcp/Frame.h"
#include "module/protocolbuff/tcp/InboundLimits.h"
#include "module/protocolbuff/tcp/InboundQueue.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/ParseMessageActor.h"
#include "module/protocolbuff/tcp/TopicIdentifierHV.h"
#include "module/protocolbuff/tcp/TransportingObjects.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/PoolSizes.h"
#include "blotter/ws/WsSession.h"

#include <caf/send.hpp>

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

namespace {

constexpr std::int8_t kConnectTopic = TopicIdentifierHV(TopicIdentifierHV::Connect).id();
constexpr std::int8_t kDisconnectTopic = TopicIdentifierHV(TopicIdentifierHV::Disconnect).id();

bool isLinkState(const std::string& payload) {
    if (payload.empty())
        return false;
    const auto topic = static_cast<std::int8_t>(payload[0]);
    return topic == kConnectTopic || topic == kDisconnectTopic;
}

// The key a component's state is kept under: numbers the protocol does not declare share one,
// so a broker naming ever new numbers keeps the table small.
int serviceKey(int component) { return messages::Component_IsValid(component) ? component : -1; }

// The component a Connect (up) or Disconnect frame names; none when its payload does not decode
// (the parse pool logs that one).
template <typename T>
std::optional<int> componentIn(const std::string& payload) {
    T message;
    if (!message.ParseFromArray(payload.data() + 1, static_cast<int>(payload.size() - 1)))
        return std::nullopt;
    return message.component();
}

}  // namespace

ListenerTimings::ms ListenerTimings::retryDelay(std::uint32_t failed, double unit) const {
    if (failed == 0)
        return ms(0);
    // retryPeriod * 2^(failed - 1), without overflowing, at most the ceiling.
    const auto ceiling = std::max(retryCeiling, retryPeriod);
    ms step = retryPeriod;
    for (std::uint32_t i = 1; i < failed && step < ceiling; ++i)
        step = step * 2;
    step = std::min(step, ceiling);
    const double jitter = std::clamp(retryJitter, 0.0, 1.0) * std::clamp(unit, 0.0, 1.0);
    return ms(static_cast<ms::rep>(static_cast<double>(step.count()) * (1.0 - jitter)));
}

void SimpleWebSocketListener::SpareStrings::give(std::vector<std::string>& strings) noexcept {
    std::lock_guard lock(mutex_);
    for (auto& s : strings) {
        if (room_ + s.capacity() > kMaxRoom)
            break;
        room_ += s.capacity();
        try {
            strings_.push_back(std::move(s));
        } catch (...) {
            return;  // a spare less
        }
    }
}

void SimpleWebSocketListener::SpareStrings::takeAll(std::vector<std::string>& out) {
    std::lock_guard lock(mutex_);
    out.swap(strings_);
    room_ = 0;
}

SimpleWebSocketListener::SimpleWebSocketListener(std::shared_ptr<WsClient> client, caf::actor clientActor,
                                                 caf::actor_system& actorSystem, messages::Component component,
                                                 std::string username, std::string url, UpgradeRequest upgradeRequest,
                                                 ListenerHooks hooks, ListenerTimings timings)
    : log_(LogConfig::get(kLoggerName)),
      client_(std::move(client)),
      clientActor_(std::move(clientActor)),
      component_(component),
      username_(std::move(username)),
      url_(std::move(url)),
      upgradeRequest_(std::move(upgradeRequest)),
      hooks_(std::move(hooks)),
      timings_(timings),
      soundTimer_(std::make_shared<ScheduledExecutor>(1)),
      jitterState_(std::random_device{}()),
      reconnectScheduler_(std::make_unique<ScheduledExecutor>(2)) {
    auto policy = client_->policy();
    // What the largest legitimate message needs (InboundLimits), not the 100 MB a hostile peer
    // could fill twenty parse actors with.
    policy.maxTextMessageSize = InboundLimits::kMaxTextMessage;
    policy.maxBinaryMessageSize = InboundLimits::kMaxBinaryMessage;
    policy.idleTimeout = timings_.idleTimeout;
    client_->setPolicy(policy);
    // The books decode their refills when something reads them (BookVO): most are overtaken
    // before any view could.
    parseRouter_ = ParseMessageActor::createPool(actorSystem, clientActor_, ParseMessageActor::kRoutees,
                                                 ParseMessageActor::Refills::Held);
    InboundQueue::Limits limits;
    limits.maxInFlight = PoolSizes::batchesInFlight();
    limits.spreadShort = PoolSizes::clientActors();
    limits.noteOnlyBehind = true;
    inbound_ = InboundQueue::create(
        [router = parseRouter_](FrameBatch&& batch) { caf::anon_send(router, std::move(batch)); }, limits);
}

SimpleWebSocketListener::~SimpleWebSocketListener() { shutdown(); }

void SimpleWebSocketListener::shutdown() {
    if (stopping_.exchange(true))
        return;
    // Stopping the client first ends a connect in progress at once; then the reconnection work
    // (a try may have restarted the client meanwhile), then the link for good, so no event
    // reaches this object afterwards.
    client_->stop();
    std::unique_ptr<ScheduledExecutor> scheduler;
    {
        std::lock_guard lock(mutex_);
        scheduler = std::move(reconnectScheduler_);
    }
    scheduler->shutdown();
    scheduler.reset();
    client_->stop();
    std::shared_ptr<ScheduledExecutor> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(soundTimer_);
        session_.reset();
    }
    timer.reset();
    inbound_->close();
    ParseMessageActor::stopPool(parseRouter_);
}

// ---- link events -------------------------------------------------------------------------

void SimpleWebSocketListener::onWebSocketConnect(std::shared_ptr<WsSession> session) {
    {
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
        openedAt_ = std::chrono::steady_clock::now();
        established_.store(false);
    }
    repeatedConnects_ = 0;
    serverDisconnects_ = 0;
    serviceUp_.clear();
    // A later unexpected close may start the retry loop again; a loop still running ends at its
    // next try, which finds the link open (or when the one connecting stops it).
    retryArmed_.store(true);
    scheduleSound(timings_.soundDelay, false);
}

SimpleWebSocketListener::LinkStateFrame SimpleWebSocketListener::linkStateOf(const std::string& payload) {
    if (!isLinkState(payload))
        return LinkStateFrame::Pass;
    const bool up = static_cast<std::int8_t>(payload[0]) == kConnectTopic;
    const auto component = up ? componentIn<messages::Connect>(payload) : componentIn<messages::Disconnect>(payload);
    if (up && !established_.load(std::memory_order_relaxed)) {
        // The server's answer to this connection's Connect opens the session: handed on as it is.
        established_.store(true);
        if (component)
            serviceUp_[serviceKey(*component)] = true;
        return LinkStateFrame::Pass;
    }
    if (!component)
        return LinkStateFrame::Pass;
    // A service going down and coming back on the connection kept is its state changing: each
    // change is handed on, a Connect or Disconnect that repeats the state handed on is not.
    // Each answer to a Connect is a Connect and a watch-list request back, so a server
    // repeating its Connect is answered once per change of state, never a burst with a burst;
    // a burst of changes is coalesced further before the UI and before answering (the client
    // actor answers, once per UI turn, only the services whose newest state is up).
    const int key = serviceKey(*component);
    if (const auto known = serviceUp_.find(key); known != serviceUp_.end() && known->second == up) {
        if (up && repeatedConnects_++ == 0)
            BLOG_WARN(log_, "El servidor repite el Connect de un servicio ya conectado en esta conexión: se "
                            "descartan las repeticiones");
        if (!up && serverDisconnects_++ == 0)
            BLOG_WARN(log_, "El servidor repite el Disconnect de un servicio ya caído en esta conexión: se "
                            "descartan las repeticiones");
        return LinkStateFrame::Repeated;
    }
    serviceUp_[key] = up;
    return LinkStateFrame::ServiceChange;
}

void SimpleWebSocketListener::onWebSocketBinary(std::string&& payload) {
    const LinkStateFrame state = linkStateOf(payload);
    if (state == LinkStateFrame::Repeated)
        return;
    seq_.fetch_add(1);
    const auto seq = arrivals_.value.fetch_add(1) + 1;
    Frame frame{seq, std::make_shared<const std::string>(std::move(payload))};
    frame.serviceState = state == LinkStateFrame::ServiceChange;
    inbound_->push(std::move(frame));
}

void SimpleWebSocketListener::onWebSocketBinaryBatch(std::vector<std::string>& payloads) {
    if (std::any_of(payloads.begin(), payloads.end(), isLinkState)) {
        // Rare: a read with a Connect or Disconnect goes frame by frame, each marked as the
        // state of a service or not.
        for (auto& payload : payloads)
            onWebSocketBinary(std::move(payload));
        payloads.clear();
        return;
    }
    if (payloads.empty())
        return;
    seq_.fetch_add(payloads.size());
    auto seq = arrivals_.value.fetch_add(payloads.size());
    // The read's payloads are held together: one shared holder per read instead of one per
    // frame. Once its frames are done (on a parse actor) its strings come back, and the reader
    // fills them with later payloads.
    const std::size_t n = payloads.size();
    std::shared_ptr<const std::vector<std::string>> read(
        new std::vector<std::string>(std::move(payloads)), [spares = spares_](const std::vector<std::string>* done) {
            std::unique_ptr<std::vector<std::string>> owned(const_cast<std::vector<std::string>*>(done));
            spares->give(*owned);
        });
    payloads = {};
    spares_->takeAll(payloads);
    std::vector<Frame> frames;
    frames.reserve(n);
    for (const auto& payload : *read)
        frames.push_back(Frame{++seq, std::shared_ptr<const std::string>(read, &payload)});
    inbound_->push(std::move(frames));
}

void SimpleWebSocketListener::onWebSocketReadIdle() { inbound_->flush(); }

bool SimpleWebSocketListener::holdReads(std::function<void()> resume) {
    return inbound_->holdReader(std::move(resume));
}

void SimpleWebSocketListener::onWebSocketText(std::string&& text) {
    // The server sends no text messages: the log shows what one begins with, not all of it.
    constexpr std::size_t kLogged = InboundLimits::kMaxLine;
    if (text.size() <= kLogged)
        BLOG_ERROR(log_, " ################## Received STRING: {}", LogText::escaped(text));
    else
        BLOG_ERROR(log_, " ################## Received STRING: {}... ({} bytes)",
                   LogText::escaped(text.substr(0, kLogged)), text.size());
}

void SimpleWebSocketListener::onWebSocketError(const std::string& cause) {
    BLOG_ERROR(log_, "############### ERROR  WEBSOCKET ########## {}", LogText::escaped(cause));
    BLOG_ERROR(log_, "{}", LogText::escaped(cause));
}

void SimpleWebSocketListener::onWebSocketClose(int statusCode, const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        if (session_ && session_->isOpen()) {
            // The close of an older connection; the current one is open.
            BLOG_DEBUG(log_, "close {} of a replaced connection ignored", statusCode);
            return;
        }
        session_.reset();
    }
    std::lock_guard lock(mutex_);
    const bool established =
        established_.load() || (openedAt_ != std::chrono::steady_clock::time_point{} &&
                                std::chrono::steady_clock::now() - openedAt_ >= timings_.stableAfter);
    // A close like the one before, with no established link between them, is the same failure
    // again: logged at the 1st, 2nd, 4th, 8th... of the row.
    const bool same = !established && sameCloses_ > 0 && statusCode == lastCloseCode_ && reason == lastCloseReason_;
    sameCloses_ = same ? sameCloses_ + 1 : 1;
    lastCloseCode_ = statusCode;
    lastCloseReason_ = reason;
    if (sameCloses_ == 1)
        BLOG_ERROR(log_, "######## DESCONEXION reason {} {}", LogText::escaped(reason), statusCode);
    else if ((sameCloses_ & (sameCloses_ - 1)) == 0)
        BLOG_ERROR(log_, "######## DESCONEXION reason {} {} ({} veces seguidas)", LogText::escaped(reason), statusCode,
                   sameCloses_);
    if (stopping_.load() || !reconnectScheduler_)
        return;
    // Never on the io thread: reconnecting waits for the io thread to open the new connection.
    reconnectScheduler_->schedule(std::chrono::milliseconds(0), [this, statusCode, reason, established] {
        handleClose(statusCode, reason, established);
    });
}

// ---- sending -----------------------------------------------------------------------------

bool SimpleWebSocketListener::sendMessage(const google::protobuf::Message& message) {
    try {
        auto s = session();
        if (!s || !s->isOpen()) {
            BLOG_ERROR(log_, "WebSocket is not connected. Cannot send message: {}",
                       LogText::escaped(MessageUtils::redactedText(message)));
            return false;
        }
        auto frame = MessageUtilHV::serializeMessageByteBuffer(message);
        if (!frame)
            return false;
        if (!s->sendBinary(std::move(*frame))) {
            BLOG_ERROR(log_, "WebSocket is not connected. Cannot send message: {}",
                       LogText::escaped(MessageUtils::redactedText(message)));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        BLOG_ERROR(log_, "Failed to send message: {}", e.what());
        return false;
    }
}

bool SimpleWebSocketListener::isConnected() const {
    auto s = session();
    return s && s->isOpen();
}

std::shared_ptr<WsSession> SimpleWebSocketListener::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

std::string SimpleWebSocketListener::currentUsername() const {
    if (hooks_.username) {
        auto name = hooks_.username();
        if (!name.empty())
            return name;
    }
    return username_;
}

void SimpleWebSocketListener::sendConnect() {
    messages::Connect connect;
    connect.set_username(currentUsername());
    sendMessage(connect);
}

// ---- connecting --------------------------------------------------------------------------

void SimpleWebSocketListener::connect() {
    std::lock_guard lock(connectMutex_);
    if (isConnected())
        return;
    UpgradeRequest request;
    {
        std::lock_guard state(mutex_);
        request = upgradeRequest_;
    }
    client_->connect(url_, request, this, timings_.connectTimeout);
}

void SimpleWebSocketListener::setUpgradeHeader(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    upgradeRequest_.setHeader(name, value);
}

std::optional<std::string> SimpleWebSocketListener::upgradeHeader(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return upgradeRequest_.header(name);
}

bool SimpleWebSocketListener::connectOnce() {
    connect();
    return isConnected();
}

void SimpleWebSocketListener::handleClose(int statusCode, const std::string& reason, bool established) {
    std::lock_guard serial(reconnectMutex_);
    // Nothing to do once stopping, or for the close of a connection a newer one replaced.
    if (stopping_.load() || isConnected())
        return;
    // Before any new link: a request sent on it must not go on what the closed one knew.
    if (hooks_.linkLost)
        logAndContinue(log_, "linkLost", [&] { hooks_.linkLost(arrivals_.value.load()); });
    bool firstAttempt = false;
    {
        std::lock_guard lock(mutex_);
        if (established) {
            attempts_ = 0;
            downReported_ = false;
        }
        firstAttempt = attempts_ == 0;
        if (firstAttempt && (statusCode == 1000 || statusCode == 1006))
            ++attempts_;
    }
    int refused = 0;
    // After a normal close or a dropped link: connects again at once, and says whether it did.
    auto reconnectAtOnce = [&] {
        try {
            if (!connectOnce())
                return false;
        } catch (const std::exception& e) {
            BLOG_ERROR(log_, "{}", e.what());
            refused = refusalStatus(e);
            return false;
        }
        BLOG_INFO(log_, "conectado de nuevo ");
        stopRetryLoop();
        logAndContinue(log_, "after reconnecting", [&] {
            if (hooks_.setWebSocketListener)
                hooks_.setWebSocketListener(this);
            sendConnect();
            const auto symbol = hooks_.dolarSymbol ? hooks_.dolarSymbol() : std::string();
            if (!symbol.empty() && hooks_.createSuscripcion)
                hooks_.createSuscripcion(symbol, messages::DATATEC_XBCL, messages::T2, messages::CS);
        });
        scheduleSound(timings_.soundAfterReconnect, true);
        return true;
    };
    if (statusCode == 1000 || statusCode == 1006) {
        if (hooks_.setSound)
            hooks_.setSound(false);
        // Only the first attempt of an outage is immediate; a link that keeps dropping waits
        // in the loop like any other.
        if (firstAttempt && reconnectAtOnce())
            return;
    }
    // From here on the link stays down for a while: the client actor hears of it once per
    // outage, so the screens empty their tables and keys before the retry loop brings it back.
    bool report = false;
    {
        std::lock_guard lock(mutex_);
        report = !downReported_;
        downReported_ = true;
    }
    if (report) {
        logAndContinue(log_, "local Disconnect failed", [&] {
            auto disconnect = std::make_shared<messages::Disconnect>();
            disconnect->set_tokenkeycloak(username_);
            disconnect->set_text(reason);
            disconnect->set_component(messages::HALVANE_SERVICES);
            // Numbered as a frame read now: what the dropped link read comes before it, what the
            // next link reads after it, whatever order the threads handle them in.
            const std::uint64_t seq = arrivals_.value.fetch_add(1) + 1;
            if (hooks_.tellDisconnect)
                hooks_.tellDisconnect(disconnect, seq);
            else if (clientActor_) {
                caf::anon_send(clientActor_, DecodedMessage{seq, disconnect});
            }
        });
    }
    if (refused != 0) {
        refuseSession(refused);
        return;
    }
    if (reconnectDisabled_.load()) {
        BLOG_INFO(log_, "no se hace la reconexion");
        stopRetryLoop();
        retryArmed_.store(false);
        return;
    }
    if (report)
        handleDisconnection(reason);
    if (retryArmed_.exchange(false))
        initiateReconnection();
}

void SimpleWebSocketListener::handleDisconnection(const std::string& reason) {
    logAndContinue(log_, "Error handling disconnection", [&] {
        auto notification = std::make_shared<messages::Notification>();
        notification->set_title("Error Services");
        notification->set_comments(reason);
        notification->set_component(component_);
        notification->set_typestate(messages::DISCONNECTION);
        notification->set_level(messages::FATAL);
        *notification->mutable_time() = TimeGenerator::getTimeProto();
        TransportingObjects envelope(notification);
        if (hooks_.tellNotification)
            hooks_.tellNotification(envelope);
        else if (clientActor_) {
            caf::anon_send(clientActor_, envelope);
        }
    });
}

// ---- retry loop --------------------------------------------------------------------------

void SimpleWebSocketListener::initiateReconnection() {
    logAndContinue(log_, "initiateReconnection", [&] {
        std::lock_guard lock(mutex_);
        if (loopRunning_ || stopping_.load() || !reconnectScheduler_)
            return;  // one loop at a time
        loopRunning_ = true;
        scheduleTryLocked(++loop_);
    });
}

void SimpleWebSocketListener::scheduleTryLocked(std::uint64_t loop) {
    double unit = 0;
    if (hooks_.retryJitter) {
        unit = hooks_.retryJitter();
    } else {
        // A small generator of its own: the draws only spread terminals apart.
        jitterState_ = jitterState_ * 6364136223846793005ULL + 1442695040888963407ULL;
        unit = static_cast<double>(jitterState_ >> 11) / static_cast<double>(1ULL << 53);
    }
    const auto wait = timings_.retryDelay(attempts_, unit);
    auto task = [this, loop] { retryTask(loop); };
    if (hooks_.scheduleRetry)
        hooks_.scheduleRetry(wait, std::move(task));
    else if (reconnectScheduler_)
        reconnectScheduler_->schedule(wait, std::move(task));
}

void SimpleWebSocketListener::stopRetryLoop() {
    std::lock_guard lock(mutex_);
    loopRunning_ = false;
    ++loop_;  // a try already waiting does nothing
}

bool SimpleWebSocketListener::retryLoopRunning() const {
    std::lock_guard lock(mutex_);
    return loopRunning_;
}

void SimpleWebSocketListener::retryTask(std::uint64_t loop) {
    std::lock_guard serial(reconnectMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!loopRunning_ || loop != loop_ || stopping_.load())
            return;
    }
    if (isConnected()) {
        // Another way brought the link back meanwhile (the toolbar, an immediate reconnection).
        stopRetryLoop();
        return;
    }
    bool connected = false;
    int refused = 0;
    logAndContinue(log_, "Reconnection attempt failed", [&] {
        {
            std::lock_guard lock(mutex_);
            ++attempts_;
        }
        BLOG_INFO(log_, "Attempting to reconnect...");
        if (hooks_.notifyWarning)
            hooks_.notifyWarning("Desconexión", "Intentando reconectar");
        try {
            connected = connectOnce();
        } catch (const std::exception& e) {
            refused = refusalStatus(e);
            if (refused == 0)
                client_->start();
        }
        if (connected) {
            retryArmed_.store(true);
            BLOG_INFO(log_, "Reconnection successful.");
            stopRetryLoop();
            sendConnect();
        }
    });
    if (connected)
        return;
    if (refused != 0) {
        refuseSession(refused);
        return;
    }
    std::lock_guard lock(mutex_);
    if (loopRunning_ && loop == loop_ && !stopping_.load())
        scheduleTryLocked(loop);
}

int SimpleWebSocketListener::refusalStatus(const std::exception& e) {
    const auto* refusal = dynamic_cast<const WsClient::ConnectError*>(&e);
    if (!refusal || refusal->cause() != WsClient::ConnectError::Cause::Declined)
        return 0;
    const int status = refusal->httpStatus();
    return status == 401 || status == 403 ? status : 0;
}

void SimpleWebSocketListener::refuseSession(int httpStatus) {
    BLOG_ERROR(log_, "el servidor rechazó la sesión ({}): no se reintenta", httpStatus);
    reconnectDisabled_.store(true);
    retryArmed_.store(false);
    stopRetryLoop();
    logAndContinue(log_, "sessionRefused", [&] {
        if (hooks_.sessionRefused)
            hooks_.sessionRefused(httpStatus);
    });
}

// ---- toolbar -----------------------------------------------------------------------------

void SimpleWebSocketListener::stopServiceForce() {
    logAndContinue(log_, "stopServiceForce", [&] {
        BLOG_INFO(log_, "Boton reconectar !!!!!!!!!!");
        auto s = session();
        if (s && s->isOpen()) {
            BLOG_INFO(log_, "Closing WebSocket session...");
            s->close(1000, "");
            BLOG_INFO(log_, "WebSocket session closed.");
        } else if (!s) {
            if (connectOnce())
                stopRetryLoop();
        } else {
            BLOG_WARN(log_, "WebSocket session is already closed or not initialized.");
        }
    });
}

// ---- order sounds ------------------------------------------------------------------------

void SimpleWebSocketListener::scheduleSound(ListenerTimings::ms delay, bool fallbackWhenRefused) {
    std::shared_ptr<ScheduledExecutor> old;
    bool refused = false;
    {
        std::lock_guard lock(mutex_);
        if (!fallbackWhenRefused && (!soundTimer_ || soundTimer_->isShutdown())) {
            old = std::move(soundTimer_);
            soundTimer_ = std::make_shared<ScheduledExecutor>(1);
        }
        if (!soundTimer_ || soundTimer_->schedule(delay, [this] { soundTask(); }) == 0)
            refused = true;
        if (refused && fallbackWhenRefused && reconnectScheduler_) {
            reconnectScheduler_->schedule(timings_.soundFallback, [this] {
                if (hooks_.setSound)
                    hooks_.setSound(true);
            });
        }
    }
    old.reset();  // joins its idle thread outside the lock
}

void SimpleWebSocketListener::soundTask() {
    if (hooks_.setSound)
        hooks_.setSound(true);
    // Runs once per timer: shutting it down drops the other schedules on it.
    std::lock_guard lock(mutex_);
    if (soundTimer_)
        soundTimer_->shutdown();
}
