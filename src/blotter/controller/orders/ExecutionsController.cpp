#include "blotter/controller/orders/ExecutionsController.h"

#include "blotter/order/BasketActions.h"
#include "blotter/controller/widgets/TableText.h"
#include "blotter/controller/widgets/GridLines.h"
#include "blotter/controller/widgets/RowHold.h"

#include "blotter/controller/orders/OrderCellDelegate.h"
#include "blotter/controller/orders/OrdersTableView.h"
#include "blotter/controller/widgets/LinkNotice.h"
#include "blotter/controller/orders/RoutingController.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QFont>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.ExecutionsController");
    return logger;
}

}  // namespace

ExecutionsController::ExecutionsController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Executions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new OrdersTableView(this);
    table_->setObjectName(QStringLiteral("tableExecutionReports"));
    table_->setProperty("class", QStringLiteral("table-execution-style"));
    table_->setAccessibleName(QString::fromUtf8("Órdenes"));
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    // One height for every row: the view finds rows by arithmetic, whatever their number.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setWordWrap(false);
    drawCellsWithoutShaping(table_);
    drawGridOnce(table_);
    table_->setItemDelegate(new OrderCellDelegate(table_));
    layout->addWidget(table_);
    rows_ = new OrdersTableModel(this);
    shown_ = new OrdersFilterProxy(this);
    shown_->setOrdersModel(rows_);
    // While the link is down the rows are the last known, and stay so until the new session's
    // replay has updated them: what is shown then may be what another session changed.
    const auto stale = [](bool linkDown) {
        return linkDown || OrdersModel::instance().ordersKnowledge() == OrdersKnowledge::Replaying;
    };
    LinkNotice::install(this, layout, 0, [this, stale](bool lastKnown) { rows_->setLastKnown(stale(lastKnown)); });
    connect(&OrdersModel::instance(), &OrdersModel::ordersKnowledgeChanged, this, [this, stale] {
        logAndContinue(log(), "ordersKnowledgeChanged",
                       [&] { rows_->setLastKnown(stale(UserModel::instance().linkDown())); });
    });
    clickHandler_ = [](const messages::Order& order) {
        if (auto* routing = RoutingController::current())
            routing->onOrderClicked(order);
    };
    try {
        initialize();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

ExecutionsController::~ExecutionsController() = default;

void ExecutionsController::initialize() {
    // The rows under the trader's pointer hold still while it rests on them.
    hold_ = RowHold::install(table_, shown_, RowHold::column(OrdersTableModel::Id),
                             {QStringLiteral("orden nueva"), QString::fromUtf8("órdenes nuevas")});
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(20);
    for (int c = 0; c < OrdersTableModel::ColumnCount; ++c) {
        const auto& info = OrdersTableModel::columnInfo(c);
        table_->setColumnWidth(c, std::max(info.width, info.minimumWidth));
        table_->setColumnHidden(c, !info.shownAtStart);
    }
    connect(table_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { logAndContinue(log(), "click", [&] { onClicked(index); }); });
    // A row is chosen by a click or a key alike: what the table highlights is the order chosen.
    // The hold has refused a press on a row that went or just moved before the view saw it, and
    // a row that went takes no keys (it is not enabled).
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { logAndContinue(log(), "selection", [&] { onSelectionChanged(); }); });
    table_->setSortingEnabled(true);
    table_->sortByColumn(OrdersTableModel::Time, Qt::DescendingOrder);
    table_->viewport()->installEventFilter(this);
    // The widths follow the fonts, which change with the style.
    table_->installEventFilter(this);
    header->installEventFilter(this);
    connect(rows_, &QAbstractItemModel::rowsInserted, this, [this] { scheduleFit(); });
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] { scheduleFit(); });
    // After the including view has loaded: the blotter may be built after its tables.
    QTimer::singleShot(0, this,
                       [this] { logAndContinue(log(), "wireAfterParentReady", [&] { wireAfterParentReady(); }); });
    if (UserModel::instance().isLight())
        isLight();
    // The user record may arrive after the table is built: its layout follows the record.
    connect(&UserModel::instance(), &UserModel::lightChanged, this, [this](bool light) {
        logAndContinue(log(), "lightChanged", [&] {
            if (light)
                isLight();
            else
                showFullColumns();
        });
    });
}

void ExecutionsController::isLight() {
    light_ = true;
    for (auto column : OrdersTableModel::lightHiddenColumns())
        table_->setColumnHidden(column, true);
    fitColumns();
}

void ExecutionsController::showFullColumns() {
    if (!light_)
        return;
    light_ = false;
    for (auto column : OrdersTableModel::lightHiddenColumns())
        table_->setColumnHidden(column, !OrdersTableModel::columnInfo(column).shownAtStart);
    fitColumns();
}

void ExecutionsController::wireAfterParentReady() {
    if (wired_)
        return;
    RoutingController* routing = RoutingController::current();
    if (!routing) {
        retryLater();
        return;
    }
    bindFiltersToPredicate(routing);
    wired_ = true;
    BLOG_INFO(log(), "ExecutionsController: wiring diferido completo.");
}

