#include "blotter/controller/shell/NoticeArea.h"

#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/controller/widgets/ScreenFit.h"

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
    layout_->setContentsMargins(4, 2, 4, 2);
    layout_->setSpacing(2);
    host_ = this;
}

NoticeArea* NoticeArea::attach(QWidget* window) {
    if (!window)
        return nullptr;
    if (auto* existing = window->findChild<NoticeArea*>(kName))
        return existing;
    NoticeArea* area = nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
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
        area->host_ = dock;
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
    area->setShown(false);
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

void NoticeArea::setShown(bool shown) {
    // Tracked here: before its window first shows, a child's own visibility says nothing yet.
    if (shown_ == shown)
        return;
    shown_ = shown;
    if (host_)
        host_->setVisible(shown);
}

void NoticeArea::sync(const std::vector<Row>& rows) {
    QHash<quint64, QPointer<NotificationPopup>> kept;
    QList<QPointer<NotificationPopup>> order;
    for (const Row& r : rows) {
        QPointer<NotificationPopup> row = byId_.take(r.id);
        if (!row) {
            row = new NotificationPopup(r.image, r.kindName, this);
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
    // Newest at the bottom, nearest the footer.
    for (int i = 0; i < order.size(); ++i) {
        if (layout_->indexOf(order[i]) != i) {
            layout_->removeWidget(order[i]);
            layout_->insertWidget(i, order[i]);
        }
        order[i]->show();
    }
    order_ = std::move(order);
    setShown(!order_.isEmpty());
    fit();
}

void NoticeArea::fit() {
    QWidget* window = this->window();
    const QRect screen = ScreenFit::available(window);
    if (order_.isEmpty() || !window || !screen.isValid())
        return;
    // What the window needs without the rows, and the room that leaves on its screen.
    int shownRows = 0;
    for (const auto& row : std::as_const(order_))
        if (row && !row->isHidden())
            shownRows += row->sizeHint().height() + layout_->spacing();
    const int frame = window->frameGeometry().height() - window->height();
    int room = screen.height() - frame - (window->minimumSizeHint().height() - shownRows);
    // Newest first, at the bottom: the rows that fit show, the oldest wait.
    for (qsizetype i = order_.size() - 1; i >= 0; --i) {
        if (!order_[i])
            continue;
        const int needs = order_[i]->sizeHint().height() + layout_->spacing();
        const bool fits = i == order_.size() - 1 || needs <= room;
        order_[i]->setVisible(fits);
        room -= fits ? needs : 0;
    }
}

QList<NotificationPopup*> NoticeArea::rows() const {
    QList<NotificationPopup*> out;
    for (const auto& r : order_)
        if (r)
            out.append(r.data());
    return out;
}
