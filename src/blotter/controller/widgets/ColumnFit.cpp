#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/WindowsInSight.h"

#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QEvent>
#include <QtGui/QFont>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.ColumnFit");
    return l;
}

}  // namespace

ColumnFit* ColumnFit::install(QTableView* table) { return new ColumnFit(table); }

ColumnFit::ColumnFit(QTableView* table) : QObject(table), table_(table) {
    auto* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only the rows on screen are measured; a busy tape stays cheap, and the widths only grow.
    table->verticalHeader()->setResizeContentsPrecision(0);
    table->installEventFilter(this);
    viewport_ = table->viewport();
    viewport_->installEventFilter(this);
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedule(); });
    connect(header, &QHeaderView::sectionCountChanged, this, [this] { restart(); });
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kChangeRefitMs);
    connect(&changeTimer_, &QTimer::timeout, this, [this] { schedule(); });
    watchModel();
    schedule();
}

void ColumnFit::watchModel() {
    for (const auto& c : modelConnections_)
        disconnect(c);
    modelConnections_.clear();
    QAbstractItemModel* model = table_ ? table_->model() : nullptr;
    if (!model)
        return;
    // A table that fills up fits at once; a live one (a tape, where rows come every frame)
    // measures its new rows with the changed values, at most every kChangeRefitMs.
    const auto inserted = [this, model](const QModelIndex&, int first, int last) {
        if (model->rowCount() == last - first + 1)
            schedule();
        else
            scheduleSoon();
    };
    modelConnections_ << connect(model, &QAbstractItemModel::rowsInserted, this, inserted)
                      << connect(model, &QAbstractItemModel::dataChanged, this, [this] { scheduleSoon(); })
                      << connect(model, &QAbstractItemModel::layoutChanged, this, [this] { schedule(); })
                      << connect(model, &QAbstractItemModel::modelReset, this, [this] { restart(); })
                      << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { schedule(); });
}

void ColumnFit::restart() {
    needed_.clear();
    measured_.clear();
    schedule();
}

void ColumnFit::schedule() {
    // Rows that come in a display-frame tick are fitted now: the tick's repaint then shows the
    // new widths, instead of a second repaint on the next turn of the loop.
    if (FrameTick::ticking()) {
        logAndContinue(log(), "refit", [this] { refit(); });
        return;
    }
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            logAndContinue(log(), "refit", [this] { refit(); });
        },
        Qt::QueuedConnection);
}

// Live values change many times a second and a width need not follow each one at once: those
// changes measure at most every kChangeRefitMs.
void ColumnFit::scheduleSoon() {
    if (!changeTimer_.isActive())
        changeTimer_.start();
}

int ColumnFit::contentWidth(int column) {
    QAbstractItemModel* model = table_->model();
    const QHeaderView* rows = table_->verticalHeader();
    const int top = std::max(0, rows->visualIndexAt(0));
    int bottom = rows->visualIndexAt(table_->viewport()->height());
    if (bottom < 0)
        bottom = model->rowCount() - 1;
    // Ids, prices and brokers repeat; times and quantities seldom do, so the record is kept short.
    constexpr qsizetype kMostRemembered = 4096;
    if (measured_.size() <= column)
        measured_.resize(column + 1);
    QHash<QString, int>& known = measured_[column];
    if (known.size() > kMostRemembered)
        known.clear();
    int widest = 0;
    for (int visual = top; visual <= bottom; ++visual) {
        const int row = rows->logicalIndex(visual);
        if (rows->isSectionHidden(row))
            continue;
        const QModelIndex index = model->index(row, column);
        QString key = index.data(Qt::DisplayRole).toString();
        if (const QVariant font = index.data(Qt::FontRole); font.isValid())
            key += QChar(u'\0') + font.value<QFont>().key();
        auto it = known.constFind(key);
        if (it == known.constEnd())
            it = known.insert(key, table_->sizeHintForIndex(index).width());
        widest = std::max(widest, it.value());
    }
    // The grid line, as the table measures its columns.
    return table_->showGrid() ? widest + 1 : widest;
}

void ColumnFit::refit() {
    if (!table_ || !table_->model() || fitting_)
        return;
    // Measured when shown: a hidden table would have every row measured.
    if (!table_->isVisible())
        return;
    // Out of sight the rows would be measured and the columns resized for no one: once, as the
    // window comes back into sight, with what the resizing leaves for later settled then, so the
    // window's one whole repaint shows the new widths.
    if (WindowsInSight::catchUpWhenSeen(table_, this, [self = QPointer<ColumnFit>(this)] {
            if (!self)
                return;
            self->refit();
            if (self && self->table_)
                settleTable(self->table_);
        }))
        return;
    QHeaderView* header = table_->horizontalHeader();
    const int count = header->count();
    needed_.resize(count, 0);
    for (int c = 0; c < count; ++c) {
        if (header->isSectionHidden(c)) {
            needed_[c] = 0;
            continue;
        }
        const int want = std::max(header->sectionSizeHint(c), contentWidth(c));
        needed_[c] = std::max({needed_[c], want, header->minimumSectionSize(), floor(c)});
    }
    const QList<int> widths = share(needed_, table_->viewport()->width());
    fitting_ = true;
    for (int c = 0; c < count; ++c)
        if (!header->isSectionHidden(c) && header->sectionSize(c) != widths[c])
            header->resizeSection(c, widths[c]);
    fitting_ = false;
}

void ColumnFit::setFloor(int column, int width) {
    if (column < 0)
        return;
    if (floors_.size() <= column)
        floors_.resize(column + 1, 0);
    floors_[column] = std::max(0, width);
    // A lower floor lets the column shrink back to what its texts need.
    if (column < needed_.size())
        needed_[column] = 0;
    schedule();
}

QList<int> ColumnFit::share(const QList<int>& needed, int total) {
    QList<int> widths = needed;
    int sum = 0;
    int shown = 0;
    for (int w : needed) {
        sum += w;
        shown += w > 0 ? 1 : 0;
    }
    const int extra = total - sum;
    if (extra <= 0 || shown == 0)
        return widths;
    const int each = extra / shown;
    int remainder = extra % shown;
    // The remainder goes to the last shown columns, one pixel each.
    for (int c = static_cast<int>(widths.size()) - 1; c >= 0; --c) {
        if (widths[c] <= 0)
            continue;
        widths[c] += each;
        if (remainder > 0) {
            ++widths[c];
            --remainder;
        }
    }
    return widths;
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event) {
    // Compared by identity only: the viewport's last events come while the table is being
    // destroyed, when it is no longer a QTableView. The table is the parent.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        schedule();
    else if (watched == parent() && event->type() == QEvent::Show)
        schedule();
    else if (watched == parent() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        restart();
    return QObject::eventFilter(watched, event);
}
