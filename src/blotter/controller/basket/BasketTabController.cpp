#include "blotter/controller/basket/BasketTabController.h"

#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"

#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/widgets/Questions.h"
#include "blotter/order/Confirmations.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/model/orders/BasketTotalsModel.h"
#include "blotter/utils/BasketRemovals.h"
#include "blotter/utils/StoreNotice.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_BasketMainTabView.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.BasketTabController");
    return logger;
}

// Done and left in the house colours of a buy and a sell; the sides as the orders show them;
// what was cancelled in a muted red.
const QColor kSliceColours[3][3] = {{QColor(0x2e, 0xa0, 0x43), QColor(0xd0, 0x3b, 0x3b), QColor()},
                                    {QColor(0x2f, 0x80, 0xed), QColor(0x8a, 0x94, 0xa6), QColor(0x9e, 0x4a, 0x4a)},
                                    {QColor(0x2f, 0x80, 0xed), QColor(0x8a, 0x94, 0xa6), QColor(0x9e, 0x4a, 0x4a)}};

}  // namespace

BasketTabController::BasketTabController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::BasketMainTabView>()), actions_(BasketRemovals::forSessionUser()) {
    ui_->setupUi(this);
    executionsOrder_ = new ExecutionsController(ui_->ordersBox);
    executionsOrder_->setObjectName(QStringLiteral("executionsOrder"));
    ui_->ordersBoxLayout->addWidget(executionsOrder_);

    // The basket layout of the orders table.
    auto* orders = executionsOrder_->tableExecutionReports();
    orders->setColumnHidden(OrdersTableModel::HandlInst, true);
    orders->setColumnHidden(OrdersTableModel::SettlType, true);
    orders->setColumnHidden(OrdersTableModel::Username, false);
    orders->setColumnHidden(OrdersTableModel::Basket, false);
    orders->setColumnHidden(OrdersTableModel::Iceberg, true);
    orders->setColumnHidden(OrdersTableModel::ExecType, true);
    executionsOrder_->basketOrder();
    // Taken out with "X": gone from this basket for good, whatever the server reports later.
    executionsOrder_->setRemoveHandler([this](const messages::Order& order) {
        if (!actions_.removed(order.id()))
            StoreNotice::notKept(
                QString::fromUtf8("La orden %1 quitada del basket").arg(BasketActions::orderName(order)));
        takenOut_[order.id()] = order;
        OrdersModel::instance().removeBasketOrder(basketId_, order.id());
        showTotals();
        refreshCharts();
    });
    // Pending here may mean sent and not yet answered: what went out is never taken out.
    executionsOrder_->setRemovalRefusal([this](const messages::Order& order) {
        if (!actions_.wasSent(order.id()))
            return QString();
        return QString::fromUtf8("La orden %1 ya se envió al servidor: no se quita del basket; cancélela con \"Cxl "
                                 "Order\" cuando el servidor la acepte.")
            .arg(BasketActions::orderName(order));
    });

    totals_ = new BasketTotalsModel(this);
    sortedTotals_ = new QSortFilterProxyModel(this);
    sortedTotals_->setSortRole(BasketTotalsModel::SortRole);
    sortedTotals_->setSourceModel(totals_);
    ui_->basketMainTable->setModel(sortedTotals_);
    // Every header whole, the room left shared: the table fills the tab's width.
    ColumnFit::install(ui_->basketMainTable);
    ui_->basketMainTable->verticalHeader()->setDefaultSectionSize(22);

    // At least 80 wide (the form), and as wide as the text in the sheet's font.
    for (auto* button : {ui_->execButton, ui_->cancelOrder, ui_->cancelAll})
        button->setAutoDefault(false);
    // A hidden "Cxl Order" keeps its place: "Cxl All" does not move.
    auto policy = ui_->cancelOrder->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ui_->cancelOrder->setSizePolicy(policy);
    connect(ui_->execButton, &QPushButton::clicked, this,
            [this] { logAndContinue(log(), "execAll", [&] { execAll(); }); });
    connect(ui_->cancelAll, &QPushButton::clicked, this,
            [this] { logAndContinue(log(), "cancelAll", [&] { cancelAll(); }); });
    connect(ui_->cancelOrder, &QPushButton::clicked, this,
            [this] { logAndContinue(log(), "cancelOrder", [&] { cancelSelectedOrder(); }); });
    connect(orders->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { logAndContinue(log(), "selection", [&] { followSelection(); }); });
    // A report may change the selected order's status.
    connect(executionsOrder_->rows(), &QAbstractItemModel::dataChanged, this,
            [this] { logAndContinue(log(), "selection", [&] { followSelection(); }); });
    // The pies are made when the tab is first shown: a basket no one looks at costs no charts.
    setDayMode(false);
}

