#include "blotter/adaptor/ClientActor.h"

#include "blotter/Repository.h"
#include "blotter.pb.h"
#include "bktstrategy.pb.h"
#include "blotter/core/AccountSnapshotScreen.h"
#include "blotter/core/AdminScreen.h"
#include "blotter/core/BalanceScreen.h"
#include "blotter/core/BasketScreen.h"
#include "blotter/core/BookPaneScreen.h"
#include "blotter/core/ConsoleScreen.h"
#include "blotter/core/CustodyScreen.h"
#include "blotter/core/FooterScreen.h"
#include "blotter/core/MainScreen.h"
#include "blotter/core/NewsScreen.h"
#include "blotter/core/OrdersScreen.h"
#include "blotter/core/PreselectScreen.h"
#include "blotter/core/UserScreen.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "marketdata.pb.h"
#include "blotter/model/BookVO.h"
#include "blotter/model/UiThread.h"
#include "blotter/service/BookOwnerRules.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/SoundPlayer.h"

#include <caf/actor_pool.hpp>
#include <caf/send.hpp>

#include <atomic>
#include <exception>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get(ClientActor::kLoggerName);
    return logger;
}

void logFailure(const char* where, const std::exception* e) {
    try {
        if (e)
            BLOG_ERROR(log(), "{}: {}", where, e->what());
        else
            BLOG_ERROR(log(), "{}: error desconocido", where);
    } catch (...) {
    }
}

// Orders every hand-off to the UI thread for the thread sanitizer: Qt's event queue
// synchronises inside a library it cannot see.
std::atomic<std::uint64_t>& handoff() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

// Runs fn on the UI thread behind what is posted there; a failure ends that task only.
template <typename Fn>
void postUi(const char* what, Fn&& fn) {
    auto task = [what, fn = std::forward<Fn>(fn)]() mutable {
        (void)handoff().load(std::memory_order_acquire);
        try {
            fn();
        } catch (const std::exception& e) {
            logFailure(what, &e);
        } catch (...) {
            logFailure(what, nullptr);
        }
    };
    handoff().fetch_add(1, std::memory_order_release);
    UiThread::post(QCoreApplication::instance(), std::move(task));
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

void play(Sound sound) {
    if (!Repository::sound)
        return;
    if (auto player = Repository::soundPlayer())
        player->play(sound);
}

void addConsoleRow(messages::Notification row) {
    postUi("consola", [row = std::move(row)] {
        const std::vector<messages::Notification> rows{row};
        Repository::addConsoleNotifications(rows);
        for (auto* console : Repository::consoleScreens().snapshot())
            console->addNotifications(rows);
    });
}

void notifyOrders() {
    const auto count = Repository::workingCount();
    for (auto* screen : Repository::ordersScreens().snapshot())
        screen->ordersChanged(count);
}

void notifyBasket(const std::string& basketID) {
    if (Repository::isLight)
        return;
    for (auto* screen : Repository::basketScreens().snapshot())
        screen->basketChanged(basketID);
}

void subscribeDolar() {
    const auto symbol = Repository::dolarSymbol();
    if (symbol && !symbol->isEmpty())
        Repository::createSuscripcion(symbol->toStdString(), messages::DATATEC_XBCL, messages::T2, messages::CS);
}

void tradeGeneralesAdded(std::size_t first, std::size_t count, bool setText) {
    const auto total = Repository::tradeGeneralesCount();
    for (auto* main : Repository::mainScreens().snapshot()) {
        main->tradeGeneralesAppended(first, count);
        if (setText)
            main->setTradesGeneralesText(QStringLiteral("Trades Generales (%1)").arg(total));
    }
}

void newsAdded(std::size_t first, std::size_t count) {
    for (auto* screen : Repository::newsScreens().snapshot())
        screen->newsAppended(first, count);
}

// ---- the receive table ----

using Handler = void (*)(const google::protobuf::Message&, std::uint64_t);

struct Entry {
    const google::protobuf::Descriptor* type;
    const char* handler;
    Handler fn;
};

template <typename T, void (*H)(const T&, std::uint64_t)>
void call(const google::protobuf::Message& m, std::uint64_t seq) {
    H(static_cast<const T&>(m), seq);
}

#define CASE(T, H) Entry{messages::T::descriptor(), #H, &call<messages::T, &ClientActor::H>}

// Cases 2 to 32, in the order they are tried (case 1, the envelope, is matched first by the
// actor's behaviour).
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries{
        CASE(PortfolioResponse, onPortfolioResponse),
        CASE(PreselectResponse, onPreselectResponse),
        CASE(SnapshotPositionHistory, onSnapshotPositionHistory),
        CASE(SnapshotPositions, onPositionSnappshot),
        CASE(Patrimonio, onPatrimonio),
        CASE(Balance, onBalance),
        CASE(Notification, onNotification),
        CASE(Snapshot, onSnappshot),
        CASE(Order, onOrder),
        CASE(Connect, onConnect),
        CASE(Pong, onPong),
        CASE(Ping, onPing),
        CASE(Disconnect, onDisconnect),
        CASE(OrderCancelReject, onCancelReject),
        CASE(IncrementalBook, onIncrementalBook),
        CASE(Rejected, onmkdReject),
        CASE(Statistic, onStatistic),
        CASE(Trade, onTrade),
        CASE(News, onNews),
        CASE(SnapshotNews, onSnapshotNews),
        CASE(NotificationResponse, onNotificationResponse),
        CASE(SnapshotBasket, onBasketMessage),
        CASE(UserList, onUserList),
        CASE(User, onUser),
        CASE(Multibook, onMultibook),
        CASE(TradeGeneral, onTradeGeneral),
        CASE(SnapshotTradeGeneral, onSnapshotTradeGeneral),
        CASE(SnapshotSimultaneas, onSnapshotSimultaneas),
        CASE(SecurityList, onSecurityList),
        CASE(SnapshotPrestamos, onSnapshotPrestamos),
        CASE(BolsaStats, onBolsaStats),
    };
    return entries;
}
#undef CASE

} // namespace