void ExecutionsController::retryLater() {
    const int n = retries_++;
    if (n >= kMaxRetries) {
        BLOG_WARN(log(),
                  "PrincipalController/RoutingController no disponibles tras {} reintentos; omito wiring diferido.",
                  n + 1);
        return;
    }
    QTimer::singleShot(kRetryMs, this,
                       [this] { logAndContinue(log(), "wireAfterParentReady", [&] { wireAfterParentReady(); }); });
}

void ExecutionsController::bindFiltersToPredicate(RoutingController* routing) {
    disconnect(routingFilter_);
    if (ownFilter_)
        return;
    QPointer<RoutingController> source(routing);
    routingFilter_ = connect(routing, &RoutingController::filtersChanged, this, [this, source] {
        if (source)
            shown_->setFilter(source->filter());
    });
    shown_->setFilter(routing->filter());
}

void ExecutionsController::keepOwnFilter(const std::optional<OrdersFilter>& filter) {
    ownFilter_ = true;
    disconnect(routingFilter_);
    setFilter(filter);
}

void ExecutionsController::setFilter(const std::optional<OrdersFilter>& filter) { shown_->setFilter(filter); }

bool ExecutionsController::showsOrder(const std::string& id) const {
    for (int r = 0; r < shown_->rowCount(); ++r)
        if (rows_->orderAt(shown_->mapToSource(shown_->index(r, 0)).row()).id() == id)
            return true;
    return false;
}

void ExecutionsController::wireTo(RoutingController* routing) {
    if (!routing)
        return;
    bindFiltersToPredicate(routing);
    QPointer<RoutingController> blotter(routing);
    clickHandler_ = [blotter](const messages::Order& order) {
        if (blotter)
            blotter->onOrderClicked(order);
    };
    wired_ = true;
}

void ExecutionsController::setClickHandler(std::function<void(const messages::Order&)> handler) {
    clickHandler_ = std::move(handler);
}

void ExecutionsController::setRemoveHandler(std::function<void(const messages::Order&)> handler) {
    removeHandler_ = std::move(handler);
}

void ExecutionsController::setRemovalRefusal(std::function<QString(const messages::Order&)> refusal) {
    removalRefusal_ = std::move(refusal);
}

void ExecutionsController::basketOrder() {
    // A basket tab shows its whole basket: "Exec All" and "Cxl All" act on every order of it.
    keepOwnFilter();
    rows_->setDeleteColumn(true);
    table_->setColumnWidth(OrdersTableModel::DeleteColumn, 50);
    // First in view, as the pre-typed table's: a table wider than its pane scrolls the other
    // columns sideways and "X" stays where the table starts. Only its place on screen moves;
    // every column keeps its number.
    auto* header = table_->horizontalHeader();
    header->moveSection(header->visualIndex(OrdersTableModel::DeleteColumn), 0);
    // The column that came drops the rows' sort below the header, which still shows it.
    table_->sortByColumn(header->sortIndicatorSection(), header->sortIndicatorOrder());
    scheduleFit();
}

void ExecutionsController::deleteShownRow(int row) {
    const QModelIndex source = shown_->mapToSource(shown_->index(row, 0));
    if (!source.isValid())
        return;
    const messages::Order order = rows_->orderAt(source.row());
    if (order.ordstatus() != messages::PENDING_NEW) {
        Notifier::INSTANCE().notifyError(
            QStringLiteral("Error"),
            QString::fromUtf8("Solo se quita una orden sin enviar (PENDING_NEW): %1 ya está en el servidor.")
                .arg(BasketActions::orderName(order)));
        return;
    }
    if (const QString why = removalRefusal_ ? removalRefusal_(order) : QString(); !why.isEmpty()) {
        Notifier::INSTANCE().notifyError(QStringLiteral("Error"), why);
        return;
    }
    rows_->removeRowAt(source.row());
    if (removeHandler_)
        removeHandler_(order);
    // Only this view forgets it: nothing is sent, so the text says no more than that.
    Notifier::INSTANCE().notifyInfo(
        QStringLiteral("Orden quitada"),
        QString::fromUtf8("La orden %1 se quitó del basket; al servidor no se le envió nada.")
            .arg(BasketActions::orderName(order)));
}

void ExecutionsController::onClicked(const QModelIndex& index) {
    if (rows_->hasDeleteColumn() && index.column() == OrdersTableModel::DeleteColumn) {
        // The row under the pointer, which may not be the sorted list's row of that place.
        if (const QModelIndex shown = hold_->mapToSource(index); shown.isValid())
            deleteShownRow(shown.row());
        return;
    }
    // The press chose its row already; a click on the chosen row chooses it again (the ticket
    // takes its values anew).
    if (std::exchange(pressChose_, false))
        return;
    const auto order = selectedOrder();
    if (!order) {
        BLOG_ERROR(log(), "No order selected. `selectedItem` is null.");
        return;
    }
    if (clickHandler_)
        clickHandler_(*order);
}

