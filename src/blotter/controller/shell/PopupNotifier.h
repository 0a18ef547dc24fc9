#pragma once

#include "blotter/utils/PopupPresenter.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPointF>
#include <QtCore/QRect>

#include <memory>

class NotificationPopup;

// The notifier's windows: places each pop-up by the main window's screen, stacks the visible
// ones upward and removes each after its fade. UI thread only.
class PopupNotifier : public QObject, public PopupPresenter {
    Q_OBJECT
public:
    // Creates the presenter and hands it to Notifier::INSTANCE().
    static std::shared_ptr<PopupNotifier> install();

    void setStage(QWidget* stage) override;
    void show(const PopupNotification& popup) override;
    void stop() override;

    // The visible pop-ups, oldest first.
    QList<NotificationPopup*> visiblePopups() const;

    // Moves every visible pop-up above the base position, oldest lowest.
    void preOrder();
    void showPopup(const PopupNotification& popup);
    double getX() const;
    double getY() const;

    // Index of the first screen whose full bounds hold point (edges inside); -1 when none.
    static int screenIndexFor(const QPointF& point, const QList<QRect>& fullBounds);
    // The position nearest to requested that keeps a window of size wholly inside bounds.
    static QPoint keepInside(const QPoint& requested, const QSize& size, const QRect& bounds);

private:
    // Usable bounds of the screen for a point of the stage (primary screen without a stage).
    QRect usableBoundsFor(bool centre) const;
    void place(NotificationPopup* popup, double x, double y) const;
    // `at`, or the nearest place above it where a pop-up of `size` covers no button of the main
    // window.
    QPoint clearOfButtons(const QPoint& at, const QSize& size, const QRect& bounds) const;
    void remove(NotificationPopup* popup);

    QPointer<QWidget> stage_;
    QList<QPointer<NotificationPopup>> visible_;
};
