#pragma once

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "blotter/core/ScreenList.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "routing.pb.h"
#include "blotter/utils/Properties.h"

#include <QtCore/QStringList>

#include <caf/actor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace caf {
class actor_system;
}
namespace google::protobuf {
class Message;
}

class AccountSnapshotScreen;
class AdminScreen;
class BalanceScreen;
class BasketScreen;
class BookPaneScreen;
class BookVO;
class ColumnConfig;
class ConsoleScreen;
class CustodyScreen;
class FooterScreen;
class MainScreen;
class NewsScreen;
class OrdersScreen;
class PreselectScreen;
class SimpleWebSocketListener;
struct ListenerHooks;
class SoundPlayer;
class UserScreen;

// Process-wide shared state: the application settings, who is logged in, the switches of the
// footer, the sound players and the column settings. Everything is static and lives for the
// whole run; what several threads touch is guarded (texts under one mutex, flags atomic).
class Repository {
public:
    Repository() = delete;

    // Resource the start sequence loads into properties.
    static constexpr const char* kConfigurationResource = ":/blotter/enviroment/application.prod.properties";
    // Preferences entry of the day style.
    static constexpr const char* kDayModeKey = "dayMode";

    // The application settings (key -> text); filled once by loadProperties, read from anywhere.
    static Properties properties;

    // Initialises the shared state once (the day-mode preference). Every operation below that
    // needs it calls it; calling it again does nothing.
    static void init();

    // Reads a properties resource (or file) and adds its keys to properties. Throws
    // std::runtime_error when it cannot be opened or read, std::invalid_argument when its
    // escapes are malformed.
    static void loadProperties(const QString& path = QString::fromLatin1(kConfigurationResource));

    // One setting as text; nullopt when the key is absent.
    static std::optional<QString> property(const QString& key);

    // ---- texts set at start or at login ----
    static QString appVersion();
    static void setAppVersion(const QString& version);
    // Path of the stored-credentials file; absent until the native-library set-up sets it.
    static std::optional<QString> credencialPath();
    static void setCredencialPath(const QString& path);
    // Logged-in user (spaces removed, lower-cased by the login); absent before a login.
    static std::optional<QString> username();
    static void setUsername(const std::optional<QString>& name);
    static std::optional<QString> dolarSymbol();
    static void setDolarSymbol(const std::optional<QString>& symbol);
    static std::optional<QString> forexMdSource();
    static void setForexMdSource(const std::optional<QString>& source);
    // Remote version text of the last update check; absent before it.
    static std::optional<QString> remoteVersion();
    static void setRemoteVersion(const std::optional<QString>& version);

    // ---- switches ----
    // Pop-up notifications on (true at start); the footer toggles it.
    static inline std::atomic<bool> notification{true};
    // Order sounds on (false at start); the link turns it on after each connection.
    static inline std::atomic<bool> sound{false};
    // Day style (true) or night style; starts from the "dayMode" preference.
    static bool dayMode();
    // Sets the flag and stores it in the preferences.
    static void setDayMode(bool day);
    // The stored preference as the next start reads it.
    static bool readDayModePreference();

    // Time zone of every time column and of the daily shutdown.
    static const QTimeZone& zoneID();

    // ---- sounds ----
    // The order sound player; empty where the start sequence creates none.
    static std::shared_ptr<SoundPlayer> soundPlayer();
    static void setSoundPlayer(std::shared_ptr<SoundPlayer> player);

    // ---- column settings ----
    // Loaded from the file on the first call of the run, then the same object every time.
    // UI thread: the grids read and set its flags.
    static std::shared_ptr<ColumnConfig> getColumnConfig();
    // Writes the object held here to the file (never throws).
    static void saveColumnConfig();

    // ---- actors and the server link ----
    // The one actor system of the process, created on first use (before any login) and kept
    // until the process ends.
    static caf::actor_system& actorSystem();
    // The client actor pool (set at login); empty before.
    static caf::actor clientActor();
    static void setClientActor(caf::actor actor);
    // The listener of the current connection; every sender goes through it. Null before login.
    static SimpleWebSocketListener* clientService();
    static void setClientService(SimpleWebSocketListener* listener);
    // Tests: what sendMessage uses instead of the listener (empty: the listener).
    using Sender = std::function<bool(const google::protobuf::Message&)>;
    static void setSenderForTests(Sender sender);
    // Sends through the listener; throws std::runtime_error when there is none yet.
    static bool sendMessage(const google::protobuf::Message& message);
    // The hooks the listener takes from here (user name, sound switch, dollar subscription,
    // warnings, the client actor's local messages).
    static ListenerHooks listenerHooks();

