/*
 * Shows a window's notices as a strip of fixed height plus a pop-up list. attach() finds or builds
 * the strip and registers it; sync() then takes the full set of notices each time, matches them by
 * id to the widgets it already has, and picks the one to show. The list is rebuilt from the rows
 * and the index that sync() stored, so both views agree. A dismiss click removes nothing here: it
 * emits dismissed(id), and the row goes when a later sync() comes without it.
 */
#include "blotter/controller/shell/NoticeArea.h"

#include "blotter/controller/shell/NotificationPopup.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <algorithm>

namespace {

// Holds guarded pointers and owns no area: a window deletes its strip as a child, which leaves a
// null entry that all() skips and the next attach() that builds a strip prunes.
QList<QPointer<NoticeArea>>& registry() {
    static QList<QPointer<NoticeArea>> areas;
    return areas;
}

// Both the object name given to each strip and the key by which attach() finds it again.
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

// Measures a throwaway popup instead of the live rows, so the height is known before any notice
// exists and does not depend on the texts.
void NoticeArea::keepRoom() {
    // A row as tall as any notice makes it: icon, bold title and message.
    NotificationPopup probe(QImage(16, 16, QImage::Format_ARGB32), QString(), nullptr);
    // The accented capital and the descender span the full height of a line.
    probe.setTexts(QStringLiteral("Ág"), QStringLiteral("Ág"));
    // The style must be applied before the size hint is read, or the hint could come from another
    // font.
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
    // The search covers the window's whole subtree, so a second call returns the same strip
    // wherever it was laid, and its `into` is ignored.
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
        // An empty widget replaces the dock's own title bar, so no caption shows above the strip.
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
            // In a BottomToTop box index 0 is the lowest place; in a TopToBottom box it is the
            // end.
            box->insertWidget(box->direction() == QBoxLayout::TopToBottom ? box->count() : 0, area);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            // rowCount() is the first row past the existing ones, and the strip spans all columns.
            grid->addWidget(area, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        } else if (!layout) {
            auto* column = new QVBoxLayout(window);
            column->setContentsMargins(0, 0, 0, 0);
            column->addStretch(1);
            column->addWidget(area);
        } else {
            // Another kind of layout: a column around it keeps the strip under the content.
            auto* holder = new QWidget(window);
            // Moving the layout to the holder takes its widgets along and leaves the window
            // without one. This must come first, since a widget accepts a new layout only when it
            // has none.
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
        // take() removes each match, so what is left in byId_ after the loop is exactly the rows
        // that are gone.
        QPointer<NotificationPopup> row = byId_.take(r.id);
        if (!row) {
            row = new NotificationPopup(r.image, r.kindName, this);
            row->setFixedHeight(rowHeight_);
            layout_->addWidget(row);
            // The id is captured by value because the widget keeps the same notice for life;
            // connecting only on creation keeps a reused row from emitting twice.
            connect(row, &NotificationPopup::dismissed, this, [this, id = r.id] { emit dismissed(id); });
            connect(row, &NotificationPopup::listAsked, this, &NoticeArea::showList);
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
    // One shows, in the room kept for it: the newest of the highest rank. The others wait,
    // counted on it.
    int shown = -1;
    // With >= a later row wins a tie: ranks 0, 2, 1, 2 select index 3. No rows leave -1.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (shown < 0 || rows[static_cast<std::size_t>(i)].rank >= rows[static_cast<std::size_t>(shown)].rank)
            shown = i;
    for (int i = 0; i < order.size(); ++i) {
        // The shown row carries the count of the others, so four notices give 3; hidden rows are
        // reset to 0 in case they showed before.
        order[i]->setWaiting(i == shown ? static_cast<int>(order.size()) - 1 : 0);
        order[i]->setVisible(i == shown);
    }
    // These three change together, since shown_ indexes both lists, and before fillList(), which
    // reads synced_ and shown_.
    order_ = std::move(order);
    synced_ = rows;
    shown_ = shown;
    if (list_) {
        if (order_.isEmpty())
            list_->close();
        else
            fillList();
    }
}

// Null when nothing is held, and also when the popup has been destroyed, as the list holds guarded
// pointers.
NotificationPopup* NoticeArea::shownRow() const {
    return shown_ >= 0 && shown_ < order_.size() ? order_[shown_].data() : nullptr;
}

// Does nothing without notices. An open list is refilled and raised; a closed one has deleted
// itself, which nulls list_, so a new one is built.
void NoticeArea::showList() {
    if (synced_.empty())
        return;
    if (!list_) {
        // A pop-up the trader opened and closes (a click elsewhere, Esc): nothing moves under it.
        list_ = new QFrame(this, Qt::Popup);
        list_->setObjectName(QStringLiteral("noticeList"));
        list_->setAttribute(Qt::WA_DeleteOnClose);
        list_->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(list_);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(6);
    }
    fillList();
    list_->show();
    list_->raise();
}

void NoticeArea::fillList() {
    auto* column = qobject_cast<QVBoxLayout*>(list_->layout());
    // This can run inside the click of an entry's own close button, through dismissed and sync(),
    // so the widgets are deleted later. The layout item is separate from its widget and is freed
    // at once.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The one shown first, then the others by rank, the newest first.
    std::vector<std::size_t> byRank;
    // Counts down to 0 without letting the unsigned index wrap in the body, giving newest first;
    // the stable sort then keeps that order among equal ranks. Ranks 0, 2, 1, 2 with index 3 shown
    // end as 3, 1, 2, 0.
    for (std::size_t i = synced_.size(); i-- > 0;)
        byRank.push_back(i);
    std::stable_sort(byRank.begin(), byRank.end(), [this](std::size_t a, std::size_t b) {
        const bool aShown = static_cast<int>(a) == shown_, bShown = static_cast<int>(b) == shown_;
        if (aShown != bShown)
            return aShown;
        return synced_[a].rank > synced_[b].rank;
    });
    const QScreen* screen = this->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // As wide as the strip, but at least 420 and never beyond the screen. The inner min keeps the
    // lower bound from exceeding the upper, which std::clamp requires: on a screen 400 wide both
    // are 400.
    const int width = std::clamp(this->width(), std::min(420, avail.width()), avail.width());
    for (std::size_t i : byRank) {
        const Row& r = synced_[i];
        auto* entry = new QFrame(list_);
        entry->setObjectName(QStringLiteral("noticeListEntry"));
        entry->setAccessibleName(r.kindName);
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(entry);
        if (!r.image.isNull())
            icon->setPixmap(
                QPixmap::fromImage(r.image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        icon->setFixedSize(16, 16);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QLabel(entry);
        text->setObjectName(QStringLiteral("noticeText"));
        text->setTextFormat(Qt::PlainText);  // outside text is never read as markup
        text->setWordWrap(true);
        text->setText(r.title + QLatin1Char('\n') + r.message);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(text, 1);
        auto* close = new QPushButton(QString::fromUtf8("✕"), entry);
        close->setObjectName(QStringLiteral("dismiss"));
        close->setToolTip(QStringLiteral("Cerrar aviso"));
        close->setAccessibleName(QStringLiteral("Cerrar aviso"));
        close->setFlat(true);
        close->setFocusPolicy(Qt::NoFocus);
        // The id is copied because r refers into synced_, which the next sync() replaces.
        connect(close, &QPushButton::clicked, this, [this, id = r.id] { emit dismissed(id); });
        line->addWidget(close, 0, Qt::AlignTop);
        column->addWidget(entry);
    }
    // The width is fixed first because the height of the wrapped texts depends on it.
    list_->setFixedWidth(width);
    list_->adjustSize();
    // Above the strip, inside the screen.
    const QPoint corner = mapToGlobal(QPoint(this->width() - width, 0));
    const int height = std::min(list_->sizeHint().height(), avail.height());
    list_->resize(width, height);
    // QRect::right() is the last pixel inside, hence the + 1: with 1024 pixels from 0 and a width
    // of 420, the largest x is 604, and the list ends exactly at the edge.
    const int x = std::clamp(corner.x(), avail.left(), avail.right() - width + 1);
    const int y = std::clamp(corner.y() - height, avail.top(), avail.bottom() - height + 1);
    list_->move(x, y);
}

QList<NotificationPopup*> NoticeArea::rows() const {
    QList<NotificationPopup*> out;
    for (const auto& r : order_)
        if (r)
            out.append(r.data());
    return out;
}
