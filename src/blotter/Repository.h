#pragma once

#include "blotter/SessionStore.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/utils/GridFormats.h"
#include "blotter/utils/Properties.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <caf/actor.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caf {
class actor_system;
}
namespace google::protobuf {
class Message;
}

class BookVO;
class ColumnConfig;
class SimpleWebSocketListener;
struct ListenerHooks;
class SoundPlayer;

// The system's names for the process-wide state. The state lives in its stores: the session
// store (settings, texts, switches, the link) and the market, orders, account and user models;
// each name here forwards to one of them.
class Repository {
public:
    Repository() = delete;

    // Resource the start sequence loads into properties.
    static constexpr const char* kConfigurationResource = ":/blotter/enviroment/application.prod.properties";
    // Preferences entry of the day style.
    static constexpr const char* kDayModeKey = UserModel::kDayModeKey;

    static inline Properties& properties = SessionStore::instance().properties;

    // Reads the day-mode preference once; calling it again does nothing.
    static void init() { UserModel::instance().init(); }
    static void loadProperties(const QString& path = QString::fromLatin1(kConfigurationResource));
    static std::optional<QString> property(const QString& key) { return SessionStore::instance().property(key); }

    // ---- texts set at start or at login ----
    static QString appVersion() { return SessionStore::instance().appVersion(); }
    static void setAppVersion(const QString& v) { SessionStore::instance().setAppVersion(v); }
    static std::optional<QString> credencialPath() { return SessionStore::instance().credencialPath(); }
    static void setCredencialPath(const QString& p) { SessionStore::instance().setCredencialPath(p); }
    static std::optional<QString> username() { return SessionStore::instance().username(); }
    static void setUsername(const std::optional<QString>& n) { SessionStore::instance().setUsername(n); }
    static std::optional<QString> dolarSymbol() { return SessionStore::instance().dolarSymbol(); }
    static void setDolarSymbol(const std::optional<QString>& s) { SessionStore::instance().setDolarSymbol(s); }
    static std::optional<QString> forexMdSource() { return SessionStore::instance().forexMdSource(); }
    static void setForexMdSource(const std::optional<QString>& s) { SessionStore::instance().setForexMdSource(s); }
    static std::optional<QString> remoteVersion() { return SessionStore::instance().remoteVersion(); }
    static void setRemoteVersion(const std::optional<QString>& v) { SessionStore::instance().setRemoteVersion(v); }

    // ---- switches ----
    static inline std::atomic<bool>& notification = SessionStore::instance().notification;
    static inline std::atomic<bool>& sound = SessionStore::instance().sound;
    static bool dayMode() { return UserModel::instance().dayMode(); }
    // Sets the switch, stores it and tells the open windows (UserModel::dayModeChanged).
    static void setDayMode(bool day) { UserModel::instance().setDayMode(day); }
    static bool readDayModePreference() { return UserModel::readDayModePreference(); }

    // Time zone of every time column and of the daily shutdown.
    static const QTimeZone& zoneID();

    // ---- sounds and column settings ----
    static std::shared_ptr<SoundPlayer> soundPlayer() { return SessionStore::instance().soundPlayer(); }
    static void setSoundPlayer(std::shared_ptr<SoundPlayer> p) {
        SessionStore::instance().setSoundPlayer(std::move(p));
    }
    static std::shared_ptr<ColumnConfig> getColumnConfig() { return SessionStore::instance().getColumnConfig(); }
    static void saveColumnConfig() { SessionStore::instance().saveColumnConfig(); }
    // The grids' shared number formats ("#,##0", "#,##0.00", "#,##0.0000"); UI thread only.
    static const DecimalFormat& formatter0dec() { return GridFormats::formatter0dec(); }
    static const DecimalFormat& formatter2dec() { return GridFormats::formatter2dec(); }
    static const DecimalFormat& formatter4dec() { return GridFormats::formatter4dec(); }

    // ---- actors and the server link ----
    static caf::actor_system& actorSystem() { return SessionStore::actorSystem(); }
    static caf::actor clientActor() { return SessionStore::instance().clientActor(); }
    static void setClientActor(caf::actor a) { SessionStore::instance().setClientActor(std::move(a)); }
    static SimpleWebSocketListener* clientService() { return SessionStore::instance().clientService(); }
    static void setClientService(SimpleWebSocketListener* l) { SessionStore::instance().setClientService(l); }
    using Sender = SessionStore::Sender;
    static void setSenderForTests(Sender s) { SessionStore::instance().setSenderForTests(std::move(s)); }
    static bool sendMessage(const google::protobuf::Message& m) { return SessionStore::instance().sendMessage(m); }
    // The hooks the listener takes from here (user name, sound switch, dollar subscription,
    // warnings, the client actor's local messages).
    static ListenerHooks listenerHooks();

