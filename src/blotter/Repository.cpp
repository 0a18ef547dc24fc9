// CAF before Qt: Qt's keyword macros break CAF's headers.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/atom.hpp>
#include <caf/send.hpp>
#include <caf/thread_hook.hpp>

#include "module/protocolbuff/utils/PoolSizes.h"
#include "module/protocolbuff/utils/ThreadLatency.h"

#include "blotter/adaptor/ClientActor.h"
#include "blotter/service/LinkShutdown.h"
#include "blotter/service/SessionConnector.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include "blotter/Repository.h"

#include "blotter/desk/InterruptedRoads.h"
#include "blotter/utils/ColumnConfig.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/SessionModels.h"
#include "blotter/model/UserModel.h"
#include "blotter/model/market/CandleHistory.h"
#include "blotter/utils/GridFormats.h"

#include "blotter/desk/AccountDesk.h"
#include "blotter/desk/AdminDesk.h"
#include "blotter/desk/SessionDesk.h"
#include "blotter/desk/WatchListDesk.h"
#include "blotter/service/BookOwnerRules.h"
#include "blotter/service/PasswordChange.h"
#include "blotter/utils/ConfigGenerator.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/NativeLibraryLoader.h"
#include "blotter/utils/EncryptionUtil.h"

#include "blotter/desk/OrderDesk.h"
#include "blotter/desk/OutGate.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/utils/Notifier.h"
#include "blotter/ws/ListenerHooks.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/tcp/TransportingObjects.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// The session's one owner, made at start-up; the facade's names read it and hand it below.
SessionSettings& session() { return SessionSettings::instance(); }

// Loaded from the file on the first call of the run, then the same object every time.
struct Columns {
    std::mutex mutex;
    std::shared_ptr<ColumnConfig> config;
};
Columns& columns() {
    // Never destroyed, as the session is not: a window may save its columns while the program ends.
    static Columns* c = new Columns();
    return *c;
}
std::shared_ptr<ColumnConfig> columnConfig() {
    std::lock_guard lock(columns().mutex);
    if (!columns().config)
        columns().config = std::make_shared<ColumnConfig>(ConfigManager::loadConfig());
    return columns().config;
}

// The workers run the parse and client actors, a frame's way to the models: short slices, so
// that a woken worker does not wait behind another program's long one.
class PipelineThreads : public caf::thread_hook {
public:
    void init(caf::actor_system&) override {}
    void thread_started() override { ThreadLatency::requestShortSlice(); }
    void thread_terminates() override {}
};

caf::actor_system& pipelineSystem() {
    // Never destroyed: actors may still run while static objects go away at exit.
    static caf::actor_system_config* config = [] {
        auto* c = new caf::actor_system_config();
        // The pools get their frames in batches (a few thousand messages a second even under a
        // flood), so a few workers sleeping on a shared queue keep up; the default
        // work-stealing workers, one per core, spend their idle time polling. How many: see
        // PoolSizes.
        c->set("scheduler.policy", caf::atom("sharing"));
        c->set("scheduler.max-threads", PoolSizes::actorThreads());
        c->add_thread_hook<PipelineThreads>();
        return c;
    }();
    static caf::actor_system* system = new caf::actor_system(*config);
    return *system;
}

// Whether a request can leave now: a test sender decides for itself, else the link is open.
bool sessionLinkUp() {
    if (session().sender())
        return true;
    const SimpleWebSocketListener* listener = session().clientService();
    return listener && listener->isConnected();
}

// The login's defaults reach the connector only through what is handed to it here, before main
// runs (its slot is made on first use, so the order of the static objects does not matter).
[[maybe_unused]] const bool wiredToConnector = [] {
    SessionConnector::setDefaults({[]() -> caf::actor_system& { return pipelineSystem(); },
                                   [](caf::actor_system& system) { return ClientActor::createPool(system); },
                                   [] { return Repository::listenerHooks(); }});
    return true;
}();

}  // namespace

void Repository::loadProperties(const QString& path) {
    init();
    session().loadProperties(path);
}

