#include "blotter/controller/widgets/TabTitle.h"

#include "blotter/controller/widgets/WindowsInSight.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

void retitleTab(QTabWidget* pane, int index, const QString& text) {
    if (!pane || index < 0 || index >= pane->count())
        return;
    // Out of sight a new title would still lay the whole bar out, for no one. Kept even when it
    // is the title shown: it replaces a newer one kept before.
    QWidget* page = pane->widget(index);
    if (page && WindowsInSight::catchUpWhenSeen(
                    pane, page, [pane = QPointer<QTabWidget>(pane), page = QPointer<QWidget>(page), text] {
                        if (pane && page)
                            retitleTab(pane, pane->indexOf(page), text);
                    }))
        return;
    if (pane->tabText(index) == text)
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