    // ---- subscriptions and books ----
    static std::optional<std::string> createSuscripcion(const std::string& symbol,
                                                        messages::SecurityExchangeMarketData exchange,
                                                        messages::SettlType settl, messages::SecurityType type) {
        return MarketModel::instance().createSuscripcion(symbol, exchange, settl, type);
    }
    static std::shared_ptr<BookVO> createBook(const messages::Statistic& s) {
        return MarketModel::instance().createBook(s);
    }
    static std::shared_ptr<BookVO> createBook(const messages::Subscribe& s) {
        return MarketModel::instance().createBook(s);
    }
    static void enviasubscripcionAll() { MarketModel::instance().enviasubscripcionAll(); }
    static std::shared_ptr<BookVO> book(const std::string& topic) { return MarketModel::instance().book(topic); }
    static std::size_t bookCount() { return MarketModel::instance().bookCount(); }
    static std::vector<std::shared_ptr<BookVO>> books() { return MarketModel::instance().books(); }
    static std::vector<messages::Subscribe> subscriptions() { return MarketModel::instance().subscriptions(); }
    static void clearSubscriptions() { MarketModel::instance().clearSubscriptions(); }

    // ---- instruments ----
    static void putSecurity(const messages::Security& s) { MarketModel::instance().putSecurity(s); }
    static std::optional<messages::Security> security(const std::string& symbol, const std::string& exchange) {
        return MarketModel::instance().security(symbol, exchange);
    }
    static QStringList getAllSymbols() { return MarketModel::instance().getAllSymbols(); }

    // ---- market-wide trades, news, console ----
    static bool takeTradeGeneralId(const std::string& id, std::uint64_t seq = 0) {
        return MarketModel::instance().takeTradeGeneralId(id, seq);
    }
    static std::size_t addTradeGenerales(std::uint64_t seq, const std::vector<messages::TradeGeneral>& trades) {
        return MarketModel::instance().addTradeGenerales(seq, trades);
    }
    static std::vector<messages::TradeGeneral> tradeGenerales(std::size_t from = 0) {
        return MarketModel::instance().tradeGenerales(from);
    }
    static std::size_t tradeGeneralesCount() { return MarketModel::instance().tradeGeneralesCount(); }
    static std::pair<std::size_t, std::size_t> addNews(std::uint64_t seq, const std::vector<messages::News>& news) {
        return UserModel::instance().addNews(seq, news);
    }
    static std::vector<messages::News> newsList() { return UserModel::instance().newsList(); }
    static void addConsoleNotifications(const std::vector<messages::Notification>& rows) {
        UserModel::instance().addConsoleNotifications(rows);
    }
    static std::vector<messages::Notification> consoleNotifications() {
        return UserModel::instance().consoleNotifications();
    }