const QTimeZone& Repository::zoneID() { return SessionSettings::zone(); }

std::optional<QString> Repository::property(const QString& key) { return session().property(key); }
QString Repository::appVersion() { return session().appVersion(); }
void Repository::setAppVersion(const QString& v) { session().setAppVersion(v); }
std::optional<QString> Repository::credencialPath() { return session().credencialPath(); }
void Repository::setCredencialPath(const QString& p) { session().setCredencialPath(p); }
std::optional<QString> Repository::username() { return session().username(); }
void Repository::setUsername(const std::optional<QString>& n) { session().setUsername(n); }
std::optional<QString> Repository::dolarSymbol() { return session().dolarSymbol(); }
void Repository::setDolarSymbol(const std::optional<QString>& s) { session().setDolarSymbol(s); }
std::optional<QString> Repository::forexMdSource() { return session().forexMdSource(); }
void Repository::setForexMdSource(const std::optional<QString>& s) { session().setForexMdSource(s); }
std::optional<QString> Repository::remoteVersion() { return session().remoteVersion(); }
void Repository::setRemoteVersion(const std::optional<QString>& v) { session().setRemoteVersion(v); }
std::shared_ptr<SoundPlayer> Repository::soundPlayer() { return session().soundPlayer(); }
void Repository::setSoundPlayer(std::shared_ptr<SoundPlayer> p) { session().setSoundPlayer(std::move(p)); }
std::shared_ptr<ColumnConfig> Repository::getColumnConfig() { return columnConfig(); }
bool Repository::saveColumnConfig() {
    // Saving before the first read saves what the file holds (or the defaults).
    return ConfigManager::saveConfig(*columnConfig());
}
bool Repository::saveColumnShown(std::size_t field, bool shown) {
    const auto& fields = ColumnConfig::fields();
    if (field >= fields.size())
        return true;
    (*columnConfig()).*fields[field].flag = shown;
    ColumnConfig stored = ConfigManager::loadConfig();
    stored.*fields[field].flag = shown;
    return ConfigManager::saveConfig(stored);
}
const DecimalFormat& Repository::formatter0dec() { return GridFormats::formatter0dec(); }
const DecimalFormat& Repository::formatter2dec() { return GridFormats::formatter2dec(); }
const DecimalFormat& Repository::formatter4dec() { return GridFormats::formatter4dec(); }
caf::actor_system& Repository::actorSystem() { return pipelineSystem(); }
caf::actor Repository::clientActor() { return session().clientActor(); }
void Repository::setClientActor(caf::actor a) { session().setClientActor(std::move(a)); }
SimpleWebSocketListener* Repository::clientService() { return session().clientService(); }
void Repository::setClientService(SimpleWebSocketListener* l) { session().setClientService(l); }
void Repository::setSenderForTests(Sender s) { session().setSender(std::move(s)); }
std::shared_ptr<BookVO> Repository::createBook(const messages::Statistic& s) {
    return MarketModel::instance().createBook(s);
}
std::shared_ptr<BookVO> Repository::createBook(const messages::Subscribe& s) {
    return MarketModel::instance().createBook(s);
}
void Repository::enviasubscripcionAll() { MarketModel::instance().enviasubscripcionAll(); }
std::shared_ptr<BookVO> Repository::book(const std::string& topic) { return MarketModel::instance().book(topic); }
std::size_t Repository::bookCount() { return MarketModel::instance().bookCount(); }
std::vector<std::shared_ptr<BookVO>> Repository::books() { return MarketModel::instance().books(); }
std::vector<messages::Subscribe> Repository::subscriptions() { return MarketModel::instance().subscriptions(); }
void Repository::clearSubscriptions() { MarketModel::instance().clearSubscriptions(); }
void Repository::putSecurity(const messages::Security& s) { MarketModel::instance().putSecurity(s); }
std::optional<messages::Security> Repository::security(const std::string& symbol, const std::string& exchange) {
    return MarketModel::instance().security(symbol, exchange);
}
QStringList Repository::getAllSymbols() { return MarketModel::instance().getAllSymbols(); }
bool Repository::takeTradeGeneralId(const std::string& id, std::uint64_t seq) {
    return MarketModel::instance().takeTradeGeneralId(id, seq);
}
std::size_t Repository::addTradeGenerales(std::uint64_t seq, const std::vector<messages::TradeGeneral>& trades) {
    return MarketModel::instance().addTradeGenerales(seq, trades);
}
std::vector<messages::TradeGeneral> Repository::tradeGenerales(std::size_t from) {
    return MarketModel::instance().tradeGenerales(from);
}
std::size_t Repository::tradeGeneralesCount() { return MarketModel::instance().tradeGeneralesCount(); }
void Repository::setStats(const messages::BolsaStats& s, std::uint64_t seq) {
    MarketModel::instance().setStats(s, seq);
}
std::optional<messages::BolsaStats> Repository::stats() { return MarketModel::instance().stats(); }
void Repository::setMultibook(const messages::Multibook& m, std::uint64_t seq) {
    MarketModel::instance().setMultibook(m, seq);
}
std::optional<messages::Multibook> Repository::multibook() { return MarketModel::instance().multibook(); }
void Repository::keepPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& r, bool queue) {
    MarketModel::instance().keepPortfolioResponse(seq, r, queue);
}
std::optional<messages::PortfolioResponse> Repository::portfolioResponse() {
    return MarketModel::instance().lastPortfolioResponse();
}
std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> Repository::takePendingPortfolioResponses() {
    return MarketModel::instance().takePendingPortfolioResponses();
}
bool Repository::keepPositions(std::uint64_t seq, const messages::SnapshotPositions& s) {
    return AccountModel::instance().keepPositions(seq, s);
}
std::optional<messages::SnapshotPositions> Repository::positions(const std::string& id) {
    return AccountModel::instance().positions(id);
}
std::vector<messages::SnapshotPositions> Repository::allPositions() { return AccountModel::instance().allPositions(); }
bool Repository::keepCustody(std::uint64_t seq, const messages::SnapshotPositionHistory& s) {
    return AccountModel::instance().keepCustody(seq, s);
}
std::optional<messages::SnapshotPositionHistory> Repository::custody(const std::string& id) {
    return AccountModel::instance().custody(id);
}
bool Repository::keepBalance(std::uint64_t seq, const messages::Balance& b) {
    return AccountModel::instance().keepBalance(seq, b);
}
std::optional<messages::Balance> Repository::balance(const std::string& cuenta) {
    return AccountModel::instance().balance(cuenta);
}
bool Repository::keepPatrimonio(std::uint64_t seq, const messages::Patrimonio& p) {
    return AccountModel::instance().keepPatrimonio(seq, p);
}
std::optional<messages::Patrimonio> Repository::patrimonio(const std::string& cuenta, int currency) {
    return AccountModel::instance().patrimonio(cuenta, currency);
}
bool Repository::keepSimultaneas(std::uint64_t seq, const messages::SnapshotSimultaneas& s) {
    return AccountModel::instance().keepSimultaneas(seq, s);
}
std::optional<messages::SnapshotSimultaneas> Repository::simultaneas(const std::string& account) {
    return AccountModel::instance().simultaneas(account);
}
bool Repository::keepPrestamos(std::uint64_t seq, const messages::SnapshotPrestamos& s) {
    return AccountModel::instance().keepPrestamos(seq, s);
}
std::optional<messages::SnapshotPrestamos> Repository::prestamos(const std::string& account) {
    return AccountModel::instance().prestamos(account);
}
void Repository::setDolarStatistic(const messages::Statistic& s) { MarketModel::instance().setDolarStatistic(s); }
std::optional<messages::Statistic> Repository::dolarStatistic() { return MarketModel::instance().dolarStatistic(); }
void Repository::clearAccountData() { AccountModel::instance().clearAccountData(); }
std::optional<std::string> Repository::createSuscripcion(const std::string& symbol,
                                                         messages::SecurityExchangeMarketData exchange,
                                                         messages::SettlType settl, messages::SecurityType type) {
    return MarketModel::instance().createSuscripcion(symbol, exchange, settl, type);
}

