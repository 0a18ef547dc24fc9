#include "TradingServer.h"
#include "AccountDesk.h"
#include "BasketDesk.h"
#include "Broker.h"
#include "MarketSimulator.h"
#include "NewsDesk.h"
#include "PortfolioStore.h"
#include "PreselectDesk.h"
#include "UserDirectory.h"

#include "module/protocolbuff/crypt/AESEncryption.h"
#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/tcp/WriteQueue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {
std::shared_ptr<spdlog::logger> serverLog() {
    static auto log = LogConfig::get("cl.nq.tools.TradingServer");
    return log;
}

std::shared_ptr<const std::string> frameOf(const google::protobuf::Message& m) {
    auto f = MessageUtilHV::serializeMessageByteBuffer(m);
    return f ? std::make_shared<const std::string>(std::move(*f)) : nullptr;
}

std::vector<messages::SecurityExchangeMarketData> sourcesOf(const MarketCatalog& catalog) {
    std::vector<messages::SecurityExchangeMarketData> out;
    // The local exchange first: the terminal's watch-list grids select it.
    out.push_back(messages::BCS);
    for (const auto& i : catalog.instruments())
        if (std::find(out.begin(), out.end(), i.source) == out.end())
            out.push_back(i.source);
    return out;
}
}  // namespace

struct Connection;

struct TradingServer::Impl : std::enable_shared_from_this<TradingServer::Impl> {
    explicit Impl(ServerOptions o)
        : options(std::move(o)), acceptor(ioc), floodTimer(ioc), marketTimer(ioc), newsTimer(ioc) {}

    ServerOptions options;
    const MarketCatalog catalog{options.instruments, options.forexSymbol};
    UserDirectory directory{options.users, options.plainUsers, sourcesOf(catalog)};
    PortfolioStore portfolios{catalog};
    PreselectDesk preselects;
    // Each user's last ten-book layout, by login.
    mutable std::mutex multibookMutex;
    std::map<std::string, messages::Multibook> multibooks;
    // The custody corrections administrators sent, by account and instrument.
    mutable std::mutex correctionsMutex;
    AccountDesk::Corrections corrections;
    net::io_context ioc;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::thread thread;
    tcp::acceptor acceptor;
    std::atomic<std::uint16_t> boundPort{0};

    // io thread only
    std::map<std::uint64_t, std::weak_ptr<Connection>> connections;
    std::uint64_t nextConnection = 1;
    std::uint64_t nextServerConnect = 1;
    net::steady_timer floodTimer;
    std::shared_ptr<const std::string> floodFrame;
    int floodLeft = 0;
    int floodPerTick = 1;
    std::chrono::microseconds floodInterval{0};
    MarketSimulator market{catalog, options.seed};
    Broker broker{market, directory};
    NewsDesk news;
    BasketDesk baskets;
    net::steady_timer marketTimer;
    net::steady_timer newsTimer;
    std::size_t generalCursor = 0;
    bool stopping = false;  // io thread: a timer that fired as it was cancelled does not re-arm

    std::atomic<int> upgradeDelayMs{0};
    std::atomic<int> refuseStatus{0};
    // Fault mode: when a session is hung up (TradingServer::HangUp) and with which close code.
    std::atomic<int> hangUp{0};
    std::atomic<int> hangUpCode{0};
    std::atomic<int> passwordChanges{0};  // TradingServer::PasswordChanges
    std::atomic<int> open{0};
    std::atomic<int> accepted{0};
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::atomic<std::uint64_t> sent{0};

    std::atomic<std::uint64_t> slowReaders{0};
    std::atomic<std::uint64_t> limited{0};

    // The last frames received, within options.keptFrames and options.keptBytes.
    mutable std::mutex recordMutex;
    std::deque<Received> records;
    std::size_t recordBytes = 0;

    // Guards options.users: a password change writes it while upgrades read it.
    mutable std::mutex usersMutex;

