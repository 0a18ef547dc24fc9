#include "blotter/controller/widgets/TabTitle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

void retitleTab(QTabWidget* pane, int index, const QString& text) {
    if (!pane || index < 0 || index >= pane->count() || pane->tabText(index) == text)
        return;
    QTabBar* bar = pane->tabBar();
    if (!pane->isVisible() || !bar->isVisible()) {
        pane->setTabText(index, text);
        return;
    }
    const QSize hint = bar->sizeHint();
    const QSize least = bar->minimumSizeHint();
    // The bar lays its tabs out and repaints itself; it asks the pane for a new layout too.
    bar->setTabText(index, text);
    if (bar->sizeHint() == hint && bar->minimumSizeHint() == least)
        QCoreApplication::removePostedEvents(pane, QEvent::LayoutRequest);
    else
        pane->setTabText(index, text);
}
