#pragma once

#include "blotter/base/SessionSettings.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace caf {
class actor;
class actor_system;
}  // namespace caf
namespace google::protobuf {
class Message;
}

class BookVO;
class ColumnConfig;
class DecimalFormat;
class SimpleWebSocketListener;
struct ListenerHooks;
class SoundPlayer;
class AccountDesk;
class AdminDesk;
class SessionDesk;
class WatchListDesk;

// The system's names for the process-wide state, and the facade that hands the session to the
// floors below. The state lives in the session's owner (SessionSettings: settings, texts,
// switches, the link) and the market, orders, account and user models; each name here forwards
// to one of them.
class Repository {
public:
    Repository() = delete;

    // Resource the start sequence loads into properties.
    static constexpr const char* kConfigurationResource = ":/blotter/enviroment/application.prod.properties";
    // Preferences entry of the day style.
    static constexpr const char* kDayModeKey = UserModel::kDayModeKey;

    static inline Properties& properties = SessionSettings::instance().properties;

    // Reads the day-mode preference once; calling it again does nothing.
    static void init() { UserModel::instance().init(); }
    static void loadProperties(const QString& path = QString::fromLatin1(kConfigurationResource));
    static std::optional<QString> property(const QString& key);

    // ---- texts set at start or at login ----
    static QString appVersion();
    static void setAppVersion(const QString& v);
    static std::optional<QString> credencialPath();
    static void setCredencialPath(const QString& p);
    static std::optional<QString> username();
    static void setUsername(const std::optional<QString>& n);
    static std::optional<QString> dolarSymbol();
    static void setDolarSymbol(const std::optional<QString>& s);
    static std::optional<QString> forexMdSource();
    static void setForexMdSource(const std::optional<QString>& s);
    static std::optional<QString> remoteVersion();
    static void setRemoteVersion(const std::optional<QString>& v);

    // ---- switches ----
    static inline std::atomic<bool>& notification = SessionSettings::instance().notification;
    static inline std::atomic<bool>& sound = SessionSettings::instance().sound;
    static bool dayMode() { return UserModel::instance().dayMode(); }
    // Sets the switch, stores it and tells the open windows (UserModel::dayModeChanged).
    static bool setDayMode(bool day) { return UserModel::instance().setDayMode(day); }
    static bool readDayModePreference() { return UserModel::readDayModePreference(); }

    // Time zone of every time column and of the daily shutdown.
    static const QTimeZone& zoneID();

    // ---- sounds and column settings ----
    static std::shared_ptr<SoundPlayer> soundPlayer();
    static void setSoundPlayer(std::shared_ptr<SoundPlayer> p);
    static std::shared_ptr<ColumnConfig> getColumnConfig();
    // False when the file was not written: the choice holds for this run only.
    static bool saveColumnConfig();
    // One column shown or hidden: written over what the file holds now, so the choices another
    // terminal on the same settings folder wrote meanwhile stay. `field` indexes ColumnConfig::fields().
    // False as saveColumnConfig.
    static bool saveColumnShown(std::size_t field, bool shown);
    // The grids' shared number formats ("#,##0", "#,##0.00", "#,##0.0000"); UI thread only.
    static const DecimalFormat& formatter0dec();
    static const DecimalFormat& formatter2dec();
    static const DecimalFormat& formatter4dec();

    // ---- actors and the server link ----
    static caf::actor_system& actorSystem();
    static caf::actor clientActor();
    static void setClientActor(caf::actor a);
    static SimpleWebSocketListener* clientService();
    static void setClientService(SimpleWebSocketListener* l);
    using Sender = std::function<bool(const google::protobuf::Message&)>;
    static void setSenderForTests(Sender s);
    // The terminal's outgoing desks, sending through the session's link.
    // The one way out: every desk's requests and the subscriptions pass it.
    static class OutGate& gate();
    static WatchListDesk& watchListDesk();
    static AccountDesk& accountDesk();
    static SessionDesk& sessionDesk();
    static AdminDesk& adminDesk();
    // The session the login opened: its link becomes the one requests go through and its client
    // actor the one the link's messages go to; an earlier login's client actor stops. UI thread.
    static void openSession(std::shared_ptr<SimpleWebSocketListener> link, caf::actor clientActor);
    // The user whose session the login is opening. Another user than the last session's starts
    // from empty orders and account data; the same user keeps the last known state until the
    // new session's replay replaces it. UI thread.
    static void beginSessionOf(const QString& user);
    // The link of the last login (the footer's "Reconectar" uses it); none before and after.
    static std::shared_ptr<SimpleWebSocketListener> sessionLink();
    // Ends the session of the last login in order (LinkShutdown): the link, then its actors; the
    // program's close calls it while Qt still runs. UI thread.
    static void endSession();
    // The fund symbols, registered with a security type; absent for any other symbol.
    static void registerFunds(const std::vector<QString>& symbols, messages::SecurityType type);
    static std::optional<messages::SecurityType> fundType(const QString& symbol);
    // The hooks the listener takes from here (user name, sound switch, dollar subscription,
    // warnings, the client actor's local messages).
    static ListenerHooks listenerHooks();