void ExecutionsController::onSelectionChanged() {
    const auto order = selectedOrder();
    const std::string id = order ? order->id() : std::string();
    // A re-sort, a re-list or a report keeps the same order selected: it is not chosen again.
    if (id == chosenId_)
        return;
    chosenId_ = id;
    // Only the trader's press or key chooses: the program's own selection and what the rows'
    // changes do to it are no choice.
    const auto* view = qobject_cast<const OrdersTableView*>(table_);
    if (quiet_ || !order || pressOnDelete_ || !view || !view->choosing())
        return;
    pressChose_ = true;
    if (clickHandler_)
        clickHandler_(*order);
}

std::vector<messages::Order> ExecutionsController::shownOrders() const {
    std::vector<messages::Order> out;
    out.reserve(static_cast<std::size_t>(shown_->rowCount()));
    for (int r = 0; r < shown_->rowCount(); ++r)
        out.push_back(rows_->orderAt(shown_->mapToSource(shown_->index(r, 0)).row()));
    return out;
}

std::optional<messages::Order> ExecutionsController::selectedOrder() const {
    const auto rows = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return std::nullopt;
    const QModelIndex source = shown_->mapToSource(hold_->mapToSource(rows.first()));
    if (!source.isValid())
        return std::nullopt;
    return rows_->orderAt(source.row());
}

bool ExecutionsController::selectOrder(const std::string& id) {
    for (int r = 0; r < shown_->rowCount(); ++r) {
        const QModelIndex at = shown_->index(r, 0);
        if (rows_->orderAt(shown_->mapToSource(at).row()).id() == id) {
            // A row still waiting to be shown is not selected.
            const QModelIndex inView = hold_->mapFromSource(at);
            if (!inView.isValid())
                return false;
            const QScopedValueRollback<bool> quiet(quiet_, true);
            table_->selectRow(inView.row());
            return true;
        }
    }
    return false;
}

void ExecutionsController::clearSelection() {
    const QScopedValueRollback<bool> quiet(quiet_, true);
    if (auto* selection = table_->selectionModel())
        selection->clear();
}

bool ExecutionsController::eventFilter(QObject* watched, QEvent* event) {
    const bool button = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
                        event->type() == QEvent::MouseButtonRelease;
    // Only the primary button's press chooses a row: another button would move the highlight and
    // choose nothing, and a drag would choose a row the hold did not judge.
    if (watched == table_->viewport() && button && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return true;
    if (watched == table_->viewport() && event->type() == QEvent::MouseMove &&
        static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
        return true;
    // Seen before the hold's filter: a press it refuses starts afresh too.
    if (watched == table_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        pressChose_ = false;
        const QModelIndex at = table_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        pressOnDelete_ = rows_->hasDeleteColumn() && at.column() == OrdersTableModel::DeleteColumn;
    } else if (watched == table_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The press has made its selection by now; a key after it chooses as keys do.
        pressOnDelete_ = false;
    }
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    else if ((watched == table_ || watched == table_->horizontalHeader()) && event->type() == QEvent::FontChange)
        scheduleFit();
    return QWidget::eventFilter(watched, event);
}

void ExecutionsController::scheduleFit() {
    if (fitPending_)
        return;
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
        fitPending_ = false;
        fitColumns();
    });
}

void ExecutionsController::fitColumns() {
    if (fitting_)
        return;
    fitting_ = true;
    // Each shown column at least as wide as its header; the room left shared as the preferred
    // widths say. When even the headers do not fit, the table scrolls sideways.
    const int available = table_->viewport()->width();
    const QFontMetrics cellMetrics(table_->font());
    std::vector<int> least(OrdersTableModel::ColumnCount, 0);
    int needed = 0;
    int preferred = 0;
    if (rows_->hasDeleteColumn()) {
        // Wide enough for its header, in the font the style gives.
        const int width = std::max(50, table_->horizontalHeader()->sectionSizeHint(OrdersTableModel::DeleteColumn));
        table_->setColumnWidth(OrdersTableModel::DeleteColumn, width);
        needed += width;
    }
    for (int c = 0; c < OrdersTableModel::ColumnCount; ++c) {
        if (table_->isColumnHidden(c))
            continue;
        const auto& info = OrdersTableModel::columnInfo(c);
        // The header as the style draws it (font, padding, sort arrow).
        const int header = table_->horizontalHeader()->sectionSizeHint(c);
        int widest = 0;
        // The values of the first rows on screen, so numbers and words show whole.
        for (int r = 0; r < std::min(shown_->rowCount(), kSampledRows); ++r)
            widest = std::max(widest, cellMetrics.horizontalAdvance(shown_->index(r, c).data().toString()));
        least[static_cast<std::size_t>(c)] = std::max({header, widest + 18, info.minimumWidth, 20});
        needed += least[static_cast<std::size_t>(c)];
        preferred += info.width;
    }
    const int spare = std::max(0, available - needed);
    if (preferred > 0) {
        for (int c = 0; c < OrdersTableModel::ColumnCount; ++c) {
            if (table_->isColumnHidden(c))
                continue;
            const int extra = spare * OrdersTableModel::columnInfo(c).width / preferred;
            table_->setColumnWidth(c, least[static_cast<std::size_t>(c)] + extra);
        }
    }
    fitting_ = false;
}