ClientActor::ClientActor(caf::actor_config& cfg) : caf::event_based_actor(cfg) {
    // A type no case takes has no effect.
    set_default_handler([](caf::scheduled_actor*, caf::message_view&) -> caf::result<caf::message> {
        BLOG_DEBUG(log(), "mensaje sin caso en el actor cliente");
        return caf::sec::unexpected_message;
    });
    // Last resort: every handler catches its own failures, and CAF would end the instance.
    set_exception_handler([](caf::scheduled_actor*, std::exception_ptr& eptr) -> caf::error {
        try {
            if (eptr)
                std::rethrow_exception(eptr);
        } catch (const std::exception& e) {
            logFailure("excepción no controlada en el actor cliente", &e);
        } catch (...) {
            logFailure("excepción no controlada en el actor cliente", nullptr);
        }
        return caf::error{};
    });
}

caf::actor ClientActor::createPool(caf::actor_system& system, std::size_t routees) {
    if (routees == 0)
        routees = 1;
    auto factory = [&system] { return system.spawn<ClientActor>(); };
    return caf::actor_pool::make(system.dummy_execution_unit(), routees, factory, caf::actor_pool::round_robin());
}

void ClientActor::stopPool(const caf::actor& pool) {
    if (pool)
        caf::anon_send_exit(pool, caf::exit_reason::user_shutdown);
}

caf::behavior ClientActor::make_behavior() {
    preStart();
    return {
        [this](const TransportingObjects& envelope) { onTransportingObjects(envelope); },
        [](const DecodedMessage& decoded) { dispatch(decoded); },
        [](const MessagePtr& message) { dispatch(DecodedMessage{0, message}); },
    };
}

void ClientActor::onTransportingObjects(const TransportingObjects& envelope) {
    try {
        if (envelope.message())
            caf::anon_send(caf::actor_cast<caf::actor>(this), DecodedMessage{0, envelope.message()});
    } catch (const std::exception& e) {
        logFailure("onTransportingObjects", &e);
    }
}

std::vector<ClientActor::Case> ClientActor::receiveTable() {
    std::vector<Case> out{{"TransportingObjects", "onTransportingObjects"}};
    for (const auto& e : table())
        out.push_back({e.type->name(), e.handler});
    return out;
}

bool ClientActor::dispatch(const DecodedMessage& decoded) noexcept {
    if (!decoded.message)
        return false;
    const auto* type = decoded.message->GetDescriptor();
    for (const auto& e : table()) {
        if (e.type != type)
            continue;
        try {
            e.fn(*decoded.message, decoded.seq);
        } catch (const std::exception& ex) {
            logFailure(e.handler, &ex);
        } catch (...) {
            logFailure(e.handler, nullptr);
        }
        return true;
    }
    return false;
}

