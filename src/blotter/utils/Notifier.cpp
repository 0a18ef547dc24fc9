#include "blotter/utils/Notifier.h"
#include "blotter/base/UiThread.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <utility>
#include <vector>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.utils.Notifier");
    return l;
}

enum class Group { Start, Middle, End, None };

Group horizontal(Notifier::PopupLocation p) {
    using P = Notifier::PopupLocation;
    switch (p) {
    case P::TOP_LEFT:
    case P::CENTER_LEFT:
    case P::BOTTOM_LEFT:
        return Group::Start;
    case P::TOP_CENTER:
    case P::CENTER:
    case P::BOTTOM_CENTER:
        return Group::Middle;
    case P::TOP_RIGHT:
    case P::CENTER_RIGHT:
    case P::BOTTOM_RIGHT:
        return Group::End;
    default:
        return Group::None;
    }
}

Group vertical(Notifier::PopupLocation p) {
    using P = Notifier::PopupLocation;
    switch (p) {
    case P::TOP_LEFT:
    case P::TOP_CENTER:
    case P::TOP_RIGHT:
        return Group::Start;
    case P::CENTER_LEFT:
    case P::CENTER:
    case P::CENTER_RIGHT:
        return Group::Middle;
    case P::BOTTOM_LEFT:
    case P::BOTTOM_CENTER:
    case P::BOTTOM_RIGHT:
        return Group::End;
    default:
        return Group::None;
    }
}

}  // namespace

namespace {

SessionSlot& session() {
    static SessionSlot s;
    return s;
}

}  // namespace

void Notifier::setSession(SessionSettings& s) { session().hand(s); }

Notifier& Notifier::INSTANCE() {
    static Notifier instance;
    return instance;
}

Notifier::Notifier() : clock_([] { return std::chrono::steady_clock::now(); }) { start_ = clock_(); }

void Notifier::notifyInfo(const QString& title, const QString& message) {
    post(title, message, PopupNotification::INFO_ICON(), PopupNotification::Kind::Info);
}
void Notifier::notifySuccess(const QString& title, const QString& message) {
    post(title, message, PopupNotification::SUCCESS_ICON(), PopupNotification::Kind::Success);
}
void Notifier::notifyWarning(const QString& title, const QString& message) {
    post(title, message, PopupNotification::WARNING_ICON(), PopupNotification::Kind::Warning);
}
void Notifier::notifyError(const QString& title, const QString& message) {
    post(title, message, PopupNotification::ERROR_ICON(), PopupNotification::Kind::Error, true);
}
void Notifier::notifyNotDone(const QString& title, const QString& message) {
    post(title, message, PopupNotification::WARNING_ICON(), PopupNotification::Kind::Warning, true);
}
void Notifier::notify(const QString& title, const QString& message, const QImage& image) {
    post(title, message, image, PopupNotification::Kind::Plain);
}

void Notifier::post(const QString& title, const QString& message, const QImage& image, PopupNotification::Kind kind,
                    bool failure) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        BLOG_WARN(log(), "Notificación sin aplicación: {} {}", LogText::escaped(title.toStdString()),
                  LogText::escaped(message.toStdString()));
        return;
    }
    // The task already posted takes this one too.
    if (pending_.push({title, message, image, kind, failure}))
        UiThread::post(app, [this] { drainPending(); });
}

void Notifier::drainPending() {
    auto [taken, leftOut] = pending_.take();
    std::vector<PopupNotification> shown;
    shown.reserve(taken.size() + 1);
    const auto admit = [&](const QString& title, const QString& message, const QImage& image,
                           PopupNotification::Kind kind, bool failure) {
        logAndContinue(log(), "runKindTask", [&] {
            if (admitted(message, failure))
                shown.emplace_back(title, message, image, kind);
        });
    };
    if (leftOut > 0) {
        BLOG_WARN(log(), "{} avisos de una ráfaga no se muestran; se muestran los {} últimos", leftOut, taken.size());
        admit(QString::fromUtf8(kLeftOutTitle),
              QString::fromUtf8("Llegaron %1 avisos más de los que se muestran.").arg(leftOut),
              PopupNotification::WARNING_ICON(), PopupNotification::Kind::Warning, false);
    }
    for (const auto& p : taken)
        admit(p.title, p.message, p.image, p.kind, p.failure);
    if (shown.empty())
        return;
    // All of them at once: the windows lay their notices out once for the burst.
    auto p = presenter();
    if (!p) {
        for (const auto& popup : shown)
            notify(popup);
        return;
    }
    logAndContinue(log(), "show", [&] { p->showAll(shown); });
}

