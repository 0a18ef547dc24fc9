#pragma once

#include "blotter.pb.h"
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

class BookHorizontalController;
class BookVO;
class BookVerticalController;
class FooterController;
class LanzadorController;
class MarketDataPortfolioViewController;
class PositionsController;
class PreDigitadosController;
class QSplitter;
class QTabWidget;
class RoutingController;
class TradeGeneralesController;
class TradeMKDController;
namespace Ui {
class PrincipalView;
}

// The main window after login (view "PrincipalView", root widget "principal"): the order
// ticket, the book and the trade tapes of the ticket's instrument, the market-wide tape and the
// pre-typed orders on top; the watch-list tabs, the orders blotter and the positions below; the
// footer at the bottom. It follows the models (portfolio answers, positions, the market-wide
// tape, the compact layout, the style) from the moment it is built. UI thread only, except runFx.
class PrincipalController : public QWidget {
    Q_OBJECT
public:
    // Asks for a new portfolio name (title, header and text as given); none when cancelled.
    using NamePrompt = std::function<std::optional<QString>(QWidget* parent)>;
    using GridMap = std::map<QString, QPointer<MarketDataPortfolioViewController>>;

    static constexpr const char* kPrincipal = "Principal";
    static constexpr const char* kPlus = "+";

    // Builds the view with its included screens and runs the start-up.
    explicit PrincipalController(QWidget* parent = nullptr);
    ~PrincipalController() override;

    // The registered main window; null before one opens.
    static PrincipalController* current();
    // Runs the task now on the UI thread, else posts it there.
    static void runFx(std::function<void()> task);
    // The factory the login calls after a successful login.
    static QWidget* createMainWindow(QWidget* stage);

    // ---- what the models tell the window
    void tradeGeneralesAppended(std::size_t first, std::size_t count);
    void setTradesGeneralesText(const QString& text);
    void addDatosDeMercado(const messages::PortfolioResponse& response);
    void addSnpashot(const messages::SnapshotPositions& snapshot);
    void isLight(bool light);
    void setDayMode();
    void setNightMode();

    // ---- start-up requests
    void requestPortfolio();

    // ---- portfolio tabs
    void applyPortfolioResponse(const messages::PortfolioResponse& response);
    // Removes the portfolio tabs whose identifier or title is exactly one of the texts (never
    // "+"), then puts "+" last and chooses the selection.
    void removePortfolioTab(const std::optional<QString>& idText, const std::optional<QString>& titleText);
    void movePlusToEnd();
    void selectPrincipalOrFirst();
    // Index of the first tab titled exactly `text`; -1 when none.
    int findTabByText(const QString& text) const;
    // The portfolio grids now shown in tabs, in display order.
    std::vector<MarketDataPortfolioViewController*> portfolioGrids() const;
    const GridMap& marketDataPortfolioViewControllers() const { return grids_; }
    // The tab identifier of a portfolio tab's page.
    static QString tabId(const QWidget* page);

    // ---- floating windows (each returns the window it opened, null when none opened)
    QWidget* abrirBoook();
    QWidget* abrirTradeMKD();
    QWidget* abrirTradeGeneral();
    QWidget* datosMercadoFlotante();
    void addToFloating(const BookVO* book);
    void removeFromFloating(const std::string& topic);
    MarketDataPortfolioViewController* floatingMDTable() const;

    // ---- layout and style
    void applyPreDigitadosLayout();
    bool isDayMode() const { return isDayMode_; }
    bool isLightMode() const { return isLightMode_; }

    // ---- the ticket's instrument
    void subscribeSymbol();
    const messages::Subscribe& subscribe() const { return subscribe_; }
    const std::string& subscribeBook() const { return subscribeBook_; }
    const std::optional<messages::Order>& orderSelected() const { return orderSelected_; }
    void setOrderSelected(const std::optional<messages::Order>& order) { orderSelected_ = order; }

    // ---- the new-portfolio dialog and the pre-typed choice
    void newPortfolioDialog();
    void preseleChoice(const messages::Order& order);
    static void setNamePrompt(NamePrompt prompt);

    // ---- parts of the view
    const std::string& id() const { return id_; }
    LanzadorController* lanzadorController() const { return lanzadorController_; }
    BookVerticalController* tableViewBookVController() const { return tableViewBookVController_; }
    BookHorizontalController* tableViewBookHController() const { return tableViewBookHController_; }
    TradeMKDController* tradeController() const { return tradeController_; }
    TradeGeneralesController* tradeGeneralesController() const { return tradeGeneralesController_; }
    PreDigitadosController* preselectOrdersController() const { return preselectOrdersController_; }
    RoutingController* routingViewController() const { return routingViewController_; }
    PositionsController* positionsViewController() const { return positionsViewController_; }
    FooterController* footerController() const { return footerController_; }
    QTabWidget* tpMkData() const;
    QTabWidget* tabPrincipa() const;
    QTabWidget* tabPaneLanzador() const;
    QTabWidget* tabPaneBook() const;
    QTabWidget* tabPaneTrade() const;
    QTabWidget* tabPaneTradeGeneral() const;
    QWidget* tabTrade() const;
    QWidget* tabGenerales() const;
    QWidget* tabPreDigitadas() const;
    QWidget* addTab() const;
    QSplitter* splid() const;
    // Share of the split's height above the divider, as last set.
    double dividerPosition() const { return divider_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void connectModels();
    void buildIncludedViews();
    void initialize();
    void addLaunchButton(QTabWidget* pane, QWidget* page, const QString& name, QWidget* (PrincipalController::*action)());
    void setDivider(double share);
    void applyStyle(bool day);
    void applyCompact(bool compact);
    void onTicketInstrument(const QString& symbol);
    void subscribeInstrument(const messages::Statistic& statistic);
    MarketDataPortfolioViewController* newGrid(const QString& name);
    void applySnapshot(const messages::PortfolioResponse& response);
    void applyRemoveAsset(const messages::PortfolioResponse& response);
    void applyNewPortfolio(const messages::PortfolioResponse& response);
    void applyAddAsset(const messages::PortfolioResponse& response);
    void applyDeletePortfolio(const messages::PortfolioResponse& response);
    void removeTabs(const std::function<bool(int index, QWidget* page)>& match);
    void sendSafely(const google::protobuf::Message& message, const char* what);
    QWidget* floatingWindow(QWidget* content, const QString& title);

    std::unique_ptr<Ui::PrincipalView> ui_;
    LanzadorController* lanzadorController_ = nullptr;
    BookVerticalController* tableViewBookVController_ = nullptr;
    BookHorizontalController* tableViewBookHController_ = nullptr;
    TradeMKDController* tradeController_ = nullptr;
    TradeGeneralesController* tradeGeneralesController_ = nullptr;
    PreDigitadosController* preselectOrdersController_ = nullptr;
    RoutingController* routingViewController_ = nullptr;
    PositionsController* positionsViewController_ = nullptr;
    FooterController* footerController_ = nullptr;

    GridMap grids_;
    QPointer<MarketDataPortfolioViewController> floatingMDTable_;
    messages::Subscribe subscribe_;
    std::string subscribeBook_;
    std::optional<messages::Order> orderSelected_;
    std::string id_;
    bool isDayMode_ = true;
    bool isLightMode_ = false;
    // Set while the program changes the portfolio tabs, so only the user's choice of "+" asks
    // for a new portfolio.
    bool suppressAddDialog_ = false;
    bool dividerApplied_ = false;
    double divider_ = 0.40;
    QTimer housekeeping_;
};
