/*
 * Measures two waits with one event filter object that is created on first use and kept.
 * watchLogin() puts it on the login widget; loginPressed() takes the start time and puts it on the
 * whole application. eventFilter() then picks out the paint that counts, takes itself off and
 * queues the log line, so the clock is read after that paint. The flags in Watch keep each wait to
 * one line until reset().
 */
#include "blotter/controller/shell/StartTimes.h"

#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/utils/ProcessAge.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QTableView>

#include <chrono>
#include <optional>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.StartTimes");
    return l;
}

using Clock = std::chrono::steady_clock;

// The viewport of a watch list's table showing rows, or null.
const MarketDataPortfolioViewController* gridShowingRows(const QObject* watched) {
    // The nearest controller above the painted widget decides: with 5 rows its table's viewport
    // returns it, while a header or button inside it returns null. A viewport painted with 0 rows
    // does not count either.
    for (const QObject* o = watched; o; o = o->parent())
        if (auto* grid = qobject_cast<const MarketDataPortfolioViewController*>(o)) {
            if (watched == grid->marketDataStatisticsTable()->viewport() && grid->model()->rowCount() > 0)
                return grid;
            return nullptr;
        }
    return nullptr;
}

// Without a process age nothing is logged, and no later paint tries again: loginLogged_ is already
// set.
void logLoginShown() {
    if (const auto age = ProcessAge::milliseconds())
        BLOG_INFO(log(), "Arranque: ventana de ingreso en pantalla a {:.0f} ms del inicio del proceso", *age);
}

void logListShown(int rows, Clock::time_point pressed) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    BLOG_INFO(log(), "Arranque: lista de mercado en pantalla ({} filas) a {:.0f} ms de Ingresar", rows, ms);
}

// The paint that shows a widget is flushed to the display in the same turn of the loop: what
// is posted from its paint event runs once the widget is on screen.
class Watch : public QObject {
public:
    static Watch& instance() {
        // Never deleted, so no static destructor touches a QObject after the application object
        // has gone.
        static Watch* w = new Watch();
        return *w;
    }

    void watchLogin(QWidget* root) {
        if (loginLogged_ || !root)
            return;
        login_ = root;
        root->installEventFilter(this);
    }

    void loginPressed() {
        if (listLogged_ || !qApp)
            return;
        // A new press before the list shows restarts the clock and the paint count, but the filter
        // is not installed twice. Once the list is logged, a press does nothing.
        pressed_ = Clock::now();
        paintsSeen_ = 0;
        if (!watchingApp_) {
            qApp->installEventFilter(this);
            watchingApp_ = true;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (!loginLogged_ && login_ && watched == login_.data()) {
            // Set before the call is queued, so a second paint in the same turn cannot log again.
            loginLogged_ = true;
            login_->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [] { logLoginShown(); }, Qt::QueuedConnection);
        }
        // The count rises only while the application is watched. Paint 20,000 is still examined;
        // paint 20,001 ends the watch before the look, and a later press may start another.
        if (watchingApp_ && ++paintsSeen_ > StartTimes::kMostPaintsWatched) {
            // No list showed rows this long after "Ingresar": not a start worth timing, and
            // every paint of the session would pay for the look.
            watchingApp_ = false;
            qApp->removeEventFilter(this);
            BLOG_INFO(log(),
                      "Arranque: ninguna lista de mercado mostró filas en {} pinturas desde Ingresar; no se mide",
                      StartTimes::kMostPaintsWatched);
            return false;
        }
        if (watchingApp_ && pressed_ && !listLogged_ && watched->isWidgetType())
            if (const auto* grid = gridShowingRows(watched)) {
                listLogged_ = true;
                watchingApp_ = false;
                qApp->removeEventFilter(this);
                const int rows = grid->model()->rowCount();
                // Copied, because a press or a reset may change pressed_ before the queued call
                // runs.
                const Clock::time_point pressed = *pressed_;
                QMetaObject::invokeMethod(
                    this, [rows, pressed] { logListShown(rows, pressed); }, Qt::QueuedConnection);
            }
        return false;
    }

    void reset() {
        if (login_)
            login_->removeEventFilter(this);
        if (watchingApp_ && qApp)
            qApp->removeEventFilter(this);
        login_ = nullptr;
        pressed_.reset();
        loginLogged_ = listLogged_ = watchingApp_ = false;
        paintsSeen_ = 0;
    }

    bool watchingEveryPaint() const { return watchingApp_; }

    void step(const char* what) const {
        if (!pressed_ || listLogged_)
            return;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - *pressed_).count();
        BLOG_INFO(log(), "Arranque: {} a {:.0f} ms de Ingresar", what, ms);
    }

private:
    QPointer<QWidget> login_;
    std::optional<Clock::time_point> pressed_;
    bool loginLogged_ = false;
    bool listLogged_ = false;
    // Changes together with the filter on qApp, so it tells whether there is one to remove.
    bool watchingApp_ = false;
    int paintsSeen_ = 0;  // since the last "Ingresar", while watching every paint
};

}  // namespace

void StartTimes::watchLogin(QWidget* loginRoot) { Watch::instance().watchLogin(loginRoot); }

void StartTimes::loginPressed() { Watch::instance().loginPressed(); }

void StartTimes::step(const char* what) { Watch::instance().step(what); }

void StartTimes::resetForTests() { Watch::instance().reset(); }

bool StartTimes::watchingEveryPaintForTests() { return Watch::instance().watchingEveryPaint(); }
