#pragma once

#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "routing.pb.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DesktopBookController;
class GraficoController;
class LanzadorController;
class PositionsController;
class RoutingController;
class TicketHost;
class PreDigitadosController;
class QGroupBox;
class QTableView;
class QTabWidget;
class ExecutionsController;
class OrderTables;
class OrdersFilterBar;
class TradeGeneralesController;
class TradeMKDController;
namespace Ui {
class MarketDataViewer;
}

// The trading desktop (view "MarketDataViewer"): its own order ticket, the book of the ticket's
// instrument, that instrument's trades and the market-wide trades side by side, the pre-typed
// orders, and below them the portfolio tabs, the orders with their filter bar and the
// positions. While open it is the registered desktop: its ticket is the one other screens
// fill, the settings dialog's book orientation applies to it, and it clears its instrument
// tape when the link drops. UI thread only, except setLauncherFromHistorical.
class MarketDataViewerController : public QWidget {
    Q_OBJECT
public:
    static constexpr int QTY_DATA_TRADE = 200;
    static constexpr const char* kInitialSymbol = "BCS:ENELCHILE";
    // A side tab whose title holds this asks the server for the pre-typed orders.
    static constexpr const char* kPreTypedTabMark = "Pre";
    static constexpr int kTicketWidth = 695;
    static constexpr int kCompactTicketWidth = 410;
    // A window no wider than a laptop's screen keeps the ticket to its least width.
    static constexpr int kLaptopWidth = 1366;

    explicit MarketDataViewerController(QWidget* parent = nullptr);
    ~MarketDataViewerController() override;

    // The open desktop; null when none is open.
    static MarketDataViewerController* current();
    // Opens the desktop in a window of its own (the one already open is raised instead).
    static MarketDataViewerController* open();

    // The main window that opened the desktop: its blotter takes the clicks of the desktop's
    // orders tables (which follow the desktop's own filter bar) and "Pánico"; the desktop's
    // ticket works for that window.
    void attachTo(TicketHost* host, RoutingController* blotter);

    // ---- the book area
    // Rebuilds the book: offers above bids (true) or bids beside offers (false).
    void setConfByuser(bool vertical);
    // The compact layout of a user without the advanced profile.
    void isLight();
    // Shows or hides a table's column header row; a null table is left alone.
    static void applyHeaderVisibility(QTableView* table, bool show);
    static void hideTableHeader(QTableView* table) { applyHeaderVisibility(table, false); }
    // The vertical book's bid table: no vertical scroll bar, transparent, 240 wide.
    static void hideVerticalScrollBar(QTableView* table);

    // ---- hooks
    // Any thread: posts the fill of the ticket from a custody position (instrument, available
    // quantity, the first bid of its BCS T2 CS book).
    void setLauncherFromHistorical(const messages::PositionHistory& position);
    // "Mejor" / "Agredir" of the action bar: the ticket's own.
    void bestAction2();
    void hitAction2();
    // Shows the book and trades of the instrument the ticket names (subscribing once).
    void showTicketInstrument();
    // The style of the window: day or night sheet and the tapes' colours.
    void applyStyle(bool day);

    // ---- parts of the screen
    LanzadorController* lanzadorController() const { return lanzadorController_; }
    DesktopBookController* book() const { return book_; }
    QTableView* bidViewTable() const;
    QTableView* offerViewTable() const;
    TradeMKDController* instrumentTape() const { return instrumentTape_; }
    TradeGeneralesController* marketTape() const { return marketTape_; }
    QTableView* marketDataTradeTable() const;
    QTableView* marketDataTradeTableG() const;
    QGroupBox* titelpaneMarketData() const;
    QGroupBox* titelpaneMarketDataMercadoGeneral() const;
    QTabWidget* tabpanel() const;
    // The "Graficos" tab: the candles of the instrument this screen's ticket shows.
    GraficoController* chart() const { return chart_; }
    QWidget* hboxMKD() const;
    PreDigitadosController* preselectOrdersController() const { return preselectOrdersController_; }
    PositionsController* positionsViewController() const { return positionsViewController_; }
    ExecutionsController* workingOrders() const { return working_; }
    ExecutionsController* executedOrders() const { return executed_; }
    // The eighteen action-bar controls that stay hidden, in the order they are hidden.
    std::vector<QWidget*> hiddenActionBar() const;

    // ---- the record
    bool isLightMode() const { return isLightMode_; }
    bool isVertical() const { return isVertical_; }
    bool isProgrammaticChange() const { return false; }
    bool isUpdatingFromAccount() const { return false; }
    bool isIgnoreFirstAccountSelect() const { return true; }
    const QString& getSymbol() const { return symbol_; }
    const QString& getId() const { return id_; }
    const QString& getSubscribeBook() const { return subscribeBook_; }
    const std::map<std::string, std::string>& getAllbrokercode() const { return allbrokercode_; }

    // Value equality and hash over the record: the five flags, then every reference field in
    // declaration order (texts, the market-wide rows and the broker map by content, the rest by
    // identity; an empty field matches only an empty one and hashes 43).
    bool equals(const MarketDataViewerController& other) const;
    std::int32_t hashCode() const;
    // The hash of a record with these flags (isLightMode, isVertical, isProgrammaticChange,
    // isUpdatingFromAccount, ignoreFirstAccountSelect) and reference fields' hashes (none: empty).
    static std::int32_t recordHash(const std::vector<bool>& flags,
                                   const std::vector<std::optional<std::uint32_t>>& refs);
    // "MarketDataViewerController(tabRuteo=..., ...)": all 128 fields in declaration order;
    // controls as class(name), empty fields as null.
    QString toString() const;
    // The record's reference fields in declaration order.
    static const std::vector<const char*>& referenceFields();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrangeTapes();
    void fitTicketWidth();
    struct Field;
    std::vector<Field> record() const;
    void initialize();
    void wireTapes();
    void wireOrders();
    void wirePreTypedTab();
    void updateTitles();
    void fillFromHistorical(const messages::PositionHistory& position);
    void register_();

    std::unique_ptr<Ui::MarketDataViewer> ui_;
    // The shared ticket before the desktop took it; it is given back at close.
    QPointer<LanzadorController> sharedBefore_;
    QPointer<RoutingController> blotter_;
    LanzadorController* lanzadorController_ = nullptr;
    DesktopBookController* book_ = nullptr;
    TradeMKDController* instrumentTape_ = nullptr;
    TradeGeneralesController* marketTape_ = nullptr;
    PreDigitadosController* preselectOrdersController_ = nullptr;
    PositionsController* positionsViewController_ = nullptr;
    GraficoController* chart_ = nullptr;
    OrderTables* tables_ = nullptr;
    OrdersFilterBar* filterBar_ = nullptr;
    ExecutionsController* working_ = nullptr;
    ExecutionsController* executed_ = nullptr;

    QString symbol_;
    QString id_;
    QString subscribeBook_;
    QString shownSymbol_;
    messages::Subscribe subscribe_;
    messages::Unsubscribe unSubscribe_;
    std::map<std::string, std::string> allbrokercode_;
    bool isLightMode_ = false;
    bool isVertical_ = true;
};