    // ---- kept server data (the newest by arrival number wins) ----
    static void setStats(const messages::BolsaStats& s, std::uint64_t seq = 0) {
        MarketModel::instance().setStats(s, seq);
    }
    static std::optional<messages::BolsaStats> stats() { return MarketModel::instance().stats(); }
    static void setMultibook(const messages::Multibook& m, std::uint64_t seq = 0) {
        MarketModel::instance().setMultibook(m, seq);
    }
    static std::optional<messages::Multibook> multibook() { return MarketModel::instance().multibook(); }
    static void keepPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& r, bool queue) {
        MarketModel::instance().keepPortfolioResponse(seq, r, queue);
    }
    static std::optional<messages::PortfolioResponse> portfolioResponse() {
        return MarketModel::instance().lastPortfolioResponse();
    }
    static std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> takePendingPortfolioResponses() {
        return MarketModel::instance().takePendingPortfolioResponses();
    }
    static void setPendingPreselect(std::vector<messages::Order> o) {
        OrdersModel::instance().keepPreselect(std::move(o));
    }
    static std::optional<std::vector<messages::Order>> pendingPreselect() {
        return OrdersModel::instance().preselect();
    }
    static std::optional<std::vector<messages::Order>> takePendingPreselect() {
        return OrdersModel::instance().takePreselect();
    }
    static bool keepPositions(std::uint64_t seq, const messages::SnapshotPositions& s) {
        return AccountModel::instance().keepPositions(seq, s);
    }
    static std::optional<messages::SnapshotPositions> positions(const std::string& id) {
        return AccountModel::instance().positions(id);
    }
    static std::vector<messages::SnapshotPositions> allPositions() { return AccountModel::instance().allPositions(); }
    static bool keepCustody(std::uint64_t seq, const messages::SnapshotPositionHistory& s) {
        return AccountModel::instance().keepCustody(seq, s);
    }
    static std::optional<messages::SnapshotPositionHistory> custody(const std::string& id) {
        return AccountModel::instance().custody(id);
    }
    static bool keepBalance(std::uint64_t seq, const messages::Balance& b) {
        return AccountModel::instance().keepBalance(seq, b);
    }
    static std::optional<messages::Balance> balance(const std::string& cuenta) {
        return AccountModel::instance().balance(cuenta);
    }
    static bool keepPatrimonio(std::uint64_t seq, const messages::Patrimonio& p) {
        return AccountModel::instance().keepPatrimonio(seq, p);
    }
    static std::optional<messages::Patrimonio> patrimonio(const std::string& cuenta, int currency) {
        return AccountModel::instance().patrimonio(cuenta, currency);
    }
    static bool keepSimultaneas(std::uint64_t seq, const messages::SnapshotSimultaneas& s) {
        return AccountModel::instance().keepSimultaneas(seq, s);
    }
    static std::optional<messages::SnapshotSimultaneas> simultaneas(const std::string& account) {
        return AccountModel::instance().simultaneas(account);
    }
    static bool keepPrestamos(std::uint64_t seq, const messages::SnapshotPrestamos& s) {
        return AccountModel::instance().keepPrestamos(seq, s);
    }
    static std::optional<messages::SnapshotPrestamos> prestamos(const std::string& account) {
        return AccountModel::instance().prestamos(account);
    }
    static void setDolarStatistic(const messages::Statistic& s) { MarketModel::instance().setDolarStatistic(s); }
    static std::optional<messages::Statistic> dolarStatistic() { return MarketModel::instance().dolarStatistic(); }
    static void clearAccountData() { AccountModel::instance().clearAccountData(); }

    // ---- the user record ----
    static void setUser(const messages::User& u) { UserModel::instance().keepUser(u); }
    static std::optional<messages::User> user() { return UserModel::instance().user(); }
    // Whether the last record says admin; false again when a later record revokes it.
    static inline std::atomic<bool>& isAdmin = UserModel::adminFlag();
    // Compact layout (profile without "avanzado").
    static inline std::atomic<bool>& isLight = UserModel::lightFlag();

    // ---- orders and baskets ----
    using OrderRow = OrdersModel::OrderRow;
    using ReportEffect = OrdersModel::ReportEffect;
    using BasketState = OrdersModel::BasketState;
    static ReportEffect applyWorkingOrder(const messages::Order& o, std::uint64_t seq) {
        return OrdersModel::instance().applyWorkingOrder(o, seq);
    }
    static bool applyExecution(const messages::Order& o, std::uint64_t seq) {
        return OrdersModel::instance().applyExecution(o, seq);
    }
    static std::vector<OrderRow> workingOrders() { return OrdersModel::instance().workingOrders(); }
    static std::vector<OrderRow> executedOrders() { return OrdersModel::instance().executedOrders(); }
    static std::size_t workingCount() { return OrdersModel::instance().workingCount(); }
    static std::optional<messages::Order> orderMap(const std::string& id) {
        return OrdersModel::instance().orderMap(id);
    }
    static bool rememberOrder(const messages::Order& o) { return OrdersModel::instance().rememberOrder(o); }
    static bool applyBasketSnapshot(const messages::Basket& b, std::uint64_t seq) {
        return OrdersModel::instance().applyBasketSnapshot(b, seq);
    }
    static ReportEffect applyBasketOrder(const messages::Order& o, std::uint64_t seq) {
        return OrdersModel::instance().applyBasketOrder(o, seq);
    }
    static std::optional<BasketState> basket(const std::string& id) { return OrdersModel::instance().basket(id); }
    static std::vector<std::string> basketIds() { return OrdersModel::instance().basketIds(); }
    // What the terminal sends about orders and baskets, through the session's link as the
    // session's user.
    static class OrderDesk& orderDesk();

    // Tests: every store back to its start (call on the UI thread, with no client actor running).
    static void resetForTests();
};
