// CAF before Qt: Qt's keyword macros break CAF's headers.
#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include "blotter/ws/SimpleWebSocketListener.h"

#include "blotter/Repository.h"

#include "blotter/utils/ColumnConfig.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/SoundPlayer.h"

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
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/model/BookVO.h"
#include "module/protocolbuff/tcp/TransportingObjects.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "blotter/utils/Notifier.h"
#include "blotter/ws/ListenerHooks.h"
#include "blotter/ws/SimpleWebSocketListener.h"

#include <QtCore/QLocale>

#include <caf/actor_system.hpp>
#include <caf/actor_system_config.hpp>
#include <caf/send.hpp>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <QtCore/QFile>
#include <QtCore/QSettings>

#include <stdexcept>

Properties Repository::properties;

namespace {

struct Texts {
    QString appVersion;
    std::optional<QString> credencialPath;
    std::optional<QString> username;
    std::optional<QString> dolarSymbol;
    std::optional<QString> forexMdSource;
    std::optional<QString> remoteVersion;
    std::shared_ptr<SoundPlayer> soundPlayer;
};

Texts& texts() {
    static Texts t;
    return t;
}

std::atomic<bool> dayModeFlag{false};
std::once_flag initOnce;

std::mutex columnMutex;
std::shared_ptr<ColumnConfig> columnConfig;

} // namespace

namespace {

const std::shared_ptr<spdlog::logger>& repoLog() {
    static const auto logger = LogConfig::get("cl.nq.blotter.Repository");
    return logger;
}

// Subscriptions and books: one mutex so that a look-up and its insertions are one step.
struct Market {
    std::mutex mutex;
    std::map<std::string, messages::Subscribe> subscribeIdsMaps;
    std::map<std::string, std::shared_ptr<BookVO>> bookPortMaps;
};
Market& market() {
    static Market m;
    return m;
}

template <typename T>
struct Keyed {
    std::map<std::string, std::pair<std::uint64_t, T>> byKey;
    bool keep(const std::string& key, std::uint64_t seq, const T& value) {
        auto it = byKey.find(key);
        if (it != byKey.end() && seq <= it->second.first)
            return false;
        byKey[key] = {seq, value};
        return true;
    }
    std::optional<T> get(const std::string& key) const {
        auto it = byKey.find(key);
        if (it == byKey.end())
            return std::nullopt;
        return it->second.second;
    }
    std::vector<T> all() const {
        std::vector<T> out;
        out.reserve(byKey.size());
        for (const auto& [key, entry] : byKey)
            out.push_back(entry.second);
        return out;
    }
};

// What the server sent that screens read later.
struct Shared {
    std::mutex mutex;
    caf::actor clientActor;
    SimpleWebSocketListener* clientService = nullptr;
    Repository::Sender sender;
    std::map<std::string, std::map<std::string, messages::Security>> securityListMaps;
    std::vector<std::string> symbolOrder;  // first-seen order of the rows
    std::unordered_set<std::string> hashSet;
    std::vector<std::pair<std::uint64_t, messages::TradeGeneral>> tradeGenerales;
    std::vector<std::pair<std::uint64_t, messages::News>> newsList;
    std::vector<messages::Notification> console;
    std::optional<messages::BolsaStats> stats;
    std::optional<messages::Multibook> multibook;
    std::optional<messages::PortfolioResponse> portfolioResponse;
    std::uint64_t portfolioSeq = 0;
    std::vector<messages::PortfolioResponse> pendingPortfolio;
    std::optional<std::vector<messages::Order>> pendingPreselect;
    Keyed<messages::SnapshotPositions> positions;
    Keyed<messages::SnapshotPositionHistory> custody;
    Keyed<messages::Balance> balance;
    Keyed<messages::Patrimonio> patrimonio;
    Keyed<messages::SnapshotSimultaneas> simultaneas;
    Keyed<messages::SnapshotPrestamos> prestamos;
    std::optional<messages::Statistic> dolarStatistic;
    std::optional<messages::User> user;
    std::vector<Repository::OrderRow> working;
    std::vector<Repository::OrderRow> executed;
    std::unordered_set<std::string> executedIds;
    std::unordered_map<std::string, messages::Order> orderMap;
    std::map<std::string, Repository::BasketState> baskets;
    std::vector<std::string> basketOrder;
};
Shared& shared() {
    static Shared s;
    return s;
}

bool isFinal(messages::OrderStatus status) {
    using namespace messages;
    return status == FILLED || status == CANCELED || status == REJECTED || status == DONE_FOR_DAY ||
           status == STOPPED;
}

// Inserts after every entry whose number is not greater (arrival order; equal numbers keep
// call order). Returns the index of the first inserted entry.
template <typename T>
std::size_t insertBySeq(std::vector<std::pair<std::uint64_t, T>>& list, std::uint64_t seq, const std::vector<T>& items) {
    auto at = std::upper_bound(list.begin(), list.end(), seq,
                               [](std::uint64_t s, const std::pair<std::uint64_t, T>& e) { return s < e.first; });
    const auto index = static_cast<std::size_t>(at - list.begin());
    std::vector<std::pair<std::uint64_t, T>> add;
    add.reserve(items.size());
    for (const auto& item : items)
        add.emplace_back(seq, item);
    list.insert(at, add.begin(), add.end());
    return index;
}

void resetSharedForTests() {
    {
        std::lock_guard lock(market().mutex);
        market().subscribeIdsMaps.clear();
        market().bookPortMaps.clear();
    }
    {
        std::lock_guard lock(shared().mutex);
        auto& s = shared();
        s.clientActor = caf::actor();
        s.clientService = nullptr;
        s.sender = nullptr;
        s.securityListMaps.clear();
        s.symbolOrder.clear();
        s.hashSet.clear();
        s.tradeGenerales.clear();
        s.newsList.clear();
        s.console.clear();
        s.stats.reset();
        s.multibook.reset();
        s.portfolioResponse.reset();
        s.portfolioSeq = 0;
        s.pendingPortfolio.clear();
        s.pendingPreselect.reset();
        s.positions = {};
        s.custody = {};
        s.balance = {};
        s.patrimonio = {};
        s.simultaneas = {};
        s.prestamos = {};
        s.dolarStatistic.reset();
        s.user.reset();
        s.working.clear();
        s.executed.clear();
        s.executedIds.clear();
        s.orderMap.clear();
        s.baskets.clear();
        s.basketOrder.clear();
    }
    Repository::isAdmin = false;
    Repository::isLight = false;
    Repository::ordersScreens().clear();
    Repository::basketScreens().clear();
    Repository::consoleScreens().clear();
    Repository::footerScreens().clear();
    Repository::mainScreens().clear();
    Repository::newsScreens().clear();
    Repository::balanceScreens().clear();
    Repository::custodyScreens().clear();
    Repository::simultaneasScreens().clear();
    Repository::prestamosScreens().clear();
    Repository::preselectScreens().clear();
    Repository::adminScreens().clear();
    Repository::userScreens().clear();
    Repository::bookPanes().clear();
}

} // namespace

