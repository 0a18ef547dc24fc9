#include "blotter/controller/shell/NotificationController.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/model/NotificationTableModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/controller/shell/ServiceStateText.h"
#include "ui_Notification.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QEvent>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <array>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.NotificationController");
    return l;
}

// Width bounds of each column of the console.
struct ColumnSpec {
    int min;
    int max;  // 0: may grow
};

constexpr std::array<ColumnSpec, NotificationTableModel::ColumnCount> kColumns{{
    {100, 100},  // Hour
    {100, 180},  // Action
    {150, 150},  // Type
    {150, 0},    // Message
    {100, 0},    // Title
    {150, 0},    // Comments
    {80, 0},     // Security Exchange
    {80, 0},     // Component
    {80, 0},     // State
}};

}  // namespace

NotificationController::NotificationController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Notification>()) {
    ui_->setupUi(this);
    // Level colours follow the style the window opens in, as its sheet does.
    model_ = new NotificationTableModel(Repository::dayMode(), Repository::zoneID(), this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(NotificationTableModel::SortRole);
    proxy_->setDynamicSortFilter(true);

    auto* table = ui_->notificationTableView;
    table->setModel(proxy_);
    auto* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(20);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Newest first.
    table->setSortingEnabled(true);
    table->sortByColumn(NotificationTableModel::time, Qt::DescendingOrder);
    table->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (!fitting_)
            fitColumns(logical, newSize);
    });
    // Room for every column a little beyond its minimum, a few rows high.
    ScreenFit::fit(this, QSize(1200, 400));
    fitColumns();

    logAndContinue(log(), "NotificationController", [&] { model_->append(Repository::consoleNotifications()); });
    fitColumns();
    connectModels();
}

NotificationController::~NotificationController() = default;

void NotificationController::showServiceStates() {
    logAndContinue(log(), "showServiceStates", [this] {
        const auto states = UserModel::instance().services().states();
        ui_->serviceStates->setText(ServiceStateText::summary(states));
        ui_->serviceStates->setToolTip(ServiceStateText::list(states));
    });
}

void NotificationController::connectModels() {
    // The model emits on this thread; the console as context ends the connection with it.
    // Which of the broker's services are down now, above the entries that tell when.
    connect(&UserModel::instance().services(), &ServiceStates::statesChanged, this, [this] { showServiceStates(); });
    showServiceStates();
    connect(&UserModel::instance(), &UserModel::consoleAppended, this,
            [this](const std::vector<messages::Notification>& rows) { addNotifications(rows); });
}

void NotificationController::addNotifications(const std::vector<messages::Notification>& rows) {
    logAndContinue(log(), "addNotifications", [&] { model_->append(rows); });
    fitColumns();
}

const std::vector<messages::Notification>& NotificationController::getData() const { return model_->rows(); }

int NotificationController::minimumWidth(int column) {
    return column >= 0 && column < NotificationTableModel::ColumnCount ? kColumns[static_cast<std::size_t>(column)].min
                                                                       : 0;
}

int NotificationController::maximumWidth(int column) {
    return column >= 0 && column < NotificationTableModel::ColumnCount ? kColumns[static_cast<std::size_t>(column)].max
                                                                       : 0;
}

QList<int> NotificationController::columnWidths(int total, int pinned, int pinnedWidth, const QList<int>& content) {
    QList<int> widths(NotificationTableModel::ColumnCount);
    QList<bool> growable(NotificationTableModel::ColumnCount);
    int left = total;
    for (int c = 0; c < NotificationTableModel::ColumnCount; ++c) {
        const int hi = maximumWidth(c);
        // Room for the header and the values, as far as the column's maximum allows.
        int lo = minimumWidth(c);
        if (c < content.size())
            lo = std::max(lo, hi > 0 ? std::min(content[c], hi) : content[c]);
        if (c == pinned) {
            widths[c] = std::max(lo, hi > 0 ? std::min(pinnedWidth, hi) : pinnedWidth);
            growable[c] = false;
        } else {
            widths[c] = lo;
            growable[c] = hi == 0 || hi > lo;
        }
        left -= widths[c];
    }
    // Share what is left evenly; a column that reaches its maximum passes its share on.
    while (left > 0) {
        int open = 0;
        for (int c = 0; c < NotificationTableModel::ColumnCount; ++c)
            open += growable[c] ? 1 : 0;
        if (open == 0)
            break;
        const int share = std::max(1, left / open);
        for (int c = 0; c < NotificationTableModel::ColumnCount && left > 0; ++c) {
            if (!growable[c])
                continue;
            const int hi = maximumWidth(c);
            int add = std::min(share, left);
            if (hi > 0 && widths[c] + add >= hi) {
                add = hi - widths[c];
                growable[c] = false;
            }
            widths[c] += add;
            left -= add;
        }
    }
    return widths;
}

void NotificationController::fitColumns(int pinned, int pinnedWidth) {
    if (fitting_)
        return;
    fitting_ = true;
    logAndContinue(log(), "fitColumns", [&] {
        auto* header = ui_->notificationTableView->horizontalHeader();
        const auto widths =
            columnWidths(ui_->notificationTableView->viewport()->width(), pinned, pinnedWidth, contentWidths());
        for (int c = 0; c < NotificationTableModel::ColumnCount; ++c)
            header->resizeSection(c, widths[c]);
    });
    fitting_ = false;
}

QList<int> NotificationController::contentWidths() const {
    const QHeaderView* header = ui_->notificationTableView->horizontalHeader();
    const QAbstractItemView* view = ui_->notificationTableView;
    QList<int> content(NotificationTableModel::ColumnCount);
    for (int c = 0; c < NotificationTableModel::ColumnCount; ++c)
        content[c] = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
    return content;
}

// The window opens in its style's type (the day style's is bold and wider): as wide as its
// columns' titles and values need, as far as the screen allows, so none is a scroll away.
void NotificationController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!isWindow() || std::exchange(widened_, true))
        return;
    logAndContinue(log(), "showEvent", [this] {
        int least = 0;
        for (int w : columnWidths(0, -1, 0, contentWidths()))
            least += w;
        const int over = least - ui_->notificationTableView->viewport()->width();
        if (over > 0)
            ScreenFit::fit(this, size() + QSize(over, 0));
    });
}

bool NotificationController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->notificationTableView->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}
