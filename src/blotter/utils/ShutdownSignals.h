#pragma once

#include <QtCore/QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGINT end the program cleanly instead of killing it mid-work: the signal handler
// only writes the signal's number to a socket pair, and the object's thread reads it and runs
// the callback there (which ends the event loop, so the normal shutdown path runs and the logs
// are flushed). One instance at a time; it puts the previous handlers back when it goes.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(int signal)>;

    // Null when the handlers cannot be installed (logged; the signals then act as before).
    static ShutdownSignals* install(Callback onSignal, QObject* parent = nullptr);
    ~ShutdownSignals() override;

private:
    explicit ShutdownSignals(Callback onSignal, QObject* parent);
    void readSignal();

    Callback onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};
