#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

class QWidget;

// Sizes top-level windows to the screen they open on: a window never opens larger than the room
// the screen leaves (its task bars excluded), nor with any edge off it. A window whose content
// needs more room than that holds it in scrolls or lays it out again itself; this only sizes and
// places. UI thread only.
namespace ScreenFit {

// What the window manager adds around a window (title bar, borders) that the screen must also hold.
inline constexpr int kFrameSide = 4;
inline constexpr int kFrameTitle = 32;

// The available geometry of the screen the window opens on: its own, else its parent's, else
// the primary screen's (an empty rectangle without any screen).
QRect available(const QWidget* window);
// The room a framed window's contents can take on that screen.
QSize room(const QWidget* window);
// Gives the window the wanted size bounded by the room, lowers a larger minimum size to it, and
// centres the window on its screen (or, when it already lies there, keeps it where it is).
void fit(QWidget* window, QSize wanted);
// As fit, on the screen the pointer is on (a window the trader opens comes where he looks).
void fitOnPointerScreen(QWidget* window, QSize wanted);
// Once the window is shown and its frame known (the window manager's, title bar included):
// brings the frame back within its screen when any edge lies off it, smaller if need be.
// Returns whether it moved or resized the window.
bool keepFrameOnScreen(QWidget* window);
// Shows the window maximised on its screen, first sized to that screen, so that the frame it
// shows before the window manager maximises it lies within the screen too.
void showMaximized(QWidget* window);

}  // namespace ScreenFit
