#pragma once

#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <chrono>
#include <memory>
#include <vector>

class NotificationPopup;
class QSequentialAnimationGroup;

// The notifier's notices, shown in the notice area of every window that has one (the main
// window's from setStage; other windows call NoticeArea::attach). Notices of one title and kind
// that come while one is shown join it and are counted; at most kMaxShown are kept, the oldest of
// the lowest kind giving way. Each area shows the newest of the highest kind (errors, then
// warnings, then the others) with the count of the others, which "+N" lists. Each goes after
// its lifetime or when the user dismisses it; the time of an error or warning runs only while it
// is the one shown, and an error's lasts at least kErrorLifetime. UI thread only.
class PopupNotifier : public QObject, public PopupPresenter {
    Q_OBJECT
public:
    static constexpr int kMaxShown = 3;
    static constexpr int kMaxLines = 3;  // texts of a burst that its notice spells out
    // Texts a notice keeps (to let them show again once it goes); a flood that goes on joining
    // it is counted beyond them, so a notice's size stays bounded however long it lives.
    static constexpr qsizetype kKeptTexts = 2048;
    // An error shows at least this long (the pop-ups' own lifetime when longer): a text that
    // says what failed is long, and read before it goes.
    static constexpr std::chrono::milliseconds kErrorLifetime{20000};

    // How long a notice of this kind shows before its fade.
    static std::chrono::milliseconds lifetimeOf(PopupNotification::Kind kind);

    // Creates the presenter and hands it to Notifier::INSTANCE().
    static std::shared_ptr<PopupNotifier> install();

    void setStage(QWidget* stage) override;
    void show(const PopupNotification& popup) override;
    // Files each as show() does and lays the areas out once.
    void showAll(const std::vector<PopupNotification>& popups) override;
    void stop() override;

    // The notices the main window's area holds, oldest first (the newest shows).
    QList<NotificationPopup*> visiblePopups() const;
    // How many notices are kept (each shown in every area).
    int noticeCount() const { return static_cast<int>(notices_.size()); }
    // The texts the i-th notice keeps, oldest notice first; 0 when out of range.
    qsizetype keptTexts(int i) const {
        return i >= 0 && i < noticeCount() ? notices_[static_cast<std::size_t>(i)].messages.size() : 0;
    }
    // The index of the notice the areas show (oldest first); -1 when there is none.
    int shownIndex() const;
    // The lifetime of the i-th notice, oldest first: opaque, then a fade; null when out of range.
    QSequentialAnimationGroup* fadeOf(int i) const;
    // Removes every notice (as when each is dismissed).
    void clear();

private:
    struct Notice {
        quint64 id;
        QString title;
        PopupNotification::Kind kind;
        QImage image;
        QStringList messages;  // the texts it stands for, first come first, at most kKeptTexts
        qsizetype more = 0;    // texts it stands for beyond them, counted only
        double opacity = 1.0;
        QSequentialAnimationGroup* life = nullptr;
    };

    void dismiss(quint64 id);
    // Files the popup into its notice, without starting its life or laying the areas out; the
    // notice's id, 0 when it was left out (every kept notice is of a higher kind).
    quint64 file(const PopupNotification& popup);
    void startLife(Notice& notice);
    void syncAreas();
    // Drops the notice at i and lets its texts show again.
    void drop(std::size_t i);

    QPointer<QWidget> stage_;
    std::vector<Notice> notices_;  // oldest first, at most kMaxShown
    quint64 nextId_ = 1;
};