    // ---- subscriptions and books ----
    static std::optional<std::string> createSuscripcion(const std::string& symbol,
                                                        messages::SecurityExchangeMarketData exchange,
                                                        messages::SettlType settl, messages::SecurityType type);
    static std::shared_ptr<BookVO> createBook(const messages::Statistic& s);
    static std::shared_ptr<BookVO> createBook(const messages::Subscribe& s);
    static void enviasubscripcionAll();
    static std::shared_ptr<BookVO> book(const std::string& topic);
    static std::size_t bookCount();
    static std::vector<std::shared_ptr<BookVO>> books();
    static std::vector<messages::Subscribe> subscriptions();
    static void clearSubscriptions();

    // ---- instruments ----
    static void putSecurity(const messages::Security& s);
    static std::optional<messages::Security> security(const std::string& symbol, const std::string& exchange);
    static QStringList getAllSymbols();

    // ---- market-wide trades, news, console ----
    static bool takeTradeGeneralId(const std::string& id, std::uint64_t seq = 0);
    static std::size_t addTradeGenerales(std::uint64_t seq, const std::vector<messages::TradeGeneral>& trades);
    static std::vector<messages::TradeGeneral> tradeGenerales(std::size_t from = 0);
    static std::size_t tradeGeneralesCount();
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
    static void setStats(const messages::BolsaStats& s, std::uint64_t seq = 0);
    static std::optional<messages::BolsaStats> stats();
    static void setMultibook(const messages::Multibook& m, std::uint64_t seq = 0);
    static std::optional<messages::Multibook> multibook();
    static void keepPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& r, bool queue);
    static std::optional<messages::PortfolioResponse> portfolioResponse();
    static std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> takePendingPortfolioResponses();
    static void setPendingPreselect(std::vector<messages::Order> o) {
        OrdersModel::instance().keepPreselect(std::move(o));
    }
    static std::optional<std::vector<messages::Order>> pendingPreselect() {
        return OrdersModel::instance().preselect();
    }
    static std::optional<std::vector<messages::Order>> takePendingPreselect() {
        return OrdersModel::instance().takePreselect();
    }
    static bool keepPositions(std::uint64_t seq, const messages::SnapshotPositions& s);
    static std::optional<messages::SnapshotPositions> positions(const std::string& id);
    static std::vector<messages::SnapshotPositions> allPositions();
    static bool keepCustody(std::uint64_t seq, const messages::SnapshotPositionHistory& s);
    static std::optional<messages::SnapshotPositionHistory> custody(const std::string& id);
    static bool keepBalance(std::uint64_t seq, const messages::Balance& b);
    static std::optional<messages::Balance> balance(const std::string& cuenta);
    static bool keepPatrimonio(std::uint64_t seq, const messages::Patrimonio& p);
    static std::optional<messages::Patrimonio> patrimonio(const std::string& cuenta, int currency);
    static bool keepSimultaneas(std::uint64_t seq, const messages::SnapshotSimultaneas& s);
    static std::optional<messages::SnapshotSimultaneas> simultaneas(const std::string& account);
    static bool keepPrestamos(std::uint64_t seq, const messages::SnapshotPrestamos& s);
    static std::optional<messages::SnapshotPrestamos> prestamos(const std::string& account);
    static void setDolarStatistic(const messages::Statistic& s);
    static std::optional<messages::Statistic> dolarStatistic();
    static void clearAccountData();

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
