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
#include <QtWidgets/QHeaderView>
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
}