void BasketTabController::showEvent(QShowEvent* event) {
    logAndContinue(log(), "charts", [&] { ensureCharts(); });
    QWidget::showEvent(event);
}

QChart* BasketTabController::chart(int at) const {
    const_cast<BasketTabController*>(this)->ensureCharts();
    return charts_[static_cast<std::size_t>(at)];
}

void BasketTabController::ensureCharts() {
    if (!charts_[0])
        addCharts();
}

BasketTabController::~BasketTabController() = default;

QTableView* BasketTabController::basketMainTable() const { return ui_->basketMainTable; }
QPushButton* BasketTabController::execButton() const { return ui_->execButton; }
QPushButton* BasketTabController::cancelOrder() const { return ui_->cancelOrder; }
QPushButton* BasketTabController::cancelAllButton() const { return ui_->cancelAll; }
QWidget* BasketTabController::chartContainer() const { return ui_->chartContainer; }

void BasketTabController::apply(const OrdersModel::BasketState& state) {
    if (state.totalsSeq != 0) {
        basketId_ = state.totals.basketid();
        actions_.setBasket(basketId_);
        reported_ = state.totals;
    }
    for (const auto& row : state.orders) {
        if (actions_.wasRemoved(row.order.id())) {
            if (BasketActions::isPending(row.order.ordstatus())) {
                // Removed in an earlier run: the broker still lists and counts it.
                takenOut_[row.order.id()] = row.order;
                continue;
            }
            // It went out after all: shown again, so that it can be cancelled.
            actions_.restored(row.order.id());
            takenOut_.erase(row.order.id());
        }
        const std::pair<std::uint64_t, std::string> shown{row.seq, row.review};
        auto [at, added] = shownSeq_.try_emplace(row.order.id(), shown);
        if (!added && at->second == shown)
            continue;
        at->second = shown;
        actions_.reported(row.order);
        executionsOrder_->rows()->upsert(row.order, row.review);
    }
    showTotals();
    refreshCharts();
    followSelection();
}

bool BasketTabController::followStoredRemovals() {
    actions_.reloadRemovals();
    OrdersTableModel* rows = executionsOrder_->rows();
    bool taken = false;
    for (int r = rows->rowCount() - 1; r >= 0; --r) {
        const messages::Order order = rows->orderAt(r);
        if (!BasketActions::isPending(order.ordstatus()) || actions_.wasSent(order.id()) ||
            !actions_.wasRemoved(order.id()))
            continue;
        takenOut_[order.id()] = order;
        shownSeq_.erase(order.id());
        OrdersModel::instance().removeBasketOrder(basketId_, order.id());
        rows->removeRowAt(r);
        taken = true;
    }
    return taken;
}

void BasketTabController::showTotals() {
    // The totals leave out what is taken out, by this terminal or another of the user's.
    followStoredRemovals();
    if (!reported_)
        return;
    std::vector<messages::Order> removed;
    for (const auto& [id, order] : takenOut_)
        removed.push_back(order);
    totals_->setBasket(BasketActions::withoutOrders(*reported_, removed));
}

