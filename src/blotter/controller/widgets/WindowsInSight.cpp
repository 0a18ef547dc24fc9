#include "blotter/controller/widgets/WindowsInSight.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtGui/QRegion>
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
    if (!watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!stacks(window))
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
        toTop(window);
        break;
    case QEvent::Enter:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        // The pointer reached a window held as covered: the record was wrong (a window system
        // that activates without raising), and the window is in sight after all.
        if (holds(window))
            toTop(window);
        break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        if (std::any_of(stack_.begin(), stack_.end(), [window](const auto& w) { return w == window; }))
            reviewLater();
        break;
    default:
        break;
    }
    return false;
}

void WindowsInSight::toTop(QWidget* window) {
    std::erase_if(stack_, [window](const auto& w) { return w.isNull() || w == window; });
    stack_.emplace_back(window);
    reviewLater();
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
    std::erase_if(stack_, [](const auto& w) { return w.isNull(); });
    std::vector<QPointer<QWidget>> hold;
    QRegion above;  // what the windows stacked higher take of the screen
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        QWidget* window = *it;
        if (!window->isVisible())
            continue;
        const bool minimised = window->isMinimized();
        if (minimised || (QRegion(window->geometry()) - above).isEmpty())
            hold.emplace_back(window);
        if (!minimised)
            above += window->frameGeometry();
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