std::mutex& Repository::textMutex() {
    static std::mutex m;
    return m;
}

void Repository::init() {
    std::call_once(initOnce, [] {
        dayModeFlag = readDayModePreference();
    });
}

bool Repository::readDayModePreference() {
    // Only "true" in any letter case means day; a missing entry or any other text is night
    // (QVariant::toBool would take "yes" or "1" as true).
    const QSettings prefs;
    return prefs.value(QString::fromLatin1(kDayModeKey)).toString().compare(
               QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

void Repository::loadProperties(const QString& path) {
    init();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("No se pudo abrir " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("No se pudo leer " + path.toStdString() + ": " + file.errorString().toStdString());
    properties.load(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::optional<QString> Repository::property(const QString& key) {
    auto value = properties.getProperty(key.toStdString());
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

QString Repository::appVersion() {
    std::lock_guard lock(textMutex());
    return texts().appVersion;
}
void Repository::setAppVersion(const QString& version) {
    std::lock_guard lock(textMutex());
    texts().appVersion = version;
}
std::optional<QString> Repository::credencialPath() {
    std::lock_guard lock(textMutex());
    return texts().credencialPath;
}
void Repository::setCredencialPath(const QString& path) {
    std::lock_guard lock(textMutex());
    texts().credencialPath = path;
}
std::optional<QString> Repository::username() {
    std::lock_guard lock(textMutex());
    return texts().username;
}
void Repository::setUsername(const std::optional<QString>& name) {
    std::lock_guard lock(textMutex());
    texts().username = name;
}
std::optional<QString> Repository::dolarSymbol() {
    std::lock_guard lock(textMutex());
    return texts().dolarSymbol;
}
void Repository::setDolarSymbol(const std::optional<QString>& symbol) {
    std::lock_guard lock(textMutex());
    texts().dolarSymbol = symbol;
}
std::optional<QString> Repository::forexMdSource() {
    std::lock_guard lock(textMutex());
    return texts().forexMdSource;
}
void Repository::setForexMdSource(const std::optional<QString>& source) {
    std::lock_guard lock(textMutex());
    texts().forexMdSource = source;
}
std::optional<QString> Repository::remoteVersion() {
    std::lock_guard lock(textMutex());
    return texts().remoteVersion;
}
void Repository::setRemoteVersion(const std::optional<QString>& version) {
    std::lock_guard lock(textMutex());
    texts().remoteVersion = version;
}

bool Repository::dayMode() {
    init();
    return dayModeFlag;
}

void Repository::setDayMode(bool day) {
    init();
    dayModeFlag = day;
    QSettings prefs;
    prefs.setValue(QString::fromLatin1(kDayModeKey), day);
}

const QTimeZone& Repository::zoneID() {
    static const QTimeZone zone(QByteArrayLiteral("America/Santiago"));
    return zone;
}

std::shared_ptr<SoundPlayer> Repository::soundPlayer() {
    std::lock_guard lock(textMutex());
    return texts().soundPlayer;
}

void Repository::setSoundPlayer(std::shared_ptr<SoundPlayer> player) {
    std::lock_guard lock(textMutex());
    texts().soundPlayer = std::move(player);
}

std::shared_ptr<ColumnConfig> Repository::getColumnConfig() {
    std::lock_guard lock(columnMutex);
    if (!columnConfig)
        columnConfig = std::make_shared<ColumnConfig>(ConfigManager::loadConfig());
    return columnConfig;
}

void Repository::saveColumnConfig() {
    // Saving before the first read saves what the file holds (or the defaults).
    ConfigManager::saveConfig(*getColumnConfig());
}

void Repository::resetForTests() {
    properties.clear();
    {
        std::lock_guard lock(textMutex());
        texts() = Texts{};
    }
    {
        std::lock_guard lock(columnMutex);
        columnConfig.reset();
    }
    notification = true;
    sound = false;
    resetSharedForTests();
}

// ---- actors and the server link ----

caf::actor_system& Repository::actorSystem() {
    // Never destroyed: actors may still run while static objects go away at exit.
    static caf::actor_system_config* config = new caf::actor_system_config();
    static caf::actor_system* system = new caf::actor_system(*config);
    return *system;
}

caf::actor Repository::clientActor() {
    std::lock_guard lock(shared().mutex);
    return shared().clientActor;
}
void Repository::setClientActor(caf::actor actor) {
    std::lock_guard lock(shared().mutex);
    shared().clientActor = std::move(actor);
}
SimpleWebSocketListener* Repository::clientService() {
    std::lock_guard lock(shared().mutex);
    return shared().clientService;
}
void Repository::setClientService(SimpleWebSocketListener* listener) {
    std::lock_guard lock(shared().mutex);
    shared().clientService = listener;
}
void Repository::setSenderForTests(Sender sender) {
    std::lock_guard lock(shared().mutex);
    shared().sender = std::move(sender);
}

bool Repository::sendMessage(const google::protobuf::Message& message) {
    Sender sender;
    SimpleWebSocketListener* listener = nullptr;
    {
        std::lock_guard lock(shared().mutex);
        sender = shared().sender;
        listener = shared().clientService;
    }
    if (sender)
        return sender(message);
    if (!listener)
        throw std::runtime_error("No hay conexión con el servidor para enviar " + message.GetTypeName());
    return listener->sendMessage(message);
}

ListenerHooks Repository::listenerHooks() {
    ListenerHooks hooks;
    hooks.username = [] { return username().value_or(QString()).toStdString(); };
    hooks.setSound = [](bool on) { sound = on; };
    hooks.setWebSocketListener = [](SimpleWebSocketListener* listener) { setClientService(listener); };
    hooks.dolarSymbol = [] { return dolarSymbol().value_or(QString()).toStdString(); };
    hooks.createSuscripcion = [](const std::string& symbol, messages::SecurityExchangeMarketData exchange,
                                 messages::SettlType settl, messages::SecurityType type) {
        createSuscripcion(symbol, exchange, settl, type);
    };
    hooks.notifyWarning = [](const std::string& title, const std::string& message) {
        Notifier::INSTANCE().notifyWarning(QString::fromStdString(title), QString::fromStdString(message));
    };
    hooks.tellDisconnect = [](MessagePtr message) {
        if (auto actor = clientActor())
            caf::anon_send(actor, DecodedMessage{0, std::move(message)});
    };
    hooks.tellNotification = [](const TransportingObjects& envelope) {
        if (auto actor = clientActor())
            caf::anon_send(actor, envelope);
    };
    return hooks;
}

// ---- subscriptions and books ----

std::optional<std::string> Repository::createSuscripcion(const std::string& symbol,
                                                         messages::SecurityExchangeMarketData securityExchange,
                                                         messages::SettlType settlType,
                                                         messages::SecurityType securityType) {
    try {
        static const QLocale esCL(QLocale::Spanish, QLocale::Chile);
        messages::Subscribe subscribe;
        subscribe.set_symbol(esCL.toUpper(QString::fromStdString(symbol)).toStdString());
        subscribe.set_book(true);
        subscribe.set_securityexchange(securityExchange);
        subscribe.set_securitytype(securityType);
        subscribe.set_settltype(settlType);
        subscribe.set_statistic(true);
        subscribe.set_trade(true);
        subscribe.set_depth(messages::FULL_BOOK);
        const std::string topic = TopicGenerator::getTopicMKD(subscribe);
        subscribe.set_id(topic);

        bool send = false;
        {
            std::lock_guard lock(market().mutex);
            auto& books = market().bookPortMaps;
            auto book = books.find(topic);
            if (book == books.end())
                book = books.emplace(topic, std::make_shared<BookVO>(subscribe)).first;
            if (market().subscribeIdsMaps.emplace(topic, subscribe).second)
                send = true;
            else
                send = book->second->isBookEmpty();
        }
        if (send)
            sendMessage(subscribe);
        return topic;
    } catch (const std::exception& e) {
        BLOG_ERROR(repoLog(), "{}", e.what());
        return std::nullopt;
    }
}

namespace {
template <typename M>
std::shared_ptr<BookVO> getOrCreateBook(const M& message) {
    try {
        const std::string topic = TopicGenerator::getTopicMKD(message);
        std::lock_guard lock(market().mutex);
        auto& books = market().bookPortMaps;
        auto it = books.find(topic);
        if (it == books.end())
            it = books.emplace(topic, std::make_shared<BookVO>(message)).first;
        return it->second;
    } catch (const std::exception& e) {
        BLOG_ERROR(repoLog(), "{}", e.what());
        return nullptr;
    }
}
} // namespace

std::shared_ptr<BookVO> Repository::createBook(const messages::Statistic& statistic) {
    return getOrCreateBook(statistic);
}
std::shared_ptr<BookVO> Repository::createBook(const messages::Subscribe& subscribe) {
    return getOrCreateBook(subscribe);
}

void Repository::enviasubscripcionAll() {
    for (const auto& subscribe : subscriptions())
        sendMessage(subscribe);
}

std::shared_ptr<BookVO> Repository::book(const std::string& topic) {
    std::lock_guard lock(market().mutex);
    auto it = market().bookPortMaps.find(topic);
    return it == market().bookPortMaps.end() ? nullptr : it->second;
}
std::size_t Repository::bookCount() {
    std::lock_guard lock(market().mutex);
    return market().bookPortMaps.size();
}
std::vector<std::shared_ptr<BookVO>> Repository::books() {
    std::lock_guard lock(market().mutex);
    std::vector<std::shared_ptr<BookVO>> out;
    out.reserve(market().bookPortMaps.size());
    for (const auto& [topic, book] : market().bookPortMaps)
        out.push_back(book);
    return out;
}
std::vector<messages::Subscribe> Repository::subscriptions() {
    std::lock_guard lock(market().mutex);
    std::vector<messages::Subscribe> out;
    for (const auto& [topic, subscribe] : market().subscribeIdsMaps)
        out.push_back(subscribe);
    return out;
}
void Repository::clearSubscriptions() {
    std::lock_guard lock(market().mutex);
    market().subscribeIdsMaps.clear();
}

// ---- instruments ----

void Repository::putSecurity(const messages::Security& security) {
    std::lock_guard lock(shared().mutex);
    auto& row = shared().securityListMaps[security.symbol()];
    if (row.empty())
        shared().symbolOrder.push_back(security.symbol());
    row[MessageUtils::enumName(security.securityexchange())] = security;
}
std::optional<messages::Security> Repository::security(const std::string& symbol, const std::string& exchange) {
    std::lock_guard lock(shared().mutex);
    auto row = shared().securityListMaps.find(symbol);
    if (row == shared().securityListMaps.end())
        return std::nullopt;
    auto cell = row->second.find(exchange);
    if (cell == row->second.end())
        return std::nullopt;
    return cell->second;
}
QStringList Repository::getAllSymbols() {
    std::lock_guard lock(shared().mutex);
    QStringList out;
    for (const auto& symbol : shared().symbolOrder)
        out << QString::fromStdString(symbol);
    return out;
}

// ---- market-wide trades, news, console ----

bool Repository::takeTradeGeneralId(const std::string& idGenerico) {
    std::lock_guard lock(shared().mutex);
    if (idGenerico.empty())
        return true;
    return shared().hashSet.insert(idGenerico).second;
}
std::size_t Repository::addTradeGenerales(std::uint64_t seq, const std::vector<messages::TradeGeneral>& trades) {
    std::lock_guard lock(shared().mutex);
    return insertBySeq(shared().tradeGenerales, seq, trades);
}
std::vector<messages::TradeGeneral> Repository::tradeGenerales(std::size_t from) {
    std::lock_guard lock(shared().mutex);
    const auto& tape = shared().tradeGenerales;
    std::vector<messages::TradeGeneral> out;
    if (from < tape.size()) {
        out.reserve(tape.size() - from);
        for (auto it = tape.begin() + static_cast<std::ptrdiff_t>(from); it != tape.end(); ++it)
            out.push_back(it->second);
    }
    return out;
}
std::size_t Repository::tradeGeneralesCount() {
    std::lock_guard lock(shared().mutex);
    return shared().tradeGenerales.size();
}
std::size_t Repository::addNews(std::uint64_t seq, const std::vector<messages::News>& news) {
    std::lock_guard lock(shared().mutex);
    return insertBySeq(shared().newsList, seq, news);
}
std::vector<messages::News> Repository::newsList() {
    std::lock_guard lock(shared().mutex);
    std::vector<messages::News> out;
    for (const auto& e : shared().newsList)
        out.push_back(e.second);
    return out;
}
void Repository::addConsoleNotifications(const std::vector<messages::Notification>& rows) {
    std::lock_guard lock(shared().mutex);
    shared().console.insert(shared().console.end(), rows.begin(), rows.end());
}
std::vector<messages::Notification> Repository::consoleNotifications() {
    std::lock_guard lock(shared().mutex);
    return shared().console;
}

// ---- hand-off slots and kept server data ----

void Repository::setStats(const messages::BolsaStats& stats) {
    std::lock_guard lock(shared().mutex);
    shared().stats = stats;
}
std::optional<messages::BolsaStats> Repository::stats() {
    std::lock_guard lock(shared().mutex);
    return shared().stats;
}
void Repository::setMultibook(const messages::Multibook& multibook) {
    std::lock_guard lock(shared().mutex);
    shared().multibook = multibook;
}
std::optional<messages::Multibook> Repository::multibook() {
    std::lock_guard lock(shared().mutex);
    return shared().multibook;
}
void Repository::keepPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& response, bool queue) {
    std::lock_guard lock(shared().mutex);
    if (!shared().portfolioResponse || seq > shared().portfolioSeq) {
        shared().portfolioResponse = response;
        shared().portfolioSeq = seq;
    }
    if (queue)
        shared().pendingPortfolio.push_back(response);
}
std::optional<messages::PortfolioResponse> Repository::portfolioResponse() {
    std::lock_guard lock(shared().mutex);
    return shared().portfolioResponse;
}
std::vector<messages::PortfolioResponse> Repository::takePendingPortfolioResponses() {
    std::lock_guard lock(shared().mutex);
    return std::exchange(shared().pendingPortfolio, {});
}
void Repository::setPendingPreselect(std::vector<messages::Order> orders) {
    std::lock_guard lock(shared().mutex);
    shared().pendingPreselect = std::move(orders);
}
std::optional<std::vector<messages::Order>> Repository::pendingPreselect() {
    std::lock_guard lock(shared().mutex);
    return shared().pendingPreselect;
}
std::optional<std::vector<messages::Order>> Repository::takePendingPreselect() {
    std::lock_guard lock(shared().mutex);
    return std::exchange(shared().pendingPreselect, std::nullopt);
}

#define KEYED_ACCESSORS(NAME, FIELD, TYPE, KEYEXPR)                                  \
    bool Repository::keep##NAME(std::uint64_t seq, const messages::TYPE& value) {   \
        std::lock_guard lock(shared().mutex);                                        \
        return shared().FIELD.keep(KEYEXPR, seq, value);                             \
    }
KEYED_ACCESSORS(Positions, positions, SnapshotPositions, value.id())
KEYED_ACCESSORS(Custody, custody, SnapshotPositionHistory, value.id())
KEYED_ACCESSORS(Balance, balance, Balance, value.cuenta())
KEYED_ACCESSORS(Patrimonio, patrimonio, Patrimonio, std::string())
KEYED_ACCESSORS(Simultaneas, simultaneas, SnapshotSimultaneas, value.account())
KEYED_ACCESSORS(Prestamos, prestamos, SnapshotPrestamos, value.account())
#undef KEYED_ACCESSORS

std::optional<messages::SnapshotPositions> Repository::positions(const std::string& id) {
    std::lock_guard lock(shared().mutex);
    return shared().positions.get(id);
}
std::vector<messages::SnapshotPositions> Repository::allPositions() {
    std::lock_guard lock(shared().mutex);
    return shared().positions.all();
}
std::optional<messages::SnapshotPositionHistory> Repository::custody(const std::string& id) {
    std::lock_guard lock(shared().mutex);
    return shared().custody.get(id);
}
std::optional<messages::Balance> Repository::balance(const std::string& cuenta) {
    std::lock_guard lock(shared().mutex);
    return shared().balance.get(cuenta);
}
std::optional<messages::Patrimonio> Repository::patrimonio() {
    std::lock_guard lock(shared().mutex);
    return shared().patrimonio.get(std::string());
}
std::optional<messages::SnapshotSimultaneas> Repository::simultaneas(const std::string& account) {
    std::lock_guard lock(shared().mutex);
    return shared().simultaneas.get(account);
}
std::optional<messages::SnapshotPrestamos> Repository::prestamos(const std::string& account) {
    std::lock_guard lock(shared().mutex);
    return shared().prestamos.get(account);
}
void Repository::setDolarStatistic(const messages::Statistic& statistic) {
    std::lock_guard lock(shared().mutex);
    shared().dolarStatistic = statistic;
}
std::optional<messages::Statistic> Repository::dolarStatistic() {
    std::lock_guard lock(shared().mutex);
    return shared().dolarStatistic;
}
void Repository::clearAccountData() {
    std::lock_guard lock(shared().mutex);
    shared().custody.byKey.clear();
    shared().balance.byKey.clear();
    shared().patrimonio.byKey.clear();
}

// ---- the user record ----

void Repository::setUser(const messages::User& user) {
    std::lock_guard lock(shared().mutex);
    shared().user = user;
}
std::optional<messages::User> Repository::user() {
    std::lock_guard lock(shared().mutex);
    return shared().user;
}

// ---- orders and baskets ----

Repository::ReportEffect Repository::applyWorkingOrder(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(shared().mutex);
    auto& rows = shared().working;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const OrderRow& r) { return r.order.id() == order.id(); });
    if (row == rows.end()) {
        rows.push_back({order, seq});
        return ReportEffect::Appended;
    }
    if (seq <= row->seq || isFinal(row->order.ordstatus()))
        return ReportEffect::Ignored;
    *row = {order, seq};
    return ReportEffect::Replaced;
}
bool Repository::applyExecution(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(shared().mutex);
    if (!shared().executedIds.insert(order.execid()).second)
        return false;
    auto& rows = shared().executed;
    auto at = std::upper_bound(rows.begin(), rows.end(), seq, [](std::uint64_t s, const OrderRow& r) { return s < r.seq; });
    rows.insert(at, {order, seq});
    return true;
}
std::vector<Repository::OrderRow> Repository::workingOrders() {
    std::lock_guard lock(shared().mutex);
    return shared().working;
}
std::vector<Repository::OrderRow> Repository::executedOrders() {
    std::lock_guard lock(shared().mutex);
    return shared().executed;
}
std::size_t Repository::workingCount() {
    std::lock_guard lock(shared().mutex);
    return shared().working.size();
}
std::optional<messages::Order> Repository::orderMap(const std::string& id) {
    std::lock_guard lock(shared().mutex);
    auto it = shared().orderMap.find(id);
    if (it == shared().orderMap.end())
        return std::nullopt;
    return it->second;
}
bool Repository::rememberOrder(const messages::Order& order) {
    std::lock_guard lock(shared().mutex);
    return shared().orderMap.emplace(order.id(), order).second;
}

namespace {
Repository::ReportEffect basketRow(Repository::BasketState& state, const messages::Order& order, std::uint64_t seq) {
    auto& rows = state.orders;
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const Repository::OrderRow& r) { return r.order.id() == order.id(); });
    if (row == rows.end()) {
        rows.push_back({order, seq});
        return Repository::ReportEffect::Appended;
    }
    if (seq <= row->seq)
        return Repository::ReportEffect::Ignored;
    *row = {order, seq};
    return Repository::ReportEffect::Replaced;
}

Repository::BasketState& basketEntry(const std::string& basketID, bool& created) {
    auto& baskets = shared().baskets;
    auto it = baskets.find(basketID);
    created = it == baskets.end();
    if (created) {
        it = baskets.emplace(basketID, Repository::BasketState{}).first;
        shared().basketOrder.push_back(basketID);
    }
    return it->second;
}
} // namespace

