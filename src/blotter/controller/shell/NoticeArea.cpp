#include "blotter/controller/shell/NoticeArea.h"

#include "blotter/controller/shell/NotificationPopup.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMainWindow>

#include <algorithm>

namespace {

QList<QPointer<NoticeArea>>& registry() {
    static QList<QPointer<NoticeArea>> areas;
    return areas;
}

const QString kName = QStringLiteral("noticeArea");

}  // namespace

NoticeArea::NoticeArea(QWidget* parent) : QFrame(parent) {
    setObjectName(kName);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(4, 0, 4, 0);
    layout_->setSpacing(0);
    keepRoom();
}

void NoticeArea::keepRoom() {
    // A row as tall as any notice makes it: icon, bold title and message.
    NotificationPopup probe(QImage(16, 16, QImage::Format_ARGB32), QString(), nullptr);
    probe.setTexts(QStringLiteral("Ág"), QStringLiteral("Ág"));
    probe.ensurePolished();
    rowHeight_ = probe.sizeHint().height();
    const QMargins m = layout_->contentsMargins();
    setFixedHeight(rowHeight_ + m.top() + m.bottom());
    for (const auto& r : std::as_const(order_))
        if (r)
            r->setFixedHeight(rowHeight_);
}

void NoticeArea::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        keepRoom();
}

NoticeArea* NoticeArea::attach(QWidget* window, QBoxLayout* into) {
    if (!window)
        return nullptr;
    if (auto* existing = window->findChild<NoticeArea*>(kName))
        return existing;
    NoticeArea* area = nullptr;
    if (into) {
        area = new NoticeArea(window);
        into->addWidget(area);
    } else if (auto* main = qobject_cast<QMainWindow*>(window)) {
        // A dock at the bottom survives the main window changing its central widget.
        auto* dock = new QDockWidget(main);
        dock->setObjectName(QStringLiteral("noticeDock"));
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dock->setTitleBarWidget(new QWidget(dock));
        dock->setWindowTitle(QStringLiteral("Avisos"));
        dock->toggleViewAction()->setVisible(false);  // it shows with its notices, not on demand
        area = new NoticeArea(dock);
        dock->setWidget(area);
        main->addDockWidget(Qt::BottomDockWidgetArea, dock);
    } else {
        area = new NoticeArea(window);
        QLayout* layout = window->layout();
        if (auto* box = qobject_cast<QBoxLayout*>(layout);
            box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
            box->insertWidget(box->direction() == QBoxLayout::TopToBottom ? box->count() : 0, area);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->addWidget(area, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        } else if (!layout) {
            auto* column = new QVBoxLayout(window);
            column->setContentsMargins(0, 0, 0, 0);
            column->addStretch(1);
            column->addWidget(area);
        } else {
            // Another kind of layout: a column around it keeps the strip under the content.
            auto* holder = new QWidget(window);
            holder->setLayout(layout);
            auto* column = new QVBoxLayout(window);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(holder, 1);
            column->addWidget(area);
        }
    }
    registry().removeIf([](const QPointer<NoticeArea>& a) { return a.isNull(); });
    registry().append(area);
    return area;
}

QList<NoticeArea*> NoticeArea::all() {
    QList<NoticeArea*> out;
    for (const auto& a : registry())
        if (a)
            out.append(a.data());
    return out;
}

void NoticeArea::sync(const std::vector<Row>& rows) {
    QHash<quint64, QPointer<NotificationPopup>> kept;
    QList<QPointer<NotificationPopup>> order;
    for (const Row& r : rows) {
        QPointer<NotificationPopup> row = byId_.take(r.id);
        if (!row) {
            row = new NotificationPopup(r.image, r.kindName, this);
            row->setFixedHeight(rowHeight_);
            layout_->addWidget(row);
            connect(row, &NotificationPopup::dismissed, this, [this, id = r.id] { emit dismissed(id); });
        }
        row->setTexts(r.title, r.message);
        row->setOpacity(r.opacity);
        kept.insert(r.id, row);
        order.append(row);
    }
    // Later: the row may be the one whose dismiss button is still being clicked.
    for (const auto& gone : std::as_const(byId_))
        if (gone) {
            layout_->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
    byId_ = std::move(kept);
    // Only the newest shows, in the room kept for it; the others wait, counted on it.
    for (int i = 0; i < order.size(); ++i) {
        const bool newest = i == order.size() - 1;
        order[i]->setWaiting(newest ? static_cast<int>(order.size()) - 1 : 0);
        order[i]->setVisible(newest);
    }
    order_ = std::move(order);
}

NotificationPopup* NoticeArea::shownRow() const { return order_.isEmpty() ? nullptr : order_.back().data(); }

QList<NotificationPopup*> NoticeArea::rows() const {
    QList<NotificationPopup*> out;
    for (const auto& r : order_)
        if (r)
            out.append(r.data());
    return out;
}