    // The user the header logs in, when its credentials hold.
    std::optional<std::string> authorized(const std::string& header) const;
    // A session's change of its own password (user name and password encrypted with the
    // header's key); false when the change is not the session user's own or does not decrypt.
    // The record the message carries is not taken: a password change changes nothing else.
    bool changePassword(const std::string& sessionUser, const messages::User& update);
    void listen(std::uint16_t port);
    void acceptNext();
    template <typename F>
    void forEachOpen(F f);
    void floodTick();
    void scheduleMarket();
    void marketStep();
    void scheduleNews();
    std::optional<messages::Multibook> multibookOf(const std::string& user) const {
        std::lock_guard lock(multibookMutex);
        auto it = multibooks.find(user);
        if (it == multibooks.end())
            return std::nullopt;
        return it->second;
    }
    // Current market values in the assets of a watch-list answer.
    void withStatistics(messages::PortfolioResponse& response) const;
    // Reports to every session of their user; fills to the instrument's subscribers.
    void deliver(const Broker::Outbox& out);
    // Each snapshot to every session of its user.
    void deliver(const BasketDesk::Snapshots& snapshots);
    // The user's positions, balances and patrimony, as the broker stands now.
    AccountDesk::Data accountData(const std::string& user) const;
    void record(std::uint64_t connection, std::string bytes, MessagePtr message) {
        if (options.keptFrames == 0)
            return;
        std::lock_guard lock(recordMutex);
        recordBytes += bytes.size();
        records.push_back({connection, std::move(bytes), std::move(message)});
        while (!records.empty() && (records.size() > options.keptFrames || recordBytes > options.keptBytes)) {
            recordBytes -= records.front().bytes.size();
            records.pop_front();
        }
    }
};

struct Connection : std::enable_shared_from_this<Connection> {
    Connection(std::shared_ptr<TradingServer::Impl> s, tcp::socket socket, std::uint64_t id)
        : server(std::move(s)),
          ws(std::move(socket)),
          timer(server->ioc),
          id(id),
          tokens(server->options.inboundBurst) {}

    std::shared_ptr<TradingServer::Impl> server;
    websocket::stream<beast::tcp_stream> ws;
    net::steady_timer timer;
    std::uint64_t id;
    std::string user;      // as the upgrade's credentials log in
    bool session = false;  // a Connect was answered
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    struct Outgoing {
        std::shared_ptr<const std::string> bytes;
        bool text = false;
    };
    WriteQueue<Outgoing> queue;
    std::size_t queuedBytes = 0;  // of the frames in queue, the one being written included
    // What the session may still send now (frames), refilled with the time.
    double tokens = 0;
    std::chrono::steady_clock::time_point refilled = std::chrono::steady_clock::now();
    std::uint64_t limitedNow = 0;  // frames dropped since the flood began
    std::set<std::string> subscribed;
    bool isOpen = false;
    bool ended = false;