// ---- watch lists, pre-typed orders, book layouts ----

void ClientActor::onPortfolioResponse(const messages::PortfolioResponse& m, std::uint64_t seq) {
    Repository::keepPortfolioResponse(seq, m, false);
    // Each response goes with its own content: incremental ones must not be read back from
    // the shared slot.
    postUi("onPortfolioResponse", [m, seq] {
        const auto mains = Repository::mainScreens().snapshot();
        if (mains.empty()) {
            Repository::keepPortfolioResponse(seq, m, true);
            return;
        }
        for (auto* main : mains)
            main->addDatosDeMercado(m);
    });
}

void ClientActor::onPreselectResponse(const messages::PreselectResponse& m, std::uint64_t) {
    postUi("onPreselectResponse", [orders = std::vector<messages::Order>(m.orders().begin(), m.orders().end())] {
        Repository::setPendingPreselect(orders);
        for (auto* screen : Repository::preselectScreens().snapshot())
            screen->setPreselect(orders);
    });
}

void ClientActor::onMultibook(const messages::Multibook& m, std::uint64_t) {
    Repository::setMultibook(m);
}

// ---- account data ----

void ClientActor::onSnapshotPositionHistory(const messages::SnapshotPositionHistory& m, std::uint64_t seq) {
    if (m.positionshistory().empty() || !Repository::keepCustody(seq, m))
        return;
    postUi("onSnapshotPositionHistory", [m] {
        for (auto* screen : Repository::custodyScreens().snapshot())
            screen->addPositions(m);
    });
}

void ClientActor::onPositionSnappshot(const messages::SnapshotPositions& m, std::uint64_t seq) {
    if (!Repository::keepPositions(seq, m))
        return;
    postUi("onPositionSnappshot", [m] {
        for (auto* main : Repository::mainScreens().snapshot())
            main->addSnpashot(m);
    });
}

void ClientActor::onPatrimonio(const messages::Patrimonio& m, std::uint64_t seq) {
    if (!Repository::keepPatrimonio(seq, m))
        return;
    postUi("onPatrimonio", [m] {
        for (auto* screen : Repository::balanceScreens().snapshot())
            screen->updateTreeTableView(m);
    });
}

void ClientActor::onBalance(const messages::Balance& m, std::uint64_t seq) {
    if (!Repository::keepBalance(seq, m))
        return;
    postUi("onBalance", [m] {
        for (auto* screen : Repository::balanceScreens().snapshot())
            screen->updateBalance(m);
    });
}

void ClientActor::onSnapshotSimultaneas(const messages::SnapshotSimultaneas& m, std::uint64_t seq) {
    if (!Repository::keepSimultaneas(seq, m))
        return;
    postUi("onSnapshotSimultaneas", [m] {
        for (auto* screen : Repository::simultaneasScreens().snapshot())
            screen->addSnapshot(m);
    });
}

void ClientActor::onSnapshotPrestamos(const messages::SnapshotPrestamos& m, std::uint64_t seq) {
    if (!Repository::keepPrestamos(seq, m))
        return;
    postUi("onSnapshotPrestamos", [m] {
        for (auto* screen : Repository::prestamosScreens().snapshot())
            screen->addSnapshot(m);
    });
}

// ---- notifications and news ----

void ClientActor::onNotification(const messages::Notification& m, std::uint64_t) {
    auto& notifier = Notifier::INSTANCE();
    switch (m.level()) {
    case messages::SUCCESS:
    case messages::INFO:
        notifier.notifyInfo(text(m.title()), text(m.message()));
        break;
    case messages::FATAL:
    case messages::ERROR:
        notifier.notifyError(text(m.title()), text(m.message()));
        break;
    default:
        notifier.notifyWarning(text(m.title()), text(m.message()));
        break;
    }
}

void ClientActor::onNotificationResponse(const messages::NotificationResponse& m, std::uint64_t) {
    if (m.notificationlist().empty())
        return;
    postUi("onNotificationResponse",
           [rows = std::vector<messages::Notification>(m.notificationlist().begin(), m.notificationlist().end())] {
               Repository::addConsoleNotifications(rows);
               for (auto* console : Repository::consoleScreens().snapshot())
                   console->addNotifications(rows);
           });
}

