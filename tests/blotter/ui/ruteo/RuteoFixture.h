#pragma once
// The main window's blotter without a server: orders reach it as the client actor hands them
// over, what it sends is recorded, confirmations answer from the dialog seam's queue.
#include "../ticket/TicketFixture.h"

#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/orders/OrdersTableModel.h"

#include <QtWidgets/QComboBox>

class RuteoFixture : public TicketFixture {
protected:
    // The window on screen with its ticket and the Ruteo tab in front.
    RoutingController* openRuteo() {
        ticket = openTicket();
        routing = window->routingViewController();
        for (auto* tabs : window->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(routing))
                    tabs->setCurrentIndex(i);
        drain();
        return routing;
    }

    static messages::Order order(const std::string& id, messages::OrderStatus status, double price = 100,
                                 messages::Side side = messages::BUY, const std::string& account = "CTA2") {
        messages::Order o;
        o.set_id(id);
        o.set_symbol("COPEC");
        o.set_ordstatus(status);
        o.set_side(side);
        o.set_account(account);
        o.set_securityexchange(messages::XSGO);
        o.set_ordtype(messages::LIMIT);
        o.set_settltype(messages::T2);
        o.set_orderqty(1000);
        o.set_leaves(1000);
        o.set_price(price);
        o.mutable_time()->set_seconds(1760000000 + static_cast<int>(std::hash<std::string>{}(id) % 1000));
        return o;
    }
    // Orders as the client actor hands them over, one report each.
    void deliver(const std::vector<messages::Order>& orders) {
        for (const auto& o : orders)
            OrdersModel::instance().applyOrder(o, ++seq);
        drain();
    }
    ExecutionsController* working() const { return routing->workingOrderController(); }
    ExecutionsController* executed() const { return routing->executionsOrderController(); }
    // The ids of the shown rows of a table, in its order.
    static std::vector<std::string> shownIds(ExecutionsController* table) {
        std::vector<std::string> ids;
        for (const auto& o : table->shownOrders())
            ids.push_back(o.id());
        return ids;
    }
    // The user clicks the shown row with this id.
    void clickOrder(ExecutionsController* table, const std::string& id) {
        QTableView* view = table->tableExecutionReports();
        const auto ids = shownIds(table);
        const auto at = std::find(ids.begin(), ids.end(), id);
        ASSERT_NE(at, ids.end()) << id;
        const QRect cell =
            view->visualRect(view->model()->index(static_cast<int>(at - ids.begin()), OrdersTableModel::Symbol));
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        drain();
    }

    // The pop-ups shown by what ran so far; the notifier then forgets them, so the same text
    // shows again.
    QStringList popupsNow() {
        drain();
        const QStringList out = takePopups();
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
        return out;
    }

    LanzadorController* ticket = nullptr;
    RoutingController* routing = nullptr;
    std::uint64_t seq = 0;
};
