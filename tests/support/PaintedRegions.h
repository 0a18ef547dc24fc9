#pragma once

#include <gtest/gtest.h>

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

// Installed as an event filter on a widget: how often it was painted and what the paints covered.
class PaintedRegions : public QObject {
public:
    QRegion painted;
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
};

// What the screen shows of `widget` (inside `window`).
inline QImage shownOnScreen(QWidget* window, QWidget* widget) {
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(window->winId())
        .toImage()
        .copy(area)
        .convertToFormat(QImage::Format_RGB32);
}

// What the screen shows of `viewport` (inside `window`) is what a whole fresh paint of it gives:
// the partial repaints left nothing stale.
inline void expectScreenMatchesAFreshPaint(QWidget* window, QWidget* viewport) {
    const QImage screen = shownOnScreen(window, viewport);
    const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), fresh.size());
    EXPECT_TRUE(screen == fresh);
}
