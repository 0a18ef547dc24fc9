/*
 * Runs one io thread for the sessions and offers a blocking connect() on top of it. connect()
 * checks the address, posts the work to the io thread and waits on a future that the attempt, the
 * timeout or stop() settles. mutex_ guards the thread, the policy and the list of waiting
 * attempts, while lifecycle_ keeps starts and stops apart. Where both locks are taken, lifecycle_
 * comes first.
 */
#include "blotter/ws/WsClient.h"

#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/ThreadLatency.h"
#include "blotter/ws/ClientSession.h"
#include "blotter/ws/WsEndpoint.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include <future>

namespace net = boost::asio;
namespace ssl = net::ssl;

using wslink::clientLog;

WsClient::WsClient() : tls_(ssl::context::tls_client) {
    // With verify_peer a handshake fails when the server's chain does not lead to a trusted
    // authority. The options below leave TLS 1.2 as the oldest protocol accepted.
    tls_.set_verify_mode(ssl::verify_peer);
    tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    start();
}

WsClient::~WsClient() { stop(); }

void WsClient::setPolicy(const Policy& policy) {
    std::lock_guard lock(mutex_);
    policy_ = policy;
}

WsClient::Policy WsClient::policy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

void WsClient::trust(const std::string& pemCertificate) { tls_.add_certificate_authority(net::buffer(pemCertificate)); }

void WsClient::start() {
    std::lock_guard life(lifecycle_);
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return;
    // After a stop(), run() would return at once unless the context is restarted first.
    ioc_.restart();
    // The guard keeps run() from returning while no connection has work queued.
    work_.emplace(net::make_work_guard(ioc_));
    thread_ = std::thread([this] {
        ioThreadId_.store(std::this_thread::get_id());
        // The link's reader wakes for every burst from the server: as the actor workers do.
        ThreadLatency::requestShortSlice();
        // An exception from a handler leaves run(); the loop logs it and enters run() again, so
        // one failing handler does not end the thread for the other sessions. A normal return ends
        // the loop.
        for (;;) {
            try {
                ioc_.run();
                break;
            } catch (const std::exception& e) {
                BLOG_ERROR(clientLog(), "io thread: {}", e.what());
            }
        }
    });
}

void WsClient::stop() {
    // The io thread stopping itself only detaches; it must not wait for a start elsewhere.
    std::unique_lock life(lifecycle_, std::defer_lock);
    if (!onIoThread())
        life.lock();
    std::thread t;
    std::map<std::uint64_t, std::function<void()>> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(pending_);
        if (!thread_.joinable())
            return;
        // Releasing the guard would only let run() end once all outstanding work is done;
        // ioc_.stop() ends it even with reads still pending.
        work_.reset();
        ioc_.stop();
        // With the thread moved out, isRunning() turns false and connect() refuses new attempts
        // before the join begins.
        t = std::move(thread_);
    }
    // A caller still waiting for its upgrade gets its answer now, not at its timeout.
    for (auto& [id, abort] : pending)
        abort();
    // A thread cannot join itself, so a stop() called from a handler detaches and lets run()
    // return after that handler.
    if (t.get_id() == std::this_thread::get_id())
        t.detach();
    else
        t.join();
    ioThreadId_.store(std::thread::id{});
}

bool WsClient::isRunning() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

// A default id equals no running thread's id, so this is false before the first start and after a
// stop.
bool WsClient::onIoThread() const { return ioThreadId_.load() == std::this_thread::get_id(); }

std::shared_ptr<WsSession> WsClient::connect(const std::string& url, const UpgradeRequest& request, WsHandler* handler,
                                             std::chrono::milliseconds timeout) {
    // Waiting here would block the one thread that can complete the upgrade.
    if (onIoThread())
        throw ConnectError("connect called on the link's own io thread");
    if (!isRunning())
        throw ConnectError("WebSocket client is not started");
    std::string why;
    const auto endpoint = WsEndpoint::parse(url, &why);
    if (!endpoint)
        throw ConnectError("Invalid WebSocket address (" + why + ")");
    if (!endpoint->secure && !WsEndpoint::isLoopbackName(endpoint->host))
        throw ConnectError("Refusing unencrypted ws:// to a non-loopback host (" + endpoint->host + "); use wss://");
    const auto policy = this->policy();
    auto attempt = std::make_shared<wslink::Attempt>();
    auto result = attempt->promise.get_future();
    // The system's authorities are read on the first secure connect: parsing the whole store
    // takes tens of milliseconds, which a plain ws:// login has no use for.
    if (endpoint->secure)
        std::call_once(systemStoreRead_, [this] { tls_.set_default_verify_paths(); });
    std::shared_ptr<wslink::ClientSession> session =
        endpoint->secure ? wslink::makeTlsSession(ioc_, tls_, handler) : wslink::makePlainSession(ioc_, handler);
    // The drop is posted, so the socket is touched on the io thread and not on the caller's.
    auto abortAttempt = [s = session] { net::post(s->ioc(), [s] { s->dropSocket(); }); };
    net::post(ioc_, [s = session, plan = wslink::ConnectPlan{attempt, *endpoint, request, policy, timeout}]() mutable {
        s->resolve(std::move(plan));
    });

    std::uint64_t pendingId = 0;
    {
        // A stop() may have come since the first check. It empties pending_ under this same mutex,
        // so either it finds the entry added here or this check finds no thread; no attempt is
        // left waiting unnoticed.
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            throw ConnectError("WebSocket client is not started");
        pendingId = nextPending_++;
        pending_.emplace(pendingId, [attempt] { attempt->fail("WebSocket client stopped"); });
    }
    // Removes the entry on every way out, the throws included. After a stop() the id is already
    // gone and the erase does nothing.
    struct Unregister {
        WsClient* self;
        std::uint64_t id;
        ~Unregister() {
            std::lock_guard lock(self->mutex_);
            self->pending_.erase(id);
        }
    } unregister{this, pendingId};

    if (result.wait_for(timeout) != std::future_status::ready) {
        // The upgrade may settle the attempt just as the time runs out. The socket is dropped only
        // when fail() reports true; otherwise the earlier outcome stands and is read below.
        if (attempt->fail("Connection to " + endpoint->hostHeader() + " not open after " +
                              std::to_string(timeout.count()) + " ms",
                          wslink::Cause::TimedOut))
            abortAttempt();
    }
    result.wait();
    if (!attempt->error.empty())
        throw ConnectError(attempt->error, attempt->cause, attempt->status, attempt->peerReason);
    return session;
}
