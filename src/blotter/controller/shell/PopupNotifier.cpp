#include "blotter/controller/shell/PopupNotifier.h"

#include "blotter/controller/shell/NotificationPopup.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"

#include <QtCore/QSequentialAnimationGroup>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

std::shared_ptr<PopupNotifier> PopupNotifier::install() {
    auto presenter = std::make_shared<PopupNotifier>();
    Notifier::INSTANCE().setPresenter(presenter);
    return presenter;
}

void PopupNotifier::setStage(QWidget* stage) { stage_ = stage; }

void PopupNotifier::show(const PopupNotification& popup) {
    preOrder();
    showPopup(popup);
}

void PopupNotifier::stop() {
    visible_.clear();
    if (stage_)
        stage_->close();
}

QList<NotificationPopup*> PopupNotifier::visiblePopups() const {
    QList<NotificationPopup*> out;
    for (const auto& p : visible_)
        if (p)
            out.append(p.data());
    return out;
}

int PopupNotifier::screenIndexFor(const QPointF& point, const QList<QRect>& fullBounds) {
    for (int i = 0; i < fullBounds.size(); ++i) {
        const QRect& r = fullBounds[i];
        if (point.x() >= r.x() && point.x() <= r.x() + r.width() && point.y() >= r.y() &&
            point.y() <= r.y() + r.height())
            return i;
    }
    return -1;
}

QPoint PopupNotifier::keepInside(const QPoint& requested, const QSize& size, const QRect& bounds) {
    const int x = std::max(bounds.x(), std::min(requested.x(), bounds.x() + bounds.width() - size.width()));
    const int y = std::max(bounds.y(), std::min(requested.y(), bounds.y() + bounds.height() - size.height()));
    return {x, y};
}

QRect PopupNotifier::usableBoundsFor(bool centre) const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (stage_) {
        const QRect g = stage_->frameGeometry();
        const QPointF point =
            centre ? QPointF(g.x() + g.width() / 2.0, g.y() + g.height() / 2.0) : QPointF(g.topLeft());
        QList<QRect> bounds;
        for (QScreen* s : screens)
            bounds.append(s->geometry());
        const int i = screenIndexFor(point, bounds);
        if (i >= 0)
            screen = screens[i];
    }
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

double PopupNotifier::getX() const {
    const Notifier& n = Notifier::INSTANCE();
    return Notifier::calcX(n.popupLocation(), usableBoundsFor(true), n.width(), n.offsetX());
}

double PopupNotifier::getY() const {
    const Notifier& n = Notifier::INSTANCE();
    return Notifier::calcY(n.popupLocation(), usableBoundsFor(false), n.height(), n.offsetY());
}

void PopupNotifier::place(NotificationPopup* popup, double x, double y) const {
    const QPoint requested(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    // The screen that holds (or lies nearest to) the requested corner; a full-screen stage
    // on it lends its full bounds.
    QScreen* screen = QGuiApplication::screenAt(requested);
    if (!screen) {
        qint64 best = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            const qint64 dx = std::max({0, g.left() - requested.x(), requested.x() - g.right()});
            const qint64 dy = std::max({0, g.top() - requested.y(), requested.y() - g.bottom()});
            const qint64 d = dx * dx + dy * dy;
            if (best < 0 || d < best) {
                best = d;
                screen = s;
            }
        }
    }
    if (!screen) {
        popup->move(requested);
        return;
    }
    QRect bounds = screen->availableGeometry();
    if (stage_ && stage_->isFullScreen() && stage_->screen() == screen)
        bounds = screen->geometry();
    popup->move(clearOfButtons(keepInside(requested, popup->size(), bounds), popup->size(), bounds));
}

QPoint PopupNotifier::clearOfButtons(const QPoint& at, const QSize& size, const QRect& bounds) const {
    if (!stage_ || !stage_->isVisible())
        return at;
    // The pop-up stays on top and lets no click through to what it hides, so it rises above any
    // button of the main window it would lie on ("Pánico" sits in the corner it takes on a
    // laptop's screen); with no free place above, it keeps its own.
    QList<QRect> buttons;
    for (QAbstractButton* b : stage_->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && !b->visibleRegion().isEmpty())
            buttons.append(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
    constexpr int kGap = 4;
    QRect r(at, size);
    while (true) {
        const auto hit =
            std::find_if(buttons.cbegin(), buttons.cend(), [&](const QRect& b) { return b.intersects(r); });
        if (hit == buttons.cend())
            return r.topLeft();
        r.moveBottom(hit->top() - kGap);
        if (r.top() < bounds.top())
            return at;
    }
}

void PopupNotifier::preOrder() {
    const QList<NotificationPopup*> popups = visiblePopups();
    if (popups.isEmpty())
        return;
    const Notifier& n = Notifier::INSTANCE();
    const double h = n.height();
    const double s = n.spacingY();
    double y = popups.last()->y() - s - h;
    for (NotificationPopup* p : popups) {
        place(p, p->x(), y);
        y -= h + s;
    }
}

void PopupNotifier::showPopup(const PopupNotification& popup) {
    const Notifier& n = Notifier::INSTANCE();
    auto* window =
        new NotificationPopup(popup, static_cast<int>(n.width()), static_cast<int>(n.height()), stage_.data());
    place(window, getX(), getY());
    visible_.append(window);
    connect(window, &NotificationPopup::faded, this, [this, window] {
        // Hide and forget on a later turn of the UI loop, after the animation has wound down.
        QMetaObject::invokeMethod(
            this, [this, p = QPointer<NotificationPopup>(window)] { remove(p.data()); }, Qt::QueuedConnection);
    });
    // A hidden main window is shown; a showing one keeps its place, so the terminal's other
    // windows (news, console, floating books) are not buried under it. The pop-up itself
    // stays on top.
    if (stage_ && !stage_->isVisible())
        stage_->show();
    window->show();
    // A window may be placed differently once shown: place it again with its real size.
    place(window, getX(), getY());
    window->startFade(static_cast<int>(n.getPopupLifetime().count()), static_cast<int>(Notifier::kFade.count()));
}

void PopupNotifier::remove(NotificationPopup* popup) {
    visible_.removeIf([popup](const QPointer<NotificationPopup>& p) { return !p || p.data() == popup; });
    if (popup) {
        popup->hide();
        popup->deleteLater();
    }
}
