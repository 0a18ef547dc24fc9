#pragma once

#include "blotter/model/orders/OrdersFilter.h"
#include "routing.pb.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ExecutionsController;
class OrderTables;
class LanzadorController;
class QCheckBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QTabWidget;
namespace Ui {
class RoutingView;
}

// The orders blotter (view "RoutingView", tab "Ruteo"): a bar of filters (account,
// destination, status, side, instrument) over the tabs "Trabajando (N)", the working orders
// with the action bar on the selected one, and "Ejecutadas", the executions. The view registers
// itself as the current blotter when it is built and lists the user's orders as they arrive.
// UI thread only.
class RoutingController : public QWidget {
    Q_OBJECT
public:
    explicit RoutingController(QWidget* parent = nullptr);
    ~RoutingController() override;

    // The registered blotter; null before one is built.
    static RoutingController* current();

    ExecutionsController* workingOrderController() const { return working_; }
    ExecutionsController* executionsOrderController() const { return executed_; }

    // The ticket the blotter fills with a chosen order and reads for replace, ticks and pricing;
    // the window that holds the blotter gives it (none: a chosen order says the window is not ready).
    using TicketSource = std::function<LanzadorController*()>;
    void setTicketSource(TicketSource source) { ticketSource_ = std::move(source); }

    // ---- the action bar
    QPushButton* best() const;
    QPushButton* hit() const;
    QPushButton* replaceOrder() const;
    QLineEdit* priceOrder2() const;
    // An instrument or a pre-typed order chosen elsewhere: "Mejor" and "Agredir" come on, and
    // "Modificar" comes on or goes off as told (it needs an order to modify).
    void enableOrderActions(bool replace);
    // Writes a price handed as a plain number ("1745.5") into the bar, as the bar shows prices.
    void writeReplacePrice(const QString& text);

private:
    // the rest of the bar: what reaches it finds it by name in the form
    QPushButton* tickMasButton() const;
    QPushButton* tickMenosButton() const;
    QPushButton* cancelOrderButton() const;
    QPushButton* stopAllButton() const;
    QLineEdit* quantity2() const;
    QLineEdit* visibleid() const;
    QLineEdit* spread2() const;
    QLineEdit* limit2() const;
    QComboBox* estrategia2() const;

public:
    // The eighteen items an order selection shows, enables or disables.
    std::vector<QWidget*> orderItems() const;

    // ---- the filters
private:
    // the filters' own controls: what reaches them finds them by name
    QLineEdit* accountFilter() const;
    // The account the tables filter by: the accounts of the user and "Todas"; never shown.
    QComboBox* accountFilterShim() const { return accountFilterShim_; }
    QComboBox* securityExchangeFilter() const;
    QComboBox* statusFilter() const;
    QComboBox* sideFilter() const;
    QLineEdit* symbolFilter() const;
    QCheckBox* hideIDs() const;
    QTabWidget* tabRouting() const;
    QCompleter* accountCompleter() const { return accountCompleter_; }

public:
    const QStringList& allAccounts() const { return allAccounts_; }
    // The filters' current values.
    OrdersFilter filter() const;
    // Read by the ticket's best and hit pricing.
    bool getIsVertical() const { return isVertical_; }
    bool isUpdatingFromAccount() const { return isUpdatingFromAccount_; }

    // "RoutingController(workingOrderController=..., ...)": every field in declaration order.
    QString toString() const;

    // The day style: the tables' rows take the sheet's text colour instead of white.
    void setDayMode(bool day);

    // ---- the user's accounts: the filter's choices, "Todas" selected
    void setAccounts(const QStringList& accounts);
    // The account picked among the suggestions becomes the filter.
    void commitAccountSuggestion(const QString& account);
    void selectAllAccounts();

    // ---- actions
    // A row chosen in an orders table: it becomes the selected order, fills the ticket and sets
    // the action bar for its status.
    void onOrderClicked(const messages::Order& order);
    // "Modificar": the action bar's values to the order desk's replace, asked through the
    // confirmation; a refusal is shown.
    void replaceOrderAction();
    // "+" / "-": the edited price (limit for a BEST order) one tick up or down.
    void tickMas();
    void tickMenos();
    // "Mejor" / "Agredir": the ticket's book pricing for the selected order.
    void bestAction2();
    void hitAction2();
    // "Cancelar": the order desk's cancel of the selected order.
    void cancelOrder();
    // "Pánico": the order desk's panic over the shown working orders.
    void stopAll();
    // The shown working row with the order's id.
    std::optional<messages::Order> findOrder(const std::optional<messages::Order>& order) const;

signals:
    // One of the five filters changed.
    void filtersChanged();

protected:
    bool event(QEvent* event) override;

private:
    void initialize();
    void setupAccountFilterAutocomplete();
    void followOrders();
    void fillActionBar(const messages::Order& order);
    // A newer report of the order on the bar.
    void followReport(const messages::Order& order);
    // The bar's editable fields with what they show for the order.
    std::vector<std::pair<QLineEdit*, QString>> barTexts(const messages::Order& order) const;
    void setHoverClass(const QString& cls);
    void tick(bool up);
    void showError(const QString& text);
    void setWorkingCount(std::size_t count);
    LanzadorController* ticket() const { return ticketSource_ ? ticketSource_() : nullptr; }

    std::unique_ptr<Ui::RoutingView> ui_;
    TicketSource ticketSource_;
    OrderTables* tables_ = nullptr;
    ExecutionsController* working_ = nullptr;
    ExecutionsController* executed_ = nullptr;
    QComboBox* accountFilterShim_ = nullptr;
    bool refittingButtons_ = false;
    QStringListModel* accountModel_ = nullptr;
    QCompleter* accountCompleter_ = nullptr;
    QStringList allAccounts_;
    bool isVertical_ = true;
    bool isUpdatingFromAccount_ = false;
    std::string barOrderId_;  // the order whose values the action bar shows
};