void BasketTabController::addCharts() {
    const auto shape = BasketTotalsModel::pies(messages::Basket());
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        auto* series = new QPieSeries();
        const int slices = shape[i].thirdName.isEmpty() ? 2 : 3;
        for (int s = 0; s < slices; ++s) {
            series->append(QString(), 0);
            series->slices().at(s)->setColor(kSliceColours[i][s]);
        }
        auto* chart = new QChart();
        chart->addSeries(series);
        // The legend is a column of labels beside the pie: the chart's own, in a row under it,
        // shortens the amount pie's labels to "Total Amou..." in a third of the window.
        chart->legend()->hide();
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setBackgroundRoundness(0);
        auto* card = new QWidget(ui_->chartContainer);
        card->setObjectName(QStringLiteral("basketPieCard%1").arg(i));
        card->setAttribute(Qt::WA_StyledBackground);
        auto* cardLayout = new QHBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 8, 0);
        auto* view = new QChartView(chart, card);
        view->setObjectName(QStringLiteral("basketPie%1").arg(i));
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(200);
        view->setMinimumWidth(140);
        cardLayout->addWidget(view, 1);
        auto* legend = new QVBoxLayout();
        legend->addStretch();
        for (int s = 0; s < slices; ++s) {
            auto* row = new QHBoxLayout();
            auto* swatch = new QLabel(card);
            swatch->setFixedSize(10, 10);
            swatch->setStyleSheet(QStringLiteral("background: %1;").arg(kSliceColours[i][s].name()));
            auto* text = new QLabel(card);
            text->setObjectName(QStringLiteral("basketPie%1Legend%2").arg(i).arg(s));
            text->setTextFormat(Qt::PlainText);
            row->addWidget(swatch);
            row->addWidget(text, 1);
            legend->addLayout(row);
            legends_[i][static_cast<std::size_t>(s)] = text;
        }
        legend->addStretch();
        cardLayout->addLayout(legend);
        ui_->chartContainerLayout->addWidget(card);
        charts_[i] = chart;
        pies_[i] = series;
        cards_[i] = card;
    }
    setDayMode(day_);
    refreshCharts();
}

void BasketTabController::refreshCharts() {
    if (!charts_[0])
        return;
    const messages::Basket basket = totals_->basket().value_or(messages::Basket());
    const auto pies = BasketTotalsModel::pies(basket);
    for (std::size_t i = 0; i < pies.size(); ++i) {
        const auto& pie = pies[i];
        charts_[i]->setTitle(pie.title);
        // The amount pie holds percentages; the others counts and quantities.
        auto label = [i](const QString& name, double v) {
            return name + QStringLiteral(": ") +
                   (i == 1 ? BasketTotalsModel::percentText(v) : BasketTotalsModel::quantityText(v));
        };
        auto* first = pies_[i]->slices().at(0);
        auto* second = pies_[i]->slices().at(1);
        // A pie draws shares: a negative or missing figure draws as none.
        first->setValue(std::max(0.0, pie.first));
        second->setValue(std::max(0.0, pie.second));
        first->setLabel(label(pie.firstName, pie.first));
        second->setLabel(label(pie.secondName, pie.second));
        if (pies_[i]->count() > 2) {
            auto* third = pies_[i]->slices().at(2);
            third->setValue(std::max(0.0, pie.third));
            third->setLabel(label(pie.thirdName, pie.third));
        }
        for (int s = 0; s < pies_[i]->count(); ++s)
            if (QLabel* legend = legends_[i][static_cast<std::size_t>(s)])
                legend->setText(pies_[i]->slices().at(s)->label());
    }
}