ListenerHooks Repository::listenerHooks() {
    ListenerHooks hooks;
    hooks.username = [] { return username().value_or(QString()).toStdString(); };
    hooks.setSound = [](bool on) { sound = on; };
    hooks.setWebSocketListener = [](SimpleWebSocketListener* listener) { setClientService(listener); };
    hooks.dolarSymbol = [] { return dolarSymbol().value_or(QString()).toStdString(); };
    hooks.createSuscripcion = [](const std::string& symbol, messages::SecurityExchangeMarketData exchange,
                                 messages::SettlType settl,
                                 messages::SecurityType type) { createSuscripcion(symbol, exchange, settl, type); };
    hooks.notifyWarning = [](const std::string& title, const std::string& message) {
        Notifier::INSTANCE().notifyWarning(QString::fromStdString(title), QString::fromStdString(message));
    };
    hooks.tellDisconnect = [](MessagePtr message, std::uint64_t seq) {
        if (auto actor = clientActor()) {
            caf::anon_send(actor, DecodedMessage{seq, std::move(message)});
        }
    };
    hooks.linkLost = [](std::uint64_t lastRead) { OrdersModel::instance().applyLinkLost(lastRead); };
    hooks.sessionRefused = [](int httpStatus) { UserModel::instance().applySessionRefused(httpStatus); };
    hooks.tellNotification = [](const TransportingObjects& envelope) {
        if (auto actor = clientActor()) {
            caf::anon_send(actor, envelope);
        }
    };
    return hooks;
}

