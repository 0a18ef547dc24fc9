#pragma once
// A user's click: the mouse pressed at a widget's centre, where the user sees it. QTest::mouseClick
// sends the press to the widget named even when another widget lies over it, so a covered button
// still "works" in a test; this click first asks what is under the point, as the window system
// does, and fails the test, clicking nothing, when it is not the widget or a child of it.
#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <string>

namespace mousereach {

// The widget's name for a message: object name or the nearest named ancestor's, with its class.
inline std::string nameOf(const QWidget* w) {
    if (!w)
        return "nothing";
    std::string out = w->metaObject()->className();
    for (const QObject* o = w; o; o = o->parent())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            return out + " \"" + o->objectName().toStdString() + "\"" + (o == w ? "" : " (inside)");
    return out;
}

// The widget a user finds at global point `at` of `target`'s window: QApplication::widgetAt,
// except that a window kept on top (a toast) that holds the point hides what lies under it even
// when it lets clicks through, and that another ordinary window found there is left out (the
// test platform keeps no stacking order of ordinary windows; the user arranges them).
// A window kept on top of `target`'s own (a toast) that lies over any part of `area` (global).
inline QWidget* onTopOver(const QWidget* target, const QRect& area) {
    QWidget* own = target->window();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != own && top->isVisible() &&
            (top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) || top->windowType() == Qt::ToolTip) &&
            top->frameGeometry().intersects(area))
            return top;
    return nullptr;
}

inline QWidget* widgetUnder(const QWidget* target, const QPoint& at) {
    QWidget* own = target->window();
    if (QWidget* top = onTopOver(target, QRect(at, QSize(1, 1))))
        return top;
    QWidget* under = QApplication::widgetAt(at);
    if (under && under->window() != own) {
        under = own->childAt(own->mapFromGlobal(at));
        if (!under)
            under = own;
    }
    return under;
}

// What lies over the centre of `target`: null when what the mouse reaches there is `target` or a
// child of it, else that widget (`nothing` set when no window is there at all).
inline QWidget* coveringCentre(const QWidget* target, bool* nothing = nullptr) {
    QWidget* under = widgetUnder(target, target->mapToGlobal(target->rect().center()));
    if (nothing)
        *nothing = under == nullptr;
    if (under == target || (under && target->isAncestorOf(under)))
        return nullptr;
    return under;
}

}  // namespace mousereach

// Clicks `target` at its centre with the mouse; false, with a test failure naming what lies
// there, when the widget under the centre is not `target` (or a child of it).
inline bool clickAsUser(QWidget* target, Qt::MouseButton button = Qt::LeftButton) {
    if (!target) {
        ADD_FAILURE() << "no widget to click";
        return false;
    }
    if (!target->isVisible()) {
        ADD_FAILURE() << mousereach::nameOf(target) << " is not shown";
        return false;
    }
    bool nothing = false;
    if (QWidget* other = mousereach::coveringCentre(target, &nothing); other || nothing) {
        const QPoint centre = target->mapToGlobal(target->rect().center());
        ADD_FAILURE() << mousereach::nameOf(target) << " is covered at its centre (" << centre.x() << "," << centre.y()
                      << ") by " << mousereach::nameOf(other);
        return false;
    }
    QTest::mouseClick(target, button, {}, target->rect().center());
    return true;
}

// A click at a point of the screen, as the mouse stays where the user aimed while the window
// changes: whatever lies there now takes it. The widget clicked, or null when none lies there.
inline QWidget* clickAtAsUser(const QWidget* window, const QPoint& global, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* under = mousereach::widgetUnder(window, global);
    if (!under)
        return nullptr;
    QTest::mouseClick(under, button, {}, under->mapFromGlobal(global));
    return under;
}
