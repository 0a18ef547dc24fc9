/*
 * Bounds a top-level window's size and place by its screen's available area. fitOnPointerScreen
 * picks the screen and hands over to fit, which reckons with constant frame margins, while
 * keepFrameOnScreen measures the real frame and so does nothing until the window is visible. A
 * minimum size larger than the room is lowered before the resize, since Qt never sizes a widget
 * below its minimum.
 */
#include "blotter/controller/widgets/ScreenFit.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace ScreenFit {

QRect available(const QWidget* window) {
    if (!window)
        return {};
    QScreen* screen = window->screen();
    if (!screen && window->parentWidget())
        screen = window->parentWidget()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Without a screen this is Qt's largest widget size, so it bounds nothing in fit. An area of
// 1920x1040 leaves 1912x1004.
QSize room(const QWidget* window) {
    const QRect area = available(window);
    if (area.isEmpty())
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return QSize(std::max(1, area.width() - 2 * kFrameSide), std::max(1, area.height() - kFrameTitle - kFrameSide));
}

void fit(QWidget* window, QSize wanted) {
    if (!window)
        return;
    const QRect area = available(window);
    const QSize most = room(window);
    const QSize least = window->minimumSize();
    if (least.width() > most.width() || least.height() > most.height())
        window->setMinimumSize(least.boundedTo(most));
    // The minimum is read again after the lowering above, so it cannot push the size past the
    // room: 3000x200 wanted with a minimum of 400x300 gives 1912x300 in a room of 1912x1004.
    const QSize size = wanted.boundedTo(most).expandedTo(window->minimumSize());
    window->resize(size);
    if (area.isEmpty())
        return;
    // The frame's outer rectangle, title bar included, stays on the screen.
    QRect frame(window->pos(), size + QSize(2 * kFrameSide, kFrameTitle + kFrameSide));
    if (!window->isVisible() || !area.contains(frame)) {
        frame.moveCenter(area.center());
        // If the frame is larger than the area, its top left corner stays on the screen and the
        // excess runs off right and below.
        frame.moveTopLeft(QPoint(std::max(area.left(), frame.left()), std::max(area.top(), frame.top())));
        window->move(frame.topLeft());
    }
}

void fitOnPointerScreen(QWidget* window, QSize wanted) {
    if (!window)
        return;
    // Set before fit, which takes its area from the window's screen; a visible window keeps the
    // screen it has.
    if (QScreen* pointer = QGuiApplication::screenAt(QCursor::pos()); pointer && !window->isVisible())
        window->setScreen(pointer);
    fit(window, wanted);
}

bool keepFrameOnScreen(QWidget* window) {
    if (!window || !window->isVisible())
        return false;
    const QRect area = available(window);
    QRect frame = window->frameGeometry();
    if (area.isEmpty() || area.contains(frame))
        return false;
    // What the frame adds around the contents, as the window manager drew it.
    const QSize extra = frame.size() - window->size();
    const QSize most = (area.size() - extra).expandedTo(QSize(1, 1));
    if (window->width() > most.width() || window->height() > most.height()) {
        window->setMinimumSize(window->minimumSize().boundedTo(most));
        window->resize(window->size().boundedTo(most));
        // Reckoned from the new size, as the window manager may not have reported the resized
        // frame yet.
        frame.setSize(window->size() + extra);
    }
    frame.moveCenter(area.center());
    frame.moveTopLeft(QPoint(std::max(area.left(), frame.left()), std::max(area.top(), frame.top())));
    window->move(frame.topLeft());
    return true;
}

void showMaximized(QWidget* window) {
    if (!window)
        return;
    const QRect area = available(window);
    if (!area.isEmpty()) {
        const QSize least = window->minimumSize();
        window->setMinimumSize(least.boundedTo(area.size()));
        window->setGeometry(area);
    }
    window->showMaximized();
}

}  // namespace ScreenFit
