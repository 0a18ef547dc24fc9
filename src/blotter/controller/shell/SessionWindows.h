#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

// The windows that belong to the session now open (settings, the user administration): each
// closes with that session's main window, so none is left acting for a session that ended (a
// refused session, another login). UI thread.
class SessionWindows {
public:
    // The session's main window; a window adopted afterwards closes when it goes.
    static void setSession(QObject* session);
    // Closes `window` with the current session's main window (none before the first).
    static void adopt(QWidget* window);

private:
    static QPointer<QObject>& session();
};
