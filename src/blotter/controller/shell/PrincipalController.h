#pragma once

#include "blotter.pb.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/ticket/TicketHost.h"
#include "blotter/service/WatchLists.h"
#include "marketdata.pb.h"
#include "routing.pb.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BasketController;
class BookHorizontalController;
class BookVO;
class BookVerticalController;
class FooterController;
class LanzadorController;
class MarketDataPortfolioViewController;
class PositionsController;
class PreDigitadosController;
class QBoxLayout;
class QSplitter;
class QTabWidget;
class RoutingController;
class TradeGeneralesController;
class TradeListModel;
class TradeMKDController;
namespace Ui {
class PrincipalView;
}

// The main window after login (view "PrincipalView", root widget "principal"): the order
// ticket, the book and the trade tapes of the ticket's instrument, the market-wide tape and the
// pre-typed orders on top; the watch-list tabs, the orders blotter and the positions below; the
// footer at the bottom. It follows the models (portfolio answers, positions, the market-wide
// tape, the compact layout, the style) from the moment it is built; the watch lists decide what a
// portfolio answer changes, the window shows it in its tabs and grids. UI thread only, except runFx.
class PrincipalController : public QWidget, public TicketHost {
    Q_OBJECT
public:
    using GridMap = std::map<QString, QPointer<MarketDataPortfolioViewController>>;

    static constexpr const char* kPrincipal = WatchLists::kPrincipal;
    static constexpr const char* kPlus = WatchLists::kPlus;

    // Builds the view with its included screens and runs the start-up.
    explicit PrincipalController(QWidget* parent = nullptr);
    ~PrincipalController() override;

    // The registered main window; null before one opens.
    static PrincipalController* current();
    // Runs the task now on the UI thread, else posts it there.
    static void runFx(std::function<void()> task);
    // The factory the login calls after a successful login.
    static LoginController::MainWindow createMainWindow(QWidget* stage);

    // ---- what the models tell the window
    void tradeGeneralesAppended(std::size_t first, std::size_t count);
    void setTradesGeneralesText(const QString& text);
    // With the answer's arrival number (0: applied as it comes).
    void addDatosDeMercado(const messages::PortfolioResponse& response, std::uint64_t seq = 0);
    void addSnpashot(const messages::SnapshotPositions& snapshot);
    void isLight(bool light);
    void setDayMode();
    void setNightMode();

    // ---- portfolio tabs
    // Removes the portfolio tabs whose identifier or title is exactly one of the texts (never
    // "+"), then puts "+" last and chooses the selection.
    void removePortfolioTab(const std::optional<QString>& idText, const std::optional<QString>& titleText);
    // Index of the first tab titled exactly `text`; -1 when none.
    int findTabByText(const QString& text) const;
    // The portfolio grids now shown in tabs, in display order.
    std::vector<MarketDataPortfolioViewController*> portfolioGrids() const;
    // The grid each portfolio name's answers act on.
    const GridMap& marketDataPortfolioViewControllers() const { return grids_; }

    // ---- floating windows (each returns the window it opened, null when none opened)
    QWidget* abrirBoook();
    QWidget* abrirTradeMKD();
    QWidget* abrirTradeGeneral();
    QWidget* datosMercadoFlotante();
    MarketDataPortfolioViewController* floatingMDTable() const;

    // ---- layout and style
    bool isDayMode() const { return isDayMode_; }
    bool isLightMode() const override { return isLightMode_; }
    // Share of the split's height above the divider, as last set.
    double dividerPosition() const { return divider_; }
    // A strategy said again (its list refilled by a new session) leaves the divider where it is.
    void setDividerPosition(double share) override {
        if (share != divider_ || !dividerApplied_)
            setDivider(share);
    }

