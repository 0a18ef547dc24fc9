#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include "blotter/base/BurstQueue.h"
#include "blotter/utils/PopupNotification.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PopupPresenter;
class SessionSettings;
class QWidget;

// The system's short-lived pop-up messages. One instance per process (Notifier::INSTANCE()).
// The kind-specific operations may be called from any thread: they post their work to the UI
// thread, where a message shown during the current 30-second window is not shown again until
// its notice is dismissed. The "Notificaciones" switch (Repository::notification) silences the
// pop-ups that inform: while it is off they are neither shown nor remembered. What says that
// something failed or was not done (an error, a warning posted with notifyNotDone) is shown
// whatever the switch says. What waits for the UI thread is coalesced: one task takes all that came meanwhile, and
// of a burst only the newest kPendingKept wait, the others counted in one notice, so a broker's
// flood costs the UI thread and memory a bounded amount. The pop-up windows themselves belong to
// the UI layer, which installs a PopupPresenter.
class Notifier {
public:
    enum class PopupLocation {
        TOP_LEFT,
        TOP_CENTER,
        TOP_RIGHT,
        CENTER_LEFT,
        CENTER,
        CENTER_RIGHT,
        BOTTOM_LEFT,
        BOTTOM_CENTER,
        BOTTOM_RIGHT,
        BASELINE_LEFT,
        BASELINE_CENTER,
        BASELINE_RIGHT,
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds kClearPeriod{30000};
    static constexpr std::chrono::milliseconds kFade{500};
    static constexpr std::chrono::milliseconds kMinLifetime{2000};
    static constexpr std::chrono::milliseconds kMaxLifetime{20000};
    // Notices waiting for the UI thread at most; older ones of a burst are counted instead. Room
    // for every refusal of a long paste (two thousand lines, one notice a line), which the pop-ups
    // count by title themselves; a broker's flood of a hundred thousand is cut to it.
    static constexpr std::size_t kPendingKept = 2048;
    // Texts remembered within a 30-second window at most; beyond them the oldest is forgotten
    // (it may show again), so a flood that goes on for the whole window stays bounded.
    static constexpr std::size_t kRecentKept = 4 * kPendingKept;
    // The title of the notice that counts what a burst left out.
    static constexpr const char* kLeftOutTitle = "Avisos";

    static Notifier& INSTANCE();
    // The session whose pop-up switch the notices follow (on without one); handed once at start.
    static void setSession(SessionSettings& session);

    // Any thread.
    void notifyInfo(const QString& title, const QString& message);
    void notifySuccess(const QString& title, const QString& message);
    void notifyWarning(const QString& title, const QString& message);
    void notifyError(const QString& title, const QString& message);
    // A warning that something the trader started was not done (a road cut by a drop, a click
    // that did nothing, an order the broker refused): shown whatever the switch says, as an
    // error is.
    void notifyNotDone(const QString& title, const QString& message);
    void notify(const QString& title, const QString& message, const QImage& image);

    // UI thread: shows at once, ignoring the switch and the recent messages.
    void notify(const PopupNotification& popup);

    // UI thread settings.
    void setWidth(double w) { width_ = w; }
    void setHeight(double h) { height_ = h; }
    void setOffsetX(double x) { offsetX_ = x; }
    void setOffsetY(double y) { offsetY_ = y; }
    void setSpacingY(double s) { spacingY_ = s; }
    void setPopupLocation(PopupLocation location) { location_ = location; }
    void setStage(QWidget* stage);
    void setPopupLifetime(std::chrono::milliseconds lifetime);
    double width() const { return width_; }
    double height() const { return height_; }
    double offsetX() const { return offsetX_; }
    double offsetY() const { return offsetY_; }
    double spacingY() const { return spacingY_; }
    PopupLocation popupLocation() const { return location_; }
    std::chrono::milliseconds getPopupLifetime() const { return lifetime_.load(); }
    void stop();

    // The windows side; nullptr removes it (pop-ups are then only logged).
    void setPresenter(std::shared_ptr<PopupPresenter> presenter);
    std::shared_ptr<PopupPresenter> presenter() const;

    // Placement in a screen's usable bounds (pure).
    static double calcX(PopupLocation location, const QRectF& usable, double width, double offsetX);
    static double calcY(PopupLocation location, const QRectF& usable, double height, double offsetY);
    static std::chrono::milliseconds clamp(std::chrono::milliseconds value, std::chrono::milliseconds low,
                                           std::chrono::milliseconds high);

    // Tests: the clock that paces the emptying of the recent messages; settings back to defaults,
    // recent messages emptied and the window restarted from now.
    void setClock(Clock clock);
    void resetForTests();
    // Recent message texts (a copy).
    QStringList recentMessages() const;
    // Notices waiting for the UI thread now (any thread; at most kPendingKept).
    std::size_t pendingForUi() const { return pending_.size(); }

    // UI thread: the user dismissed (or outlived) the notice these texts stood for; each shows
    // again the next time it comes, within the 30 seconds too.
    void forget(const QStringList& messages);

private:
    struct Pending {
        QString title, message;
        QImage image;
        PopupNotification::Kind kind;
        bool failure;
    };

    Notifier();
    // failure: shown whatever the switch says.
    void post(const QString& title, const QString& message, const QImage& image, PopupNotification::Kind kind,
              bool failure = false);
    // UI thread: runs what waited, in order, after the count of what was left out.
    void drainPending();
    // Whether a notice of this text shows now (not shown in this window, and the switch on or a
    // failure); one that does is remembered.
    bool admitted(const QString& message, bool failure);
    // Under mutex_: empties the list when a 30-second boundary has passed since the last check.
    void clearIfDueLocked();

    double width_ = 300, height_ = 80, offsetX_ = 10, offsetY_ = 1000, spacingY_ = 25;
    PopupLocation location_ = PopupLocation::TOP_RIGHT;
    std::atomic<std::chrono::milliseconds> lifetime_{std::chrono::milliseconds(4000)};

    mutable std::mutex mutex_;
    QStringList recent_;
    QSet<QString> recentSet_;  // recent_ for look-ups: a burst of thousands stays linear
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    long long window_ = 0;
    std::shared_ptr<PopupPresenter> presenter_;

    BurstQueue<Pending> pending_{kPendingKept};
};
