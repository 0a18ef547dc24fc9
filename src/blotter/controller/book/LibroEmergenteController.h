#pragma once

#include "blotter/controller/book/BookLevelDelegate.h"
#include "blotter/controller/widgets/LiveValueField.h"
#include "blotter/desk/SessionDesk.h"
#include "blotter/model/market/BookSideModel.h"
#include "marketdata.pb.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BookTableView;
class BookVO;
class LanzadorController;
class TicketHost;
class OrderBookEntry;
class QComboBox;
class QLabel;
#include <QtWidgets/QLineEdit>
class QListWidget;
class QPushButton;
class QTableView;
namespace Ui {
class LibroEmergente;
}

// One pane of the ten-book window (view "LibroEmergente"): the user names an instrument
// (symbol, market, settlement, class) and subscribes it with "Suscribir"; the pane shows the
// instrument's bids and offers side by side, marked by owner, and a strip of seven day
// statistics. Every subscription sends the user's layout of panes (a Multibook) to the server. A
// double click on a level opens a pop-up ticket that takes it as the pane drew it at the click. UI
// thread only.
class LibroEmergenteController : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTicketTitle = "Lanzador de Órdenes";
    static constexpr int kTicketWidth = 700;
    static constexpr int kTicketHeight = 440;
    // Settings: the account a pop-up ticket preselects for the users whose login contains
    // presetAccountUser (only when the account is one of the user's).
    static constexpr const char* kPresetAccountUserKey = "presetAccountUser";
    static constexpr const char* kPresetAccountKey = "presetAccount";

    explicit LibroEmergenteController(QWidget* parent = nullptr);
    ~LibroEmergenteController() override;

    // ---- the view's controls, by their names in the form
    QLineEdit* ticket() const;
    QComboBox* cbMarket() const;
    QComboBox* settlType() const;
    QComboBox* securityType() const;
    QPushButton* suscribir() const;
    QTableView* bidViewTable() const;
    QTableView* offerViewTable() const;
    LiveValueField* previusClose() const;
    LiveValueField* closepriceGen() const;
    LiveValueField* imbalanceGen() const;
    LiveValueField* volumeGen() const;
    LiveValueField* highpriceGen() const;
    LiveValueField* medioGen() const;
    LiveValueField* lowpriceGen() const;
    QWidget* suggestionsPopup() const { return suggestionsPopup_; }
    BookLevelDelegate* levelDelegate(const QTableView* table) const;

    // ---- state
    bool isStart() const { return isStart_; }
    void setIsStart(bool start) { isStart_ = start; }
    const std::string& idSubscribeBook() const { return idSubscribeBook_; }
    const std::string& idController() const { return idController_; }
    int positions() const { return positions_; }
    void setPositions(int key) { positions_ = key; }
    // The pane's own record of its subscription; none before the first.
    const std::optional<messages::Subscribe>& subscribe() const { return subscribe_; }
    // The window of the ticket last opened from the pane (null when none or gone).
    QWidget* stage() const { return stage_; }
    void setActiveTextField(QLineEdit* field) { activeTextField_ = field; }

    // The selectors' values (none when unset or unknown). The market shows BCS even when the
    // user's sources lack it.
    std::optional<messages::SecurityExchangeMarketData> selectedMarket() const;
    std::optional<messages::SettlType> selectedSettlType() const;
    std::optional<messages::SecurityType> selectedSecurityType() const;

    // ---- operations
    // "Suscribir": subscribes the instrument, shows its book and strip, sends the layout and
    // the pane's record.
    void subscribeSymbol();
    // A saved layout entry: the pane takes it once (until its window closes).
    void startSubscribe(const messages::Subscribe& subscribe);
    // Subscriptions are never cancelled: the instrument stays subscribed.
    void unsubscribe() {}
    // The strip from the book's statistic, when it is the pane's instrument.
    void update(const BookVO& book);
    // Hides the window of the ticket last opened from the pane, when it shows.
    void closeStage();
    // The window the pane's pop-up tickets work for; without one a double click opens none.
    void setTicketHost(TicketHost* host);
    // Opens a pop-up ticket that takes the level ("Compra" or "Venta").
    void openOrderLauncher(const OrderBookEntry& entry, const QString& side);
    // Selects the class the security lists give for the symbol on the market.
    void updateSecurityTypeComboBox(const QString& symbol, std::optional<messages::SecurityExchangeMarketData> market);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stackStatistics();
    void initialize();
    void setupSuggestionsPopup();
    void configureTable(BookTableView* table, BookSideModel* empty);
    void showSide(QTableView* table, BookSideModel* side);
    void showBook(const BookVO& book);
    // The panes of the window, in layout order.
    static std::vector<SessionDesk::BookPane> layoutPanes();
    void onDoubleClick(QTableView* table, const QPoint& position);

    std::unique_ptr<Ui::LibroEmergente> ui_;
    std::unique_ptr<BookSideModel> emptyBid_;
    std::unique_ptr<BookSideModel> emptyAsk_;
    QPointer<QWidget> suggestionsPopup_;
    QListWidget* suggestionsList_ = nullptr;
    QPointer<QLineEdit> activeTextField_;
    QPointer<QWidget> stage_;
    TicketHost* host_ = nullptr;
    QPointer<QObject> hostAlive_;
    bool isStart_ = false;
    std::string idSubscribeBook_;
    std::string idController_;
    int positions_ = 0;
    std::optional<messages::Subscribe> subscribe_;
    QMetaObject::Connection statisticShown_;  // the shown book's statistic to the strip
};