void ClientActor::onNews(const messages::News& m, std::uint64_t seq) {
    // Kept for the news window whatever the pop-up switch says; only the pop-up depends on it.
    postUi("onNews", [m, seq] {
        const auto first = Repository::addNews(seq, {m});
        newsAdded(first, 1);
        if (Repository::notification)
            Notifier::INSTANCE().notifyInfo(QStringLiteral("Noticias"), text(m.lineoftext() + "\n" + m.texto()));
    });
}

void ClientActor::onSnapshotNews(const messages::SnapshotNews& m, std::uint64_t seq) {
    if (m.news().empty())
        return;
    postUi("onSnapshotNews", [news = std::vector<messages::News>(m.news().begin(), m.news().end()), seq] {
        const auto first = Repository::addNews(seq, news);
        newsAdded(first, news.size());
    });
}

// ---- connection ----

void ClientActor::onConnect(const messages::Connect& m, std::uint64_t) {
    // The answer carries what the server needs and never echoes a password back.
    messages::Connect reply;
    reply.set_id(m.id());
    reply.set_destination(m.destination());
    reply.set_text(m.text());
    reply.set_component(m.component());
    reply.set_username(Repository::username().value_or(text(m.username())).toStdString());
    try {
        Repository::sendMessage(reply);
    } catch (const std::exception& e) {
        logFailure("onConnect", &e);
    }
    messages::Notification row;
    row.set_title("Services Connection");
    row.set_comments(m.text());
    row.set_component(m.component());
    row.set_typestate(messages::CONNECTION);
    row.set_level(messages::INFO);
    *row.mutable_time() = TimeGenerator::getTimeProto();
    addConsoleRow(std::move(row));
    Notifier::INSTANCE().notifyInfo(QStringLiteral("Service"), QStringLiteral("Service Connected"));
}

void ClientActor::onDisconnect(const messages::Disconnect& m, std::uint64_t) {
    postUi("onDisconnect", [] {
        Repository::clearAccountData();
        for (auto* screen : Repository::custodyScreens().snapshot())
            screen->clear();
        for (auto* screen : Repository::balanceScreens().snapshot())
            screen->removeData();
    });
    messages::Notification row;
    row.set_title("Error Services");
    row.set_comments(m.text());
    row.set_component(m.component());
    row.set_typestate(messages::DISCONNECTION);
    row.set_level(messages::FATAL);
    *row.mutable_time() = TimeGenerator::getTimeProto();
    addConsoleRow(std::move(row));
}

void ClientActor::onPing(const messages::Ping&, std::uint64_t) {}
void ClientActor::onPong(const messages::Pong&, std::uint64_t) {}

// ---- market data ----

void ClientActor::onSnappshot(const messages::Snapshot& m, std::uint64_t seq) {
    const std::string key = TopicGenerator::getTopicMKD(m);
    auto book = Repository::book(key);
    if (!book) {
        BLOG_ERROR(log(), "llega informacion que no tengo onSnappshot {} ", key);
        return;
    }
    book->update(m, seq);
}

void ClientActor::onIncrementalBook(const messages::IncrementalBook& m, std::uint64_t seq) {
    auto book = Repository::book(m.id());
    if (!book) {
        BLOG_ERROR(log(), "llega informacion que no tengo onIncrementalBook {}", m.id());
        return;
    }
    // The book hands its refill to the UI thread and skips it when a newer one is shown.
    book->update(m, seq);
}

void ClientActor::onStatistic(const messages::Statistic& m, std::uint64_t seq) {
    if (auto book = Repository::book(TopicGenerator::getTopicMKD(m))) {
        book->updateStatistic(m, seq);
        if (!Repository::bookPanes().empty())
            postUi("panes", [book] {
                for (auto* pane : Repository::bookPanes().snapshot())
                    if (pane->idSubscribeBook() == book->getId())
                        pane->update(*book);
            });
    }
    const auto dolar = Repository::dolarSymbol();
    if (dolar && !dolar->isEmpty() && m.symbol() == dolar->toStdString()) {
        Repository::setDolarStatistic(m);
        postUi("dolar", [m] {
            for (auto* footer : Repository::footerScreens().snapshot())
                footer->updateDollarStatistics(m);
        });
    }
}

