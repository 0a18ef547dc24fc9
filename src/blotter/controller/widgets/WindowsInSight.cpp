#include "blotter/controller/widgets/WindowsInSight.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtGui/QRegion>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "module/protocolbuff/utils/LogAndContinue.h"

#include <algorithm>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.WindowsInSight");
    return logger;
}

// The program's record (the newest one made), if it lives.
QPointer<WindowsInSight>& current() {
    static QPointer<WindowsInSight> sight;
    return sight;
}

// Pop-ups and tool tips come and go over a window and are never left covering one.
bool stacks(const QWidget* window) {
    if (!window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

}  // namespace

WindowsInSight::WindowsInSight(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    current() = this;
}

WindowsInSight::~WindowsInSight() {
    qApp->removeEventFilter(this);
    for (const auto& window : std::exchange(held_, {}))
        if (window)
            release(window);
}

WindowsInSight* WindowsInSight::holding(const QWidget* widget) {
    WindowsInSight* sight = current();
    if (!sight || sight->held_.empty() || !widget)
        return nullptr;
    return sight->holds(widget->window()) ? sight : nullptr;
}

void WindowsInSight::keep(const QWidget* widget, const void* key, std::function<void()> catchUp) {
    QWidget* window = widget->window();
    for (CatchUp& kept : catchUps_)
        if (kept.window == window && kept.key == key) {
            kept.run = std::move(catchUp);
            return;
        }
    catchUps_.push_back({window, key, std::move(catchUp)});
}

bool WindowsInSight::holds(const QWidget* window) const {
    return std::any_of(held_.begin(), held_.end(), [window](const auto& h) { return h == window; });
}

bool WindowsInSight::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType()) {
        // The window system has a held window's region drawn again (an expose, or the paint an
        // exposed window gets for one): some of it is seen, whatever the program's record says.
        // A window manager raising it sends this before the activation; what lay over it comes
        // back over it as an activation does.
        if ((type == QEvent::Expose || type == QEvent::Paint) && !held_.empty() && watched->isWindowType())
            if (QWidget* window = heldWith(watched))
                if (type == QEvent::Paint || static_cast<QWindow*>(watched)->isExposed())
                    setAsideOver(window);
        return false;
    }
    auto* window = static_cast<QWidget*>(watched);
    if (!stacks(window))
        return false;
    switch (type) {
    case QEvent::Show:
        // Shown by the program it is mapped on top; shown again by the window system (restored
        // from minimised) it is seen, but where it lies is the window manager's choice.
        if (event->spontaneous())
            inSight(window, false);
        else
            shownOnTop(window);
        break;
    case QEvent::WindowActivate:
        // A window manager usually raises what it activates; without one nothing is raised.
        activated(window);
        break;
    case QEvent::ZOrderChange:
        // Raised or lowered by the program, as the window manager allows.
        inSight(window, true);
        break;
    case QEvent::Enter:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        // The pointer reached a window held as covered: it is in sight after all.
        if (holds(window))
            inSight(window, false);
        break;
    case QEvent::WindowStateChange:
        if (!window->isMinimized())
            inSight(window, false);
        else
            reviewLater();
        break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (std::any_of(seen_.begin(), seen_.end(), [window](const Seen& s) { return s.window == window; }))
            reviewLater();
        break;
    default:
        break;
    }
    return false;
}

WindowsInSight::Seen& WindowsInSight::seen(QWidget* window) {
    for (Seen& s : seen_)
        if (s.window == window)
            return s;
    return seen_.emplace_back(Seen{window, {}, {}});
}

void WindowsInSight::shownOnTop(QWidget* window) {
    // Windows shown before it lie under it, also those shown before this record was made.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && stacks(other))
            seen(other);
    seen(window).above.clear();
    for (Seen& s : seen_) {
        if (s.window == window)
            continue;
        std::erase_if(s.setAside, [window](const auto& w) { return w == window; });
        if (std::find(s.above.begin(), s.above.end(), window) == s.above.end())
            s.above.emplace_back(window);
    }
    inSight(window, false);
}

