#pragma once

#include <QtCore/QString>

#include <functional>

class QTabWidget;
class QWidget;

// Changes a tab's title. A tab widget lays itself out and repaints whole, its page included, at
// every title change; a live count in a title changes many times a second and seldom changes the
// bar's size, so a title that leaves the bar's size as it was repaints the bar alone. While the
// bar's window is held out of sight (WindowsInSight) the bar is not laid out at all: it takes
// the newest title just before it paints again.
void retitleTab(QTabWidget* pane, int index, const QString& text);

// UI thread. While `widget` is shown but its painting is held back (its window lies out of
// sight), keeps `catchUp` to run just before the widget paints again, and returns true; a newer
// one of the same `key` takes the place of the older. Otherwise keeps nothing and returns false.
bool catchUpWhenSeen(QWidget* widget, const void* key, std::function<void()> catchUp);
