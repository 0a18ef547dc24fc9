#pragma once

#include "blotter.pb.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/order/DefaultRouting.h"
#include "blotter/order/TicketModel.h"
#include "marketdata.pb.h"
#include "routing.pb.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LibroEmergenteController;
class TicketHost;
class QCheckBox;
struct PriceResult;
struct PricingInput;
class BookViewController;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
struct TicketForm;
namespace Ui {
class Lanzador;
}

// The order ticket (view "Lanzador"): the user composes one order (instrument, side, quantity,
// price, account, destination and the other terms), prices it from the book, confirms it and
// sends it, or stores it as a pre-typed order. What it holds is its TicketModel, which the
// controls show and write into. The ticket reacts to what is typed and chosen;
// the main window's ticket also follows the user's records. UI thread only, except
// updateSecurityTypeComboBox.
class LanzadorController : public QWidget {
    Q_OBJECT
public:
    explicit LanzadorController(QWidget* parent = nullptr);
    // A ticket opened for a window: it works for the host from its set-up on.
    explicit LanzadorController(TicketHost* host, QWidget* parent = nullptr);
    ~LanzadorController() override;

    // The ticket the main window registered; null before (or after it closed).
    static LanzadorController* current();
    static void setCurrent(LanzadorController* ticket);

    // ---- the view's controls, by their names in the form, that other screens still reach
    QLineEdit* ticket() const;
    QComboBox* secExchOrder() const;
    QComboBox* settltypeOrder() const;
    QComboBox* sideOrder() const;
    QLineEdit* quantity() const;
    QLineEdit* spread() const;
    QLineEdit* limit() const;
    QPushButton* routeOrder() const;

private:
    // the rest of the form's controls: what reaches them finds them by name
    QComboBox* securityType() const;
    QComboBox* typeOrder() const;
    QComboBox* tifOrder() const;
    QComboBox* brokerOrder() const;
    QComboBox* currency() const;
    QComboBox* acAccount() const;
    QComboBox* strategOrder() const;
    QComboBox* handInstOrder() const;
    QLineEdit* priceOrder() const;
    QLineEdit* cash() const;
    QLineEdit* iceberg() const;
    QPushButton* bestR() const;
    QPushButton* hitR() const;
    QPushButton* clean() const;
    QPushButton* addpreselect() const;
    QPushButton* addBookButton() const;
    QPushButton* paste() const;
    QCheckBox* chkIndivisible() const;
    QLabel* lblAgreement() const;
    QGridLayout* gpLauncherLayout() const;

public:
    // The amount cell's width as the form lays it out; a longer amount widens it.
    static constexpr int kCashWidth = 120;
    QWidget* suggestionsPopup() const { return suggestionsPopup_; }
    QListWidget* suggestionsList() const { return suggestionsList_; }

    // ---- selections (none when nothing, or an unknown value, is selected)
    std::optional<messages::SecurityExchangeRouting> selectedDestination() const;
    std::optional<messages::SettlType> selectedSettlType() const;
    std::optional<messages::SecurityType> selectedSecurityType() const;
    // Selects the value, adding it to the list when the list lacks it.
    void selectDestination(messages::SecurityExchangeRouting destination);
    void selectSettlType(messages::SettlType settlType);
    void selectSecurityType(messages::SecurityType securityType);
    // Replaces the settlement choices and selects one.
    void setSettlTypeChoices(const std::vector<messages::SettlType>& choices, messages::SettlType selected);
    // The settlement choices the full ticket offers.
    static std::vector<messages::SettlType> defaultSettlTypes();
    // Selects the item whose value is `value` (adding it under `name` when missing).
    static void selectValue(QComboBox* combo, int value, const QString& name);
    static std::optional<int> selectedValue(const QComboBox* combo);

    // ---- the ticket's state: the controls show it and write into it; a program that fills
    // the ticket writes here too
    TicketModel& model() const { return *model_; }
    // What the ticket holds, as the order builder reads it.
    TicketForm form() const;

    // ---- the buttons' actions
    // "Enviar": the form becomes an order, confirmed unless skipConfirmationAlert, and one
    // NewOrderRequest is sent.
    void routeOrderAction();
    // "Pre-Digitadas": the form's order is stored on the server as a pre-typed order.
    void preSelectAction();
    // "Mejor" / "Agredir": the price from the main window's book.
    void bestActions();
    void hitActions();
    // "Limpiar".
    void cleanform();
    // "Paste Order".
    void pasteAction();
    // "Agregar Libro".
    void addBook();
    // The "Indivisible" box: the agreement label follows it.
    void handleAgreeAction();