    void start() {
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
        http::async_read(ws.next_layer(), buffer, request,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec)
                                 return;
                             const int delay = self->server->upgradeDelayMs.load();
                             if (delay > 0) {
                                 self->timer.expires_after(std::chrono::milliseconds(delay));
                                 self->timer.async_wait([self](beast::error_code tec) {
                                     if (!tec)
                                         self->upgrade();
                                 });
                             } else {
                                 self->upgrade();
                             }
                         });
    }

    void refuse(http::status status) {
        server->refused.fetch_add(1);
        auto res = std::make_shared<http::response<http::string_body>>(status, request.version());
        res->set(http::field::server, "trading-server");
        res->set(http::field::content_type, "text/plain");
        res->body() = std::string(http::obsolete_reason(status));
        res->keep_alive(false);
        res->prepare_payload();
        http::async_write(ws.next_layer(), *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws).socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    void upgrade() {
        if (!websocket::is_upgrade(request))
            return refuse(http::status::bad_request);
        std::string target(request.target());
        if (const auto q = target.find('?'); q != std::string::npos)
            target.erase(q);
        if (target != server->options.path)
            return refuse(http::status::not_found);
        if (const int status = server->refuseStatus.load(); status != 0)
            return refuse(static_cast<http::status>(status));
        const auto auth = request.find(http::field::authorization);
        auto login = auth == request.end() ? std::nullopt : server->authorized(std::string(auth->value()));
        if (!login)
            return refuse(http::status::unauthorized);
        user = std::move(*login);

        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        websocket::permessage_deflate pmd;
        pmd.server_enable = server->options.permessageDeflate;
        ws.set_option(pmd);
        ws.read_message_max(104'857'600);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "trading-server"); }));
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                self->server->answered.fetch_add(1);
                return;
            }
            self->isOpen = true;
            self->server->open.fetch_add(1);
            self->server->accepted.fetch_add(1);
            self->server->connections[self->id] = self;
            // Counted last: whoever sees it also sees the connection open.
            self->server->answered.fetch_add(1);
            if (self->server->hangUp.load() == static_cast<int>(TradingServer::HangUp::AfterUpgrade))
                self->hangUp();
            self->read();  // takes the answer to a close as well
        });
    }

    void read() {
        buffer.clear();
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->end();
            if (!self->admit())
                return self->read();
            std::string bytes = beast::buffers_to_string(self->buffer.data());
            MessagePtr message;
            if (self->ws.got_binary())
                message = MessageUtilHV::onDeserializeMessage(bytes);
            self->server->record(self->id, bytes, message);
            if (message) {
                try {
                    self->answer(*message);
                } catch (const std::exception& e) {
                    BLOG_ERROR(serverLog(), "answer failed: {}", e.what());
                }
            }
            self->read();
        });
    }

    // Takes a token for a frame just read; false when the session sends faster than the bucket
    // allows, and the frame is dropped unread (logged once when a flood begins and once when it ends).
    bool admit() {
        const auto& o = server->options;
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - refilled).count();
        refilled = now;
        tokens = std::min(o.inboundBurst, tokens + elapsed * o.inboundPerSecond);
        if (tokens >= 1) {
            tokens -= 1;
            if (limitedNow > 0)
                BLOG_WARN(serverLog(), "sesión de {} (conexión {}): {} mensajes descartados por exceso", user, id,
                          limitedNow);
            limitedNow = 0;
            return true;
        }
        if (limitedNow++ == 0)
            BLOG_WARN(serverLog(), "sesión de {} (conexión {}) envía más de {} mensajes por segundo: se descartan",
                      user, id, o.inboundPerSecond);
        server->limited.fetch_add(1);
        return false;
    }

    void end() {
        if (ended)
            return;
        ended = true;
        if (isOpen)
            server->open.fetch_sub(1);
        isOpen = false;
        clearQueue();  // a write in flight keeps its frame until it completes
        timer.cancel();
        server->connections.erase(id);
    }

    void send(std::shared_ptr<const std::string> frame, bool text = false) {
        if (!isOpen || !frame)
            return;
        const FrameLane lane = text ? FrameLane::Control : laneOf(*frame);
        queuedBytes += frame->size();
        if (queue.push(Outgoing{std::move(frame), text}, lane))
            writeNext();
        const auto& o = server->options;
        if (queue.size() > o.maxQueuedFrames || queuedBytes > o.maxQueuedBytes) {
            BLOG_WARN(serverLog(), "sesión de {} (conexión {}) no lee: {} mensajes y {} bytes en cola; se corta", user,
                      id, queue.size(), queuedBytes);
            server->slowReaders.fetch_add(1);
            drop();
        }
    }
    void clearQueue() {
        queue.clear();
        queuedBytes = queue.writing() ? queue.current().bytes->size() : 0;
    }
    // The frame being written is done with (written or failed): the next one, if any.
    bool completeWrite() {
        queuedBytes -= queue.current().bytes->size();
        return queue.complete();
    }
    void send(const google::protobuf::Message& m) { send(frameOf(m)); }

    void writeNext() {
        ws.binary(!queue.current().text);
        ws.async_write(net::buffer(*queue.current().bytes),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           if (ec) {
                               self->completeWrite();
                               self->clearQueue();
                               return;
                           }
                           self->server->sent.fetch_add(1);
                           if (self->completeWrite() && self->isOpen)
                               self->writeNext();
                       });
    }

    void close(int code, const std::string& reason) {
        if (!isOpen)
            return;
        ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                       [self = shared_from_this()](beast::error_code) {});
    }

    void drop() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        end();
    }

    // The fault mode's end of a session: a close frame with its code, or no close frame at all.
    void hangUp() {
        const int code = server->hangUpCode.load();
        if (code == 0)
            return drop();
        close(code, "");
    }

    void answer(const google::protobuf::Message& m) {
        using namespace messages;
        if (const auto* connect = dynamic_cast<const Connect*>(&m)) {
            // A Connect of the terminal carries no id; its echo of ours does and needs no answer.
            if (!connect->id().empty())
                return;
            if (server->hangUp.load() == static_cast<int>(TradingServer::HangUp::OnConnect))
                return hangUp();
            Connect reply;
            reply.set_id("SRV-" + std::to_string(server->nextServerConnect++));
            reply.set_text("Conectado al servidor local");
            reply.set_username(connect->username());
            reply.set_component(HALVANE_SERVICES);
            send(reply);
            for (const auto& list : server->catalog.securityLists())
                send(list);
            // The record of the user the session logged in as, whatever name the Connect gives.
            auto record = server->directory.record(user);
            record.set_statususer(SNAPSHOT_USER);
            send(record);
            if (auto layout = server->multibookOf(user))
                send(*layout);
            const auto account = server->accountData(user);
            for (const auto& m : account.positions)
                send(m);
            for (const auto& m : account.balances)
                send(m);
            for (const auto& m : account.patrimonios)
                send(m);
            for (const auto& m : account.custody)
                send(m);
            for (const auto& m : account.simultaneas)
                send(m);
            for (const auto& m : account.prestamos)
                send(m);
            for (const auto& basket : server->baskets.snapshots(user))
                send(basket);
            // A new session lists the user's orders again, as a trading server does after a
            // reconnection; a basket's orders come back with its snapshot.
            for (const auto& report : server->broker.replay(user))
                if (report.basketid().empty())
                    send(report);
            if (const auto preTyped = server->preselects.snapshot(user))
                send(*preTyped);
            send(server->news.snapshot());
            if (!session)
                BLOG_INFO(serverLog(), "sesión abierta: {} (conexión {})", user, id);
            session = true;
        } else if (dynamic_cast<const SecurityListRequest*>(&m)) {
            for (const auto& list : server->catalog.securityLists())
                send(list);
        } else if (const auto* sub = dynamic_cast<const Subscribe*>(&m)) {
            const auto* instrument = server->catalog.find(*sub);
            const auto index = instrument ? server->catalog.indexOf(MarketCatalog::topicOf(*instrument)) : std::nullopt;
            if (!index) {
                Rejected rejected;
                rejected.set_reason("UNKNOWN_SYMBOL");
                rejected.set_text("Instrumento no disponible: " + sub->symbol());
                rejected.set_id(sub->id());
                send(rejected);
                return;
            }
            subscribed.insert(MarketCatalog::topicOf(*instrument));
            const auto& market = server->market;
            send(market.snapshot(*index));
            send(market.book(*index));
            send(market.trade(*index));
            send(market.statistic(*index));
        } else if (const auto* unsub = dynamic_cast<const Unsubscribe*>(&m)) {
            subscribed.erase(unsub->id());
        } else if (const auto* request = dynamic_cast<const PortfolioRequest*>(&m)) {
            answerPortfolio(*request);
        } else if (const auto* layout = dynamic_cast<const Multibook*>(&m)) {
            // Kept for the user the session logged in as, whatever name the message carries.
            Multibook kept = *layout;
            kept.set_username(user);
            std::lock_guard lock(server->multibookMutex);
            server->multibooks[user] = std::move(kept);
        } else if (const auto* basket = dynamic_cast<const Basket*>(&m)) {
            if (const auto why = BasketDesk::whyRefused(*basket))
                refuse("Basket", *why);
            else
                server->deliver(server->baskets.apply(user, *basket));
        } else if (const auto* preselect = dynamic_cast<const PreselectRequest*>(&m)) {
            answerPreselect(*preselect);
        } else if (const auto* order = dynamic_cast<const NewOrderRequest*>(&m)) {
            server->deliver(server->broker.newOrder(user, *order));
        } else if (const auto* replace = dynamic_cast<const OrderReplaceRequest*>(&m)) {
            server->deliver(server->broker.replace(user, *replace));
        } else if (const auto* cancel = dynamic_cast<const OrderCancelRequest*>(&m)) {
            server->deliver(server->broker.cancel(user, *cancel));
        } else if (const auto* cancelAll = dynamic_cast<const OrdersCancelRequestList*>(&m)) {
            server->deliver(server->broker.cancelAll(user, *cancelAll));
        } else if (const auto* correction = dynamic_cast<const PositionHistory*>(&m)) {
            answerCustodyCorrection(*correction);
        } else if (const auto* record = dynamic_cast<const User*>(&m);
                   record && record->statususer() == UPDATE_USER && !record->password().empty()) {
            // A password change: the session's own login only, and nothing else of the record.
            const auto mode = static_cast<TradingServer::PasswordChanges>(server->passwordChanges.load());
            if (mode == TradingServer::PasswordChanges::Ignore)
                return;
            if (mode != TradingServer::PasswordChanges::Refuse && server->changePassword(user, *record))
                send(server->directory.passwordChanged(user));
            else
                refuseUsers("Cambio de contraseña rechazado");
        } else if (auto users = server->directory.answer(user, m)) {
            if (users->list)
                send(*users->list);
            else
                refuseUsers(users->refusal);
        }
    }

    void refuseUsers(const std::string& why) {
        BLOG_WARN(serverLog(), "cambio de usuarios rechazado para {}: {}", user, why);
        messages::Notification n;
        n.set_title("Usuarios");
        n.set_message(why);
        n.set_component(messages::HALVANE_SERVICES);
        n.set_level(messages::WARN);
        *n.mutable_time() = TimeGenerator::getTimeProto();
        send(n);
    }

    // A request the server will not take: the user is told why.
    void refuse(const std::string& title, const std::string& why) {
        BLOG_WARN(serverLog(), "{} rechazado para {}: {}", title, user, why);
        messages::Notification n;
        n.set_title(title);
        n.set_message(why);
        n.set_component(messages::HALVANE_SERVICES);
        n.set_level(messages::WARN);
        *n.mutable_time() = TimeGenerator::getTimeProto();
        send(n);
    }

    void answerPreselect(const messages::PreselectRequest& request) {
        const auto outcome = server->preselects.apply(user, request);
        if (!outcome)
            return;
        if (!outcome->toEverySession)
            return send(outcome->response);
        const auto frame = frameOf(outcome->response);
        server->forEachOpen([&](Connection& c) {
            if (c.user == user)
                c.send(frame);
        });
    }

    // Only an administrator corrects custody; the account's custody, corrected, goes back to
    // every session of the user.
    void answerCustodyCorrection(const messages::PositionHistory& correction) {
        const auto record = server->directory.record(user);
        std::string refusal;
        if (!MessageUtils::hasAdminAccess(record))
            refusal = "Solo un administrador puede corregir posiciones de custodia.";
        else if (correction.account().empty() || correction.instrument().empty())
            refusal = "La corrección no indica cuenta e instrumento.";
        if (!refusal.empty()) {
            BLOG_WARN(serverLog(), "corrección de custodia rechazada para {}: {}", user, refusal);
            messages::Notification n;
            n.set_title("Custodia");
            n.set_message(refusal);
            n.set_component(messages::HALVANE_SERVICES);
            n.set_level(messages::WARN);
            *n.mutable_time() = TimeGenerator::getTimeProto();
            send(n);
            return;
        }
        messages::SnapshotPositionHistory held;
        for (const auto& s : server->accountData(user).custody)
            if (s.id() == correction.account())
                held = s;
        {
            std::lock_guard lock(server->correctionsMutex);
            AccountDesk::correct(server->corrections, held, correction);
        }
        // The whole account as it stands now; an account of someone else's, the record alone.
        messages::SnapshotPositionHistory snapshot;
        snapshot.set_id(correction.account());
        *snapshot.add_positionshistory() = correction;
        for (const auto& s : server->accountData(user).custody)
            if (s.id() == correction.account())
                snapshot = s;
        const auto frame = frameOf(snapshot);
        server->forEachOpen([&](Connection& c) {
            if (c.user == user)
                c.send(frame);
        });
    }

    void answerPortfolio(const messages::PortfolioRequest& request) {
        auto outcome = server->portfolios.apply(user, request);
        if (!outcome.refusal.empty()) {
            messages::Notification n;
            n.set_title("Portafolios");
            n.set_message(outcome.refusal);
            n.set_component(messages::HALVANE_SERVICES);
            n.set_level(messages::WARN);
            *n.mutable_time() = TimeGenerator::getTimeProto();
            send(n);
        }
        if (!outcome.response)
            return;
        server->withStatistics(*outcome.response);
        if (request.statusportfolio() == messages::SNAPSHOT_PORTFOLIO) {
            send(*outcome.response);
            return;
        }
        // A change shows in every session of the user.
        const auto frame = frameOf(*outcome.response);
        server->forEachOpen([&](Connection& c) {
            if (c.user == user)
                c.send(frame);
        });
    }
};