    // ---- the ticket's instrument
    // Subscribes the instrument the ticket (or the order chosen in the blotter) shows, once per
    // instrument, and shows its book and trades.
    void subscribeSymbol() override;
    const messages::Subscribe& subscribe() const { return subscribe_; }
    const std::string& subscribeBook() const { return subscribeBook_; }
    // The order chosen in the blotter, as the orders model keeps it.
    std::optional<messages::Order> orderSelected() const;
    void setOrderSelected(const std::optional<messages::Order>& order) override;

    // ---- what the tickets this window holds or opens ask of it
    QObject* hostObject() override { return hostLife_.get(); }
    QTableView* bidBookTable() const override;
    QTableView* offerBookTable() const override;
    bool writeReplacePrice(const QString& text) override;
    void enableOrderActions() override;

    // ---- parts of the view
    const std::string& id() const { return id_; }

private:
    QTabWidget* tpMkData() const;

public:
    LanzadorController* lanzadorController() const { return lanzadorController_; }
    BookVerticalController* tableViewBookVController() const { return tableViewBookVController_; }
    BookHorizontalController* tableViewBookHController() const { return tableViewBookHController_; }
    TradeMKDController* tradeController() const { return tradeController_; }
    TradeGeneralesController* tradeGeneralesController() const { return tradeGeneralesController_; }
    PreDigitadosController* preselectOrdersController() const { return preselectOrdersController_; }
    RoutingController* routingViewController() const { return routingViewController_; }
    PositionsController* positionsViewController() const { return positionsViewController_; }
    FooterController* footerController() const { return footerController_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- start-up
    void connectModels();
    void buildIncludedViews();
    // The included screens reach each other through this window: what one offers, it routes.
    void wireScreens();
    void wireGrid(MarketDataPortfolioViewController* grid);
    // This window's basket window, made (hidden) and wired when it has none.
    BasketController* basketWindow();
    // The ticket other screens fill: the desktop's while the desktop is open, else this window's.
    LanzadorController* sharedTicket() const;
    // The blotter the window routes to: its own "Ruteo", unless another was built since.
    RoutingController* blotter() const;
    void addLaunchButton(QTabWidget* pane, QWidget* page, const QString& name,
                         QWidget* (PrincipalController::*action)());
    void initialize();
    void publish();
    void shareTradeRoom();
    void acceptTextDrops();
    void wireTicket();
    void wirePortfolioTabs();
    void wirePreDigitados();
    // The basket window: made when the first basket arrives, shown from the "Baskets" entry.
    void wireBaskets();
    void openBaskets();
    void sendConnect();
    void requestPortfolio();
    // A dropped link empties the grids; every Connect but the one the window's start asked
    // for is a new session, which is asked for the lists again.
    void onConnection(bool connected);
    // Says the books, tapes and positions are the last known while the link is down.
    void followLinkState();
    void startHousekeeping();
    void applyStoredStyle();

    // ---- portfolio tabs
    void applyPortfolioResponse(const messages::PortfolioResponse& response, std::uint64_t seq);
    // The lists once a frame's answers are in (WatchLists::settle).
    void settlePortfolio();
    void applyWatchLists(const WatchLists::Result& result);
    void applyTabs(const WatchLists::Result& result);
    void applyInstruments(const WatchLists::Result& result);
    void applySelection(const WatchLists::Result& result, const QPointer<QWidget>& shown);
    MarketDataPortfolioViewController* newGrid(const WatchLists::List& list);
    void showList(MarketDataPortfolioViewController* grid, const WatchLists::List& list);
    void applyRows(MarketDataPortfolioViewController* grid, const WatchLists::RowChanges& change);
    void addRows(MarketDataPortfolioViewController* grid, const std::vector<WatchLists::Row>& rows);
    void removeGrid(int key);
    MarketDataPortfolioViewController* gridOf(int key) const;
    void syncGridNames();
    void movePlusToEnd();
    void askNewPortfolio();

    // ---- floating copy
    QWidget* floatingWindow(QWidget* content, const QString& title);
    static std::shared_ptr<BookVO> selectedBook();
    void addToFloating(const WatchLists::Row& row);
    void removeFromFloating(const std::string& topic);

    // ---- layout and style
    void setDivider(double share);
    void applyPreDigitadosLayout();
    void fitTradeGeneralTitles();
    void fitTopRow();
    static int tapePaneWidth(int tableWidth);
    void arrangeTapes();
    void fitTicketWidth();
    void arrangeTapesSoon();
    // NextTurn: on the event loop's next turn; BeforePaint: in the display frame's tick, before it repaints.
    enum class When { NextTurn, BeforePaint };
    void postOnce(bool& posted, const char* what, void (PrincipalController::*step)(), When when = When::NextTurn);
    // Room beside a pane's tabs for the style's tab bar offset.
    static constexpr int kTabBarSlack = 6;
    static constexpr int kTicketWidth = 695;
    static constexpr int kTopRowSpacing = 6;
    // What the window's layouts keep beside the upper row.
    static constexpr int kTopRowMargins = 8;
    // The narrowest screen the window is laid out for without sideways scrolling.
    static constexpr int kLaptopWidth = 1366;
    void applyCompact(bool compact);
    void applyStyle(bool day);

    // ---- the ticket's instrument
    std::optional<messages::Subscribe> ticketRequest() const;
    void showInstrument(const messages::Subscribe& request);
    void followTradeCount(TradeListModel* trades);
    void titleTradeTab();
    // A pre-typed order chosen: the ticket takes it over and the routing actions follow.
    void preseleChoice(const messages::Order& order);

    std::unique_ptr<Ui::PrincipalView> ui_;
    // Gone before the included screens: a ticket never reaches a window that is being destroyed.
    std::unique_ptr<QObject> hostLife_ = std::make_unique<QObject>();
    QPointer<BasketController> baskets_;
    LanzadorController* lanzadorController_ = nullptr;
    BookVerticalController* tableViewBookVController_ = nullptr;
    BookHorizontalController* tableViewBookHController_ = nullptr;
    TradeMKDController* tradeController_ = nullptr;
    TradeGeneralesController* tradeGeneralesController_ = nullptr;
    PreDigitadosController* preselectOrdersController_ = nullptr;
    RoutingController* routingViewController_ = nullptr;
    PositionsController* positionsViewController_ = nullptr;
    FooterController* footerController_ = nullptr;

    WatchLists watchLists_;
    // The grid of each watch list, by the list's key.
    std::map<int, QPointer<MarketDataPortfolioViewController>> tabs_;
    GridMap grids_;
    QPointer<MarketDataPortfolioViewController> floatingMDTable_;
    messages::Subscribe subscribe_;
    std::string subscribeBook_;
    // The instrument tape's title: its instrument and the list it counts.
    QString tradeSymbol_;
    QPointer<TradeListModel> titledTrades_;
    std::vector<QMetaObject::Connection> tradeCountLinks_;
    bool tradeTitlePosted_ = false;
    // The column of the upper row that holds both tapes.
    QWidget* tapes_ = nullptr;
    QBoxLayout* tapesLayout_ = nullptr;
    bool tapesArrangePosted_ = false;
    std::string id_;
    bool isDayMode_ = true;
    bool isLightMode_ = false;
    bool compactKnown_ = false;  // a record has said which layout
    // The answer to the window's own Connect is still to come: its lists are already asked for.
    bool firstConnectPending_ = false;
    // The next snapshot is the one a reconnection asked for: it leaves the tab and the ticket.
    bool keepChoiceOnSnapshot_ = false;
    bool keepChoiceAtSettle_ = false;  // that snapshot waits for settlePortfolio
    // Set while the program changes the portfolio tabs, so only the user's choice of "+" asks
    // for a new portfolio.
    bool suppressAddDialog_ = false;
    bool dividerApplied_ = false;
    double divider_ = 0.40;
    QTimer housekeeping_;
};
