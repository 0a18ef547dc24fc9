/*
 * Closes each adopted window when the session object that was current at its adoption is
 * destroyed; a later setSession does not move it.
 */
#include "blotter/controller/shell/SessionWindows.h"

#include <QtWidgets/QWidget>

QPointer<QObject>& SessionWindows::session() {
    static QPointer<QObject> current;
    return current;
}

void SessionWindows::setSession(QObject* session) { SessionWindows::session() = session; }

void SessionWindows::adopt(QWidget* window) {
    if (!window)
        return;
    QPointer<QWidget> kept(window);
    const auto closeIt = [kept] {
        if (!kept)
            return;
        // Closed, and gone even when it does not delete itself on close.
        kept->close();
        // Checked again because handling the close may already have deleted the window.
        if (kept && !kept->testAttribute(Qt::WA_DeleteOnClose))
            kept->deleteLater();
    };
    // Without a live session the window stays untied.
    if (QObject* owner = session().data())
        QObject::connect(owner, &QObject::destroyed, window, closeIt);
}