    // ---- filling the ticket
    // The main ticket follows the user's records: the lists and the default routing of each
    // record (the current one at once).
    void followUserRecords();
    // One user record: strategies, brokers, destinations, operator codes, accounts and the
    // default routing.
    void applyUserRecord(const messages::User& user);
    // The lists of a ticket opened for this user, with their defaults.
    void setValues(const messages::User& user);
    // An order chosen in the blotter: the ticket takes it over.
    void setValues(const messages::Order& order);
    // A watch-list row chosen: a limit buy of the instrument at its offer.
    void setFormByStatistic(const messages::Statistic& statistic);
    // A pre-typed order chosen: the ticket takes over the order's fields.
    void presele(const messages::Order& order);
    // "Enviar" on, for an order the window filled the ticket with.
    void enableRouteOrder();
    // Forgets the blotter order the ticket was filled from.
    void clearSelectedOrderContext();
    // The blotter's selected order, as the core holds it, while this ticket follows it (it
    // took the order over and no other instrument was chosen since); none otherwise.
    std::optional<messages::Order> orderSelected() const;
    // The selected order while it can still be replaced: where "Mejor" and "Agredir" write.
    std::optional<messages::Order> liveOrderSelected() const;
    // Whether the ticket offers this side ("Compra", "Venta").
    bool offersSide(const QString& label) const;

    // ---- default routing
    const DefaultRouting& deaultoForm() const { return deaultoForm_; }
    void applyDefaultRoutingFromMapOrFirst();
    void applyDefaultRoutingForKey(const QString& key);

    // ---- suggestions and class
    void updateSuggestions(const QString& text);
    // Any thread: posts the class the security lists give for the symbol on the exchange.
    void updateSecurityTypeComboBox(const QString& symbol,
                                    std::optional<messages::SecurityExchangeMarketData> exchange);

    // ---- flags
    bool isUpdatingFromPortfolio() const { return updatingFromPortfolio_; }
    bool isSkipConfirmationAlert() const { return skipConfirmationAlert_; }
    void setSkipConfirmationAlert(bool skip) { skipConfirmationAlert_ = skip; }
    // Whether a ticket opened for this login may send without asking: the login is one of the
    // highlighted users of the configuration (exact text). The main ticket always asks.
    static bool skipsConfirmation(const QString& login);
    bool isPopupVisible() const { return popupVisible_; }
    // A pop-up ticket opened from a ten-book pane prices from that pane's book (its topic).
    void setLibrazo(bool islibrazo, const std::string& idLibrazo);
    bool isLibrazo() const { return islibrazo_; }
    const std::string& idLibrazo() const { return idLibrazo_; }
    // Links a pane: after "Enviar" sends (or the confirmation is declined) the pane's ticket
    // window closes. A pane already linked is not added twice.
    void setLibrazoController(LibroEmergenteController* pane);
    // The window the ticket is shown in, hidden once its order is sent; null: none.
    void setStage(QWidget* stage) { stage_ = stage; }
    void setSelectedInWorkingOrder(bool selected);

    // The compact ticket of a user without the advanced profile: the order's terms beyond
    // side, quantity, price and settlement are hidden and fixed (LIMIT, DAY, NQ, CLP, XSGO,
    // settlement up to T2); false brings the full ticket back.
    void setCompact(bool compact);
    // The operator code's choice and its label, shown or hidden together.
    void showOperatorChoice(bool shown);
    bool isCompact() const { return compact_; }

    // A ticket of a screen with a book of its own: "Mejor" and "Agredir" price from that book,
    // and a change of the instrument calls `subscriber` instead of the main window's.
    void setOwnBook(BookViewController* book, std::function<void()> subscriber);

    // A custody row fills the instrument, the available quantity and the best bid of the
    // instrument's BCS/T2/CS book ("0.0" when that book has no bid; the price untouched when
    // there is no such book).
    void fillFromCustody(const messages::PositionHistory& position);
    BookViewController* ownBook() const { return ownBookAlive_ ? ownBook_ : nullptr; }

    // The window this ticket works for (its layout, subscription, blotter and books); none: alone.
    void setHost(TicketHost* host);
    TicketHost* host() const;

    // ---- state flags and fields by their own names: each accessor stores or returns, nothing else
    bool isIslibrazo() const { return islibrazo_; }
    void setIslibrazo(bool islibrazo) { islibrazo_ = islibrazo; }
    const std::string& getIdLibrazo() const { return idLibrazo_; }
    void setIdLibrazo(const std::string& id) { idLibrazo_ = id; }
    void setUpdatingFromPortfolio(bool updating) { updatingFromPortfolio_ = updating; }
    bool isProgrammaticChange() const { return programmaticChange_; }
    void setProgrammaticChange(bool programmatic) { programmaticChange_ = programmatic; }
    void setPopupVisible(bool visible) { popupVisible_ = visible; }
    // While set, the instrument field's reaction ignores what is written into it.
    bool isSettingValues() const { return settingValues_; }
    void setSettingValues(bool setting) { settingValues_ = setting; }
    bool isSelectedInWorkingOrder() const { return selectedInWorkingOrder_; }
    bool isUpdatingFromOtherSource() const { return updatingFromOtherSource_; }
    void setUpdatingFromOtherSource(bool updating) { updatingFromOtherSource_ = updating; }
    bool getIsActiveLanzador() const { return isActiveLanzador_; }
    void setIsActiveLanzador(bool active) { isActiveLanzador_ = active; }
    void setOrderSelected(std::optional<messages::Order> order);