    // ---- subscriptions and books ----
    // Subscribes an instrument (symbol upper-cased): makes sure it has a BookVO, records the
    // Subscribe and sends it; a recorded topic is sent again only while its book is empty. The
    // topic, or nullopt after a failure (logged; what was done before it stays). Any thread:
    // the look-up and the insertions are one step, so two callers make one book and one send.
    static std::optional<std::string> createSuscripcion(const std::string& symbol,
                                                        messages::SecurityExchangeMarketData securityExchange,
                                                        messages::SettlType settlType,
                                                        messages::SecurityType securityType);
    // Gets or creates the book of the argument's topic without subscribing; null after a failure.
    static std::shared_ptr<BookVO> createBook(const messages::Statistic& statistic);
    static std::shared_ptr<BookVO> createBook(const messages::Subscribe& subscribe);
    // Sends every recorded subscription again (each one logged by the listener when closed).
    static void enviasubscripcionAll();
    // The book of a topic; null when there is none.
    static std::shared_ptr<BookVO> book(const std::string& topic);
    static std::size_t bookCount();
    // Every book, in topic order (a copy of the pointers; the books stay shared).
    static std::vector<std::shared_ptr<BookVO>> books();
    static std::vector<messages::Subscribe> subscriptions();
    static void clearSubscriptions();

    // ---- instruments ----
    // Files the security at (symbol, exchange name), replacing that cell.
    static void putSecurity(const messages::Security& security);
    static std::optional<messages::Security> security(const std::string& symbol, const std::string& exchange);
    // Each known symbol once.
    static QStringList getAllSymbols();

    // ---- market-wide trades, news, console ----
    // Records a TradeGeneral id; false when a non-empty id was taken before (one step).
    static bool takeTradeGeneralId(const std::string& idGenerico);
    // UI thread: inserts by arrival number (ties keep call order); returns the first row index.
    static std::size_t addTradeGenerales(std::uint64_t seq, const std::vector<messages::TradeGeneral>& trades);
    // The tape from row `from` on (all of it by default), and its length without a copy.
    static std::vector<messages::TradeGeneral> tradeGenerales(std::size_t from = 0);
    static std::size_t tradeGeneralesCount();
    static std::size_t addNews(std::uint64_t seq, const std::vector<messages::News>& news);
    static std::vector<messages::News> newsList();
    static void addConsoleNotifications(const std::vector<messages::Notification>& rows);
    static std::vector<messages::Notification> consoleNotifications();

    // ---- hand-off slots and kept server data (the newest by arrival number wins) ----
    static void setStats(const messages::BolsaStats& stats);
    static std::optional<messages::BolsaStats> stats();
    static void setMultibook(const messages::Multibook& multibook);
    static std::optional<messages::Multibook> multibook();
    // Keeps the response when it is newer than the one kept; every response is also queued
    // for a main window that is not open yet (takePendingPortfolioResponses).
    static void keepPortfolioResponse(std::uint64_t seq, const messages::PortfolioResponse& response, bool queue);
    static std::optional<messages::PortfolioResponse> portfolioResponse();
    static std::vector<messages::PortfolioResponse> takePendingPortfolioResponses();
    static void setPendingPreselect(std::vector<messages::Order> orders);
    static std::optional<std::vector<messages::Order>> pendingPreselect();
    static std::optional<std::vector<messages::Order>> takePendingPreselect();
    // Keyed snapshots; false (and nothing kept) when an equal or newer one was kept already.
    static bool keepPositions(std::uint64_t seq, const messages::SnapshotPositions& snapshot);
    static std::optional<messages::SnapshotPositions> positions(const std::string& id);
    // Every kept positions snapshot, by id (for a positions view that opens later).
    static std::vector<messages::SnapshotPositions> allPositions();
    static bool keepCustody(std::uint64_t seq, const messages::SnapshotPositionHistory& snapshot);
    static std::optional<messages::SnapshotPositionHistory> custody(const std::string& id);
    static bool keepBalance(std::uint64_t seq, const messages::Balance& balance);
    static std::optional<messages::Balance> balance(const std::string& cuenta);
    static bool keepPatrimonio(std::uint64_t seq, const messages::Patrimonio& patrimonio);
    static std::optional<messages::Patrimonio> patrimonio();
    static bool keepSimultaneas(std::uint64_t seq, const messages::SnapshotSimultaneas& snapshot);
    static std::optional<messages::SnapshotSimultaneas> simultaneas(const std::string& account);
    static bool keepPrestamos(std::uint64_t seq, const messages::SnapshotPrestamos& snapshot);
    static std::optional<messages::SnapshotPrestamos> prestamos(const std::string& account);
    // The last dollar statistic, for a footer that opens later.
    static void setDolarStatistic(const messages::Statistic& statistic);
    static std::optional<messages::Statistic> dolarStatistic();
    // Drops what the server filled for the account views (the link dropped).
    static void clearAccountData();