std::optional<std::string> TradingServer::Impl::authorized(const std::string& header) const {
    constexpr std::string_view scheme = "Basic ";
    if (header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    const auto decoded = AESEncryption::fromBase64(std::string_view(header).substr(scheme.size()));
    if (!decoded)
        return std::nullopt;
    const auto colon = decoded->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto user = AESEncryption::decrypt(std::string_view(*decoded).substr(0, colon), options.cipherKey);
    const auto password = AESEncryption::decrypt(std::string_view(*decoded).substr(colon + 1), options.cipherKey);
    if (!user || !password)
        return std::nullopt;
    std::lock_guard lock(usersMutex);
    const auto it = options.users.find(*user);
    if (it == options.users.end() || it->second != *password)
        return std::nullopt;
    return *user;
}

bool TradingServer::Impl::changePassword(const std::string& sessionUser, const messages::User& update) {
    const auto name = AESEncryption::decrypt(update.username(), options.cipherKey);
    const auto password = AESEncryption::decrypt(update.password(), options.cipherKey);
    if (!name || !password || *name != sessionUser || password->empty())
        return false;
    {
        std::lock_guard lock(usersMutex);
        const auto it = options.users.find(sessionUser);
        if (it == options.users.end())
            return false;
        it->second = *password;
    }
    BLOG_INFO(serverLog(), "contraseña cambiada: {}", sessionUser);
    return true;
}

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
    for (const auto& [user, snapshot] : snapshots) {
        const auto frame = frameOf(snapshot);
        forEachOpen([&](Connection& c) {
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

void TradingServer::Impl::scheduleMarket() {
    if (options.updateIntervalMs <= 0 || stopping)
        return;
    marketTimer.expires_after(std::chrono::milliseconds(options.updateIntervalMs));
    marketTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return;
        try {
            self->marketStep();
        } catch (const std::exception& e) {
            BLOG_ERROR(serverLog(), "market step failed: {}", e.what());
        }
        self->scheduleMarket();
    });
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

void TradingServer::Impl::scheduleNews() {
    if (options.newsIntervalMs <= 0 || stopping)
        return;
    newsTimer.expires_after(std::chrono::milliseconds(options.newsIntervalMs));
    newsTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return;
        try {
            const auto frame = frameOf(self->news.next());
            self->forEachOpen([&](Connection& c) {
                if (c.session)
                    c.send(frame);
            });
        } catch (const std::exception& e) {
            BLOG_ERROR(serverLog(), "news failed: {}", e.what());
        }
        self->scheduleNews();
    });
}

void TradingServer::Impl::listen(std::uint16_t port) {
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    boundPort.store(acceptor.local_endpoint().port());
}

void TradingServer::Impl::acceptNext() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !self->acceptor.is_open())
                return;
        } else {
            std::make_shared<Connection>(self, std::move(socket), self->nextConnection++)->start();
        }
        self->acceptNext();
    });
}