void ClientActor::onTrade(const messages::Trade& m, std::uint64_t seq) {
    if (auto book = Repository::book(TopicGenerator::getTopicMKD(m)))
        book->addtrade(m, seq);
}

void ClientActor::onTradeGeneral(const messages::TradeGeneral& m, std::uint64_t seq) {
    if (!Repository::takeTradeGeneralId(m.idgenerico()))
        return;
    postUi("onTradeGeneral", [m, seq] {
        const auto first = Repository::addTradeGenerales(seq, {m});
        tradeGeneralesAdded(first, 1, true);
    });
}

void ClientActor::onSnapshotTradeGeneral(const messages::SnapshotTradeGeneral& m, std::uint64_t seq) {
    if (m.trades().empty())
        return;
    postUi("onSnapshotTradeGeneral",
           [trades = std::vector<messages::TradeGeneral>(m.trades().begin(), m.trades().end()), seq] {
               const auto first = Repository::addTradeGenerales(seq, trades);
               tradeGeneralesAdded(first, trades.size(), false);
           });
}

void ClientActor::onmkdReject(const messages::Rejected& m, std::uint64_t) {
    Notifier::INSTANCE().notifyError(QStringLiteral("Rechazo MKD"), text(m.text()));
}

void ClientActor::onSecurityList(const messages::SecurityList& m, std::uint64_t) {
    subscribeDolar();
    for (const auto& security : m.listsecurities())
        Repository::putSecurity(security);
}

void ClientActor::onBolsaStats(const messages::BolsaStats& m, std::uint64_t) {
    Repository::setStats(m);
}

// ---- orders, executions, baskets ----

void ClientActor::onOrder(const messages::Order& m, std::uint64_t seq) {
    postUi("onOrder", [m, seq] {
        Repository::rememberOrder(m);
        if (!m.basketid().empty()) {
            if (Repository::applyBasketOrder(m, seq) != Repository::ReportEffect::Ignored)
                notifyBasket(m.basketid());
        } else if (Repository::applyWorkingOrder(m, seq) != Repository::ReportEffect::Ignored) {
            notifyOrders();
        }
        switch (m.exectype()) {
        case messages::EXEC_NEW:
            play(Sound::New);
            break;
        case messages::EXEC_TRADE:
            postUi("ejecución", [m, seq] {
                if (Repository::applyExecution(m, seq))
                    notifyOrders();
                play(Sound::Trade);
            });
            break;
        case messages::EXEC_REJECTED:
            play(Sound::Rejected);
            break;
        default:
            break;
        }
    });
}

void ClientActor::onCancelReject(const messages::OrderCancelReject& m, std::uint64_t) {
    Notifier::INSTANCE().notifyError(QStringLiteral("Rejected"), text(m.text()));
}

void ClientActor::onBasketMessage(const messages::SnapshotBasket& m, std::uint64_t seq) {
    if (!m.has_basket())
        return;
    postUi("onBasketMessage", [basket = m.basket(), seq] {
        Repository::applyBasketSnapshot(basket, seq);
        notifyBasket(basket.basketid());
    });
}

// ---- users ----

void ClientActor::onUserList(const messages::UserList& m, std::uint64_t) {
    postUi("onUserList", [m] {
        for (auto* screen : Repository::adminScreens().snapshot())
            screen->updateUsers(m);
    });
}

void ClientActor::onUser(const messages::User& m, std::uint64_t) {
    postUi("onUser", [m] {
        // Each step on its own: a failing one does not keep the others from running.
        try {
            Repository::enviasubscripcionAll();
        } catch (const std::exception& e) {
            logFailure("enviasubscripcionAll", &e);
        }
        subscribeDolar();
        Repository::setUser(m);
        BookOwnerRules::install(m);
        // A record without the right takes the admin button away again.
        Repository::isAdmin = m.isadmin();
        for (auto* footer : Repository::footerScreens().snapshot())
            footer->setAdminVisible(m.isadmin());
        const bool light = m.roles().perfil().find("avanzado") == std::string::npos;
        Repository::isLight = light;
        for (auto* main : Repository::mainScreens().snapshot())
            main->isLight(light);
        for (auto* screen : Repository::userScreens().snapshot())
            screen->applyUser(m);
    });
}