bool Notifier::admitted(const QString& message, bool failure) {
    std::lock_guard lock(mutex_);
    clearIfDueLocked();
    if (recentSet_.contains(message))
        return false;
    const SessionSettings* handed = session().get();
    if (handed && !handed->notification && !failure)
        return false;  // not recorded: the same text shows once the switch is on again
    recent_.append(message);
    recentSet_.insert(message);
    if (static_cast<std::size_t>(recent_.size()) > kRecentKept)
        recentSet_.remove(recent_.takeFirst());
    return true;
}

void Notifier::notify(const PopupNotification& popup) {
    auto p = presenter();
    if (!p) {
        BLOG_INFO(log(), "{}: {}", LogText::escaped(popup.TITLE.toStdString()),
                  LogText::escaped(popup.MESSAGE.toStdString()));
        return;
    }
    logAndContinue(log(), "show", [&] { p->show(popup); });
}

void Notifier::setStage(QWidget* stage) {
    if (auto p = presenter())
        p->setStage(stage);
    else
        BLOG_WARN(log(), "setStage sin ventanas de notificación instaladas");
}

void Notifier::setPopupLifetime(std::chrono::milliseconds lifetime) {
    lifetime_ = clamp(lifetime, kMinLifetime, kMaxLifetime);
}

void Notifier::stop() {
    if (auto p = presenter())
        p->stop();
}

void Notifier::setPresenter(std::shared_ptr<PopupPresenter> presenter) {
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
}

std::shared_ptr<PopupPresenter> Notifier::presenter() const {
    std::lock_guard lock(mutex_);
    return presenter_;
}

double Notifier::calcX(PopupLocation location, const QRectF& usable, double width, double offsetX) {
    switch (horizontal(location)) {
    case Group::Start:
        return usable.left() + offsetX;
    case Group::Middle:
        return usable.left() + (usable.width() - width) * 0.5;
    case Group::End:
        return usable.left() + usable.width() - width - offsetX;
    case Group::None:
        break;
    }
    return 0;
}

double Notifier::calcY(PopupLocation location, const QRectF& usable, double height, double offsetY) {
    switch (vertical(location)) {
    case Group::Start:
        return usable.top() + offsetY;
    case Group::Middle:
        return usable.top() + (usable.height() - height) * 0.5;
    case Group::End:
        return usable.top() + usable.height() - height - offsetY;
    case Group::None:
        break;
    }
    return 0;
}

std::chrono::milliseconds Notifier::clamp(std::chrono::milliseconds value, std::chrono::milliseconds low,
                                          std::chrono::milliseconds high) {
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

void Notifier::clearIfDueLocked() {
    // The list is emptied at creation and then every 30 s at a fixed rate; checking the
    // window on each use gives the same result without a thread of its own.
    const auto elapsed = clock_() - start_;
    const long long window =
        elapsed < std::chrono::steady_clock::duration::zero() ? 0 : static_cast<long long>(elapsed / kClearPeriod);
    if (window != window_) {
        window_ = window;
        recent_.clear();
        recentSet_.clear();
    }
}

void Notifier::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
    start_ = clock_();
    window_ = 0;
    recent_.clear();
    recentSet_.clear();
}

void Notifier::resetForTests() {
    width_ = 300;
    height_ = 80;
    offsetX_ = 10;
    offsetY_ = 1000;
    spacingY_ = 25;
    location_ = PopupLocation::TOP_RIGHT;
    lifetime_ = std::chrono::milliseconds(4000);
    setClock(nullptr);
    pending_.clear();
}

QStringList Notifier::recentMessages() const {
    std::lock_guard lock(mutex_);
    return recent_;
}

void Notifier::forget(const QStringList& messages) {
    std::lock_guard lock(mutex_);
    bool any = false;
    for (const QString& m : messages)
        any |= recentSet_.remove(m);
    if (any)
        recent_.removeIf([this](const QString& m) { return !recentSet_.contains(m); });
}