void WindowsInSight::inSight(QWidget* window, bool lowered) {
    const auto isWindow = [window](const auto& w) { return w == window; };
    for (Seen& s : seen_) {
        if (s.window == window) {
            s.above.clear();
            s.setAside.clear();
        } else if (lowered) {
            std::erase_if(s.above, isWindow);
            std::erase_if(s.setAside, isWindow);
        }
    }
    letGo(window);
}

void WindowsInSight::setAsideOver(QWidget* window) {
    for (Seen& s : seen_) {
        if (s.window != window)
            continue;
        for (auto& over : s.above)
            if (std::find(s.setAside.begin(), s.setAside.end(), over) == s.setAside.end())
                s.setAside.push_back(over);
        s.above.clear();
    }
    letGo(window);
}

void WindowsInSight::activated(QWidget* window) {
    const auto isWindow = [window](const auto& w) { return w == window; };
    for (Seen& s : seen_) {
        if (s.window == window || std::find_if(s.setAside.begin(), s.setAside.end(), isWindow) == s.setAside.end())
            continue;
        std::erase_if(s.setAside, isWindow);
        if (std::find_if(s.above.begin(), s.above.end(), isWindow) == s.above.end())
            s.above.emplace_back(window);
    }
    setAsideOver(window);
}

void WindowsInSight::letGo(QWidget* window) {
    // Let go before the event that showed it is handled: the paint it asks for is not skipped.
    if (holds(window)) {
        std::erase_if(held_, [window](const auto& w) { return w == window; });
        release(window);
    }
    reviewLater();
}

QWidget* WindowsInSight::heldWith(const QObject* handle) const {
    for (const auto& window : held_)
        if (window && window->windowHandle() == handle)
            return window;
    return nullptr;
}

void WindowsInSight::reviewLater() {
    // After the event that moved a window has been handled: the window is then shown, placed or
    // minimised as a whole.
    if (reviewPending_)
        return;
    reviewPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { review(); }, Qt::QueuedConnection);
}

void WindowsInSight::review() {
    reviewPending_ = false;
    std::erase_if(seen_, [](const Seen& s) { return s.window.isNull(); });
    std::vector<QPointer<QWidget>> hold;
    for (Seen& s : seen_) {
        std::erase_if(s.above, [](const auto& w) { return w.isNull(); });
        std::erase_if(s.setAside, [](const auto& w) { return w.isNull(); });
        QWidget* window = s.window;
        if (!window->isVisible())
            continue;
        if (window->isMinimized()) {
            hold.emplace_back(window);
            continue;
        }
        QRegion left(window->geometry());  // what the windows known to lie over it leave seen
        for (const auto& over : s.above)
            if (over->isVisible() && !over->isMinimized())
                left -= over->frameGeometry();
        if (left.isEmpty())
            hold.emplace_back(window);
    }
    std::vector<QPointer<QWidget>> back;
    for (const auto& was : held_)
        if (was && std::find(hold.begin(), hold.end(), was) == hold.end())
            back.push_back(was);
    for (const auto& now : hold)
        if (!holds(now))
            now->setUpdatesEnabled(false);
    held_ = std::move(hold);
    std::erase_if(catchUps_, [](const CatchUp& c) { return c.window.isNull(); });
    // No longer held: what the catch-ups change is done as for a window in sight.
    for (const auto& window : back)
        if (window)
            release(window);
}

void WindowsInSight::release(QWidget* window) {
    std::vector<CatchUp> due;
    std::vector<CatchUp> others;
    for (CatchUp& c : catchUps_)
        (c.window == window ? due : others).push_back(std::move(c));
    catchUps_ = std::move(others);
    const QPointer<QWidget> alive(window);
    for (CatchUp& c : due)
        logAndContinue(log(), "catch up", c.run);
    // Enabled again, the window repaints whole: what its views changed meanwhile shows at once.
    if (alive)
        alive->setUpdatesEnabled(true);
}
