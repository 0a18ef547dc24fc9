#pragma once

class QAbstractButton;
class QTabWidget;
class QWidget;

// Puts `button` on the title of `page`'s tab in `pane`, where Qt puts a tab's own buttons, yet as
// a child of the pane, not of its tab bar: the tab bar's accessible interface lists only its tabs
// and scroll arrows, so a button handed to QTabBar::setTabButton is out of a screen reader's
// reach. A transparent stand-in of the button's size keeps its room in the tab and the button
// follows it (moved, shown and hidden with it).
void placeOnTab(QTabWidget* pane, QWidget* page, QAbstractButton* button);
