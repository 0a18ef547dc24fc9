#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/LiveScrollBar.h"
#include "blotter/base/FrameTick.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QAbstractItemModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

void runIdleTimers(QObject* object) {
    auto* dispatcher = QAbstractEventDispatcher::instance(object->thread());
    if (!dispatcher)
        return;
    for (const auto& timer : dispatcher->registeredTimers(object)) {
        if (timer.interval != 0)
            continue;
        QTimerEvent event(timer.timerId);
        QCoreApplication::sendEvent(object, &event);
    }
}

void settleTable(QTableView* table) {
    runIdleTimers(table);  // its delayed layout
    QCoreApplication::sendPostedEvents(table, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(table, QEvent::LayoutRequest);
    runIdleTimers(table->horizontalHeader());
    runIdleTimers(table->verticalHeader());
    runIdleTimers(table);
}

namespace {

// Owned by the table: reports its viewport's paints, and has the viewport fill its own
// background. The sheet draws a table's background on the table, under its viewport, so every
// repaint of a tape's rows repainted the table, its panes and the main window beneath them
// first; an opaque viewport filling the same brush repaints only itself.
class PaintReport : public QObject {
public:
    explicit PaintReport(QTableView* table) : QObject(table), table_(table) {
        table->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        table->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == table_->viewport()) {
            FrameTick::painted();
            QPainter background(table_->viewport());
            background.fillRect(static_cast<QPaintEvent*>(event)->rect(),
                                table_->palette().brush(QPalette::Active, table_->backgroundRole()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* table_;
};

// Owned by the table: rows that come on top of a tape scrolled to its top move the rows shown
// down by their height (the viewport's pixels are moved, not painted again) and only the new
// rows are painted; rows that go below the visible ones paint nothing. The view would repaint
// all it shows at every tick. Anything else (a scrolled tape, rows coming elsewhere, columns or
// the viewport resized, another change to paint) repaints the whole viewport as the view does.
class RowShift : public QObject {
public:
    RowShift(QTableView* table, QAbstractItemModel* model) : QObject(table), table_(table), model_(model) {
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) { aboutToInsert(parent, first, last); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { settled(); });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) { aboutToRemove(parent, first, last); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { settled(); });
        // A change painted since the last paint would be moved with the pixels, stale.
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { changed_ = true; });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { changed_ = true; });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { changed_ = true; });
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { changed_ = true; });
        connect(table->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { changed_ = true; });
        if (QItemSelectionModel* selection = table->selectionModel()) {
            connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { changed_ = true; });
            connect(selection, &QItemSelectionModel::currentChanged, this, [this] { changed_ = true; });
        }
        table->installEventFilter(this);
        table->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Whatever the viewport shows now is what its model and looks say. The type is read
        // first: the table's own destruction sends its viewport's last events here, when the
        // table is no scroll area any more.
        if (event->type() == QEvent::Paint && !shifting_ && watched == table_->viewport())
            changed_ = false;
        else if (repaintsWhole(event->type()))
            changed_ = true;
        return QObject::eventFilter(watched, event);
    }

private:
    struct Looks {
        int top = 0;  // vertical scroll value
        int left = 0;
        QSize viewport;
        bool operator==(const Looks&) const = default;
    };

    static bool repaintsWhole(QEvent::Type type) {
        switch (type) {
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverMove:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::Hide:
        case QEvent::Show:
            return true;
        default:
            return false;
        }
    }

    Looks looks() const {
        return {table_->verticalScrollBar()->value(), table_->horizontalScrollBar()->value(),
                table_->viewport()->size()};
    }
    int rowHeight() const { return table_->verticalHeader()->defaultSectionSize(); }
    bool plain() const {
        // A model the table no longer shows may still change.
        return table_->model() == model_ && table_->isVisible() && !changed_ && !shifting_ &&
               table_->verticalHeader()->hiddenSectionCount() == 0;
    }

    void aboutToInsert(const QModelIndex& parent, int first, int last) {
        if (parent.isValid() || first != 0 || !plain() || table_->verticalScrollBar()->value() != 0)
            return;
        begin(last - first + 1);
    }
    void aboutToRemove(const QModelIndex& parent, int first, int /*last*/) {
        // Only rows below the last one shown: nothing shown moves.
        if (parent.isValid() || !plain() || table_->rowViewportPosition(first) < table_->viewport()->height())
            return;
        begin(0);
    }
    void begin(int rows) {
        shifting_ = true;
        rows_ = rows;
        before_ = looks();
        // What the view asks to repaint while the rows change is what this repaints.
        heldAbove_ = table_->viewport()->testAttribute(Qt::WA_UpdatesDisabled);
        table_->viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    void settled() {
        if (!shifting_)
            return;
        shifting_ = false;
        QWidget* viewport = table_->viewport();
        // Held by its window (out of sight), it stays held: the window repaints whole when seen.
        viewport->setAttribute(Qt::WA_UpdatesDisabled, heldAbove_);
        if (heldAbove_)
            return;
        const bool uniform = rows_ == 0 || table_->rowHeight(0) == rowHeight();
        if (changed_ || !(looks() == before_) || !uniform) {
            viewport->update();
            return;
        }
        const int dy = rows_ * rowHeight();
        if (dy >= viewport->height())
            viewport->update();
        else if (dy > 0)
            viewport->scroll(0, dy);
    }

    QTableView* table_;
    const QAbstractItemModel* model_;
    bool shifting_ = false;
    bool changed_ = true;  // until the first paint
    int rows_ = 0;
    Looks before_;
    bool heldAbove_ = false;
};

}  // namespace

void paceLiveTable(QTableView* table) {
    QAbstractItemModel* model = table ? table->model() : nullptr;
    if (!model)
        return;
    new PaintReport(table);
    // The bars' sheets fill them with a solid colour: a moving handle repaints the bar alone,
    // not the table and the panes under it.
    for (auto* bar : {new LiveScrollBar(Qt::Vertical), new LiveScrollBar(Qt::Horizontal)}) {
        bar->setAttribute(Qt::WA_OpaquePaintEvent);
        if (bar->orientation() == Qt::Vertical)
            table->setVerticalScrollBar(bar);
        else
            table->setHorizontalScrollBar(bar);
        // The table holds each bar in a frame of the bar's size: nothing of it shows.
        bar->parentWidget()->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    const auto settle = [guarded = QPointer<QTableView>(table)] {
        if (guarded && guarded->isVisible())
            settleTable(guarded);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, table, settle);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, table, settle);
    // After the settling, which it covers.
    new RowShift(table, model);
}