void BasketTabController::setDayMode(bool day) {
    day_ = day;
    executionsOrder_->rows()->setDayMode(day);
    const QColor text = day ? QColor(0x20, 0x20, 0x20) : QColor(0xe6, 0xe6, 0xe6);
    const QColor background = day ? QColor(0xf4, 0xf4, 0xf4) : QColor(0x26, 0x26, 0x26);
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        if (!charts_[i])
            continue;
        charts_[i]->setBackgroundBrush(background);
        charts_[i]->setTitleBrush(text);
        // The legend sits on the pie's own background, in the pie's text colour.
        cards_[i]->setStyleSheet(QStringLiteral("QWidget#%1, QWidget#%1 QChartView { background: %2; border: none; }")
                                     .arg(cards_[i]->objectName(), background.name()));
        for (QLabel* legend : legends_[i])
            if (legend)
                legend->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text.name()));
    }
}

void BasketTabController::followSelection() {
    const auto selected = executionsOrder_->selectedOrder();
    if (!selected) {
        // Nothing selected: nothing to cancel; the button keeps its place and looks.
        ui_->cancelOrder->setEnabled(false);
        return;
    }
    const bool cancellable = BasketActions::isCancellable(selected->ordstatus());
    ui_->cancelOrder->setVisible(cancellable);
    ui_->cancelOrder->setEnabled(cancellable);
}

void BasketTabController::execAll() {
    // What another terminal took out meanwhile is neither asked about nor sent, and the totals
    // say what is sent.
    if (followStoredRemovals()) {
        showTotals();
        refreshCharts();
    }
    // The orders asked about are the ones sent: reports applied while the question is open
    // change nothing of the list (the desk refuses one that left meanwhile, with its reason).
    const BatchResult result =
        Repository::orderDesk().execAll(actions_, basketId_, executionsOrder_->rows()->orders(),
                                        [this](const Outgoing& o) { return Questions::ask(this, o); });
    tellResult(result, QString::fromUtf8("Las órdenes no se enviaron"), QString::fromUtf8("Sin enviar"));
}

void BasketTabController::cancelAll() {
    const BatchResult result = Repository::orderDesk().cancelAll(
        basketId_, executionsOrder_->rows()->orders(), [this](const Outgoing& o) { return Questions::ask(this, o); });
    tellResult(result, QString::fromUtf8("La cancelación no se envió"), QString::fromUtf8("Sin cancelar"));
}

void BasketTabController::cancelSelectedOrder() {
    const auto asked = executionsOrder_->selectedOrder();
    if (!asked)
        return;
    // The order the question named, whatever was selected meanwhile.
    const BatchResult result = Repository::orderDesk().cancelOrder(
        basketId_, *asked, [this](const Outgoing& o) { return Questions::ask(this, o); });
    tellResult(result, QString::fromUtf8("La cancelación no se envió"), QString::fromUtf8("Sin cancelar"));
}

void BasketTabController::tellResult(const BatchResult& result, const QString& header, const QString& left) {
    if (result.outcome == Sending::Sent || result.outcome == Sending::Declined)
        return;
    if (result.outcome == Sending::Refused) {
        Dialogs::alert(this, {QMessageBox::Warning, QStringLiteral("Basket"), header, result.refused.join(u'\n')});
        return;
    }
    tellNotSent(header,
                QStringLiteral("%1: %2 de %3.")
                    .arg(left, Confirmations::orderCount(result.total - result.sent))
                    .arg(result.total),
                result.refused);
}

void BasketTabController::tellNotSent(const QString& header, const QString& what, const QStringList& reasons) {
    const QString noLink = QString::fromUtf8(OrderDesk::kNoLink);
    const bool linkOnly =
        std::all_of(reasons.begin(), reasons.end(), [&](const QString& r) { return r.endsWith(noLink); });
    // A dropped link is said once; any other refusal is named order by order.
    const QString text =
        linkOnly ? noLink + QLatin1Char(' ') + what : what + QLatin1Char('\n') + reasons.join(QLatin1Char('\n'));
    Dialogs::alert(this, {QMessageBox::Warning, QStringLiteral("Basket"), header, text});
}
