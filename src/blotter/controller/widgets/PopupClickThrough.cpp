#include "blotter/controller/widgets/PopupClickThrough.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

PopupClickThrough::PopupClickThrough(QWidget* popup) : QObject(popup) { popup->installEventFilter(this); }

void PopupClickThrough::install(QWidget* popup) {
    if (popup)
        new PopupClickThrough(popup);
}

bool PopupClickThrough::eventFilter(QObject* watched, QEvent* event) {
    auto* popup = qobject_cast<QWidget*>(watched);
    if (!popup || event->type() != QEvent::MouseButtonPress)
        return QObject::eventFilter(watched, event);
    auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = press->globalPosition().toPoint();
    if (popup->rect().contains(popup->mapFromGlobal(at)))
        return QObject::eventFilter(watched, event);
    popup->hide();
    // What lies there now that the list is gone, unless a modal box keeps it from the user.
    QWidget* target = QApplication::widgetAt(at);
    const QWidget* modal = QApplication::activeModalWidget();
    if (!target || target->window() == popup || !target->isEnabled() || (modal && !modal->isAncestorOf(target)))
        return true;
    // A button is clicked once the press is over (its release goes to the list's window, not to
    // the button); anything else takes the press itself (a table's row is chosen on it).
    if (auto* button = qobject_cast<QAbstractButton*>(target); button && press->button() == Qt::LeftButton) {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }
    QMouseEvent again(QEvent::MouseButtonPress, target->mapFromGlobal(QPointF(at)), QPointF(at), press->button(),
                      press->buttons(), press->modifiers());
    QCoreApplication::sendEvent(target, &again);
    return true;
}