bool Repository::applyBasketSnapshot(const messages::Basket& basket, std::uint64_t seq) {
    std::lock_guard lock(shared().mutex);
    bool created = false;
    auto& state = basketEntry(basket.basketid(), created);
    if (state.totalsSeq == 0 || seq > state.totalsSeq) {
        state.totals = basket;
        state.totals.clear_orders();
        state.totalsSeq = seq == 0 ? 1 : seq;
    }
    for (const auto& order : basket.orders())
        basketRow(state, order, seq);
    return created;
}
Repository::ReportEffect Repository::applyBasketOrder(const messages::Order& order, std::uint64_t seq) {
    std::lock_guard lock(shared().mutex);
    bool created = false;
    auto& state = basketEntry(order.basketid(), created);
    return basketRow(state, order, seq);
}
std::optional<Repository::BasketState> Repository::basket(const std::string& basketID) {
    std::lock_guard lock(shared().mutex);
    auto it = shared().baskets.find(basketID);
    if (it == shared().baskets.end())
        return std::nullopt;
    return it->second;
}
std::vector<std::string> Repository::basketIds() {
    std::lock_guard lock(shared().mutex);
    return shared().basketOrder;
}

// ---- the open screens ----

#define SCREEN_LIST(NAME, TYPE)               \
    ScreenList<TYPE>& Repository::NAME() {     \
        static ScreenList<TYPE> list;          \
        return list;                           \
    }
SCREEN_LIST(ordersScreens, OrdersScreen)
SCREEN_LIST(basketScreens, BasketScreen)
SCREEN_LIST(consoleScreens, ConsoleScreen)
SCREEN_LIST(footerScreens, FooterScreen)
SCREEN_LIST(mainScreens, MainScreen)
SCREEN_LIST(newsScreens, NewsScreen)
SCREEN_LIST(balanceScreens, BalanceScreen)
SCREEN_LIST(custodyScreens, CustodyScreen)
SCREEN_LIST(simultaneasScreens, AccountSnapshotScreen)
SCREEN_LIST(prestamosScreens, AccountSnapshotScreen)
SCREEN_LIST(preselectScreens, PreselectScreen)
SCREEN_LIST(adminScreens, AdminScreen)
SCREEN_LIST(userScreens, UserScreen)
SCREEN_LIST(bookPanes, BookPaneScreen)
#undef SCREEN_LIST
