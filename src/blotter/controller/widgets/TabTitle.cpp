#include "blotter/controller/widgets/TabTitle.h"

#include "module/protocolbuff/utils/LogAndContinue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.TabTitle");
    return logger;
}

// What held-back widgets run before their next paint.
class CatchUps : public QObject {
public:
    static CatchUps& instance() {
        static QPointer<CatchUps> one;
        if (!one)
            one = new CatchUps(QCoreApplication::instance());
        return *one;
    }

    void keep(QWidget* widget, const void* key, std::function<void()> catchUp) {
        auto [it, added] = waiting_.try_emplace(widget);
        Waiting& waiting = it->second;
        if (added) {
            widget->installEventFilter(this);
            waiting.gone = connect(widget, &QObject::destroyed, this, [this, widget] { waiting_.erase(widget); });
        }
        for (auto& [k, fn] : waiting.catchUps)
            if (k == key) {
                fn = std::move(catchUp);
                return;
            }
        waiting.catchUps.emplace_back(key, std::move(catchUp));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        const auto it = waiting_.find(watched);
        if (it == waiting_.end())
            return false;
        Waiting waiting = std::move(it->second);
        waiting_.erase(it);
        watched->removeEventFilter(this);
        disconnect(waiting.gone);
        // Before the paint goes on: it draws what they set.
        for (auto& [key, fn] : waiting.catchUps)
            logAndContinue(log(), "catch up", fn);
        return false;
    }

private:
    using QObject::QObject;
    struct Waiting {
        std::vector<std::pair<const void*, std::function<void()>>> catchUps;
        QMetaObject::Connection gone;
    };
    std::unordered_map<const QObject*, Waiting> waiting_;
};

}  // namespace

bool catchUpWhenSeen(QWidget* widget, const void* key, std::function<void()> catchUp) {
    if (!widget || !widget->isVisible() || widget->updatesEnabled())
        return false;
    CatchUps::instance().keep(widget, key, std::move(catchUp));
    return true;
}

void retitleTab(QTabWidget* pane, int index, const QString& text) {
    if (!pane || index < 0 || index >= pane->count())
        return;
    QTabBar* bar = pane->tabBar();
    // Out of sight a new title would still lay the whole bar out, for no one. Kept even when it
    // is the title shown: it replaces a newer one kept before.
    QWidget* page = pane->widget(index);
    if (page && catchUpWhenSeen(bar, page, [pane = QPointer<QTabWidget>(pane), page = QPointer<QWidget>(page), text] {
            if (pane && page)
                retitleTab(pane, pane->indexOf(page), text);
        }))
        return;
    if (pane->tabText(index) == text)
        return;
    if (!pane->isVisible() || !bar->isVisible()) {
        pane->setTabText(index, text);
        return;
    }
    const QSize hint = bar->sizeHint();
    const QSize least = bar->minimumSizeHint();
    // The bar lays its tabs out and repaints itself; it asks the pane for a new layout too.
    bar->setTabText(index, text);
    if (bar->sizeHint() == hint && bar->minimumSizeHint() == least)
        QCoreApplication::removePostedEvents(pane, QEvent::LayoutRequest);
    else
        pane->setTabText(index, text);
}