// The gate's sender, the one holder of the link's send (the listener's friend): the test sender
// when one is set, else the session's link; throws std::runtime_error when there is neither.
class GateLinkSender {
public:
    static bool send(const google::protobuf::Message& message) {
        if (const auto sender = session().sender())
            return sender(message);
        SimpleWebSocketListener* listener = session().clientService();
        if (!listener)
            throw std::runtime_error("No hay conexión con el servidor para enviar " + message.GetTypeName());
        return listener->sendMessage(message);
    }
};

OutGate& Repository::gate() {
    // Never destroyed: actors may still send a subscription while static objects go away.
    static OutGate* gate =
        new OutGate([](const google::protobuf::Message& m) { return GateLinkSender::send(m); }, [] { return user(); },
                    [] { return sessionLinkUp(); }, [] { return OrdersModel::instance().ordersKnowledge(); });
    return *gate;
}

namespace {

// The floors below the facade reach the gate only through what is handed to them here, before
// main runs (every slot is made on first use, so the order of the static objects does not matter).
[[maybe_unused]] const bool wiredToGate = [] {
    MarketModel::instance().setSubscriber(
        [](const messages::Subscribe& s) { return Repository::sessionDesk().subscribe(s).sent(); });
    OrdersHelper::setOrderCheck([](const messages::Order& o) { return Repository::gate().orderRefusal(o); });
    ClientActor::setConnectAnswer(
        [](const messages::Connect& c) { return Repository::sessionDesk().answerConnect(c).sent(); });
    return true;
}();

// The session's one owner is handed to every floor below that reads it (each keeps it in a slot
// made on first use, so this may run before or after their own static objects).
[[maybe_unused]] const bool handedTheSession = [] {
    SessionSettings& owner = session();
    ClientActor::setSession(owner);
    OrdersHelper::setSession(owner);
    BookOwnerRules::setSession(owner);
    PasswordChange::setSession(owner);
    Notifier::setSession(owner);
    ConfigManager::setSession(owner);
    ConfigGenerator::setSession(owner);
    NativeLibraryLoader::setSession(owner);
    EncryptionUtil::setSession(owner);
    return true;
}();

}  // namespace