template <typename F>
void TradingServer::Impl::forEachOpen(F f) {
    std::vector<std::shared_ptr<Connection>> live;
    for (auto& [id, weak] : connections)
        if (auto c = weak.lock())
            live.push_back(c);
    for (auto& c : live)
        f(*c);
}

void TradingServer::Impl::floodTick() {
    if (floodLeft <= 0 || !floodFrame || stopping)
        return;
    const int n = std::min(floodLeft, floodPerTick);
    for (int i = 0; i < n; ++i)
        forEachOpen([&](Connection& c) { c.send(floodFrame); });
    floodLeft -= n;
    if (floodLeft <= 0)
        return;
    floodTimer.expires_after(floodInterval);
    floodTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec)
            self->floodTick();
    });
}

// ---- public API --------------------------------------------------------------------------

TradingServer::TradingServer(ServerOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}

TradingServer::~TradingServer() { stop(); }

void TradingServer::start() {
    if (impl_->thread.joinable())
        return;
    impl_->ioc.restart();
    try {
        impl_->listen(impl_->options.port);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port) + ": " + e.what());
    }
    impl_->acceptNext();
    impl_->stopping = false;
    impl_->scheduleMarket();
    impl_->scheduleNews();
    impl_->work.emplace(net::make_work_guard(impl_->ioc));
    impl_->thread = std::thread([impl = impl_.get()] {
        for (;;) {
            try {
                impl->ioc.run();
                return;
            } catch (const std::exception& e) {
                BLOG_ERROR(serverLog(), "io thread: {}", e.what());
            }
        }
    });
}

