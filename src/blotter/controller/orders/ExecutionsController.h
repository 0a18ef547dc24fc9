#pragma once

#include "blotter/model/orders/OrdersFilterProxy.h"
#include "blotter/model/orders/OrdersTableModel.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTableView;
class RoutingController;
class RowHold;

// The reusable orders table (view "Executions"): one order per row in 31 columns, filtered by
// the blotter's bar and sorted by "Fecha Ingreso", latest first, at the start. The owner fills
// rows() (a table model); the table binds its filter to the blotter once the blotter exists.
// UI thread only.
class ExecutionsController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 200;
    static constexpr int kRetryMs = 50;

    explicit ExecutionsController(QWidget* parent = nullptr);
    ~ExecutionsController() override;

    OrdersTableModel* rows() const { return rows_; }
    OrdersFilterProxy* shown() const { return shown_; }
    QTableView* tableExecutionReports() const { return table_; }

    // The rows as the table shows them: filtered, in the table's order.
    std::vector<messages::Order> shownOrders() const;
    // The order of the selected row, if any.
    std::optional<messages::Order> selectedOrder() const;
    // Selects the shown row of this order id; false when no shown row has it. The program's own
    // choice: the click handler is not told.
    bool selectOrder(const std::string& id);
    // No row selected; the click handler is not told.
    void clearSelection();

    // The basket layout: a first column "Delete" whose "X" takes a pending-new order out of
    // this table (the server is not told); quantities with every decimal they have.
    void basketOrder();
    void deleteShownRow(int row);

    // The compact layout: hides eleven columns. Applied again with every user record, and
    // undone for a record that is not compact.
    void isLight();

    // The filter follows this blotter's bar from now on (not for a table that keeps its own).
    void bindFiltersToPredicate(RoutingController* routing);
    // The table's filter is its holder's from now on: the registered blotter's bar no longer
    // reaches it; none given shows every row.
    void keepOwnFilter(const std::optional<OrdersFilter>& filter = std::nullopt);
    void setFilter(const std::optional<OrdersFilter>& filter);
    // Whether a shown row is of this order id.
    bool showsOrder(const std::string& id) const;
    // The holder's blotter: the filter follows its bar and a click chooses the order there.
    // A table nobody wires finds the registered blotter once it exists.
    void wireTo(RoutingController* routing);
    bool isWired() const { return wired_; }
    int retries() const { return retries_; }

    // What choosing a row does, by a click or by a key (the arrows, Home, End, page keys move the
    // selection); by default the blotter's order selection. Told once per row chosen, and again
    // when the chosen row is clicked again; a press on the "X" column chooses nothing.
    void setClickHandler(std::function<void(const messages::Order&)> handler);
    // Told of each order "X" took out of the table, after its row went.
    void setRemoveHandler(std::function<void(const messages::Order&)> handler);
    // Why "X" may not take this order out (empty: it may); asked before the row goes.
    void setRemovalRefusal(std::function<QString(const messages::Order&)> refusal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initialize();
    void wireAfterParentReady();
    void retryLater();
    void onClicked(const QModelIndex& index);
    // The table's selection moved (a click or a key): the row chosen goes to the click handler.
    void onSelectionChanged();
    void showFullColumns();
    // Shares the viewport's width among the shown columns, as their preferred widths say.
    void fitColumns();
    void scheduleFit();
    static constexpr int kSampledRows = 40;

    QTableView* table_ = nullptr;
    RowHold* hold_ = nullptr;
    OrdersTableModel* rows_ = nullptr;
    OrdersFilterProxy* shown_ = nullptr;
    std::function<void(const messages::Order&)> clickHandler_;
    std::function<void(const messages::Order&)> removeHandler_;
    std::function<QString(const messages::Order&)> removalRefusal_;
    int retries_ = 0;
    bool wired_ = false;
    bool ownFilter_ = false;
    QMetaObject::Connection routingFilter_;  // to the blotter's bar, while it is followed
    bool light_ = false;
    bool fitting_ = false;
    bool fitPending_ = false;
    // The selection the program sets itself is not the trader's choice.
    bool quiet_ = false;
    // The order whose row was chosen last: a re-sort or a re-list keeps the row selected without
    // choosing it again.
    std::string chosenId_;
    // The press under way has chosen its row already (its click then does not again), or lies on
    // the "X" column (it chooses nothing).
    bool pressChose_ = false;
    bool pressOnDelete_ = false;
};
