#include "blotter/controller/shell/PopupNotifier.h"

#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/utils/Notifier.h"

#include <QtCore/QPauseAnimation>
#include <QtCore/QSequentialAnimationGroup>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

// What says something failed comes before what informs.
int rankOf(PopupNotification::Kind kind) {
    switch (kind) {
    case PopupNotification::Kind::Error:
        return 2;
    case PopupNotification::Kind::Warning:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

std::shared_ptr<PopupNotifier> PopupNotifier::install() {
    auto presenter = std::make_shared<PopupNotifier>();
    Notifier::INSTANCE().setPresenter(presenter);
    return presenter;
}

void PopupNotifier::setStage(QWidget* stage) {
    stage_ = stage;
    NoticeArea::attach(stage);
    syncAreas();
}

void PopupNotifier::show(const PopupNotification& popup) {
    const quint64 id = file(popup);
    for (auto& n : notices_)
        if (n.id == id)
            startLife(n);
    syncAreas();
}

void PopupNotifier::showAll(const std::vector<PopupNotification>& popups) {
    if (popups.empty())
        return;
    // A burst of thousands rebuilt every area's rows, and restarted a notice's life, once per
    // text before.
    std::vector<quint64> touched;
    for (const auto& popup : popups)
        if (const quint64 id = file(popup))
            touched.push_back(id);
    for (auto& n : notices_)
        if (std::find(touched.begin(), touched.end(), n.id) != touched.end())
            startLife(n);
    syncAreas();
}

quint64 PopupNotifier::file(const PopupNotification& popup) {
    // A burst of one title and kind (the refusals of a long paste) is one notice with a count.
    auto same = std::find_if(notices_.begin(), notices_.end(),
                             [&](const Notice& n) { return n.title == popup.TITLE && n.kind == popup.KIND; });
    if (same != notices_.end()) {
        if (same->messages.size() < kKeptTexts)
            same->messages.append(popup.MESSAGE);
        else
            ++same->more;
    } else {
        if (notices_.size() >= static_cast<std::size_t>(kMaxShown)) {
            // The oldest of the lowest kind gives way: an info never pushes out an error. A
            // newcomer below every kept one is the one left out.
            const auto lowest =
                std::min_element(notices_.begin(), notices_.end(),
                                 [](const Notice& a, const Notice& b) { return rankOf(a.kind) < rankOf(b.kind); });
            if (rankOf(popup.KIND) < rankOf(lowest->kind)) {
                Notifier::INSTANCE().forget({popup.MESSAGE});
                return 0;
            }
            drop(static_cast<std::size_t>(lowest - notices_.begin()));
        }
        notices_.push_back(Notice{nextId_++, popup.TITLE, popup.KIND, popup.IMAGE, {popup.MESSAGE}});
        same = std::prev(notices_.end());
    }
    // A hidden main window is shown; a showing one keeps its place, so the terminal's other
    // windows are not buried under it.
    if (stage_ && !stage_->isVisible())
        stage_->show();
    return same->id;
}

void PopupNotifier::stop() {
    clear();
    if (stage_)
        stage_->close();
}

void PopupNotifier::clear() {
    while (!notices_.empty())
        drop(notices_.size() - 1);
    syncAreas();
}

QList<NotificationPopup*> PopupNotifier::visiblePopups() const {
    if (!stage_)
        return {};
    NoticeArea* area = NoticeArea::attach(stage_.data());
    return area ? area->rows() : QList<NotificationPopup*>{};
}

QSequentialAnimationGroup* PopupNotifier::fadeOf(int i) const {
    return i >= 0 && i < noticeCount() ? notices_[static_cast<std::size_t>(i)].life : nullptr;
}

void PopupNotifier::startLife(Notice& notice) {
    // Each text that joins a notice gives it its whole lifetime again.
    if (notice.life) {
        notice.life->stop();
        notice.opacity = 1.0;
        notice.life->start();
        return;
    }
    auto* life = new QSequentialAnimationGroup(this);
    life->setObjectName(QStringLiteral("fade"));
    life->addPause(static_cast<int>(lifetimeOf(notice.kind).count()));
    auto* fade = new QVariantAnimation(life);
    fade->setDuration(static_cast<int>(Notifier::kFade.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    life->addAnimation(fade);
    const quint64 id = notice.id;
    connect(fade, &QVariantAnimation::valueChanged, this, [this, id](const QVariant& v) {
        for (Notice& x : notices_)
            if (x.id == id)
                x.opacity = v.toDouble();
        syncAreas();
    });
    // Removed on a later turn of the loop, after the animation has wound down.
    connect(life, &QAbstractAnimation::finished, this, [this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { dismiss(id); }, Qt::QueuedConnection);
    });
    notice.life = life;
    life->start();
}

std::chrono::milliseconds PopupNotifier::lifetimeOf(PopupNotification::Kind kind) {
    const auto chosen = Notifier::INSTANCE().getPopupLifetime();
    return kind == PopupNotification::Kind::Error ? std::max(chosen, kErrorLifetime) : chosen;
}

int PopupNotifier::shownIndex() const {
    // The newest of the highest kind: an error is never behind an info posted after it.
    int shown = -1;
    for (int i = 0; i < noticeCount(); ++i)
        if (shown < 0 || rankOf(notices_[static_cast<std::size_t>(i)].kind) >=
                             rankOf(notices_[static_cast<std::size_t>(shown)].kind))
            shown = i;
    return shown;
}

void PopupNotifier::dismiss(quint64 id) {
    const auto it = std::find_if(notices_.begin(), notices_.end(), [id](const Notice& n) { return n.id == id; });
    if (it == notices_.end())
        return;
    drop(static_cast<std::size_t>(it - notices_.begin()));
    syncAreas();
}

void PopupNotifier::drop(std::size_t i) {
    Notice gone = std::move(notices_[i]);
    notices_.erase(notices_.begin() + static_cast<std::ptrdiff_t>(i));
    if (gone.life) {
        gone.life->stop();
        gone.life->deleteLater();
    }
    Notifier::INSTANCE().forget(gone.messages);
}

void PopupNotifier::syncAreas() {
    std::vector<NoticeArea::Row> rows;
    rows.reserve(notices_.size());
    for (const Notice& n : notices_) {
        const qsizetype count = n.messages.size() + n.more;
        QStringList lines = n.messages.mid(0, kMaxLines);
        if (count > kMaxLines)
            lines << QString::fromUtf8("… y %1 más").arg(count - kMaxLines);
        const QString title = count == 1 ? n.title : QString::fromUtf8("%1 (%2 avisos)").arg(n.title).arg(count);
        rows.push_back({n.id, n.image, PopupNotification::kindName(n.kind), title, lines.join(QLatin1Char('\n')),
                        n.opacity, rankOf(n.kind)});
    }
    // The time of an error or warning runs only while it shows: none goes unseen behind another.
    // What informs goes in its time, shown or not.
    const int shown = shownIndex();
    for (int i = 0; i < noticeCount(); ++i) {
        const Notice& n = notices_[static_cast<std::size_t>(i)];
        QSequentialAnimationGroup* life = n.life;
        if (!life || rankOf(n.kind) == 0)
            continue;
        if (i == shown && life->state() == QAbstractAnimation::Paused)
            life->resume();
        else if (i != shown && life->state() == QAbstractAnimation::Running)
            life->pause();
    }
    for (NoticeArea* area : NoticeArea::all()) {
        connect(area, &NoticeArea::dismissed, this, &PopupNotifier::dismiss, Qt::UniqueConnection);
        area->sync(rows);
    }
}