void TradingServer::stop() {
    if (!impl_->thread.joinable())
        return;
    net::post(impl_->ioc, [impl = impl_] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->floodTimer.cancel();
        impl->stopping = true;
        impl->marketTimer.cancel();
        impl->newsTimer.cancel();
        impl->forEachOpen([](Connection& c) { c.drop(); });
        impl->work.reset();
    });
    impl_->thread.join();
    // Handlers still queued hold connections, which hold the server state: drop them now.
    impl_->ioc.restart();
    impl_->ioc.poll();
    impl_->connections.clear();
}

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

void TradingServer::advanceMarket(int steps) {
    std::promise<void> done;
    auto result = done.get_future();
    net::post(impl_->ioc, [impl = impl_, steps, &done] {
        try {
            for (int k = 0; k < steps; ++k)
                impl->marketStep();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

std::vector<TradingServer::Received> TradingServer::received() const {
    std::lock_guard lock(impl_->recordMutex);
    return {impl_->records.begin(), impl_->records.end()};
}

void TradingServer::clearReceived() {
    std::lock_guard lock(impl_->recordMutex);
    impl_->records.clear();
    impl_->recordBytes = 0;
}

std::size_t TradingServer::keptBytes() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->recordBytes;
}

std::uint64_t TradingServer::slowReadersDropped() const { return impl_->slowReaders.load(); }
std::uint64_t TradingServer::rateLimitedFrames() const { return impl_->limited.load(); }

int TradingServer::openConnections() const { return impl_->open.load(); }
int TradingServer::acceptedUpgrades() const { return impl_->accepted.load(); }
int TradingServer::answeredUpgrades() const { return impl_->answered.load(); }
int TradingServer::refusedUpgrades() const { return impl_->refused.load(); }
std::uint64_t TradingServer::framesSent() const { return impl_->sent.load(); }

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
    net::post(impl_->ioc, [impl = impl_, frame] { impl->forEachOpen([&](Connection& c) { c.send(frame); }); });
}

void TradingServer::sendMessage(const google::protobuf::Message& message) {
    auto frame = frameOf(message);
    if (!frame)
        throw std::invalid_argument("message type without a topic: " + message.GetDescriptor()->name());
    sendFrame(*frame);
}

void TradingServer::closeAll(int code, const std::string& reason) {
    net::post(impl_->ioc,
              [impl = impl_, code, reason] { impl->forEachOpen([&](Connection& c) { c.close(code, reason); }); });
}

void TradingServer::dropAll() {
    net::post(impl_->ioc, [impl = impl_] { impl->forEachOpen([](Connection& c) { c.drop(); }); });
}

void TradingServer::setUpgradeDelay(std::chrono::milliseconds delay) {
    impl_->upgradeDelayMs.store(static_cast<int>(delay.count()));
}

void TradingServer::setRefuseUpgrade(int httpStatus) { impl_->refuseStatus.store(httpStatus); }

void TradingServer::setPasswordChanges(PasswordChanges mode) { impl_->passwordChanges.store(static_cast<int>(mode)); }

void TradingServer::setHangUp(HangUp when, int closeCode) {
    impl_->hangUpCode.store(closeCode);
    impl_->hangUp.store(static_cast<int>(when));
}

void TradingServer::setListening(bool listening) {
    std::promise<void> done;
    auto result = done.get_future();
    net::post(impl_->ioc, [impl = impl_, listening, &done] {
        try {
            beast::error_code ignored;
            if (!listening) {
                impl->acceptor.close(ignored);
            } else if (!impl->acceptor.is_open()) {
                impl->listen(impl->boundPort.load());
                impl->acceptNext();
            }
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

void TradingServer::sendMalformedFrame() {
    // Topic 5 (Subscribe) followed by a field header whose length runs past the end.
    sendFrame(std::string("\x05\x0a\x7f\x01", 4));
}

void TradingServer::sendEmptyFrame() { sendFrame(std::string()); }

void TradingServer::sendTextFrame(std::string text) {
    auto frame = std::make_shared<const std::string>(std::move(text));
    net::post(impl_->ioc, [impl = impl_, frame] { impl->forEachOpen([&](Connection& c) { c.send(frame, true); }); });
}

void TradingServer::sendUnknownTopicFrame() { sendFrame(std::string("\x7e\x08\x01", 3)); }

void TradingServer::sendOversizedFrame(std::size_t bytes) {
    std::string frame(bytes, '\0');
    if (!frame.empty())
        frame[0] = '\x05';
    sendFrame(std::move(frame));
}

void TradingServer::flood(const google::protobuf::Message& message, int perSecond, int count) {
    auto frame = frameOf(message);
    if (!frame)
        throw std::invalid_argument("message type without a topic: " + message.GetDescriptor()->name());
    net::post(impl_->ioc, [impl = impl_, frame, perSecond, count] {
        impl->floodFrame = frame;
        impl->floodLeft = count;
        if (perSecond <= 0) {
            impl->floodPerTick = count;
            impl->floodInterval = std::chrono::microseconds(0);
        } else {
            // Ticks of at least a millisecond, several frames per tick above 1000 a second.
            impl->floodPerTick = std::max(1, perSecond / 1000);
            impl->floodInterval = std::chrono::microseconds(1'000'000LL * impl->floodPerTick / perSecond);
        }
        impl->floodTimer.cancel();
        impl->floodTick();
    });
}

void TradingServer::stopFlood() {
    net::post(impl_->ioc, [impl = impl_] {
        impl->floodLeft = 0;
        impl->floodTimer.cancel();
    });
}
