#include "blotter/controller/shell/PopupNotifier.h"

#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/shell/NotificationPopup.h"
#include "blotter/utils/Notifier.h"

#include <QtCore/QPauseAnimation>
#include <QtCore/QSequentialAnimationGroup>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QWidget>

#include <algorithm>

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
        touched.push_back(file(popup));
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
        if (notices_.size() >= static_cast<std::size_t>(kMaxShown))
            drop(0);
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
    const Notifier& n = Notifier::INSTANCE();
    auto* life = new QSequentialAnimationGroup(this);
    life->setObjectName(QStringLiteral("fade"));
    life->addPause(static_cast<int>(n.getPopupLifetime().count()));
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
        rows.push_back(
            {n.id, n.image, PopupNotification::kindName(n.kind), title, lines.join(QLatin1Char('\n')), n.opacity});
    }
    for (NoticeArea* area : NoticeArea::all()) {
        connect(area, &NoticeArea::dismissed, this, &PopupNotifier::dismiss, Qt::UniqueConnection);
        area->sync(rows);
    }
}
