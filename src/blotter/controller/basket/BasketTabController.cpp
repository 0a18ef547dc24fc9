#include "blotter/controller/basket/BasketTabController.h"

#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"

#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/model/orders/BasketTotalsModel.h"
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
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.BasketTabController");
    return logger;
}

// Done and left in the house colours of a buy and a sell; the sides as the orders show them.
const QColor kSliceColours[3][2] = {{QColor(0x2e, 0xa0, 0x43), QColor(0xd0, 0x3b, 0x3b)},
                                    {QColor(0x2f, 0x80, 0xed), QColor(0x8a, 0x94, 0xa6)},
                                    {QColor(0x2f, 0x80, 0xed), QColor(0x8a, 0x94, 0xa6)}};

}  // namespace

BasketTabController::BasketTabController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::BasketMainTabView>()) {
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
    addCharts();
}

BasketTabController::~BasketTabController() = default;

QTableView* BasketTabController::basketMainTable() const { return ui_->basketMainTable; }
QPushButton* BasketTabController::execButton() const { return ui_->execButton; }
QPushButton* BasketTabController::cancelOrder() const { return ui_->cancelOrder; }
QPushButton* BasketTabController::cancelAllButton() const { return ui_->cancelAll; }
QWidget* BasketTabController::chartContainer() const { return ui_->chartContainer; }

void BasketTabController::apply(const OrdersModel::BasketState& state) {
    if (state.totalsSeq != 0)
        totals_->setBasket(state.totals);
    for (const auto& row : state.orders) {
        auto [at, added] = shownSeq_.try_emplace(row.order.id(), row.seq);
        if (!added && at->second == row.seq)
            continue;
        at->second = row.seq;
        executionsOrder_->rows()->upsert(row.order);
    }
    refreshCharts();
    followSelection();
}

void BasketTabController::addCharts() {
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        auto* series = new QPieSeries();
        series->append(QString(), 0);
        series->append(QString(), 0);
        for (int s = 0; s < 2; ++s)
            series->slices().at(s)->setColor(kSliceColours[i][s]);
        auto* chart = new QChart();
        chart->addSeries(series);
        chart->legend()->setAlignment(Qt::AlignBottom);
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setBackgroundRoundness(0);
        auto* view = new QChartView(chart, ui_->chartContainer);
        view->setObjectName(QStringLiteral("basketPie%1").arg(i));
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(200);
        ui_->chartContainerLayout->addWidget(view);
        charts_[i] = chart;
        pies_[i] = series;
    }
    setDayMode(false);
    refreshCharts();
}

void BasketTabController::refreshCharts() {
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
    }
}

void BasketTabController::setDayMode(bool day) {
    executionsOrder_->rows()->setDayMode(day);
    for (auto* chart : charts_) {
        if (!chart)
            continue;
        const QColor text = day ? QColor(0x20, 0x20, 0x20) : QColor(0xe6, 0xe6, 0xe6);
        chart->setBackgroundBrush(day ? QColor(0xf4, 0xf4, 0xf4) : QColor(0x26, 0x26, 0x26));
        chart->setTitleBrush(text);
        chart->legend()->setLabelColor(text);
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

bool BasketTabController::alertRoute(const QString& text) {
    Dialogs::Message m;
    m.icon = QMessageBox::Question;
    m.title = QStringLiteral("Confirm Action");
    m.text = text;
    m.nightSheet = true;
    m.styleClass = QStringLiteral("alert-dialog");
    m.utility = true;
    return Dialogs::confirm(this, m);
}

void BasketTabController::execAll() {
    if (!alertRoute(QStringLiteral("Exec All")))
        return;
    Repository::orderDesk().execAll(actions_, executionsOrder_->rows()->orders());
}

void BasketTabController::cancelAll() {
    if (!alertRoute(QStringLiteral("Cancel All")))
        return;
    Repository::orderDesk().cancelAll(executionsOrder_->rows()->orders());
}

void BasketTabController::cancelSelectedOrder() {
    if (!alertRoute(QStringLiteral("Cancel Order")))
        return;
    if (const auto order = executionsOrder_->selectedOrder())
        Repository::orderDesk().cancelOrder(*order);
}