void Repository::openSession(std::shared_ptr<SimpleWebSocketListener> link, caf::actor clientActor) {
    // The client actor of an earlier login of this run stops; its link goes with the new one.
    if (const caf::actor previous = session().openedActor())
        caf::anon_send_exit(previous, caf::exit_reason::user_shutdown);
    session().setClientActor(clientActor);
    session().setClientService(link.get());
    session().keepOpened(std::move(link), std::move(clientActor));
}

void Repository::beginSessionOf(const QString& user) { SessionModels::current().beginSessionOf(user.toStdString()); }

std::shared_ptr<SimpleWebSocketListener> Repository::sessionLink() { return session().openedLink(); }

void Repository::endSession() {
    SessionModels::current().endSession();
    auto listener = session().openedLink();
    const caf::actor clientActor = session().openedActor();
    if (listener && session().clientService() == listener.get())
        session().setClientService(nullptr);
    if (clientActor && session().clientActor() == clientActor)
        session().setClientActor(caf::actor{});
    session().keepOpened(nullptr, caf::actor{});
    if (listener || clientActor)
        LinkShutdown::stop(std::move(listener), clientActor);
}

void Repository::registerFunds(const std::vector<QString>& symbols, messages::SecurityType type) {
    std::map<QString, messages::SecurityType> funds;
    for (const QString& symbol : symbols)
        funds[symbol] = type;
    session().registerFunds(funds);
}

std::optional<messages::SecurityType> Repository::fundType(const QString& symbol) { return session().fundType(symbol); }

OrderDesk& Repository::orderDesk() {
    // A request is checked against the order's newest report when its question is answered.
    // A question names an order's class when it is not the one the market lists its symbol in.
    static OrderDesk desk(
        gate(), [] { return username().value_or(QString()); }, OrderBuilder::systemClock,
        [](const messages::Order& order) { return OrdersModel::instance().orderNow(order); },
        [](const messages::Order& order) { return OrdersModel::instance().unreported(order.id()); },
        [](const messages::Order& order) -> std::optional<messages::SecurityType> {
            const auto market = messages::SecurityExchangeRouting_IsValid(order.securityexchange())
                                    ? IDGenerator::conversorExdestination(order.securityexchange())
                                    : std::nullopt;
            if (!market)
                return std::nullopt;
            const auto listed = MarketModel::instance().security(order.symbol(), MessageUtils::enumName(*market));
            messages::SecurityType type{};
            if (!listed || !messages::SecurityType_Parse(listed->securitytype(), &type))
                return std::nullopt;
            return type;
        });
    // What "Pánico" and "Exec All" sent is followed until the broker answers each request.
    [[maybe_unused]] static const bool followed = [] {
        static auto* roads = new InterruptedRoads(OrdersModel::instance());
        desk.setRoadTaken(
            [](InterruptedRoads::Road road, const std::vector<std::string>& ids) { roads->sent(road, ids); });
        return true;
    }();
    return desk;
}

void Repository::resetForTests() {
    session().resetForTests();
    {
        std::lock_guard lock(columns().mutex);
        columns().config.reset();
    }
    MarketModel::instance().resetForTests();
    OrdersModel::instance().resetForTests();
    AccountModel::instance().resetForTests();
    UserModel::instance().resetForTests();
    CandleHistory::instance().clearForTests();
    PasswordChange::resetForTests();
}

// The terminal's desks send through the session's gate, as the session's user.
namespace {

std::string sessionUser() { return Repository::username().value_or(QString()).toStdString(); }

}  // namespace

WatchListDesk& Repository::watchListDesk() {
    static WatchListDesk desk(gate(), sessionUser);
    return desk;
}

AccountDesk& Repository::accountDesk() {
    static AccountDesk desk(gate());
    return desk;
}

SessionDesk& Repository::sessionDesk() {
    static SessionDesk desk(gate(), sessionUser);
    return desk;
}

AdminDesk& Repository::adminDesk() {
    static AdminDesk desk(
        gate(), [] { return user(); }, [] { return EncryptionUtil::deploymentKey(); });
    return desk;
}
