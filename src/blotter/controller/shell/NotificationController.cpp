#include "blotter/controller/shell/NotificationController.h"

#include "blotter/Repository.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "blotter/model/Theme.h"
#include "ui_Notification.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QFont>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <array>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.NotificationController");
    return l;
}

struct ColumnSpec {
    const char* header;
    int min;
    int max;  // 0: may grow
};

constexpr std::array<ColumnSpec, NotificationController::ColumnCount> kColumns{{
    {"Hour", 100, 100},
    {"Action", 100, 180},
    {"Type", 150, 150},
    {"Message", 150, 0},
    {"Title", 100, 0},
    {"Comments", 150, 0},
    {"Security Exchange", 80, 0},
    {"Component", 80, 0},
    {"State", 80, 0},
}};

template <typename E>
QString nameOf(int number) {
    return QString::fromStdString(MessageUtils::enumName(google::protobuf::GetEnumDescriptor<E>(), number));
}

}  // namespace

// The console's entries; plain texts, with the level colours of the style the window opened in.
class NotificationController::Model : public QAbstractTableModel {
public:
    Model(bool day, QObject* parent) : QAbstractTableModel(parent), day_(day) {}

    const std::vector<messages::Notification>& rows() const { return rows_; }

    void append(const std::vector<messages::Notification>& rows) {
        if (rows.empty())
            return;
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        rows_.insert(rows_.end(), rows.begin(), rows.end());
        endInsertRows();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
            return {};
        return QString::fromLatin1(kColumns[static_cast<std::size_t>(section)].header);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
            return {};
        const auto& n = rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return text(n, index.column());
        case SortRole:
            if (index.column() == time)
                return QVariant::fromValue<qlonglong>(TimeGenerator::toEpochMillis(n.time()));
            return text(n, index.column());
        case RowClassRole:
            return Theme::consoleRowClass(n.level());
        case Qt::BackgroundRole: {
            const auto c = Theme::consoleRow(n.level(), day_);
            return c.background.isValid() ? QVariant(c.background) : QVariant();
        }
        case Qt::ForegroundRole: {
            const auto c = Theme::consoleRow(n.level(), day_);
            return c.foreground.isValid() ? QVariant(c.foreground) : QVariant();
        }
        default:
            return {};
        }
    }

private:
    static QVariant text(const messages::Notification& n, int column) {
        switch (column) {
        case time:
            return hourText(n.time());
        case action:
            return QString();
        case type:
            return nameOf<messages::TypeState>(n.typestate());
        case message:
            return QString::fromStdString(n.message());
        case title:
            return QString::fromStdString(n.title());
        case comments:
            return QString::fromStdString(n.comments());
        case securityExchange:
            return QString::fromStdString(n.securityexchange());
        case component:
            return nameOf<messages::Component>(n.component());
        case state:
            return nameOf<messages::Level>(n.level());
        default:
            return {};
        }
    }

    const bool day_;
    std::vector<messages::Notification> rows_;
};

NotificationController::NotificationController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Notification>()) {
    ui_->setupUi(this);
    setWindowTitle(QString());
    // Level colours follow the style the window opens in, as its sheet does.
    model_ = new Model(Repository::dayMode(), this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(SortRole);
    proxy_->setDynamicSortFilter(true);

    auto* table = ui_->notificationTableView;
    table->setModel(proxy_);
    auto* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(20);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Newest first.
    table->setSortingEnabled(true);
    table->sortByColumn(time, Qt::DescendingOrder);
    table->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (!fitting_)
            fitColumns(logical, newSize);
    });
    // Room for every column a little beyond its minimum, a few rows high.
    resize(1200, 400);
    fitColumns();

    logAndContinue(log(), "NotificationController", [&] { model_->append(Repository::consoleNotifications()); });
    fitColumns();
    connectModels();
}

NotificationController::~NotificationController() = default;

void NotificationController::connectModels() {
    // The model emits on this thread; the console as context ends the connection with it.
    connect(&UserModel::instance(), &UserModel::consoleAppended, this,
            [this](const std::vector<messages::Notification>& rows) { addNotifications(rows); });
}

void NotificationController::addNotifications(const std::vector<messages::Notification>& rows) {
    logAndContinue(log(), "addNotifications", [&] { model_->append(rows); });
    fitColumns();
}

const std::vector<messages::Notification>& NotificationController::getData() const { return model_->rows(); }

QString NotificationController::hourText(const google::protobuf::Timestamp& t) {
    return QDateTime::fromMSecsSinceEpoch(TimeGenerator::toEpochMillis(t), Repository::zoneID())
        .toString(QStringLiteral("HH:mm:ss"));
}

int NotificationController::minimumWidth(int column) {
    return column >= 0 && column < ColumnCount ? kColumns[static_cast<std::size_t>(column)].min : 0;
}

int NotificationController::maximumWidth(int column) {
    return column >= 0 && column < ColumnCount ? kColumns[static_cast<std::size_t>(column)].max : 0;
}

QList<int> NotificationController::columnWidths(int total, int pinned, int pinnedWidth, const QList<int>& content) {
    QList<int> widths(ColumnCount);
    QList<bool> growable(ColumnCount);
    int left = total;
    for (int c = 0; c < ColumnCount; ++c) {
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
        for (int c = 0; c < ColumnCount; ++c)
            open += growable[c] ? 1 : 0;
        if (open == 0)
            break;
        const int share = std::max(1, left / open);
        for (int c = 0; c < ColumnCount && left > 0; ++c) {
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
        const QAbstractItemView* view = ui_->notificationTableView;
        QList<int> content(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c)
            content[c] = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
        const auto widths = columnWidths(ui_->notificationTableView->viewport()->width(), pinned, pinnedWidth, content);
        for (int c = 0; c < ColumnCount; ++c)
            header->resizeSection(c, widths[c]);
    });
    fitting_ = false;
}

bool NotificationController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->notificationTableView->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}