    // "LanzadorController(TIME_FMT=HH:mm, LblsecurityType=QLabel(LblsecurityType), ...)": every
    // field in declaration order as name=value; controls as class(object name), empty as null.
    QString toString() const;

signals:
    // The user chose a settlement type in the ticket (a program's selection does not say so).
    void settlTypeChosen();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs one of the book pricing rules and writes its price, or shows its error.
    void applyPricing(PriceResult (*rule)(const PricingInput&), const char* where);
    void initialize();
    // Side, quantity, price and instrument emptied; type, class, time in force, destination and
    // handling back to their defaults.
    void resetTerms();
    // The most suggestions shown at once; more scroll.
    static constexpr int kSuggestionRows = 8;
    void setupSuggestionsPopup();
    void addSearchIcon();
    void showSuggestionsPopup();
    void hideSuggestions();
    void pickSuggestion();
    void connectReactions();
    // The controls follow the model and write into it.
    void bindModel();
    // One control's value into the model.
    void pull(QObject* control);
    // One field of the model into its control (nothing when the control shows it already).
    void push(TicketModel::Field field);

    // ---- reactions
    void onTicketChanged(const QString& text);
    // The user's own typing in the instrument field: the suggestions follow it.
    void onTicketEdited(const QString& text);
    void onTicketFinished();
    void onSideChanged(const QString& label);
    void onPriceFocus(bool in);
    void onPriceEdited(const QString& text);
    void onQuantityEdited();
    void fillTermsFrom(const messages::Order& order);
    void onStrategy();
    void onDestination();
    void onOrderType();
    void removeAllAccountsEntries();
    void applySecurityType(const QString& symbol, messages::SecurityExchangeMarketData exchange);
    void applyRoutingDefaults(const RoutingDefaults& defaults);
    // The currency and broker of the destination held: its default routing's, else its own
    // currency (USD for IB_SMART).
    void applyMarketTerms();

    void updateButtonStyles(const QString& styleClass);
    void subscribeInMainWindow();
    void writePrice(const QString& text);
    // The selectors the user's record fills; accounts trimmed, all-accounts entries dropped, in
    // account order.
    void fillRoleLists(const messages::User& user, bool withHouseBroker);
    // Selects a text of a text selector, adding it when the list lacks it.
    static void selectText(QComboBox* combo, const QString& text);
    void setButtonWidths(bool compact);
    void alignCells(bool compact);

    // Fields that nothing here reads yet.
    bool settingValues_ = false;
    bool updatingFromOtherSource_ = false;
    bool isActiveLanzador_ = false;

    std::unique_ptr<Ui::Lanzador> ui_;
    TicketModel* model_ = nullptr;
    QPointer<QWidget> suggestionsPopup_;
    std::unique_ptr<QObject> outsideClicks_;
    QListWidget* suggestionsList_ = nullptr;
    std::optional<QStringList> allSymbols_;
    DefaultRouting deaultoForm_;
    // Whether this ticket follows the blotter's selection (the order itself is the core's).
    bool followsSelection_ = false;
    QString lastPriceText_;
    std::mutex securityTypeMutex_;
    bool updatingFromPortfolio_ = false;
    bool programmaticChange_ = false;
    // Set while the ticket copies an order or a row into its controls: choosing the copied
    // destination then keeps the copied account and terms.
    bool filling_ = false;
    bool shown_ = false;
    bool popupVisible_ = false;
    bool skipConfirmationAlert_ = false;
    bool selectedInWorkingOrder_ = false;
    bool priceFocused_ = false;
    // The quantity holds a "." the user typed: kept as typed until the entry ends, read whole.
    bool quantityAsTyped_ = false;
    bool followingUser_ = false;
    bool compact_ = false;
    QObject* buttonRefit_ = nullptr;  // a child: refits the compact buttons when restyled
    bool islibrazo_ = false;
    std::string idLibrazo_;
    std::vector<QPointer<LibroEmergenteController>> libroEmergenteControllerList_;
    QPointer<QWidget> stage_;
    BookViewController* ownBook_ = nullptr;
    QPointer<QObject> ownBookAlive_;
    std::function<void()> ownSubscriber_;
    TicketHost* host_ = nullptr;
    QPointer<QObject> hostAlive_;
};