    // ---- the user record ----
    static void setUser(const messages::User& user);
    static std::optional<messages::User> user();
    // Whether the last record says admin; false again when a later record revokes it.
    static inline std::atomic<bool> isAdmin{false};
    // Compact layout (profile without "avanzado").
    static inline std::atomic<bool> isLight{false};

    // ---- orders and baskets (UI thread writes; any thread reads a copy) ----
    struct OrderRow {
        messages::Order order;
        std::uint64_t seq = 0;
    };
    enum class ReportEffect { Appended, Replaced, Ignored };
    // An order's report without basket: the first one appends a row; a later one replaces the
    // row when it is newer than the report shown and the row is not final.
    static ReportEffect applyWorkingOrder(const messages::Order& order, std::uint64_t seq);
    // A trade report: appended (in arrival order) unless its execId is there already.
    static bool applyExecution(const messages::Order& order, std::uint64_t seq);
    static std::vector<OrderRow> workingOrders();
    static std::vector<OrderRow> executedOrders();
    static std::size_t workingCount();
    // The first report of each order id, as kept for the order screens.
    static std::optional<messages::Order> orderMap(const std::string& id);
    static bool rememberOrder(const messages::Order& order);

    struct BasketState {
        messages::Basket totals;       // the last snapshot's basket (its own orders cleared)
        std::uint64_t totalsSeq = 0;   // 0: no snapshot yet (rows came from order reports)
        std::vector<OrderRow> orders;  // one row per order id
    };
    // A basket snapshot: totals replaced when newer; each of its orders by the basket row rule.
    // Returns whether the basket was new.
    static bool applyBasketSnapshot(const messages::Basket& basket, std::uint64_t seq);
    // One order report of a basket: its row replaced when newer, else appended.
    static ReportEffect applyBasketOrder(const messages::Order& order, std::uint64_t seq);
    static std::optional<BasketState> basket(const std::string& basketID);
    static std::vector<std::string> basketIds();

    // ---- the open screens (each adds itself on the UI thread when it opens) ----
    static ScreenList<OrdersScreen>& ordersScreens();
    static ScreenList<BasketScreen>& basketScreens();
    static ScreenList<ConsoleScreen>& consoleScreens();
    static ScreenList<FooterScreen>& footerScreens();
    static ScreenList<MainScreen>& mainScreens();
    static ScreenList<NewsScreen>& newsScreens();
    static ScreenList<BalanceScreen>& balanceScreens();
    static ScreenList<CustodyScreen>& custodyScreens();
    static ScreenList<AccountSnapshotScreen>& simultaneasScreens();
    static ScreenList<AccountSnapshotScreen>& prestamosScreens();
    static ScreenList<PreselectScreen>& preselectScreens();
    static ScreenList<AdminScreen>& adminScreens();
    static ScreenList<UserScreen>& userScreens();
    static ScreenList<BookPaneScreen>& bookPanes();

    // Tests: forget every text, the column settings and the player, and put the switches back
    // to their start values; also empties the books, subscriptions, kept data and screens
    // (call on the UI thread, with no client actor running).
    static void resetForTests();

private:
    static std::mutex& textMutex();
};
