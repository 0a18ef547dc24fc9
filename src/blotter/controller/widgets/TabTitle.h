#pragma once

#include <QtCore/QString>

class QTabWidget;

// Changes a tab's title. A tab widget lays itself out and repaints whole, its page included, at
// every title change; a live count in a title changes many times a second and seldom changes the
// bar's size, so a title that leaves the bar's size as it was repaints the bar alone. While the
// bar's window is held out of sight (WindowsInSight) the bar is not laid out at all: it takes
// the newest title as the window comes back into sight.
void retitleTab(QTabWidget* pane, int index, const QString& text);
