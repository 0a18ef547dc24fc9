// CAF before Qt: Qt's keyword macros break CAF's headers.
#include <caf/send.hpp>

#include "blotter/Repository.h"
#include "blotter/SessionStore.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/market/CandleHistory.h"
#include "blotter/utils/GridFormats.h"

#include "blotter/desk/AccountDesk.h"
#include "blotter/desk/AdminDesk.h"
#include "blotter/desk/SessionDesk.h"
#include "blotter/desk/WatchListDesk.h"
#include "blotter/service/PasswordChange.h"
#include "blotter/utils/EncryptionUtil.h"

#include "blotter/adaptor/ClientActor.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/desk/OutGate.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/utils/Notifier.h"
#include "blotter/ws/ListenerHooks.h"
#include "module/protocolbuff/tcp/TransportingObjects.h"

void Repository::loadProperties(const QString& path) {
    init();
    SessionStore::instance().loadProperties(path);
}

const QTimeZone& Repository::zoneID() { return SessionSettings::zone(); }

std::optional<QString> Repository::property(const QString& key) { return SessionStore::instance().property(key); }
QString Repository::appVersion() { return SessionStore::instance().appVersion(); }
void Repository::setAppVersion(const QString& v) { SessionStore::instance().setAppVersion(v); }
std::optional<QString> Repository::credencialPath() { return SessionStore::instance().credencialPath(); }
void Repository::setCredencialPath(const QString& p) { SessionStore::instance().setCredencialPath(p); }
std::optional<QString> Repository::username() { return SessionStore::instance().username(); }
void Repository::setUsername(const std::optional<QString>& n) { SessionStore::instance().setUsername(n); }
std::optional<QString> Repository::dolarSymbol() { return SessionStore::instance().dolarSymbol(); }
void Repository::setDolarSymbol(const std::optional<QString>& s) { SessionStore::instance().setDolarSymbol(s); }
std::optional<QString> Repository::forexMdSource() { return SessionStore::instance().forexMdSource(); }
void Repository::setForexMdSource(const std::optional<QString>& s) { SessionStore::instance().setForexMdSource(s); }
std::optional<QString> Repository::remoteVersion() { return SessionStore::instance().remoteVersion(); }
void Repository::setRemoteVersion(const std::optional<QString>& v) { SessionStore::instance().setRemoteVersion(v); }
std::shared_ptr<SoundPlayer> Repository::soundPlayer() { return SessionStore::instance().soundPlayer(); }
void Repository::setSoundPlayer(std::shared_ptr<SoundPlayer> p) {
    SessionStore::instance().setSoundPlayer(std::move(p));
}
std::shared_ptr<ColumnConfig> Repository::getColumnConfig() { return SessionStore::instance().getColumnConfig(); }
void Repository::saveColumnConfig() { SessionStore::instance().saveColumnConfig(); }
const DecimalFormat& Repository::formatter0dec() { return GridFormats::formatter0dec(); }
const DecimalFormat& Repository::formatter2dec() { return GridFormats::formatter2dec(); }
const DecimalFormat& Repository::formatter4dec() { return GridFormats::formatter4dec(); }
caf::actor_system& Repository::actorSystem() { return SessionStore::actorSystem(); }
caf::actor Repository::clientActor() { return SessionStore::instance().clientActor(); }
void Repository::setClientActor(caf::actor a) { SessionStore::instance().setClientActor(std::move(a)); }
SimpleWebSocketListener* Repository::clientService() { return SessionStore::instance().clientService(); }
void Repository::setClientService(SimpleWebSocketListener* l) { SessionStore::instance().setClientService(l); }
void Repository::setSenderForTests(Sender s) { SessionStore::instance().setSenderForTests(std::move(s)); }
bool Repository::sendMessage(const google::protobuf::Message& m) { return gate().pass(m, m.GetTypeName()).sent(); }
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
    hooks.tellNotification = [](const TransportingObjects& envelope) {
        if (auto actor = clientActor()) {
            caf::anon_send(actor, envelope);
        }
    };
    return hooks;
}

OutGate& Repository::gate() {
    // Never destroyed: actors may still send a subscription while static objects go away.
    static OutGate* gate =
        new OutGate([](const google::protobuf::Message& m) { return SessionStore::instance().sendMessage(m); },
                    [] { return user(); }, [] { return SessionStore::instance().linkUp(); });
    return *gate;
}

namespace {

// The floors below the facade reach the gate only through what is handed to them here, before
// main runs (every slot is made on first use, so the order of the static objects does not matter).
[[maybe_unused]] const bool wiredToGate = [] {
    MarketModel::instance().setSubscriber(
        [](const messages::Subscribe& s) { return Repository::gate().pass(s, "Subscribe").sent(); });
    OrdersHelper::setOrderCheck([](const messages::Order& o) { return Repository::gate().orderRefusal(o); });
    ClientActor::setConnectAnswer(
        [](const messages::Connect& c) { return Repository::gate().pass(c, "Connect").sent(); });
    return true;
}();

}  // namespace

OrderDesk& Repository::orderDesk() {
    static OrderDesk desk(gate(), [] { return username().value_or(QString()); });
    return desk;
}

void Repository::resetForTests() {
    SessionStore::instance().resetForTests();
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
