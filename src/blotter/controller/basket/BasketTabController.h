#pragma once

#include "blotter/model/OrdersModel.h"
#include "blotter/order/BasketActions.h"

#include <QtWidgets/QWidget>

#include <array>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <string>

class BasketTotalsModel;
class ExecutionsController;
class QPieSeries;
class QShowEvent;
class QChart;
class QLabel;
class QPushButton;
class QTableView;
class QSortFilterProxyModel;
namespace Ui {
class BasketMainTabView;
}

// One basket's tab (view "BasketMainTabView"): its totals row, three progress pies, its orders
// in the orders table's basket layout and the buttons "Exec All", "Cxl Order" and "Cxl All",
// each asked through "Confirm Action". The basket window feeds it the basket's state as the
// orders model keeps it. UI thread only.
class BasketTabController : public QWidget {
    Q_OBJECT
public:
    // Orders taken out with "X" stay out across restarts, kept in the logged-in user's file.
    explicit BasketTabController(QWidget* parent = nullptr);
    ~BasketTabController() override;

    // The basket's latest totals and the orders reported since the last call.
    void apply(const OrdersModel::BasketState& state);
    // What "Exec All" had taken may not have reached the broker: the next reports decide.
    void linkDropped() { actions_.linkDropped(); }

    QTableView* basketMainTable() const;
    BasketTotalsModel* totals() const { return totals_; }
    ExecutionsController* executionsOrderController() const { return executionsOrder_; }
    QPushButton* execButton() const;
    QPushButton* cancelOrder() const;
    QPushButton* cancelAllButton() const;
    QWidget* chartContainer() const;
    // The pies in the chart area: sides, amount, quantity.
    // Made if the tab was not shown yet.
    QChart* chart(int at) const;

    void setDayMode(bool day);

    void execAll();
    void cancelAll();
    void cancelSelectedOrder();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ensureCharts();
    // What became of a road, told once: nothing when it all went or the user said no.
    void tellResult(const struct BatchResult& result, const QString& header, const QString& left);
    void addCharts();
    void refreshCharts();
    // Reads the stored removals again and takes out the pending rows another terminal of the
    // user took out meanwhile; whether any went.
    bool followStoredRemovals();
    void followSelection();
    // The link did not take what the user confirmed: said in a box, nothing shown as done.
    void tellNotSent(const QString& header, const QString& what, const QStringList& reasons);

    std::unique_ptr<Ui::BasketMainTabView> ui_;
    BasketTotalsModel* totals_ = nullptr;
    QSortFilterProxyModel* sortedTotals_ = nullptr;
    ExecutionsController* executionsOrder_ = nullptr;
    std::array<QChart*, 3> charts_{};
    bool day_ = false;
    std::array<QPieSeries*, 3> pies_{};
    // Each pie's legend, one label per slice beside it, and the card the pie and its legend share.
    std::array<std::array<QLabel*, 3>, 3> legends_{};
    std::array<QWidget*, 3> cards_{};
    // The broker's totals without the orders taken out here, on the totals row and the pies.
    void showTotals();

    BasketActions actions_;
    // order id -> report shown and its mark: a row the broker stops reporting keeps its report
    // and takes the mark Ruteo shows.
    std::map<std::string, std::pair<std::uint64_t, std::string>> shownSeq_;
    std::string basketId_;
    std::optional<messages::Basket> reported_;         // the broker's latest totals
    std::map<std::string, messages::Order> takenOut_;  // removed orders as last reported
};
