#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/LiveScrollBar.h"
#include "blotter/base/FrameTick.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QAbstractItemModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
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

// Owned by the table: reports its viewport's paints.
class PaintReport : public QObject {
public:
    explicit PaintReport(QTableView* table) : QObject(table) { table->viewport()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            FrameTick::painted();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void paceLiveTable(QTableView* table) {
    QAbstractItemModel* model = table ? table->model() : nullptr;
    if (!model)
        return;
    new PaintReport(table);
    table->setVerticalScrollBar(new LiveScrollBar(Qt::Vertical));
    table->setHorizontalScrollBar(new LiveScrollBar(Qt::Horizontal));
    const auto settle = [guarded = QPointer<QTableView>(table)] {
        if (guarded && guarded->isVisible())
            settleTable(guarded);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, table, settle);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, table, settle);
}
