#pragma once

// Sends Qt's own messages (qDebug, qWarning, ...) to the program's log.
class QtLogBridge {
public:
    static void install();
};
